#include "level/ControleDeUI.h"

#include <algorithm>

#include "audio/ControleDeAudio.h"
#include "level/ControleDeJogo.h"
#include "platform/core/Events.h"
#include "platform/core/Log.h"
#include "progress/ControleEnergia.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"

namespace {
/// Title colours of the end panel, 8-bit RGBA.
constexpr zb::Color kCorGanhou{5 / 255.0f, 1.0f, 100 / 255.0f, 1.0f};
constexpr zb::Color kCorPerdeu{1.0f, 50 / 255.0f, 0.0f, 1.0f};
/// The countdown sounds its warning from this many seconds on.
constexpr float kSegundosAviso = 10;
/// Level states in the save store.
constexpr int kFaseGanha = 2;
/// Scenes before the first level in the build (main menu, level select).
constexpr int kCenasAntesDasFases = 2;

zb::GameObject* Filho(zb::GameObject* o, int i) {
    if (!o) return nullptr;
    zb::Transform* c = o->transform().GetChild(i);
    return c ? &c->gameObject() : nullptr;
}
zb::Text* TextoDe(zb::GameObject* o) { return o ? o->GetComponent<zb::Text>() : nullptr; }
zb::Animator* AnimDe(zb::GameObject* o) { return o ? o->GetComponent<zb::Animator>() : nullptr; }
void Mostra(zb::Text* t, const std::string& s) {
    if (t) t->SetText(s);
}
void Toca(zb::Animator* a, const char* estado) {
    if (a) a->Play(estado);
}
int FaseAtual() { return CenaAtual::instance ? CenaAtual::instance->Fase : -1; }
SalvarDados* Dados() { return SalvarDados::instance.get(); }
void VoltarTempo() {
    if (zb::Time::timeScale() == 0) zb::Time::SetTimeScale(1);
}
}  // namespace

void ControleDeUI::Reflect(zb::Fields& f) {
    // Content may bind the buttons by name as well; the code binds them in IniciarGameobjets.
    f.Method("VoltaMenu", [this] { VoltaMenu(); });
    f.Method("RecarregarCena", [this] { RecarregarCena(); });
    f.Method("ProximaFase", [this] { ProximaFase(); });
    f.Method("ExibirAnuncio", [this] { ExibirAnuncio(); });
    f.Method("BtnPause", [this] { BtnPause(); });
    f.Method("BtnFecharPainelPause", [this] { BtnFecharPainelPause(); });
}

void ControleDeUI::Awake() {
    if (!zb::ClaimInstance(instance, this, /*persistent=*/false)) return;
    IniciarGameobjets();
}

zb::GameObject* ControleDeUI::BotaoFim(int i) const { return Filho(Filho(PainelFimDeJogo, 1), i); }

