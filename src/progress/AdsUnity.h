#pragma once
// Rewarded videos for energy on the level map: the video button, the daily quota of videos and
// the battery each finished video pays. A new day is told by the time service's date, never by
// the device clock: each opening of the screen asks for it and resets the quota when the day key
// differs from the stored one ("dataAds"); the quota itself is "AdsDiario".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Engine.h"
#include "platform/services/RewardedVideo.h"
#include "platform/ui/Widgets.h"

class AdsUnity : public zb::Component {
    ZB_COMPONENT(AdsUnity)
public:
    /// Videos allowed per day key.
    static constexpr std::int32_t kAnunciosPorDia = 3;
    /// Batteries a finished video pays.
    static constexpr std::int32_t kPilhasPorAnuncio = 1;
    /// Largest time-service reply read, bytes; a larger one is dropped.
    static constexpr std::size_t kMaxResposta = 64 * 1024;

    /// The live controller of the screen.
    static inline zb::Weak<AdsUnity> instance;
    /// Whether the device can reach a network; tests replace it.
    static inline std::function<bool()> Alcancavel;
    /// Milliseconds allowed to connect to the time service.
    static inline long TempoLimiteConexaoMs = 5000;
    /// Milliseconds allowed for the whole time-service request.
    static inline long TempoLimiteTotalMs = 15000;

    /// The rewarded-video button; hidden when the screen opens, shown only by Start.
    zb::Weak<zb::Button> btnAds;

    void Reflect(zb::Fields& f) override;

    /// Registers the controller, hides the button, then Conexao.
    void Awake() override;
    /// Shows the button when a battery is missing, videos remain today and a video is ready.
    void Start() override;

    /// Asks the time service for the day key when the device has a network.
    void Conexao();
    /// Fetches the day key off the main thread and resumes with it here.
    zb::Co CarregarData();
    /// Resets the quota to kAnunciosPorDia when `data` is a new day key.
    void CarregarAnucios(const std::string& data);
    /// The button's click: the click sound, then a video when one is ready.
    void ExibirAnuncio();
    /// The video closed: a finished one pays a battery and uses one of today's videos.
    void AdsAnalise(zb::ShowResult result);

    /// Hides the button when no battery is missing or no video is left today; the map calls it
    /// whenever the battery count changes.
    void VerificarBtnAds();
    /// True when a battery is missing: the energy controller counts one and the store holds
    /// fewer than the maximum.
    static bool PilhaFaltando();

    /// True while a day-key request is on its way.
    bool Carregando() const { return carregando_; }
    /// True while a video asked for by the button has not reported its result.
    bool AnuncioAberto() const { return anuncioAberto_; }

private:
    bool carregando_ = false;
    bool anuncioAberto_ = false;
};
