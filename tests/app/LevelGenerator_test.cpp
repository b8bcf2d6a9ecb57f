// The level generator: the same seed lays out the same level, its candidates look right, the
// look check finds what a player would call broken, the judge refuses what is not fair, and the
// command writes the levels it kept and says how many it looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/LevelGenerator.h"
#include "levels/LevelBuilder.h"
#include "support/Headless.h"

using namespace zb;
using app::Mecanica;
using nlohmann::json;

namespace {

// Passed as the permitted mechanics, so that the tests vary only the difficulty, the seed and the
// required mechanics.
const std::set<Mecanica> kTodas = {Mecanica::Longa, Mecanica::Serie,  Mecanica::Vazamento, Mecanica::SemArco,
                                   Mecanica::Dupla, Mecanica::Juncao, Mecanica::Zona,      Mecanica::DoisHerois};

// The engine is seeded anew on each call, so a result depends on the seed and the request alone
// and not on which candidates were drawn before it.
json Candidato(std::uint64_t semente, const app::PedidoGerador& pedido) {
    std::mt19937_64 rng(semente);
    return app::GerarCandidato(rng, pedido);
}

/// A column: a horizontal lock at (x, 1) over gas that runs straight down to y = -4.4.
json Caminho(double x) { return {{"start", {x, 1.25}}, {"pieces", {{{"cano", "reto"}, {"to", {x, -4.4}}}}}}; }
json Trava(double x, const std::string& handle) { return {{"at", {x, 1}}, {"angle", 0}, {"handle", handle}}; }

/// Zubiru under the left lock, the enemy under the right one: one right move, one that loses.
json DuasColunas() {
    // The top pipe at y = 4.5 feeds two drops that end at y = 1.25, where the paths begin; the
    // locks at y = 1 cut them, and each path ends at -4.4, just above a figure at -4.6. The tests
    // edit this by index: in paths and locks, 0 is Zubiru's column and 1 the enemy's, while
    // pipes[0] is the shared top pipe, so pipes[1] is the left drop.
    return {{"tempo", 40},
            {"pipes", {{{"from", {-2, 4.5}}, {"to", {2, 4.5}}}, {{"from", {-2, 4.5}}, {"to", {-2, 1.25}}}, {{"from", {2, 4.5}}, {"to", {2, 1.25}}}}},
            {"paths", {Caminho(-2), Caminho(2)}},
            {"locks", {Trava(-2, "left"), Trava(2, "right")}},
            {"hero", {{"at", {-2, -4.6}}}},
            {"enemies", {{{"at", {2, -4.6}}}}}};
}

// Joins the defect texts into one string: empty means nothing was found, and a test can search it
// for one defect while others are present.
std::string Defeitos(const json& d) {
    std::string s;
    for (const app::Defeito& f : app::DefeitosDeAspecto(d)) s += f.texto + "; ";
    return s;
}

}  // namespace

TEST(LevelGenerator, TheSameSeedLaysOutTheSameLevelAndOtherSeedsOthers) {
    app::PedidoGerador pedido;
    pedido.dificuldade = 6;
    pedido.permitidas = kTodas;
    EXPECT_EQ(Candidato(42, pedido), Candidato(42, pedido));
    std::set<std::string> vistos;
    // The set drops equal layouts, so a size of 9 lets one of the ten seeds repeat another's
    // level.
    for (std::uint64_t s = 1; s <= 10; ++s) vistos.insert(Candidato(s, pedido).dump());
    EXPECT_GE(vistos.size(), 9u) << "ten seeds should give (nearly) ten layouts";
}

TEST(LevelGenerator, CandidatesLookRightBuildAndShowWhatTheyMustShow) {
    struct Caso {
        int dificuldade;
        std::set<Mecanica> exigidas;
    };
    // A case with nothing required still checks the look and the build; its count of mechanics is
    // met trivially, since an empty set is included in any other.
    const Caso casos[] = {{2, {}}, {5, {Mecanica::SemArco}}, {8, {}}, {4, {Mecanica::Zona}}, {4, {Mecanica::Dupla}},
                          {5, {Mecanica::DoisHerois}}, {6, {Mecanica::Juncao}}, {3, {Mecanica::Vazamento}}};
    for (const Caso& c : casos) {
        app::PedidoGerador pedido;
        pedido.dificuldade = c.dificuldade;
        pedido.permitidas = kTodas;
        pedido.exigidas = c.exigidas;
        int comAsMecanicas = 0;
        for (std::uint64_t s = 1; s <= 25; ++s) {
            // Cases of equal difficulty share their seeds: both cases of difficulty 4 start at
            // 7919 + 4 = 7923, so only the required mechanic differs between them.
            json d = Candidato(s * 7919 + static_cast<std::uint64_t>(c.dificuldade), pedido);
            SCOPED_TRACE(d.dump());
            EXPECT_EQ(Defeitos(d), "");
            json comNome = d;
            // The name goes on a copy, which leaves d exactly as generated for the checks that
            // follow.
            comNome["name"] = "Candidata";
            std::string erro;
            EXPECT_TRUE(level::BuildLevel(comNome, test::ContentRoot(), erro)) << erro;
            ASSERT_TRUE(d.contains("hero"));
            ASSERT_FALSE(d["enemies"].empty());
            std::set<Mecanica> tem = app::MecanicasDe(d);
            // std::includes needs both ranges sorted alike, which two std::set of the same type
            // give. Mechanics beyond the required ones do not count against a candidate.
            if (std::includes(tem.begin(), tem.end(), c.exigidas.begin(), c.exigidas.end())) ++comAsMecanicas;
        }
        // One of the 25 seeds may miss a required mechanic.
        EXPECT_GE(comAsMecanicas, 24) << "the candidates show the mechanics asked for";
    }
}

