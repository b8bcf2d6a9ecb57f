#include "menu/ControleMenu.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

#include "audio/ControleDeAudio.h"
#include "level/ControleDeJogo.h"
#include "level/ControleSkins.h"
#include "level/IdentificaSkins.h"
#include "localization/Traducao.h"
#include "menu/ControleAviso.h"
#include "menu/FireFace.h"
#include "menu/PainelSkin.h"
#include "menu/PainelVendaMoeda.h"
#include "platform/core/Log.h"
#include "platform/core/Overflow.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/RefusalCue.h"
#include "progress/SalvarDados.h"
#include "shared/StateReport.h"

namespace {

/// The word on the panel of a bought skin, English in every language.
constexpr const char* kComprado = "purchased";
/// The confirmation panel's own children; the preview comes after them.
constexpr int kIndicePreview = 2;
/// Build index of the level-select screen.
constexpr int kCenaFases = 1;

/// Prices and packs wrap: they are the editor's 32-bit amounts, negated and added in two's
/// complement as the store's files take them (a price of INT32_MIN stays itself); the store's own
/// totals then saturate (SalvarDados::SomarAoTotal).
std::int32_t Negar(std::int32_t v) { return zb::WrappingNegate(v); }
/// Adds two editor-set amounts with the same wrap.
std::int32_t Somar(std::int32_t a, std::int32_t b) { return zb::WrappingAdd(a, b); }

/// The skin's saved record; none when it was never bought or its file is damaged (the store
/// has logged that already, and the panel then counts as not bought).
std::optional<SalvarDados::DadosSkins> Registro(int id) {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return std::nullopt;
    try {
        return dados->LoadDadosSkins(id);
    } catch (const SalvarDados::ErroDeArquivo&) {
        return std::nullopt;
    }
}

void Escrever(zb::Text* t, const std::string& s) {
    if (t) t->SetText(s);
}

/// A copy of `modelo` under `pai` at the template's own local placement; nullptr (logged by the
/// engine) when the template cannot be built.
zb::GameObject* CopiaLocal(const zb::TemplateRef& modelo, zb::Transform* pai) {
    zb::GameObject* copia = zb::Engine::Current().Instantiate(modelo);
    if (copia && pai) copia->transform().SetParent(pai, false);
    return copia;
}

/// The world size and pivot of a sprite description, read once per sprite.
struct MedidaSprite {
    zb::Vec2 size{1, 1};
    zb::Vec2 pivot{0.5f, 0.5f};
};
MedidaSprite Medida(const std::string& nome) {
    static std::map<std::string, MedidaSprite> lidas;
    if (auto it = lidas.find(nome); it != lidas.end()) return it->second;
    MedidaSprite m;
    std::ifstream in(zb::Engine::Current().config().contentRoot / "sprites" / (nome + ".json"));
    auto j = nlohmann::json::parse(in, nullptr, false);
    auto par = [&j](const char* chave, zb::Vec2& v) {
        if (!j.is_object()) return;
        auto it = j.find(chave);
        if (it != j.end() && it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number())
            v = {(*it)[0].get<float>(), (*it)[1].get<float>()};
    };
    par("size", m.size);
    par("pivot", m.pivot);
    return lidas[nome] = m;
}

/// Skins are drawn as world sprites in the levels; in the menu they sit among UI panels, which
/// draw over the world. This turns each sprite of a copy into a UI image of the same sprite, size
/// and pivot (in the parent's units), so a skin shows in the panel's own drawing order.
void ParaInterface(zb::GameObject& copia) {
    for (auto* sprite : copia.GetComponentsInChildren<zb::SpriteRenderer>(true)) {
        zb::GameObject& o = sprite->gameObject();
        MedidaSprite m = Medida(sprite->sprite);
        if (sprite->size.x > 0 && sprite->size.y > 0) m.size = sprite->size;
        auto* rect = o.GetComponent<zb::RectTransform>();
        if (!rect) rect = o.AddComponent<zb::RectTransform>();
        rect->size = m.size;
        rect->pivot = m.pivot;
        if (!o.GetComponent<zb::Image>()) {
            auto* imagem = o.AddComponent<zb::Image>();
            imagem->sprite = sprite->sprite;
            imagem->color = sprite->color;
            imagem->raycastTarget = false;
        }
        sprite->enabled = false;
    }
}

/// The box around the shown images of a preview, in the local units of `referencia`.
struct Caixa {
    float x0, y0, x1, y1;
    float largura() const { return x1 - x0; }
    float altura() const { return y1 - y0; }
};
std::optional<Caixa> Limites(zb::GameObject& preview, const zb::Transform& referencia) {
    const zb::Affine2 paraReferencia = referencia.LocalToWorld().Inverse();
    std::optional<Caixa> caixa;
    for (auto* imagem : preview.GetComponentsInChildren<zb::Image>(true)) {
        if (!imagem->enabled) continue;
        auto* rect = imagem->gameObject().GetComponent<zb::RectTransform>();
        if (!rect) continue;
        const zb::Affine2 m = paraReferencia * imagem->transform().LocalToWorld();
        const float ax = -rect->pivot.x * rect->size.x, ay = -rect->pivot.y * rect->size.y;
        for (zb::Vec2 canto : {zb::Vec2{ax, ay}, zb::Vec2{ax + rect->size.x, ay}, zb::Vec2{ax, ay + rect->size.y},
                               zb::Vec2{ax + rect->size.x, ay + rect->size.y}}) {
            const zb::Vec2 p = m.Apply(canto);
            if (!caixa) caixa = Caixa{p.x, p.y, p.x, p.y};
            caixa->x0 = std::min(caixa->x0, p.x), caixa->x1 = std::max(caixa->x1, p.x);
            caixa->y0 = std::min(caixa->y0, p.y), caixa->y1 = std::max(caixa->y1, p.y);
        }
    }
    if (caixa && (caixa->largura() <= 0 || caixa->altura() <= 0)) return std::nullopt;
    return caixa;
}

/// Skins differ a lot in size and in where they sit on the hero: a tie is a speck at the chest,
/// a uniform covers the body. A preview is centred in its box and scaled to fill it, growing to
/// at most kAumentoMaximo times the size it was given.
constexpr float kAumentoMaximo = 2.5f;

/// On a shop panel the holder LocalSkins is moved and scaled; the copy keeps its template
/// placement under it. The box's centre is where the holder sat.
void EnquadrarPreview(PainelSkin& painel, zb::GameObject& preview) {
    zb::Transform* local = painel.LocalSkins;
    const zb::Vec2 quadro = painel.QuadroPreview;
    if (!local || quadro.x <= 0 || quadro.y <= 0) return;
    const auto caixa = Limites(preview, *local);
    if (!caixa) return;
    const float escala = local->localScale.x;
    const float nova = std::min({quadro.x / caixa->largura(), quadro.y / caixa->altura(), escala * kAumentoMaximo});
    const zb::Vec3 centro = local->localPosition;
    local->localScale = {nova, nova * local->localScale.y / escala, local->localScale.z};
    local->localPosition = {centro.x - (caixa->x0 + caixa->x1) / 2 * nova,
                            centro.y - (caixa->y0 + caixa->y1) / 2 * local->localScale.y, centro.z};
}

/// On the confirmation panel the enlarged copy itself is moved and scaled within the panel.
void EnquadrarPreviewConf(zb::GameObject& copia, const zb::Transform& painel, zb::Vec2 centro, zb::Vec2 quadro) {
    if (quadro.x <= 0 || quadro.y <= 0) return;
    const auto caixa = Limites(copia, painel);
    if (!caixa) return;
    const float fator = std::min({quadro.x / caixa->largura(), quadro.y / caixa->altura(), kAumentoMaximo});
    zb::Transform& t = copia.transform();
    const zb::Vec2 meio{(caixa->x0 + caixa->x1) / 2, (caixa->y0 + caixa->y1) / 2};
    t.localScale = {t.localScale.x * fator, t.localScale.y * fator, t.localScale.z * fator};
    t.localPosition = {centro.x - (meio.x - t.localPosition.x) * fator, centro.y - (meio.y - t.localPosition.y) * fator,
                       t.localPosition.z};
}

/// A scene object's name without the "(Clone)" that copying adds: the template's name.
std::string NomeDoModelo(const zb::GameObject& o) {
    constexpr std::string_view kCopia = "(Clone)";
    std::string nome = o.name;
    while (nome.size() >= kCopia.size() && nome.ends_with(kCopia)) nome.resize(nome.size() - kCopia.size());
    return nome;
}

/// The skins on a figure, by template name, leaving out those on their way out.
nlohmann::json Vestidas(const zb::Transform& figura) {
    nlohmann::json nomes = nlohmann::json::array();
    for (const zb::Transform* filho : figura.children())
        if (!filho->gameObject().destroyed()) nomes.push_back(NomeDoModelo(filho->gameObject()));
    return nomes;
}

std::string TextoDe(const zb::Text* t) { return t ? t->text() : std::string(); }

}  // namespace

