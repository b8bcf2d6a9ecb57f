/*
 * Exercises the process-wide Prefs store against real files in a temporary folder. Values set in
 * memory reach disk through FlushIfChanged or Close, and the tests then either parse the file or
 * close and reopen the store to check what was kept. Because the store is shared static state, a
 * file has to be planted between a Close and the next Open, and a log recorder has to exist before
 * the call whose messages it counts. The later tests cover damaged, unusual, unreadable and
 * read-only files and writes that fail, checking both the file left behind and the store's ability
 * to go on working.
 */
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
    // The data folder does not exist yet. Tests that only set and flush leave its creation to the
    // store, while tests that plant a file create it themselves first.
    void SetUp() override { Prefs::Open(file); }
    // Close writes pending changes, so it has to run while the folder still exists. GoogleTest
    // calls TearDown before the fixture's members are destroyed, which gives that order.
    void TearDown() override { Prefs::Close(); }

    // Comparing parsed JSON makes the checks independent of whitespace and key order. Text that is
    // not valid JSON makes parse throw, which GoogleTest reports as a failure.
    nlohmann::json FileJson() const { return nlohmann::json::parse(ReadText(file)); }

    // Must stay declared before file, whose initializer calls temp.path(); members are initialized
    // in declaration order.
    TempFolder temp;
    std::filesystem::path file = temp.path() / "data" / "preferences.json";
};

TEST_F(PrefsTest, MissingFileGivesAnEmptyStoreAndFallbacks) {
    EXPECT_FALSE(Prefs::HasKey("musica"));
    EXPECT_EQ(Prefs::GetInt("musica"), 0);
    EXPECT_EQ(Prefs::GetInt("musica", 7), 7);
    EXPECT_EQ(Prefs::GetString("dataAds"), "");
    EXPECT_EQ(Prefs::GetString("dataAds", "none"), "none");
    // An empty snapshot is an empty object, which nlohmann::json does not treat as equal to null.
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
    // On disk the values are split by type into two sections, while Snapshot further down merges
    // them into one flat object.
    EXPECT_EQ(FileJson(), nlohmann::json::parse(R"({"ints": {"musica": 1, "tempoAtual": -1800},
                                                    "strings": {"dataAds": "2026-12-23", "nome": "Zé \"aspas\""}})"));
    Prefs::Close();
    // Close has emptied the memory, so the values read after the next Open can only have come from
    // the file.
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
    // With the file gone, an unneeded write would show itself by creating it again.
    std::filesystem::remove(file);

    EXPECT_TRUE(Prefs::FlushIfChanged());
    Prefs::SetInt("sons", 1);  // the same value: no change
    EXPECT_TRUE(Prefs::FlushIfChanged());
    Prefs::DeleteKey("absent");
    EXPECT_TRUE(Prefs::FlushIfChanged());
    EXPECT_FALSE(std::filesystem::exists(file));

    // Going from 1 to 0 is a real change, so this flush recreates the file removed above.
    Prefs::SetInt("sons", 0);
    EXPECT_TRUE(Prefs::FlushIfChanged());
    EXPECT_EQ(FileJson()["ints"]["sons"], 0);
}

TEST_F(PrefsTest, AKeyHoldsEitherAnIntOrAString) {
    Prefs::SetInt("k", 5);
    // A read of the wrong type gives the fallback; the number 5 is not converted to "5".
    EXPECT_EQ(Prefs::GetString("k", "fallback"), "fallback");
    Prefs::SetString("k", "text");
    EXPECT_EQ(Prefs::GetInt("k", -1), -1);
    EXPECT_EQ(Prefs::GetString("k"), "text");
    ASSERT_TRUE(Prefs::FlushIfChanged());
    // Setting the string removed the int under the same key, and the emptied section is still
    // written as an empty object.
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
    // Each text must be refused as a whole. The range cases lie just outside what a 32-bit int
    // holds: 3000000000 is above 2147483647 and -3000000000 is below -2147483648.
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
        // Closing comes before planting, since a Close afterwards could write pending values over
        // the planted text.
        Prefs::Close();
        std::filesystem::create_directories(file.parent_path());
        WriteText(file, c.text);
        LogRecorder log;
        Prefs::Open(file);
        EXPECT_EQ(Prefs::Snapshot(), nlohmann::json::object());
        EXPECT_FALSE(std::filesystem::exists(file));
        // The damaged copy keeps the exact bytes. The copy from the previous case is still there,
        // so this also checks that a newer one replaces it.
        EXPECT_EQ(ReadText(file.string() + ".damaged"), c.text);
        // An ASSERT, because the next line indexes the first error and must not run on an empty
        // list.
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].find("damaged"), std::string::npos) << log.errors[0];

        // After the move the original path is free, and the store must be able to save there
        // again.
        Prefs::SetInt("musica", 1);
        ASSERT_TRUE(Prefs::FlushIfChanged());
        EXPECT_EQ(FileJson()["ints"]["musica"], 1);
    }
}

