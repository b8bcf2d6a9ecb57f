// Every operation that changes several save files, killed right after each single write it makes
// (the data folder's fault hook ends the process with SIGKILL after its k-th change), then the game
// started again on the same folder: the books must balance, every spend beside what it bought.
// The game's own binary plays each operation from a script, as a player's taps would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/storage/Nrbf.h"
#include "support/Headless.h"

extern char** environ;

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kRelogio = "2026-12-23T10:00:00Z";
/// More kill points than any operation of a script has: the loop stops at the first run that ends
/// by itself.
constexpr int kMaxPontos = 60;

/// Runs the game binary with `args`, the fault hook at `k` (0: off), its output into `saida`.
/// \returns the wait status.
int Rodar(const std::vector<std::string>& args, int k, const fs::path& saida) {
    std::vector<std::string> ambiente;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("ZUBIRU_EXIT_AFTER_CHANGES=", 0) != 0) ambiente.emplace_back(*e);
    if (k > 0) ambiente.push_back("ZUBIRU_EXIT_AFTER_CHANGES=" + std::to_string(k));
    std::vector<char*> envp, argv;
    for (auto& s : ambiente) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> todos = {ZUBIRU_BINARY};
    todos.insert(todos.end(), args.begin(), args.end());
    for (auto& s : todos) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int erro = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

/// The player's files as `save show` prints them, cut down to what the books hold: the totals
/// and level states exactly, and for a skin only whether it is bought (wearing it is free).
json Livros(const fs::path& dados, const fs::path& tmp) {
    const fs::path saida = tmp / "show.json";
    Rodar({"save", "show", "--data-dir", dados.string()}, 0, saida);
    std::ifstream in(saida);
    json show = json::parse(in, nullptr, false);
    json livros = json::object();
    if (!show.is_object() || !show.contains("files")) return json("save show failed");
    for (auto& [nome, valor] : show["files"].items()) {
        if (nome == "data") continue;
        livros[nome] = nome.rfind("DadosSkins", 0) == 0 && valor.is_object() ? json(valor.value("Comprado", false)) : valor;
    }
    return livros;
}

