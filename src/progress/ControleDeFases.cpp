#include "progress/ControleDeFases.h"

#include <algorithm>

#include "audio/ControleDeAudio.h"
#include "localization/Traducao.h"
#include "localization/TxtTraducao.h"
#include "platform/core/Log.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/RefusalCue.h"
#include "progress/AdsUnity.h"
#include "progress/BotaoFases.h"
#include "progress/ControleEnergia.h"
#include "progress/SalvarDados.h"
#include "shared/Cenario.h"
#include "shared/GameEvent.h"
#include "shared/StateReport.h"

namespace {
constexpr zb::Color kBranco{1, 1, 1, 1};
constexpr zb::Color kCinza{0.5f, 0.5f, 0.5f, 1};
constexpr zb::Color kVermelho{1, 0, 0, 1};
constexpr int kEstadoAberta = 1;
constexpr int kEstadoGanha = 2;
constexpr int kCenaMenu = 0;

/// Batteries missing: the energy controller's count, or worked out from the store without one.
std::int32_t Faltam() {
    if (ControleEnergia* e = ControleEnergia::instance.get()) return e->QtdEnergiaFalta;
    if (SalvarDados* d = SalvarDados::instance.get()) return ControleEnergia::kMaxBaterias - d->LoadQtdPilhas();
    return 0;
}

/// Gray when the switch key holds a value other than 0.
void Colorir(zb::Button* botao, const char* chave) {
    if (!botao) return;
    const zb::Color cor = zb::Prefs::HasKey(chave) && zb::Prefs::GetInt(chave, 0) != 0 ? kCinza : kBranco;
    if (auto* img = botao->gameObject().GetComponent<zb::Image>()) img->color = cor;
    if (zb::Transform* filho = botao->transform().GetChild(0))
        if (auto* txt = filho->gameObject().GetComponent<zb::Text>()) txt->color = cor;
}

void Tocar(zb::Animator* painel, const char* estado) {
    if (painel) painel->Play(estado);
}

}  // namespace

// The "mapa" section of a state report: what the battery row of the open map shows.
void ControleDeFases::AddStateSections() {
    AddStateSection("mapa", []() -> std::optional<nlohmann::json> {
        ControleDeFases* fases = ControleDeFases::instance.get();
        if (!fases) return std::nullopt;
        int acesos = 0;
        for (zb::GameObject* icone : fases->pilha) acesos += icone && icone->activeInHierarchy() ? 1 : 0;
        nlohmann::json recarga = nullptr;
        if (fases->TxtRecargaEnergia)
            recarga = {{"text", fases->TxtRecargaEnergia->text()},
                       {"shown", fases->TxtRecargaEnergia->gameObject().activeInHierarchy()}};
        return nlohmann::json{{"pilha", acesos}, {"TxtRecargaEnergia", recarga}};
    });
}

void ControleDeFases::Reflect(zb::Fields& f) {
    f("ImagensBtn", ImagensBtn);
    f("localBtns", localBtns);
    f("btnFases", btnFases);
    f("localTrechos", localTrechos);
    f("trechoMapa", trechoMapa);
    f("PainelConf", PainelConf);
    f("PainelCompra", PainelCompra);
    f("txtPrecoPilha", txtPrecoPilha);
    f("FundoBlur", FundoBlur);
    f("txtQtdMoeda", txtQtdMoeda);
    f("txtQtdDiamante", txtQtdDiamante);
    f("BtnMusica", BtnMusica);
    f("BtnSonsFX", BtnSonsFX);
    f("TxtRecargaEnergia", TxtRecargaEnergia);
    f("pilha", pilha);
    f.Method("ClickFase", [this](std::string fase) { ClickFase(fase); });
    f.Method("BtnVoltar", [this] { BtnVoltar(); });
    f.Method("BtnAbrirConf", [this] { BtnAbrirConf(); });
    f.Method("BtnFecharConf", [this] { BtnFecharConf(); });
    f.Method("BtnAbrirCompra", [this] { BtnAbrirCompra(); });
    f.Method("BtnFecharCompra", [this] { BtnFecharCompra(); });
    f.Method("ComprarPilha", [this] { ComprarPilha(); });
    f.Method("BtnAtivaMusica", [this] { BtnAtivaMusica(); });
    f.Method("BtnAtivaSonsFX", [this] { BtnAtivaSonsFX(); });
}

void ControleDeFases::Awake() {
    if (!zb::ClaimInstance(instance, this)) return;
    // The engine's count of levels: the level context refreshes its own only after this step, so
    // on a first scene it would still read 0.
    const int qtdFases = std::max(0, zb::SceneManager::SceneCount() - 2);
    listaFases.clear();
    listaFases.reserve(static_cast<size_t>(qtdFases));
    IniciarListaFases();
    UpdateEnergia();
    CriarListaFases();
    IniciarQtdTxt();
}

