// The level solver on small levels written here: what it proves, the shortest sequence it finds,
// its design-fault flags, its bounds and its reports of bad descriptions.
#include <gtest/gtest.h>

#include <fstream>

#include "app/Solver.h"
#include "support/Headless.h"

using namespace zb;
using app::Veredito;
using nlohmann::json;

namespace {

/// A column: a horizontal lock at (x, 1) holding gas that runs straight down to y = -4.4.
json Coluna(float x, const std::string& handle, int guias = 1, float tamanho = 1) {
    json lock = {{"at", {x, 1}}, {"angle", 0}, {"handle", handle}};
    if (guias > 1) lock["QtdGuias"] = guias;
    if (tamanho != 1) lock["tamanhoFerro"] = tamanho;
    return lock;
}
json Caminho(float x) { return {{"start", {x, 1.25}}, {"pieces", {{{"cano", "reto"}, {"to", {x, -4.4}}}}}}; }

/// Gas over the enemy at x = 2 (right lock) and over the hero at x = -2 (left lock).
json DuasColunas() {
    return {{"tempo", 40},
            {"paths", {Caminho(-2), Caminho(2)}},
            {"locks", {Coluna(-2, "left"), Coluna(2, "right")}},
            {"hero", {{"at", {-2, -4.6}}}},
            {"enemies", {{{"at", {2, -4.6}}}}}};
}

app::RelatorioFase Resolver(const json& d, app::LimitesSolver limites = {}) {
    return app::ResolverDescricao(test::ContentRoot(), "Teste", d, limites);
}

}  // namespace

TEST(Solver, FindsTheSafeLockAndSeesThatTheOtherLoses) {
    auto r = Resolver(DuasColunas());
    ASSERT_EQ(r.veredito, Veredito::Vencivel) << r.erro;
    EXPECT_EQ(r.solucaoTexto, "swipe Trava2 +x");
    ASSERT_EQ(r.solucao.size(), 1u);
    EXPECT_EQ(r.solucao[0].trava, 2);
    EXPECT_FALSE(r.ganhaSemJogada);
    EXPECT_FALSE(r.nenhumaJogadaPerde) << "pulling the left lock sends the gas to the hero";
    EXPECT_GT(r.quadros, 0);
    EXPECT_GT(r.QuadrosPorSegundo(), 0);
}

TEST(Solver, TheSolutionItReportsWinsWhenPlayedAndTheOtherMoveLoses) {
    auto r = Resolver(DuasColunas());
    ASSERT_EQ(r.veredito, Veredito::Vencivel);
    // Played again from a level file, the way the playthrough replays it.
    test::TempDir dir;
    std::filesystem::copy(test::ContentRoot() / "templates", dir.path() / "templates");
    std::filesystem::copy(test::ContentRoot() / "physics.json", dir.path() / "physics.json");
    std::filesystem::create_directories(dir.path() / "levels");
    {
        std::ofstream out(dir.path() / "levels" / "Fase99.json");
        out << DuasColunas().dump();
    }
    auto ganha = app::Jogar(dir.path(), "Fase99", r.solucao);
    EXPECT_TRUE(ganha.carregou);
    EXPECT_TRUE(ganha.ganhou);
    app::Jogada errada{app::Jogada::Tipo::Deslizar, 1, -1, false};
    auto perde = app::Jogar(dir.path(), "Fase99", {errada});
    EXPECT_TRUE(perde.perdeu);
    EXPECT_FALSE(perde.ganhou);
}

TEST(Solver, LongerSolutionsNeedEveryEnemyAndEveryStep) {
    // Two enemies; the left lock's long bar needs two pulls (three guides).
    json d = {{"tempo", 40},
              {"paths", {Caminho(-2.6f), Caminho(0), Caminho(2.6f)}},
              {"locks", {Coluna(-2.6f, "left", 3, 2), json{{"at", {0, 2.2}}, {"angle", 0}, {"handle", "right"}},
                         Coluna(2.6f, "right")}},
              {"hero", {{"at", {0, -4.6}}}},
              {"enemies", {{{"at", {-2.6, -4.6}}}, {{"at", {2.6, -4.6}}}}}};
    d["paths"][1]["start"] = {0, 2.45};
    auto r = Resolver(d);
    ASSERT_EQ(r.veredito, Veredito::Vencivel) << r.erro;
    EXPECT_EQ(r.solucao.size(), 3u) << r.solucaoTexto;
    int esquerda = 0;
    for (auto& j : r.solucao) esquerda += j.trava == 1 ? 1 : 0;
    EXPECT_EQ(esquerda, 2);
    EXPECT_EQ(r.solucaoTexto.find("Trava2"), std::string::npos) << "the middle lock feeds the hero";
}