// The "menu" section of a state report: the balances and the outfit as the menu shows them, and
// which panels are open. The "roupa" section: the skins the level's hero wears.
void ControleMenu::AddStateSections() {
    AddStateSection("menu", []() -> std::optional<nlohmann::json> {
        ControleMenu* menu = ControleMenu::instance.get();
        if (!menu) return std::nullopt;
        auto aberto = [](const zb::GameObject* o) { return o && o->activeInHierarchy(); };
        return nlohmann::json{
            {"TxtQtdMoedasSkins", TextoDe(menu->TxtQtdMoedasSkins)},
            {"TxtQtdDiamanteSkins", TextoDe(menu->TxtQtdDiamanteSkins)},
            {"TxtQtdMoedasVenda", TextoDe(menu->TxtQtdMoedasVenda)},
            {"TxtQtdDiamanteVenda", TextoDe(menu->TxtQtdDiamanteVenda)},
            {"LocalZubiru", menu->LocalZubiru ? Vestidas(menu->LocalZubiru->transform()) : nlohmann::json::array()},
            {"painelAberto", menu->painelAbertoAgora()},
            {"PainelConf", aberto(menu->PainelConf)},
            {"PainelCompraMoeda", aberto(menu->PainelCompraMoeda)}};
    });
    AddStateSection("roupa", []() -> std::optional<nlohmann::json> {
        ControleDeJogo* jogo = ControleDeJogo::instance.get();
        if (!jogo || !jogo->hero) return std::nullopt;
        // The hero's first child is its animated body; the worn skin hangs under the body.
        const zb::Transform* corpo = jogo->hero->transform().GetChild(0);
        return corpo ? Vestidas(*corpo) : nlohmann::json::array();
    });
}

