/*
 * Tests the storage layer that keeps small save files in one folder: name checks, atomic
 * replacement, bounded reads, the choice of the root folder and the lock on it. DataFolder is a
 * set of static functions over one process-wide root, so the fixture points that root into a
 * temporary folder and resets it after each test. The tests build hostile or broken states
 * directly on disk, with FIFOs, links, sparse files and permissions, then check the result, the
 * log and what is left in the folder. LogRecorder is created just before the calls whose errors
 * are to be counted.
 */
#include "platform/storage/DataFolder.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using zb::DataFolder;
using zb::test::LogRecorder;
using zb::test::ReadText;
using zb::test::TempFolder;
using zb::test::WriteText;

// Copies the characters only, with no terminating NUL, so an empty text gives an empty vector.
std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Gives each test its own root below a fresh temporary folder. The root itself is not created
// here: tests that place files by hand must create it first, while WriteAtomic does so on its own.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override { DataFolder::SetRoot(temp.path() / "data"); }
    // Runs before the temp member is destroyed, so the shared root never points at a folder that
    // is already gone.
    void TearDown() override { DataFolder::SetRoot({}); }

    std::filesystem::path Root() const { return temp.path() / "data"; }

    TempFolder temp;
};

TEST_F(DataFolderTest, PlainNamesWithOrWithoutLeadingSlashMapIntoTheRoot) {
    EXPECT_EQ(DataFolder::Path("/Moedas"), Root() / "Moedas");
    EXPECT_EQ(DataFolder::Path("Moedas"), Root() / "Moedas");
    EXPECT_EQ(DataFolder::Path("/DadosSkins12"), Root() / "DadosSkins12");
    EXPECT_EQ(DataFolder::Path("preferences.json"), Root() / "preferences.json");
}

TEST_F(DataFolderTest, NamesThatCouldLeaveTheFolderAreRefusedAndLogged) {
    using namespace std::string_view_literals;
    // The sv suffix matters for the last name: it keeps the NUL and the three characters after it
    // in the view, where a plain literal would end at "Moe". Just one leading slash is dropped, so
    // "//Moedas" still holds a slash and is refused.
    for (std::string_view name : {""sv, "/"sv, "."sv, "/."sv, ".."sv, "/.."sv, "//Moedas"sv, "a/b"sv, "../Moedas"sv,
                                  "/a/../../etc"sv, "Moe\0das"sv}) {
        SCOPED_TRACE(std::string(name));
        LogRecorder log;
        EXPECT_FALSE(DataFolder::Path(name));
        EXPECT_FALSE(DataFolder::WriteAtomic(name, BytesOf("x")));
        EXPECT_FALSE(DataFolder::Read(name));
        EXPECT_FALSE(DataFolder::Remove(name));
        EXPECT_FALSE(DataFolder::Exists(name));
        // The recorder is new for each name, so every refused name must have logged something
        // itself.
        EXPECT_FALSE(log.errors.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "x"));
    // A refused write must stop before the step that creates the root.
    EXPECT_FALSE(std::filesystem::exists(Root()));
}

TEST_F(DataFolderTest, WriteCreatesTheRootAndReplacesTheWholeFile) {
    EXPECT_FALSE(DataFolder::Exists("/Moedas"));
    EXPECT_FALSE(DataFolder::Read("/Moedas"));
    // Listing a root that does not exist yet gives an empty list instead of failing.
    EXPECT_TRUE(DataFolder::List().empty());

    ASSERT_TRUE(DataFolder::WriteAtomic("/Moedas", BytesOf("a longer first content")));
    EXPECT_TRUE(std::filesystem::is_directory(Root()));
    // Shorter than the first content on purpose: a write over the old bytes in place would leave
    // the tail of "a longer first content" behind.
    ASSERT_TRUE(DataFolder::WriteAtomic("Moedas", BytesOf("short")));
    EXPECT_TRUE(DataFolder::Exists("/Moedas"));
    EXPECT_EQ(DataFolder::Read("/Moedas"), BytesOf("short"));

    ASSERT_TRUE(DataFolder::WriteAtomic("/Fase3", {}));
    // An empty file reads as an empty vector, which differs from the missing value that Read gives
    // for an absent file.
    EXPECT_EQ(DataFolder::Read("/Fase3"), std::vector<std::uint8_t>{});
    // Names come back without the leading slash and in name order, though Moedas was written
    // first.
    EXPECT_EQ(DataFolder::List(), (std::vector<std::string>{"Fase3", "Moedas"}));
}

