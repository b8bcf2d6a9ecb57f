/*
 * Keeps one login record per data folder, as JSON text, either in the desktop's secret store or in
 * a private file in that folder. Load, Save and Forget read the chosen place once, and UsesService
 * decides from it whether the store is tried; under Automatic that asks the store whether it
 * answers and remembers the reply. The file is the fallback unless the place is SecretService. In
 * a browser build the same service functions work on a map in memory instead.
 */
#include "platform/services/SavedLogin.h"

#include "platform/core/Log.h"
#include "platform/storage/DataFolder.h"

#ifndef __EMSCRIPTEN__
#include <libsecret/secret.h>
#endif
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A record is a few tokens and names; anything bigger is not one of ours.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
constexpr mode_t kPrivateMode = 0600;
#ifndef __EMSCRIPTEN__
constexpr const char* kAttribute = "data_folder";

SecretSchema MakeSchema() {
    SecretSchema schema{};
    schema.name = "org.zubiru.Login";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}
const SecretSchema kSchema = MakeSchema();
#endif

// Guards the two values below. It is not recursive, so a function holding it must not call
// CurrentPlace or SetPlace.
std::mutex gMutex;
SavedLoginStore::Place gPlace = SavedLoginStore::Place::Automatic;
std::optional<bool> gServiceAnswers;  // asked once per run and place

// The record's key: "/a/./b" and "/a/b" both give "/a/b". Moving or renaming the folder gives
// another key, and a record stored under the old one is no longer found.
std::string FolderKey() { return fs::absolute(DataFolder::Root()).lexically_normal().string(); }

#ifndef __EMSCRIPTEN__
// Only a session bus that is already there is asked: no bus is started for the game.
bool SessionBusPresent() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && fs::exists(fs::path(runtime) / "bus", ec);
}

// The secret store's reason, without any value of ours in it.
std::string Why(GError* error) {
    // The message has to be copied before the error that owns it is freed; the caller must not use
    // `error` afterwards.
    std::string why = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return why;
}

#endif

// ---- the secret store ---------------------------------------------------------------------

#ifndef __EMSCRIPTEN__
// The record kept for this data folder: nothing when there is none; an error when the store
// did not answer.
std::optional<std::string> ServiceLookup(bool& failed) {
    GError* error = nullptr;
    const std::string key = FolderKey();
    gchar* secret = secret_password_lookup_sync(&kSchema, nullptr, &error, kAttribute, key.c_str(), nullptr);
    failed = error != nullptr;
    if (failed) {
        Why(error);
        return std::nullopt;
    }
    // Null without an error means that no record exists, which is a valid answer and leaves
    // `failed` false.
    if (!secret) return std::nullopt;
    std::string text(secret);
    secret_password_free(secret);
    return text;
}

bool ServiceStore(const std::string& text) {
    GError* error = nullptr;
    const std::string key = FolderKey();
    const gboolean stored = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, "Zubiru sign-in", text.c_str(),
                                                       nullptr, &error, kAttribute, key.c_str(), nullptr);
    if (!stored || error) {
        Log::Error("sign-in: the desktop's secret store refused the login (" + Why(error) + ")");
        return false;
    }
    return true;
}

void ServiceClear() {
    GError* error = nullptr;
    const std::string key = FolderKey();
    // The return value is not used: it is also false when there was nothing to remove, which is no
    // failure.
    secret_password_clear_sync(&kSchema, nullptr, &error, kAttribute, key.c_str(), nullptr);
    if (error) Log::Error("sign-in: the desktop's secret store did not forget the login (" + Why(error) + ")");
}

#else
// In the browser there is no secret store that the page could trust to keep a token from other
// scripts and from anyone who opens the site's storage, so the page's own memory stands in for
// it: a sign-in lasts as long as the tab, and nothing of it reaches the browser's storage (Save
// also removes any login file). The next visit signs in again.
std::map<std::string, std::string>& PageMemory() {
    static std::map<std::string, std::string> memory;
    return memory;
}

// Lets SecretServiceAvailable go on to the lookup, which cannot report a failure here, so
// Automatic chooses the page's memory.
bool SessionBusPresent() { return true; }

std::optional<std::string> ServiceLookup(bool& failed) {
    failed = false;
    auto found = PageMemory().find(FolderKey());
    if (found == PageMemory().end()) return std::nullopt;
    return found->second;
}

bool ServiceStore(const std::string& text) {
    PageMemory()[FolderKey()] = text;
    return true;
}

void ServiceClear() { PageMemory().erase(FolderKey()); }
#endif

// ---- the file -----------------------------------------------------------------------------

std::optional<std::string> ReadLoginFile() {
    const auto path = DataFolder::Path(SavedLoginStore::kFileName);
    if (!path) return std::nullopt;
    // O_NOFOLLOW refuses a symbolic link in the file's place, and O_NONBLOCK keeps the open from
    // waiting for a writer if a pipe has that name.
    const int fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) Log::Error("sign-in: the remembered login cannot be read; it is ignored");
        return std::nullopt;
    }
    struct stat info {};
    std::string text;
    // The size is checked before memory is reserved for it: 65536 bytes pass, 65537 do not.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= kMaxRecordBytes;
    if (ok) {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // Zero bytes before the expected size means the file shrank meanwhile; accepting it
            // would leave the rest of the text filled with zero bytes.
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!ok) {
        Log::Error("sign-in: the remembered login is not a readable file; it is ignored");
        return std::nullopt;
    }
    return text;
}

