/*
 * Reads the list of settings from JSON and answers which setting a level number falls in.
 * LoadCenarios checks the entries one by one and gives up at the first fault, so a caller gets a
 * whole valid list or none. The rising order it enforces is what lets CenarioDaFase find a level's
 * setting in one forward pass. NumeroDaFase gets the level number out of a scene name.
 */
#include "shared/Cenario.h"

#include <limits>

#include "platform/core/ContentJson.h"
#include "platform/core/ContentName.h"

namespace zb::level {

namespace {
/// More settings than any map would show: the list is content, and each one costs a sprite.
constexpr std::size_t kMaxCenarios = 64;
}  // namespace

Cenario CenarioPadrao() {
    Cenario c;
    c.nome = "Caldeira";
    return c;
}

std::optional<std::vector<Cenario>> LoadCenarios(const std::filesystem::path& contentRoot, std::string& error) {
    const std::filesystem::path arquivo = contentRoot / "cenarios.json";
    std::string porque;
    std::optional<nlohmann::json> j = ReadContentJson(arquivo, porque);
    // Only a missing file falls back to the default; one that exists but does not read is reported
    // below.
    if (!j && porque == kNoSuchContentFile) return std::vector<Cenario>{CenarioPadrao()};
    auto falha = [&](const std::string& texto) -> std::optional<std::vector<Cenario>> {
        error = "cenarios.json: " + texto;
        return std::nullopt;
    };
    if (!j) return falha(porque);
    if (!j->is_object() || !j->contains("cenarios") || !(*j)["cenarios"].is_array() || (*j)["cenarios"].empty())
        return falha("needs \"cenarios\", a list of one setting or more");
    const nlohmann::json& lista = (*j)["cenarios"];
    if (lista.size() > kMaxCenarios) return falha("lists more than " + std::to_string(kMaxCenarios) + " settings");
    std::vector<Cenario> out;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        const nlohmann::json& e = lista[i];
        const std::string item = "setting " + std::to_string(i + 1);
        if (!e.is_object()) return falha(item + " must be an object");
        Cenario c;
        for (auto& [chave, valor] : e.items()) {
            // Keys that start with "//" serve as comments in the JSON, which has none of its own.
            if (chave.rfind("//", 0) == 0) continue;
            if (chave == "primeiraFase") {
                if (!valor.is_number_integer()) return falha(item + ": \"primeiraFase\" must be a whole number");
                // Read as long long so that a number too large for int is refused here instead of
                // being cut by the cast.
                const auto n = valor.get<long long>();
                if (n < 1 || n > std::numeric_limits<int>::max()) return falha(item + ": \"primeiraFase\" is out of range");
                c.primeiraFase = static_cast<int>(n);
                continue;
            }
            std::string* texto = chave == "nome"    ? &c.nome
                                 : chave == "chave" ? &c.chave
                                 : chave == "fundo" ? &c.fundo
                                 : chave == "cano"  ? &c.cano
                                 : chave == "junta" ? &c.junta
                                 : chave == "mapa"  ? &c.mapa
                                                    : nullptr;
            if (!texto) return falha(item + ": unknown key \"" + chave + "\"");
            if (!valor.is_string()) return falha(item + ": \"" + chave + "\" must be a text");
            *texto = valor.get<std::string>();
            // Every one of them names a content file or a key: a plain name, nothing that leaves
            // its folder.
            const bool podeFaltar = chave == "chave" || chave == "mapa";
            if (!(texto->empty() && podeFaltar) && !IsSafeContentName(*texto))
                return falha(item + ": \"" + chave + "\" is not a plain content name");
        }
        // Catches an entry that leaves "nome" out; omitted sprites keep the defaults of Cenario.
        if (c.nome.empty()) return falha(item + " needs a \"nome\"");
        if (i == 0 && c.primeiraFase != 1) return falha("the first setting must begin at level 1");
        // Equal starts fail too: after a setting from 6, the next needs 7 or more. A later entry
        // without "primeiraFase" keeps 1 and is refused here.
        if (i > 0 && c.primeiraFase <= out.back().primeiraFase)
            return falha(item + " must begin after the setting before it");
        out.push_back(std::move(c));
    }
    return out;
}

const Cenario& CenarioDaFase(std::span<const Cenario> cenarios, int fase) {
    // Static because the function returns a reference; otherwise the result points into `cenarios`
    // and lives only as long as that list.
    static const Cenario kPadrao = CenarioPadrao();
    if (cenarios.empty()) return kPadrao;
    // With starts 1, 6 and 11, level 8 moves to 1, then 6, and stays there; level 0 matches none
    // and keeps the first.
    const Cenario* achado = &cenarios.front();
    for (const Cenario& c : cenarios)
        if (c.primeiraFase <= fase) achado = &c;
    return *achado;
}

int NumeroDaFase(std::string_view nomeCena) {
    constexpr std::string_view kPrefixo = "Fase";
    if (nomeCena.size() <= kPrefixo.size() || nomeCena.substr(0, kPrefixo.size()) != kPrefixo) return 0;
    long long n = 0;
    for (char ch : nomeCena.substr(kPrefixo.size())) {
        if (ch < '0' || ch > '9') return 0;
        n = n * 10 + (ch - '0');
        // Checked after each digit, so n cannot overflow long long however long the name. "Fase12"
        // gives 1, then 12.
        if (n > std::numeric_limits<int>::max()) return 0;
    }
    return static_cast<int>(n);
}

}  // namespace zb::level
