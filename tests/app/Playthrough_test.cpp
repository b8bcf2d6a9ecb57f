// The whole game played headless from a fresh data folder: the main menu, the level map, and every
// level of the build in order, each won with the solver's shortest solution. The coins, diamonds,
// batteries and level states at the end are the ones the rules predict from what each level
// showed at its end.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GameRun.h"
#include "support/Headless.h"

namespace {

const std::filesystem::path kFonte = ZUBIRU_SOURCE_DIR;
constexpr int kBateriasIniciais = 5;
constexpr int kDiamantesPrimeiraVitoria = 5;
constexpr double kPeriodoRecarga = 1800;  // game seconds from one recharged battery to the next
constexpr int kFasesEntreOMapa = 20;      // the playthrough opens every twentieth level from the map

struct Execucao {
    int status = -1;
    std::vector<nlohmann::json> estados;
    std::vector<nlohmann::json> fases;
};

Execucao Percorrer(const zb::test::TempDir& pasta) {
    zb::test::GameRun r = zb::test::RunGame(pasta.path(), "playthrough --lang en --clock 2026-12-23T10:00:00Z --solutions " +
                                                              (kFonte / "tests/levels/solutions.json").string());
    return {r.status, r.Of("state"), r.Of("level")};
}

/// The levels of the build list, in order.
std::vector<std::string> FasesDoBuild() {
    std::ifstream in(kFonte / "content/scenes/build.json");
    nlohmann::json d = nlohmann::json::parse(in);
    std::vector<std::string> out;
    for (const auto& s : d["scenes"])
        if (s.get<std::string>().rfind("Fase", 0) == 0) out.push_back(s);
    return out;
}

/// The countdown a level description sets, 40 s when it sets none.
int TempoDaFase(int n) {
    std::ifstream in(kFonte / "content/levels" / ("Fase" + std::to_string(n) + ".json"));
    nlohmann::json d = nlohmann::json::parse(in, nullptr, true, true);
    return d.value("tempo", 40);
}

/// A balance in the save files: a file that was never written reads as 0.
int Saldo(const nlohmann::json& estado, const char* arquivo) {
    const auto& files = estado["save"]["files"];
    return files.contains(arquivo) ? files[arquivo].get<int>() : 0;
}

class Playthrough : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pasta = new zb::test::TempDir();
        execucao = new Execucao(Percorrer(*pasta));
    }
    static void TearDownTestSuite() {
        delete execucao;
        delete pasta;
        execucao = nullptr;
        pasta = nullptr;
    }
    static inline zb::test::TempDir* pasta = nullptr;
    static inline Execucao* execucao = nullptr;
};

TEST_F(Playthrough, EveryLevelOfTheBuildIsWonInOrderFromTheLevelMap) {
    const std::vector<std::string> fases = FasesDoBuild();
    ASSERT_GE(fases.size(), 30u);
    EXPECT_EQ(execucao->status, 0);
    ASSERT_EQ(execucao->fases.size(), fases.size()) << "the run stopped at the first level it did not win";
    for (size_t i = 0; i < fases.size(); ++i) {
        const nlohmann::json& f = execucao->fases[i];
        SCOPED_TRACE(fases[i]);
        EXPECT_EQ(f["level"], static_cast<int>(i) + 1);
        EXPECT_TRUE(f["won"].get<bool>());
        EXPECT_GE(f["moves"].get<int>(), 1);
        EXPECT_EQ(f["tempo"], TempoDaFase(static_cast<int>(i) + 1));
    }
    // The first level and every twentieth after it are opened from their buttons on the map.
    for (size_t i = 0; i < execucao->fases.size(); ++i)
        EXPECT_EQ(execucao->fases[i]["fromMap"].get<bool>(), i % kFasesEntreOMapa == 0) << "level " << i + 1;
    // The last levels take the longest solutions.
    EXPECT_GE(execucao->fases.back()["moves"].get<int>(), 6);
}

TEST_F(Playthrough, EndStateHoldsTheRewardsTheRulesPredict) {
    ASSERT_EQ(execucao->estados.size(), 2u);
    const nlohmann::json& inicio = execucao->estados.front();
    const nlohmann::json& fim = execucao->estados.back();
    EXPECT_EQ(inicio["scene"], "MenuFases");
    EXPECT_EQ(fim["scene"], "MenuFases");

    // A win pays the whole seconds left, twice in a level of 40 s or more and three times in a
    // shorter one; every level is won for the first time, which adds five diamonds.
    long moedas = Saldo(inicio, "Moedas");
    long diamantes = Saldo(inicio, "Diamante");
    int peloMapa = 0;
    for (const nlohmann::json& f : execucao->fases) {
        const int tempo = TempoDaFase(f["level"].get<int>());
        const int segundos = static_cast<int>(std::trunc(f["tempoAtual"].get<double>()));
        EXPECT_GT(segundos, 0) << "level " << f["level"] << " was won with time left";
        moedas += static_cast<long>(segundos) * (tempo < 40 ? 3 : 2);
        diamantes += kDiamantesPrimeiraVitoria;
        if (f["fromMap"].get<bool>()) ++peloMapa;
    }
    EXPECT_EQ(Saldo(fim, "Moedas"), moedas);
    EXPECT_EQ(Saldo(fim, "Diamante"), diamantes);
    // A start from the map costs a battery, the next-level button none. The first start begins
    // the recharge countdown, and from then on one battery comes back every period of game time
    // while one is missing (each start from the map still finds one: five starts, five batteries).
    EXPECT_EQ(Saldo(inicio, "Energia"), kBateriasIniciais);
    ASSERT_TRUE(fim.contains("time"));
    const double desdeAPrimeira = fim["time"].get<double>() - execucao->fases.front()["start"].get<double>();
    const int voltaram = static_cast<int>(desdeAPrimeira / kPeriodoRecarga);
    EXPECT_LE(peloMapa, kBateriasIniciais);
    EXPECT_EQ(Saldo(fim, "Energia"), kBateriasIniciais - peloMapa + voltaram) << desdeAPrimeira << " s since the first start";
    EXPECT_EQ(fim["energia"]["QtdEnergiaFalta"].get<int>(), peloMapa - voltaram);

    // Every level is stored as won, and the one after the last as open.
    const size_t n = execucao->fases.size();
    for (size_t i = 1; i <= n; ++i) EXPECT_EQ(Saldo(fim, ("Fase" + std::to_string(i)).c_str()), 2) << "level " << i;
    EXPECT_EQ(Saldo(fim, ("Fase" + std::to_string(n + 1)).c_str()), 1);
}

}  // namespace
