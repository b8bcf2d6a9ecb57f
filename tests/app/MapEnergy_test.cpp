// A fresh game played headless through the shipped script: the main menu opens the level map,
// level 1 costs a battery, the level is played through its tutorial and won, and the map opens
// again with four batteries and the recharge countdown running from the moment of the spend.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/OneRun.h"

namespace {

constexpr const char* kInicio = "2026-12-23T10:00:00Z";
const std::string kRoteiro = std::string(ZUBIRU_SOURCE_DIR) + "/tests/app/scripts/map_energy.script";


/// "29:59", "9:05", "0:00": the countdown text for `restante` seconds.
std::string Texto(int restante) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", restante / 60, restante % 60);
    return buf;
}

class MapEnergy : public zb::test::OneRun<MapEnergy> {
public:
    /// The game headless on a fresh data folder, the clock set, with the script.
    static std::string CommandLine() {
        return std::string("run --offline --lang en --clock ") + kInicio + " --script " + kRoteiro;
    }
};

TEST_F(MapEnergy, RunGoesFromTheMenuToTheMapToLevelOneAndBackWithoutErrors) {
    ASSERT_EQ(run().status, 0);
    std::vector<std::string> cenas;
    for (const auto& e : Of("scene")) cenas.push_back(e["name"]);
    EXPECT_EQ(cenas, (std::vector<std::string>{"Menu", "MenuFases", "Fase1", "MenuFases"}));
    // Offline and without cloud settings the main menu logs that the cloud is out of reach; from
    // the map on nothing may go wrong, and a script line that failed is logged as an error too.
    const auto estados = Of("state");
    ASSERT_EQ(estados.size(), 4u);
    const long mapa = estados[1]["frame"];
    for (const auto& e : Of("log"))
        if (e.value("frame", 0L) >= mapa) {
            EXPECT_FALSE(e.value("error", false)) << e.dump();
        }
}

TEST_F(MapEnergy, FreshStartHasFiveBatteriesAndTheSpendLeavesFourWith2959ASecondLater) {
    const auto estados = Of("state");
    ASSERT_EQ(estados.size(), 4u);
    // The main menu of a fresh game: the first-start gift, nothing missing, no countdown.
    EXPECT_EQ(estados[0]["scene"], "Menu");
    EXPECT_EQ(estados[0]["save"]["files"]["Energia"], 5);
    EXPECT_EQ(estados[0]["save"]["prefs"]["PrimeiraVez"], 1);
    EXPECT_EQ(estados[0]["energia"]["QtdEnergiaFalta"], 0);
    EXPECT_EQ(estados[0]["energia"]["TempoEnergia"], "");
    // The map before the spend: level 1 was unlocked when its button was built, five icons and
    // no countdown.
    EXPECT_EQ(estados[1]["scene"], "MenuFases");
    EXPECT_EQ(estados[1]["mapa"]["pilha"], 5);
    EXPECT_EQ(estados[1]["mapa"]["TxtRecargaEnergia"]["shown"], false);
    EXPECT_EQ(estados[1]["save"]["files"]["Fase1"], 1);
    EXPECT_EQ(estados[1]["save"]["files"]["Energia"], 5);

    // One second after the click on level 1.
    const auto cliques = Of("click");
    ASSERT_FALSE(cliques.empty());
    const nlohmann::json* clique = nullptr;
    for (const auto& c : cliques)
        if (c["path"] == "Canvas/Mapa/Fases/BtnFase") clique = &c;
    ASSERT_NE(clique, nullptr);
    const nlohmann::json& depois = estados[2];
    EXPECT_EQ(depois["scene"], "Fase1");
    EXPECT_NEAR(depois["time"].get<double>() - (*clique)["time"].get<double>(), 1.0, 1.5 / 60);
    EXPECT_EQ(depois["save"]["files"]["Energia"], 4);
    EXPECT_EQ(depois["energia"]["QtdEnergiaFalta"], 1);
    EXPECT_EQ(depois["energia"]["TempoEnergia"], "29:59");
    // The pair written at the spend: a full period from the moment of the click.
    EXPECT_EQ(depois["save"]["prefs"]["tempoAtual"], 1800);
    const std::string data = depois["save"]["files"]["data"];
    EXPECT_EQ(data.substr(0, 11), "2026-12-23T");
    EXPECT_NE(data, estados[0]["save"]["files"]["data"]) << "the spend dates the new period";
}

TEST_F(MapEnergy, BackOnTheMapFourBatteriesShowAndTheCountdownFollowsTheSpend) {
    const auto estados = Of("state");
    ASSERT_EQ(estados.size(), 4u);
    const nlohmann::json& fim = estados[3];
    EXPECT_EQ(fim["scene"], "MenuFases");
    EXPECT_EQ(fim["save"]["files"]["Energia"], 4);
    EXPECT_EQ(fim["energia"]["QtdEnergiaFalta"], 1);
    // The level was played through its tutorial and won: level 1 is marked won, level 2 is open.
    EXPECT_EQ(fim["save"]["prefs"]["tutorial"], 1);
    EXPECT_EQ(fim["save"]["files"]["Fase1"], 2);
    EXPECT_EQ(fim["save"]["files"]["Fase2"], 1);

    // Whole seconds of game time since the one-second state: the countdown ticked as many times.
    const double passou = fim["time"].get<double>() - estados[2]["time"].get<double>();
    const std::string esperado = Texto(1799 - static_cast<int>(std::floor(passou + 1e-6)));
    EXPECT_EQ(fim["energia"]["TempoEnergia"], esperado);

    // What the reopened map shows: four battery icons and the countdown label with the energy
    // controller's text, which it wrote as the countdown went.
    EXPECT_EQ(fim["mapa"]["pilha"], 4);
    EXPECT_EQ(fim["mapa"]["TxtRecargaEnergia"]["shown"], true);
    EXPECT_EQ(fim["mapa"]["TxtRecargaEnergia"]["text"], esperado);
    const size_t aberto = IndexOf("scene", 3);
    ASSERT_LT(aberto, run().events.size());
    std::vector<std::string> rotulos;
    for (size_t i = aberto; i < run().events.size(); ++i) {
        const auto& e = run().events[i];
        if (e["event"] == "text" && e["object"] == "Canvas/BarraTopo/TxtRecargaEnergia") rotulos.push_back(e["text"]);
    }
    ASSERT_FALSE(rotulos.empty());
    EXPECT_EQ(rotulos.back(), esperado);
}

}  // namespace
