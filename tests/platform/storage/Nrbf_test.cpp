/*
 * Tests a reader and writer for a small part of the .NET binary serialization format: a boxed
 * Int32, a DateTime, and a flat class whose members are primitives or enumerations. Three byte
 * arrays written by hand fix the exact output and serve as the base for damaged variants. Bytes
 * assembles the streams, while ItemVariant and BuildItem produce other encodings of one item,
 * valid and invalid. Reading a class needs a ClassGraph shape that states the expected names and
 * types, and a refusal gives no value and puts its reason in the error text. Changing a
 * hand-written array also shifts the fixed byte positions that several tests patch.
 */
#include "platform/storage/Nrbf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zb::nrbf;

// Builds byte arrays by hand: raw bytes, ASCII text without a length (the length byte is written by
// hand before it), and a few helpers for the table-driven variants.
struct Bytes {
    // Grows at the end only, so the order of the chained calls is the order of the bytes.
    std::vector<std::uint8_t> v;

    // Takes ints so that hex literals need no casts; each is cut to its low eight bits.
    Bytes& operator()(std::initializer_list<int> bytes) {
        for (int b : bytes) v.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    Bytes& operator()(std::string_view ascii) {
        v.insert(v.end(), ascii.begin(), ascii.end());
        return *this;
    }
    // Lowest byte first, as the format stores integers. The cast to unsigned keeps the shift well
    // defined for negative values: -3 becomes FD FF FF FF.
    Bytes& i32(std::int32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(x) >> (8 * i)));
        return *this;
    }
    // A length-prefixed string shorter than 128 bytes: one length byte.
    Bytes& str(std::string_view text) {
        // One byte holds a length up to 127; from 128 on its top bit would announce a further
        // length byte. The library name, with 61, fits.
        v.push_back(static_cast<std::uint8_t>(text.size()));
        return (*this)(text);
    }
    // Writes 17 bytes: the record type, the root id, the header id -1 and version 1.0. The root id
    // must match the id of the object that the stream is about.
    Bytes& header(std::int32_t rootId) { return (*this)({0x00}).i32(rootId).i32(-1).i32(1).i32(0); }
};

// A boxed Int32 of 150, byte by byte.
const std::vector<std::uint8_t> kInt32File = Bytes{}
    ({0x00})                    // SerializedStreamHeader
    ({0x01, 0x00, 0x00, 0x00})  // RootId 1
    ({0xFF, 0xFF, 0xFF, 0xFF})  // HeaderId -1
    ({0x01, 0x00, 0x00, 0x00})  // MajorVersion 1
    ({0x00, 0x00, 0x00, 0x00})  // MinorVersion 0
    ({0x04})                    // SystemClassWithMembersAndTypes
    ({0x01, 0x00, 0x00, 0x00})  // ObjectId 1
    ({0x0C})("System.Int32")    // class name, 12 bytes
    ({0x01, 0x00, 0x00, 0x00})  // MemberCount 1
    ({0x07})("m_value")         // member name, 7 bytes
    ({0x00})                    // BinaryTypeEnum Primitive
    ({0x08})                    // PrimitiveTypeEnum Int32
    ({0x96, 0x00, 0x00, 0x00})  // 150
    ({0x0B})                    // MessageEnd
    .v;

// 2026-12-23 10:00:00 UTC: 639336168000000000 ticks = 0x08DF60DB81B31000.
constexpr std::int64_t kDecember23Ticks = 639336168000000000;
// The first member value, "ticks", begins at byte 61 and "dateData" at byte 69; the tests that
// patch dates rely on both positions.
const std::vector<std::uint8_t> kDateFile = Bytes{}
    ({0x00})({0x01, 0x00, 0x00, 0x00})({0xFF, 0xFF, 0xFF, 0xFF})({0x01, 0x00, 0x00, 0x00})({0x00, 0x00, 0x00, 0x00})
    ({0x04})                    // SystemClassWithMembersAndTypes
    ({0x01, 0x00, 0x00, 0x00})  // ObjectId 1
    ({0x0F})("System.DateTime") // class name, 15 bytes
    ({0x02, 0x00, 0x00, 0x00})  // MemberCount 2
    ({0x05})("ticks")
    ({0x08})("dateData")
    ({0x00, 0x00})              // both Primitive
    ({0x09, 0x10})              // Int64, UInt64
    ({0x00, 0x10, 0xB3, 0x81, 0xDB, 0x60, 0xDF, 0x08})  // ticks
    ({0x00, 0x10, 0xB3, 0x81, 0xDB, 0x60, 0xDF, 0x48})  // dateData: ticks | 1 << 62 (UTC)
    ({0x0B})
    .v;

