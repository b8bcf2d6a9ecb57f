/*
 * Does the disk work of the data folder. A save goes to a hidden temporary file, is flushed and
 * then renamed over its target, so a reader meets either the old bytes or the new ones, whole. The
 * DataFolder methods that take a name turn it into a path through Path, which refuses names that
 * would lead out of the folder, and the free functions below them accept any path. The root is
 * resolved on first use and shared behind a mutex. DataFolderLock keeps a second game out and
 * sweeps up leftover temporaries, so it has to be acquired before any save begins.
 */
#include "platform/storage/DataFolder.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb {
namespace {

// NewTempPathFor builds names from this pair and IsTempName knows leftovers by it, so the two must
// change together.
constexpr const char* kTempPrefix = ".";
constexpr const char* kTempSuffix = ".tmp";
// The rename carries this mode over to the finished file, so a save ends up readable by its owner
// only, whatever mode the replaced file had.
constexpr mode_t kFileMode = 0600;
// A clash with a name already taken means something was planted there (64 random bits do not
// collide by chance); a few new names get past it, then the write fails.
constexpr int kTempNameTries = 8;

std::mutex gRootMutex;
// Empty until Root is first called, and again after SetRoot with an empty path.
std::optional<std::filesystem::path> gRoot;

std::string ErrnoText(int code) { return std::error_code(code, std::generic_category()).message(); }

// The temporary sits beside its target because a rename cannot cross file systems. "save.dat"
// becomes something like ".save.dat.0123456789abcdef.tmp"; the 16 digits and the terminator fill
// `hex` exactly.
std::filesystem::path NewTempPathFor(const std::filesystem::path& path) {
    std::random_device random;
    const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    return path.parent_path() / (kTempPrefix + path.filename().string() + "." + hex + kTempSuffix);
}

// Prefix and suffix take 5 characters, so "..tmp" does not count but ".a.tmp" does. A real save
// must not bear such a name: List hides it and Acquire deletes it.
bool IsTempName(std::string_view name) {
    return name.size() > 5 && name.starts_with(kTempPrefix) && name.ends_with(kTempSuffix);
}

// Retries on EINTR and partial writes.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    // A write may take less than it was given: after 4096 of 10000 bytes the next call starts at
    // 4096 with 5904 left. An empty span writes nothing and succeeds. On failure errno is left for
    // the caller to report.
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Always returns false, so a failing function can set the message and return in one statement; a
// null `error` drops the text.
bool SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

// Root calls this with gRootMutex held, so nothing here may call Root or SetRoot, which would lock
// it a second time.
std::filesystem::path DefaultRoot() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg != '\0' && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / "zubiru";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::filesystem::path(home) / ".local" / "share" / "zubiru";
    Log::Error("data folder: neither XDG_DATA_HOME nor HOME is set; using zubiru-data in the working folder");
    return std::filesystem::path("zubiru-data");
}

// Fault injection for the crash tests (see DataFolder::ExitAfterChanges).
std::atomic<long> gExitAfter{[] {
    // Read once, when the program's statics are set up. Text that is not a number gives 0, which
    // leaves the limit off.
    const char* text = std::getenv("ZUBIRU_EXIT_AFTER_CHANGES");
    return text != nullptr ? std::strtol(text, nullptr, 10) : 0L;
}()};
std::atomic<long> gChanges{0};
// Counts every change, whereas gChanges advances only while a limit is set.
std::atomic<std::uint64_t> gChangesMade{0};

