#include "platform/storage/PreferenceStore.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>

namespace {

using zb::Prefs;
using zb::test::LogRecorder;
using zb::test::ReadText;
using zb::test::TempFolder;
using zb::test::WriteText;

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override { Prefs::Open(file); }
    void TearDown() override { Prefs::Close(); }

    nlohmann::json FileJson() const { return nlohmann::json::parse(ReadText(file)); }

    TempFolder temp;
    std::filesystem::path file = temp.path() / "data" / "preferences.json";
};

TEST_F(PrefsTest, MissingFileGivesAnEmptyStoreAndFallbacks) {
    EXPECT_FALSE(Prefs::HasKey("musica"));
    EXPECT_EQ(Prefs::GetInt("musica"), 0);
    EXPECT_EQ(Prefs::GetInt("musica", 7), 7);
    EXPECT_EQ(Prefs::GetString("dataAds"), "");
    EXPECT_EQ(Prefs::GetString("dataAds", "none"), "none");
    EXPECT_EQ(Prefs::Snapshot(), nlohmann::json::object());
    EXPECT_TRUE(Prefs::FlushIfChanged());
    EXPECT_FALSE(std::filesystem::exists(file));  // nothing changed, nothing written
}

TEST_F(PrefsTest, ValuesSurviveAReopenOfTheSameFile) {
    Prefs::SetInt("musica", 1);
    Prefs::SetInt("tempoAtual", -1800);
    Prefs::SetString("dataAds", "2026-12-23");
    Prefs::SetString("nome", "Zé \"aspas\"");
    ASSERT_TRUE(Prefs::FlushIfChanged());
    EXPECT_EQ(FileJson(), nlohmann::json::parse(R"({"ints": {"musica": 1, "tempoAtual": -1800},
                                                    "strings": {"dataAds": "2026-12-23", "nome": "Zé \"aspas\""}})"));
    Prefs::Close();
    EXPECT_FALSE(Prefs::HasKey("musica"));

    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("musica"), 1);
    EXPECT_EQ(Prefs::GetInt("tempoAtual"), -1800);
    EXPECT_EQ(Prefs::GetString("dataAds"), "2026-12-23");
    EXPECT_EQ(Prefs::GetString("nome"), "Zé \"aspas\"");
    EXPECT_EQ(Prefs::Snapshot(), nlohmann::json::parse(R"({"musica": 1, "tempoAtual": -1800,
                                                          "dataAds": "2026-12-23", "nome": "Zé \"aspas\""})"));
}

TEST_F(PrefsTest, CloseWritesPendingChanges) {
    Prefs::SetInt("tutorial", 1);
    Prefs::Close();
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("tutorial"), 1);
}

TEST_F(PrefsTest, FlushWritesOnlyAfterAChange) {
    Prefs::SetInt("sons", 1);
    ASSERT_TRUE(Prefs::FlushIfChanged());
    std::filesystem::remove(file);

    EXPECT_TRUE(Prefs::FlushIfChanged());
    Prefs::SetInt("sons", 1);  // the same value: no change
    EXPECT_TRUE(Prefs::FlushIfChanged());
    Prefs::DeleteKey("absent");
    EXPECT_TRUE(Prefs::FlushIfChanged());
    EXPECT_FALSE(std::filesystem::exists(file));

    Prefs::SetInt("sons", 0);
    EXPECT_TRUE(Prefs::FlushIfChanged());
    EXPECT_EQ(FileJson()["ints"]["sons"], 0);
}

TEST_F(PrefsTest, AKeyHoldsEitherAnIntOrAString) {
    Prefs::SetInt("k", 5);
    EXPECT_EQ(Prefs::GetString("k", "fallback"), "fallback");
    Prefs::SetString("k", "text");
    EXPECT_EQ(Prefs::GetInt("k", -1), -1);
    EXPECT_EQ(Prefs::GetString("k"), "text");
    ASSERT_TRUE(Prefs::FlushIfChanged());
    EXPECT_EQ(FileJson(), nlohmann::json::parse(R"({"ints": {}, "strings": {"k": "text"}})"));
}

TEST_F(PrefsTest, DeleteKeyAndDeleteAllReachTheFile) {
    Prefs::SetInt("a", 1);
    Prefs::SetInt("b", 2);
    Prefs::SetString("c", "3");
    Prefs::DeleteKey("a");
    EXPECT_FALSE(Prefs::HasKey("a"));
    ASSERT_TRUE(Prefs::FlushIfChanged());
    EXPECT_EQ(FileJson(), nlohmann::json::parse(R"({"ints": {"b": 2}, "strings": {"c": "3"}})"));
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("b"));
    EXPECT_FALSE(Prefs::HasKey("c"));
    ASSERT_TRUE(Prefs::FlushIfChanged());
    Prefs::Close();
    Prefs::Open(file);
    EXPECT_EQ(Prefs::Snapshot(), nlohmann::json::object());
}