TEST_F(DataFolderTest, RemoveDeletesAndAMissingFileIsNoError) {
    ASSERT_TRUE(DataFolder::WriteAtomic("/Diamante", BytesOf("5")));
    EXPECT_TRUE(DataFolder::Remove("/Diamante"));
    EXPECT_FALSE(DataFolder::Exists("/Diamante"));
    LogRecorder log;
    // The second removal finds nothing, which counts as success and logs no error, so callers need
    // no Exists check before it.
    EXPECT_TRUE(DataFolder::Remove("/Diamante"));
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(DataFolderTest, CrashBetweenWriteAndRenameLeavesTheOldFileReadable) {
    ASSERT_TRUE(DataFolder::WriteAtomic("/Energia", BytesOf("old")));
    // What a crash after writing the temporary file and before the rename leaves behind.
    const std::filesystem::path leftover = Root() / ".Energia.5f3a9c0e12d4b7a6.tmp";
    WriteText(leftover, "half a new fi");

    EXPECT_EQ(DataFolder::Read("/Energia"), BytesOf("old"));
    // The leftover is in the folder but is not listed, so it cannot be taken for a save.
    EXPECT_EQ(DataFolder::List(), std::vector<std::string>{"Energia"});

    ASSERT_TRUE(DataFolder::WriteAtomic("/Energia", BytesOf("new")));
    EXPECT_EQ(DataFolder::Read("/Energia"), BytesOf("new"));
    EXPECT_EQ(ReadText(leftover), "half a new fi") << "a write never reuses another write's file";

    // The next start takes the folder's lock, and with it clears what unfinished writes left.
    zb::DataFolderLock lock;
    std::string error;
    // The leftover may be cleared at this point because holding the lock means that no other
    // holder is in the middle of a write.
    ASSERT_EQ(lock.Acquire(Root(), error), zb::DataFolderLock::Outcome::kHeld) << error;
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(DataFolder::Read("/Energia"), BytesOf("new"));
}

TEST_F(DataFolderTest, FailedWriteInAnUnwritableFolderKeepsTheOldFileAndLogs) {
    if (zb::test::RunningAsRoot()) GTEST_SKIP() << "permissions do not stop the superuser";
    ASSERT_TRUE(DataFolder::WriteAtomic("/Moedas", BytesOf("old")));
    // Permission is taken from the folder, not from the file: creating a temporary file or
    // renaming it needs write access to the folder that holds the names.
    ASSERT_EQ(::chmod(Root().c_str(), 0555), 0);
    LogRecorder log;
    EXPECT_FALSE(DataFolder::WriteAtomic("/Moedas", BytesOf("new")));
    ::chmod(Root().c_str(), 0755);
    EXPECT_EQ(DataFolder::Read("/Moedas"), BytesOf("old"));
    // Exactly one message for one failed write, and it has to name the file.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("Moedas"), std::string::npos) << log.errors[0];
}

// The names in the folder, temporary files included.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to be comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DataFolderTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // Fails for every user, the superuser too: the rename cannot replace a folder.
    ASSERT_TRUE(DataFolder::WriteAtomic("/Moedas", BytesOf("old")));
    // The folder is not empty, and a rename of a plain file onto a folder fails, so the write gets
    // as far as its last step and must then clean up after itself.
    std::filesystem::create_directories(Root() / "Fase1" / "inside");
    LogRecorder log;
    EXPECT_FALSE(DataFolder::WriteAtomic("/Fase1", BytesOf("2")));
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "Fase1" / "inside"));
    // Entries also shows names that start with a dot, which DataFolder::List would hide, so a
    // forgotten temporary file would appear here.
    EXPECT_EQ(Entries(Root()), (std::vector<std::string>{"Fase1", "Moedas"}));
    EXPECT_EQ(DataFolder::Read("/Moedas"), BytesOf("old"));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("Fase1"), std::string::npos) << log.errors[0];
}

