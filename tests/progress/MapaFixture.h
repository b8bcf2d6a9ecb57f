#pragma once
// The level map as the player opens it: a first scene with the persistent controllers (level
// context, save store, energy, audio), then the content scene "MenuFases", with the clock, the
// save files and the preferences of the test.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/services/RewardedVideo.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/AdsUnity.h"
#include "progress/BotaoFases.h"
#include "progress/ControleDeFases.h"
#include "progress/ControleEnergia.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
#include "support/Headless.h"

namespace zb::test {

inline const Clock::TimePoint kAgora = *Clock::ParseIso("2026-12-23T10:00:00Z");

class MapaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DataFolder::SetRoot(data.path());
        Prefs::DeleteAll();
        Clock::SetManual(kAgora);
        AdsUnity::Alcancavel = [] { return false; };
        video = std::make_shared<ScriptedRewardedVideo>();
        RewardedVideo::Install(video);
    }
    void TearDown() override {
        game.reset();
        RewardedVideo::Install(nullptr);
        AdsUnity::Alcancavel = nullptr;
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
        Clock::SetSystem();
    }

    static nlohmann::json Persistentes() {
        using nlohmann::json;
        json fx = {{"name", "FX"}, {"components", {{{"type", "AudioSource"}, {"id", "button1"}}}}};
        json musica = {{"name", "Musica"}, {"components", {{{"type", "AudioSource"}, {"id", "music"}}}}};
        return {{"name", "Persistentes"},
                {"components",
                 {{{"type", "CenaAtual"}},
                  {{"type", "SalvarDados"}},
                  {{"type", "ControleEnergia"}},
                  {{"type", "ControleDeAudio"},
                   {"sonsBtn", {"", "", ""}},
                   {"sonsFX", "Persistentes/FX"},
                   {"Musica", "Persistentes/Musica"},
                   {"SonsGame", json::array()}}}},
                {"children", {fx, musica}}};
    }

    /// Starts the game with `pilhas` batteries and `diamantes` diamonds and `estados` level states
    /// (level 1 first; 0 leaves a level without a file), then opens the map.
    void Abrir(int pilhas = 5, int diamantes = 0, std::vector<int> estados = {}, int qtdFases = 5) {
        game = std::make_unique<Headless>();
        std::vector<std::string> build = {"Menu", "MenuFases"};
        for (int n = 1; n <= qtdFases; ++n) build.push_back("Fase" + std::to_string(n));
        game->engine().SetBuildList(build);
        // A game that has run before, unless the test wants the first-start gift.
        if (!presente && !Prefs::HasKey("PrimeiraVez")) Prefs::SetInt("PrimeiraVez", 1);
        // Unless the test says otherwise, the next battery is a while away.
        if (!Prefs::HasKey("tempoAtual")) Prefs::SetInt("tempoAtual", 1000);
        ASSERT_TRUE(game->Load({{"objects", {Persistentes()}}}, "Menu", 0));
        SalvarDados* s = SalvarDados::instance.get();
        if (pilhas != 0) s->SalvarQtdPilha(pilhas);
        if (diamantes != 0) s->SalvarDiamantes(diamantes);
        for (size_t i = 0; i < estados.size(); ++i)
            if (estados[i] != 0) s->SalvarEstadoFase(static_cast<int>(i) + 1, estados[i]);
        game->Frames(1);  // the energy controller's start-up
        AbrirMapa();
    }
    void AbrirMapa() {
        ASSERT_TRUE(game->engine().LoadSceneNow("MenuFases")) << game->engine().lastLoadError();
        game->Frames(1);
        fases = ControleDeFases::instance.get();
        ASSERT_NE(fases, nullptr);
    }
    ControleEnergia& Energia() { return *ControleEnergia::instance.get(); }
    SalvarDados& Dados() { return *SalvarDados::instance.get(); }
    GameObject& Objeto(const std::string& path) {
        GameObject* o = game->engine().FindByPath(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    /// The level buttons in map order.
    std::vector<BotaoFases*> Botoes() {
        std::vector<BotaoFases*> out;
        for (Transform* t : fases->localBtns->children())
            if (auto* b = t->gameObject().GetComponent<BotaoFases>()) out.push_back(b);
        return out;
    }
    void Clicar(const std::string& path) { Objeto(path).GetComponent<Button>()->OnClick(); }
    /// Button sounds played since the recorder started: "button1", "button2", ...
    std::vector<std::string> Sons() const {
        std::vector<std::string> out;
        for (auto& e : recorder.Of("sound"))
            if (e.value("action", "") == "play") out.push_back(e.value("source", ""));
        return out;
    }
    int IconesVisiveis() {
        int n = 0;
        for (GameObject* p : fases->pilha) n += p->activeSelf() ? 1 : 0;
        return n;
    }

    /// Abrir leaves "PrimeiraVez" out, so the energy controller gives the first-start batteries.
    bool presente = false;
    TempDir data;
    Recorder recorder;
    std::shared_ptr<ScriptedRewardedVideo> video;
    std::unique_ptr<Headless> game;
    ControleDeFases* fases = nullptr;
};

}  // namespace zb::test