// BinaryLibrary records carry this whole text. A class refers to it by library id, and the readers
// compare the text, not the id.
constexpr std::string_view kLibrary = "Sample, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";  // 61 bytes

// Item 12 of kind 3, owned, not in use.
const std::vector<std::uint8_t> kItemFile = Bytes{}
    ({0x00})({0x01, 0x00, 0x00, 0x00})({0xFF, 0xFF, 0xFF, 0xFF})({0x01, 0x00, 0x00, 0x00})({0x00, 0x00, 0x00, 0x00})
    ({0x0C})                    // BinaryLibrary
    ({0x02, 0x00, 0x00, 0x00})  // LibraryId 2
    ({0x3D})(kLibrary)          // 61 bytes
    ({0x05})                    // ClassWithMembersAndTypes
    ({0x01, 0x00, 0x00, 0x00})  // ObjectId 1
    ({0x0E})("Inventory+Item")  // 14 bytes
    ({0x04, 0x00, 0x00, 0x00})  // MemberCount 4
    ({0x02})("ID")({0x04})("Kind")({0x05})("Owned")({0x05})("InUse")
    ({0x00, 0x04, 0x00, 0x00})  // Primitive, Class, Primitive, Primitive
    ({0x08})                    // ID: Int32
    ({0x08})("ItemKind")({0x02, 0x00, 0x00, 0x00})  // Kind: ClassTypeInfo "ItemKind", library 2
    ({0x01})({0x01})            // Owned, InUse: Boolean
    ({0x02, 0x00, 0x00, 0x00})  // LibraryId 2
    ({0x0C, 0x00, 0x00, 0x00})  // ID 12
    ({0x05})                    // Kind: embedded ClassWithMembersAndTypes
    ({0xFD, 0xFF, 0xFF, 0xFF})  //   ObjectId -3
    ({0x08})("ItemKind")
    ({0x01, 0x00, 0x00, 0x00})  //   MemberCount 1
    ({0x07})("value__")
    ({0x00})({0x08})            //   Primitive Int32
    ({0x02, 0x00, 0x00, 0x00})  //   LibraryId 2
    ({0x03, 0x00, 0x00, 0x00})  //   value 3
    ({0x01})                    // Owned true
    ({0x00})                    // InUse false
    ({0x0B})
    .v;

// Says what a reader should expect. The second field is empty for a primitive and names the class
// of an enumeration; the type held by the value sets the type on the wire, and the zeros
// themselves carry no meaning.
ClassGraph ItemShape() {
    return ClassGraph{std::string(kLibrary),
                      "Inventory+Item",
                      {{"ID", "", std::int32_t{0}},
                       {"Kind", "ItemKind", std::int32_t{0}},
                       {"Owned", "", false},
                       {"InUse", "", false}}};
}

// Starts from the shape so that names, order and library stay the same. The assigned values have
// the types that the shape already holds, so no member changes its type.
ClassGraph Item(std::int32_t id, std::int32_t kind, bool owned, bool inUse) {
    ClassGraph graph = ItemShape();
    graph.members[0].value = id;
    graph.members[1].value = kind;
    graph.members[2].value = owned;
    graph.members[3].value = inUse;
    return graph;
}

// The ASSERT leaves only this function, but it must come before the members are touched, as graph
// may be empty. Reading a member as another type than it holds would throw.
void ExpectItem(const std::optional<ClassGraph>& graph, std::int32_t id, std::int32_t kind, bool owned, bool inUse) {
    ASSERT_TRUE(graph.has_value());
    EXPECT_EQ(std::get<std::int32_t>(graph->members[0].value), id);
    EXPECT_EQ(std::get<std::int32_t>(graph->members[1].value), kind);
    EXPECT_EQ(std::get<bool>(graph->members[2].value), owned);
    EXPECT_EQ(std::get<bool>(graph->members[3].value), inUse);
}