void ControleDeFases::Start() {
    VerificarMusicaAtiva();
    VerificarSonsFXAtivo();
}

void ControleDeFases::Update() {
    if (zb::Engine::Current().input().BackPressed()) VerificarVoltar();
    // The stretches follow the buttons as the player scrolls (the drag moved them before this step).
    if (localTrechos && localBtns) localTrechos->localPosition.y = localBtns->localPosition.y;
    ControleEnergia* energia = ControleEnergia::instance.get();
    if (!energia || !TxtRecargaEnergia || energia->QtdEnergiaFalta <= 0) return;
    // Written only when it changes: every write is a text the player sees change.
    if (TxtRecargaEnergia->text() != energia->TempoEnergia) TxtRecargaEnergia->SetText(energia->TempoEnergia);
}

void ControleDeFases::IniciarListaFases() {
    const size_t qtd = listaFases.capacity();
    for (size_t i = 0; i < qtd; ++i) listaFases.push_back(Fases{});
}

void ControleDeFases::CriarListaFases() {
    SalvarDados* dados = SalvarDados::instance.get();
    int n = 1;
    faseAberta_ = 0;
    int ultimaHabilitada = 0;
    for (Fases& fase : listaFases) {
        zb::GameObject* copia = zb::Engine::Current().Instantiate(btnFases, localBtns);
        BotaoFases* botao = copia ? copia->GetComponent<BotaoFases>() : nullptr;
        if (!botao) {
            zb::Log::Error("level button template has no BotaoFases");
            if (copia) zb::Destroy(*copia);
            return;
        }
        if (botao->NumeroFase) botao->NumeroFase->SetText(std::to_string(n));
        const int estado = dados ? dados->LoadEstadoFase(n) : 0;
        auto olhar = [&](size_t i) {
            if (botao->ImgBtn && i < ImagensBtn.size()) botao->ImgBtn->sprite = ImagensBtn[i];
        };
        if (estado == kEstadoAberta) {
            fase.habilitado = true;
            olhar(0);
        } else if (estado == kEstadoGanha) {
            fase.habilitado = true;
            olhar(1);
        } else if (n == 1) {
            if (dados) dados->SalvarEstadoFase(1, kEstadoAberta);
            fase.habilitado = true;
            olhar(0);
        }
        if (fase.habilitado) ultimaHabilitada = n;
        if (fase.habilitado && estado != kEstadoGanha && faseAberta_ == 0) faseAberta_ = n;
        if (auto* button = copia->GetComponent<zb::Button>()) {
            button->interactable = fase.habilitado;
            zb::Weak<ControleDeFases> self = this;
            zb::Text* numero = botao->NumeroFase;
            std::string fixo = std::to_string(n);
            button->AddListener([self, numero, fixo] {
                if (ControleDeFases* c = self.get()) c->ClickFase("Fase" + (numero ? numero->text() : fixo));
            });
        }
        // Keep the template's local placement: the layout places the copy after the ones before.
        if (localBtns) {
            const auto* stored = zb::Engine::Current().TemplateJson(btnFases.name);
            zb::Vec3 local{};
            if (stored)
                if (auto it = stored->find("position"); it != stored->end() && it->is_array() && it->size() >= 2)
                    local = {(*it)[0].get<float>(), (*it)[1].get<float>(), it->size() > 2 ? (*it)[2].get<float>() : 0.f};
            copia->transform().localPosition = local;
        }
        ++n;
    }
    if (faseAberta_ == 0) faseAberta_ = ultimaHabilitada;
    // Place the buttons now, lay the stretches under them and scroll to the open level, so that
    // the first frame already shows the map as it stays.
    if (!localBtns) return;
    if (auto* grade = localBtns->gameObject().GetComponent<zb::LayoutGroup>()) grade->Arrange();
    CriarTrechos();
    MostrarFaseAberta();
}

