#pragma once
// Localization: the translation table and the texts that take their words from it. It uses the
// engine and the shared folder.

/// Registers the module's component types. Called once, by RegisterGame.
void RegisterLocalizationModule();
