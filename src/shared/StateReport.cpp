/*
 * Keeps named callbacks in a list that only grows and runs them at report time, so values are
 * current.
 */
#include "shared/StateReport.h"

#include <utility>
#include <vector>

#include "platform/core/Engine.h"

namespace {
using Section = std::pair<std::string, std::function<std::optional<nlohmann::json>()>>;

// Built on first use, so registration works even during static initialisation.
std::vector<Section>& Sections() {
    static std::vector<Section> sections;
    return sections;
}
}  // namespace

void AddStateSection(std::string name, std::function<std::optional<nlohmann::json>()> section) {
    Sections().emplace_back(std::move(name), std::move(section));
}

nlohmann::json StateReport() {
    nlohmann::json state = nlohmann::json::object();
    if (zb::Engine::Exists()) state["scene"] = zb::Engine::Current().activeScene().name;
    // With duplicate names, the last one that answers wins.
    for (auto& [name, section] : Sections())
        if (auto value = section()) state[name] = *value;
    return state;
}