void ControleDeFases::CriarTrechos() {
    auto* grade = localBtns ? localBtns->gameObject().GetComponent<zb::LayoutGroup>() : nullptr;
    auto* dentro = localBtns ? localBtns->gameObject().GetComponent<zb::RectTransform>() : nullptr;
    if (!localTrechos || trechoMapa.empty() || !grade || !dentro) return;
    std::string erro;
    const auto cenarios = zb::level::LoadCenarios(zb::Engine::Current().config().contentRoot, erro);
    if (!cenarios) {
        zb::Log::Error("level map: " + erro);
        return;
    }
    std::vector<zb::Transform*> botoes;
    for (zb::Transform* t : localBtns->children())
        if (t->gameObject().GetComponent<BotaoFases>()) botoes.push_back(t);
    if (auto* r = localTrechos->gameObject().GetComponent<zb::RectTransform>()) r->size = dentro->size;
    // A stretch reaches from halfway up the gap above the row of its first level (the top of the
    // list for the first one) down to where the next one begins (the bottom for the last one).
    const float alto = dentro->size.y * 0.5f;
    auto topoDaFase = [&](int fase) {
        return botoes[static_cast<size_t>(fase - 1)]->localPosition.y + (grade->cellSize.y + grade->spacing) * 0.5f;
    };
    std::vector<const zb::level::Cenario*> mostrados;
    for (const zb::level::Cenario& c : *cenarios)
        if (c.primeiraFase <= static_cast<int>(botoes.size()) && !c.mapa.empty()) mostrados.push_back(&c);
    for (size_t i = 0; i < mostrados.size(); ++i) {
        const zb::level::Cenario& c = *mostrados[i];
        const float topo = i == 0 ? alto : topoDaFase(c.primeiraFase);
        const float base = i + 1 < mostrados.size() ? topoDaFase(mostrados[i + 1]->primeiraFase) : -alto;
        zb::GameObject* trecho = zb::Engine::Current().Instantiate(trechoMapa, localTrechos);
        if (!trecho) return;
        trecho->name = "Trecho" + c.nome;
        auto* rect = trecho->GetComponent<zb::RectTransform>();
        if (rect) rect->size.y = topo - base;
        trecho->transform().localPosition = {0, (topo + base) * 0.5f, 0};
        if (auto* img = trecho->GetComponent<zb::Image>()) img->sprite = c.mapa;
        zb::Transform* faixa = trecho->transform().Find("Faixa");
        if (!faixa) continue;
        // The ribbon sits in the gap above the setting's first row; the first one in the list's
        // top padding.
        const float meio = rect ? rect->size.y * 0.5f : 0;
        faixa->localPosition.y = i == 0 ? meio - grade->padding.y * 0.5f : meio;
        faixa->gameObject().SetActive(!c.chave.empty());
        // The name is a translated label, as if its key had been set in the template.
        if (zb::Transform* nome = faixa->Find("Nome")) {
            if (auto* rotulo = nome->gameObject().GetComponent<TxtTraducao>()) rotulo->key = c.chave;
            if (auto* texto = nome->gameObject().GetComponent<zb::Text>())
                texto->SetText(Traducao::GetTranslation(c.chave).value_or(c.nome));
        }
    }
}

void ControleDeFases::MostrarFaseAberta() {
    auto* dentro = localBtns ? localBtns->gameObject().GetComponent<zb::RectTransform>() : nullptr;
    zb::Transform* pai = localBtns ? localBtns->parent() : nullptr;
    auto* area = pai ? pai->gameObject().GetComponent<zb::RectTransform>() : nullptr;
    if (!dentro || !area || dentro->size.y <= area->size.y) return;
    // Bounds as a drag keeps them: from the list's top at the area's top to its bottom at the
    // area's bottom.
    const float topo = (area->size.y - dentro->size.y) * 0.5f;
    const float fundo = topo + (dentro->size.y - area->size.y);
    float y = topo;
    int n = 0;
    for (zb::Transform* t : localBtns->children()) {
        if (!t->gameObject().GetComponent<BotaoFases>() || ++n != faseAberta_) continue;
        y = std::clamp(-t->localPosition.y, topo, fundo);
        break;
    }
    localBtns->localPosition.y = y;
    if (localTrechos) localTrechos->localPosition.y = y;
}

void ControleDeFases::ClickFase(const std::string& fase) {
    SalvarDados* dados = SalvarDados::instance.get();
    // A second click before the first load lands would spend a second battery.
    if (!dados || saindo_) return;
    if (dados->LoadQtdPilhas() < 1) {
        // No sound, as ever; the battery row shakes to say why nothing opens.
        Recusar(LinhaDePilhas());
        return;
    }
    saindo_ = true;
    Som(kSomClique);
    zb::SceneManager::LoadScene(fase);
    if (ControleEnergia* energia = ControleEnergia::instance.get()) energia->IniciarRecarregarEnergia();
    dados->SalvarQtdPilha(-1);
}

void ControleDeFases::UpdateEnergia() {
    SalvarDados* dados = SalvarDados::instance.get();
    const std::int32_t c = dados ? dados->LoadQtdPilhas() : 0;
    for (int i = 0; i < kPilhasMostradas && i < static_cast<int>(pilha.size()); ++i)
        if (pilha[i]) pilha[i]->SetActive(c > i);
    if ((dados ? dados->LoadQtdPilhas() : 0) >= ControleEnergia::kMaxBaterias && TxtRecargaEnergia)
        TxtRecargaEnergia->gameObject().SetActive(false);
    // The count changed: the video button may have nothing left to pay.
    if (AdsUnity* ads = AdsUnity::instance.get()) ads->VerificarBtnAds();
}

