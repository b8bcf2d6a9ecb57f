// The hero's outfit in a level: dressing the hero with the skin in use at the start, the victory
// pose on a win and the outfit fade on a loss. The hero is laid out as: the hero object, its
// first child the animated body, the worn skin copies as children of the body, a skin's parts as
// children of its copy.
#include <cstdint>
#include <optional>
#include <vector>

#include "level/ControleDeJogo.h"
#include "level/ControleSkins.h"
#include "level/IdentificaSkins.h"
#include "platform/core/Log.h"
#include "progress/SalvarDados.h"

namespace {
/// Where the victory pose stands, and how much larger it is drawn.
const zb::Vec3 kPosicaoVitoria{0, 1.4f, 0};
const zb::Vec3 kEscalaVitoria{1.2f, 1.2f, 1};
/// Drawing order added to the victory pose, and to the outfit while it fades.
constexpr int kOrdemVitoria = 17;
constexpr int kOrdemDerrota = 10;
/// Alpha lost per fade step; below one step's worth the outfit is drawn fully transparent.
constexpr float kPassoAlpha = 0.05f;

zb::GameObject* Corpo(zb::GameObject* heroi) {
    if (!heroi) return nullptr;
    zb::Transform* c = heroi->transform().GetChild(0);
    return c ? &c->gameObject() : nullptr;
}

std::optional<TipoSkin> TipoDe(zb::Transform* t) {
    if (!t) return std::nullopt;
    auto* id = t->gameObject().GetComponent<IdentificaSkins>();
    return id ? std::optional<TipoSkin>(id->tipo) : std::nullopt;
}

/// Every part of `skin`, then `skin` itself: no mask clipping, drawn `ordem` higher.
void LevantarRoupa(zb::GameObject& skin, int ordem) {
    auto levantar = [ordem](zb::GameObject& o) {
        if (auto* sr = o.GetComponent<zb::SpriteRenderer>()) {
            sr->maskInteraction = zb::MaskInteraction::None;
            sr->sortingOrder += ordem;
        }
    };
    for (zb::Transform* parte : skin.transform().children()) levantar(parte->gameObject());
    levantar(skin);
}

void Colorir(zb::GameObject& skin, zb::Color cor) {
    if (auto* sr = skin.GetComponent<zb::SpriteRenderer>()) sr->color = cor;
    for (zb::Transform* parte : skin.transform().children())
        if (auto* sr = parte->gameObject().GetComponent<zb::SpriteRenderer>()) sr->color = cor;
}
}  // namespace

void ControleDeJogo::IniciarIdSkins() {
    ControleSkins* skins = ControleSkins::instance.get();
    if (!skins) return;
    std::int32_t id = 1;
    for (ControleSkins::Skin& s : skins->ListaSkins) {
        s.IDSkins = id;
        s.Tipo = ControleSkins::TipoDoModelo(s.GoSkins);
        ++id;
    }
}

void ControleDeJogo::SkinEmUso() {
    ControleSkins* skins = ControleSkins::instance.get();
    SalvarDados* dados = SalvarDados::instance.get();
    if (!skins || !dados) return;
    // AtivarSkin may copy templates; walk a snapshot of the ids.
    std::vector<std::int32_t> ids;
    for (const ControleSkins::Skin& s : skins->ListaSkins) ids.push_back(s.IDSkins);
    for (std::int32_t id : ids) {
        std::optional<SalvarDados::DadosSkins> registro;
        try {
            registro = dados->LoadDadosSkins(id);
        } catch (const SalvarDados::ErroDeArquivo&) {
            // A damaged skin file costs that skin only, not the level's start (the store has
            // logged it).
            continue;
        }
        if (registro && registro->Usando) AtivarSkin(id);
    }
}

void ControleDeJogo::AtivarSkin(int id, float /*t*/) {
    zb::GameObject* corpo = Corpo(hero);
    ControleSkins* skins = ControleSkins::instance.get();
    if (!corpo || !skins) return;
    zb::Transform& body = corpo->transform();
    const int k = body.childCount();
    // The old children go at the end of the frame; until then they keep their places and the
    // placement below still reads them.
    std::optional<TipoSkin> filho0 = TipoDe(body.GetChild(0));
    std::optional<TipoSkin> filho1 = TipoDe(body.GetChild(1));
    for (zb::Transform* c : std::vector<zb::Transform*>(body.children())) zb::Destroy(c->gameObject());

    for (const ControleSkins::Skin& s : skins->ListaSkins) {
        if (s.IDSkins != id) continue;
        zb::GameObject* copia = zb::Engine::Current().Instantiate(s.GoSkins);
        if (!copia) continue;
        // The template's own position, rotation and scale are relative to the body.
        copia->transform().SetParent(&body, /*worldPositionStays=*/false);
        zb::Transform& ct = copia->transform();
        switch (s.Tipo) {
            case TipoSkin::chapeu: break;  // last
            case TipoSkin::oculos:
                if (k == 0) break;
                if (filho0 == TipoSkin::chapeu) ct.SetSiblingIndex(0);
                else if (k < 2 || filho1 != TipoSkin::chapeu) ct.SetSiblingIndex(2);
                else ct.SetSiblingIndex(1);
                break;
            case TipoSkin::capacete:
                if (k == 0) break;
                ct.SetSiblingIndex(filho0 == TipoSkin::roupa ? 1 : 0);
                break;
            case TipoSkin::roupa: ct.SetSiblingIndex(0); break;
            case TipoSkin::uniforme: break;  // stays where it was attached
        }
    }
}

void ControleDeJogo::CriarZubiruWin() {
    if (!hero) return;
    zb::GameObject* copia = zb::Engine::Current().Instantiate(*hero, kPosicaoVitoria, hero->transform().rotationZ());
    if (!copia) return;
    copia->transform().SetPosition(kPosicaoVitoria);
    copia->transform().localScale = kEscalaVitoria;
    zb::GameObject* corpo = Corpo(copia);
    if (!corpo) return;
    if (auto* anim = corpo->GetComponent<zb::Animator>()) anim->Play("ZubiruComemoraçao");
    if (auto* sr = corpo->GetComponent<zb::SpriteRenderer>()) sr->sortingOrder += kOrdemVitoria;
    if (zb::Transform* skin = corpo->transform().GetChild(0)) LevantarRoupa(skin->gameObject(), kOrdemVitoria);
}

zb::Co ControleDeJogo::AnimaSkinDerrota() {
    zb::GameObject* corpo = Corpo(hero);
    zb::Transform* primeiro = corpo ? corpo->transform().GetChild(0) : nullptr;
    if (!primeiro) co_return;
    LevantarRoupa(primeiro->gameObject(), kOrdemDerrota);
    // Read again after every wait: the skin may have been removed meanwhile.
    const zb::Weak<zb::GameObject> roupa = &primeiro->gameObject();
    zb::Color cor = zb::Color::White();
    float i = 1.0f;
    Colorir(primeiro->gameObject(), cor);
    co_await t;
    for (;;) {
        i -= kPassoAlpha;
        if (i <= 0) break;
        cor.a = i > kPassoAlpha ? i : 0.0f;
        zb::GameObject* skin = roupa;
        if (!skin) co_return;
        Colorir(*skin, cor);
        co_await t;
    }
}