void ControleMenu::Reflect(zb::Fields& f) {
    f("localSkins", localSkins);
    f("Painelskins", Painelskins);
    f("PainelLojaSkins", PainelLojaSkins);
    f("TxtQtdMoedasSkins", TxtQtdMoedasSkins);
    f("TxtQtdDiamanteSkins", TxtQtdDiamanteSkins);
    f("AnimaLojaSkins", AnimaLojaSkins);
    f("ImgEmbasadaSkins", ImgEmbasadaSkins);
    f("TxtQtdMoedasVenda", TxtQtdMoedasVenda);
    f("TxtQtdDiamanteVenda", TxtQtdDiamanteVenda);
    f("PainelLojaVendas", PainelLojaVendas);
    f("AnimaLojaVenda", AnimaLojaVenda);
    f("PainelConf", PainelConf);
    f("TxtPainelConfMoeda", TxtPainelConfMoeda);
    f("TxtPainelConfDiamante", TxtPainelConfDiamante);
    f("BtnCompraMoeda", BtnCompraMoeda);
    f("BtnCompraDiamante", BtnCompraDiamante);
    f("LocalZubiru", LocalZubiru);
    f("imgDiamante", imgDiamante);
    f("EscalaPreviewConf", EscalaPreviewConf);
    f("CentroPreviewConf", CentroPreviewConf);
    f("QuadroPreviewConf", QuadroPreviewConf);
    f("localVenda", localVenda);
    f("ImgEmbasadaVenda", ImgEmbasadaVenda);
    f("painelVendaMoeda", painelVendaMoeda);
    f("listaVendaMoeda", listaVendaMoeda);
    f("PainelCompraMoeda", PainelCompraMoeda);
    f("txtQtdPainelMoeda", txtQtdPainelMoeda);
    f("txtQtdPainelMoedaBonus", txtQtdPainelMoedaBonus);
    f("txtPainelMoedaPreco", txtPainelMoedaPreco);

    f.Method("BtnJogar", [this] { BtnJogar(); });
    f.Method("BtnAbrirSkins", [this] { BtnAbrirSkins(); });
    f.Method("BtnFecharSkins", [this] { BtnFecharSkins(); });
    f.Method("BtnAbrirVendas", [this] { BtnAbrirVendas(); });
    f.Method("BtnFecharVendas", [this] { BtnFecharVendas(); });
    f.Method("BtnTrocaParaLoja", [this] { BtnTrocaParaLoja(); });
    f.Method("FecharPainel", [this] { FecharPainel(); });
    f.Method("ConfirmaCompraSkinMoeda", [this] { ConfirmaCompraSkinMoeda(); });
    f.Method("ConfirmaCompraSkinDiamante", [this] { ConfirmaCompraSkinDiamante(); });
    f.Method("ResetarSkin", [this] { ResetarSkin(); });
    f.Method("ConfirmaCompraMoeda", [this] { ConfirmaCompraMoeda(); });
    f.Method("FecharPainelCompraMoeda", [this] { FecharPainelCompraMoeda(); });
    f.Method("AbrirPainelCompraMoeda", [this](int id) { AbrirPainelCompraMoeda(id); });
}

