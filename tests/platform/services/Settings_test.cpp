/*
 * Tests how the settings are read from JSON text or a file, and what happens when that input is
 * missing, wrong or unusual. Most tests follow one pattern: a LogCapture collects the log lines
 * while Parse or Load runs, then the resulting values and the number of error lines are checked.
 * Load and Parse always give back settings, with defaults for what could not be read, while
 * LoadNamed can refuse a file and explain why in a string. The log listener, the current settings
 * and the environment are shared by the process, so the helpers and tests that change them put
 * them back.
 */
#include "platform/services/Settings.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct LogLine {
    std::string text;
    bool error;
};

// Captures every log line while it lives.
class LogCapture {
public:
    // The listener keeps a pointer to this object, so the destructor has to remove it before the
    // lines are gone. There is one listener at a time, so two captures must not overlap: the end
    // of either would silence the other.
    LogCapture() {
        zb::Log::SetQuiet(true);
        zb::Log::SetListener([this](std::string_view text, bool error) { lines.push_back({std::string(text), error}); });
    }
    ~LogCapture() {
        zb::Log::SetListener({});
        zb::Log::SetQuiet(false);
    }
    // Adds each flag as 0 or 1, which counts the error lines and leaves out the ordinary ones.
    int Errors() const {
        int n = 0;
        for (const auto& line : lines) n += line.error;
        return n;
    }
    // Looks through ordinary lines as well as errors. The tests use it both ways, to demand the
    // name of a key and to rule out a secret.
    bool Mentions(std::string_view word) const {
        for (const auto& line : lines) {
            if (line.text.find(word) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<LogLine> lines;
};

class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place with a unique ending, so it needs a
        // writable string and not a constant.
        std::string pattern = (std::filesystem::temp_directory_path() / "zb-settings-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        const auto file = path / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    std::filesystem::path path;
};

// The defaults are spelled out here and not taken from a fresh Settings object, so a changed
// default makes the tests fail until this list is changed too.
void ExpectDefaults(const zb::Settings& s) {
    EXPECT_EQ(s.timeService, "http://worldtimeapi.org");
    EXPECT_EQ(s.facebook.appId, "");
    EXPECT_EQ(s.facebook.clientToken, "");
    EXPECT_EQ(s.facebook.graphUrl, "https://graph.facebook.com");
    EXPECT_FALSE(s.facebook.Configured());
    EXPECT_EQ(s.cloudAuth.url, "https://identitytoolkit.googleapis.com");
    EXPECT_EQ(s.cloudAuth.apiKey, "");
    EXPECT_EQ(s.cloudDatabase.url, "");
    EXPECT_EQ(s.ads.provider, "house");
}

// Set or unset an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied, because setenv may invalidate the pointer that getenv returned.
        // An empty optional means the variable was not set, which differs from being set to an
        // empty string, and the destructor restores either state.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(Settings, MissingFileGivesDefaultsWithoutAnError) {
    TempFolder folder;
    LogCapture log;
    ExpectDefaults(zb::Settings::Load(folder.path / "nothing-here.json"));
    EXPECT_EQ(log.Errors(), 0);
}

TEST(Settings, FullFileIsReadAndMissingKeysKeepDefaults) {
    TempFolder folder;
    const auto full = folder.Write("full.json", R"({
        "time_service": "http://127.0.0.1:9000",
        "facebook": {"app_id": "123", "client_token": "ct", "graph_url": "http://127.0.0.1:9001"},
        "cloud_auth": {"url": "http://127.0.0.1:9002", "api_key": "ak"},
        "cloud_database": {"url": "http://127.0.0.1:9003"},
        "ads": {"provider": "scripted"}
    })");
    LogCapture log;
    const zb::Settings s = zb::Settings::Load(full);
    EXPECT_EQ(s.timeService, "http://127.0.0.1:9000");
    EXPECT_EQ(s.facebook.appId, "123");
    EXPECT_EQ(s.facebook.clientToken, "ct");
    EXPECT_EQ(s.facebook.graphUrl, "http://127.0.0.1:9001");
    EXPECT_TRUE(s.facebook.Configured());
    EXPECT_EQ(s.cloudAuth.url, "http://127.0.0.1:9002");
    EXPECT_EQ(s.cloudAuth.apiKey, "ak");
    EXPECT_EQ(s.cloudDatabase.url, "http://127.0.0.1:9003");
    EXPECT_EQ(s.ads.provider, "scripted");
    // A fully correct file logs nothing at all, not even an ordinary line.
    EXPECT_TRUE(log.lines.empty());

    const zb::Settings partial = zb::Settings::Parse(R"({"facebook": {"app_id": "9"}, "cloud_auth": {}})");
    EXPECT_EQ(partial.facebook.appId, "9");
    EXPECT_EQ(partial.facebook.graphUrl, "https://graph.facebook.com");
    // An app id without a client token is not enough to count as configured.
    EXPECT_FALSE(partial.facebook.Configured());
    EXPECT_EQ(partial.cloudAuth.url, "https://identitytoolkit.googleapis.com");
    EXPECT_EQ(partial.timeService, "http://worldtimeapi.org");
}

TEST(Settings, WrongTypesLogAnErrorAndKeepTheDefaultOfWhatIsWrong) {
    struct Case {
        const char* text;
        const char* names;  // the key the error line must name
    };
    // Each text has exactly one wrong value beside a correct ads provider. Keys inside a section
    // must be named with the section in front, as in "facebook.app_id". The last text puts the
    // correct section first, so both orders are tried.
    const Case cases[] = {
        {R"({"time_service": 80, "ads": {"provider": "p"}})", "time_service"},
        {R"({"facebook": "123", "ads": {"provider": "p"}})", "facebook"},
        {R"({"facebook": {"app_id": 123, "graph_url": "g"}, "ads": {"provider": "p"}})", "facebook.app_id"},
        {R"({"cloud_auth": {"api_key": ["k"]}, "ads": {"provider": "p"}})", "cloud_auth.api_key"},
        {R"({"cloud_database": {"url": null}, "ads": {"provider": "p"}})", "cloud_database.url"},
        {R"({"cloud_database": [], "ads": {"provider": "p"}})", "cloud_database"},
        {R"({"ads": {"provider": "p"}, "time_service": {"url": "x"}})", "time_service"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const zb::Settings s = zb::Settings::Parse(c.text);
        EXPECT_EQ(log.Errors(), 1) << c.text;
        EXPECT_TRUE(log.Mentions(c.names)) << c.text;
        // What was right is still read.
        EXPECT_EQ(s.ads.provider, "p") << c.text;
        zb::Settings expected;
        expected.ads.provider = "p";
        // Only the text with the wrong app_id also has a graph_url. It shows that one bad key does
        // not spoil the other keys of its section.
        if (std::string(c.text).find("graph_url") != std::string::npos) expected.facebook.graphUrl = "g";
        EXPECT_EQ(s.timeService, expected.timeService) << c.text;
        EXPECT_EQ(s.facebook.appId, expected.facebook.appId) << c.text;
        EXPECT_EQ(s.facebook.graphUrl, expected.facebook.graphUrl) << c.text;
        EXPECT_EQ(s.cloudAuth.apiKey, expected.cloudAuth.apiKey) << c.text;
        EXPECT_EQ(s.cloudDatabase.url, expected.cloudDatabase.url) << c.text;
    }
}

TEST(Settings, BrokenJsonGivesDefaultsAndNeverQuotesTheText) {
    // Besides cut text there are valid JSON values that are not objects, an empty text, bytes that
    // are not UTF-8, and a number too large for a double. In the last one the API key is well
    // formed and comes before the bad number, yet it must be dropped too: broken text gives
    // defaults only.
    const char* texts[] = {
        R"({"cloud_auth": {"api_key": "AIzaSECRETKEY" )",
        R"({"facebook": {"client_token": "SECRETKEY")",
        R"(["SECRETKEY"])",
        R"("SECRETKEY")",
        "",
        "\xff\xfeSECRETKEY",
        R"({"cloud_auth": {"api_key": "SECRETKEY"}, "time_service": 1e99999})",
    };
    for (const char* text : texts) {
        LogCapture log;
        ExpectDefaults(zb::Settings::Parse(text, "settings.json"));
        EXPECT_EQ(log.Errors(), 1) << text;
        EXPECT_FALSE(log.Mentions("SECRETKEY")) << text;
    }
}

TEST(Settings, SecretsNeverReachTheLog) {
    LogCapture log;
    zb::Settings::Parse(R"({"facebook": {"app_id": "1", "client_token": "SECRETKEY", "graph_url": 5},
                           "cloud_auth": {"api_key": "SECRETKEY", "url": false}, "cloud_database": 1,
                           "secret_unknown_key": "SECRETKEY"})");
    // The three errors are the number as graph_url, the false as url, and the number in place of
    // the cloud_database section. The unknown key is no error, and if it is logged its value must
    // stay out.
    EXPECT_EQ(log.Errors(), 3);
    EXPECT_FALSE(log.Mentions("SECRETKEY"));
}

TEST(Settings, UnknownKeyIsLoggedOncePerRun) {
    // Fresh key names each time, since a name already logged in this run stays quiet.
    static int round = 0;
    const std::string top = "zz_unknown_top" + std::to_string(round);
    const std::string inner = "zz_unknown_inner" + std::to_string(round++);
    const std::string text =
        R"({")" + top + R"(": 1, "facebook": {")" + inner + R"(": "x"}, "ads": {"provider": "house"}})";
    std::vector<LogLine> first;
    {
        // Ends with its own block, before the second capture starts, because its destructor
        // removes the listener.
        LogCapture log;
        zb::Settings::Parse(text);
        first = log.lines;
    }
    // An assertion, because the lines below read both elements.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_FALSE(first[0].error || first[1].error);
    // Joined so that the check does not depend on which of the two keys is logged first.
    const std::string joined = first[0].text + "\n" + first[1].text;
    EXPECT_NE(joined.find(top), std::string::npos) << joined;
    EXPECT_NE(joined.find("facebook." + inner), std::string::npos) << joined;

    LogCapture again;
    zb::Settings::Parse(text);
    EXPECT_TRUE(again.lines.empty());
}

TEST(Settings, UnreadableFileLogsAnErrorAndGivesDefaults) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path / "a-folder.json");
    LogCapture log;
    ExpectDefaults(zb::Settings::Load(folder.path / "a-folder.json"));
    EXPECT_EQ(log.Errors(), 1);
}

