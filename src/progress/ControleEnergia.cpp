#include "progress/ControleEnergia.h"

#include <algorithm>
#include <limits>

#include "platform/core/Overflow.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/ControleDeFases.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
#include "shared/StateReport.h"

namespace {
constexpr const char* kPrimeiraVez = "PrimeiraVez";
constexpr const char* kTempoAtual = "tempoAtual";
constexpr const char* kCenaFases = "MenuFases";

/// The countdown's seconds saturate: their sums and differences are made in 64 bits and stopped
/// at the bounds of 32, so a stored value or a clock far off can never wrap a count.
std::int32_t Saturar(std::int64_t v) { return zb::Saturate32(v); }

std::string CenaAberta() {
    if (CenaAtual* cena = CenaAtual::instance.get()) return cena->NomeCena;
    return zb::SceneManager::ActiveSceneName();
}

}  // namespace

// The "energia" section of a state report.
void ControleEnergia::AddStateSections() {
    AddStateSection("energia", []() -> std::optional<nlohmann::json> {
        ControleEnergia* e = ControleEnergia::instance.get();
        if (!e) return std::nullopt;
        return nlohmann::json{{"QtdEnergiaFalta", e->QtdEnergiaFalta}, {"TempoEnergia", e->TempoEnergia}};
    });
}

void ControleEnergia::Awake() { zb::ClaimInstance(instance, this, /*persistent=*/true); }

void ControleEnergia::Start() {
    if (instance.get() != this) return;
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    // A preference file that is there but cannot be read is not a first start: its key is in it.
    if (!zb::Prefs::HasKey(kPrimeiraVez) && !zb::Prefs::FileUnreadable()) {
        dados->SalvarQtdPilha(kBateriasPresente);
        zb::Prefs::SetInt(kPrimeiraVez, 1);
    }
    IniciarContagemEnergia();
}

void ControleEnergia::IniciarContagemEnergia() {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    // A negative count (a file written by something else) is an empty store: the add-to-total
    // rule stores a payout alone there, so more than five missing would overfill it.
    QtdEnergiaFalta = kMaxBaterias - std::max<std::int32_t>(dados->LoadQtdPilhas(), 0);
    dataAtual = zb::Clock::NowUtc();
    TempoAtualProximaEnergia = zb::Prefs::GetInt(kTempoAtual, 0);
    dataAnteior = dados->LoadData();
    timeSpan = dataAtual - dataAnteior;
    TempoPassou = Saturar(std::chrono::duration_cast<std::chrono::seconds>(timeSpan).count());
    const std::int32_t P = TempoProximaEnergia;
    QtdEnergiaDeu = TempoPassou / P;

    if (QtdEnergiaFalta > 0) {
        bool pagarMaisUma = false;
        if (QtdEnergiaDeu >= QtdEnergiaFalta) {
            dados->SalvarQtdPilha(QtdEnergiaFalta);
            QtdEnergiaFalta = 0;
        } else if (QtdEnergiaDeu >= 1) {
            dados->SalvarQtdPilha(QtdEnergiaDeu);
            QtdEnergiaFalta -= QtdEnergiaDeu;
            const std::int32_t r = TempoPassou % P;
            if (r >= 1) TempoAtualProximaEnergia = Saturar(std::int64_t{TempoAtualProximaEnergia} - r);
            if (TempoAtualProximaEnergia <= 0) pagarMaisUma = true;
            else IniciarContagem(TempoAtualProximaEnergia);
        } else if (QtdEnergiaDeu == 0) {
            // Less than one period away; a clock set back lengthens the wait by as much.
            TempoAtualProximaEnergia = Saturar(std::int64_t{TempoAtualProximaEnergia} - TempoPassou);
            if (TempoAtualProximaEnergia >= 1) IniciarContagem(TempoAtualProximaEnergia);
            else pagarMaisUma = true;
        }
        // QtdEnergiaDeu negative: the clock stands a period or more before the reference date;
        // nothing is paid and no countdown runs until the next start-up.
        if (pagarMaisUma) {
            dados->SalvarQtdPilha(1);
            --QtdEnergiaFalta;
            TempoAtualProximaEnergia = Saturar(std::int64_t{TempoAtualProximaEnergia} + kPeriodoRecarga);
            if (QtdEnergiaFalta > 0) IniciarContagem(TempoAtualProximaEnergia >= 1 ? TempoAtualProximaEnergia : P);
        }
    }
    SalvarPar();
}

void ControleEnergia::IniciarRecarregarEnergia() {
    ++QtdEnergiaFalta;
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    if (dados->LoadQtdPilhas() >= kMaxBaterias) {
        IniciarContagem(TempoProximaEnergia);
        SalvarPar();
    }
}

void ControleEnergia::IniciarContagem(std::int32_t t) {
    if (contagem_ != 0) StopCoroutine(contagem_);
    contagem_ = 0;
    ++serie_;
    ativa_ = true;
    const std::uint64_t id = StartCoroutine(ContagemEnergia(t));
    // The sequence may have ended inside its first step already (then ativa_ is false).
    ativa_ = ativa_ && id != 0;
    if (ativa_) contagem_ = id;
}

void ControleEnergia::SalvarPar() {
    zb::Prefs::SetInt(kTempoAtual, TempoAtualProximaEnergia);
    if (SalvarDados* dados = SalvarDados::instance.get()) dados->SalvarData();
}

zb::Co ControleEnergia::ContagemEnergia(std::int32_t t) {
    const std::uint64_t serie = serie_;
    const zb::Wait tique(kTique);
    TempoAtualProximaEnergia = t;
    minutos = t / 60;
    segundos = t % 60;
    while (minutos >= 0 && QtdEnergiaFalta > 0) {
        co_await tique;
        // A purchase or a video may have filled the store during the wait: that battery must not
        // be paid a second time at 0:00.
        if (QtdEnergiaFalta <= 0) break;
        TempoAtualProximaEnergia = Saturar(std::int64_t{TempoAtualProximaEnergia} - 1);
        --segundos;
        const char* separador = ":";
        if (segundos < 0) {
            --minutos;
            segundos = 59;
        } else if (segundos < 10) {
            separador = ":0";
        }
        TempoEnergia = std::to_string(minutos) + separador + std::to_string(segundos);
        if (minutos <= 0 && segundos <= 0) {
            if (SalvarDados* dados = SalvarDados::instance.get()) dados->SalvarQtdPilha(1);
            --QtdEnergiaFalta;
            if (QtdEnergiaFalta >= 1) {
                minutos = 30;
                TempoAtualProximaEnergia = kPeriodoRecarga;
                if (SalvarDados* dados = SalvarDados::instance.get()) dados->SalvarData();
                zb::Prefs::SetInt(kTempoAtual, kPeriodoRecarga);
            }
            if (CenaAberta() == kCenaFases)
                if (ControleDeFases* fases = ControleDeFases::instance.get()) fases->UpdateEnergia();
        }
    }
    if (serie_ == serie) {
        ativa_ = false;
        contagem_ = 0;
    }
}
