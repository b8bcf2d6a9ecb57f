#pragma once
// MS-NRBF: the .NET Remoting Binary Format, the stream that a .NET BinaryFormatter writes.
//
// The engine writes and reads exactly three kinds of object graph, each as one complete stream
// (a SerializationHeaderRecord, the records of the graph, a MessageEnd record):
//
//  - a boxed System.Int32 (one SystemClassWithMembersAndTypes record with the member "m_value"),
//    54 bytes in all;
//  - a System.DateTime (one SystemClassWithMembersAndTypes record with the members "ticks"
//    (Int64) and "dateData" (UInt64)), 78 bytes in all;
//  - a user class of a named library: a BinaryLibrary record, then one ClassWithMembersAndTypes
//    record whose members are primitives or enumerations of the same library; an enumeration
//    value is an embedded ClassWithMembersAndTypes record with the one member "value__".
//
// Writers produce the layout a BinaryFormatter produces (root object id 1, library id 2, negative
// ids for embedded values). Readers accept every encoding of the same graph that the format allows:
// any non-zero object ids in any order, any library ids, BinaryLibrary records anywhere before a
// record or member value, and enumeration values given as a MemberReference to an object written
// before or after its owner. What is binding is the record kind of each object, the class and
// library names, the member names and the member types; anything else (another record kind, an
// extra object, bytes after MessageEnd, a length that runs past the end) makes the read fail.
//
// Readers never throw and never trust a length: every read is bounds-checked against the bytes
// left, and a failure returns no value plus a sentence saying what was wrong.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace zb::nrbf {

/// PrimitiveTypeEnum of the format: the wire code of each primitive type.
enum class PrimitiveType : std::uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

/// The kind of a System.DateTime, kept in bits 62 and 63 of its "dateData" member.
enum class DateTimeKind : std::uint8_t {
    Unspecified = 0,
    Utc = 1,    ///< bit 62 set
    Local = 2,  ///< bit 63 set (a stored 3, bits 62 and 63 both set, also reads as Local)
};

/// A System.DateTime as stored.
struct DateTime {
    /// 100-nanosecond intervals since 0001-01-01 00:00:00 (0 .. kMaxTicks).
    std::int64_t ticks = 0;
    /// What the ticks are relative to.
    DateTimeKind kind = DateTimeKind::Utc;
};

/// The largest tick count a System.DateTime holds: 9999-12-31 23:59:59.9999999.
inline constexpr std::int64_t kMaxTicks = 3155378975999999999;
/// The tick count of 1970-01-01 00:00:00, to convert ticks to and from Unix time.
inline constexpr std::int64_t kTicksAtUnixEpoch = 621355968000000000;
/// Ticks per second.
inline constexpr std::int64_t kTicksPerSecond = 10000000;

/// The value of a primitive member. The alternative held is the member's type:
/// bool Boolean, int8 SByte, uint8 Byte, int16 Int16, uint16 UInt16, int32 Int32, uint32 UInt32,
/// int64 Int64, uint64 UInt64, float Single, double Double.
using PrimitiveValue = std::variant<bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                                    std::uint32_t, std::int64_t, std::uint64_t, float, double>;

/// One member of a user class, in declaration order.
struct ClassMember {
    /// The member's name as stored ("ID", "Tipo", ...).
    std::string name;
    /// Empty: a primitive member of the type of `value`. Otherwise the name of an enumeration class
    /// of the graph's library ("TipoSkin"); the member's type is that class, and `value` holds the
    /// enumeration's "value__" (an integer alternative: its type is the enumeration's base type).
    std::string enumClass;
    /// The member's value; its alternative fixes the member's type.
    PrimitiveValue value = std::int32_t{0};
};

/// A user class graph: one object of a class from a named library, with primitive and enumeration
/// members. Used both to write such a graph and to say what a read must find.
struct ClassGraph {
    /// The library's display name: "<name>, Version=..., Culture=..., PublicKeyToken=...".
    std::string libraryName;
    /// The class's full name ("Outer+Nested" for a nested class).
    std::string className;
    /// The members in declaration order.
    std::vector<ClassMember> members;
};

/// Returns the primitive type code of the alternative held by `value`.
PrimitiveType TypeOf(const PrimitiveValue& value);

/// Returns the format's name of a primitive type ("Int32"), for error texts.
const char* TypeName(PrimitiveType type);

/// Writes a boxed System.Int32 holding `value`: always 54 bytes.
std::vector<std::uint8_t> WriteInt32(std::int32_t value);

/// Reads a boxed System.Int32 stream.
///
/// \param bytes the whole stream.
/// \param error when not null, receives a sentence saying why the read failed (untouched on success).
/// \returns the value of "m_value", or no value when `bytes` is not exactly such a graph.
std::optional<std::int32_t> ReadInt32(std::span<const std::uint8_t> bytes, std::string* error);

/// Writes a System.DateTime: "ticks" holds `ticks`, "dateData" holds `ticks` with the kind in
/// bits 62 and 63. Always 78 bytes.
///
/// \param ticks 100-nanosecond intervals since 0001-01-01 00:00:00, 0 .. kMaxTicks.
/// \param kind the kind stored beside the ticks.
/// \returns the stream, or an empty vector when `ticks` is outside 0 .. kMaxTicks.
std::vector<std::uint8_t> WriteDateTime(std::int64_t ticks, DateTimeKind kind);

/// Reads a System.DateTime stream. The date comes from "dateData" (its low 62 bits are the ticks,
/// its two high bits the kind); "ticks" must be present with its type but its value is not used.
///
/// \param bytes the whole stream.
/// \param error when not null, receives a sentence saying why the read failed.
/// \returns the date, or no value when `bytes` is not such a graph or the ticks exceed kMaxTicks.
std::optional<DateTime> ReadDateTime(std::span<const std::uint8_t> bytes, std::string* error);

/// Writes a user class graph: a BinaryLibrary record (id 2) with `graph.libraryName`, the class
/// record (id 1) with its member types, and the member values, each enumeration value as an
/// embedded class record with a negative id.
///
/// \returns the stream, or an empty vector when an enumeration member holds a value that is not an
///          integer, or a name is empty.
std::vector<std::uint8_t> WriteClassGraph(const ClassGraph& graph);

/// Reads a user class graph that must have the shape of `expected`: the same library name, class
/// name, member names in the same order, each member of the same type (the alternative held by
/// its `value`) and, for an enumeration member, an object of that enumeration class in the same
/// library with one "value__" member of the same integer type.
///
/// \param bytes the whole stream.
/// \param expected the shape to find; its values are ignored.
/// \param error when not null, receives a sentence saying why the read failed.
/// \returns `expected` with every value replaced by the stored one, or no value on any mismatch.
std::optional<ClassGraph> ReadClassGraph(std::span<const std::uint8_t> bytes, const ClassGraph& expected,
                                         std::string* error);

}  // namespace zb::nrbf
