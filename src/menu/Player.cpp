/*
 * Turns a profile record into compact JSON text and back. Reading checks the length first, then
 * the nesting, and only then parses and hands the root object to the field readers. Each reader
 * returns false after leaving a reason in the caller's error string, and the chain stops at the
 * first failure, so a half-filled record never reaches the caller.
 */
#include "menu/Player.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Returns false so that a reader can give its reason and fail in one statement; a null `error`
// just drops the text.
bool Falha(std::string* error, std::string texto) {
    if (error) *error = std::move(texto);
    return false;
}

// The deepest nesting of arrays and objects, counted outside strings. Cheap, and it keeps the
// parser and the destructor of the parsed value away from a hostile depth.
int Profundidade(std::string_view text) {
    // A profile such as {"skins":[{"ID":2}]} counts 1, 2, 3 on its opening brackets and yields 3.
    // Brackets are not paired by kind here; mismatched ones are left for the parser to refuse.
    int atual = 0;
    int maxima = 0;
    bool emString = false;
    bool escape = false;
    for (char c : text) {
        if (emString) {
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') emString = false;
            continue;
        }
        if (c == '"') emString = true;
        else if (c == '[' || c == '{') maxima = std::max(maxima, ++atual);
        else if (c == ']' || c == '}') --atual;
    }
    return maxima;
}

bool LerTexto(const json& objeto, const char* chave, std::string& out, std::string* error) {
    const auto it = objeto.find(chave);
    // A missing or null field succeeds without touching `out`, which keeps the record's default.
    if (it == objeto.end() || it->is_null()) return true;
    if (!it->is_string()) return Falha(error, std::string("\"") + chave + "\" is not a string");
    out = it->get<std::string>();
    return true;
}

bool LerInt(const json& valor, std::int32_t& out) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // This test must come first: is_number_integer is also true for unsigned values, and reading
    // 18446744073709551615 as a signed 64-bit number would turn it into -1 and let it pass the
    // range check. Here 2147483648 is already refused.
    if (valor.is_number_unsigned()) {
        const auto v = valor.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(kMax)) return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    if (valor.is_number_integer()) {
        const auto v = valor.get<std::int64_t>();
        if (v < kMin || v > kMax) return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    // Fractions and exponents are parsed as floating point, so even 40.0 ends here.
    return false;
}

bool LerCampoInt(const json& objeto, const char* chave, std::int32_t& out, std::string* error) {
    const auto it = objeto.find(chave);
    if (it == objeto.end() || it->is_null()) return true;
    if (!LerInt(*it, out)) return Falha(error, std::string("\"") + chave + "\" is not a 32-bit integer");
    return true;
}

bool LerSkin(const json& entrada, std::vector<SkinsComprada>& skins, std::string* error) {
    if (entrada.is_null()) return true;
    if (!entrada.is_object()) return Falha(error, "a skin entry is not an object");
    SkinsComprada skin;
    if (!LerCampoInt(entrada, "ID", skin.ID, error)) return false;
    skins.push_back(skin);
    return true;
}

bool LerSkins(const json& objeto, std::vector<SkinsComprada>& skins, std::string* error) {
    const auto it = objeto.find("skins");
    if (it == objeto.end() || it->is_null()) return true;
    if (it->is_array()) {
        for (const json& entrada : *it)
            if (!LerSkin(entrada, skins, error)) return false;
        return true;
    }
    if (!it->is_object()) return Falha(error, "\"skins\" is not a list");
    // A list with gaps comes back from the database as an object keyed by index.
    std::map<std::uint32_t, const json*> porIndice;
    // The object's own keys are sorted as text, with "10" before "2"; the map keyed by number puts
    // 2 before 10. It holds pointers into `objeto`, which outlives it.
    for (const auto& [chave, entrada] : it->items()) {
        std::uint32_t indice = 0;
        const char* fim = chave.data() + chave.size();
        const auto [resto, erro] = std::from_chars(chave.data(), fim, indice);
        // from_chars stops at the first character that is no digit, so "12a" is caught by `resto
        // != fim`; a sign, or a number beyond 32 bits, sets `erro`.
        if (chave.empty() || erro != std::errc() || resto != fim) return Falha(error, "\"skins\" has a key that is not an index");
        porIndice[indice] = &entrada;
    }
    for (const auto& [indice, entrada] : porIndice)
        if (!LerSkin(*entrada, skins, error)) return false;
    return true;
}

}  // namespace

Player::Player(std::string nome, std::string mail, std::string idFace, std::int32_t diamantes, std::int32_t qtdMoedas,
               std::int32_t fase, std::vector<SkinsComprada> compradas)
    : name(std::move(nome)),
      email(std::move(mail)),
      FaceID(std::move(idFace)),
      Diamantes(diamantes),
      moedas(qtdMoedas),
      FaseAtual(fase),
      skins(std::move(compradas)) {}

std::string Player::ToJson() const {
    // The ordered type keeps keys in the order they are added; the plain json type would sort
    // them.
    nlohmann::ordered_json lista = nlohmann::ordered_json::array();
    for (const SkinsComprada& s : skins) lista.push_back({{"ID", s.ID}});
    nlohmann::ordered_json j;
    j["name"] = name;
    j["email"] = email;
    j["FaceID"] = FaceID;
    j["Diamantes"] = Diamantes;
    j["moedas"] = moedas;
    j["FaseAtual"] = FaseAtual;
    j["skins"] = std::move(lista);
    // An indent of -1 gives a single line, and `false` leaves non-ASCII letters as they are.
    // Without the replace handler, dump would throw on invalid UTF-8.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<Player> Player::FromJson(std::string_view text, std::string* error) {
    if (text.size() > kMaxTexto) {
        Falha(error, "the profile is too long");
        return std::nullopt;
    }
    if (Profundidade(text) > kMaxProfundidade) {
        Falha(error, "the profile is nested too deep");
        return std::nullopt;
    }
    // With exceptions off, a syntax error gives a discarded value instead of a throw.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        Falha(error, "the profile is not JSON");
        return std::nullopt;
    }
    if (!j.is_object()) {
        Falha(error, "the profile is not an object");
        return std::nullopt;
    }
    Player p;
    if (!LerTexto(j, "name", p.name, error) || !LerTexto(j, "email", p.email, error) ||
        !LerTexto(j, "FaceID", p.FaceID, error) || !LerCampoInt(j, "Diamantes", p.Diamantes, error) ||
        !LerCampoInt(j, "moedas", p.moedas, error) || !LerCampoInt(j, "FaseAtual", p.FaseAtual, error) ||
        !LerSkins(j, p.skins, error))
        return std::nullopt;
    return p;
}
