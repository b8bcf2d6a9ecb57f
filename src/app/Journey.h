#pragma once
// The scripted player that crash tests kill at random moments (`zubiru monkey --journey`).
#include <cstdint>
#include <filesystem>

namespace zb::app {

class Game;

/// Solves the levels the journey plays that `solucoes` does not hold yet and writes them into it
/// (atomically). Runs before the game starts: the solver plays levels in engines of its own,
/// which must not meet a running game's controllers or its save store.
///
/// \returns false (with the reason on stderr) when the file cannot be written.
bool PrepararSolucoes(const std::filesystem::path& contentRoot, const std::filesystem::path& solucoes);

/// From now on, every change the save store is about to make is printed as one JSON line
/// {"changes": {...}} (see Journey.cpp); called before the first scene opens, so that the
/// start-up's own payouts are announced too.
void AnunciarMudancas();

/// Plays `rodadas` rounds (endless when 0) on the started game, whose main menu is open. Before
/// every spend it prints and flushes one JSON line naming the balance and the amount.
int RunJourney(Game& game, const std::filesystem::path& solucoes, std::uint64_t seed, long long rodadas);

}  // namespace zb::app
