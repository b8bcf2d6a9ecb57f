#pragma once
// Cloud authentication through the identity-toolkit REST API: a Facebook access token is traded
// for a cloud user (user id, display name, e-mail) and an id token that the cloud database accepts.
//
//   POST <url>/v1/accounts:signInWithIdp?key=<api key>
//   {"postBody":"access_token=<token>&providerId=facebook.com","requestUri":"http://localhost",
//    "returnIdpCredential":true,"returnSecureToken":true}
//
// A session is renewed from its refresh token through the token service:
//
//   POST <token url>/v1/token?key=<api key>     grant_type=refresh_token&refresh_token=<token>
//   -> id_token, refresh_token, user_id (and expires_in)
//
// All calls are made on the main thread and complete on it.
#include "platform/services/Settings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zb {

/// A signed-in cloud user.
struct CloudUser {
    /// The cloud user id ("localId"); the key of the user's data in the database.
    std::string userId;
    /// The name the identity provider gave ("displayName"); may be empty.
    std::string displayName;
    /// The e-mail the identity provider gave; may be empty.
    std::string email;
    /// The id token for database requests (a secret; valid for about an hour).
    std::string idToken;
    /// The refresh token (a secret).
    std::string refreshToken;
};

/// The outcome of a sign-in.
struct CloudSignInResult {
    /// The user on success.
    std::optional<CloudUser> user;
    /// Empty on success; otherwise why the sign-in failed (never holds a token or key).
    std::string error;
    /// True when the sign-in was cut short by the network thread's shutdown.
    bool cancelled = false;
    /// True when the service refused the credential itself (400, 401 or 403: an expired, revoked
    /// or unknown token), as opposed to a request that did not get through.
    bool refused = false;
    bool Ok() const { return user.has_value(); }
};

class CloudAuth {
public:
    using Callback = std::function<void(const CloudSignInResult&)>;

    /// Uses the given endpoint and API key.
    explicit CloudAuth(CloudAuthSettings settings);
    /// Uses Settings::Current().cloudAuth.
    CloudAuth();
    /// Completions still on their way are dropped: the callbacks of this object never run after it.
    ~CloudAuth();
    CloudAuth(const CloudAuth&) = delete;
    CloudAuth& operator=(const CloudAuth&) = delete;

    /// Milliseconds allowed to connect, and for the whole request.
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;

    /// True when an API key is set.
    bool Configured() const;

    /// Signs in with a Facebook user access token. On success CurrentUser() becomes the new user
    /// before `onMainThread` runs. Fails with "not configured" when no API key is set, with the
    /// service's error message when it refuses the token, and with "malformed reply" when the reply
    /// lacks the user id or id token. `onMainThread` runs exactly once (unless this object is gone).
    void SignInWithFacebook(const std::string& facebookAccessToken, Callback onMainThread);

    /// Renews the session of a user signed in in an earlier run from its refresh token. On
    /// success CurrentUser() becomes `user` with the new id token and refresh token (the service
    /// may hand out a new one; keep that) before `onMainThread` runs. Fails with `refused` set
    /// when the service answers 400, 401 or 403; with "malformed reply" when the reply lacks the id token or
    /// names another user; with the network or status error otherwise. `user.refreshToken` is
    /// the token sent. `onMainThread` runs exactly once (unless this object is gone).
    void Refresh(const CloudUser& user, Callback onMainThread);

    /// The signed-in user, if any.
    const std::optional<CloudUser>& CurrentUser() const;

    /// Forgets the signed-in user (a sign-in still running may sign one in again).
    void SignOut();

    /// Reads a sign-in reply body. Nothing when it lacks "localId" or "idToken".
    static std::optional<CloudUser> ParseReply(std::string_view body);

private:
    struct State;
    /// `onMainThread` wrapped so that a result reaches it only while this service lives, and a
    /// signed-in user is kept first.
    Callback Finishing(Callback onMainThread) const;
    /// Without a configuration, hands `finish` the error "<what>: not configured" on the main
    /// thread (never inside the call) and returns true.
    bool RefusedUnconfigured(const std::string& what, const Callback& finish) const;
    CloudAuthSettings settings_;
    std::shared_ptr<State> state_;
};

}  // namespace zb
