/*
 * Solves levels headless and reports which ones are proven winnable and which share a layout. The
 * command reads its limits and level numbers, takes the build list when no number is given, and
 * runs the solver on the levels one after another. The reports it collects feed the table, the
 * optional solutions file and the fingerprints. Those fingerprints are then compared with the ones
 * of the build's other levels, which are only read, not solved. Exit status 2 means a wrong
 * command line; 1 means a level not proven winnable, a shared layout, or a list or file that
 * failed.
 */
#include "app/LevelCheck.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "app/Game.h"
#include "app/ImpressaoDoLayout.h"
#include "app/Solver.h"
#include "levels/LevelBuilder.h"
#include "platform/core/ContentJson.h"

namespace zb::app {

namespace {

// Digits only, so a sign, a space or a decimal point is refused; at most six of them, so atoi
// cannot overflow an int. "007" gives 7, while "0" fails the last test.
bool Inteiro(const std::string& s, int& out) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::atoi(s.c_str());
    return out > 0;
}

// The whole text must be the number: "2.5" passes, "5s" stops strtod at the "s" and is refused.
// Text with no number gives 0, which the last test refuses.
bool Positivo(const std::string& s, double& out) {
    char* fim = nullptr;
    out = std::strtod(s.c_str(), &fim);
    return fim && *fim == '\0' && out > 0;
}

}  // namespace

// The flags listed are the four RunLevelCheck looks up by name; a new one has to be added in both
// places.
void AddLevelCheckCommand() {
    AddCommand({"levels check [N ...]",
                "solve every level of the build (or levels N ...) headless and print the shortest winning moves; "
                "exit 1 when a level is not proven winnable [--max-states N] [--max-seconds S] [--content DIR] "
                "[--solutions FILE: also write the shortest solutions there, a JSON object of level name -> moves]",
                FlagTable{{"content", "max-states", "max-seconds", "solutions"}, {}}, RunLevelCheck});
}

std::vector<std::string> LevelsOfBuild(const std::filesystem::path& contentRoot, std::string& error) {
    std::vector<std::string> out;
    std::string porque;
    std::optional<nlohmann::json> lido = ReadContentJson(contentRoot / "scenes" / "build.json", porque);
    // Broken JSON passes on as a null value and gets the "no scenes list" message below. The
    // comparison relies on the exact wording ReadContentJson uses for that reason.
    if (!lido && porque != "not valid JSON") {
        error = "cannot read scenes/build.json: " + porque;
        return out;
    }
    const nlohmann::json j = lido.value_or(nlohmann::json());
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        error = "scenes/build.json has no \"scenes\" list";
        return out;
    }
    for (const auto& s : j["scenes"])
        if (s.is_string() && s.get<std::string>().rfind("Fase", 0) == 0) out.push_back(s.get<std::string>());
    if (out.empty()) error = "scenes/build.json names no level";
    return out;
}

// Compares each level with the ones after it, so no pair comes twice. Three levels A, B, C with
// one fingerprint give three pairs: A-B, A-C and B-C.
std::vector<std::pair<std::string, std::string>> MesmoLayout(const std::vector<std::pair<std::string, std::string>>& impressoes) {
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < impressoes.size(); ++i) {
        if (impressoes[i].second.empty()) continue;
        for (size_t k = i + 1; k < impressoes.size(); ++k)
            if (impressoes[k].second == impressoes[i].second) out.emplace_back(impressoes[i].first, impressoes[k].first);
    }
    return out;
}

