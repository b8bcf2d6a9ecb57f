#pragma once
// Progress: the save store, the level map, the energy and the rewarded videos for energy. It
// uses the engine, the shared folder, audio and localization.

/// Registers the module's component types and its sections of the state report. Called once,
/// by RegisterGame.
void RegisterProgressModule();
