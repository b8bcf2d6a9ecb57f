#pragma once
// The level builder: expands a compact level description (content/levels/Fase<n>.json) into a
// full scene from the templates, with every name, tag, layer and child order the level's
// behaviours look up. The format is described in content/levels/README.md.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zb {
class Engine;
}

namespace zb::level {

/// Layers of a level scene.
inline constexpr int kCamadaPadrao = 0;
inline constexpr int kCamadaToque = 5;      ///< the lock's press area (no contact test sees it)
inline constexpr int kCamadaBolhas = 8;     ///< gas bodies: drawn only by the gas camera
inline constexpr int kCamadaCanos = 9;      ///< pipes
inline constexpr int kCamadaTrava = 10;     ///< idle lock parts
inline constexpr int kCamadaGas = 12;       ///< gas heads
inline constexpr int kCamadaPersonagem = 13;  ///< hero and enemies
inline constexpr int kCamadaZona = 14;      ///< leak zones, junctions, force zones

/// Builds the scene of a level description. `contentRoot` is the content folder whose templates
/// are used. Returns nullopt with `error` naming the level and the item on a bad description.
std::optional<nlohmann::json> BuildLevel(const nlohmann::json& description, const std::filesystem::path& contentRoot,
                                         std::string& error);
/// The same with the content folder of the running engine (or "content" without one).
std::optional<nlohmann::json> BuildLevel(const nlohmann::json& description, std::string& error);
/// Reads content/levels/NAME.json and builds it; nullopt with `error` when the file is missing,
/// is not JSON or describes a bad level.
std::optional<nlohmann::json> LoadLevel(const std::filesystem::path& contentRoot, const std::string& name,
                                        std::string& error);
/// Reads content/levels/NAME.json as a level description (comments allowed) without building it;
/// nullopt with `error` naming the level when the file is missing, too large, too deeply nested or
/// is not JSON.
std::optional<nlohmann::json> ReadLevelDescription(const std::filesystem::path& contentRoot, const std::string& name,
                                                   std::string& error);
/// Lets `engine` load "Fase<n>" scenes from their level descriptions (called at start-up).
/// Names without a description file are left to the other scene sources.
void RegisterLevelBuilder(Engine& engine);

}  // namespace zb::level