void ControleDeUI::IniciarGameobjets() {
    zb::Engine& e = zb::Engine::Current();
    TxtQtdPuxadores = TextoDe(e.FindWithTag("TxtQtdPuxador"));
    TxtNivel = TextoDe(e.Find("TxtNivel"));
    PainelFimDeJogo = Filho(e.Find("RefPainelFimDeJogo"), 0);
    TxtFimDeJogo = TextoDe(Filho(PainelFimDeJogo, 0));
    TxtQtdMoedas = TextoDe(Filho(Filho(PainelFimDeJogo, 2), 2));
    TxtQtdDiamantes = TextoDe(Filho(Filho(PainelFimDeJogo, 3), 2));
    painelMoedaGanha = Filho(PainelFimDeJogo, 4);
    painelDiamanteGanha = Filho(PainelFimDeJogo, 5);
    btnAds = Filho(PainelFimDeJogo, 6);
    txtQtdMoedaBonus = TextoDe(Filho(btnAds, 1));
    PainelPause = Filho(e.Find("RefPainelPause"), 0);
    zb::GameObject* pausa = e.Find("BtnPausa");

    if (!TxtQtdPuxadores || !TxtNivel || !TxtFimDeJogo || !TxtQtdMoedas || !TxtQtdDiamantes || !painelMoedaGanha ||
        !painelDiamanteGanha || !btnAds || !txtQtdMoedaBonus || !PainelPause || !pausa)
        zb::Log::Error("level UI lacks part of its layout (end panel, pause panel, counters)");

    // The buttons may outlive this controller: a click after it has gone does nothing.
    zb::Weak<ControleDeUI> self = this;
    auto ligar = [self](zb::GameObject* o, void (ControleDeUI::*acao)()) {
        if (!o) return;
        if (auto* b = o->GetComponent<zb::Button>())
            b->AddListener([self, acao] {
                if (ControleDeUI* ui = self) (ui->*acao)();
            });
    };
    ligar(BotaoFim(0), &ControleDeUI::VoltaMenu);
    ligar(BotaoFim(1), &ControleDeUI::RecarregarCena);
    ligar(BotaoFim(2), &ControleDeUI::ProximaFase);
    ligar(btnAds, &ControleDeUI::ExibirAnuncio);
    ligar(Filho(PainelPause, 0), &ControleDeUI::BtnFecharPainelPause);
    ligar(Filho(PainelPause, 1), &ControleDeUI::VoltaMenu);
    ligar(Filho(PainelPause, 2), &ControleDeUI::RecarregarCena);
    ligar(pausa, &ControleDeUI::BtnPause);

    if (SalvarDados* dados = Dados()) {
        Mostra(TxtQtdMoedas, std::to_string(dados->LoadMoedas()));
        Mostra(TxtQtdDiamantes, std::to_string(dados->LoadDiamantes()));
    }

    Mostrar(PainelFimDeJogo, false);
    Mostrar(PainelPause, false);
    Mostrar(painelMoedaGanha, false);
    Mostrar(painelDiamanteGanha, false);
}

void ControleDeUI::Start() {
    UpdateTxtPuxador();
    Mostra(TxtNivel, "Level " + std::to_string(FaseAtual()));
    TempoEspera = zb::Wait{kEsperaContagem};
    Tempo = zb::Wait{kPassoContagem};
}

void ControleDeUI::Update() {
    if (zb::Engine::Current().input().BackPressed()) VerificarVoltar();
}

void ControleDeUI::VerificarVoltar() {
    if (saindo_ || anuncioAberto_) return;
    if (PainelFimDeJogo && PainelFimDeJogo->activeInHierarchy()) VoltaMenu();
    else if (PainelPause && PainelPause->activeInHierarchy()) BtnFecharPainelPause();
    else BtnPause();
}

void ControleDeUI::UpdateTxtPuxador() {
    if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) Mostra(TxtQtdPuxadores, std::to_string(jogo->QtdPuxadores()));
}

void ControleDeUI::Mostrar(zb::GameObject* o, bool shown) {
    if (!o || o->activeSelf() == shown) return;
    o->SetActive(shown);
    // Objects named "Painel..." report themselves; the bonus button is a panel to the player too.
    if (o->name.rfind("Painel", 0) != 0)
        zb::Events::Emit({{"event", "panel"}, {"object", zb::Engine::PathOf(*o)}, {"shown", shown}});
}

void ControleDeUI::Clique() {
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarSonsBtn(kSomClique);
}

// ---- the win's rewards ------------------------------------------------------------------------

void ControleDeUI::QtdGanha(int moeda, int diamante) {
    moedaBonus = moeda;
    Mostrar(painelMoedaGanha, true);
    Mostra(TextoDe(Filho(painelMoedaGanha, 0)), std::to_string(moeda));
    StartCoroutine(ContagemDiminuiMoeda(moeda));
    StartCoroutine(ContagemAumentaMoeda(moeda));

    SalvarDados* dados = Dados();
    if (dados && dados->LoadEstadoFase(FaseAtual()) == kFaseGanha) {
        Mostrar(painelDiamanteGanha, false);
    } else {
        Mostrar(painelDiamanteGanha, true);
        Mostra(TextoDe(Filho(painelDiamanteGanha, 0)), std::to_string(diamante));
        StartCoroutine(ContagemDiminuiDiamante(diamante));
        StartCoroutine(ContagemAumentaDiamante(diamante));
    }
}

