#pragma once
// The persistent data folder: the one folder where the game keeps what survives a restart.
//
// Files in it are addressed by a plain file name ("Moedas", or "/Moedas" with one leading slash,
// as the game's save names are written). Every write replaces the file atomically: the bytes go to
// a temporary file in the same folder, are flushed to disk, and the temporary file is renamed over
// the old one, so a reader (or the next start after a crash or power cut) sees either the whole old
// file or the whole new one, never a mix.
//
// All functions are meant for the main thread; the root is guarded, so a call from another thread
// is safe but sees whatever root is set at that moment.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

/// Replaces `path` with `bytes` atomically: writes "<folder>/.<file name>.tmp", flushes it to disk,
/// renames it over `path`, then flushes the folder so the rename itself is durable. Missing parent
/// folders are created. A temporary file left over by an earlier crash is simply overwritten.
///
/// \param path the file to replace (it need not exist yet).
/// \param bytes the whole new content.
/// \param error when not null, receives a sentence saying what failed.
/// \returns true when the new content is in place. On false the old file (if any) is untouched and
///          the temporary file removed; the one exception is a failure to flush the folder after the
///          rename, where the new content is in place but may not yet be on disk.
bool WriteFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string* error);

class DataFolder {
public:
    /// Sets the folder (`--data-dir`, tests). It is created on the first write, not here. An empty
    /// path goes back to the default folder, worked out again from the environment.
    static void SetRoot(std::filesystem::path root);

    /// Returns the folder: the one set by SetRoot, else "$XDG_DATA_HOME/zubiru" when that variable
    /// holds an absolute path, else "$HOME/.local/share/zubiru" (else "zubiru-data" in the working
    /// folder when neither variable is set).
    static std::filesystem::path Root();

    /// Returns the full path of the file `name` inside the root.
    ///
    /// \param name a plain file name, optionally with one leading "/" ("/Moedas" and "Moedas" are the
    ///             same file).
    /// \returns the path, or no value (with an error logged) when the name is empty, ".", "..", or holds
    ///          a "/" other than the leading one or a NUL: such a name could leave the folder.
    static std::optional<std::filesystem::path> Path(std::string_view name);

    /// Returns true when `name` is a regular file in the root; false when it is missing or the name
    /// is refused.
    static bool Exists(std::string_view name);

    /// Reads the whole file.
    ///
    /// \returns the bytes; no value when the file is missing (normal, nothing is logged), the name
    ///          is refused, or the file cannot be read (an error is logged).
    static std::optional<std::vector<std::uint8_t>> Read(std::string_view name);

    /// Replaces the file with `bytes` atomically (see WriteFileAtomic), creating the root if needed.
    ///
    /// \returns true when the new content is in place; false (error logged, old file intact) when
    ///          the name is refused or the write failed.
    static bool WriteAtomic(std::string_view name, std::span<const std::uint8_t> bytes);

    /// Deletes the file. Deleting a file that does not exist is not an error.
    ///
    /// \returns true when the file is gone; false (error logged) when the name is refused or the
    ///          file exists and cannot be deleted.
    static bool Remove(std::string_view name);

    /// Name of the folder inside the root that holds files set aside as damaged.
    static constexpr const char* kSetAsideFolder = "damaged";

    /// Moves a file that exists but cannot be used out of the way, keeping its bytes: into the
    /// folder kSetAsideFolder of the root, under its own name, a dot and the device's UTC time
    /// ("damaged/Moedas.20261225T142941Z"; "-2", "-3", ... are added when that name is taken).
    /// Logs one error line naming the file, `why`, and where it went. Nothing else is touched, and
    /// from then on the file is simply missing.
    ///
    /// \param name the file, as for Path.
    /// \param why a few words on what is wrong with it (shown in the log line).
    /// \returns the file's new path; no value (error logged, the file left where it is) when the name
    ///          is refused, the file is missing, or it cannot be moved.
    static std::optional<std::filesystem::path> SetAside(std::string_view name, std::string_view why);

    /// Returns the names of the regular files in the root, sorted, without the leading "/" and
    /// without temporary files of unfinished writes. Empty when the root does not exist.
    static std::vector<std::string> List();
};

}  // namespace zb
