// The save store as a file and the player see it: the bytes of every file, the add-to-total
// rule, the two wipes and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <map>
#include <tuple>

#include "platform/headless/HeadlessScreen.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

namespace {

// ---- a small MS-NRBF writer of our own, so the expected bytes do not come from the code tested

void Put8(Bytes& b, std::uint8_t v) { b.push_back(v); }
// Writes the four bytes lowest first, the order the format uses. The cast to unsigned makes the
// shift work on the plain bit pattern, so -1 comes out as FF FF FF FF.
void Put32(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
// The format's length prefix carries seven bits per byte, so a length under 128 fits in one byte:
// "TipoSkin" becomes 08 and then its eight letters.
void PutString(Bytes& b, const std::string& s) {
    Put8(b, static_cast<std::uint8_t>(s.size()));  // all our names are under 128 bytes
    b.insert(b.end(), s.begin(), s.end());
}
// Seventeen bytes: the record kind, then root object id 1, header id -1 and format version 1.0.
// Damages starts its search for a name at index 17, so the two must agree.
Bytes Header() {
    Bytes b;
    Put8(b, 0);  // SerializationHeaderRecord
    Put32(b, 1);
    Put32(b, -1);
    Put32(b, 1);
    Put32(b, 0);
    return b;
}

// Adds up to the 54 bytes that the level test checks: 17 of header, 1 + 4 for record kind and
// object id, 13 for "System.Int32", 4 for the member count, 8 for "m_value", 2 type bytes, 4 for
// the value and 1 for the end.
Bytes ExpectedInt32(std::int32_t v) {
    Bytes b = Header();
    Put8(b, 4);  // SystemClassWithMembersAndTypes
    Put32(b, 1);
    PutString(b, "System.Int32");
    Put32(b, 1);
    PutString(b, "m_value");
    Put8(b, 0);  // Primitive
    Put8(b, 8);  // Int32
    Put32(b, v);
    Put8(b, 11);  // MessageEnd
    return b;
}

/// The skin file, with the embedded enumeration's object id left for the caller to check.
Bytes ExpectedSkin(std::int32_t id, std::int32_t tipo, bool comprado, bool usando, std::int32_t embeddedId) {
    Bytes b = Header();
    // The library takes id 2 here, and the class records below point back to it with that number.
    // It has to come before the first record that refers to it.
    Put8(b, 12);  // BinaryLibrary
    Put32(b, 2);
    PutString(b, std::string(SalvarDados::kNomeBiblioteca));
    Put8(b, 5);  // ClassWithMembersAndTypes
    // Object id 1 is the root id named in the header, which makes this record the one the file
    // stands for.
    Put32(b, 1);
    PutString(b, "SalvarDados+DadosSkins");
    Put32(b, 4);
    for (const char* m : {"ID", "Tipo", "Comprado", "Usando"}) PutString(b, m);
    // The format first lists the kinds of the four members together, then the extra type details
    // in the same member order. A class member's detail is its name and library id; a primitive's
    // is one type byte.
    for (std::uint8_t t : {0, 4, 0, 0}) Put8(b, t);  // Primitive, Class, Primitive, Primitive
    Put8(b, 8);                                      // Int32
    PutString(b, "TipoSkin");
    Put32(b, 2);
    Put8(b, 1);  // Boolean
    Put8(b, 1);
    Put32(b, 2);
    // From here on come the values, in the order of the member names above. The enumeration is a
    // whole class record placed between the id and the two booleans.
    Put32(b, id);
    Put8(b, 5);  // the enumeration value, embedded
    Put32(b, embeddedId);
    PutString(b, "TipoSkin");
    Put32(b, 1);
    PutString(b, "value__");
    Put8(b, 0);
    Put8(b, 8);
    // Library id again, since the enumeration belongs to the same library as the class around it.
    // Its number follows as a plain Int32.
    Put32(b, 2);
    Put32(b, tipo);
    Put8(b, comprado ? 1 : 0);
    Put8(b, usando ? 1 : 0);
    Put8(b, 11);
    return b;
}

// Runs the store inside a small headless game, over a temporary folder, empty preferences and a
// clock that stands still until a test advances it.
class SalvarDadosTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Folder, preferences and clock are set before the scene loads, so the store never starts
        // up on the state of another test.
        DataFolder::SetRoot(data.path());
        Prefs::DeleteAll();
        // This instant also shows up in the names of damaged files, as 20261223T100000Z, so
        // changing it means changing those expectations.
        Clock::SetManual(*Clock::ParseIso("2026-12-23T10:00:00Z"));
        // Five scenes: the two menus and three levels.
        game.engine().SetBuildList({"Menu", "MenuFases", "Fase1", "Fase2", "Fase3"});
        // The store and the level context sit on one object. With two menus in the build list of
        // five scenes the context counts three levels, which decides how far the profile wipe
        // reaches.
        json scene = {{"objects",
                       {{{"name", "Persistentes"},
                         {"components", {{{"type", "SalvarDados"}}, {{"type", "CenaAtual"}}}}}}}};
        ASSERT_TRUE(game.Load(scene, "Menu", 0));
        game.Frames(1);
        store = SalvarDados::instance.get();
        ASSERT_NE(store, nullptr);
    }
    // ContarSkins, the preferences, the clock and the folder root are shared by the whole process,
    // so whatever a test set must be undone here or it would leak into the next one.
    void TearDown() override {
        SalvarDados::ContarSkins = nullptr;
        Prefs::DeleteAll();
        Clock::SetSystem();
        DataFolder::SetRoot({});
    }
    // A failed ASSERT leaves just this helper, not the calling test: the failure is recorded and
    // the test goes on.
    void Write(const std::string& name, const Bytes& bytes) { ASSERT_TRUE(DataFolder::WriteAtomic(name, bytes)); }
    // A missing file and an empty one both come back as no bytes, so tests that care about absence
    // ask DataFolder::Exists or List instead.
    Bytes Read(const std::string& name) { return DataFolder::Read(name).value_or(Bytes{}); }

