#pragma once
// Menu: the main menu with the skin shop and the coin exchange, the cloud profile and the
// sign-in notices. It uses the engine, the shared folder, audio, localization, progress and level.

/// Registers the module's component types, its sections of the state report and the cloud
/// profile's listener. Called once, by RegisterGame.
void RegisterMenuModule();
