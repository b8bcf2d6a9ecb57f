/*
 * Keeps integers and strings in one shared in-memory store and mirrors them to a JSON file.
 * Opening reads the file, sorts the outcome into missing, unreadable, damaged or good, and fills
 * the store from it. Setters and deletions only touch memory and mark the store changed; a flush
 * then writes the whole store out again. While the file cannot be read, changes are also queued,
 * and a flush must first read the file and replay that queue before it may write. The public
 * functions take the store's mutex, and the helpers that work on the store expect it to be held
 * already.
 */
#include "platform/storage/PreferenceStore.h"

#include "platform/core/Log.h"
#include "platform/storage/DataFolder.h"

#include <climits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

namespace zb {
namespace {

using Value = std::variant<int, std::string>;
using Values = std::map<std::string, Value, std::less<>>;

// These names are used for both reading and writing. Renaming one makes Parse refuse existing
// files with "unknown member", which counts as damage.
constexpr const char* kInts = "ints";
constexpr const char* kStrings = "strings";
constexpr const char* kDamagedSuffix = ".damaged";

// One change made while the file could not be read, replayed over the file's values once it can.
struct Change {
    std::optional<std::string> key;  // none: every key was deleted
    std::optional<Value> value;      // none: the key was deleted
};

// With no `file` the store lives in memory only. `pending` is filled only while `unreadable` is
// true and is emptied wherever that flag is reset.
struct Store {
    std::mutex mutex;
    std::optional<std::filesystem::path> file;
    Prefs::Access access = Prefs::Access::kReadWrite;
    Values values;
    bool changed = false;
    bool failing = false;  // the last flush failed and was logged
    // The file is there but could not be read: the values in memory are not the player's, so
    // nothing is written over it; the changes wait in `pending` until it can be read.
    bool unreadable = false;
    // Kept in call order and not merged, because order decides the result: DeleteAll followed by
    // SetInt must leave that one key, the reverse must leave none.
    std::vector<Change> pending;
};

// The local static is built on first use, and the language guarantees that only one thread builds
// it.
Store& TheStore() {
    static Store store;
    return store;
}

// Parses the file's text; no value when it is not the documented shape.
std::optional<Values> Parse(const std::string& text, std::string& why) {
    // The false argument turns exceptions off, so bad text comes back as a discarded value and is
    // reported through `why`.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        why = "not JSON";
        return std::nullopt;
    }
    if (!doc.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    Values values;
    // Either section may be absent, so `{}` is a valid file that gives an empty store.
    for (const auto& [section, entries] : doc.items()) {
        if (section != kInts && section != kStrings) {
            why = "unknown member \"" + section + "\"";
            return std::nullopt;
        }
        if (!entries.is_object()) {
            why = "\"" + section + "\" is not an object";
            return std::nullopt;
        }
        for (const auto& [key, value] : entries.items()) {
            Value parsed;
            if (section == kInts) {
                // The library holds non-negative integers as unsigned and negative ones as signed,
                // and is_number_integer is true for both, hence two range tests. 2147483647 fits,
                // 2147483648 does not, and 1.0 is refused because it is a floating-point number.
                // Without the test, get<int> would narrow the value silently.
                bool fits = (value.is_number_unsigned() && value.get<std::uint64_t>() <= INT_MAX) ||
                            (value.is_number_integer() && !value.is_number_unsigned() &&
                             value.get<std::int64_t>() >= INT_MIN && value.get<std::int64_t>() <= INT_MAX);
                if (!fits) {
                    why = "key \"" + key + "\" does not hold a 32-bit integer";
                    return std::nullopt;
                }
                parsed = value.get<int>();
            } else {
                if (!value.is_string()) {
                    why = "key \"" + key + "\" does not hold a string";
                    return std::nullopt;
                }
                parsed = value.get<std::string>();
            }
            // emplace leaves an existing entry alone and reports false. Keys are unique within one
            // parsed object, so a clash means the other section already supplied this key.
            if (!values.emplace(key, std::move(parsed)).second) {
                why = "key \"" + key + "\" is both an int and a string";
                return std::nullopt;
            }
        }
    }
    return values;
}

// Splits the flat map back into the two sections by the kind each value holds. Both sections are
// written even when empty, which Parse accepts.
std::string Serialize(const Values& values) {
    nlohmann::json ints = nlohmann::json::object();
    nlohmann::json strings = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        if (const int* i = std::get_if<int>(&value)) {
            ints[key] = *i;
        } else {
            strings[key] = std::get<std::string>(value);
        }
    }
    nlohmann::json doc = {{kInts, std::move(ints)}, {kStrings, std::move(strings)}};
    // Keys and values set by the game may hold any bytes; invalid UTF-8 is written replaced
    // rather than failing the whole write.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// What loading the file found.
struct Loaded {
    Values values;
    // Tells an empty result caused by an unreadable file from a missing or damaged one; only the
    // former must block writing.
    bool unreadable = false;
};

// Makes the values out of what reading `file` found, setting a damaged file aside.
Loaded Take(const std::filesystem::path& file, FileRead read, Prefs::Access access) {
    std::string why;
    // A case either returns a finished result or leaves the switch with `why` filled in, which
    // leads to the handling of a damaged file below.
    switch (read.status) {
    // No file yet is a normal start, so nothing is logged.
    case ReadStatus::kMissing: return {};
    case ReadStatus::kUnreadable:
        Log::Error("preferences: cannot read " + file.string() + " (" + read.error +
                   "); going on with an empty store in memory, keeping the file as it is and writing nothing "
                   "to it until it can be read");
        return {{}, true};
    case ReadStatus::kDamaged: why = read.error; break;
    case ReadStatus::kRead: {
        std::optional<Values> values = Parse(std::string(read.bytes.begin(), read.bytes.end()), why);
        if (values) return {std::move(*values), false};
        break;
    }
    }
    // Tested before the rename, since a read-only store must leave the folder as it found it.
    if (access == Prefs::Access::kReadOnly) {
        Log::Error("preferences: " + file.string() + " is damaged (" + why + "); left as it is");
        return {};
    }
    std::filesystem::path aside = file;
    // `+=` extends the file name without adding a separator: "preferences.json" becomes
    // "preferences.json.damaged" in the same folder.
    aside += kDamagedSuffix;
    std::error_code ec;
    // The error_code form reports a failed rename through `ec` instead of throwing.
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        Log::Error("preferences: " + file.string() + " is damaged (" + why + ") and cannot be moved aside: " +
                   ec.message() + "; starting empty");
    } else {
        Log::Error("preferences: " + file.string() + " is damaged (" + why + "); moved it to " + aside.string() +
                   " and starting empty");
    }
    return {};
}

Loaded Load(const std::filesystem::path& file, Prefs::Access access) {
    return Take(file, ReadFileBounded(file, Prefs::kMaxFileBytes), access);
}

// Keeps a change made while the file cannot be read. Called with the mutex held.
void Remember(Store& store, Change change) {
    // The setters call this before their own "nothing changed" returns. Deleting a key that the
    // empty memory lacks must still be recorded, because the file may hold it; that is also why
    // `changed` is set here.
    if (!store.unreadable) return;
    store.pending.push_back(std::move(change));
    store.changed = true;
}

// When the file that could not be read can be read now, takes its values back and makes the
// changes of the meantime over them. Called with the mutex held; true when that happened.
bool TryReadAgain(Store& store) {
    // Needs an open file; FlushLocked has checked that before calling.
    FileRead read = ReadFileBounded(*store.file, Prefs::kMaxFileBytes);
    if (read.status == ReadStatus::kUnreadable) return false;  // still; said once already
    // Any other outcome settles the matter: a file that has since gone or is damaged gives an
    // empty base for the replay.
    Loaded loaded = Take(*store.file, std::move(read), store.access);
    store.values = std::move(loaded.values);
    // If the file holds musica 1 and tutorial 1, and the queue sets musica to 0 and then deletes
    // tutorial, the result is musica 0 alone.
    for (Change& change : store.pending) {
        if (!change.key) {
            store.values.clear();
        } else if (!change.value) {
            store.values.erase(*change.key);
        } else {
            store.values.insert_or_assign(*change.key, std::move(*change.value));
        }
    }
    // After the replay, memory differs from the file only if there was something to replay.
    store.changed = !store.pending.empty();
    store.pending.clear();
    store.unreadable = false;
    Log::Info("preferences: " + store.file->string() + " can be read again; its values are back");
    return true;
}

// Writes the store when it changed. Called with the mutex held.
bool FlushLocked(Store& store) {
    // Having nothing to write, or nowhere to write it, counts as success.
    if (!store.changed || !store.file || store.access == Prefs::Access::kReadOnly) return true;
    if (store.unreadable && !TryReadAgain(store)) return false;
    // TryReadAgain works out `changed` afresh, so it is tested again.
    if (!store.changed) return true;
    std::string text = Serialize(store.values);
    std::string error;
    if (!WriteFileAtomic(*store.file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                         &error)) {
        // `changed` stays true on failure, which makes the next call retry; `failing` keeps those
        // retries from logging the same error each time.
        if (!store.failing) Log::Error("preferences: cannot save, will retry: " + error);
        store.failing = true;
        return false;
    }
    if (store.failing) Log::Info("preferences: saved again after an earlier failure");
    store.failing = false;
    store.changed = false;
    return true;
}

}  // namespace