TEST(Nrbf, Int32FileMatchesTheFormatByteForByte) {
    // 17 bytes of header, 36 of class record with its value, and 1 for MessageEnd. The damage
    // table below counts its positions from this layout.
    EXPECT_EQ(kInt32File.size(), 54u);
    EXPECT_EQ(WriteInt32(150), kInt32File);
    std::string error;
    EXPECT_EQ(ReadInt32(kInt32File, &error), 150) << error;
}

TEST(Nrbf, DateFileMatchesTheFormatByteForByte) {
    // 24 bytes more than the Int32 file, from a longer class name, a second member and two values
    // of eight bytes.
    EXPECT_EQ(kDateFile.size(), 78u);
    EXPECT_EQ(WriteDateTime(kDecember23Ticks, DateTimeKind::Utc), kDateFile);
    std::string error;
    std::optional<DateTime> date = ReadDateTime(kDateFile, &error);
    ASSERT_TRUE(date) << error;
    EXPECT_EQ(date->ticks, kDecember23Ticks);
    EXPECT_EQ(date->kind, DateTimeKind::Utc);
    // Ticks count from the year 1, so the Unix epoch is subtracted first and the rest divided down
    // to seconds.
    EXPECT_EQ((date->ticks - kTicksAtUnixEpoch) / kTicksPerSecond, 1798020000);  // the same instant in Unix time
}

TEST(Nrbf, ClassFileMatchesTheFormatByteForByte) {
    EXPECT_EQ(WriteClassGraph(Item(12, 3, true, false)), kItemFile);
    std::string error;
    std::optional<ClassGraph> item = ReadClassGraph(kItemFile, ItemShape(), &error);
    EXPECT_TRUE(item) << error;
    ExpectItem(item, 12, 3, true, false);
}

TEST(Nrbf, Int32RoundTripsAtTheEdgesOfItsRange) {
    // The value has a fixed width of four bytes, so the size stays 54 even at both ends of the
    // range.
    for (std::int32_t value : {INT_MIN, -1, 0, 1, INT_MAX}) {
        std::vector<std::uint8_t> bytes = WriteInt32(value);
        EXPECT_EQ(bytes.size(), 54u);
        std::string error;
        EXPECT_EQ(ReadInt32(bytes, &error), value) << error;
    }
}

TEST(Nrbf, DateRoundTripsEveryKindAndTheRangeEnds) {
    // 0 and kMaxTicks are the two ends that are accepted; the refusals after the loops lie one
    // step beyond each.
    for (std::int64_t ticks : {std::int64_t{0}, kDecember23Ticks, kMaxTicks}) {
        for (DateTimeKind kind : {DateTimeKind::Unspecified, DateTimeKind::Utc, DateTimeKind::Local}) {
            std::vector<std::uint8_t> bytes = WriteDateTime(ticks, kind);
            ASSERT_EQ(bytes.size(), 78u);
            std::string error;
            std::optional<DateTime> date = ReadDateTime(bytes, &error);
            ASSERT_TRUE(date) << error;
            EXPECT_EQ(date->ticks, ticks);
            EXPECT_EQ(date->kind, kind);
        }
    }
    // The writer reports a date out of range with an empty vector, which can never be a valid
    // stream.
    EXPECT_TRUE(WriteDateTime(-1, DateTimeKind::Utc).empty());
    EXPECT_TRUE(WriteDateTime(kMaxTicks + 1, DateTimeKind::Utc).empty());
}

TEST(Nrbf, DateComesFromDateDataNotTicks) {
    // The low byte of "ticks" goes from 0x00 to 0x7F, which makes it 127 ticks too large. The
    // result must not move, as it is taken from the second member.
    std::vector<std::uint8_t> bytes = kDateFile;
    bytes[61] = 0x7F;  // first byte of "ticks": no longer agrees with "dateData"
    std::string error;
    std::optional<DateTime> date = ReadDateTime(bytes, &error);
    ASSERT_TRUE(date) << error;
    EXPECT_EQ(date->ticks, kDecember23Ticks);
}

