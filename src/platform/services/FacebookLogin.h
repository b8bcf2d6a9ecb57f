#pragma once
// Facebook sign-in through Facebook Login for Devices: the game shows a short code and an address,
// the player confirms the code on another device, and the game polls until the login is
// authorized, refused or expired.
//
//   1. POST <graph>/v2.6/device/login          access_token=<app id>|<client token>&scope=<permissions>
//      -> code, user_code, verification_uri, expires_in (s), interval (s)
//   2. POST <graph>/v2.6/device/login_status   access_token=<app id>|<client token>&code=<code>
//      every `interval` seconds -> an access_token, or an error: pending, polling too fast, expired
//   3. GET  <graph>/me?fields=id,name,email&access_token=<user token>  -> id, name, email
//
// Without an app id and a client token the sign-in is not initialized and sends nothing.
// All calls are made on the main thread and every callback runs on it.
#include "platform/services/Settings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zb {

namespace detail {
struct FacebookLoginState;
}

/// What the player is shown while the login waits.
struct FacebookDeviceCode {
    /// The short code the player types in ("user_code").
    std::string userCode;
    /// Where the player types it ("verification_uri").
    std::string verificationUri;
    /// Seconds until the code expires.
    int expiresInSeconds = 0;
    /// Seconds between two status polls.
    int intervalSeconds = 0;
};

/// The Facebook user behind a login.
struct FacebookUser {
    /// The app-scoped Facebook user id.
    std::string id;
    std::string name;
    /// Empty when the player did not grant the e-mail.
    std::string email;
};

enum class FacebookLoginStatus {
    LoggedIn,        ///< authorized; the user and access token are known
    NotInitialized,  ///< no app id or client token configured; nothing was sent
    Expired,         ///< the code expired before the player confirmed it
    Refused,         ///< Facebook refused the login (the error says why)
    Failed,          ///< a network failure, an error status or a malformed reply
    Cancelled,       ///< Cancel() was called, or the network thread was shut down
};

struct FacebookLoginResult {
    FacebookLoginStatus status = FacebookLoginStatus::Failed;
    /// The user when `status` is LoggedIn.
    FacebookUser user;
    /// Why it did not log in; empty when LoggedIn. Never holds a token.
    std::string error;
};

class FacebookLogin {
public:
    using CodeCallback = std::function<void(const FacebookDeviceCode&)>;
    using DoneCallback = std::function<void(const FacebookLoginResult&)>;

    /// Uses the given app settings.
    explicit FacebookLogin(FacebookSettings settings);
    /// Uses Settings::Current().facebook.
    FacebookLogin();
    /// Stops a login that is running; its callbacks never run after this object is gone.
    ~FacebookLogin();
    FacebookLogin(const FacebookLogin&) = delete;
    FacebookLogin& operator=(const FacebookLogin&) = delete;

    /// Milliseconds allowed to connect, and for each request.
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;

    /// True when an app id and a client token are configured.
    bool Initialized() const;

    /// Starts a device login asking for `permissions` (e.g. "public_profile", "email"). When the
    /// code arrives, `onCode` runs with what to show the player; then polling goes on by itself at
    /// the interval Facebook gave (slower when Facebook asks for it) until `onDone` runs once with
    /// the result. On LoggedIn, LoggedIn(), User() and AccessToken() hold the new login before
    /// `onDone` runs. Returns false, sends nothing and posts `onDone` with NotInitialized when not
    /// initialized, or with Failed when a login is already running.
    bool Start(const std::vector<std::string>& permissions, CodeCallback onCode, DoneCallback onDone);

    /// Logs in with an access token kept from an earlier login, after checking it with the "/me"
    /// request. `onDone` runs once: LoggedIn; Refused when Facebook answers the check with 400, 401
    /// or 403 (the token expired or was revoked); Failed when the check did not get through (no network,
    /// 5xx, a malformed reply). A login in place (Restore) stays as it is on Refused and Failed.
    /// Returns false as Start does.
    bool Resume(const std::string& accessToken, DoneCallback onDone);

    /// Takes a login kept from an earlier run as the current one at once, without asking Facebook,
    /// as the SDK takes its cached token at start; Resume checks it when the network allows.
    /// Returns false, and changes nothing, when not initialized, while a login runs, or when the
    /// token or the user id is empty.
    bool Restore(const std::string& accessToken, const FacebookUser& user);

    /// Stops a running login; its `onDone` is posted with Cancelled. Nothing when none runs.
    void Cancel();

    /// True while a login (Start or Resume) is waiting for its result.
    bool InProgress() const;

    /// True after a login succeeded and until LogOut.
    bool LoggedIn() const;
    /// The logged-in user (empty fields when not logged in).
    const FacebookUser& User() const;
    /// The user access token (a secret: never log it); empty when not logged in.
    const std::string& AccessToken() const;

    /// Forgets the login. A login that is running goes on.
    void LogOut();

private:
    std::shared_ptr<detail::FacebookLoginState> state_;
};

}  // namespace zb