TEST_F(DataFolderTest, LinksPlantedWhereATemporaryFileWasWrittenAreNeverWrittenThrough) {
    // A file outside the folder, and a link to it under the name that writes once used for their
    // temporary file: a write that opened that name would overwrite the file outside.
    enum class Link { kHard, kSymbolic };
    struct Case {
        const char* name;
        Link link;
        const char* file;
    };
    const Case cases[] = {
        {"hard link at a save's old temporary name", Link::kHard, "Moedas"},
        {"symbolic link at a save's old temporary name", Link::kSymbolic, "Moedas"},
        {"hard link at the preference store's old temporary name", Link::kHard, "preferences.json"},
        {"symbolic link at the preference store's old temporary name", Link::kSymbolic, "preferences.json"},
    };
    const std::filesystem::path outside = temp.path() / "outside";
    std::filesystem::create_directories(Root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that damage from one case cannot show up in the next.
        WriteText(outside, "the player's other file");
        const std::filesystem::path planted = Root() / (std::string(".") + c.file + ".tmp");
        // Both kinds of link for one file use the same planted name, for example ".Moedas.tmp",
        // and creating a link fails if the name exists. The removal takes away the link and not
        // the file it leads to.
        std::filesystem::remove(planted);
        if (c.link == Link::kHard) {
            std::filesystem::create_hard_link(outside, planted);
        } else {
            std::filesystem::create_symlink(outside, planted);
        }

        ASSERT_TRUE(DataFolder::WriteAtomic(c.file, BytesOf("new content")));
        EXPECT_EQ(ReadText(outside), "the player's other file");
        EXPECT_EQ(ReadText(Root() / c.file), "new content");
        // lstat looks at the entry itself. With stat, a symbolic link moved into place would pass
        // as the regular file it points to.
        struct stat info {};
        ASSERT_EQ(::lstat((Root() / c.file).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // Readable and writable by the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // A count of 2 would mean that the saved file is still the same file as the one outside.
        EXPECT_EQ(info.st_nlink, 1u);
    }
}

// Runs `read` on a thread; should it wait on the FIFO, the FIFO is fed from here so that the test
// ends, and the wait is reported.
void ExpectNoWait(const std::filesystem::path& fifo, const std::function<void()>& read) {
    // The promise is fulfilled after read returns, so a future that is not ready means that the
    // thread is still inside read.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread reader([&] {
        read();
        done.set_value();
    });
    // A guard against a hang, not a measurement: a read that returns does so at once.
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the read waited on the FIFO " << fifo;
        // With O_NONBLOCK this open fails at once if nobody has the FIFO open for reading, where a
        // plain open would wait here as well. If a reader is waiting, opening and closing the
        // write end gives it an end of file.
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    // Needed on both paths: destroying a thread that was not joined ends the program, and read
    // uses the caller's locals by reference.
    reader.join();
}