TEST(Solver, SpareHandleGoesOnTheBareLockFirst) {
    json d = DuasColunas();
    d["locks"][1]["handle"] = "none";
    d["QtdPuxadores"] = 1;
    auto r = Resolver(d);
    ASSERT_EQ(r.veredito, Veredito::Vencivel) << r.erro;
    ASSERT_EQ(r.solucao.size(), 2u) << r.solucaoTexto;
    EXPECT_EQ(r.solucao[0].tipo, app::Jogada::Tipo::Soltar);
    EXPECT_EQ(r.solucao[1].tipo, app::Jogada::Tipo::Deslizar);

    d["QtdPuxadores"] = 0;
    auto semPuxador = Resolver(d);
    EXPECT_EQ(semPuxador.veredito, Veredito::Invencivel) << "no spare handle: the enemy's lock never opens";
}

TEST(Solver, FlagsLevelsWonWithNoMoveAndLevelsLostBeforeAnyMove) {
    json livre = {{"paths", {Caminho(2)}}, {"hero", {{"at", {-2, -4.6}}}}, {"enemies", {{{"at", {2, -4.6}}}}}};
    auto r = Resolver(livre);
    EXPECT_EQ(r.veredito, Veredito::Vencivel);
    EXPECT_TRUE(r.ganhaSemJogada);
    EXPECT_TRUE(r.solucao.empty());

    json perdido = {{"paths", {Caminho(-2)}}, {"hero", {{"at", {-2, -4.6}}}}, {"enemies", {{{"at", {2, -4.6}}}}}};
    auto p = Resolver(perdido);
    EXPECT_EQ(p.veredito, Veredito::Invencivel);
    EXPECT_FALSE(p.ganhaSemJogada);
}

TEST(Solver, FlagsALevelInWhichNoMoveLoses) {
    json d = DuasColunas();
    d["hero"]["at"] = {0, -4.6};  // the left gas runs past the hero into nothing
    d["enemies"].push_back({{"at", {-2, -4.6}}});
    auto r = Resolver(d);
    ASSERT_EQ(r.veredito, Veredito::Vencivel) << r.erro;
    EXPECT_TRUE(r.nenhumaJogadaPerde);
    EXPECT_EQ(r.solucao.size(), 2u);
}

TEST(Solver, StopsAtItsBoundsAndCallsTheLevelUndecided) {
    app::LimitesSolver limites;
    limites.maxEstados = 2;
    json d = DuasColunas();
    d["locks"][1] = Coluna(2, "right", 4, 2);  // two pulls: more states than the bound
    auto r = Resolver(d, limites);
    EXPECT_EQ(r.veredito, Veredito::Indeciso);
    EXPECT_LE(r.estados, 2);
    EXPECT_NE(r.erro.find("stopped after"), std::string::npos) << r.erro;

    limites = {};
    limites.maxSegundos = 1e-9;
    auto t = Resolver(d, limites);
    EXPECT_EQ(t.veredito, Veredito::Indeciso);

    // Two pulls with room for one: not proven either way, not "not winnable".
    limites = {};
    limites.maxJogadas = 1;
    auto curto = Resolver(d, limites);
    EXPECT_EQ(curto.veredito, Veredito::Indeciso);
    EXPECT_EQ(curto.erro, "no win in sequences of up to 1 moves");
    limites.maxJogadas = 2;
    EXPECT_EQ(Resolver(d, limites).veredito, Veredito::Vencivel);
}

TEST(Solver, ReportsABadDescriptionByLevelAndItem) {
    json d = DuasColunas();
    d["name"] = "FaseRuim";
    d["locks"][0]["angle"] = 45;
    auto r = Resolver(d);
    EXPECT_EQ(r.veredito, Veredito::Erro);
    EXPECT_NE(r.erro.find("FaseRuim"), std::string::npos) << r.erro;
    EXPECT_NE(r.erro.find("lock 1"), std::string::npos) << r.erro;

    auto faltando = app::ResolverFase(test::ContentRoot(), "Fase9999");
    EXPECT_EQ(faltando.veredito, Veredito::Erro);
    EXPECT_NE(faltando.erro.find("Fase9999"), std::string::npos);
}