TEST_F(PrefsTest, WhatIsNotASmallRegularFileIsSetAsideUnread) {
    const std::filesystem::path outside = temp.path() / "outside.json";
    WriteText(outside, R"({"ints": {"musica": 1}})");
    struct Case {
        const char* name;
        // Returns void because ASSERT_EQ expands to a plain return. A failure there leaves just
        // the lambda, not the test.
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(file); }},
        {"a symbolic link", [&] { std::filesystem::create_symlink(outside, file); }},
        {"a file over the limit",
         [&] {
             WriteText(file, "");
             // The cast keeps the shift out of 32-bit int, which it would overflow: 4 << 30 is
             // 4294967296 bytes, or 4 GiB.
             std::filesystem::resize_file(file, std::uintmax_t{4} << 30);  // holes: nothing to read
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::Close();
        std::filesystem::create_directories(file.parent_path());
        // remove_all copes with every kind of entry the cases plant, including a folder, and
        // removes a link without following it. Clearing the path also ensures that what is found
        // there later came from this case.
        std::filesystem::remove_all(file.string() + ".damaged");
        // The previous case ended with a flush that left a regular file here, and mkfifo and
        // create_symlink fail if the path is taken.
        std::filesystem::remove_all(file);
        c.plant();
        LogRecorder log;
        Prefs::Open(file);  // a FIFO would make an open that waits hang here
        EXPECT_EQ(Prefs::Snapshot(), nlohmann::json::object());
        EXPECT_FALSE(Prefs::FileUnreadable());
        // symlink_status looks at the entry itself, so the link case checks that the link was
        // moved, not that its target exists.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file.string() + ".damaged")));
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].find("damaged"), std::string::npos) << log.errors[0];

        Prefs::SetInt("sons", 1);
        ASSERT_TRUE(Prefs::FlushIfChanged());
        EXPECT_EQ(FileJson()["ints"]["sons"], 1);
        // The link's target must be untouched, so the flush has to write a new file in place of
        // the link, not through it.
        EXPECT_EQ(ReadText(outside), R"({"ints": {"musica": 1}})");
    }
}

TEST_F(PrefsTest, AReadOnlyStoreChangesNothingEvenWhenTheFileIsDamaged) {
    Prefs::Close();
    std::filesystem::create_directories(file.parent_path());
    WriteText(file, R"({"ints": {"musica": 1)");
    LogRecorder log;
    Prefs::Open(file, Prefs::Access::kReadOnly);
    EXPECT_EQ(Prefs::Snapshot(), nlohmann::json::object());
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("damaged"), std::string::npos) << log.errors[0];
    // A read-only store accepts the change in memory, and the flush reports success although the
    // file stays as it was.
    Prefs::SetInt("sons", 1);
    EXPECT_TRUE(Prefs::FlushIfChanged());
    Prefs::Close();
    EXPECT_EQ(ReadText(file), R"({"ints": {"musica": 1)");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".damaged"));

    WriteText(file, R"({"ints": {"musica": 1}})");
    Prefs::Open(file, Prefs::Access::kReadOnly);
    EXPECT_EQ(Prefs::GetInt("musica"), 1);
    // In a writable store, this followed by Close would empty the file.
    Prefs::DeleteAll();
    Prefs::Close();
    EXPECT_EQ(ReadText(file), R"({"ints": {"musica": 1}})");
}

TEST_F(PrefsTest, AFileThatCannotBeReadIsNeverWrittenOverAndComesBackWithTheChangesOfTheMeantime) {
    Prefs::Close();
    const std::filesystem::path folder = file.parent_path();
    std::filesystem::create_directories(folder);
    const std::string players = R"({"ints": {"PrimeiraVez": 1, "musica": 1, "tutorial": 1}, "strings": {"dataAds": "2026-12-23"}})";
    WriteText(file, players);
    // Mode 0 denies reading even to the owner, who may still change the mode back, as the body
    // does later. The superuser ignores such bits, hence the run as the player.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    zb::test::GiveToPlayer(folder);
    zb::test::GiveToPlayer(file);

    const std::filesystem::path f = file;
    EXPECT_EQ(zb::test::AsPlayer([&] {
                  std::string failures;
                  // Failures are collected as text and returned, so the comparison with an empty
                  // string outside reports all of them at once.
                  auto expect = [&](bool ok, const std::string& what) {
                      if (!ok) failures += what + "\n";
                  };
                  LogRecorder log;
                  Prefs::Open(f);
                  expect(Prefs::FileUnreadable(), "the store does not say the file cannot be read");
                  expect(Prefs::Snapshot() == nlohmann::json::object(), "the store does not start empty");
                  expect(log.errors.size() == 1 && log.errors[0].find("cannot read") != std::string::npos,
                         "not one error line saying the file cannot be read");

                  Prefs::SetInt("sons", 1);
                  // The deletion must be remembered although the key is not in memory, or musica
                  // would return when the file is finally merged.
                  Prefs::DeleteKey("musica");  // a key the store cannot see yet
                  Prefs::SetString("dataAds", "2026-12-24");
                  expect(!Prefs::FlushIfChanged(), "a flush reports success while nothing can be written");
                  expect(!Prefs::FlushIfChanged(), "the second flush reports success");
                  expect(log.errors.size() == 1, "the unreadable file is reported more than once");
                  expect(Prefs::GetInt("sons") == 1, "a change made meanwhile is lost from memory");

                  ::chmod(f.c_str(), 0600);
                  expect(ReadText(f) == players, "the player's file was written over while it could not be read");
                  expect(Prefs::FlushIfChanged(), "the flush fails once the file can be read");
                  expect(!Prefs::FileUnreadable(), "the store still says the file cannot be read");
                  // The file's values with the changes applied on top: PrimeiraVez and tutorial
                  // come from the file, sons is added, musica is gone, and dataAds moves from
                  // 2026-12-23 to 2026-12-24.
                  const nlohmann::json want = nlohmann::json::parse(
                      R"({"ints": {"PrimeiraVez": 1, "sons": 1, "tutorial": 1}, "strings": {"dataAds": "2026-12-24"}})");
                  expect(nlohmann::json::parse(ReadText(f)) == want, "the file holds " + ReadText(f));
                  expect(Prefs::GetInt("PrimeiraVez") == 1 && !Prefs::HasKey("musica"), "the values in memory are wrong");
                  Prefs::Close();
                  return failures;
              }),
              "");
}

