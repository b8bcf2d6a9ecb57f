#pragma once
// The level context: which scene is open and, in a level, which level it is. One for the whole
// run; it lives in the first scene and survives every load.
//
// Build order: 0 the main menu (Fase -1), 1 "MenuFases" (Fase 0), n + 1 the level "Fase<n>".
#include <string>
#include <vector>

#include "platform/core/Engine.h"

class CenaAtual : public zb::Component {
    ZB_COMPONENT(CenaAtual)
public:
    /// The one live context.
    static inline zb::Weak<CenaAtual> instance;
    /// Number of the open level: build index of the open scene minus 1 (0 on the level-select
    /// screen, -1 in the main menu).
    int Fase = -1;
    /// Name of the open scene.
    std::string NomeCena;
    /// Number of levels: scenes in the build minus 2.
    int QtdFases = 0;
    /// Editor-set background colours; every level picks one at random.
    std::vector<zb::Color> CorFundoTela;

    void Reflect(zb::Fields& f) override { f("CorFundoTela", CorFundoTela); }

    /// Registers the one context, keeps it across loads and subscribes VerificaFase.
    void Awake() override;

    /// Scene-loaded handler: refreshes Fase, NomeCena and QtdFases from the engine's active
    /// scene (the argument is not used).
    void VerificaFase(const zb::SceneInfo& cena);
};
