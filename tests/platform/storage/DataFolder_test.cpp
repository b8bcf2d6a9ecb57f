#include "platform/storage/DataFolder.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using zb::DataFolder;
using zb::test::LogRecorder;
using zb::test::ReadText;
using zb::test::TempFolder;
using zb::test::WriteText;

std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override { DataFolder::SetRoot(temp.path() / "data"); }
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
    for (std::string_view name : {""sv, "/"sv, "."sv, "/."sv, ".."sv, "/.."sv, "//Moedas"sv, "a/b"sv, "../Moedas"sv,
                                  "/a/../../etc"sv, "Moe\0das"sv}) {
        SCOPED_TRACE(std::string(name));
        LogRecorder log;
        EXPECT_FALSE(DataFolder::Path(name));
        EXPECT_FALSE(DataFolder::WriteAtomic(name, BytesOf("x")));
        EXPECT_FALSE(DataFolder::Read(name));
        EXPECT_FALSE(DataFolder::Remove(name));
        EXPECT_FALSE(DataFolder::Exists(name));
        EXPECT_FALSE(log.errors.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "x"));
    EXPECT_FALSE(std::filesystem::exists(Root()));
}

TEST_F(DataFolderTest, WriteCreatesTheRootAndReplacesTheWholeFile) {
    EXPECT_FALSE(DataFolder::Exists("/Moedas"));
    EXPECT_FALSE(DataFolder::Read("/Moedas"));
    EXPECT_TRUE(DataFolder::List().empty());

    ASSERT_TRUE(DataFolder::WriteAtomic("/Moedas", BytesOf("a longer first content")));
    EXPECT_TRUE(std::filesystem::is_directory(Root()));
    ASSERT_TRUE(DataFolder::WriteAtomic("Moedas", BytesOf("short")));
    EXPECT_TRUE(DataFolder::Exists("/Moedas"));
    EXPECT_EQ(DataFolder::Read("/Moedas"), BytesOf("short"));

    ASSERT_TRUE(DataFolder::WriteAtomic("/Fase3", {}));
    EXPECT_EQ(DataFolder::Read("/Fase3"), std::vector<std::uint8_t>{});
    EXPECT_EQ(DataFolder::List(), (std::vector<std::string>{"Fase3", "Moedas"}));
}

TEST_F(DataFolderTest, RemoveDeletesAndAMissingFileIsNoError) {
    ASSERT_TRUE(DataFolder::WriteAtomic("/Diamante", BytesOf("5")));
    EXPECT_TRUE(DataFolder::Remove("/Diamante"));
    EXPECT_FALSE(DataFolder::Exists("/Diamante"));
    LogRecorder log;
    EXPECT_TRUE(DataFolder::Remove("/Diamante"));
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(DataFolderTest, CrashBetweenWriteAndRenameLeavesTheOldFileReadable) {
    ASSERT_TRUE(DataFolder::WriteAtomic("/Energia", BytesOf("old")));
    // What a crash after writing the temporary file and before the rename leaves behind.
    WriteText(Root() / ".Energia.tmp", "half a new fi");

    EXPECT_EQ(DataFolder::Read("/Energia"), BytesOf("old"));
    EXPECT_EQ(DataFolder::List(), std::vector<std::string>{"Energia"});

    ASSERT_TRUE(DataFolder::WriteAtomic("/Energia", BytesOf("new")));
    EXPECT_EQ(DataFolder::Read("/Energia"), BytesOf("new"));
    EXPECT_FALSE(std::filesystem::exists(Root() / ".Energia.tmp"));
}

TEST_F(DataFolderTest, FailedWriteInAnUnwritableFolderKeepsTheOldFileAndLogs) {
    if (zb::test::RunningAsRoot()) GTEST_SKIP() << "permissions do not stop the superuser";
    ASSERT_TRUE(DataFolder::WriteAtomic("/Moedas", BytesOf("old")));
    ASSERT_EQ(::chmod(Root().c_str(), 0555), 0);
    LogRecorder log;
    EXPECT_FALSE(DataFolder::WriteAtomic("/Moedas", BytesOf("new")));
    ::chmod(Root().c_str(), 0755);
    EXPECT_EQ(DataFolder::Read("/Moedas"), BytesOf("old"));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("Moedas"), std::string::npos) << log.errors[0];
}

TEST_F(DataFolderTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // Fails for every user, the superuser too: the temporary file cannot be created where a folder
    // of that name stands, and the rename cannot replace a folder.
    ASSERT_TRUE(DataFolder::WriteAtomic("/Moedas", BytesOf("old")));
    std::filesystem::create_directory(Root() / ".Moedas.tmp");
    std::filesystem::create_directories(Root() / "Fase1" / "inside");
    LogRecorder log;
    EXPECT_FALSE(DataFolder::WriteAtomic("/Moedas", BytesOf("new")));
    EXPECT_EQ(DataFolder::Read("/Moedas"), BytesOf("old"));
    EXPECT_FALSE(DataFolder::WriteAtomic("/Fase1", BytesOf("2")));
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "Fase1" / "inside"));
    EXPECT_FALSE(std::filesystem::exists(Root() / ".Fase1.tmp"));
    EXPECT_EQ(log.errors.size(), 2u);
}

TEST(WriteFileAtomic, ReportsWhyItFailed) {
    TempFolder temp;
    WriteText(temp.path() / "file", "in the way");
    std::string error;
    const std::vector<std::uint8_t> bytes = BytesOf("x");
    // The parent "folder" is a plain file.
    EXPECT_FALSE(zb::WriteFileAtomic(temp.path() / "file" / "inner", bytes, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_EQ(ReadText(temp.path() / "file"), "in the way");
    EXPECT_TRUE(zb::WriteFileAtomic(temp.path() / "new" / "deeper" / "file", bytes, nullptr));
    EXPECT_EQ(ReadText(temp.path() / "new" / "deeper" / "file"), "x");
}

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolderRoot, DefaultsToTheXdgDataFolderThenToHome) {
    DataFolder::SetRoot({});
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        ScopedEnv home("HOME", "/home/player");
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
        DataFolder::SetRoot("/elsewhere");
        EXPECT_EQ(DataFolder::Root(), std::filesystem::path("/elsewhere"));
    }
    DataFolder::SetRoot({});
}

}  // namespace
