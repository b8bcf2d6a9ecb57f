#pragma once
// Locks: the sliding locks, the spare handles and the first level's tutorial. It uses the engine,
// the shared folder, audio, localization and level.

/// Registers the module's component types. Called once, by RegisterGame.
void RegisterLocksModule();
