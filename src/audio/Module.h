#pragma once
// Audio: the audio controller with every sound of the game and the two sound switches. It uses
// the engine and the shared folder.

/// Registers the module's component types. Called once, by RegisterGame.
void RegisterAudioModule();
