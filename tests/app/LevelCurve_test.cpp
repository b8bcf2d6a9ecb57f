// The hundred levels of the build as a curve: every level has its shortest solution (which the
// level check keeps in tests/levels/solutions.json), the generated levels from 31 on look right,
// within each ten they never get shorter, each mechanic first comes in a short level that teaches
// it, and the last ten take eight moves or more.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/LevelGenerator.h"

using nlohmann::json;
using zb::app::Mecanica;

namespace {

const std::filesystem::path kFonte = ZUBIRU_SOURCE_DIR;
constexpr int kPrimeiraGerada = 31;
constexpr int kFases = 100;

json Ler(const std::filesystem::path& arquivo) {
    std::ifstream in(arquivo);
    return json::parse(in, nullptr, true, true);
}

json Fase(int n) { return Ler(kFonte / "content/levels" / ("Fase" + std::to_string(n) + ".json")); }

/// Moves of each level's shortest solution, by level number.
std::map<int, int> Jogadas() {
    std::map<int, int> out;
    const json solucoes = Ler(kFonte / "tests/levels/solutions.json");
    for (auto& [nome, texto] : solucoes.items()) {
        std::string t = texto.get<std::string>();
        int n = t.empty() ? 0 : 1;
        for (char c : t) n += c == ',';
        out[std::stoi(nome.substr(4))] = n;
    }
    return out;
}

}  // namespace

TEST(LevelCurve, TheBuildHoldsAHundredLevelsEachWithItsShortestSolution) {
    const json build = Ler(kFonte / "content/scenes/build.json");
    std::vector<std::string> fases;
    for (const json& s : build["scenes"])
        if (s.get<std::string>().rfind("Fase", 0) == 0) fases.push_back(s);
    ASSERT_EQ(fases.size(), static_cast<size_t>(kFases));
    std::map<int, int> jogadas = Jogadas();
    for (int n = 1; n <= kFases; ++n) {
        EXPECT_EQ(fases[static_cast<size_t>(n - 1)], "Fase" + std::to_string(n));
        EXPECT_GE(jogadas[n], 1) << "level " << n << " has no solution";
    }
}

TEST(LevelCurve, TheGeneratedLevelsLookRight) {
    for (int n = kPrimeiraGerada; n <= kFases; ++n) {
        std::string defeitos;
        for (const zb::app::Defeito& d : zb::app::DefeitosDeAspecto(Fase(n))) defeitos += d.texto + "; ";
        EXPECT_EQ(defeitos, "") << "level " << n;
    }
}

TEST(LevelCurve, WithinEachTenTheGeneratedLevelsNeverGetShorterAndTheLastTenTakeEightMovesOrMore) {
    std::map<int, int> jogadas = Jogadas();
    for (int inicio = kPrimeiraGerada; inicio <= kFases; inicio += 10)
        for (int n = inicio + 1; n < inicio + 10; ++n)
            EXPECT_GE(jogadas[n], jogadas[n - 1]) << "level " << n << " is shorter than level " << n - 1;
    for (int n = kFases - 9; n <= kFases; ++n) EXPECT_GE(jogadas[n], 8) << "level " << n;
}

TEST(LevelCurve, EachMechanicFirstComesInAShortLevelAndOneAtATime) {
    std::map<int, int> jogadas = Jogadas();
    std::map<Mecanica, int> primeira;
    for (int n = kPrimeiraGerada; n <= kFases; ++n)
        for (Mecanica m : zb::app::MecanicasDe(Fase(n))) primeira.emplace(m, n);
    for (Mecanica m : {Mecanica::SemArco, Mecanica::Juncao, Mecanica::Dupla, Mecanica::Zona, Mecanica::DoisHerois}) {
        ASSERT_TRUE(primeira.count(m)) << zb::app::NomeMecanica(m) << " never comes";
        EXPECT_LE(jogadas[primeira[m]], 3) << zb::app::NomeMecanica(m) << " first comes in level " << primeira[m];
        // Nothing else is new in that level.
        for (auto& [outra, n] : primeira)
            if (outra != m && outra != Mecanica::Longa && outra != Mecanica::Serie && outra != Mecanica::Vazamento &&
                n == primeira[m])
                ADD_FAILURE() << zb::app::NomeMecanica(m) << " and " << zb::app::NomeMecanica(outra) << " both first come in level " << n;
    }
}
