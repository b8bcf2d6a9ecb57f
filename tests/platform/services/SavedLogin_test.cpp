// The sign-in kept across runs, in the data folder's private file and in the desktop's secret
// store. The secret-store cases run on a private session bus with a keyring of their own
// (tests/platform/services/secret-service-run sets ZUBIRU_SECRET_SERVICE_TEST); elsewhere they
// skip, and the file cases run everywhere.
#include "platform/services/SavedLogin.h"

#include "platform/core/Log.h"
#include "platform/storage/DataFolder.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using zb::SavedLogin;
using zb::SavedLoginStore;

// The values hold characters that are easily damaged on the way to a file and back: quotes, a line
// break, an accented letter, and plus, slash and equals signs. Passing an empty refresh token
// gives a record that must not be accepted.
SavedLogin Login(std::string refresh = "refresh+token/1=") {
    SavedLogin login;
    login.facebookToken = "EAAB-kept-token";
    login.facebookId = "1234";
    login.facebookName = "Player \"one\"\n";
    login.facebookEmail = "p@example.com";
    login.cloudUserId = "uid-1";
    login.cloudName = "Zé";
    login.refreshToken = std::move(refresh);
    return login;
}

// Compares the serialised form, so a new field takes part only once ToJson writes it.
bool Same(const SavedLogin& a, const SavedLogin& b) { return a.ToJson() == b.ToJson(); }

class SavedLoginFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder "dados" does not exist yet, so the first Save has to create it.
        zb::DataFolder::SetRoot(pasta.path() / "dados");
        SavedLoginStore::SetPlace(SavedLoginStore::Place::File);
    }
    void TearDown() override {
        // Place and root are static settings shared by the whole process, so both are put back for
        // the tests that follow. This runs before the members are destroyed, so the root no longer
        // points into the temporary folder when that goes.
        SavedLoginStore::SetPlace(SavedLoginStore::Place::Automatic);
        zb::DataFolder::SetRoot({});
    }
    fs::path Arquivo() const { return pasta.path() / "dados" / "login.json"; }

    zb::test::TempDir pasta;
    zb::test::Recorder log;
};

