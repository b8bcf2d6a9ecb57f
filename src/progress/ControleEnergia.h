#pragma once
// The energy controller: the batteries missing from the store, the recharge countdown while the
// game runs and, once per run at start-up, the payout of what fell due while the game was closed.
// One for the whole run; it lives in the first scene and survives every load.
//
// Its only persistent state belongs to the save store: the battery count ("/Energia"), and the
// pair "tempoAtual" (seconds left for the next battery) + "/data" (the moment it was true), which
// are always written together. The clock is the device clock in UTC (zb::Clock).
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Engine.h"

class ControleEnergia : public zb::Component {
    ZB_COMPONENT(ControleEnergia)
public:
    /// Most batteries the store holds by recharge.
    static constexpr std::int32_t kMaxBaterias = 5;
    /// Seconds from one recharged battery to the next.
    static constexpr std::int32_t kPeriodoRecarga = 1800;
    /// Batteries given on the very first start.
    static constexpr std::int32_t kBateriasPresente = 5;
    /// Seconds of game time between two steps of the countdown.
    static constexpr double kTique = 1.0;

    /// The one live controller.
    static inline zb::Weak<ControleEnergia> instance;
    /// Adds the "energia" section of the state report (when the game is registered).
    static void AddStateSections();

    /// The start-up moment (UTC).
    zb::Clock::TimePoint dataAtual{};
    /// The reference date read from "/data" at start-up.
    zb::Clock::TimePoint dataAnteior{};
    /// dataAtual minus dataAnteior.
    std::chrono::microseconds timeSpan{0};
    /// Hours; no operation reads it.
    std::int32_t hora = 0;
    /// Minutes shown by the countdown.
    std::int32_t minutos = 0;
    /// Seconds shown by the countdown.
    std::int32_t segundos = 0;
    /// Batteries missing from kMaxBaterias; every spender and payer keeps it in step.
    std::int32_t QtdEnergiaFalta = 0;
    /// Whole recharge periods that passed while the game was closed.
    std::int32_t QtdEnergiaDeu = 0;
    /// The recharge period, seconds.
    std::int32_t TempoProximaEnergia = kPeriodoRecarga;
    /// The countdown text ("29:59", "9:05", "0:00"); empty until the first tick.
    std::string TempoEnergia;
    /// Seconds left until the next battery.
    std::int32_t TempoAtualProximaEnergia = kPeriodoRecarga;
    /// Whole seconds between the reference date and the start-up moment (saturated to 32 bits).
    std::int32_t TempoPassou = 0;

    /// Registers the one controller and keeps it across loads; a second copy removes itself.
    void Awake() override;
    /// Once per run: the first-start gift, then IniciarContagemEnergia.
    void Start() override;

    /// The start-up catch-up: pays what fell due while the game was closed, starts the countdown
    /// for the next battery and saves the pair.
    void IniciarContagemEnergia();
    /// A battery is being spent. Call it before the spend is saved: it starts the countdown when
    /// the stored count shows a full store.
    void IniciarRecarregarEnergia();
    /// The recharge countdown from `t` seconds; its first step runs inside StartCoroutine.
    zb::Co ContagemEnergia(std::int32_t t);
    /// True while a countdown is running.
    bool ContagemAtiva() const { return ativa_; }

private:
    /// Starts ContagemEnergia(t), ending one that still runs (only one battery is counted at a
    /// time; two would pay twice).
    void IniciarContagem(std::int32_t t);
    void SalvarPar();
    std::uint64_t contagem_ = 0;
    std::uint64_t serie_ = 0;  // counts the countdowns started, so an old one cannot clear a new one
    bool ativa_ = false;
};
