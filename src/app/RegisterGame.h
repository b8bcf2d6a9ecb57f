#pragma once
// Everything the game adds to the engine before the first scene, in one readable order.

namespace zb::app {

/// Registers, in this order: the engine's component types (RegisterEngine); each game module's
/// component types, state sections and event listeners, from the bottom layer up (shared, audio,
/// localization, progress, level, locks, menu); then what app adds itself: its state sections,
/// its commands and the start-up hooks of every game. Called first thing by main() and by the
/// programs of the tests, the benchmarks and the fuzz targets; a later call does nothing.
void RegisterGame();

}  // namespace zb::app