void ControleMenu::Awake() {
    if (!zb::ClaimInstance(instance, this)) return;
    Traducao::SetLanguage(Traducao::IdiomaDoAparelho());
}

void ControleMenu::Start() {
    if (instance.get() != this) return;
    CopiarCatalogo();
    CriarListaSkins();
    CriarListaVendaMoeda();
    SkinEmUso();
    QtdMoedaDiamante();
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->VefiricarSons();
}

void ControleMenu::Update() {
    if (zb::Engine::Current().input().BackPressed()) VerificarVoltar();
}

void ControleMenu::VerificarVoltar() {
    auto aberto = [](zb::GameObject* o) { return o && o->activeInHierarchy(); };
    auto naFrente = [](zb::GameObject* painel, zb::Animator* anima) {
        return painel && painel->activeInHierarchy() && anima && anima->currentState() == "MoveFrente";
    };
    if (ControleAviso* aviso = ControleAviso::instance.get()) {
        if (aberto(aviso->painelAvisoFirebase)) return;
        if (aberto(aviso->painelAviso)) {
            aviso->DesativarPainelAviso();
            return;
        }
    }
    if (aberto(PainelConf)) FecharPainel();
    else if (aberto(PainelCompraMoeda)) FecharPainelCompraMoeda();
    else if (naFrente(PainelLojaSkins, AnimaLojaSkins)) BtnFecharSkins();
    else if (naFrente(PainelLojaVendas, AnimaLojaVenda)) BtnFecharVendas();
}

void ControleMenu::TocarBtn(int indice) {
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarSonsBtn(indice);
}

void ControleMenu::Ativar(zb::GameObject* o, bool ativo) {
    if (o) o->SetActive(ativo);
}

ControleMenu::Skin* ControleMenu::Entrada(int id) {
    for (Skin& s : ListaSkins)
        if (s.IDSkins == id) return &s;
    return nullptr;
}

// ---- balances and menu buttons ------------------------------------------------------------

void ControleMenu::QtdMoedaDiamante() {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    const std::string moedas = std::to_string(dados->LoadMoedas());
    const std::string diamantes = std::to_string(dados->LoadDiamantes());
    Escrever(TxtQtdMoedasSkins, moedas);
    Escrever(TxtQtdMoedasVenda, moedas);
    Escrever(TxtQtdDiamanteVenda, diamantes);
    Escrever(TxtQtdDiamanteSkins, diamantes);
}

void ControleMenu::BtnJogar() {
    TocarBtn(kSomClique);
    zb::SceneManager::LoadScene(kCenaFases);
}

void ControleMenu::BtnAbrirSkins() {
    if (painelAberto) return;
    TocarBtn(kSomPainel);
    Ativar(PainelLojaSkins, true);
    if (AnimaLojaSkins) AnimaLojaSkins->Play("MoveFrente");
    painelAberto = true;
}

void ControleMenu::BtnFecharSkins() {
    TocarBtn(kSomPainel);
    // The panel stays active: "MoveTras" takes it out of sight.
    if (AnimaLojaSkins) AnimaLojaSkins->Play("MoveTras");
    painelAberto = false;
}

