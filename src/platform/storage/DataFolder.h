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
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

/// The largest save file the data folder reads: save files are tens of bytes, so anything bigger
/// is damage, refused by its size before a byte of it is read.
inline constexpr std::size_t kMaxSaveFileBytes = 64 * 1024;

/// Whether a missing parent folder of a file being written is created or makes the write fail.
enum class MissingFolders { kCreate, kFail };

/// Replaces `path` with `bytes` atomically: writes a temporary file "<folder>/.<file name>.<random
/// hex>.tmp", flushes it to disk, renames it over `path`, then flushes the folder so the rename
/// itself is durable. The temporary file is always a new file of a new name, created exclusively
/// with mode 0600 and without following links (O_CREAT|O_EXCL|O_NOFOLLOW): whatever stands in the
/// folder already, a hard link or a symbolic link to a file elsewhere included, is never opened or
/// written through. The new file keeps that mode 0600.
///
/// \param path the file to replace (it need not exist yet).
/// \param bytes the whole new content.
/// \param error when not null, receives a sentence saying what failed.
/// \param missing whether missing parent folders are created (the default) or make the write fail.
/// \returns true when the new content is in place. On false the old file (if any) is untouched and
///          the temporary file removed; the one exception is a failure to flush the folder after the
///          rename, where the new content is in place but may not yet be on disk.
bool WriteFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string* error,
                     MissingFolders missing = MissingFolders::kCreate);

/// What a bounded read found.
enum class ReadStatus {
    kRead,        ///< the whole file is in `bytes`
    kMissing,     ///< nothing stands under that name
    kDamaged,     ///< something stands there that is not a regular file (a link, a folder, a FIFO, a
                  ///< device, a socket), or a regular file over the size limit
    kUnreadable,  ///< a regular file that cannot be opened or read (no permission, an I/O error)
};

/// Whether the last part of a path may be a symbolic link.
enum class Links { kRefuse, kFollow };

/// The outcome of ReadFileBounded.
struct FileRead {
    ReadStatus status = ReadStatus::kMissing;
    std::vector<std::uint8_t> bytes;  ///< the whole file when status is kRead
    std::string error;                ///< a sentence saying why, for kDamaged and kUnreadable
};

/// Reads a whole file, never blocking and never reading more than `maxBytes`: the name is looked at
/// first and only a regular file is opened (O_NONBLOCK, and O_NOFOLLOW unless links are followed),
/// then checked again on the open file, so a FIFO, a device or a folder put in its place is refused
/// without a wait; a file over `maxBytes` is refused by its size before it is read, and one that
/// grows past it while being read is refused too. Nothing is logged.
///
/// \param path the file.
/// \param maxBytes the largest size accepted.
/// \param links kRefuse (the default) treats a symbolic link as damage; kFollow reads what it points at.
/// \returns the status, the bytes when read, and the reason otherwise.
FileRead ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes, Links links = Links::kRefuse);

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

    /// Returns true when anything stands under `name` in the root: a file, or something that is not
    /// one (a folder, a link, a FIFO), which a read refuses as damaged. False when nothing is there
    /// or the name is refused.
    static bool Exists(std::string_view name);

    /// Reads the whole file, bounded and without blocking (see ReadFileBounded; links are refused).
    ///
    /// \param name the file, as for Path.
    /// \param maxBytes the largest size accepted.
    /// \returns the bytes; no value when the file is missing (normal, nothing is logged), the name
    ///          is refused, or the file is damaged or cannot be read (an error is logged, and Exists
    ///          then answers true).
    static std::optional<std::vector<std::uint8_t>> Read(std::string_view name, std::size_t maxBytes = kMaxSaveFileBytes);

    /// As Read, but tells apart a missing file, a damaged one and one that cannot be read, and logs
    /// nothing: for callers that act on the difference.
    static FileRead ReadFile(std::string_view name, std::size_t maxBytes = kMaxSaveFileBytes);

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

    /// For crash tests only: the process kills itself with SIGKILL right after its `k`-th change to a
    /// folder from now on (a file replaced by WriteFileAtomic, or one deleted by Remove), so a test
    /// can end it between any two writes of an operation. 0 turns it off (the game's case). The
    /// environment variable ZUBIRU_EXIT_AFTER_CHANGES=k sets it from the start of the process.
    static void ExitAfterChanges(long k);

    /// Changes this process has made to files so far (each file replaced by WriteFileAtomic and
    /// each one deleted by Remove, in any folder). Lets a backend that keeps the files elsewhere
    /// (the browser's storage) notice that something is waiting to be stored.
    static std::uint64_t ChangesMade();

    /// Returns the names of the regular files in the root, sorted, without the leading "/" and
    /// without temporary files of unfinished writes. Empty when the root does not exist.
    static std::vector<std::string> List();
};

/// One running game's exclusive hold on a data folder, so that two games never write the same
/// files at once. It is an advisory lock (flock) on the file ".lock" in the folder: every holder,
/// in this process or another, is refused while one holds it, and it is let go when the holder is
/// destroyed or its process ends in any way, a crash included. Readers that change nothing (`save
/// show`) do not take it.
class DataFolderLock {
public:
    /// The name of the lock file in the folder.
    static constexpr const char* kFileName = ".lock";

    enum class Outcome {
        kHeld,    ///< this object holds the folder now
        kBusy,    ///< another holder has it
        kFailed,  ///< the lock file cannot be made or opened
    };

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    /// Tries once to take the lock of `folder`, without waiting; the folder must exist. Once held,
    /// the temporary files that unfinished writes of earlier runs left in the folder are removed
    /// (nobody else can be writing them now). What was held before is let go first.
    ///
    /// \param folder the data folder.
    /// \param error receives a sentence for kBusy and kFailed.
    /// \returns what happened.
    Outcome Acquire(const std::filesystem::path& folder, std::string& error);

    /// Lets the lock go; nothing happens when none is held.
    void Release();

    /// True while the lock is held.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace zb
