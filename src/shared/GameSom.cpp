/*
 * Looks up a sound's name by its number; kNomes must keep the order of GameSom, and numbers
 * outside it give "?".
 */
#include "shared/GameSom.h"

#include <array>
#include <cstddef>

namespace {
constexpr std::array<const char*, kQtdGameSons> kNomes = {
    "Contador", "Derrota", "vitoria", "FerroBatendo", "FerroArrastando", "SomArco", "SomAplausos", "SomMoeda",
};
}  // namespace

const char* NomeGameSom(GameSom som) {
    auto i = static_cast<std::int32_t>(som);
    return i >= 0 && i < kQtdGameSons ? kNomes[static_cast<std::size_t>(i)] : "?";
}