TEST(Nrbf, DateDataPastTheYear9999IsRefused) {
    std::vector<std::uint8_t> bytes = WriteDateTime(kMaxTicks, DateTimeKind::Utc);
    // Built by patching, because WriteDateTime refuses this value. Bit 62 marks UTC and stays in
    // place above the tick count, so the count alone is at fault.
    const std::uint64_t dateData = static_cast<std::uint64_t>(kMaxTicks + 1) | (std::uint64_t{1} << 62);
    for (int i = 0; i < 8; ++i) bytes[69 + i] = static_cast<std::uint8_t>(dateData >> (8 * i));  // one tick too many
    std::string error;
    EXPECT_FALSE(ReadDateTime(bytes, &error));
    EXPECT_NE(error.find("9999"), std::string::npos) << error;
}

TEST(Nrbf, ClassRoundTripsEveryPrimitiveType) {
    ClassGraph graph{"Lib, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null", "Ns.Everything", {}};
    // One member for each primitive type in use, plus two enumerations with underlying types of
    // one and eight bytes. Most values lie near the end of their range or are negative, so a wrong
    // width or sign would show.
    graph.members = {
        {"b", "", true},
        {"i8", "", std::int8_t{-5}},
        {"u8", "", std::uint8_t{250}},
        {"i16", "", std::int16_t{-30000}},
        {"u16", "", std::uint16_t{65000}},
        {"i32", "", std::int32_t{INT_MIN}},
        {"u32", "", std::uint32_t{4000000000u}},
        {"i64", "", std::int64_t{-1234567890123456789}},
        {"u64", "", std::uint64_t{18000000000000000000u}},
        {"f", "", 1.5f},
        {"d", "", -2.25},
        {"small", "Small", std::uint8_t{7}},
        {"wide", "Wide", std::int64_t{-9}},
    };
    std::vector<std::uint8_t> bytes = WriteClassGraph(graph);
    ASSERT_FALSE(bytes.empty());
    // The shape keeps names and types but loses the values, so what is compared below can only
    // come from the bytes.
    ClassGraph shape = graph;
    for (ClassMember& m : shape.members) {
        // Assigning through the visited reference resets the value and keeps its type; assigning
        // to the variant itself could switch to another type.
        std::visit([](auto& v) { v = {}; }, m.value);
    }
    std::string error;
    std::optional<ClassGraph> read = ReadClassGraph(bytes, shape, &error);
    ASSERT_TRUE(read) << error;
    for (std::size_t i = 0; i < graph.members.size(); ++i) {
        // Comparing the variants checks the type held as well as the value.
        EXPECT_EQ(read->members[i].value, graph.members[i].value) << graph.members[i].name;
    }
}

TEST(Nrbf, WriterRefusesAnEnumerationWithoutAnIntegerValue) {
    ClassGraph graph = Item(1, 0, true, false);
    // A double in a member that names an enumeration class: the value of an enumeration has to be
    // an integer.
    graph.members[1].value = 1.0;
    EXPECT_TRUE(WriteClassGraph(graph).empty());
    // Back to a valid graph, so the second refusal is due to the library name alone.
    graph = Item(1, 0, true, false);
    graph.libraryName.clear();
    EXPECT_TRUE(WriteClassGraph(graph).empty());
}

// ---------------------------------------------------------------------------------------------
// Other encodings of the same graphs that the format allows.

TEST(Nrbf, Int32WithAnotherRootIdAndAStrayLibraryIsRead) {
    // Root id 7 appears in both the header and the object, which is what has to agree. Library 4
    // is defined and never referred to, and that is no error.
    std::vector<std::uint8_t> bytes = Bytes{}
        .header(7)({0x0C}).i32(4).str("Unused, Version=0.0.0.0")
        ({0x04}).i32(7).str("System.Int32").i32(1).str("m_value")({0x00, 0x08}).i32(-42)({0x0B}).v;
    std::string error;
    EXPECT_EQ(ReadInt32(bytes, &error), -42) << error;
}

// The item with its library, root and enumeration object ids chosen by the caller, the enumeration
// value either embedded or referenced.
enum class KindAt { Embedded, ReferencedLater, ReferencedEarlier, EmbeddedAfterOwnLibrary };

