#pragma once
// A gas head: travels its path ("Caminho" + caminho) from one way point to the next at a fixed
// speed per frame, hissing while it may move. A lock's bar touching it holds it. It leaves a gas
// line behind it and sheds gas bodies that the gas effect draws as one soft mass.
#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"

namespace zb {
class AudioSource;
class SpriteRenderer;
}

class MoverTrail : public zb::Component {
    ZB_COMPONENT(MoverTrail)
public:
    /// Two positions closer than this count as the same point, world units.
    static constexpr float kMesmoPonto = 0.00001f;
    /// The looping hiss a head's sound source plays when its content names no clip.
    static constexpr const char* kSomChiado = "SomGas";

    /// The way points, in travel order.
    std::vector<zb::Weak<zb::Transform>> Pontos;
    /// The path object "Caminho" + caminho (found at the first frame).
    zb::Weak<zb::GameObject> pai;
    /// The head's position this frame.
    zb::Vec3 pos{0, 0, 0};
    /// The way point it is heading for.
    zb::Vec3 posTarget{0, 0, 0};
    /// Editor-set: speed, world units per frame.
    float tempo = 0;
    /// Index in Pontos of the current target.
    int p = 0;
    /// Editor-set: no lock's bar is touching the head.
    bool PodeMover = false;
    /// Editor-set: the path number.
    int caminho = 0;
    /// The head's own hiss (the sound source on its object).
    zb::Weak<zb::AudioSource> SomGas;
    /// The hiss must be started when the head next moves.
    bool Tocar = false;

    // ---- how the gas looks (editor-set) ----
    /// Sprite of the gas line left behind the head (empty: no line).
    std::string spriteLinha;
    /// Width of the gas line, world units.
    float larguraLinha = 0.22f;
    /// Sorting order of the gas line.
    int ordemLinha = 2;
    /// Template of a gas body (tag "MetaBalls"), shed while the head moves (empty: none).
    zb::TemplateRef BolhaGas;
    /// Frames between two gas bodies.
    int intervaloBolhas = 4;
    /// Speed of a new gas body along the head's way, world units per second.
    float velBolha = 0.8f;

    void Reflect(zb::Fields& f) override;
    /// Set-up: the hiss, the path and its way points.
    void Start() override;
    void Update() override;
    void OnTriggerEnter2D(zb::Collider2D& col) override;
    void OnTriggerExit2D(zb::Collider2D& col) override;

    /// Collects the way points of `pai`'s pieces, in order.
    void IniciarPontos();
    /// One frame of movement.
    void Mover();

    /// The way points a path's pieces give, in travel order (the rule of IniciarPontos).
    static void PontosDoCaminho(const zb::GameObject& caminhoObj, std::vector<zb::Weak<zb::Transform>>& out);
    /// The gas line pieces left so far.
    const std::vector<zb::Weak<zb::GameObject>>& linha() const { return linha_; }

private:
    void DesenharLinha(zb::Vec3 de, zb::Vec3 ate);
    void SoltarBolha(zb::Vec3 direcao);

    std::vector<zb::Weak<zb::GameObject>> linha_;  // one stretched sprite per stretch between way points
    zb::Vec3 inicioLinha_{};
    bool novaLinha_ = true;
    int quadros_ = 0;
    bool semPontos_ = false;
};