void ControleMenu::BtnAbrirVendas() {
    if (painelAberto) return;
    TocarBtn(kSomPainel);
    Ativar(PainelLojaVendas, true);
    if (AnimaLojaVenda) AnimaLojaVenda->Play("MoveFrente");
    painelAberto = true;
}

void ControleMenu::BtnFecharVendas() {
    TocarBtn(kSomPainel);
    if (AnimaLojaVenda) AnimaLojaVenda->Play("MoveTras");
    painelAberto = false;
}

void ControleMenu::BtnTrocaParaLoja() {
    BtnFecharSkins();
    BtnAbrirVendas();
}

// ---- skin shop ----------------------------------------------------------------------------

void ControleMenu::CopiarCatalogo() {
    ListaSkins.clear();
    ControleSkins* lista = ControleSkins::instance.get();
    if (!lista) {
        zb::Log::Error("skin shop: no skin list in the scene, the shop is empty");
        return;
    }
    for (const ControleSkins::Skin& s : lista->ListaSkins) {
        Skin entrada;
        entrada.GoSkins = s.GoSkins;
        ListaSkins.push_back(entrada);
    }
}

void ControleMenu::CriarListaSkins() {
    listaPainelSkin.clear();
    int contador = 1;
    for (Skin& s : ListaSkins) {
        const int id = contador++;
        s.IDSkins = id;
        zb::GameObject* painelGo = CopiaLocal(Painelskins, localSkins);
        PainelSkin* painel = painelGo ? painelGo->GetComponent<PainelSkin>() : nullptr;
        if (!painel) {
            zb::Log::Error("skin shop: the panel template has no PainelSkin");
            if (painelGo) zb::Destroy(*painelGo);
            continue;
        }
        painel->ID = id;
        // Named after its skin, so a script or a tester can point at one panel of the grid.
        painelGo->name = s.GoSkins.name;
        // The in-use mark shows only once MostraSkinEmUso picks this panel.
        if (painel->skinAtiva) painel->skinAtiva->enabled = false;
        // The preview: a copy of the skin under the panel, in the template's own placement. Its
        // IdentificaSkins gives the prices and the kind.
        zb::GameObject* preview = CopiaLocal(s.GoSkins, painel->LocalSkins);
        if (preview) {
            ParaInterface(*preview);
            EnquadrarPreview(*painel, *preview);
        }
        IdentificaSkins* modelo = preview ? preview->GetComponent<IdentificaSkins>() : nullptr;
        if (modelo) {
            modelo->id = id;
            s.valor = painel->valor = modelo->valor;
            s.valorDiamante = painel->ValorDiamante = modelo->ValorDiamante;
            s.Tipo = painel->Tipo = modelo->tipo;
        } else {
            zb::Log::Error("skin shop: skin " + std::to_string(id) + " has no IdentificaSkins");
        }

        auto registro = Registro(id);
        if (!registro) {
            if (s.valor >= 1) {
                Escrever(painel->TxtValor, std::to_string(s.valor));
            } else {
                if (painel->imageMoedaDiamante) painel->imageMoedaDiamante->sprite = imgDiamante;
                Escrever(painel->TxtValor, std::to_string(s.valorDiamante));
            }
        } else if (registro->Comprado) {
            if (s.valor <= 0 && painel->imageMoedaDiamante) painel->imageMoedaDiamante->sprite = imgDiamante;
            Escrever(painel->TxtValor, kComprado);
        }
        listaPainelSkin.push_back(painel);
    }
    OrdemSkins();
}

void ControleMenu::OrdemSkins() {
    // Two full stable sorts, not one with a secondary key: the coin price decides first, the
    // diamond price breaks its ties, and the catalogue order breaks theirs.
    std::stable_sort(listaPainelSkin.begin(), listaPainelSkin.end(),
                     [](const PainelSkin* a, const PainelSkin* b) { return a->ValorDiamante < b->ValorDiamante; });
    std::stable_sort(listaPainelSkin.begin(), listaPainelSkin.end(),
                     [](const PainelSkin* a, const PainelSkin* b) { return a->valor < b->valor; });
    if (!localSkins) return;
    for (PainelSkin* p : listaPainelSkin) {
        p->transform().SetParent(localSkins, false);
        p->transform().SetSiblingIndex(localSkins->childCount() - 1);
    }
}