TEST(LevelGenerator, TheLookCheckFindsWhatAPlayerWouldCallBroken) {
    // The untouched level must have no defects, or a defect found below could not be put down to
    // the edit.
    EXPECT_EQ(Defeitos(DuasColunas()), "");
    struct Caso {
        const char* oque;
        std::function<void(json&)> mudar;
        const char* defeito;
    };
    // The expected texts count from 1 and the JSON arrays from 0: an edit of locks[1] is reported
    // as lock 2.
    const Caso casos[] = {
        {"a pipe running across another path", [](json& d) { d["paths"][1]["pieces"][0]["to"] = {-2, -3}; }, "path 1 overlaps path 2"},
        {"a lock beyond the screen's edge", [](json& d) { d["locks"][1]["at"] = {4.4, 1}; }, "lock 2 lies off the screen"},
        {"a pipe under the countdown", [](json& d) { d["pipes"][1]["from"] = {-2, 7.2}; }, "pipe 2 lies off the screen"},
        {"two grips a finger cannot tell apart",
         [](json& d) {
             // The locks stand 1 apart across and 0.9 up, and their handles face each other, which
             // brings the grips closer than the lock centres.
             d["locks"][0]["at"] = {0, 1};
             d["locks"][0]["handle"] = "right";
             d["locks"][1]["at"] = {1, 1.9};
             d["locks"][1]["handle"] = "left";
         },
         "closer than a fingertip"},
        {"two locks on top of each other", [](json& d) { d["locks"][1]["at"] = {-2, 1.2}; }, "lock 1 overlaps lock 2"},
        {"an enemy standing on another pipe", [](json& d) { d["enemies"][0]["at"] = {-2, -2}; }, "enemy 1 overlaps path 1"},
        {"Zubiru on the enemy", [](json& d) { d["hero"]["at"] = {1.6, -4.6}; }, "overlaps enemy 1"},
        {"a crack over a lock", [](json& d) { d["leaks"] = {{{"at", {2, 1}}, {"size", {0.8, 0.8}}}}; }, "leak 1 overlaps lock 2"},
        {"a long bar reaching into the neighbour's lock",
         [](json& d) {
             // Lock 2 stays at x = 2, four units from lock 1, so only the bar's length and
             // position can cause this overlap.
             d["locks"][1]["tamanhoFerro"] = 3;
             d["locks"][1]["PosFerro"] = -2;
         },
         "lock 1 overlaps lock 2"},
        {"a crack on another path's pipe", [](json& d) { d["leaks"] = {{{"at", {-2, -2}}, {"size", {0.8, 0.8}}}}; }, "leak 1 overlaps path 1"},
        {"not a description", [](json& d) { d = json::array({1, 2}); }, "not a JSON object"},
    };
    for (const Caso& c : casos) {
        // Each case edits a fresh level, so no change carries over to the next.
        json d = DuasColunas();
        c.mudar(d);
        EXPECT_NE(Defeitos(d).find(c.defeito), std::string::npos) << c.oque << ": " << Defeitos(d);
    }
}

