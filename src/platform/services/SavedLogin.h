#pragma once
// The sign-in kept across runs: the Facebook access token and user, and the cloud user with its
// refresh token, so that a player who signed in once is signed in at the next start.
//
// Where it is kept: in the desktop's secret store (the Secret Service, through libsecret) when
// one answers on the session bus, one item per data folder; otherwise in the file "login.json"
// of the data folder, readable by its owner only (mode 0600) and replaced atomically. Saving to
// the secret store removes the file, so the tokens are never left in two places. The tokens are
// never logged: failures name the place, never a value.
//
// All calls block (a round trip on the session bus at most) and are meant for the main thread at
// start-up, at sign-in and at logout.
#include <optional>
#include <string>
#include <string_view>

namespace zb {

/// One remembered sign-in.
struct SavedLogin {
    /// The Facebook user access token (a secret).
    std::string facebookToken;
    /// The app-scoped Facebook user id, name and e-mail of that token.
    std::string facebookId;
    std::string facebookName;
    std::string facebookEmail;
    /// The cloud user id, display name and e-mail.
    std::string cloudUserId;
    std::string cloudName;
    std::string cloudEmail;
    /// The cloud user's refresh token (a secret).
    std::string refreshToken;

    /// True when both tokens and both user ids are there.
    bool Complete() const;
    /// The record as JSON text (for the store; holds the secrets).
    std::string ToJson() const;
    /// Reads the text written by ToJson. Nothing when it is not such a record or is incomplete.
    static std::optional<SavedLogin> FromJson(std::string_view text);
};

class SavedLoginStore {
public:
    /// Where logins go. Automatic: the Secret Service when one answers, else the file.
    enum class Place { Automatic, SecretService, File };

    /// Chooses the place (tests pin it; the game uses Automatic).
    static void SetPlace(Place place);
    static Place CurrentPlace();

    /// The file name inside the data folder.
    static constexpr std::string_view kFileName = "login.json";

    /// The remembered login of the current data folder; nothing when none is kept. A record that
    /// cannot be read logs one line and counts as none.
    static std::optional<SavedLogin> Load();

    /// Keeps `login`, replacing any earlier one. Returns false (one line logged) when it could
    /// not be kept anywhere.
    static bool Save(const SavedLogin& login);

    /// Forgets the remembered login of the current data folder, in both places.
    static void Forget();

    /// True when a Secret Service answered on the session bus (asked once per run and place).
    static bool SecretServiceAvailable();
};

}  // namespace zb