    // Members are destroyed in reverse order, so the game goes before the temporary folder it
    // works in and before the recorder.
    test::Recorder recorder;
    test::TempDir data;
    test::Headless game;
    SalvarDados* store = nullptr;
};

using Salvar = void (SalvarDados::*)(std::int32_t);
using Load = std::int32_t (SalvarDados::*)();
// Pairs a file name with the save and load methods as member pointers, so one table of cases can
// run against the three totals.
struct Total {
    const char* file;
    Salvar salvar;
    Load load;
};
const Total kTotais[] = {
    {"Moedas", &SalvarDados::SalvarMoedas, &SalvarDados::LoadMoedas},
    {"Diamante", &SalvarDados::SalvarDiamantes, &SalvarDados::LoadDiamantes},
    {"Energia", &SalvarDados::SalvarQtdPilha, &SalvarDados::LoadQtdPilhas},
};

}  // namespace

TEST_F(SalvarDadosTest, AddToTotalRuleForCoinsDiamondsAndBatteries) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        // Empty means no file at all, which is a different start from a stored 0.
        std::optional<std::int32_t> stored;
        std::int32_t qtd;
        std::int32_t expected;
    };
    // A stored total of 0 or more is added to, a negative one is replaced: 100 and 50 give 150, -5
    // and 50 give 50. Only the upper end needs a stop, because a total of at least 0 plus the
    // lowest Int32 still fits: 1 + kMin is kMin + 1, while kMax - 10 + 24 would run 14 past the
    // end.
    const Case cases[] = {
        {std::nullopt, 50, 50},  // no file: the amount alone
        {100, 50, 150},
        {-5, 50, 50},            // a negative total is dropped, not added
        {0, -1, -1},
        {-1, 1, 1},              // not 0
        {100, -100, 0},
        {1, kMin, kMin + 1},
        {kMax - 10, 24, kMax},   // a rise past the largest total stops there
        {kMax, kMax, kMax},
    };
    for (const Total& total : kTotais)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(total.file) + " stored " + (c.stored ? std::to_string(*c.stored) : "none") +
                         " qtd " + std::to_string(c.qtd));
            // Takes away the result of the previous case, which would otherwise count as the
            // stored total when a case has none. The very first case shows that removing a missing
            // file also succeeds.
            ASSERT_TRUE(DataFolder::Remove(total.file));
            if (c.stored) Write(total.file, ExpectedInt32(*c.stored));
            SalvarDados& salvar = *store;
            (salvar.*total.salvar)(c.qtd);
            // The raw bytes are compared before loading, so a writer and a reader that agree on a
            // wrong format would still fail here.
            EXPECT_EQ(Read(total.file), ExpectedInt32(c.expected));
            EXPECT_EQ((salvar.*total.load)(), c.expected);
        }
}

TEST_F(SalvarDadosTest, MissingFilesReadAsTheirDefaults) {
    EXPECT_EQ(store->LoadMoedas(), 0);
    EXPECT_EQ(store->LoadDiamantes(), 0);
    EXPECT_EQ(store->LoadQtdPilhas(), 0);
    EXPECT_EQ(store->LoadEstadoFase(3), 0);
    EXPECT_EQ(store->LoadDadosSkins(9), std::nullopt);
    // Without a date file the store answers with the present time. The comparison can be exact
    // because the clock stands still.
    EXPECT_EQ(store->LoadData(), Clock::NowUtc());
    EXPECT_TRUE(DataFolder::List().empty()) << "loads create no file";
}

