#pragma once
// The preference store: small integers and strings under text keys, for the player's settings and
// small flags. Values live in memory and are written to one JSON file at the end of every frame in
// which something changed (FlushIfChanged, called by the frame loop), always atomically.
//
// File format, one JSON object with two optional members:
//
//     {"ints": {"musica": 1, "tutorial": 1}, "strings": {"dataAds": "2026-12-23"}}
//
// "ints" maps keys to integers that fit in 32 bits, "strings" maps keys to strings; a key appears in
// one of the two only. Anything else (not JSON, another top-level shape, a value of the wrong kind, a
// key in both, another member) makes the file damaged, and so does anything under the file's name
// that is not a regular file (a link, a FIFO, a folder) or a file over kMaxFileBytes: it is logged,
// moved aside to "<file>.damaged" and the store starts empty. The file is never read in a way that
// could wait (see ReadFileBounded).
//
// A file that is there but cannot be read (no read permission) is the player's all the same: it
// is never written over. The store then starts empty in memory, says so once, and keeps every
// change; as soon as the file can be read again, its values come back with those changes made over
// them and writing resumes (see FlushIfChanged).
//
// A key holds either an int or a string; setting the other kind replaces it. The functions are
// meant for the main thread but are guarded, so a call from another thread is safe.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zb {

class Prefs {
public:
    /// The largest store file read; a bigger one is damaged.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

    /// How the store treats its file.
    enum class Access {
        kReadWrite,  ///< the game's own store: changes are written, a damaged file is moved aside
        kReadOnly,   ///< an inspection: the file and its folder are never changed
    };

    /// Opens the store's file and loads it, replacing what the store held (pending changes of an
    /// earlier file are flushed to that file first). A missing file gives an empty store. A damaged
    /// file is logged, moved aside to "<file>.damaged" (replacing an older one; left in place with
    /// kReadOnly) and the store starts empty. A file that cannot be read is logged, kept, and the
    /// store starts empty in memory with FileUnreadable() true.
    ///
    /// \param file the store's file (the app passes the data folder's "preferences.json").
    /// \param access kReadOnly for a reader that must change nothing (`save show`).
    static void Open(std::filesystem::path file, Access access = Access::kReadWrite);

    /// True while the open file exists but could not be read: the values in memory are then not
    /// the player's (a key missing here may well be in the file), and nothing is written.
    static bool FileUnreadable();

    /// Flushes pending changes (see FlushIfChanged), then forgets the file and every value.
    static void Close();

    /// Returns true when `key` holds an int or a string.
    static bool HasKey(std::string_view key);

    /// Returns the int under `key`, or `fallback` when the key is missing or holds a string.
    static int GetInt(std::string_view key, int fallback = 0);

    /// Returns the string under `key`, or `fallback` when the key is missing or holds an int.
    static std::string GetString(std::string_view key, std::string fallback = "");

    /// Stores `value` under `key`, replacing whatever the key held.
    static void SetInt(std::string_view key, int value);

    /// Stores `value` under `key`, replacing whatever the key held.
    static void SetString(std::string_view key, std::string value);

    /// Removes `key`; nothing happens when it is missing.
    static void DeleteKey(std::string_view key);

    /// Removes every key.
    static void DeleteAll();

    /// Writes the file atomically when a value changed since the last successful write. Called by the
    /// frame loop at the end of every frame.
    ///
    /// While FileUnreadable(), the file is first read again: when it still cannot be read nothing is
    /// written; once it can, its values are taken back, the changes made meanwhile are made over
    /// them in their order, and the result is written. With Access::kReadOnly nothing is written.
    ///
    /// \returns true when nothing was pending, no file is open (the store then lives in memory only),
    ///          the store is read-only, or the write succeeded; false when the write failed or the
    ///          file still cannot be read: the values stay in memory and the next call tries again. The first failure of a run of failures is logged as an
    ///          error (the same failure is not logged again every frame), and the write that
    ///          succeeds after it is logged as a plain line.
    static bool FlushIfChanged();

    /// Returns every key with its value (an integer or a string) as one flat JSON object.
    static nlohmann::json Snapshot();
};

}  // namespace zb