TEST(Solver, ReadsMovesAsTheCheckWritesThem) {
    struct Caso {
        const char* texto;
        app::Jogada::Tipo tipo;
        int trava;
        int sinal;
        bool direito;
    };
    const Caso casos[] = {
        {"swipe Trava2 +x", app::Jogada::Tipo::Deslizar, 2, 1, false},
        {"swipe Trava12 -y", app::Jogada::Tipo::Deslizar, 12, -1, false},
        {"drop Trava1 left", app::Jogada::Tipo::Soltar, 1, 1, false},
        {"drop Trava3 upper", app::Jogada::Tipo::Soltar, 3, 1, true},
    };
    for (const Caso& c : casos) {
        std::vector<app::Jogada> lidas;
        std::string erro;
        ASSERT_TRUE(app::LerJogadas(c.texto, lidas, erro)) << c.texto << ": " << erro;
        ASSERT_EQ(lidas.size(), 1u) << c.texto;
        EXPECT_EQ(lidas[0].tipo, c.tipo) << c.texto;
        EXPECT_EQ(lidas[0].trava, c.trava) << c.texto;
        if (c.tipo == app::Jogada::Tipo::Deslizar) EXPECT_EQ(lidas[0].sinal, c.sinal) << c.texto;
        else EXPECT_EQ(lidas[0].ladoDireito, c.direito) << c.texto;
    }

    // The solver's own text of a solution reads back as the same moves.
    json d = DuasColunas();
    d["QtdPuxadores"] = 1;
    d["locks"][1]["handle"] = "none";
    auto r = Resolver(d);
    ASSERT_EQ(r.veredito, Veredito::Vencivel) << r.erro;
    std::vector<app::Jogada> lidas;
    std::string erro;
    ASSERT_TRUE(app::LerJogadas(r.solucaoTexto, lidas, erro)) << erro;
    ASSERT_EQ(lidas.size(), r.solucao.size());
    for (size_t i = 0; i < lidas.size(); ++i) EXPECT_EQ(lidas[i].Texto(false), r.solucao[i].Texto(false));
    EXPECT_TRUE(app::LerJogadas("  ", lidas, erro)) << "no move at all";
    EXPECT_TRUE(lidas.empty());

    const char* ruins[][2] = {
        {"swipe Trava2 sideways", "\"swipe Trava2 sideways\" is not a move"},
        {"pull Trava1 -x", "\"pull Trava1 -x\" is not a move"},
        {"swipe Lock1 -x", "\"swipe Lock1 -x\" is not a move"},
        {"swipe Trava0 -x", "\"swipe Trava0 -x\" is not a move"},
        {"drop Trava1 left now", "\"drop Trava1 left now\" is not a move"},
        {"swipe Trava1 -x,, swipe Trava2 +x", "an empty move in \"swipe Trava1 -x,, swipe Trava2 +x\""},
    };
    for (const auto& ruim : ruins) {
        std::string porque;
        EXPECT_FALSE(app::LerJogadas(ruim[0], lidas, porque)) << ruim[0];
        EXPECT_EQ(porque, ruim[1]);
    }
}

TEST(Solver, ForceZoneCarriesTheGasToTheHeroUntilTheBarTurnsIt) {
    // The gas runs past Zubiru inside a zone that blows toward him; an upright bar one pull below
    // the zone turns it. The gas head passes him by; the gas bodies it sheds are blown onto him.
    json d = {{"tempo", 40},
              {"pipes", {{{"from", {0, 4.5}}, {"to", {0, 1.25}}}}},
              {"paths", {Caminho(0)}},
              {"locks", {Coluna(0, "left"),
                         {{"at", {1.2, -3}}, {"angle", 90}, {"handle", "right"}, {"tamanhoFerro", 2}, {"QtdGuias", 3}}}},
              {"forces", {{{"at", {0, -1.2}}, {"size", {3.4, 1.2}}, {"forceMagnitude", 1}, {"forceAngle", 180}}}},
              {"hero", {{"at", {-1.15, -1.2}}}},
              {"enemies", {{{"at", {0, -4.6}}}}}};
    auto r = Resolver(d);
    ASSERT_EQ(r.veredito, Veredito::Vencivel) << r.erro;
    EXPECT_EQ(r.solucaoTexto, "swipe Trava2 +y, swipe Trava1 -x");
    EXPECT_FALSE(r.nenhumaJogadaPerde) << "the gas let down before the bar lies in the zone reaches Zubiru";

    // Without the zone the same gas passes him by: the lock alone wins.
    d.erase("forces");
    auto semZona = Resolver(d);
    ASSERT_EQ(semZona.veredito, Veredito::Vencivel) << semZona.erro;
    EXPECT_EQ(semZona.solucaoTexto, "swipe Trava1 -x");
}

