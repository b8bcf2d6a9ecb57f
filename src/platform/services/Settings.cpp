/*
 * Turns JSON text into a Settings value and holds the settings in force for the process. Parse
 * starts from the defaults and lets a Reader overwrite a field only when its key holds the right
 * type, so a bad key costs that key alone. Load and LoadNamed share ReadSettingsFile and part ways
 * only over a damaged file. Neither installs its result: that takes a call to SetCurrent, after
 * which Current hands out copies. One mutex guards both the settings in force and the record of
 * unknown keys already logged.
 */
#include "platform/services/Settings.h"

#include "platform/core/Log.h"
#include "platform/storage/DataFolder.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>

namespace zb {
namespace {

using nlohmann::json;

// Held just for a copy, a move or an insert and let go before any log call.
std::mutex gMutex;
Settings gCurrent;
// Full names such as "ads.colour", kept until the process ends. The origin is not part of an
// entry, so the same unknown key in a second file is not logged again.
std::set<std::string> gUnknownLogged;

// Key names come from the file; keep each log line one line of plain text.
std::string Printable(std::string_view text) {
    constexpr size_t kMaxShown = 64;
    return Log::Escaped(text, kMaxShown);
}

// Carries the name of the text being read so that each message can say where the fault is. It
// keeps no other state, so sections may be read in any order.
class Reader {
public:
    explicit Reader(std::string_view origin) : origin_(origin) {}

    // Leaves `field` alone when the key is absent or of another type (null included), which is how
    // the default survives. An empty string is still a text and does replace it: "graph_url": ""
    // gives an empty address, not the default one.
    void ReadString(const json& object, const char* key, std::string& field, std::string_view section) {
        const auto it = object.find(key);
        if (it == object.end()) return;
        if (it->is_string()) {
            field = it->get<std::string>();
        } else {
            Log::Error("settings: " + origin_ + ": " + Name(section, key) + " must be a text; using the default");
        }
    }

    // Calls `read` with the section's object when it exists and is one.
    void ReadSection(const json& root, const char* key, const std::function<void(const json&)>& read) {
        const auto it = root.find(key);
        if (it == root.end()) return;
        if (!it->is_object()) {
            Log::Error("settings: " + origin_ + ": " + key + " must be an object; using its defaults");
            return;
        }
        read(*it);
    }

    // `known` must list the keys that are read from the same object. A key that is read but left
    // out of the list would take effect and still be logged as ignored.
    void ReportUnknown(const json& object, std::initializer_list<std::string_view> known, std::string_view section) {
        for (const auto& item : object.items()) {
            bool isKnown = false;
            for (std::string_view name : known) isKnown = isKnown || item.key() == name;
            if (isKnown) continue;
            const std::string name = Name(section, item.key());
            {
                // insert tests and records the name in one step, so two threads parsing at once
                // cannot both log it. The inner block ends the lock before the line is logged.
                std::lock_guard lock(gMutex);
                if (!gUnknownLogged.insert(name).second) continue;
            }
            Log::Info("settings: " + origin_ + ": unknown key " + Printable(name) + " ignored");
        }
    }

private:
    // Gives "ads.provider" for a key in a section and the bare key at the top level, where the
    // section is empty.
    static std::string Name(std::string_view section, std::string_view key) {
        return section.empty() ? std::string(key) : std::string(section) + "." + std::string(key);
    }

    std::string origin_;
};

}  // namespace

Settings Settings::Parse(std::string_view text, std::string_view origin) {
    Settings settings;
    Reader reader(origin);
    json root;
    // parse_error derives from json::exception, so its handler has to come first; behind the
    // general one it would never run and the byte position would be lost.
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // The library's own message quotes the text near the fault, which may hold a secret.
        Log::Error("settings: " + std::string(origin) + " is not valid JSON (at byte " + std::to_string(e.byte) +
                   "); using the defaults");
        return settings;
    } catch (const json::exception&) {
        // A number too large for any number type is refused with an error of another kind.
        Log::Error("settings: " + std::string(origin) + " holds a number out of range; using the defaults");
        return settings;
    }
    // An array or a bare number is valid JSON and gets past the parser, so the top level needs its
    // own check before keys are looked up.
    if (!root.is_object()) {
        Log::Error("settings: " + std::string(origin) + " must hold a JSON object; using the defaults");
        return settings;
    }

