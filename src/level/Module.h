#pragma once
// One level: the level controller and its UI, the actors, the gas trail and the hero outfit. It
// uses the engine, the shared folder, audio and progress.

/// Registers the module's component types. Called once, by RegisterGame.
void RegisterLevelModule();