TEST(Solver, TwoHeroesOnOneJunctionAreBothReachedAndTheLevelIsLost) {
    // The middle lock feeds a junction whose two branches end on the two heroes; the right one
    // feeds the enemy.
    json d = {{"tempo", 40},
              {"paths", {{{"start", {0, 1.25}},
                          {"pieces", {{{"cano", "reto"}, {"to", {0, -1}}},
                                      {{"cano", "Y"}, {"id", "J"}, {"juncao", {0, -1}}, {"to", {{-1, -1}, {-1, -4.4}}}}}}},
                         {{"under", "J"}, {"active", false},
                          {"pieces", {{{"cano", "reto"}, {"to", {1, -1}}}, {{"cano", "reto"}, {"to", {1, -4.4}}}}}},
                         Caminho(3)}},
              {"junctions", {{{"at", {0, -1}}, {"linhas", {2}}}}},
              {"locks", {Coluna(0, "left"), Coluna(3, "right")}},
              {"hero", {{{"at", {-1, -4.6}}}, {{"at", {1, -4.6}}}}},
              {"enemies", {{{"at", {3, -4.6}}}}}};
    auto r = Resolver(d);
    ASSERT_EQ(r.veredito, Veredito::Vencivel) << r.erro;
    EXPECT_EQ(r.solucaoTexto, "swipe Trava2 +x");
    EXPECT_FALSE(r.nenhumaJogadaPerde) << "the junction gasses both heroes";
}

TEST(Solver, MeasuresShortestSolutionsBadFirstMovesAndTheTimeLeftAtOneMoveASecond) {
    // One enemy behind the right lock: of the four first moves one wins, the left pull gasses
    // Zubiru and the two pushes back change nothing.
    auto um = Resolver(DuasColunas());
    ASSERT_EQ(um.veredito, Veredito::Vencivel) << um.erro;
    EXPECT_EQ(um.medida.jogadas, 1);
    EXPECT_EQ(um.medida.solucoes, 1);
    EXPECT_TRUE(um.medida.solucoesCompletas);
    EXPECT_EQ(um.medida.primeiras, 4);
    EXPECT_EQ(um.medida.primeirasRuins, 3);
    EXPECT_DOUBLE_EQ(um.medida.PartePrimeirasRuins(), 0.75);
    EXPECT_EQ(um.medida.estados, um.estados);
    // The move comes a second after the level opens and the gas then runs down its pipe.
    EXPECT_GT(um.medida.segundosSobrando, 30);
    EXPECT_LE(um.medida.segundosSobrando, 39);

    // Two enemies on the sides, Zubiru in the middle: either side may go first.
    json dois = {{"tempo", 40},
                 {"paths", {Caminho(-2.6f), Caminho(0), Caminho(2.6f)}},
                 {"locks", {Coluna(-2.6f, "left"), Coluna(0, "left"), Coluna(2.6f, "right")}},
                 {"hero", {{"at", {0, -4.6}}}},
                 {"enemies", {{{"at", {-2.6, -4.6}}}, {{"at", {2.6, -4.6}}}}}};
    auto r = Resolver(dois);
    ASSERT_EQ(r.veredito, Veredito::Vencivel) << r.erro;
    EXPECT_EQ(r.medida.jogadas, 2);
    EXPECT_EQ(r.medida.solucoes, 2) << "left then right, right then left";
    EXPECT_EQ(r.medida.primeiras, 6);
    EXPECT_EQ(r.medida.primeirasRuins, 4);
    EXPECT_LT(r.medida.segundosSobrando, um.medida.segundosSobrando) << "a second move costs at least a second";

    // The same level with ten seconds less on its countdown ends with ten seconds less left.
    json curta = dois;
    curta["tempo"] = 30;
    auto c = Resolver(curta);
    ASSERT_EQ(c.veredito, Veredito::Vencivel) << c.erro;
    EXPECT_DOUBLE_EQ(c.medida.segundosSobrando, r.medida.segundosSobrando - 10);
}

TEST(Solver, GasThatHasArrivedAndIdleTimeAreNoProgress) {
    // A third pipe with no lock lets its gas run out into nothing before the first move. The two
    // pushes back still change nothing, however long that gas has been lying at its end.
    json d = DuasColunas();
    d["paths"].push_back(Caminho(0));
    auto r = Resolver(d);
    ASSERT_EQ(r.veredito, Veredito::Vencivel) << r.erro;
    EXPECT_EQ(r.solucaoTexto, "swipe Trava2 +x");
    EXPECT_EQ(r.medida.primeiras, 4);
    EXPECT_EQ(r.medida.primeirasRuins, 3);
}