TEST_F(SalvarDadosTest, LevelFileIs54BytesOfABoxedInt32) {
    store->SalvarEstadoFase(3, 2);
    Bytes bytes = Read("Fase3");
    EXPECT_EQ(bytes.size(), 54u);
    EXPECT_EQ(bytes, ExpectedInt32(2));
    EXPECT_EQ(store->LoadEstadoFase(3), 2);
    store->SalvarEstadoFase(3, 1);
    EXPECT_EQ(store->LoadEstadoFase(3), 1) << "a level save replaces, it does not add";
}

TEST_F(SalvarDadosTest, DateFileIs78BytesWithUtcTicks) {
    store->SalvarData();
    Bytes bytes = Read("data");
    // Stops the test on a wrong size, since the copies below read up to byte 76.
    ASSERT_EQ(bytes.size(), 78u);
    Bytes prefix = Header();
    Put8(prefix, 4);
    Put32(prefix, 1);
    PutString(prefix, "System.DateTime");
    Put32(prefix, 2);
    PutString(prefix, "ticks");
    PutString(prefix, "dateData");
    for (std::uint8_t t : {0, 0, 9, 16}) Put8(prefix, t);  // Primitive x2, Int64, UInt64
    // 17 of header, 1 + 4 for kind and id, 16 for "System.DateTime", 4 for the count, 6 for
    // "ticks", 9 for "dateData" and 4 type bytes make 61. Two eight-byte values and the end byte
    // bring the file to 78.
    ASSERT_EQ(prefix.size(), 61u);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin()));
    std::uint64_t ticks = 0, dateData = 0;
    std::memcpy(&ticks, bytes.data() + 61, 8);
    std::memcpy(&dateData, bytes.data() + 69, 8);
    // 2026-12-23T10:00:00Z: 63,933,616,800 seconds after 0001-01-01.
    EXPECT_EQ(ticks, 639336168000000000ull);
    // dateData holds the same ticks with the kind in its top two bits; bit 62 alone marks UTC. A
    // tick is 100 nanoseconds, so the seconds given above are multiplied by 10,000,000.
    EXPECT_EQ(dateData, ticks | (1ull << 62));
    EXPECT_EQ(bytes.back(), 11);

    // Moves the clock on so that the stored date and the default for a missing file, the present
    // time, can no longer be mistaken for each other.
    Clock::Advance(std::chrono::hours(5));
    EXPECT_EQ(store->LoadData(), *Clock::ParseIso("2026-12-23T10:00:00Z"));
}

TEST_F(SalvarDadosTest, DateOfAnotherKindReadsAsUtc) {
    // The ticks are those of 10:00 UTC but marked as local time. The load must take them as they
    // are, with no shift by the machine's time zone.
    Write("data", nrbf::WriteDateTime(639336168000000000, nrbf::DateTimeKind::Local));
    EXPECT_EQ(store->LoadData(), *Clock::ParseIso("2026-12-23T10:00:00Z"));
}

TEST_F(SalvarDadosTest, SkinFileIsALibraryAndTheNestedClassWithItsEnumeration) {
    store->SalvarSkinsUsando(12, TipoSkin::roupa, true);
    Bytes bytes = Read("DadosSkins12");
    // Built with id 0 as a filler: just its length is used, to check the size and to find where
    // the real id lies.
    Bytes expected = ExpectedSkin(12, 3, true, true, 0);
    ASSERT_EQ(bytes.size(), expected.size());
    // The embedded enumeration's id is the writer's choice, but negative.
    size_t idAt = expected.size() - 1 - 2 - 4 - 4 - 2 - (1 + 7) - 4 - (1 + 8) - 4;
    // The offset is counted back from the end: 1 end byte, 2 booleans, 4 for the type, 4 for the
    // library id, 2 type bytes, 8 for "value__", 4 for the count, 9 for "TipoSkin" and the id's
    // own 4, so the id starts 38 bytes before the end.
    std::int32_t embeddedId = 0;
    std::memcpy(&embeddedId, bytes.data() + idAt, 4);
    EXPECT_LT(embeddedId, 0);
    // With the id found in the file put back into the expectation, the remaining bytes must match
    // exactly.
    EXPECT_EQ(bytes, ExpectedSkin(12, 3, true, true, embeddedId));
    EXPECT_EQ(store->LoadDadosSkins(12), (SalvarDados::DadosSkins{12, TipoSkin::roupa, true, true}));
}

TEST_F(SalvarDadosTest, BuyingAWornSkinWritesAHatNotWorn) {
    store->SalvarSkinsUsando(4, TipoSkin::oculos, true);
    // The purchase writes a whole new record from the id alone, so neither the type nor the worn
    // flag stored before carries over.
    store->SalvarSkinsComprada(4);
    EXPECT_EQ(store->LoadDadosSkins(4), (SalvarDados::DadosSkins{4, TipoSkin::chapeu, true, false}));
}