int RunLevelCheck(const CommandLine& line) {
    if (line.words.empty() || line.words[0] != "check") {
        std::cerr << "zubiru levels: the subcommands are 'check [N ...]' and 'generate'\n";
        return 2;
    }
    // A limit whose flag is absent keeps the default of LimitesSolver.
    LimitesSolver limites;
    if (auto v = line.Value("max-states")) {
        int n = 0;
        if (!Inteiro(*v, n)) {
            std::cerr << "zubiru levels check: --max-states needs a whole number above 0\n";
            return 2;
        }
        limites.maxEstados = n;
    }
    if (auto v = line.Value("max-seconds")) {
        double s = 0;
        if (!Positivo(*v, s)) {
            std::cerr << "zubiru levels check: --max-seconds needs a number above 0\n";
            return 2;
        }
        limites.maxSegundos = s;
    }
    std::filesystem::path content = line.Value("content") ? std::filesystem::path(*line.Value("content")) : FindContentRoot();

    std::vector<std::string> fases;
    std::string erroDaLista;
    // Read even when levels are named, since the layout comparison below needs the whole build.
    // Its error is printed only when no level was named.
    const std::vector<std::string> daBuild = LevelsOfBuild(content, erroDaLista);
    // Word 0 is "check" itself; the level numbers start at 1.
    for (size_t i = 1; i < line.words.size(); ++i) {
        int n = 0;
        if (!Inteiro(line.words[i], n)) {
            std::cerr << "zubiru levels check: '" << line.words[i] << "' is not a level number\n";
            return 2;
        }
        fases.push_back("Fase" + std::to_string(n));
    }
    if (fases.empty()) {
        fases = daBuild;
        if (fases.empty()) {
            std::cerr << "zubiru levels check: " << erroDaLista << "\n";
            return 1;
        }
    }

    std::vector<RelatorioFase> relatorios;
    int falhas = 0;
    double segundos = 0;
    for (const std::string& f : fases) {
        relatorios.push_back(ResolverFase(content, f, limites));
        const RelatorioFase& r = relatorios.back();
        segundos += r.segundos;
        // An undecided search counts as a failure too: only a proven win passes.
        if (r.veredito != Veredito::Vencivel) ++falhas;
        // Progress goes to stderr, so stdout carries just the table and the summary lines.
        std::cerr << f << ": " << TextoVeredito(r.veredito) << " (" << r.estados << " states)\n";
    }
    std::cout << Tabela(relatorios);
    if (auto arquivo = line.Value("solutions")) {
        // Levels without a proven win are left out of the object, so a reader of the file must
        // expect missing names.
        nlohmann::json doc = nlohmann::json::object();
        for (const RelatorioFase& r : relatorios)
            if (r.veredito == Veredito::Vencivel) doc[r.fase] = r.solucaoTexto;
        std::ofstream out(*arquivo);
        out << doc.dump(1) << "\n";
        // Flushing before the test brings out a failed write, and a file that could not be opened
        // fails here as well.
        if (!out.flush()) {
            std::cerr << "zubiru levels check: cannot write " << *arquivo << "\n";
            return 1;
        }
    }
    // No two levels may share a layout: the named levels are compared with every level of the build.
    std::map<std::string, std::string> impressao;
    for (const RelatorioFase& r : relatorios) impressao[r.fase] = r.impressao;
    std::vector<std::pair<std::string, std::string>> todas;
    std::set<std::string> nomes(fases.begin(), fases.end());
    for (const std::string& f : fases) todas.emplace_back(f, impressao[f]);
    for (const std::string& f : daBuild) {
        // Solved levels already have the fingerprint from their report.
        if (nomes.count(f)) continue;
        std::string erro;
        std::optional<nlohmann::json> d = level::ReadLevelDescription(content, f, erro);
        // A description that cannot be read gets an empty fingerprint, which MesmoLayout passes
        // over.
        todas.emplace_back(f, d ? ImpressaoDoLayout(*d) : "");
    }
    // Adds the unsolved levels to the map, so that the message below finds the fingerprint
    // whichever level comes first in the pair.
    for (const auto& [f, i] : todas) impressao[f] = i;
    int repetidos = 0;
    for (const auto& [a, b] : MesmoLayout(todas)) {
        // With "check 3", a pair made of levels 1 and 2 is neither printed nor counted; one of the
        // two must have been asked for.
        if (!nomes.count(a) && !nomes.count(b)) continue;
        std::cout << a << " and " << b << " share a layout (fingerprint " << impressao[a] << ")\n";
        ++repetidos;
    }
    // The cast cuts the time to one decimal without rounding: 12.37 becomes 123, then 12.3.
    std::cout << relatorios.size() << " levels, " << falhas << " not proven winnable, " << static_cast<int>(segundos * 10) / 10.0
              << " s" << (repetidos > 0 ? ", " + std::to_string(repetidos) + " pairs of levels with one layout" : std::string()) << "\n";
    return falhas > 0 || repetidos > 0 ? 1 : 0;
}

}  // namespace zb::app
