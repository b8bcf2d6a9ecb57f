/*
 * Moves a gas head along a list of way points and leaves its trail. Start gathers the points once;
 * after that Update moves the head by at most one step a frame through Mover, which stretches the
 * current line piece and drops gas bodies. The trigger methods only flip PodeMover, and the next
 * Update acts on it together with the pause state of ControleDeJogo.
 */
#include "level/MoverTrail.h"

#include <cmath>
#include <string>

#include "level/ControleDeJogo.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"

using zb::Vec3;

namespace {
// Looks at direct children only; the first one with the name wins, and null means there is none.
zb::Transform* Filho(const zb::Transform& t, std::string_view nome) {
    for (zb::Transform* c : t.children())
        if (c->gameObject().name == nome) return c;
    return nullptr;
}
}  // namespace

void MoverTrail::Reflect(zb::Fields& f) {
    f("tempo", tempo);
    f("PodeMover", PodeMover);
    f("caminho", caminho);
    f("spriteLinha", spriteLinha);
    f("larguraLinha", larguraLinha);
    f("ordemLinha", ordemLinha);
    f("BolhaGas", BolhaGas);
    f("intervaloBolhas", intervaloBolhas);
    f("velBolha", velBolha);
}

// Appends to `out` without clearing it, so points already there stay in front. A "CanoEmY" piece
// gives PosLinha1 and PosLinha2 but not its PosLinha, which is where a branch head starts.
void MoverTrail::PontosDoCaminho(const zb::GameObject& caminhoObj, std::vector<zb::Weak<zb::Transform>>& out) {
    for (zb::Transform* peca : caminhoObj.transform().children()) {
        zb::Transform* posLinha = Filho(*peca, "PosLinha");
        if (!posLinha) continue;  // a piece without "PosLinha" gives nothing, whatever its name
        const std::string& nome = peca->gameObject().name;
        if (nome == "CanoEmU") {
            out.push_back(posLinha);
            if (zb::Transform* p2 = Filho(*peca, "PosLinha2")) out.push_back(p2);
        } else if (nome == "CanoEmY") {
            if (zb::Transform* p1 = Filho(*peca, "PosLinha1")) out.push_back(p1);
            if (zb::Transform* p2 = Filho(*peca, "PosLinha2")) out.push_back(p2);
        } else {
            out.push_back(posLinha);
        }
    }
}

void MoverTrail::IniciarPontos() {
    if (pai) PontosDoCaminho(*pai, Pontos);
}

void MoverTrail::Start() {
    if (caminho != 1) Tocar = true;
    SomGas = gameObject().GetComponent<zb::AudioSource>();
    if (SomGas && SomGas->clip.empty()) {
        SomGas->clip = kSomChiado;
        SomGas->loop = true;
    }
    std::string nome = "Caminho" + std::to_string(caminho);
    pai = zb::Engine::Current().Find(nome);
    // A head hanging under a junction piece takes the junction as its first point, so this must
    // come before IniciarPontos adds the points of its own path.
    zb::Transform* parent = transform().parent();
    if (parent && parent->gameObject().name == "CanoEmY")
        if (zb::Transform* juncao = Filho(*parent, "PosLinha")) Pontos.push_back(juncao);
    IniciarPontos();
    if (Pontos.empty()) {
        // Nothing to travel to: the head stays where it is.
        semPontos_ = true;
        zb::Log::Error("gas head " + gameObject().name + " has no way points on " + nome + "; it stays where it is");
        return;
    }
    posTarget = Pontos[0]->position();
    inicioLinha_ = transform().position();
}

// Tocar works as a latch: Play and Stop are each called once per change between moving and held,
// not every frame.
void MoverTrail::Update() {
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    bool pausado = jogo && jogo->Pausado();
    if (PodeMover && !pausado) {
        Mover();
        if (Tocar) {
            if (SomGas) SomGas->Play();
            Tocar = false;
        }
    } else if (!Tocar) {
        if (SomGas) SomGas->Stop();
        Tocar = true;
    }
}

void MoverTrail::Mover() {
    if (semPontos_) return;
    Vec3 antes = transform().position();
    pos = antes;
    if (zb::Distance(pos, posTarget) >= kMesmoPonto) {
        pos = zb::MoveTowards(pos, posTarget, tempo);
    } else {
        // The frame on a way point is spent choosing the next one.
        ++p;
        // Past the last point the target stays as it is, so the head rests and later frames end at
        // the `pos == antes` test.
        if (p < static_cast<int>(Pontos.size())) posTarget = Pontos[static_cast<size_t>(p)]->position();
        novaLinha_ = true;
        inicioLinha_ = pos;
    }
    transform().SetPosition(pos);
    if (pos == antes) return;
    DesenharLinha(inicioLinha_, pos);
    // Counts moving frames only: with 4, every fourth frame of movement sheds a body.
    if (++quadros_ >= intervaloBolhas) {
        quadros_ = 0;
        SoltarBolha(pos - antes);
    }
}

// Makes a new sprite at the start of a stretch and otherwise restretches the last one. From (0, 0)
// to (0, 2) with width 0.22 it lies at (0, 1), turned 90 degrees, 2.22 long.
void MoverTrail::DesenharLinha(Vec3 de, Vec3 ate) {
    if (spriteLinha.empty()) return;
    if (novaLinha_ || linha_.empty()) {
        zb::GameObject& o = zb::Engine::Current().CreateObject("LinhaDeGas");
        o.layer = gameObject().layer;
        auto* s = o.AddComponent<zb::SpriteRenderer>();
        s->sprite = spriteLinha;
        s->sortingOrder = ordemLinha;
        linha_.push_back(&o);
        novaLinha_ = false;
    }
    zb::GameObject& o = *linha_.back();
    Vec3 d = ate - de;
    float comprimento = d.Length();
    o.transform().SetPosition(Vec3{(de.x + ate.x) * 0.5f, (de.y + ate.y) * 0.5f, 0});
    o.transform().localEulerAngles = Vec3{0, 0, std::atan2(d.y, d.x) * 57.2957795f};
    // The line runs a half width past both ends, so stretches meet without a gap at the bends.
    if (auto* s = o.GetComponent<zb::SpriteRenderer>()) s->size = zb::Vec2{comprimento + larguraLinha, larguraLinha};
}

void MoverTrail::SoltarBolha(Vec3 direcao) {
    if (BolhaGas.empty()) return;
    zb::GameObject* bolha = zb::Engine::Current().Instantiate(BolhaGas, pos, 0);
    if (!bolha) return;
    float len = direcao.Length();
    // Dividing by the length makes the speed velBolha whatever the head's step was.
    if (auto* corpo = bolha->GetComponent<zb::Rigidbody2D>(); corpo && len > 0)
        corpo->SetVelocity(zb::Vec2{direcao.x / len * velBolha, direcao.y / len * velBolha});
}

void MoverTrail::OnTriggerEnter2D(zb::Collider2D& col) {
    if (col.gameObject().tag == "Puxador") PodeMover = false;
}

void MoverTrail::OnTriggerExit2D(zb::Collider2D& col) {
    if (col.gameObject().tag == "Puxador") PodeMover = true;
}
