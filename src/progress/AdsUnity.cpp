/*
 * Runs the rewarded-video button from the saved quota, the battery count and the time service's
 * reply. Opening the screen hides the button and starts the date request, whose coroutine refills
 * the quota on a new day key; a click plays a video, and its result pays the battery and takes one
 * from the quota. The battery count is held twice, in the save data and as the energy controller's
 * missing count, so a payout has to move both.
 */
#include "progress/AdsUnity.h"

#include "audio/ControleDeAudio.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/net/Reachability.h"
#include "platform/services/TimeService.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/ControleDeFases.h"
#include "progress/ControleEnergia.h"
#include "progress/SalvarDados.h"

namespace {
constexpr const char* kAdsDiario = "AdsDiario";
constexpr const char* kDataAds = "dataAds";

/// True when the reply reads as text: no NUL and no control character but tab, CR and LF.
bool EhTexto(const std::string& corpo) {
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, pass; where char is signed
    // they would be negative and count as control characters.
    for (unsigned char c : corpo)
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f) return false;
    return true;
}

void Esconder(zb::Button* botao) {
    if (botao) botao->gameObject().SetActive(false);
}
}  // namespace

void AdsUnity::Reflect(zb::Fields& f) {
    f("btnAds", btnAds);
    f.Method("ExibirAnuncio", [this] { ExibirAnuncio(); });
}

void AdsUnity::Awake() {
    if (!zb::ClaimInstance(instance, this)) return;
    Esconder(btnAds);
    Conexao();
}

// Without the energy controller nothing counts as missing; without the save data the controller's
// count alone decides.
bool AdsUnity::PilhaFaltando() {
    ControleEnergia* energia = ControleEnergia::instance.get();
    SalvarDados* dados = SalvarDados::instance.get();
    // Both counts must agree that the store is not full: a payout never lifts it above five.
    return energia && energia->QtdEnergiaFalta > 0 && (!dados || dados->LoadQtdPilhas() < ControleEnergia::kMaxBaterias);
}

void AdsUnity::Start() {
    if (btnAds && PilhaFaltando() && zb::Prefs::GetInt(kAdsDiario, 0) > 0 && zb::RewardedVideo::Ready())
        btnAds->gameObject().SetActive(true);
}

void AdsUnity::VerificarBtnAds() {
    if (!PilhaFaltando() || zb::Prefs::GetInt(kAdsDiario, 0) <= 0) Esconder(btnAds);
}

void AdsUnity::Conexao() {
    const bool rede = Alcancavel ? Alcancavel() : zb::NetworkReachable();
    if (rede) StartCoroutine(CarregarData());
}

zb::Co AdsUnity::CarregarData() {
    zb::Future<zb::TimeReply> resposta;
    zb::TimeService servico;
    servico.connectTimeoutMs = TempoLimiteConexaoMs;
    servico.totalTimeoutMs = TempoLimiteTotalMs;
    carregando_ = true;
    // The completion lands on the main thread; the future keeps its slot alive if the screen goes.
    servico.Fetch([resposta](const zb::TimeReply& r) { resposta.Set(r); });
    const zb::TimeReply r = co_await resposta;
    // Cleared before the checks, so a dropped reply also ends the request; each early return below
    // leaves the stored day and quota as they were.
    carregando_ = false;
    if (!r.Ok()) {
        zb::Log::Error("time service: " + r.error);
        co_return;
    }
    if (r.text.size() > kMaxResposta) {
        zb::Log::Error("time service: reply of " + std::to_string(r.text.size()) + " bytes is too large, dropped");
        co_return;
    }
    if (!EhTexto(r.text)) {
        zb::Log::Error("time service: reply is not text, dropped");
        co_return;
    }
    auto data = zb::TimeService::DayKey(r.text);
    if (!data) {
        zb::Log::Error("time service: reply too short for a date, dropped");
        co_return;
    }
    CarregarAnucios(*data);
}

void AdsUnity::CarregarAnucios(const std::string& data) {
    if (data == zb::Prefs::GetString(kDataAds, "")) return;
    zb::Prefs::SetString(kDataAds, data);
    // Set, not added: 1 video left over from the day before becomes 3, not 4.
    zb::Prefs::SetInt(kAdsDiario, kAnunciosPorDia);
}

void AdsUnity::ExibirAnuncio() {
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarSonsBtn(kSomClique);
    if (!zb::RewardedVideo::Ready()) return;
    // Raised before the video is asked for, since the map ignores the back button while it is set.
    anuncioAberto_ = true;
    zb::Weak<AdsUnity> self = this;
    zb::RewardedVideo::ShowVideo([self](zb::ShowResult result) {
        if (AdsUnity* ads = self.get()) ads->AdsAnalise(result);
    });
}

void AdsUnity::AdsAnalise(zb::ShowResult result) {
    anuncioAberto_ = false;
    ControleEnergia* energia = ControleEnergia::instance.get();
    // The recharge may have filled the store while the video played: then it pays nothing and
    // the day's video is not used.
    if (result == zb::ShowResult::Finished && PilhaFaltando()) {
        // The amount is a change, not a total: with 4 stored, 1 missing and 3 videos left, this
        // branch ends at 5, 0 and 2. The map refresh comes last because it reads these values
        // again.
        if (SalvarDados* dados = SalvarDados::instance.get()) dados->SalvarQtdPilha(kPilhasPorAnuncio);
        if (energia) --energia->QtdEnergiaFalta;
        zb::Prefs::SetInt(kAdsDiario, zb::Prefs::GetInt(kAdsDiario, 0) - 1);
        if (ControleDeFases* fases = ControleDeFases::instance.get()) fases->UpdateEnergia();
    } else if (result == zb::ShowResult::Finished) {
        zb::Log::Info("rewarded video finished with every battery in store: nothing paid");
    }
    VerificarBtnAds();
}
