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
// key in both, another member) makes the file damaged: it is logged, moved aside to "<file>.damaged"
// and the store starts empty.
//
// A key holds either an int or a string; setting the other kind replaces it. The functions are
// meant for the main thread but are guarded, so a call from another thread is safe.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zb {

class Prefs {
public:
    /// Opens the store's file and loads it, replacing what the store held (pending changes of an
    /// earlier file are flushed to that file first). A missing file gives an empty store. A damaged
    /// file is logged, moved aside to "<file>.damaged" (replacing an older one) and the store starts
    /// empty; an unreadable file is logged, left in place, and the store starts empty.
    ///
    /// \param file the store's file (the app passes the data folder's "preferences.json").
    static void Open(std::filesystem::path file);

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
    /// \returns true when nothing was pending, no file is open (the store then lives in memory only),
    ///          or the write succeeded; false when the write failed: the values stay in memory and
    ///          the next call tries again. The first failure of a run of failures is logged as an
    ///          error (the same failure is not logged again every frame), and the write that
    ///          succeeds after it is logged as a plain line.
    static bool FlushIfChanged();

    /// Returns every key with its value (an integer or a string) as one flat JSON object.
    static nlohmann::json Snapshot();
};

}  // namespace zb