TEST_F(DataFolderTest, AnythingButASmallRegularFileIsDamagedAndNeverRead) {
    std::filesystem::create_directories(Root());
    WriteText(temp.path() / "outside", "not a save file");
    // Holes only: sizes that would take seconds and gigabytes to read cost nothing to make.
    auto sparse = [&](const char* name, std::uintmax_t size) {
        WriteText(Root() / name, "");
        std::filesystem::resize_file(Root() / name, size);
    };
    ASSERT_EQ(::mkfifo((Root() / "Moedas").c_str(), 0600), 0);
    std::filesystem::create_directory(Root() / "Diamante");
    std::filesystem::create_symlink(temp.path() / "outside", Root() / "Energia");
    std::filesystem::create_symlink("/dev/zero", Root() / "data");
    // 8 << 30 is 8589934592, the number that the error text must name.
    sparse("Fase1", std::uintmax_t{8} << 30);
    // The expected "65537 bytes" below puts the limit at 65536. This file is one byte over it, and
    // Fase3 is exactly at it.
    sparse("Fase2", zb::kMaxSaveFileBytes + 1);
    sparse("Fase3", zb::kMaxSaveFileBytes);

    struct Case {
        const char* file;
        const char* why;
    };
    const Case damaged[] = {
        {"Moedas", "FIFO"},  {"Diamante", "folder"}, {"Energia", "symbolic link"},
        {"data", "symbolic link"}, {"Fase1", "8589934592 bytes"}, {"Fase2", "65537 bytes"},
    };
    // The whole table runs under the guard because its first entry is the FIFO, where an ordinary
    // open for reading would wait for a writer.
    ExpectNoWait(Root() / "Moedas", [&] {
        for (const Case& c : damaged) {
            SCOPED_TRACE(c.file);
            zb::FileRead read = DataFolder::ReadFile(c.file);
            EXPECT_EQ(read.status, zb::ReadStatus::kDamaged);
            EXPECT_TRUE(read.bytes.empty());
            EXPECT_NE(read.error.find(c.why), std::string::npos) << read.error;

            // Created after ReadFile, so it counts just what Read logs: one message that names the
            // file.
            LogRecorder log;
            EXPECT_FALSE(DataFolder::Read(c.file));
            ASSERT_EQ(log.errors.size(), 1u);
            EXPECT_NE(log.errors[0].find(c.file), std::string::npos) << log.errors[0];
            EXPECT_TRUE(DataFolder::Exists(c.file)) << "a caller tells it from a missing file";
        }
    });
    // Reading a hole yields zeros, so the expected content is 65536 zero bytes.
    EXPECT_EQ(DataFolder::Read("Fase3"), std::vector<std::uint8_t>(zb::kMaxSaveFileBytes, 0)) << "the limit itself is read";
    EXPECT_EQ(DataFolder::ReadFile("Fase4").status, zb::ReadStatus::kMissing);
    EXPECT_FALSE(DataFolder::Exists("Fase4"));
}

TEST_F(DataFolderTest, AFileWithoutReadPermissionIsUnreadableNotMissing) {
    std::filesystem::create_directories(Root());
    WriteText(Root() / "Moedas", "kept");
    ASSERT_EQ(::chmod((Root() / "Moedas").c_str(), 0), 0);
    zb::test::GiveToPlayer(Root() / "Moedas");
    const std::filesystem::path root = Root();
    // The closure gathers its findings in a text that is compared with the empty string here, so a
    // failure shows up as the difference between the two.
    EXPECT_EQ(zb::test::AsPlayer([&] {
                  std::string failures;
                  zb::FileRead read = zb::ReadFileBounded(root / "Moedas", zb::kMaxSaveFileBytes);
                  if (read.status != zb::ReadStatus::kUnreadable) failures += "not reported unreadable\n";
                  // The first letter is left out so that either "Permission" or "permission"
                  // matches.
                  if (read.error.find("ermission") == std::string::npos) failures += "no reason: " + read.error + "\n";
                  return failures;
              }),
              "");
}

TEST(WriteFileAtomic, ReportsWhyItFailed) {
    TempFolder temp;
    WriteText(temp.path() / "file", "in the way");
    std::string error;
    const std::vector<std::uint8_t> bytes = BytesOf("x");
    // The parent "folder" is a plain file.
    EXPECT_FALSE(zb::WriteFileAtomic(temp.path() / "file" / "inner", bytes, &error));
    // The message names the step that failed, which is creating the parent folder and not writing
    // the file.
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_EQ(ReadText(temp.path() / "file"), "in the way");
    // Missing parents are created at any depth here, and a null error pointer is allowed.
    EXPECT_TRUE(zb::WriteFileAtomic(temp.path() / "new" / "deeper" / "file", bytes, nullptr));
    EXPECT_EQ(ReadText(temp.path() / "new" / "deeper" / "file"), "x");
}

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
public:
    // The old value is copied before the change, because setenv or unsetenv may invalidate the
    // pointer that getenv returned. A null value removes the variable for the lifetime of the
    // object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Unsets a variable that did not exist before instead of leaving it set to an empty text.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* name_;
    // Empty when the variable was not set at construction.
    std::optional<std::string> old_;
};

