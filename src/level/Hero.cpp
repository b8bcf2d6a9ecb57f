#include "level/Hero.h"

#include <string_view>

#include "level/ControleDeJogo.h"
#include "level/MoverTrail.h"
#include "platform/physics/Collider2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Animator.h"

namespace {
constexpr const char* kRosto = "Rosto";
/// Parts of the face whose names start so are drawn just behind the body, not over it.
constexpr std::string_view kAtras = "Bracos";
constexpr const char* kAssustado = "Assustado";
}  // namespace

std::vector<zb::Weak<MoverTrail>> Hero::CabecasDeGas() {
    std::vector<zb::Weak<MoverTrail>> out;
    for (zb::GameObject* raiz : zb::Engine::Current().Roots())
        for (MoverTrail* m : raiz->GetComponentsInChildren<MoverTrail>(true)) out.emplace_back(m);
    return out;
}

bool Hero::GasChegando(const std::vector<zb::Weak<MoverTrail>>& cabecas, zb::Vec3 onde, float raio) {
    for (const zb::Weak<MoverTrail>& c : cabecas) {
        MoverTrail* m = c.get();
        if (!m || !m->gameObject().activeInHierarchy() || !m->PodeMover) continue;
        if (m->p >= static_cast<int>(m->Pontos.size())) continue;  // past its last way point
        zb::Vec2 d = m->transform().position().xy() - onde.xy();
        if (d.x * d.x + d.y * d.y < raio * raio) return true;
    }
    return false;
}

void Hero::Start() { cabecas_ = CabecasDeGas(); }

const char* Hero::RostoPara(const std::string& estadoCorpo) {
    if (estadoCorpo == kComemoracao) return kRostoFeliz;
    if (estadoCorpo == kTriste) return kRostoTriste;
    return kRostoParado;
}

void Hero::Update() {
    zb::Transform* t = transform().GetChild(0);
    zb::Transform* r = transform().Find(kRosto);
    // A hero built without a face (by hand, or an older level) has nothing to keep in step.
    if (!t || !r || t == r) return;
    auto* corpo = t->gameObject().GetComponent<zb::Animator>();
    auto* rosto = r->gameObject().GetComponent<zb::Animator>();
    if (!corpo || !rosto) return;
    // The level plays its win and its loss on the first hero; a second one shares them.
    if (ControleDeJogo* jogo = ControleDeJogo::instance.get(); jogo && jogo->HeroAnim && jogo->HeroAnim != corpo) {
        const std::string& nivel = jogo->HeroAnim->currentState();
        if ((nivel == kComemoracao || nivel == kTriste) && corpo->currentState() != nivel) corpo->Play(nivel);
    }
    // The level changes the body's state in its timed sequences, after the per-frame steps, so
    // the body's clock first moves in the next frame; the face starts here, in that next frame and
    // before both players step, and the two run in step from then on.
    if (corpo->currentState() != humor_) {
        humor_ = corpo->currentState();
        const char* estado = RostoPara(humor_);
        if (rosto->currentState() != estado) rosto->Play(estado);
    }
    // The body is drawn higher when sad or in the victory pose; the face stays just over it and
    // under the worn skin, the arms just behind it.
    if (auto* sr = t->gameObject().GetComponent<zb::SpriteRenderer>())
        for (zb::Transform* parte : r->children())
            if (auto* p = parte->gameObject().GetComponent<zb::SpriteRenderer>())
                p->sortingOrder = parte->gameObject().name.starts_with(kAtras) ? sr->sortingOrder - 1 : sr->sortingOrder;
    // Frightened only while nothing else moves him: the gas on him, or on its way close by.
    if (zb::Transform* a = r->Find(kAssustado)) {
        bool medo = humor_ == kParado && (acabou || GasChegando(cabecas_, transform().position(), kDistanciaMedo));
        if (a->gameObject().activeSelf() != medo) a->gameObject().SetActive(medo);
    }
}

void Hero::OnTriggerEnter2D(zb::Collider2D& col) {
    // Both checks run in turn; `acabou` makes the second one a no-op after the first counted.
    const std::string& tag = col.gameObject().tag;
    if (tag == "MetaBalls" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->AlcancarHeroi();
        acabou = true;
    }
    if (tag == "LinhaGas" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->AlcancarHeroi();
        acabou = true;
    }
}