void ControleMenu::SkinEmUso() {
    for (const Skin& s : ListaSkins) {
        auto registro = Registro(s.IDSkins);
        if (registro && registro->Usando) AtivarSkin(s.IDSkins);
    }
}

void ControleMenu::SkinCompradaTxt(int id) {
    for (PainelSkin* p : listaPainelSkin)
        if (p->ID == id) Escrever(p->TxtValor, kComprado);
}

void ControleMenu::MostraSkinEmUso(int id) {
    for (PainelSkin* p : listaPainelSkin)
        if (p->skinAtiva) p->skinAtiva->enabled = p->ID == id;
}

void ControleMenu::DesativarSkinEmUso(int id) {
    for (PainelSkin* p : listaPainelSkin)
        if (p->ID == id && p->skinAtiva) p->skinAtiva->enabled = false;
}

void ControleMenu::AtivarSkin(int id, TipoSkin /*t*/) {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados || !LocalZubiru) return;
    zb::Transform& figura = LocalZubiru->transform();
    // The skin taken off and the one put on change together: never two worn, never the swap
    // half made.
    SalvarDados::Transacao troca;
    // Removal waits for the end of the frame, so the indices stay valid during the loop; a
    // child already on its way out was taken off by an earlier call.
    for (int i = 0; i < figura.childCount(); ++i) {
        zb::GameObject& filho = figura.GetChild(i)->gameObject();
        if (filho.destroyed()) continue;
        if (auto* marca = filho.GetComponent<IdentificaSkins>()) {
            troca.SalvarSkinsUsando(marca->id, marca->tipo, false);
            SkinCompradaTxt(marca->id);
        }
        zb::Destroy(filho);
    }
    if (Skin* s = Entrada(id)) {
        // The skin keeps its template's placement on the figure, so a hat sits on the head.
        if (zb::GameObject* copia = CopiaLocal(s->GoSkins, &figura)) {
            // The copy's own image is off on the figure; its parts (made UI above) show.
            if (auto* imagem = copia->GetComponent<zb::Image>()) imagem->enabled = false;
            ParaInterface(*copia);
            if (auto* marca = copia->GetComponent<IdentificaSkins>()) marca->id = s->IDSkins;
        }
        troca.SalvarSkinsUsando(s->IDSkins, s->Tipo, true);
    }
    if (!dados->Executar(troca)) zb::Log::Error("the skin worn could not be saved");
    MostraSkinEmUso(id);
}

void ControleMenu::DesativarSkin(int id, TipoSkin /*t*/) {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados || !LocalZubiru || LocalZubiru->transform().childCount() == 0) return;
    zb::Transform& figura = LocalZubiru->transform();
    for (int i = 0; i < figura.childCount(); ++i) {
        zb::GameObject& filho = figura.GetChild(i)->gameObject();
        auto* marca = filho.GetComponent<IdentificaSkins>();
        if (filho.destroyed() || !marca || marca->id != id) continue;
        dados->SalvarSkinsUsando(marca->id, marca->tipo, false);
        zb::Destroy(filho);
    }
    DesativarSkinEmUso(id);
}

void ControleMenu::ResetarSkin() {
    TocarBtn(kSomClique);
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados || !LocalZubiru) return;
    zb::Transform& figura = LocalZubiru->transform();
    for (int i = 0; i < figura.childCount(); ++i) {
        zb::GameObject& filho = figura.GetChild(i)->gameObject();
        if (filho.destroyed()) continue;
        if (auto* marca = filho.GetComponent<IdentificaSkins>()) {
            dados->SalvarSkinsUsando(marca->id, marca->tipo, false);
            DesativarSkinEmUso(marca->id);
        }
        zb::Destroy(filho);
    }
}