TEST(DataFolderRoot, DefaultsToTheXdgDataFolderThenToHome) {
    DataFolder::SetRoot({});
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        ScopedEnv home("HOME", "/home/player");
        // SetRoot({}) asks for the default again, and it comes after both variables are set so
        // that the default follows them.
        DataFolder::SetRoot({});
        EXPECT_EQ(DataFolder::Root(), std::filesystem::path("/xdg/data/zubiru"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
        ScopedEnv home("HOME", "/home/player");
        DataFolder::SetRoot({});
        EXPECT_EQ(DataFolder::Root(), std::filesystem::path("/home/player/.local/share/zubiru"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/player");
        DataFolder::SetRoot({});
        EXPECT_EQ(DataFolder::Root(), std::filesystem::path("/home/player/.local/share/zubiru"));
        // An explicit root wins over the environment and is used as given, with no folder name
        // appended.
        DataFolder::SetRoot("/elsewhere");
        EXPECT_EQ(DataFolder::Root(), std::filesystem::path("/elsewhere"));
    }
    // Called after the blocks have restored the environment, so later tests start from the real
    // default.
    DataFolder::SetRoot({});
}

TEST(DataFolderLock, OneHolderAtATimeUntilItLetsGo) {
    TempFolder temp;
    using Outcome = zb::DataFolderLock::Outcome;
    zb::DataFolderLock first;
    // Both locks live in one process, so the lock has to keep two holders apart within a process
    // and not just between processes.
    zb::DataFolderLock second;
    std::string error;
    ASSERT_EQ(first.Acquire(temp.path(), error), Outcome::kHeld) << error;
    EXPECT_TRUE(first.held());
    EXPECT_EQ(second.Acquire(temp.path(), error), Outcome::kBusy);
    EXPECT_FALSE(second.held());
    EXPECT_NE(error.find("another game"), std::string::npos) << error;
    EXPECT_NE(error.find(temp.path().string()), std::string::npos) << error;

    zb::DataFolderLock moved = std::move(first);
    EXPECT_EQ(second.Acquire(temp.path(), error), Outcome::kBusy) << "a moved lock is still held";
    // Released through the new owner, which shows that the move passed on the duty to let go as
    // well as the lock.
    moved.Release();
    EXPECT_EQ(second.Acquire(temp.path(), error), Outcome::kHeld) << error;
}

TEST(DataFolderLock, APlantedLockFileNeitherWaitsNorChangesAFileElsewhere) {
    TempFolder temp;
    const std::filesystem::path lockFile = temp.path() / zb::DataFolderLock::kFileName;
    std::string error;
    zb::DataFolderLock lock;

    ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0);
    // kFailed and not kBusy: nobody holds the lock, the file is just of the wrong kind.
    ExpectNoWait(lockFile, [&] { EXPECT_EQ(lock.Acquire(temp.path(), error), zb::DataFolderLock::Outcome::kFailed); });
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    std::filesystem::remove(lockFile);

    WriteText(temp.path() / "outside", "the player's other file");
    // The lock file is now the same file as "outside". A regular file is accepted, so locking must
    // neither truncate it nor write to it.
    std::filesystem::create_hard_link(temp.path() / "outside", lockFile);
    EXPECT_EQ(lock.Acquire(temp.path(), error), zb::DataFolderLock::Outcome::kHeld) << error;
    EXPECT_EQ(ReadText(temp.path() / "outside"), "the player's other file");
}

}  // namespace