// The counts hold their widgets weakly across the waits.
zb::Co ControleDeUI::ContagemDiminui(zb::Weak<zb::GameObject> badge, int qtd, const char* anima) {
    co_await TempoEspera;
    Toca(AnimDe(badge), anima);
    zb::Weak<zb::Text> texto = TextoDe(Filho(badge, 0));
    while (qtd > 0) {
        --qtd;
        Mostra(texto, std::to_string(qtd));
        co_await Tempo;
    }
    Toca(AnimDe(badge), "New State");
}

zb::Co ControleDeUI::ContagemAumenta(zb::Weak<zb::Text> total, std::int64_t qtd, std::int64_t alvo) {
    co_await TempoEspera;
    while (qtd < alvo) {
        ++qtd;
        Mostra(total, std::to_string(qtd));
        co_await Tempo;
    }
}

zb::Co ControleDeUI::ContagemDiminuiMoeda(int moeda) {
    return ContagemDiminui(painelMoedaGanha, moeda, "AnimaMoedaWin");
}

zb::Co ControleDeUI::ContagemDiminuiDiamante(int Diamante) {
    return ContagemDiminui(painelDiamanteGanha, Diamante, "AnimaDiamanteWin");
}

zb::Co ControleDeUI::ContagemAumentaMoeda(int moeda) {
    // Read now, inside QtdGanha, before the win is saved: the count runs from the old total to
    // what the store will hold, which stops at its largest total rather than at old + moeda.
    std::int32_t qtd = Dados() ? Dados()->LoadMoedas() : 0;
    return ContagemAumenta(TxtQtdMoedas, qtd, SalvarDados::SomarAoTotal(qtd, moeda));
}

zb::Co ControleDeUI::ContagemAumentaDiamante(int Diamante) {
    std::int32_t qtd = Dados() ? Dados()->LoadDiamantes() : 0;
    return ContagemAumenta(TxtQtdDiamantes, qtd, SalvarDados::SomarAoTotal(qtd, Diamante));
}

// ---- the end panel ----------------------------------------------------------------------------

void ControleDeUI::PainelFimGanhou() {
    Mostrar(PainelFimDeJogo, true);
    if (TxtFimDeJogo) {
        TxtFimDeJogo->color = kCorGanhou;
        TxtFimDeJogo->SetText("Very Good");
    }
    // A bonus of 0 coins is no bonus: no video is offered for it.
    if (moedaBonus > 0 && zb::RewardedVideo::Ready()) {
        Mostrar(btnAds, true);
        Mostra(txtQtdMoedaBonus, std::to_string(moedaBonus) + " Bonus");
    }
}

void ControleDeUI::PainelFimPerdeu() {
    Mostrar(PainelFimDeJogo, true);
    Mostrar(btnAds, false);
    if (TxtFimDeJogo) {
        TxtFimDeJogo->color = kCorPerdeu;
        TxtFimDeJogo->SetText("You Lose");
    }
    Mostrar(BotaoFim(2), false);
}

// ---- the bonus video --------------------------------------------------------------------------

void ControleDeUI::ExibirAnuncio() {
    Clique();
    // One video at a time: a second press while one is on screen would pay the bonus twice.
    if (anuncioAberto_ || !zb::RewardedVideo::Ready()) return;
    anuncioAberto_ = true;
    zb::Weak<ControleDeUI> self = this;
    zb::RewardedVideo::ShowVideo([self](zb::ShowResult r) {
        if (ControleDeUI* ui = self.get()) ui->AdsAnalise(r);
    });
}

