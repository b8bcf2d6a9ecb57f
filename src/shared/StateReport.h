#pragma once
// The "state" event of a headless run (and the state line of the tools): the open scene plus one
// section from every part of the game that has state to show. Each module adds its sections when
// the game is registered; a section that has nothing to show (its controller is not open)
// answers none and is left out.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

/// Adds the section `name` of the state report; `section` is asked at every report.
void AddStateSection(std::string name, std::function<std::optional<nlohmann::json>()> section);

/// The whole state object: "scene" (the open scene's name, when an engine runs) plus every
/// section that answers.
nlohmann::json StateReport();