// Writes the item with ID 33, kind 4, not owned and in use. These differ from the values of
// kItemFile, so a reader cannot pass with the wrong member order or with defaults.
std::vector<std::uint8_t> ItemVariant(KindAt where, std::int32_t rootId, std::int32_t libraryId, std::int32_t kindId) {
    // The complete enumeration object: a class record with the single Int32 member value__ of 4.
    // It goes inline, before the item or after it, depending on the case.
    auto kindObject = [&](Bytes& b, std::int32_t library) {
        b({0x05}).i32(kindId).str("ItemKind").i32(1).str("value__")({0x00, 0x08}).i32(library).i32(4);
    };
    Bytes b;
    b.header(rootId)({0x0C}).i32(libraryId).str(kLibrary);
    // Here the object precedes its owner, so it is known by the time the reference to it is met.
    if (where == KindAt::ReferencedEarlier) kindObject(b, libraryId);
    b({0x05}).i32(rootId).str("Inventory+Item").i32(4).str("ID").str("Kind").str("Owned").str("InUse")
        ({0x00, 0x04, 0x00, 0x00})({0x08}).str("ItemKind").i32(libraryId)({0x01, 0x01}).i32(libraryId).i32(33);
    switch (where) {
        case KindAt::Embedded: kindObject(b, libraryId); break;
        case KindAt::EmbeddedAfterOwnLibrary:
            // A second library record with the same name and the next id, standing where the
            // member value is expected. The reader has to take it in and go on to the object
            // behind it, and the type info and the object then name one library by two ids.
            b({0x0C}).i32(libraryId + 1).str(kLibrary);
            kindObject(b, libraryId + 1);
            break;
        case KindAt::ReferencedLater:
        // Record 0x09 is a reference: just the id of the object, which may be defined earlier or
        // later in the stream.
        case KindAt::ReferencedEarlier: b({0x09}).i32(kindId); break;
    }
    b({0x00, 0x01});
    // The definition follows the owner's last member, so the reference can be resolved only after
    // the owner has been read.
    if (where == KindAt::ReferencedLater) kindObject(b, libraryId);
    b({0x0B});
    return b.v;
}