void ControleDeUI::AdsAnalise(zb::ShowResult result) {
    anuncioAberto_ = false;
    if (result != zb::ShowResult::Finished) return;
    if (SalvarDados* dados = Dados()) {
        moedasAntesBonus_ = dados->LoadMoedas();
        dados->SalvarMoedas(moedaBonus);
    }
    if (auto* botao = btnAds ? btnAds->GetComponent<zb::Button>() : nullptr) botao->interactable = false;
    StartCoroutine(ContagemDiminuiMoedaAds(moedaBonus));
    StartCoroutine(ContagemAumentaMoedaAds(moedaBonus));
    Toca(AnimDe(btnAds), "New State");
}

zb::Co ControleDeUI::ContagemDiminuiMoedaAds(int moeda) {
    const zb::Wait espera{kEsperaBonus};
    co_await espera;
    zb::Weak<zb::Animator> brilho = AnimDe(Filho(btnAds, 0));
    Toca(brilho, "AnimaMoedaAdsWin");
    while (moeda > 0) {
        --moeda;
        Mostra(txtQtdMoedaBonus, std::to_string(moeda) + " Bonus");
        if (moeda > 0) co_await Tempo;
    }
    Toca(brilho, "New State");
    co_await espera;
    Mostrar(btnAds, false);
}

zb::Co ControleDeUI::ContagemAumentaMoedaAds(int moeda) {
    const zb::Wait espera{kEsperaBonus};
    // The bonus is stored already: count from the total before it. Near the largest total the
    // store took less than the whole bonus; the count then starts from the total shown before.
    std::int64_t alvo = Dados() ? Dados()->LoadMoedas() : 0;
    std::int64_t qtd = std::max<std::int64_t>(alvo - moeda, std::min<std::int64_t>(moedasAntesBonus_, alvo));
    co_await espera;
    while (qtd < alvo) {
        ++qtd;
        Mostra(TxtQtdMoedas, std::to_string(qtd));
        co_await Tempo;
    }
}

// ---- leaving the level ------------------------------------------------------------------------

void ControleDeUI::SairPara(const std::string& cena) {
    saindo_ = true;
    zb::SceneManager::LoadScene(cena);
}

void ControleDeUI::ProximaFase() {
    if (saindo_) return;
    Clique();
    int fase = FaseAtual();
    if (fase + 1 <= zb::SceneManager::SceneCount() - kCenasAntesDasFases) SairPara("Fase" + std::to_string(fase + 1));
    VoltarTempo();
}

void ControleDeUI::RecarregarCena() {
    // A second press before the load lands would spend a second battery.
    if (saindo_) return;
    SalvarDados* dados = Dados();
    if (!dados || dados->LoadQtdPilhas() <= 0) return;
    Clique();
    SairPara("Fase" + std::to_string(FaseAtual()));
    VoltarTempo();
    // The energy controller decides from the count before the spend whether to start a recharge.
    if (ControleEnergia* energia = ControleEnergia::instance.get()) energia->IniciarRecarregarEnergia();
    dados->SalvarQtdPilha(-1);
}

void ControleDeUI::VoltaMenu() {
    if (saindo_) return;
    Clique();
    if (ControleDeAudio* audio = ControleDeAudio::instance.get(); audio && audio->Musica) audio->Musica->Stop();
    SairPara("MenuFases");
    VoltarTempo();
}

// ---- pause ------------------------------------------------------------------------------------

void ControleDeUI::BtnPause() {
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    if (!jogo || jogo->JogoAcabou() || saindo_) return;
    Clique();
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->ParaGameSons(GameSom::Contador);
    Mostrar(PainelPause, true);
    jogo->Pausar();
}

void ControleDeUI::BtnFecharPainelPause() {
    Clique();
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    // The warning belongs to a running countdown: in the first level, before the tutorial has
    // started it, the timer reads 0 and must stay silent.
    if (jogo && jogo->contagemId() != 0 && jogo->tempoAtual <= kSegundosAviso)
        if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarGameSons(GameSom::Contador);
    Mostrar(PainelPause, false);
    if (jogo) jogo->Retomar();
    else zb::Time::SetTimeScale(1);
}