void ControleDeFases::IniciarQtdTxt() {
    SalvarDados* dados = SalvarDados::instance.get();
    const std::int32_t moedas = dados ? dados->LoadMoedas() : 0;
    const std::int32_t diamantes = dados ? dados->LoadDiamantes() : 0;
    if (txtQtdMoeda) txtQtdMoeda->SetText(std::to_string(moedas));
    if (txtQtdDiamante) txtQtdDiamante->SetText(std::to_string(diamantes));
    if (txtPrecoPilha) txtPrecoPilha->color = diamantes < kPrecoPilha ? kVermelho : kBranco;
}

void ControleDeFases::BtnVoltar() {
    Som(kSomClique);
    zb::SceneManager::LoadScene(kCenaMenu);
}

void ControleDeFases::BtnAbrirConf() {
    Som(kSomClique);
    Tocar(PainelConf, "MoveFrente");
    if (FundoBlur) FundoBlur->SetActive(true);
}

void ControleDeFases::BtnFecharConf() {
    Som(kSomClique);
    Tocar(PainelConf, "MoveTras");
    if (FundoBlur) FundoBlur->SetActive(false);
}

void ControleDeFases::BtnAbrirCompra() {
    Som(kSomClique);
    Tocar(PainelCompra, "MoveFrente");
    if (FundoBlur) FundoBlur->SetActive(true);
}

void ControleDeFases::BtnFecharCompra() {
    Som(kSomClique);
    Tocar(PainelCompra, "MoveTras");
    if (FundoBlur) FundoBlur->SetActive(false);
}

void ControleDeFases::ComprarPilha() {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados || dados->LoadDiamantes() < kPrecoPilha || Faltam() < 1) {
        Som(kSomRecusa);
        // The price when the diamonds fall short, else the full battery row.
        if (dados && dados->LoadDiamantes() < kPrecoPilha) Recusar(txtPrecoPilha ? &txtPrecoPilha->gameObject() : nullptr);
        else Recusar(LinhaDePilhas());
        return;
    }
    // The battery and its price land together: a save that fails is refused like a short balance.
    if (!dados->Executar(SalvarDados::Transacao().SalvarQtdPilha(1).SalvarDiamantes(-kPrecoPilha))) {
        Som(kSomRecusa);
        return;
    }
    Som(kSomClique);
    ControleEnergia* energia = ControleEnergia::instance.get();
    if (energia) --energia->QtdEnergiaFalta;
    UpdateEnergia();
    IniciarQtdTxt();
    GameEvent<ProgressoMudou>::Emit({});
    if (Faltam() <= 0) {
        BtnFecharCompra();
        if (AdsUnity* ads = AdsUnity::instance.get(); ads && ads->btnAds) ads->btnAds->gameObject().SetActive(false);
    }
}

void ControleDeFases::BtnAtivaMusica() {
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->LigaDesligaMusica();
    VerificarMusicaAtiva();
}

void ControleDeFases::BtnAtivaSonsFX() {
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->LigaDesligaSonsFX();
    VerificarSonsFXAtivo();
}

void ControleDeFases::VerificarMusicaAtiva() { Colorir(BtnMusica, "musica"); }

void ControleDeFases::VerificarSonsFXAtivo() { Colorir(BtnSonsFX, "sons"); }

void ControleDeFases::VerificarVoltar() {
    auto naFrente = [](zb::Animator* painel) {
        return painel && painel->gameObject().activeInHierarchy() && painel->currentState() == "MoveFrente";
    };
    // A video on screen keeps the map: its own close button ends it.
    if (AdsUnity* ads = AdsUnity::instance.get(); ads && ads->AnuncioAberto()) return;
    if (naFrente(PainelCompra)) BtnFecharCompra();
    else if (naFrente(PainelConf)) BtnFecharConf();
    else if (!saindo_) {
        saindo_ = true;
        BtnVoltar();
    }
}

zb::GameObject* ControleDeFases::LinhaDePilhas() const {
    for (zb::GameObject* icone : pilha)
        if (icone) return icone->transform().parent() ? &icone->transform().parent()->gameObject() : icone;
    return nullptr;
}

void ControleDeFases::Recusar(zb::GameObject* alvo) {
    if (alvo) zb::RefusalCue::Play(*alvo);
}

void ControleDeFases::Som(int indice) {
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarSonsBtn(indice);
}