void Prefs::Open(std::filesystem::path file, Access access) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    // Must come before the load, while the values and the path still belong to the earlier file.
    FlushLocked(store);
    Loaded loaded = Load(file, access);
    store.values = std::move(loaded.values);
    store.unreadable = loaded.unreadable;
    store.pending.clear();
    // Moved only now because Load above still needed the path.
    store.file = std::move(file);
    store.access = access;
    store.changed = false;
    store.failing = false;
}

void Prefs::Close() {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    FlushLocked(store);
    store.file.reset();
    // Back to the default, so setters after Close work on a store held in memory only.
    store.access = Access::kReadWrite;
    store.values.clear();
    store.unreadable = false;
    store.pending.clear();
    store.changed = false;
    store.failing = false;
}

bool Prefs::FileUnreadable() {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    return store.unreadable;
}

bool Prefs::HasKey(std::string_view key) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    // The map's transparent comparator, std::less<>, lets a string_view be looked up without
    // building a string.
    return store.values.find(key) != store.values.end();
}

int Prefs::GetInt(std::string_view key, int fallback) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    auto it = store.values.find(key);
    if (it == store.values.end()) return fallback;
    const int* value = std::get_if<int>(&it->second);
    // Kinds are not converted: a key holding the string "1" gives the fallback here.
    return value != nullptr ? *value : fallback;
}