// Called right after a save's rename or a Remove's unlink has taken effect. With a limit of 3 the
// third change ends the process by SIGKILL, so no destructor or exit handler gets to tidy up, much
// as in a real crash.
void CountChange() {
    gChangesMade.fetch_add(1, std::memory_order_relaxed);
    const long limit = gExitAfter.load(std::memory_order_relaxed);
    if (limit > 0 && ++gChanges == limit) ::kill(::getpid(), SIGKILL);
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string* error,
                     MissingFolders missing) {
    if (path.filename().empty()) return SetError(error, "no file name in " + path.string());
    std::filesystem::path folder = path.parent_path();
    // A bare "save.dat" has an empty parent path, which could not be opened for the flush at the
    // end.
    if (folder.empty()) folder = ".";
    // O_CREAT with O_EXCL fails on any name already there, even a dangling link, so the bytes
    // never go through something that was put in the way.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    std::filesystem::path temp;
    int fd = -1;
    bool madeFolder = false;
    // A taken name or an interrupted open uses up one try and gets a new name. A missing folder is
    // created at most once, and any other error ends the loop with errno still set for the message
    // below.
    for (int attempt = 0; fd < 0 && attempt < kTempNameTries; ++attempt) {
        temp = NewTempPathFor(path);
        fd = ::open(temp.c_str(), kFlags, kFileMode);
        if (fd >= 0 || errno == EEXIST || errno == EINTR) continue;
        if (errno != ENOENT || missing == MissingFolders::kFail || madeFolder) break;
        // The folder does not exist yet (the first save of a new data folder).
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return SetError(error, "cannot create folder " + folder.string() + ": " + ec.message());
        madeFolder = true;
    }
    if (fd < 0) return SetError(error, "cannot create " + temp.string() + ": " + ErrnoText(errno));
    // errno is saved first because close and unlink may overwrite it.
    auto abandon = [&](const std::string& what) {
        int code = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return SetError(error, what + " " + temp.string() + ": " + ErrnoText(code));
    };
    if (!WriteAll(fd, bytes)) return abandon("cannot write");
    // Has to come before the rename: otherwise a power cut could leave the final name pointing at
    // data that never reached the disk.
    if (::fsync(fd) != 0) return abandon("cannot flush");
    // Some file systems report a failed write only at close, so the result counts. `fd` is cleared
    // before the check so that abandon does not close the same number twice.
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon("cannot close");
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return SetError(error, "cannot rename " + temp.string() + " to " + path.string() + ": " + ErrnoText(code));
    }
    CountChange();

    // The rename changes the folder, which needs a flush of its own. A failure from here on
    // returns false although the new bytes already stand at `path`.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return SetError(error, "cannot open folder " + folder.string() + ": " + ErrnoText(errno));
    // Some file systems cannot flush a folder; the rename is then as durable as they make it.
    bool synced = ::fsync(dir) == 0 || errno == EINVAL || errno == ENOTSUP;
    int code = errno;
    ::close(dir);
    if (!synced) return SetError(error, "cannot flush folder " + folder.string() + ": " + ErrnoText(code));
    return true;
}