TEST(LevelGenerator, TheJudgeKeepsAFairLevelAndRefusesOneWithNoWayToLose) {
    // With difficulty 1 and no tolerance, the request fits the one-move solution of DuasColunas.
    app::PedidoGerador pedido;
    pedido.dificuldade = 1;
    pedido.tolerancia = 0;
    app::Julgamento bom = app::Julgar(test::ContentRoot(), DuasColunas(), pedido, {});
    ASSERT_TRUE(bom.mantida) << bom.motivo;
    EXPECT_EQ(bom.relatorio.solucaoTexto, "swipe Trava2 +x");
    // Of the four first moves, opening Zubiru's lock loses.
    EXPECT_EQ(bom.primeiras, 4);
    // One losing move out of four is exactly 0.25, the lower bound; the winning first move keeps
    // the share below 1.
    EXPECT_GE(bom.primeirasPerdem, 0.25);
    EXPECT_LT(bom.primeirasPerdem, 1.0);
    // The level's tempo is 40, so no more can be left over, and more than 30 left means the
    // solution takes under ten seconds.
    EXPECT_GT(bom.segundosSobrando, 30);
    EXPECT_LE(bom.segundosSobrando, 40);

    // Zubiru far from every pipe: no move can lose.
    json semPerigo = DuasColunas();
    // The left path now stops at y = -1 instead of -4.4, and Zubiru moves to x = -3.6, which is
    // 1.6 to the side of that column.
    semPerigo["paths"][0]["pieces"][0]["to"] = {-2, -1};
    semPerigo["hero"]["at"] = {-3.6, -4.6};
    app::Julgamento r = app::Julgar(test::ContentRoot(), semPerigo, pedido, {});
    EXPECT_FALSE(r.mantida);
    EXPECT_EQ(r.motivo, "no losing move");

    // Asked for a longer puzzle, the one-move level is refused for its length.
    pedido.dificuldade = 4;
    // The tolerance is still 0 here, so a single move cannot pass for difficulty 4.
    r = app::Julgar(test::ContentRoot(), DuasColunas(), pedido, {});
    EXPECT_FALSE(r.mantida);
    EXPECT_EQ(r.motivo, "shortest solution of 1 moves");

    // And what looks wrong never reaches the solver.
    json torto = DuasColunas();
    torto["enemies"][0]["at"] = {-2, -2};
    r = app::Julgar(test::ContentRoot(), torto, pedido, {});
    EXPECT_FALSE(r.mantida);
    // No states explored shows that the look check ended the judgement before any solving.
    EXPECT_EQ(r.relatorio.estados, 0);
    EXPECT_NE(r.motivo.find("looks wrong"), std::string::npos);
}

TEST(LevelGenerator, TheCommandWritesTheSameLevelsForTheSameSeedAndReportsItsAcceptance) {
    test::TempDir pasta;
    // The report goes to a text file beside the output folder, not into it, so each run leaves its
    // levels and its report apart.
    auto gerar = [&](const std::string& saida) {
        std::string linha = std::string(ZUBIRU_BINARY) + " levels generate --seed 3 --difficulty 2 --count 2 --first 31 --out " +
                            (pasta.path() / saida).string() + " > " + (pasta.path() / (saida + ".txt")).string() + " 2>/dev/null";
        // std::system gives a wait status, not an exit code: comparing it with 0 is enough for
        // success, but the usage errors below need WEXITSTATUS to read their 2.
        int status = std::system(linha.c_str());
        std::ifstream in(pasta.path() / (saida + ".txt"));
        std::stringstream texto;
        texto << in.rdbuf();
        return std::pair{status, texto.str()};
    };
    auto [status, texto] = gerar("a");
    ASSERT_EQ(status, 0) << texto;
    EXPECT_NE(texto.find("kept 2 of "), std::string::npos) << texto;
    EXPECT_NE(texto.find("(acceptance "), std::string::npos) << texto;
    // The report holds a time per level, which can differ between runs, so only the level files
    // are compared between the two.
    EXPECT_NE(texto.find("s per kept level"), std::string::npos) << texto;
    auto [status2, texto2] = gerar("b");
    ASSERT_EQ(status2, 0);
    // Two levels counted from 31 give these two names, and the check for Fase33 after the loop
    // shows that the command stops at the count.
    for (const char* f : {"Fase31.json", "Fase32.json"}) {
        std::ifstream a(pasta.path() / "a" / f), b(pasta.path() / "b" / f);
        ASSERT_TRUE(a && b) << f;
        std::stringstream sa, sb;
        sa << a.rdbuf();
        sb << b.rdbuf();
        // Compared as text, so key order and number formatting must repeat too, not just the
        // values.
        EXPECT_EQ(sa.str(), sb.str()) << f;
        // What was written reads back as a level the game builds and that looks right.
        json d = json::parse(sa.str(), nullptr, true, true);
        EXPECT_EQ(Defeitos(d), "") << f;
        // Set only after the look check and the comparison, because the builder is given a named
        // level here as in the candidate test.
        d["name"] = "Candidata";
        std::string erro;
        EXPECT_TRUE(level::BuildLevel(d, test::ContentRoot(), erro)) << erro;
    }
    EXPECT_FALSE(std::filesystem::exists(pasta.path() / "a" / "Fase33.json"));

    // A mechanic it does not know is a usage error.
    std::string errada = std::string(ZUBIRU_BINARY) + " levels generate --with lasers --out " + (pasta.path() / "c").string() +
                         " > /dev/null 2>&1";
    int st = std::system(errada.c_str());
    EXPECT_EQ(WEXITSTATUS(st), 2);

    // A verb that is neither is a usage error that names both.
    std::string verbo = std::string(ZUBIRU_BINARY) + " levels frob > /dev/null 2> " + (pasta.path() / "verbo.txt").string();
    // Here only the error stream is kept, as the message naming the two verbs is expected there.
    st = std::system(verbo.c_str());
    EXPECT_EQ(WEXITSTATUS(st), 2);
    std::ifstream in(pasta.path() / "verbo.txt");
    std::stringstream erro;
    erro << in.rdbuf();
    EXPECT_NE(erro.str().find("'check [N ...]' and 'generate'"), std::string::npos) << erro.str();
}