void Gravar(const fs::path& arquivo, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(arquivo, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Operacao {
    const char* nome;
    std::map<std::string, int> totais;  // the save files it starts from
    std::string roteiro;                // the player's taps
};

const std::string kAbrirLoja = "frames 10\nclick Canvas/BtnSkins\nwait 1\n";
// Level 1 through its tutorial, as a player plays it: the spare handle onto the middle lock's
// left slot, the lock pulled, the three messages closed, then the wait for the win.
const std::string kFase1 =
    "frames 10\nclick Canvas/BtnJogar\nframes 5\nclick Canvas/Mapa/Fases/BtnFase\nwait 1\n"
    "press -3.1 -7.1\ndrag -2.6 -5.8\ndrag -2.0 -4.2\ndrag -1.4 -2.6\ndrag -0.9 -1.0\ndrag -0.5 0.4\n"
    "drag -0.38 1\ndrag -0.38 1\ndrag -0.38 1\ndrag -0.38 1\ndrag -0.38 1\ndrag -0.38 1\nrelease -0.38 1\n"
    "frames 20\nswipe 0 1 -1.5 1 10\nframes 20\nclick Tutorial/PainelMsgTuto/BtnTuto\nframes 20\n"
    "click Tutorial/PainelMsgTuto/BtnTuto\nframes 20\nclick Tutorial/PainelMsgTuto/BtnTuto\nwait 12\n";

const Operacao kOperacoes[] = {
    {"a coin pack for diamonds", {{"Diamante", 200}, {"Moedas", 100}},
     kAbrirLoja + "click Canvas/PainelLojaSkins/BtnTroca\nwait 1\nclick Canvas/PainelLojaVendas/Pacotes/Pacote1\n"
                  "frames 5\nclick Canvas/PainelCompraMoeda/BtnComprar\nframes 5\n"},
    {"a skin for coins", {{"Moedas", 5000}, {"Diamante", 3}},
     kAbrirLoja + "click Canvas/PainelLojaSkins/Grade/SkinGravata\nframes 5\n"
                  "click Canvas/PainelConf/Moldura/BtnCompraMoeda\nframes 5\n"},
    {"a battery for diamonds", {{"Diamante", 250}, {"Energia", 3}},
     "frames 10\nclick Canvas/BtnJogar\nframes 10\nclick Canvas/BarraTopo/BtnLoja\nframes 5\n"
     "click Canvas/PainelCompra/BtnComprar\nframes 5\n"},
    {"a level won", {{"Energia", 5}, {"Moedas", 40}, {"Diamante", 7}}, kFase1},
};

}  // namespace

TEST(KillPoints, EveryOperationKilledAfterEachWriteIsWholeOrAbsentAfterTheRestart) {
    zb::test::TempDir pasta;
    const fs::path tmp = pasta.path();
    int pontosNasOperacoes = 0;
    for (const Operacao& op : kOperacoes) {
        SCOPED_TRACE(op.nome);
        const fs::path roteiro = tmp / "roteiro.script";
        std::ofstream(roteiro) << op.roteiro;
        const fs::path modelo = tmp / "modelo";
        fs::remove_all(modelo);
        fs::create_directories(modelo);
        for (const auto& [arquivo, valor] : op.totais) Gravar(modelo / arquivo, zb::nrbf::WriteInt32(valor));
        std::ofstream(modelo / "preferences.json") << R"({"ints":{"PrimeiraVez":1,"tempoAtual":1000,"avisoLog":1}})";

        auto jogar = [&](const fs::path& dados, int k, const fs::path& script) {
            return Rodar({"run", "--offline", "--lang", "en", "--clock", kRelogio, "--script", script.string(),
                          "--data-dir", dados.string()},
                         k, tmp / "run.out");
        };
        const fs::path dados = tmp / "dados";
        fs::remove_all(dados);
        fs::copy(modelo, dados);
        const json antes = Livros(dados, tmp);
        ASSERT_EQ(jogar(dados, 0, roteiro), 0);
        const json depois = Livros(dados, tmp);
        ASSERT_NE(antes, depois) << "the script must make its operation";

        // The books after each kill and restart, in the order of the kills.
        struct Ponto {
            bool dentro;  // killed inside an operation: its record written and not yet removed
            json livros;
        };
        std::vector<Ponto> pontos;
        int k = 1;
        for (; k <= kMaxPontos; ++k) {
            SCOPED_TRACE("killed after change " + std::to_string(k));
            fs::remove_all(dados);
            fs::copy(modelo, dados);
            const int status = jogar(dados, k, roteiro);
            if (WIFEXITED(status)) break;  // fewer changes than k: every point is covered
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            const bool dentro = fs::exists(dados / "transacao.json");
            // The next start finishes what the kill cut short, before anything reads the store.
            const fs::path vazio = tmp / "vazio.script";
            std::ofstream(vazio) << "frames 2\n";
            ASSERT_EQ(jogar(dados, 0, vazio), 0);
            EXPECT_FALSE(fs::exists(dados / "transacao.json"));
            pontos.push_back({dentro, Livros(dados, tmp)});
        }
        ASSERT_LE(k, kMaxPontos) << "the run never ended by itself";
        pontos.push_back({false, depois});  // the run that ended by itself

        // Each operation: the kills inside it give the books of the first kill after it (the
        // operation whole), never those before it or anything in between.
        int dentro = 0, operacoes = 0;
        for (std::size_t i = 0; i < pontos.size(); ++i) {
            if (!pontos[i].dentro) continue;
            std::size_t fim = i;
            while (pontos[fim].dentro) ++fim;
            const json& anterior = i == 0 ? antes : pontos[i - 1].livros;
            const json& inteira = pontos[fim].livros;
            EXPECT_NE(anterior, inteira) << "the operation changed nothing";
            for (std::size_t j = i; j < fim; ++j)
                EXPECT_EQ(pontos[j].livros, inteira) << "killed after change " << j + 1 << ", before: " << anterior.dump();
            dentro += static_cast<int>(fim - i) + 1;  // its record's removal is the last of its writes
            ++operacoes;
            i = fim;
        }
        EXPECT_EQ(operacoes, 1) << "one operation on several files in the script";
        // Whatever the record says: from one kill point to the next, coins or diamonds never go
        // down without what they bought coming in the same step.
        for (std::size_t i = 0; i < pontos.size(); ++i) {
            const json& de = i == 0 ? antes : pontos[i - 1].livros;
            const json& para = pontos[i].livros;
            auto total = [](const json& l, const char* f) { return l.value(f, 0); };
            const bool pagou = total(para, "Moedas") < total(de, "Moedas") || total(para, "Diamante") < total(de, "Diamante");
            bool comprou = total(para, "Moedas") > total(de, "Moedas") || total(para, "Energia") > total(de, "Energia");
            for (auto& [nome, valor] : para.items())
                if (nome.rfind("DadosSkins", 0) == 0 && valor == true && de.value(nome, false) != true) comprou = true;
            EXPECT_FALSE(pagou && !comprou) << "killed after change " << i + 1 << ": " << de.dump() << " -> " << para.dump();
        }
        EXPECT_EQ(pontos.back().livros, depois);
        pontosNasOperacoes += dentro;
        std::cout << "[ kill points ] " << op.nome << ": " << k - 1 << " changes in the run, " << dentro
                  << " of them the operation's writes\n";
    }
    RecordProperty("kill_points_inside_operations", pontosNasOperacoes);
}
