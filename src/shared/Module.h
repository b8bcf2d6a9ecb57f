#pragma once
// The shared game folder: what every game module uses. The level context (CenaAtual), the skin
// kinds (TipoSkin), the sound ids (GameSom), the settings of the level blocks (Cenario), the state
// report and the typed events between the modules. It uses the engine only.

/// Registers the module's component types. Called once, by RegisterGame.
void RegisterSharedModule();