TEST_F(PrefsTest, ValuesAtTheEdgesOfTheFormatLoad) {
    Prefs::Close();
    std::filesystem::create_directories(file.parent_path());
    WriteText(file, R"({"ints": {"max": 2147483647, "min": -2147483648}})");
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("max"), 2147483647);
    // 2147483648 does not fit in an int, so this literal has a wider type; the comparison still
    // holds by value.
    EXPECT_EQ(Prefs::GetInt("min"), -2147483648);
    Prefs::Close();
    // Both sections are optional when loading.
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
    const std::filesystem::path leftover = file.parent_path() / ".preferences.json.0123456789abcdef.tmp";
    // The text is cut off mid-key, so loading it would fail. The store must open its own file and
    // ignore this one.
    WriteText(leftover, R"({"ints": {"avisoL)");

    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("avisoLog"), 1);
    Prefs::SetInt("sons", 1);
    ASSERT_TRUE(Prefs::FlushIfChanged());
    EXPECT_EQ(FileJson(), nlohmann::json::parse(R"({"ints": {"avisoLog": 1, "sons": 1}, "strings": {}})"));
    EXPECT_EQ(ReadText(leftover), R"({"ints": {"avisoL)") << "a flush never reuses another write's file";
}

// Both failure tests check the same promise: the old file stays, the values stay in memory, the
// failure is logged once, and a later frame writes them once writing works again.
void ExpectFailedFlushRecovers(const std::filesystem::path& file, const std::function<void()>& unblock) {
    // Expects the caller to have flushed sons = 1 already and to have blocked writing. The checks
    // here are EXPECTs, so a failed one does not skip unblock.
    LogRecorder log;
    Prefs::SetInt("musica", 1);
    EXPECT_FALSE(Prefs::FlushIfChanged());
    EXPECT_FALSE(Prefs::FlushIfChanged());  // the next frame tries again
    EXPECT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(Prefs::GetInt("musica"), 1);

    unblock();
    // Read before the next flush, this shows that the failed attempts left the old content whole.
    // It has to follow unblock, since the file may be out of reach until then.
    EXPECT_EQ(nlohmann::json::parse(ReadText(file)), nlohmann::json::parse(R"({"ints": {"sons": 1}, "strings": {}})"));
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
    // Without write permission on the folder no entry can be created or replaced in it, though the
    // existing file can still be read.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ExpectFailedFlushRecovers(file, [&] { ::chmod(folder.c_str(), 0755); });
}

TEST_F(PrefsTest, FailedFlushKeepsTheOldFileAndRetries) {
    // A plain file standing where the folder was blocks the write for every user, the superuser too.
    Prefs::SetInt("sons", 1);
    ASSERT_TRUE(Prefs::FlushIfChanged());
    const std::filesystem::path folder = file.parent_path();
    const std::filesystem::path away = temp.path() / "away";
    // The folder moves away with the saved file inside, so putting it back restores the old
    // content for the helper to compare.
    std::filesystem::rename(folder, away);
    WriteText(folder, "in the way");
    ExpectFailedFlushRecovers(file, [&] {
        // The plain file has to go first, because a folder cannot be renamed onto a file.
        std::filesystem::remove(folder);
        std::filesystem::rename(away, folder);
    });
}

TEST(PrefsWithoutFile, LiveInMemoryOnly) {
    // There is no fixture here, so this Close drops any state an earlier test may have left and
    // guarantees that no file is attached.
    Prefs::Close();
    Prefs::SetInt("x", 3);
    EXPECT_EQ(Prefs::GetInt("x"), 3);
    // With no file attached there is nothing to write, and that counts as success even with a
    // value set.
    EXPECT_TRUE(Prefs::FlushIfChanged());
    Prefs::Close();
    EXPECT_FALSE(Prefs::HasKey("x"));
}

}  // namespace