void ControleMenu::MostrarDadosSalvos() {
    if (LocalZubiru) {
        // The skin on the figure may be one the store no longer holds: saving it as taken off
        // would write its record back, a skin for free.
        zb::Transform& figura = LocalZubiru->transform();
        for (int i = 0; i < figura.childCount(); ++i) {
            zb::GameObject& filho = figura.GetChild(i)->gameObject();
            if (!filho.destroyed()) zb::Destroy(filho);
        }
    }
    for (PainelSkin* p : listaPainelSkin) {
        if (p->skinAtiva) p->skinAtiva->enabled = false;
        auto registro = Registro(p->ID);
        if (registro && registro->Comprado) {
            Escrever(p->TxtValor, kComprado);
        } else {
            Escrever(p->TxtValor, std::to_string(p->valor >= 1 ? p->valor : p->ValorDiamante));
        }
    }
    SkinEmUso();
    QtdMoedaDiamante();
}

void ControleMenu::AbrirPainelConf(int id, TipoSkin t) {
    Skin* s = Entrada(id);
    SalvarDados* dados = SalvarDados::instance.get();
    if (!s || !dados || !PainelConf) return;
    Ativar(ImgEmbasadaSkins, true);
    Ativar(PainelConf, true);
    // A second tap before the panel closed would leave two previews; keep only the new one.
    zb::Transform& painel = PainelConf->transform();
    for (int i = kIndicePreview; i < painel.childCount(); ++i)
        if (!painel.GetChild(i)->gameObject().destroyed()) zb::Destroy(painel.GetChild(i)->gameObject());
    if (zb::GameObject* copia = zb::Instantiate(s->GoSkins, {0, 0, 0}, 0)) {
        if (auto* marca = copia->GetComponent<IdentificaSkins>()) marca->id = s->IDSkins;
        copia->transform().localScale = {EscalaPreviewConf, EscalaPreviewConf, EscalaPreviewConf};
        ParaInterface(*copia);
        copia->transform().SetParent(&painel, false);
        EnquadrarPreviewConf(*copia, painel, CentroPreviewConf, QuadroPreviewConf);
    }
    if (s->valor >= 1) {
        if (TxtPainelConfMoeda) {
            TxtPainelConfMoeda->color = dados->LoadMoedas() < s->valor ? zb::Color::Red() : zb::Color::White();
            TxtPainelConfMoeda->SetText(std::to_string(s->valor));
        }
        if (BtnCompraMoeda) BtnCompraMoeda->gameObject().SetActive(true);
        if (BtnCompraDiamante) BtnCompraDiamante->gameObject().SetActive(false);
        ValorCompraMoeda = s->valor;
    } else {
        if (TxtPainelConfDiamante) {
            TxtPainelConfDiamante->color =
                dados->LoadDiamantes() < s->valorDiamante ? zb::Color::Red() : zb::Color::White();
            TxtPainelConfDiamante->SetText(std::to_string(s->valorDiamante));
        }
        if (BtnCompraDiamante) BtnCompraDiamante->gameObject().SetActive(true);
        if (BtnCompraMoeda) BtnCompraMoeda->gameObject().SetActive(false);
        ValorCompraDiamante = s->valorDiamante;
    }
    IDCompra = id;
    TipoCompra = t;
}

void ControleMenu::FecharPainel() {
    TocarBtn(kSomClique);
    Ativar(ImgEmbasadaSkins, false);
    if (!PainelConf) return;
    PainelConf->SetActive(false);
    zb::Transform& painel = PainelConf->transform();
    for (int i = kIndicePreview; i < painel.childCount(); ++i)
        if (!painel.GetChild(i)->gameObject().destroyed()) zb::Destroy(painel.GetChild(i)->gameObject());
}

void ControleMenu::ConfirmaCompraSkinMoeda() { ConfirmaCompraSkin(false); }
void ControleMenu::ConfirmaCompraSkinDiamante() { ConfirmaCompraSkin(true); }

void ControleMenu::ConfirmaCompraSkin(bool comDiamante) {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    // Only the open confirmation panel sells, and never a skin already bought: a second tap
    // that reaches the button after the sale must not charge again.
    if (!PainelConf || !PainelConf->activeInHierarchy()) return;
    if (auto registro = Registro(IDCompra); registro && registro->Comprado) return;
    const std::int32_t preco = comDiamante ? ValorCompraDiamante : ValorCompraMoeda;
    const std::int32_t saldo = comDiamante ? dados->LoadDiamantes() : dados->LoadMoedas();
    if (saldo < preco) {
        TocarBtn(kSomRecusa);
        if (zb::Text* valor = comDiamante ? TxtPainelConfDiamante : TxtPainelConfMoeda)
            zb::RefusalCue::Play(valor->gameObject());
        return;
    }
    // The skin and its price land together: a save that fails is refused like a short balance.
    SalvarDados::Transacao compra;
    compra.SalvarSkinsComprada(IDCompra);
    if (comDiamante) compra.SalvarDiamantes(Negar(preco));
    else compra.SalvarMoedas(Negar(preco));
    if (!dados->Executar(compra)) {
        TocarBtn(kSomRecusa);
        return;
    }
    TocarBtn(kSomClique);
    AtivarSkin(IDCompra);
    SkinCompradaTxt(IDCompra);
    QtdMoedaDiamante();
    if (FireFace* nuvem = FireFace::instance.get()) nuvem->FireSalvarSkins(IDCompra);
    FecharPainel();
}