TEST_F(SalvarDadosTest, SkinRecordsOfOtherWritersAreRead) {
    // Any object id the format allows: here the embedded enumeration is -7 and the record kept.
    Write("DadosSkins2", ExpectedSkin(2, 4, true, false, -7));
    EXPECT_EQ(store->LoadDadosSkins(2), (SalvarDados::DadosSkins{2, TipoSkin::uniforme, true, false}));
}

namespace {

/// What the data folder holds in its folder of damaged files, by name.
std::map<std::string, Bytes> SetAside(const std::filesystem::path& root) {
    std::map<std::string, Bytes> out;
    // With an error code the iterator yields nothing when the folder does not exist, instead of
    // throwing, so "nothing set aside" is simply an empty map.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root / "damaged", ec)) {
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return out;
}

/// Ways a save file is found damaged, for a file whose good content is `good`.
std::vector<std::pair<std::string, Bytes>> Damages(const Bytes& good) {
    Bytes outraClasse = good;
    // "System.Int32" → "System.Int64"; "SalvarDados+DadosSkins" → "SalvarDados+DadosSkinz"; "System.DateTime" → "...Timf".
    for (const std::string& de : {std::string("Int32"), std::string("DadosSkins"), std::string("DateTime")}) {
        // Changes the low three bits of the name's last letter, so the length prefix stays right
        // and the name alone is wrong: the final '2' of "Int32" turns into '5'. The loop stops at
        // the first name found, leaving one change per file.
        auto at = std::search(outraClasse.begin(), outraClasse.end(), de.begin(), de.end());
        if (at != outraClasse.end()) {
            *(at + static_cast<long>(de.size()) - 1) ^= 0x07;
            break;
        }
    }
    Bytes enorme = good;
    // The first length-prefixed name claims 0x7F...: a string far longer than the file.
    for (std::size_t i = 17; i + 1 < enorme.size(); ++i)
        if (enorme[i] >= 2 && enorme[i] < 0x80 && std::isalpha(enorme[i + 1])) {
            // The single length byte becomes the five bytes FF FF FF FF 07, which decode seven
            // bits at a time to 2,147,483,647. In an Int32 file the byte hit is index 22, the 12
            // in front of "System.Int32".
            enorme[i] = 0xFF;
            enorme.insert(enorme.begin() + static_cast<long>(i) + 1, {0xFF, 0xFF, 0xFF, 0x07});
            break;
        }
    // The cases differ in how far a reader gets. A file with one extra byte is sound up to its end
    // record, so it is refused only if the reader checks that nothing follows.
    return {{"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
            {"wrong class name", outraClasse},
            {"huge length", enorme},
            {"garbage", Bytes(54, 0xAB)},
            {"empty", Bytes{}},
            {"bytes after the end", [&] {
                 Bytes b = good;
                 b.push_back(0);
                 return b;
             }()}};
}

}  // namespace

TEST_F(SalvarDadosTest, DamagedFileIsSetAsideOnceWithItsBytesAndThenReadsAsMissing) {
    struct Caso {
        const char* file;
        Bytes good;
        std::function<void(SalvarDados&)> use;     // the step that meets the damage
        std::function<void(SalvarDados&)> expect;  // what it left, the damage read as missing
    };
    // Some files meet the damage in a load and others in a save. A save must start from nothing:
    // coins damaged at 500 plus 24 leave 24, and batteries damaged at 3 less 1 leave -1.
    const Caso casos[] = {
        {"Moedas", ExpectedInt32(500), [](SalvarDados& s) { s.SalvarMoedas(24); },
         [](SalvarDados& s) { EXPECT_EQ(s.LoadMoedas(), 24) << "the amount stored alone"; }},
        {"Diamante", ExpectedInt32(500), [](SalvarDados& s) { EXPECT_EQ(s.LoadDiamantes(), 0); },
         [](SalvarDados& s) { EXPECT_EQ(s.LoadDiamantes(), 0); }},
        {"Energia", ExpectedInt32(3), [](SalvarDados& s) { s.SalvarQtdPilha(-1); },
         [](SalvarDados& s) { EXPECT_EQ(s.LoadQtdPilhas(), -1); }},
        {"Fase2", ExpectedInt32(2), [](SalvarDados& s) { EXPECT_EQ(s.LoadEstadoFase(2), 0); },
         [](SalvarDados& s) { EXPECT_EQ(s.LoadEstadoFase(2), 0); }},
        {"DadosSkins3", ExpectedSkin(3, 1, true, true, -3), [](SalvarDados& s) { EXPECT_FALSE(s.LoadDadosSkins(3)); },
         [](SalvarDados& s) { EXPECT_FALSE(s.LoadDadosSkins(3)); }},
        {"data", nrbf::WriteDateTime(639336168000000000, nrbf::DateTimeKind::Utc),
         [](SalvarDados& s) { EXPECT_EQ(Clock::FormatIso(s.LoadData()), "2026-12-23T10:00:00.0000000Z"); },
         [](SalvarDados& s) { EXPECT_EQ(Clock::FormatIso(s.LoadData()), "2026-12-23T10:00:00.0000000Z"); }},
    };
    for (const Caso& c : casos) {
        for (const auto& [what, bytes] : Damages(c.good)) {
            SCOPED_TRACE(std::string(c.file) + ", " + what);
            // Also empties the folder of damaged files. Otherwise a second round on the same file,
            // at the same frozen time, would get a numbered name.
            std::filesystem::remove_all(data.path());
            Write("Moedas", ExpectedInt32(7));  // a sound neighbour that must stay as it is
            // When the coins are the damaged file there is no neighbour to watch, so it is taken
            // away again.
            if (std::string(c.file) == "Moedas") DataFolder::Remove("Moedas");
            Write(c.file, bytes);
            // Cleared just before the damage is met. Both steps below touch the file, yet one
            // error line is expected, because the second step no longer finds the damaged bytes.
            recorder.errors.clear();
            EXPECT_NO_THROW(c.use(*store));
            EXPECT_NO_THROW(c.expect(*store));
            const std::string aside = std::string(c.file) + ".20261223T100000Z";
            // Comparing whole maps proves three things at once: one file was set aside, under the
            // expected name, with its bytes unchanged, even when there are none.
            EXPECT_EQ(SetAside(data.path()), (std::map<std::string, Bytes>{{aside, bytes}}));
            ASSERT_EQ(recorder.errors.size(), 1u) << "one line, once";
            EXPECT_NE(recorder.errors[0].find(c.file), std::string::npos) << recorder.errors[0];
            EXPECT_NE(recorder.errors[0].find("damaged/" + aside), std::string::npos) << recorder.errors[0];
            if (std::string(c.file) != "Moedas") {
                EXPECT_EQ(store->LoadMoedas(), 7);
            }
        }
    }
}

TEST_F(SalvarDadosTest, ASaveThatReplacesOrDeletesADamagedFileSetsItsBytesAsideFirst) {
    // Two skins put DadosSkins2 within reach of the wipe further down.
    SalvarDados::ContarSkins = [] { return 2; };
    Write("DadosSkins2", Bytes(20, 3));
    store->SalvarSkinsUsando(2, TipoSkin::oculos, true);
    Write("Fase1", Bytes(9, 4));
    // Deletes the damaged level and also the skin record just saved. That record is sound, so it
    // leaves no second copy among the damaged files.
    store->DeletarDados();
    EXPECT_EQ(SetAside(data.path()), (std::map<std::string, Bytes>{{"DadosSkins2.20261223T100000Z", Bytes(20, 3)},
                                                                    {"Fase1.20261223T100000Z", Bytes(9, 4)}}));
    EXPECT_FALSE(DataFolder::Exists("Fase1"));
}

TEST_F(SalvarDadosTest, ASecondDamageOfTheSameFileInTheSameSecondKeepsBothCopies) {
    Write("Moedas", Bytes(10, 1));
    EXPECT_EQ(store->LoadMoedas(), 0);
    Write("Moedas", Bytes(10, 2));
    EXPECT_EQ(store->LoadMoedas(), 0);
    // The names go down to the second, so the second copy gets "-2"; without it the first would be
    // overwritten.
    EXPECT_EQ(SetAside(data.path()), (std::map<std::string, Bytes>{{"Moedas.20261223T100000Z", Bytes(10, 1)},
                                                                    {"Moedas.20261223T100000Z-2", Bytes(10, 2)}}));
}

TEST_F(SalvarDadosTest, AnInspectingStoreReportsDamageAndChangesNothing) {
    SalvarDados leitor;
    // Switches to reading before the first load. From then on damage is thrown to the caller,
    // where the normal store would move the file and answer with a default.
    leitor.SomenteLer();
    Write("Moedas", Bytes(10, 1));
    EXPECT_THROW(leitor.LoadMoedas(), SalvarDados::ErroDeArquivo);
    EXPECT_EQ(Read("Moedas"), Bytes(10, 1));
    EXPECT_TRUE(SetAside(data.path()).empty());
}

TEST_F(SalvarDadosTest, ADamagedFileThatCannotBeSetAsideStillFailsTheStep) {
    // A file under the folder's name blocks the folder of damaged files.
    Write("damaged", Bytes{1});
    Write("Moedas", Bytes(10, 1));
    // The damaged bytes exist nowhere else, so the save has to give up rather than write over
    // them.
    EXPECT_THROW(store->SalvarMoedas(5), SalvarDados::ErroDeArquivo);
    EXPECT_EQ(Read("Moedas"), Bytes(10, 1));
}

TEST_F(SalvarDadosTest, ProfileWipeRemovesCoinsDiamondsLevelsAndSkinsOnly) {
    // With four skins and the three levels of the build list the wipe covers DadosSkins1 to 4 and
    // Fase1 to 3. DadosSkins5 and Fase4 lie one past each end and must stay, as must the
    // batteries, the date and the preferences.
    SalvarDados::ContarSkins = [] { return 4; };
    for (const char* f : {"Moedas", "Diamante", "Energia", "Fase1", "Fase3", "Fase4", "DadosSkins1", "DadosSkins4",
                          "DadosSkins5"})
        Write(f, ExpectedInt32(1));
    store->SalvarData();
    Prefs::SetInt("sons", 1);
    ASSERT_EQ(CenaAtual::instance->QtdFases, 3);
    store->DeletarDados();
    EXPECT_EQ(DataFolder::List(), (std::vector<std::string>{"DadosSkins5", "Energia", "Fase4", "data"}));
    EXPECT_EQ(Prefs::GetInt("sons"), 1);
}

TEST_F(SalvarDadosTest, BothWipesLeaveTheDamagedFilesAlone) {
    Write("Fase2", Bytes(9, 9));
    EXPECT_EQ(store->LoadEstadoFase(2), 0);
    const auto aside = SetAside(data.path());
    // Makes sure there is something to lose: two empty maps would compare equal below and prove
    // nothing.
    ASSERT_EQ(aside.size(), 1u);
    SalvarDados::ContarSkins = [] { return 4; };
    store->DeletarDados();
    game.Key("R");
    EXPECT_EQ(SetAside(data.path()), aside);
}

TEST_F(SalvarDadosTest, KeyRWipeGoesOnPastAnEntryItCannotDeleteAndLogsIt) {
    for (const char* f : {"Moedas", "Energia", "Fase1", "Fase7", "DadosSkins9"}) Write(f, ExpectedInt32(1));
    // Folders under save file names stand in the way of the wipe. This one is not empty, so an
    // ordinary delete cannot remove it.
    std::filesystem::create_directories(data.path() / "Fase5" / "inside");
    std::filesystem::create_directories(data.path() / "Diamante");
    Prefs::SetInt("tutorial", 1);
    recorder.errors.clear();
    game.Key("R");
    // List leaves folders out: Fase5 is still on disk, as checked below, and yet the list is
    // empty.
    EXPECT_TRUE(DataFolder::List().empty()) << "every file after the blocked entries is gone";
    EXPECT_EQ(Prefs::Snapshot(), json::object());
    EXPECT_TRUE(std::filesystem::is_directory(data.path() / "Fase5" / "inside"));
    std::string erros;
    for (const auto& e : recorder.errors) erros += e + "\n";
    EXPECT_NE(erros.find("Fase5"), std::string::npos) << erros;
    EXPECT_NE(erros.find("Diamante"), std::string::npos) << erros;
}

TEST_F(SalvarDadosTest, KeyRWipesEverythingNumbered1To49AndThePreferences) {
    // The last number wiped is 49, so Fase49 and DadosSkins49 go while the two numbered 50 stay.
    // The build list, with its three levels, plays no part here.
    for (const char* f : {"Moedas", "Diamante", "Energia", "Fase1", "Fase49", "Fase50", "DadosSkins1", "DadosSkins49",
                          "DadosSkins50"})
        Write(f, ExpectedInt32(1));
    store->SalvarData();
    Prefs::SetInt("tutorial", 1);
    Prefs::SetString("dataAds", "2026-12-23");
    game.Key("R");
    EXPECT_EQ(DataFolder::List(), (std::vector<std::string>{"DadosSkins50", "Fase50", "data"}));
    EXPECT_EQ(Prefs::Snapshot(), json::object());
    Write("Moedas", ExpectedInt32(1));
    game.Frames(1);
    EXPECT_TRUE(DataFolder::Exists("Moedas")) << "the wipe acts on the key going down, not while held";
}

TEST_F(SalvarDadosTest, ASecondStoreInALaterSceneRemovesItself) {
    json scene = {{"objects", {{{"name", "Outra"}, {"components", {{{"type", "SalvarDados"}}}}}}}};
    ASSERT_TRUE(game.Load(scene, "MenuFases", 1));
    game.Frames(1);
    // The first store survives the change of scene and stays the shared instance, while the
    // newcomer disappears along with its object.
    EXPECT_EQ(SalvarDados::instance.get(), store);
    EXPECT_EQ(game.engine().Find("Outra"), nullptr);
    EXPECT_NE(game.engine().Find("Persistentes"), nullptr);
}

TEST_F(SalvarDadosTest, KeyPCapturesTheScreenAtTwiceItsSizeNamedAfterTheSceneAndKeepsTheSaves) {
    std::string error;
    // The capture needs a drawn screen, which the headless game lacks until this call.
    ASSERT_NE(CreateHeadlessScreen(game.engine(), error), nullptr) << error;
    // A level's scene bears the name of that level's save file: the capture must not replace it.
    const Bytes ganha = nrbf::WriteInt32(2);
    Write("Fase2", ganha);
    ASSERT_TRUE(game.Load({{"objects", json::array({{{"name", "Nivel"}}})}}, "Fase2", 2));
    game.Frames(1);
    game.Key("P");
    EXPECT_EQ(Read("Fase2"), ganha);

    std::ifstream in(data.path() / "capturas" / "Fase2", std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function.
    Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reads below reach byte 23, so a shorter file must stop the test here.
    ASSERT_GT(png.size(), 24u);
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    // PNG stores its numbers highest byte first. Eight bytes of signature, four of chunk length
    // and four of chunk name put the width at 16 and the height at 20.
    auto be32 = [&](size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
               png[at + 3];
    };
    EXPECT_EQ(be32(16), 2u * 1080u);  // IHDR width
    EXPECT_EQ(be32(20), 2u * 1920u);  // IHDR height
    EXPECT_EQ(DataFolder::List(), std::vector<std::string>{"Fase2"}) << "the captures stay out of the save files";
}

// ---- operations on several files ------------------------------------------------------------

namespace {

std::string HexOf(const Bytes& b) {
    std::string out;
    // Two digits and the closing zero that snprintf writes. Bytes 0A FF give "0aff", the leading
    // zero kept so that two digits are always one byte.
    char two[3];
    for (std::uint8_t v : b) {
        std::snprintf(two, sizeof two, "%02x", v);
        out += two;
    }
    return out;
}

/// An intent record as a crash leaves it: each file with its old and new bytes (null: absent).
Bytes IntentRecord(const std::vector<std::tuple<std::string, std::optional<Bytes>, std::optional<Bytes>>>& files) {
    // A null old value means the operation creates the file, a null new one that it deletes it.
    json arquivos = json::array();
    for (const auto& [nome, antigo, novo] : files)
        arquivos.push_back({{"nome", nome},
                            {"antigo", antigo ? json(HexOf(*antigo)) : json()},
                            {"novo", novo ? json(HexOf(*novo)) : json()}});
    const std::string text = json{{"arquivos", arquivos}}.dump();
    return Bytes(text.begin(), text.end());
}

}  // namespace

TEST_F(SalvarDadosTest, AnOperationLandsWholeAndItsStepsSeeEachOther) {
    // The starting totals show that the steps build on each other: after the wipe the coins are
    // saved as 5, where adding to the file still on disk would give 105.
    Write("Moedas", ExpectedInt32(100));
    Write("Diamante", ExpectedInt32(200));
    Write("Fase2", ExpectedInt32(1));
    SalvarDados::ContarSkins = [] { return 4; };
    Write("DadosSkins3", ExpectedSkin(3, 0, true, false, -2));
    // The restore's shape: a wipe, then totals that are stored alone.
    ASSERT_TRUE(store->Executar(SalvarDados::Transacao().DeletarDados().SalvarMoedas(5).SalvarDiamantes(7).SalvarEstadoFase(1, 2).SalvarSkinsComprada(4)));
    EXPECT_EQ(store->LoadMoedas(), 5);
    EXPECT_EQ(store->LoadDiamantes(), 7);
    EXPECT_EQ(store->LoadEstadoFase(1), 2);
    EXPECT_EQ(store->LoadEstadoFase(2), 0);
    EXPECT_FALSE(store->LoadDadosSkins(3));
    EXPECT_EQ(store->LoadDadosSkins(4), (SalvarDados::DadosSkins{4, TipoSkin::chapeu, true, false}));
    // The record is gone once the operation has landed; left behind, it would be taken for an
    // unfinished one at the next start.
    EXPECT_FALSE(DataFolder::Exists(SalvarDados::kArquivoTransacao));
}

TEST_F(SalvarDadosTest, AnOperationWhoseWriteFailsLeavesEveryFileAsItWas) {
    struct Caso {
        const char* what;
        const char* blocked;  // a folder under this name makes its write fail
    };
    const Caso casos[] = {
        {"the intent record cannot be written", "transacao.json"},
        {"the first file cannot be written", "Diamante"},
        {"the last file cannot be written", "Moedas"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data.path());
        for (const char* f : {"Diamante", "Moedas"})
            if (std::string(f) != c.blocked) Write(f, ExpectedInt32(200));
        // The inner folder keeps the blocking one from being empty, so it cannot simply be removed
        // or replaced to make way for the file.
        std::filesystem::create_directories(data.path() / c.blocked / "dentro");
        recorder.errors.clear();
        // Success would leave 160 diamonds and 700 coins. When the coins fail last, the diamonds
        // have already been written and must be put back to 200.
        EXPECT_FALSE(store->Executar(SalvarDados::Transacao().SalvarDiamantes(-40).SalvarMoedas(500)));
        for (const char* f : {"Diamante", "Moedas"}) {
            if (std::string(f) != c.blocked) {
                EXPECT_EQ(Read(f), ExpectedInt32(200)) << f;
            }
        }
        EXPECT_TRUE(std::filesystem::is_directory(data.path() / c.blocked / "dentro"));
        // An operation that was undone must not leave its record, or the next start would carry it
        // out after all.
        if (std::string(c.blocked) != "transacao.json") {
            EXPECT_FALSE(DataFolder::Exists("transacao.json"));
        }
        EXPECT_FALSE(recorder.errors.empty());
    }
}

TEST_F(SalvarDadosTest, ARecordLeftByACrashIsFinishedAtTheNextStart) {
    // Killed after the diamonds were replaced: the coins and the skin are still to come.
    Write("Diamante", ExpectedInt32(160));
    Write("Moedas", ExpectedInt32(100));
    Write("Fase3", ExpectedInt32(1));
    // The record holds whole contents, not amounts, so repeating a finished step does no harm: the
    // diamonds are at 160 already and stay there. The coins go from 100 to 600, the skin is
    // created and Fase3 is deleted.
    Write("transacao.json", IntentRecord({{"Diamante", ExpectedInt32(200), ExpectedInt32(160)},
                                    {"Moedas", ExpectedInt32(100), ExpectedInt32(600)},
                                    {"DadosSkins5", std::nullopt, ExpectedSkin(5, 0, true, false, -2)},
                                    {"Fase3", ExpectedInt32(1), std::nullopt}}));

    // An inspection already sees the operation finished, and changes nothing.
    SalvarDados leitor;
    leitor.SomenteLer();
    // The reading store answers from the record's new contents in place of the files: 600 coins
    // although the file says 100, and level 3 as missing because its new value is null.
    EXPECT_EQ(leitor.LoadMoedas(), 600);
    EXPECT_EQ(leitor.LoadEstadoFase(3), 0);
    EXPECT_TRUE(leitor.LoadDadosSkins(5));
    EXPECT_EQ(Read("Moedas"), ExpectedInt32(100));

    SalvarDados::TerminarTransacao();
    EXPECT_EQ(Read("Diamante"), ExpectedInt32(160));
    EXPECT_EQ(Read("Moedas"), ExpectedInt32(600));
    EXPECT_EQ(Read("DadosSkins5"), ExpectedSkin(5, 0, true, false, -2));
    EXPECT_FALSE(DataFolder::Exists("Fase3"));
    EXPECT_FALSE(DataFolder::Exists("transacao.json"));
    SalvarDados::TerminarTransacao();  // nothing left: nothing happens
    EXPECT_EQ(Read("Moedas"), ExpectedInt32(600));
}

TEST_F(SalvarDadosTest, ARecordThatDoesNotReadOrNamesOtherFilesIsSetAsideAndChangesNothing) {
    // The records after the first are well-formed JSON, so they must be turned down for what they
    // say: a name that is no save file's exact name, or contents that are not hex digits.
    const std::pair<const char*, Bytes> records[] = {
        {"cut short", [] {
             Bytes b = IntentRecord({{"Moedas", std::nullopt, ExpectedInt32(600)}});
             b.resize(b.size() / 2);
             return b;
         }()},
        {"the preference file", IntentRecord({{"preferences.json", std::nullopt, Bytes{'{', '}'}}})},
        {"a path out of the folder", IntentRecord({{"../Moedas", std::nullopt, ExpectedInt32(600)}})},
        {"a number with a leading zero", IntentRecord({{"Fase03", std::nullopt, ExpectedInt32(2)}})},
        {"a value that is not hex", [] {
             std::string t = R"({"arquivos":[{"nome":"Moedas","antigo":null,"novo":"zz"}]})";
             return Bytes(t.begin(), t.end());
         }()},
    };
    for (const auto& [what, bytes] : records) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(data.path());
        Write("Moedas", ExpectedInt32(100));
        Write("transacao.json", bytes);
        SalvarDados::TerminarTransacao();
        // The record leaves the save folder as well, so later starts do not meet it again.
        EXPECT_EQ(DataFolder::List(), std::vector<std::string>{"Moedas"});
        EXPECT_EQ(Read("Moedas"), ExpectedInt32(100));
        EXPECT_EQ(SetAside(data.path()), (std::map<std::string, Bytes>{{"transacao.json.20261223T100000Z", bytes}}));
    }
}
