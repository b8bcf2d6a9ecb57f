#pragma once
// The cloud profile record and its JSON text. The text is what the database holds under
// "users"/<uid>: compact, keys in field order, e.g.
//
//   {"name":"Player","email":"","FaceID":"1234","Diamantes":40,"moedas":1250,"FaseAtual":7,
//    "skins":[{"ID":2},{"ID":5}]}
//
// Reading takes the fields by key in any order; a missing key (or null) leaves 0, an empty
// string or an empty list. The text comes from the network, so reading refuses rather than
// guesses: anything that is not an object of the right types is no profile at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One bought skin in the profile.
struct SkinsComprada {
    /// The skin id (its place in the skin catalogue, from 1).
    std::int32_t ID = 0;
    bool operator==(const SkinsComprada&) const = default;
};

/// The profile.
struct Player {
    std::string name;
    std::string email;
    /// The Facebook user id.
    std::string FaceID;
    std::int32_t Diamantes = 0;
    std::int32_t moedas = 0;
    /// The first open level; 0 when none.
    std::int32_t FaseAtual = 0;
    std::vector<SkinsComprada> skins;

    /// Longest profile text read, in bytes (the database client accepts no longer reply).
    static constexpr std::size_t kMaxTexto = 1024 * 1024;
    /// Deepest nesting of arrays and objects read; a profile needs 3.
    static constexpr int kMaxProfundidade = 16;

    Player() = default;
    Player(std::string nome, std::string mail, std::string idFace, std::int32_t diamantes, std::int32_t qtdMoedas,
           std::int32_t fase, std::vector<SkinsComprada> compradas);

    /// The compact JSON text. Strings that are not valid UTF-8 have the broken bytes replaced by
    /// U+FFFD rather than failing.
    std::string ToJson() const;

    /// Reads a profile text. Nothing, with `error` saying why, when the text is longer than
    /// kMaxTexto, nested deeper than kMaxProfundidade, not JSON, not an object, or when a field
    /// has the wrong type: a string field that is not a string, a number that is not an integer
    /// of 32 bits, "skins" that is neither a list nor an object of numbered entries, or an entry
    /// that is not an object with an integer "ID". Unknown keys are ignored. "skins" may come as
    /// an object keyed "0", "1", ... (how the database returns a list with gaps): its entries are
    /// taken in key order, and null entries are skipped. A duplicated key keeps its last value.
    static std::optional<Player> FromJson(std::string_view text, std::string* error = nullptr);

    bool operator==(const Player&) const = default;
};