// ---- coin exchange ------------------------------------------------------------------------

void ControleMenu::CriarListaVendaMoeda() {
    int contador = 1;
    for (VendaMoeda& pacote : listaVendaMoeda) {
        const int id = contador++;
        pacote.Id = id;
        zb::GameObject* go = CopiaLocal(painelVendaMoeda, localVenda);
        PainelVendaMoeda* painel = go ? go->GetComponent<PainelVendaMoeda>() : nullptr;
        if (!painel) {
            zb::Log::Error("coin exchange: the pack template has no PainelVendaMoeda");
            if (go) zb::Destroy(*go);
            continue;
        }
        painel->id = id;
        go->name = "Pacote" + std::to_string(id);
        Escrever(painel->txtQtdMoeda, std::to_string(pacote.QtdProduto));
        Escrever(painel->txtQtdBonus, "+ " + std::to_string(pacote.Bonus) + " Bonus");
        Escrever(painel->txtpreco, std::to_string(pacote.Preco));
        painel->preco = pacote.Preco;
        painel->qtdTotalMoeda = Somar(pacote.QtdProduto, pacote.Bonus);
    }
}

void ControleMenu::AbrirPainelCompraMoeda(int id) {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    Ativar(ImgEmbasadaVenda, true);
    Ativar(PainelCompraMoeda, true);
    for (const VendaMoeda& pacote : listaVendaMoeda) {
        if (pacote.Id != id) continue;
        Escrever(txtQtdPainelMoeda, std::to_string(pacote.QtdProduto));
        Escrever(txtQtdPainelMoedaBonus, "+ " + std::to_string(pacote.Bonus) + " Bonuns");
        Escrever(txtPainelMoedaPreco, std::to_string(pacote.Preco));
        precoEmDiamante = pacote.Preco;
        qtdDeMoeda = Somar(pacote.QtdProduto, pacote.Bonus);
        if (txtPainelMoedaPreco)
            txtPainelMoedaPreco->color = dados->LoadDiamantes() < pacote.Preco ? zb::Color::Red() : zb::Color::White();
        break;
    }
}

void ControleMenu::ConfirmaCompraMoeda() {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    // The pending pack outlives its panel; only the open panel sells it.
    if (!PainelCompraMoeda || !PainelCompraMoeda->activeInHierarchy()) return;
    if (dados->LoadDiamantes() < precoEmDiamante) {
        TocarBtn(kSomRecusa);
        if (txtPainelMoedaPreco) zb::RefusalCue::Play(txtPainelMoedaPreco->gameObject());
        return;
    }
    // The price and the coins land together: a save that fails is refused like a short balance.
    if (!dados->Executar(SalvarDados::Transacao().SalvarDiamantes(Negar(precoEmDiamante)).SalvarMoedas(qtdDeMoeda))) {
        TocarBtn(kSomRecusa);
        return;
    }
    TocarBtn(kSomClique);
    QtdMoedaDiamante();
    // The price colour follows the balance, so the open panel shows when a repeat is refused.
    if (txtPainelMoedaPreco)
        txtPainelMoedaPreco->color = dados->LoadDiamantes() < precoEmDiamante ? zb::Color::Red() : zb::Color::White();
    if (FireFace* nuvem = FireFace::instance.get()) nuvem->FireSalvarDadosCompra();
}

void ControleMenu::FecharPainelCompraMoeda() {
    TocarBtn(kSomClique);
    Ativar(ImgEmbasadaVenda, false);
    Ativar(PainelCompraMoeda, false);
}
