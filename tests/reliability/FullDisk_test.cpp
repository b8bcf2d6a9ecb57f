// Saves on a full disk and in a read-only folder: the old file stays whole, one error is logged,
// and the game goes on with its next frame. The disk is a small tmpfs mounted by the test, which
// needs the superuser; without it the tests say so and skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

#include "platform/core/Registry.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// A tmpfs of a few pages, mounted for one test and unmounted (with all it holds) at the end.
class SmallDisk {
public:
    static constexpr int kPages = 16;

    SmallDisk() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("zubiru-disk-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
        const std::string options = "size=" + std::to_string(kPages * 4096) + ",mode=0755";
        if (::mount("zubiru-test", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::strerror(errno);
            std::filesystem::remove(path_);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return path_; }

    /// Fills every free block with one file; Free() gives the room back.
    void Fill() {
        std::ofstream filler(path_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    void Free() { std::filesystem::remove(path_ / "filler"); }

    /// Makes the whole file system read-only (stops the superuser too) or writable again.
    bool SetReadOnly(bool readOnly) {
        unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("zubiru-test", path_.c_str(), "tmpfs", flags, nullptr) == 0;
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string why_;
};

#define NEED_SMALL_DISK(disk)                                                                         \
    if (!(disk).mounted())                                                                            \
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << (disk).why()                          \
                 << "); run the tests as the superuser to try saves on a full and a read-only disk"

/// The whole file as text; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FullDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (disk.mounted()) DataFolder::SetRoot(disk.path() / "data");
    }
    void TearDown() override {
        Prefs::Close();
        DataFolder::SetRoot({});
    }
    SmallDisk disk;
};

// How the disk is blocked, and how it is given back.
struct Blocker {
    const char* name;
    void (*block)(SmallDisk&);
    void (*unblock)(SmallDisk&);
};
const Blocker kBlockers[] = {
    {"full", [](SmallDisk& d) { d.Fill(); }, [](SmallDisk& d) { d.Free(); }},
    {"read-only", [](SmallDisk& d) { ASSERT_TRUE(d.SetReadOnly(true)); }, [](SmallDisk& d) { ASSERT_TRUE(d.SetReadOnly(false)); }},
};

TEST_F(FullDiskTest, FailedSaveKeepsTheOldFileLogsOnceAndWorksAgainWhenThereIsRoom) {
    NEED_SMALL_DISK(disk);
    for (const Blocker& b : kBlockers) {
        SCOPED_TRACE(b.name);
        ASSERT_TRUE(DataFolder::WriteAtomic("/Moedas", nrbf::WriteInt32(150)));
        b.block(disk);
        {
            test::Recorder log;
            // A save larger than a page, so a full disk cannot take it in the free end of a block.
            EXPECT_FALSE(DataFolder::WriteAtomic("/Moedas", std::vector<std::uint8_t>(3 * 4096, 7)));
            EXPECT_FALSE(DataFolder::WriteAtomic("/Moedas", nrbf::WriteInt32(200)));
            ASSERT_EQ(log.errors.size(), 2u);
            EXPECT_NE(log.errors[0].find("Moedas"), std::string::npos) << log.errors[0];
        }
        EXPECT_EQ(nrbf::ReadInt32(*DataFolder::Read("/Moedas"), nullptr), 150);
        EXPECT_EQ(FilesIn(disk.path() / "data"), std::vector<std::string>{"Moedas"});  // no temporary file left
        b.unblock(disk);
        ASSERT_TRUE(DataFolder::WriteAtomic("/Moedas", nrbf::WriteInt32(200)));
        EXPECT_EQ(nrbf::ReadInt32(*DataFolder::Read("/Moedas"), nullptr), 200);
    }
}

TEST_F(FullDiskTest, PreferencesThatCannotBeSavedStayInMemoryAndLandWhenThereIsRoom) {
    NEED_SMALL_DISK(disk);
    const std::filesystem::path file = disk.path() / "data" / "preferences.json";
    std::filesystem::create_directories(file.parent_path());
    Prefs::Open(file);
    for (const Blocker& b : kBlockers) {
        SCOPED_TRACE(b.name);
        Prefs::SetInt("musica", 0);
        ASSERT_TRUE(Prefs::FlushIfChanged());
        const std::string old = ReadText(file);
        b.block(disk);
        Prefs::SetInt("musica", 1);
        // A long string, so the new file cannot fit where the old one stood.
        Prefs::SetString("dataAds", std::string(3 * 4096, 'd'));
        {
            test::Recorder log;
            EXPECT_FALSE(Prefs::FlushIfChanged());
            EXPECT_FALSE(Prefs::FlushIfChanged());
            EXPECT_EQ(log.errors.size(), 1u);  // the run of failures is logged once
        }
        EXPECT_EQ(ReadText(file), old);
        EXPECT_EQ(Prefs::GetInt("musica"), 1);
        b.unblock(disk);
        EXPECT_TRUE(Prefs::FlushIfChanged());
        EXPECT_EQ(json::parse(ReadText(file))["ints"]["musica"], 1);
        Prefs::DeleteKey("dataAds");
        ASSERT_TRUE(Prefs::FlushIfChanged());
    }
}

/// Earns a coin every frame and counts the frames it saw, as a level would go on saving.
class Ganhador : public Component {
    ZB_COMPONENT(Ganhador)
public:
    static inline int quadros = 0;
    void Update() override {
        ++quadros;
        SalvarDados::instance->SalvarMoedas(1);
    }
};
ZB_REGISTER_COMPONENT(Ganhador)

/// Counts frames on an object of its own: the rest of the scene is not held up by a failed save.
class Contador : public Component {
    ZB_COMPONENT(Contador)
public:
    static inline int quadros = 0;
    void Update() override { ++quadros; }
};
ZB_REGISTER_COMPONENT(Contador)

TEST_F(FullDiskTest, GameGoesOnWhenASaveFailsAndTheTotalIsNeverLost) {
    NEED_SMALL_DISK(disk);
    for (const Blocker& b : kBlockers) {
        SCOPED_TRACE(b.name);
        Ganhador::quadros = 0;
        Contador::quadros = 0;
        ASSERT_TRUE(DataFolder::WriteAtomic("/Moedas", nrbf::WriteInt32(40)));
        test::Headless game;
        ASSERT_TRUE(game.Load({{"objects",
                                {{{"name", "Dados"}, {"components", {{{"type", "SalvarDados"}}}}},
                                 {{"name", "Ganhador"}, {"components", {{{"type", "Ganhador"}}}}},
                                 {{"name", "Contador"}, {"components", {{{"type", "Contador"}}}}}}}}));
        game.Frames(3);
        EXPECT_EQ(SalvarDados::instance->LoadMoedas(), 43);
        b.block(disk);
        {
            test::Recorder log;
            game.Frames(5);
            EXPECT_EQ(Ganhador::quadros, 8);
            EXPECT_EQ(Contador::quadros, 8);
            EXPECT_GE(log.errors.size(), 5u);
            bool named = false;
            for (const std::string& e : log.errors) named = named || e.find("Moedas") != std::string::npos;
            EXPECT_TRUE(named);
        }
        EXPECT_EQ(SalvarDados::instance->LoadMoedas(), 43);
        b.unblock(disk);
        game.Frames(2);
        EXPECT_EQ(SalvarDados::instance->LoadMoedas(), 45);
    }
}

}  // namespace