TEST_F(PrefsTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"not JSON", "musica=1"},
        {"cut short", R"({"ints": {"musica": 1)"},
        {"an array", "[1, 2]"},
        {"a section that is not an object", R"({"ints": [1]})"},
        {"an int that is a string", R"({"ints": {"musica": "1"}})"},
        {"an int with a fraction", R"({"ints": {"musica": 1.5}})"},
        {"an int past 32 bits", R"({"ints": {"musica": 3000000000}})"},
        {"an int below 32 bits", R"({"ints": {"musica": -3000000000}})"},
        {"a string that is a number", R"({"strings": {"dataAds": 20261223}})"},
        {"an unknown section", R"({"ints": {}, "floats": {}})"},
        {"a key of both kinds", R"({"ints": {"k": 1}, "strings": {"k": "1"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::Close();
        std::filesystem::create_directories(file.parent_path());
        WriteText(file, c.text);
        LogRecorder log;
        Prefs::Open(file);
        EXPECT_EQ(Prefs::Snapshot(), nlohmann::json::object());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(ReadText(file.string() + ".damaged"), c.text);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].find("damaged"), std::string::npos) << log.errors[0];

        Prefs::SetInt("musica", 1);
        ASSERT_TRUE(Prefs::FlushIfChanged());
        EXPECT_EQ(FileJson()["ints"]["musica"], 1);
    }
}

TEST_F(PrefsTest, ValuesAtTheEdgesOfTheFormatLoad) {
    Prefs::Close();
    std::filesystem::create_directories(file.parent_path());
    WriteText(file, R"({"ints": {"max": 2147483647, "min": -2147483648}})");
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("max"), 2147483647);
    EXPECT_EQ(Prefs::GetInt("min"), -2147483648);
    Prefs::Close();
    WriteText(file, "{}");
    Prefs::Open(file);
    EXPECT_EQ(Prefs::Snapshot(), nlohmann::json::object());
    EXPECT_TRUE(std::filesystem::exists(file));  // an empty store is not damage
}

TEST_F(PrefsTest, CrashInTheMiddleOfAFlushKeepsTheOldValues) {
    Prefs::SetInt("avisoLog", 1);
    ASSERT_TRUE(Prefs::FlushIfChanged());
    Prefs::Close();
    // A crash after the temporary file was written and before it replaced the store.
    WriteText(file.parent_path() / ".preferences.json.tmp", R"({"ints": {"avisoL)");

    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("avisoLog"), 1);
    Prefs::SetInt("sons", 1);
    ASSERT_TRUE(Prefs::FlushIfChanged());
    EXPECT_EQ(FileJson(), nlohmann::json::parse(R"({"ints": {"avisoLog": 1, "sons": 1}, "strings": {}})"));
    EXPECT_FALSE(std::filesystem::exists(file.parent_path() / ".preferences.json.tmp"));
}

// Both failure tests check the same promise: the old file stays, the values stay in memory, the
// failure is logged once, and a later frame writes them once writing works again.
void ExpectFailedFlushRecovers(const std::filesystem::path& file, const std::function<void()>& unblock) {
    LogRecorder log;
    Prefs::SetInt("musica", 1);
    EXPECT_FALSE(Prefs::FlushIfChanged());
    EXPECT_FALSE(Prefs::FlushIfChanged());  // the next frame tries again
    EXPECT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(Prefs::GetInt("musica"), 1);
    EXPECT_EQ(nlohmann::json::parse(ReadText(file)), nlohmann::json::parse(R"({"ints": {"sons": 1}, "strings": {}})"));

    unblock();
    EXPECT_TRUE(Prefs::FlushIfChanged());
    EXPECT_EQ(nlohmann::json::parse(ReadText(file)),
              nlohmann::json::parse(R"({"ints": {"musica": 1, "sons": 1}, "strings": {}})"));
    EXPECT_EQ(log.lines.size(), 1u);  // "saved again"
}

TEST_F(PrefsTest, FailedFlushInAnUnwritableFolderKeepsTheOldFileAndRetries) {
    if (zb::test::RunningAsRoot()) GTEST_SKIP() << "permissions do not stop the superuser";
    Prefs::SetInt("sons", 1);
    ASSERT_TRUE(Prefs::FlushIfChanged());
    const std::filesystem::path folder = file.parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ExpectFailedFlushRecovers(file, [&] { ::chmod(folder.c_str(), 0755); });
}

TEST_F(PrefsTest, FailedFlushKeepsTheOldFileAndRetries) {
    // A folder where the temporary file goes blocks the write for every user, the superuser too.
    Prefs::SetInt("sons", 1);
    ASSERT_TRUE(Prefs::FlushIfChanged());
    const std::filesystem::path blocker = file.parent_path() / ".preferences.json.tmp";
    std::filesystem::create_directory(blocker);
    ExpectFailedFlushRecovers(file, [&] { std::filesystem::remove(blocker); });
}

TEST(PrefsWithoutFile, LiveInMemoryOnly) {
    Prefs::Close();
    Prefs::SetInt("x", 3);
    EXPECT_EQ(Prefs::GetInt("x"), 3);
    EXPECT_TRUE(Prefs::FlushIfChanged());
    Prefs::Close();
    EXPECT_FALSE(Prefs::HasKey("x"));
}

}  // namespace
