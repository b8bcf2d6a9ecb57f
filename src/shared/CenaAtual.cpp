#include "shared/CenaAtual.h"

void CenaAtual::Awake() {
    if (!zb::ClaimInstance(instance, this, /*persistent=*/true)) return;
    zb::Engine::Current().OnSceneLoaded(*this, [this](const zb::SceneInfo& cena) { VerificaFase(cena); });
}

void CenaAtual::VerificaFase(const zb::SceneInfo& /*cena*/) {
    // The active scene, not the argument: both name the same scene, and the other readers of the
    // level number go through the engine too.
    Fase = zb::SceneManager::ActiveSceneIndex() - 1;
    NomeCena = zb::SceneManager::ActiveSceneName();
    QtdFases = zb::SceneManager::SceneCount() - 2;
}
