#pragma once
// The game's service settings, read from settings.json in the config folder (`--settings FILE`
// names another file). Every endpoint is a setting; secrets (the client token, the API key) live
// only here and never reach a log line.
//
//   {
//     "time_service": "http://worldtimeapi.org",
//     "facebook": { "app_id": "", "client_token": "", "graph_url": "https://graph.facebook.com" },
//     "cloud_auth": { "url": "https://identitytoolkit.googleapis.com", "api_key": "",
//                     "token_url": "https://securetoken.googleapis.com" },
//     "cloud_database": { "url": "" },
//     "ads": { "provider": "house" }
//   }
//
// A missing key keeps its default. A key of the wrong type is logged as an error and keeps its
// default; so does a section that is not an object. An unknown key is logged once per run.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

/// Facebook Login for Devices. Without both the app id and the client token, sign-in is off.
struct FacebookSettings {
    /// The app's numeric id.
    std::string appId;
    /// The app's client token (a secret).
    std::string clientToken;
    /// Base URL of the Graph API.
    std::string graphUrl = "https://graph.facebook.com";
    /// True when the app id and the client token are both set.
    bool Configured() const { return !appId.empty() && !clientToken.empty(); }
};

/// The identity-toolkit service that turns a Facebook token into a cloud user.
struct CloudAuthSettings {
    /// Base URL of the service.
    std::string url = "https://identitytoolkit.googleapis.com";
    /// The project's web API key (a secret).
    std::string apiKey;
    /// Base URL of the token service that renews a cloud session from its refresh token.
    std::string tokenUrl = "https://securetoken.googleapis.com";
};

/// The realtime database.
struct CloudDatabaseSettings {
    /// Base URL of the database, e.g. "https://<project>.firebaseio.com"; empty means none.
    std::string url;
};

/// Rewarded videos.
struct AdsSettings {
    /// Which video service: "house" is the game's own house video.
    std::string provider = "house";
};

struct Settings {
    /// Base URL of the time service; "/api/timezone/Etc/GMT.txt" is appended.
    std::string timeService = "http://worldtimeapi.org";
    FacebookSettings facebook;
    CloudAuthSettings cloudAuth;
    CloudDatabaseSettings cloudDatabase;
    AdsSettings ads;

    /// Reads settings from JSON text. Broken JSON or a top level that is not an object logs an error
    /// and gives the defaults; wrong types and unknown keys are logged as described above. `origin`
    /// names the text in log lines (a file path). Never fails and never logs a value.
    static Settings Parse(std::string_view text, std::string_view origin = "settings");

    /// The largest settings file read.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

    /// Reads the file at `path` without ever waiting on it (links are followed). A missing file
    /// gives the defaults quietly; a file that cannot be read, is not a regular file (a FIFO, a
    /// device, a folder) or is over kMaxFileBytes logs an error and gives the defaults; otherwise
    /// as Parse. Does not change Current().
    static Settings Load(const std::filesystem::path& path);

    /// Reads a file the player named (`--settings FILE`): as Load, except that a file that is not a
    /// regular file or is over kMaxFileBytes is refused.
    ///
    /// \returns the settings; no value, with `error` saying why in one line, when refused.
    static std::optional<Settings> LoadNamed(const std::filesystem::path& path, std::string& error);

    /// The settings in force (the defaults until SetCurrent). Safe from any thread.
    static Settings Current();
    /// Replaces the settings in force. Safe from any thread.
    static void SetCurrent(Settings settings);

    /// "$XDG_CONFIG_HOME/zubiru/settings.json" when that variable holds an absolute path, else
    /// "$HOME/.config/zubiru/settings.json", else "settings.json" in the working folder.
    static std::filesystem::path DefaultPath();
};

}  // namespace zb