TEST(Nrbf, ClassGraphIsReadWithAnyIdsAndReferencesTheFormatAllows) {
    struct Case {
        const char* name;
        KindAt where;
        std::int32_t rootId, libraryId, kindId;
    };
    // Object ids may be negative or positive. In the case with the object before its owner, the
    // library and the enumeration both have id 1, which is allowed because libraries and objects
    // are numbered separately.
    const Case cases[] = {
        {"embedded, other ids", KindAt::Embedded, 20, 3, -100},
        {"embedded with a positive id", KindAt::Embedded, 1, 2, 5},
        {"reference to an object after its owner", KindAt::ReferencedLater, 9, 5, 4},
        {"reference to an object before its owner", KindAt::ReferencedEarlier, 2, 1, 1},
        {"library record in the member value", KindAt::EmbeddedAfterOwnLibrary, 1, 2, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::optional<ClassGraph> item =
            ReadClassGraph(ItemVariant(c.where, c.rootId, c.libraryId, c.kindId), ItemShape(), &error);
        EXPECT_TRUE(item) << error;
        ExpectItem(item, 33, 4, false, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged and foreign streams.

TEST(Nrbf, EveryTruncationOfEveryFileIsRefused) {
    for (const auto* file : {&kInt32File, &kDateFile, &kItemFile}) {
        // From 0, the empty input, up to one byte short. The full length is left out, as one of
        // the readers would accept it.
        for (std::size_t length = 0; length < file->size(); ++length) {
            std::span<const std::uint8_t> cut(file->data(), length);
            std::string error;
            // All three readers see each cut; the chain stops early only if one of them wrongly
            // accepts it.
            bool read = ReadInt32(cut, &error).has_value() || ReadDateTime(cut, &error).has_value() ||
                        ReadClassGraph(cut, ItemShape(), &error).has_value();
            EXPECT_FALSE(read) << "file of " << file->size() << " bytes cut at " << length;
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Nrbf, DamagedInt32FilesAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        // Only a piece is matched, but it ties a case to the check that should catch it, so a
        // refusal for another reason fails the test.
        const char* reason;  // a piece of the error text
    };
    // Returns a function that overwrites one byte. It copies its arguments, because it runs long
    // after this call has returned.
    auto set = [](std::size_t at, std::uint8_t value) {
        return [=](std::vector<std::uint8_t>& b) { b[at] = value; };
    };
    // Swaps count bytes for others, possibly more, so everything behind them moves. A one-byte
    // name length can thus become one of five or six bytes.
    auto replace = [](std::size_t at, std::size_t count, std::vector<std::uint8_t> with) {
        return [=](std::vector<std::uint8_t>& b) {
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + count));
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
        };
    };
    // Positions in the file: 1 root id, 9 major version, 17 class record, 18 object id, 22 length
    // of the class name, 35 member count, 47 binary type, 48 primitive type, 49 value, 53
    // MessageEnd. Some reasons follow from the width. As an Int64 the value needs eight bytes
    // where five are left. As an Int16 it takes two, and the next record starts at a 0x00. A
    // UInt32 fits, so the type check has to refuse it.
    const Case cases[] = {
        {"header of another kind", set(0, 0x01), "instead of SerializedStreamHeader"},
        {"major version 2", set(9, 0x02), "version 2.0"},
        {"root id that names nothing", set(1, 0x05), "does not hold"},
        {"root id 0", set(1, 0x00), "root id 0"},
        {"class record without types", set(17, 0x02), "unexpected SystemClassWithMembers record"},
        {"user class record", set(17, 0x05), "stream ends"},
        {"array record", set(17, 0x10), "unexpected ArraySingleObject"},
        {"object id 0", set(18, 0x00), "object id 0"},
        {"another class", set(34, '6'), "\"System.Int36\" instead of \"System.Int32\""},
        {"another member name", set(46, 'f'), "\"m_valuf\" instead of \"m_value\""},
        {"member of binary type String", set(47, 0x01), "not supported"},
        {"member of binary type 9", set(47, 0x09), "does not exist"},
        {"member of type Int64", set(48, 0x09), "stream ends"},
        {"member of type Int16", set(48, 0x07), "unexpected SerializedStreamHeader"},
        {"member of type UInt32", set(48, 0x0F), "UInt32 instead of Int32"},
        {"member of type String", set(48, 0x12), "not supported"},
        {"two members", set(35, 0x02), "does not exist"},
        {"no MessageEnd", set(53, 0x0C), "stream ends"},
        {"a byte after MessageEnd", [](auto& b) { b.push_back(0); }, "1 bytes follow the MessageEnd"},
        {"class name length 2^31 - 1", replace(22, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}), "exceeds the"},
        {"class name length past 2^31 - 1", replace(22, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "exceeds 2^31 - 1"},
        {"class name length of six bytes", replace(22, 1, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), "exceeds 2^31 - 1"},
        {"member count 2^31 - 1", replace(35, 4, {0xFF, 0xFF, 0xFF, 0x7F}), "claims 2147483647 members"},
        {"negative member count", replace(35, 4, {0xFF, 0xFF, 0xFF, 0xFF}), "claims -1 members"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so damage never adds up.
        std::vector<std::uint8_t> bytes = kInt32File;
        c.damage(bytes);
        std::string error;
        EXPECT_FALSE(ReadInt32(bytes, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(Nrbf, EachReaderRefusesTheOtherGraphs) {
    std::string error;
    EXPECT_FALSE(ReadInt32(kDateFile, &error));
    EXPECT_NE(error.find("\"System.DateTime\" instead of \"System.Int32\""), std::string::npos) << error;
    EXPECT_FALSE(ReadDateTime(kInt32File, &error));
    EXPECT_FALSE(ReadInt32(kItemFile, &error));
    // The class reader wants a record with a library, which the system class record of the Int32
    // file does not have.
    EXPECT_FALSE(ReadClassGraph(kInt32File, ItemShape(), &error));
    EXPECT_NE(error.find("SystemClassWithMembersAndTypes record instead of ClassWithMembersAndTypes"),
              std::string::npos)
        << error;
}

// Parts of the item stream that a case may change.
struct ItemParts {
    // The id that the header names. The item carries rootId, so a case that wants a valid root has
    // to change both together.
    std::int32_t headerRoot = 1;
    std::int32_t rootId = 1;
    std::int32_t libraryId = 2;
    std::int32_t secondLibraryId = 0;  // non-zero: define one more library with this id
    // The library of the item's own class record. The next two are the libraries of the
    // enumeration's type info and of the enumeration object; each is checked on its own, so each
    // can be wrong on its own.
    std::int32_t classLibraryId = 2;
    std::int32_t typeInfoLibraryId = 2;
    std::int32_t kindLibraryId = 2;
    std::int32_t kindId = -3;
    std::string library = std::string(kLibrary);
    std::string className = "Inventory+Item";
    std::string typeInfoClass = "ItemKind";
    std::string kindClass = "ItemKind";
    std::string kindMember = "value__";
    std::string lastMember = "InUse";
    // 0x04 declares a member of a class, 0x00 a primitive. The choice also decides which type info
    // and which value BuildItem writes.
    std::uint8_t kindBinaryType = 0x04;
    std::uint8_t idType = 0x08;
    std::uint8_t kindValueType = 0x08;
    // 0x05 is a class with a library id, 0x04 a system class without one.
    std::uint8_t kindRecord = 0x05;
    std::uint8_t owned = 0x01;
    // Replaces the enumeration object with a null record, and takes precedence over the reference
    // to 99.
    bool kindAsNull = false;
    bool kindRefersTo99 = false;
    // Adds a well-formed object with id 50 after the item that nothing refers to.
    bool extraObject = false;
};

// Writes the item stream from its parts. Each choice keeps the record layout consistent, so that a
// changed part is met by a check on its meaning and not by a parser that has lost its place. The
// defaults must reproduce kItemFile byte for byte.
std::vector<std::uint8_t> BuildItem(const ItemParts& p) {
    Bytes b;
    b.header(p.headerRoot)({0x0C}).i32(p.libraryId).str(p.library);
    if (p.secondLibraryId != 0) b({0x0C}).i32(p.secondLibraryId).str("Other, Version=0.0.0.0");
    b({0x05}).i32(p.rootId).str(p.className).i32(4).str("ID").str("Kind").str("Owned").str(p.lastMember)
        ({0x00, p.kindBinaryType, 0x00, 0x00})({p.idType});
    // Type info follows the list of binary types in member order, and its form depends on the
    // type: a class name and library id for a class, one type byte for a primitive.
    if (p.kindBinaryType == 0x04) b.str(p.typeInfoClass).i32(p.typeInfoLibraryId);
    if (p.kindBinaryType == 0x00) b({0x08});
    // Boolean for the last two members, then the library of the class, then the value of ID.
    b({0x01, 0x01}).i32(p.classLibraryId).i32(12);
    if (p.kindAsNull) {
        b({0x0A});
    } else if (p.kindRefersTo99) {
        b({0x09}).i32(99);
    } else if (p.kindBinaryType == 0x00) {
        // A primitive value stands bare in the stream, with no record around it.
        b.i32(3);
    } else {
        b({p.kindRecord}).i32(p.kindId).str(p.kindClass).i32(1).str(p.kindMember)({0x00, p.kindValueType});
        // A system class record has no library id; writing one would shift the value behind it.
        if (p.kindRecord == 0x05) b.i32(p.kindLibraryId);
        b.i32(3);
    }
    b({p.owned, 0x00});
    if (p.extraObject) b({0x04}).i32(50).str("System.Int32").i32(1).str("m_value")({0x00, 0x08}).i32(0);
    b({0x0B});
    return b.v;
}

TEST(Nrbf, DamagedOrForeignClassGraphsAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::function<void(ItemParts&)> change;
        const char* reason;
    };
    // Where one change would trip an earlier check, a case sets more than one part. The reference
    // to the root moves both root ids to 99, so that the reference resolves and the class name is
    // what fails. For a library that is known but wrong, the case also defines library 3.
    const Case cases[] = {
        {"another library name", [](ItemParts& p) { p.library = "Other, Version=0.0.0.0"; }, "is in library \"Other"},
        {"class in a library never defined", [](ItemParts& p) { p.classLibraryId = 8; }, "does not define"},
        {"class in another library", [](ItemParts& p) { p.secondLibraryId = 3; p.classLibraryId = 3; }, "in library \"Other"},
        {"enumeration type in another library", [](ItemParts& p) { p.secondLibraryId = 3; p.typeInfoLibraryId = 3; }, "member \"Kind\" is in library \"Other"},
        {"enumeration object in another library", [](ItemParts& p) { p.secondLibraryId = 3; p.kindLibraryId = 3; }, "class \"ItemKind\" is in library \"Other"},
        {"two libraries with one id", [](ItemParts& p) { p.secondLibraryId = 2; }, "library id 2 is defined twice"},
        {"another class name", [](ItemParts& p) { p.className = "Inventory+Thing"; }, "instead of \"Inventory+Item\""},
        {"another member name", [](ItemParts& p) { p.lastMember = "Used"; }, "\"Used\" instead of \"InUse\""},
        {"primitive ID of another type", [](ItemParts& p) { p.idType = 0x0B; }, "Single instead of Int32"},
        {"enumeration stored as a plain Int32", [](ItemParts& p) { p.kindBinaryType = 0x00; }, "not of a user class"},
        {"enumeration type of another name", [](ItemParts& p) { p.typeInfoClass = "Kinds"; }, "of class \"Kinds\""},
        {"enumeration object of another class", [](ItemParts& p) { p.kindClass = "Kinds"; }, "\"Kinds\" instead of \"ItemKind\""},
        {"enumeration member of another name", [](ItemParts& p) { p.kindMember = "value"; }, "\"value\" instead of \"value__\""},
        {"enumeration value of another type", [](ItemParts& p) { p.kindValueType = 0x0F; }, "UInt32 instead of Int32"},
        {"enumeration as a system class", [](ItemParts& p) { p.kindRecord = 0x04; }, "instead of ClassWithMembersAndTypes"},
        {"enumeration value null", [](ItemParts& p) { p.kindAsNull = true; }, "ObjectNull record instead of an object"},
        {"reference to a missing object", [](ItemParts& p) { p.kindRefersTo99 = true; }, "object id 99, which the stream does not hold"},
        {"reference to the root itself", [](ItemParts& p) { p.kindRefersTo99 = true; p.rootId = 99; p.headerRoot = 99; }, "\"Inventory+Item\" instead of \"ItemKind\""},
        {"two objects with one id", [](ItemParts& p) { p.kindId = 1; }, "object id 1 is defined twice"},
        {"object id 0", [](ItemParts& p) { p.kindId = 0; }, "object id 0"},
        {"an object outside the graph", [](ItemParts& p) { p.extraObject = true; }, "object id 50 (\"System.Int32\") is not part"},
        {"Boolean of value 2", [](ItemParts& p) { p.owned = 0x02; }, "not a Boolean"},
        {"root id that names the enumeration", [](ItemParts& p) { p.headerRoot = 7; p.kindId = 7; }, "\"ItemKind\" instead of \"Inventory+Item\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the valid defaults each time, so a case differs only in what it sets.
        ItemParts parts;
        c.change(parts);
        std::string error;
        EXPECT_FALSE(ReadClassGraph(BuildItem(parts), ItemShape(), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // The unchanged parts are the valid file, so every case above fails for its own reason.
    EXPECT_EQ(BuildItem(ItemParts{}), kItemFile);
}

TEST(Nrbf, NestingWithoutEndIsRefused) {
    // An object whose one member is an object whose one member is an object...
    Bytes b;
    b.header(1)({0x0C}).i32(2).str("L");
    // Each round opens an object whose member value is the next round's object, and none is ever
    // closed. The ids run from 1 to 1000, so none is defined twice and the refusal cannot come
    // from a repeated id.
    for (int i = 0; i < 1000; ++i) {
        b({0x05}).i32(i + 1).str("N").i32(1).str("n")({0x04}).str("N").i32(2).i32(2);
    }
    std::string error;
    // The shape fits the outermost object in its library, class and member names, so the depth is
    // what stands out.
    ClassGraph shape{"L", "N", {{"n", "N", std::int32_t{0}}}};
    EXPECT_FALSE(ReadClassGraph(b.v, shape, &error));
    // The stream also breaks off after the last object. This text shows that the depth limit
    // stopped the reader before it got there.
    EXPECT_NE(error.find("nested more than"), std::string::npos) << error;
}

}  // namespace
