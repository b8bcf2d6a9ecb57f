// The sections of the runner's "state" event and of `save show`: the save files, the level
// number and, in a level, the level controller's counters.
#include <cctype>
#include <set>
#include <string>

#include "app/Game.h"
#include "level/ControleDeJogo.h"
#include "platform/core/Clock.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Widgets.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
#include "shared/StateReport.h"

namespace zb::app {
namespace {

/// The number after `prefix` in a file name ("Fase12" → 12), or -1.
int NumberAfter(const std::string& name, const std::string& prefix) {
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 9) return -1;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
    return std::stoi(name.substr(prefix.size()));
}

nlohmann::json SaveFiles() {
    // Reads through a store of its own: the files are what counts, not a scene's controller.
    SalvarDados leitor;
    leitor.SomenteLer();
    nlohmann::json files = nlohmann::json::object();
    // As the next start will see them: an operation that a crash cut short counts as finished.
    std::set<std::string> names;
    for (const std::string& name : DataFolder::List()) names.insert(name);
    for (const auto& [name, value] : SalvarDados::TransacaoPendente()) {
        if (value) names.insert(name);
        else names.erase(name);
    }
    names.erase(std::string(SalvarDados::kArquivoTransacao));
    for (const std::string& name : names) {
        try {
            if (name == "Moedas") {
                files[name] = leitor.LoadMoedas();
            } else if (name == "Diamante") {
                files[name] = leitor.LoadDiamantes();
            } else if (name == "Energia") {
                files[name] = leitor.LoadQtdPilhas();
            } else if (name == "data") {
                files[name] = Clock::FormatIso(leitor.LoadData());
            } else if (int n = NumberAfter(name, "Fase"); n >= 0) {
                files[name] = leitor.LoadEstadoFase(n);
            } else if (int id = NumberAfter(name, "DadosSkins"); id >= 0) {
                if (auto skin = leitor.LoadDadosSkins(id))
                    files[name] = {{"ID", skin->ID},
                                   {"Tipo", static_cast<int>(skin->Tipo)},
                                   {"Comprado", skin->Comprado},
                                   {"Usando", skin->Usando}};
            }
        } catch (const std::exception&) {
            files[name] = "damaged";  // the reader has logged why
        }
    }
    return files;
}

}  // namespace

void AddGameStateSections() {
    AddStateSection("Fase", []() -> std::optional<nlohmann::json> {
        if (!CenaAtual::instance) return std::nullopt;
        return CenaAtual::instance->Fase;
    });
    AddStateSection("save", []() -> std::optional<nlohmann::json> {
        return nlohmann::json{{"files", SaveFiles()}, {"prefs", Prefs::Snapshot()}};
    });
    AddStateSection("level", []() -> std::optional<nlohmann::json> {
        ControleDeJogo* jogo = ControleDeJogo::instance.get();
        if (!jogo) return std::nullopt;
        return nlohmann::json{{"JogoAcabou", jogo->JogoAcabou()},
                              {"QtdInimigos", jogo->QtdInimigos()},
                              {"QtdHerois", jogo->QtdHerois()},
                              {"QtdPuxadores", jogo->QtdPuxadores()},
                              {"tempoAtual", jogo->tempoAtual},
                              {"TxtTempo", jogo->TxtTempo ? jogo->TxtTempo->text() : std::string()}};
    });
}

}  // namespace zb::app