    reader.ReadString(root, "time_service", settings.timeService, "");
    reader.ReadSection(root, "facebook", [&](const json& section) {
        reader.ReadString(section, "app_id", settings.facebook.appId, "facebook");
        reader.ReadString(section, "client_token", settings.facebook.clientToken, "facebook");
        reader.ReadString(section, "graph_url", settings.facebook.graphUrl, "facebook");
        reader.ReportUnknown(section, {"app_id", "client_token", "graph_url"}, "facebook");
    });
    reader.ReadSection(root, "cloud_auth", [&](const json& section) {
        reader.ReadString(section, "url", settings.cloudAuth.url, "cloud_auth");
        reader.ReadString(section, "api_key", settings.cloudAuth.apiKey, "cloud_auth");
        reader.ReadString(section, "token_url", settings.cloudAuth.tokenUrl, "cloud_auth");
        reader.ReportUnknown(section, {"url", "api_key", "token_url"}, "cloud_auth");
    });
    reader.ReadSection(root, "cloud_database", [&](const json& section) {
        reader.ReadString(section, "url", settings.cloudDatabase.url, "cloud_database");
        reader.ReportUnknown(section, {"url"}, "cloud_database");
    });
    reader.ReadSection(root, "ads", [&](const json& section) {
        reader.ReadString(section, "provider", settings.ads.provider, "ads");
        reader.ReportUnknown(section, {"provider"}, "ads");
    });
    // Section names are listed here beside the plain key. A new section needs its ReadSection
    // above and its name in this list.
    reader.ReportUnknown(root, {"time_service", "facebook", "cloud_auth", "cloud_database", "ads"}, "");
    return settings;
}

namespace {

// The file's text, or no value with `why` (and `damaged` when something other than a readable
// regular file of a fitting size stands there).
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path, std::string& why, bool& damaged) {
    FileRead read = ReadFileBounded(path, Settings::kMaxFileBytes, Links::kFollow);
    damaged = read.status == ReadStatus::kDamaged;
    switch (read.status) {
    case ReadStatus::kRead: return std::string(read.bytes.begin(), read.bytes.end());
    // An empty `why` is how both callers tell a missing file, which passes quietly, from one that
    // failed to be read.
    case ReadStatus::kMissing: why.clear(); return std::nullopt;
    case ReadStatus::kDamaged:
    case ReadStatus::kUnreadable: why = read.error; return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

Settings Settings::Load(const std::filesystem::path& path) {
    std::string why;
    bool damaged = false;
    std::optional<std::string> text = ReadSettingsFile(path, why, damaged);
    if (text) return Parse(*text, path.string());
    if (!why.empty()) Log::Error("settings: cannot read " + path.string() + " (" + why + "); using the defaults");
    return Settings{};
}

std::optional<Settings> Settings::LoadNamed(const std::filesystem::path& path, std::string& error) {
    std::string why;
    bool damaged = false;
    std::optional<std::string> text = ReadSettingsFile(path, why, damaged);
    if (text) return Parse(*text, path.string());
    // A folder or an oversized file ends here without a value. A file that merely cannot be read,
    // for lack of permission say, goes on to the defaults as in Load, and `error` stays untouched.
    if (damaged) {
        error = "the settings file " + path.string() + " is refused: " + why;
        return std::nullopt;
    }
    if (!why.empty()) Log::Error("settings: cannot read " + path.string() + " (" + why + "); using the defaults");
    return Settings{};
}

// The copy is made under the lock, so a caller keeps a consistent snapshot that a later SetCurrent
// does not alter.
Settings Settings::Current() {
    std::lock_guard lock(gMutex);
    return gCurrent;
}

void Settings::SetCurrent(Settings settings) {
    std::lock_guard lock(gMutex);
    gCurrent = std::move(settings);
}

std::filesystem::path Settings::DefaultPath() {
    const std::filesystem::path relative = std::filesystem::path("zubiru") / "settings.json";
    // Testing the first character for '/' turns down a relative value and an empty one alike; both
    // fall through to HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return std::filesystem::path(config) / relative;
    }
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return std::filesystem::path(home) / ".config" / relative;
    }
    return "settings.json";
}

}  // namespace zb