TEST_F(SavedLoginFile, KeepsTheLoginInOnePrivateFileWrittenWhole) {
    EXPECT_FALSE(SavedLoginStore::Load()) << "nothing kept yet";
    const mode_t antes = umask(0);  // a careless umask must not open the file to others
    const bool salvo = SavedLoginStore::Save(Login());
    // Restored before the assertion, because a failed ASSERT leaves the test at once and the open
    // umask would stay for the rest of the process.
    umask(antes);
    ASSERT_TRUE(salvo);
    struct stat info {};
    ASSERT_EQ(stat(Arquivo().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto lido = SavedLoginStore::Load();
    ASSERT_TRUE(lido);
    EXPECT_TRUE(Same(*lido, Login()));

    ASSERT_TRUE(SavedLoginStore::Save(Login("refresh-next")));
    EXPECT_EQ(SavedLoginStore::Load()->refreshToken, "refresh-next") << "a new login replaces the old";
    std::vector<std::string> nomes;
    for (const auto& f : fs::directory_iterator(pasta.path() / "dados")) nomes.push_back(f.path().filename());
    EXPECT_EQ(nomes, std::vector<std::string>{"login.json"}) << "no temporary file is left";
    // Both refresh tokens used above begin with "refresh", so this one search covers them.
    for (const std::string& linha : log.lines) EXPECT_EQ(linha.find("refresh"), std::string::npos) << linha;

    SavedLoginStore::Forget();
    EXPECT_FALSE(fs::exists(Arquivo()));
    EXPECT_FALSE(SavedLoginStore::Load());
    SavedLoginStore::Forget();  // forgetting nothing is no error
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(SavedLoginFile, WhatIsNoReadableRecordCountsAsNoLoginWithOneLine) {
    const fs::path fora = pasta.path() / "fora.json";
    // A complete, valid record outside the data folder. The link case below can therefore be
    // refused only for being a link, not for what it leads to.
    std::ofstream(fora) << Login().ToJson();
    struct Caso {
        const char* nome;
        std::function<void(const fs::path&)> plantar;
    };
    // Each entry puts something else where login.json belongs. The big file is a valid record
    // behind 100 KiB of spaces, which JSON allows, so only its size rules it out. The FIFO has no
    // writer, and an ordinary open for reading would wait there for ever.
    const Caso casos[] = {
        {"not JSON", [](const fs::path& p) { std::ofstream(p) << "{not json"; }},
        {"no refresh token", [](const fs::path& p) { std::ofstream(p) << Login("").ToJson(); }},
        {"too big", [](const fs::path& p) { std::ofstream(p) << std::string(100 * 1024, ' ') << Login().ToJson(); }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
        {"a link out of the folder", [&](const fs::path& p) { fs::create_symlink(fora, p); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Clears what the previous case planted, whatever kind of thing it was. The link is
        // removed without touching its target.
        fs::remove_all(pasta.path() / "dados");
        fs::create_directories(pasta.path() / "dados");
        c.plantar(Arquivo());
        log.errors.clear();
        EXPECT_FALSE(SavedLoginStore::Load());
        EXPECT_EQ(log.errors.size(), 1u);
    }
}

TEST(SavedLoginRecord, ReadsOnlyWholeRecords) {
    EXPECT_TRUE(Same(*SavedLogin::FromJson(Login().ToJson()), Login()));
    // The last two are objects that come close: one lacks the refresh token, the other has a
    // number where the Facebook token should be text.
    for (const char* texto : {"", "[]", "{}", R"({"facebook_token":"t","facebook_id":"1","cloud_user_id":"u"})",
                              R"({"facebook_token":7,"facebook_id":"1","cloud_user_id":"u","refresh_token":"r"})"})
        EXPECT_FALSE(SavedLogin::FromJson(texto)) << texto;
}

// ---- the desktop's secret store ----------------------------------------------------------------

class SecretStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZUBIRU_SECRET_SERVICE_TEST"))
            GTEST_SKIP() << "runs on a private session bus (tests/platform/services/secret-service-run)";
        zb::DataFolder::SetRoot(pasta.path() / "dados");
        SavedLoginStore::SetPlace(SavedLoginStore::Place::Automatic);
    }
    void TearDown() override {
        // Must come before the root is reset, because the store keeps a login per data folder and
        // would otherwise look for another one.
        SavedLoginStore::Forget();
        zb::DataFolder::SetRoot({});
    }
    zb::test::TempDir pasta;
    zb::test::Recorder log;
};

TEST_F(SecretStore, KeepsTheLoginPerDataFolderAndNothingInTheFolder) {
    ASSERT_TRUE(SavedLoginStore::SecretServiceAvailable());
    // A file left by a run without the store goes once the store holds the login.
    fs::create_directories(pasta.path() / "dados");
    std::ofstream(pasta.path() / "dados" / "login.json") << Login("refresh-old").ToJson();
    ASSERT_TRUE(SavedLoginStore::Save(Login()));
    EXPECT_FALSE(fs::exists(pasta.path() / "dados" / "login.json")) << "the tokens are in one place only";
    const auto lido = SavedLoginStore::Load();
    ASSERT_TRUE(lido);
    EXPECT_TRUE(Same(*lido, Login()));

    zb::test::TempDir outra;
    zb::DataFolder::SetRoot(outra.path());
    EXPECT_FALSE(SavedLoginStore::Load()) << "another data folder is another player";
    // Back to the first folder, so that Forget below removes the login saved there.
    zb::DataFolder::SetRoot(pasta.path() / "dados");

    SavedLoginStore::Forget();
    EXPECT_FALSE(SavedLoginStore::Load());
    EXPECT_TRUE(log.errors.empty());
}

}  // namespace