std::string Prefs::GetString(std::string_view key, std::string fallback) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    auto it = store.values.find(key);
    if (it == store.values.end()) return fallback;
    const std::string* value = std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : fallback;
}

void Prefs::SetInt(std::string_view key, int value) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    Remember(store, {std::string(key), value});
    auto it = store.values.find(key);
    // Variants compare their kind as well as their content, so int 1 and string "1" differ.
    // Setting an equal value leaves `changed` alone and causes no write.
    if (it != store.values.end() && it->second == Value(value)) return;
    store.values.insert_or_assign(std::string(key), value);
    store.changed = true;
}

void Prefs::SetString(std::string_view key, std::string value) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    // `value` is copied here because it is still needed below.
    Remember(store, {std::string(key), value});
    auto it = store.values.find(key);
    if (it != store.values.end() && it->second == Value(value)) return;
    store.values.insert_or_assign(std::string(key), std::move(value));
    store.changed = true;
}

void Prefs::DeleteKey(std::string_view key) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    Remember(store, {std::string(key), std::nullopt});
    auto it = store.values.find(key);
    if (it == store.values.end()) return;
    store.values.erase(it);
    store.changed = true;
}

void Prefs::DeleteAll() {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    // No key and no value stands for deleting everything, recorded even when memory is empty.
    Remember(store, {std::nullopt, std::nullopt});
    if (store.values.empty()) return;
    store.values.clear();
    store.changed = true;
}

bool Prefs::FlushIfChanged() {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    return FlushLocked(store);
}

nlohmann::json Prefs::Snapshot() {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    // Made an object up front, so an empty store gives `{}` and not null.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& entry : store.values) {
        std::visit([&](const auto& v) { out[entry.first] = v; }, entry.second);
    }
    return out;
}

}  // namespace zb