// Written to a new private temporary file, flushed, then renamed over the old one: the file is
// never readable by others, not even for a moment, and never half written.
bool WriteLoginFile(const std::string& text) {
    const auto path = DataFolder::Path(SavedLoginStore::kFileName);
    if (!path) return false;
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    // In the same folder as the target, because rename cannot replace a file across file systems.
    std::string temp = (path->parent_path() / ("." + std::string(SavedLoginStore::kFileName) + ".XXXXXX.tmp")).string();
    // The 4 is the length of ".tmp", the suffix after the six X characters that mkstemps replaces.
    const int fd = ::mkstemps(temp.data(), 4);
    if (fd < 0) {
        Log::Error("sign-in: the login cannot be kept in the data folder (" + std::error_code(errno, std::generic_category()).message() + ")");
        return false;
    }
    bool ok = ::fchmod(fd, kPrivateMode) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the final name on a file whose contents
    // never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // Close stands first so the descriptor is released even after an earlier failure; its own
    // error counts as well.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path->c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        Log::Error("sign-in: the login cannot be kept in the data folder");
        return false;
    }
    // Flushing the folder makes the rename itself last through a crash. The file is already in
    // place, so a failure here does not change the result.
    if (const int dir = ::open(path->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void RemoveLoginFile() {
    const auto path = DataFolder::Path(SavedLoginStore::kFileName);
    if (path && ::unlink(path->c_str()) != 0 && errno != ENOENT)
        Log::Error("sign-in: the remembered login cannot be removed from the data folder");
}

std::string Text(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool UsesService(SavedLoginStore::Place place) {
    // An explicit SecretService is used without asking first, so a store that does not answer
    // shows up as a failure and not as a switch to the file.
    return place == SavedLoginStore::Place::SecretService ||
           (place == SavedLoginStore::Place::Automatic && SavedLoginStore::SecretServiceAvailable());
}

}  // namespace

bool SavedLogin::Complete() const {
    return !facebookToken.empty() && !facebookId.empty() && !cloudUserId.empty() && !refreshToken.empty();
}

std::string SavedLogin::ToJson() const {
    // Gives one line of JSON. The replace handler puts U+FFFD for invalid UTF-8, where the default
    // would throw.
    return json{{"facebook_token", facebookToken}, {"facebook_id", facebookId},   {"facebook_name", facebookName},
                {"facebook_email", facebookEmail}, {"cloud_user_id", cloudUserId}, {"cloud_name", cloudName},
                {"cloud_email", cloudEmail},       {"refresh_token", refreshToken}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<SavedLogin> SavedLogin::FromJson(std::string_view text) {
    if (text.size() > kMaxRecordBytes) return std::nullopt;
    const json object = json::parse(text.begin(), text.end(), nullptr, false);
    if (!object.is_object()) return std::nullopt;
    SavedLogin login;
    login.facebookToken = Text(object, "facebook_token");
    login.facebookId = Text(object, "facebook_id");
    login.facebookName = Text(object, "facebook_name");
    login.facebookEmail = Text(object, "facebook_email");
    login.cloudUserId = Text(object, "cloud_user_id");
    login.cloudName = Text(object, "cloud_name");
    login.cloudEmail = Text(object, "cloud_email");
    login.refreshToken = Text(object, "refresh_token");
    if (!login.Complete()) return std::nullopt;
    return login;
}

void SavedLoginStore::SetPlace(Place place) {
    std::lock_guard lock(gMutex);
    gPlace = place;
    gServiceAnswers.reset();
}

SavedLoginStore::Place SavedLoginStore::CurrentPlace() {
    std::lock_guard lock(gMutex);
    return gPlace;
}

bool SavedLoginStore::SecretServiceAvailable() {
    {
        std::lock_guard lock(gMutex);
        if (gServiceAnswers) return *gServiceAnswers;
    }
    // Asked without the lock, since the store can take its time and would hold up other threads in
    // CurrentPlace. Two threads may both ask; the later answer is kept.
    bool answers = false;
    if (SessionBusPresent()) {
        bool failed = false;
        ServiceLookup(failed);
        // A store with no record still counts as available; only an error does not.
        answers = !failed;
    }
    std::lock_guard lock(gMutex);
    gServiceAnswers = answers;
    return answers;
}

std::optional<SavedLogin> SavedLoginStore::Load() {
    const Place place = CurrentPlace();
    std::optional<std::string> text;
    if (UsesService(place)) {
        bool failed = false;
        text = ServiceLookup(failed);
        if (failed) Log::Error("sign-in: the desktop's secret store did not answer");
    }
    // An empty or failing store falls through to the file, where a login saved while the store was
    // unavailable can still lie.
    if (!text && place != Place::SecretService) text = ReadLoginFile();
    if (!text) return std::nullopt;
    std::optional<SavedLogin> login = SavedLogin::FromJson(*text);
    if (!login) Log::Error("sign-in: the remembered login is damaged; it is ignored");
    return login;
}

bool SavedLoginStore::Save(const SavedLogin& login) {
    const Place place = CurrentPlace();
    const std::string text = login.ToJson();
    if (UsesService(place)) {
        if (ServiceStore(text)) {
            // Done only after the store has the login, so a failed store does not cost the copy in
            // the file.
            RemoveLoginFile();
            return true;
        }
        if (place == Place::SecretService) return false;
    }
    return WriteLoginFile(text);
}

void SavedLoginStore::Forget() {
    const Place place = CurrentPlace();
    if (UsesService(place)) ServiceClear();
    // Under Automatic the file goes as well, since the login may have been kept there while the
    // store was unavailable.
    if (place != Place::SecretService) RemoveLoginFile();
}

}  // namespace zb