// Checks kind and size twice: by name before the open, then on the descriptor, since the name can
// change hands in between and the descriptor is what gets read. `bytes` is filled for kRead only.
FileRead ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes, Links links) {
    auto refuse = [](ReadStatus status, std::string why) { return FileRead{status, {}, std::move(why)}; };
    auto kind = [](mode_t mode) -> std::string {
        if (S_ISLNK(mode)) return "it is a symbolic link";
        if (S_ISDIR(mode)) return "it is a folder";
        if (S_ISFIFO(mode)) return "it is a FIFO";
        if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
        if (S_ISSOCK(mode)) return "it is a socket";
        return "it is not a regular file";
    };
    auto tooLarge = [&](std::uint64_t size) {
        return refuse(ReadStatus::kDamaged, "it holds " + std::to_string(size) + " bytes, more than the " +
                                                std::to_string(maxBytes) + " allowed");
    };
    // Look before opening: opening a FIFO or a device may wait or do something by itself.
    struct stat info {};
    const bool follow = links == Links::kFollow;
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        // ENOTDIR means that a part of the path is itself a file, so nothing can exist below it;
        // that counts as missing.
        if (errno == ENOENT || errno == ENOTDIR) return refuse(ReadStatus::kMissing, "");
        return refuse(ReadStatus::kUnreadable, ErrnoText(errno));
    }
    if (!S_ISREG(info.st_mode)) return refuse(ReadStatus::kDamaged, kind(info.st_mode));
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return tooLarge(static_cast<std::uint64_t>(info.st_size));

    // O_NONBLOCK keeps the open from waiting if a FIFO took the name after the look; the fstat
    // below then refuses it.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // Something else took the name between the look and the open.
        if (errno == ELOOP) return refuse(ReadStatus::kDamaged, "it is a symbolic link");
        if (errno == ENOENT) return refuse(ReadStatus::kMissing, "");
        return refuse(ReadStatus::kUnreadable, ErrnoText(errno));
    }
    // Closes the descriptor on each of the returns below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &info) != 0) return refuse(ReadStatus::kUnreadable, ErrnoText(errno));
    if (!S_ISREG(info.st_mode)) return refuse(ReadStatus::kDamaged, kind(info.st_mode));
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return tooLarge(static_cast<std::uint64_t>(info.st_size));

    FileRead read{ReadStatus::kRead, {}, ""};
    // One byte more than allowed tells a file that grew past the limit since it was looked at.
    read.bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), maxBytes) + 1);
    std::size_t done = 0;
    for (;;) {
        // With a limit of 100, a file of 10 bytes gets a buffer of 11, and the read after the
        // tenth byte returns 0 and ends the loop. If the file grew, the buffer goes to 23, 47, 95
        // and then 101; filling all 101 means the limit is passed. A size reported as 0 starts
        // from 1 byte and grows the same way.
        if (done == read.bytes.size()) {
            if (done > maxBytes) return tooLarge(done);
            read.bytes.resize(std::min(done * 2 + 1, maxBytes + 1));
        }
        ssize_t n = ::read(fd, read.bytes.data() + done, read.bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return refuse(ReadStatus::kUnreadable, ErrnoText(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Cuts off the spare room, so `bytes` holds exactly what was read.
    read.bytes.resize(done);
    return read;
}

std::uint64_t DataFolder::ChangesMade() { return gChangesMade.load(std::memory_order_relaxed); }

// The count restarts, so `k` is measured from this call: 2 makes the second change from now the
// last. Zero or less turns the limit off.
void DataFolder::ExitAfterChanges(long k) {
    gChanges = 0;
    gExitAfter = k;
}

// An empty path drops the stored root, and the next Root call reads the environment again. The
// folder is not created here.
void DataFolder::SetRoot(std::filesystem::path root) {
    std::lock_guard lock(gRootMutex);
    if (root.empty()) {
        gRoot.reset();
    } else {
        gRoot = std::move(root);
    }
}

// Returns a copy because another thread may replace the stored root once the lock is gone. The
// default is worked out once, so later changes to the environment go unnoticed.
std::filesystem::path DataFolder::Root() {
    std::lock_guard lock(gRootMutex);
    if (!gRoot) gRoot = DefaultRoot();
    return *gRoot;
}

// One leading slash is dropped, so "/save.dat" and "save.dat" name the same file. "//save.dat" and
// "a/b" still hold a slash and are refused, as are "." and "..".
std::optional<std::filesystem::path> DataFolder::Path(std::string_view name) {
    std::string_view file = name;
    if (file.starts_with('/')) file.remove_prefix(1);
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string_view::npos ||
        file.find('\0') != std::string_view::npos) {
        Log::Error("data folder: refused file name \"" + std::string(name.substr(0, name.find('\0'))) +
                   "\": not a plain file name");
        return std::nullopt;
    }
    return Root() / std::filesystem::path(std::string(file));
}

// lstat looks at the name itself, so a dangling link or a folder counts as existing. Any failure,
// not just absence, gives false.
bool DataFolder::Exists(std::string_view name) {
    std::optional<std::filesystem::path> path = Path(name);
    if (!path) return false;
    struct stat info {};
    return ::lstat(path->c_str(), &info) == 0;
}

// Hands the status and reason back where Read logs them, so a caller can tell a missing file from
// a damaged one.
FileRead DataFolder::ReadFile(std::string_view name, std::size_t maxBytes) {
    std::optional<std::filesystem::path> path = Path(name);
    if (!path) return {ReadStatus::kUnreadable, {}, "the name is refused"};
    return ReadFileBounded(*path, maxBytes);
}

std::optional<std::vector<std::uint8_t>> DataFolder::Read(std::string_view name, std::size_t maxBytes) {
    std::optional<std::filesystem::path> path = Path(name);
    if (!path) return std::nullopt;
    FileRead read = ReadFileBounded(*path, maxBytes);
    switch (read.status) {
    // The explicit move is needed because a member of a local is not moved on return by itself;
    // without it the whole buffer would be copied.
    case ReadStatus::kRead: return std::move(read.bytes);
    case ReadStatus::kMissing: return std::nullopt;
    case ReadStatus::kDamaged:
    case ReadStatus::kUnreadable: break;
    }
    Log::Error("data folder: cannot read " + path->string() + ": " + read.error);
    return std::nullopt;
}

// False does not prove that the old content is still there, since the folder flush after the
// rename can fail too.
bool DataFolder::WriteAtomic(std::string_view name, std::span<const std::uint8_t> bytes) {
    std::optional<std::filesystem::path> path = Path(name);
    if (!path) return false;
    std::string error;
    if (!WriteFileAtomic(*path, bytes, &error)) {
        Log::Error("data folder: cannot save " + path->filename().string() + ": " + error);
        return false;
    }
    return true;
}

namespace {

/// "20261225T142941Z": the UTC time in a form that is a plain file name everywhere.
std::string StampOf(Clock::TimePoint t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

/// Renames without ever replacing what is already at `to`.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifndef __EMSCRIPTEN__  // the browser's file system has no such flag, and no other writer
    // The kernel checks and renames in one step here. Only EINVAL and ENOSYS, the signs that the
    // flag is not supported, lead to the fallback; other errors reach the caller through errno.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A file system without the flag: the name was free a moment ago, which is what we have.
    std::error_code ec;
    // symlink_status does not follow links, so a dangling one counts as taken. errno is set by
    // hand to make this path look to SetAside like the one above.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

// Moves a damaged file away instead of deleting it: its bytes are kept and its name is free for a
// new save.
std::optional<std::filesystem::path> DataFolder::SetAside(std::string_view name, std::string_view why) {
    std::optional<std::filesystem::path> path = Path(name);
    if (!path) return std::nullopt;
    const std::string file = path->filename().string();
    const std::filesystem::path folder = path->parent_path() / kSetAsideFolder;
    auto fail = [&](const std::string& what) -> std::optional<std::filesystem::path> {
        Log::Error("data folder: " + file + " is damaged (" + std::string(why) + ") and cannot be set aside: " + what);
        return std::nullopt;
    };
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot make " + folder.string() + ": " + ErrnoText(errno));
    const std::string base = file + "." + StampOf(Clock::NowUtc());
    constexpr int kMaxTries = 1000;
    // Files set aside within the same second share a stamp, so the second becomes
    // "save.dat.20261225T142941Z-2" and the next ends in "-3".
    for (int n = 1; n <= kMaxTries; ++n) {
        std::filesystem::path to = folder / (n == 1 ? base : base + "-" + std::to_string(n));
        if (RenameNoReplace(*path, to)) {
            Log::Error("data folder: " + file + " is damaged (" + std::string(why) + "); set aside as " +
                       std::string(kSetAsideFolder) + "/" + to.filename().string());
            return to;
        }
        // Only a taken name is worth another try; any other error would come back for every
        // number.
        if (errno != EEXIST && errno != ENOTEMPTY) return fail(ErrnoText(errno));
    }
    return fail("no free name in " + folder.string());
}

// A file that is already gone is a success but not a change, so it is not counted.
bool DataFolder::Remove(std::string_view name) {
    std::optional<std::filesystem::path> path = Path(name);
    if (!path) return false;
    if (::unlink(path->c_str()) != 0) {
        if (errno == ENOENT) return true;
        Log::Error("data folder: cannot delete " + path->string() + ": " + ErrnoText(errno));
        return false;
    }
    CountChange();
    return true;
}

std::vector<std::string> DataFolder::List() {
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path root = Root();
    std::filesystem::directory_iterator it(root, ec);
    if (ec) {
        if (ec != std::errc::no_such_file_or_directory) {
            Log::Error("data folder: cannot list " + root.string() + ": " + ec.message());
        }
        return names;
    }
    // A failed increment also makes `it` the end iterator, so the loop can stop with `ec` set. The
    // names gathered so far are still returned, after one logged line.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (!IsTempName(name)) names.push_back(std::move(name));
    }
    if (ec) Log::Error("data folder: cannot list " + root.string() + ": " + ec.message());
    // A folder is walked in no particular order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

DataFolderLock::~DataFolderLock() { Release(); }

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    // Without this test a self-move would release the lock it is meant to keep.
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Gives up any lock already held first, so even a failed call leaves the earlier one released.
// flock belongs to the open file, so a second DataFolderLock in the same process gets kBusy as
// well.
DataFolderLock::Outcome DataFolderLock::Acquire(const std::filesystem::path& folder, std::string& error) {
    Release();
    const std::filesystem::path file = folder / kFileName;
    // Opened for reading only and never written: a lock file that is a hard link to a file
    // elsewhere is locked, not changed. A FIFO there does not make the open wait.
    int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        error = "cannot open the lock file " + file.string() + ": " + ErrnoText(errno);
        return Outcome::kFailed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "the lock file " + file.string() + " is not a regular file";
        ::close(fd);
        return Outcome::kFailed;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            error = "another game is using the data folder " + folder.string();
            return Outcome::kBusy;
        }
        error = "cannot lock the data folder " + folder.string() + ": " + ErrnoText(code);
        return Outcome::kFailed;
    }
    fd_ = fd;

    std::error_code ec;
    // The lock is held by now, so a temporary found here is a leftover of a game that died while
    // saving. The sweep is best effort: a listing error ends it and the outcome stays kHeld.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        const std::filesystem::file_type type = it->symlink_status(typeError).type();
        // unlink removes the name only: a planted link takes nothing with it.
        if (IsTempName(name) && (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::symlink))
            ::unlink(it->path().c_str());
    }
    return Outcome::kHeld;
}

// Does nothing when no lock is held, so it may be called repeatedly. The lock file stays in place:
// were it deleted, two games could each lock a different file under the same name.
void DataFolderLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor of the open file lets the lock go
    fd_ = -1;
}

}  // namespace zb