TEST(Settings, ANamedFileThatIsNotASmallRegularFileIsRefusedWithoutWaiting) {
    TempFolder folder;
    const auto fifo = folder.path / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = folder.Write("huge.json", "");
    // The cast keeps the shift out of int, which cannot hold the result: 8 shifted by 30 is
    // 8589934592, the number the error must name below.
    std::filesystem::resize_file(huge, std::uintmax_t{8} << 30);  // holes only: nothing to read
    const auto justOver = folder.Write("over.json", "");
    // One byte over the limit, which tests the exact boundary. The expected 1048577 below follows
    // from a limit of 1048576 bytes and has to change with it.
    std::filesystem::resize_file(justOver, zb::Settings::kMaxFileBytes + 1);
    struct Case {
        std::filesystem::path file;
        const char* why;
    };
    const Case cases[] = {
        {fifo, "FIFO"},
        {"/dev/zero", "device"},
        {folder.path, "folder"},
        {huge, "8589934592 bytes"},
        {justOver, "1048577 bytes"},
    };
    // A plain read would block on the FIFO, which has no writer, and would find no end in
    // /dev/zero. Such files have to be turned away before their content is read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::string error;
        LogCapture log;
        EXPECT_FALSE(zb::Settings::LoadNamed(c.file, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_NE(error.find(c.file.string()), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        // The file found by itself in the config folder never stops the game: it is logged.
        ExpectDefaults(zb::Settings::Load(c.file));
        EXPECT_EQ(log.Errors(), 1);
    }

    // Within the limit, and through a link, a named file is read as usual.
    const auto real = folder.Write("real.json", R"({"ads": {"provider": "other"}})");
    std::filesystem::create_symlink(real, folder.path / "link.json");
    std::string error;
    auto read = zb::Settings::LoadNamed(folder.path / "link.json", error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->ads.provider, "other");
    // A missing file is not refused even when it is named: the result is there and holds the
    // defaults.
    read = zb::Settings::LoadNamed(folder.path / "missing.json", error);
    ASSERT_TRUE(read);
    ExpectDefaults(*read);
}

TEST(Settings, CurrentIsReplacedBySetCurrent) {
    // The current settings belong to the whole process, so they are saved here and put back at the
    // end. The check in between is an expectation, so the last line is reached even if it fails.
    const zb::Settings before = zb::Settings::Current();
    zb::Settings changed;
    changed.timeService = "http://127.0.0.1:1";
    zb::Settings::SetCurrent(changed);
    EXPECT_EQ(zb::Settings::Current().timeService, "http://127.0.0.1:1");
    zb::Settings::SetCurrent(before);
}

TEST(Settings, DefaultPathFollowsTheConfigFolderRules) {
    {
        // Each block sets both variables, so the outcome does not depend on the machine's own
        // environment. They are restored when the block ends.
        EnvVar config("XDG_CONFIG_HOME", "/cfg");
        EnvVar home("HOME", "/home/p");
        EXPECT_EQ(zb::Settings::DefaultPath(), std::filesystem::path("/cfg/zubiru/settings.json"));
    }
    {
        EnvVar config("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
        EnvVar home("HOME", "/home/p");
        EXPECT_EQ(zb::Settings::DefaultPath(), std::filesystem::path("/home/p/.config/zubiru/settings.json"));
    }
    {
        EnvVar config("XDG_CONFIG_HOME", nullptr);
        EnvVar home("HOME", "/home/p");
        EXPECT_EQ(zb::Settings::DefaultPath(), std::filesystem::path("/home/p/.config/zubiru/settings.json"));
    }
    {
        EnvVar config("XDG_CONFIG_HOME", nullptr);
        EnvVar home("HOME", nullptr);
        // With neither variable set, the path is relative and so depends on the working directory.
        EXPECT_EQ(zb::Settings::DefaultPath(), std::filesystem::path("settings.json"));
    }
}
