/*
 * Writes and reads three kinds of value in .NET's binary serialization format: an Int32, a
 * DateTime, and a class whose members are primitives or enumerations. Writing is a single pass,
 * with the records appended to a Writer in stream order and the finished bytes moved out at the
 * end. Reading takes two steps: a Parser turns the bytes into a Stream of libraries and objects
 * keyed by id, then a Checker compares that Stream with the one shape the caller expects. The
 * Checker keeps a reference to the Stream and hands out pointers into it, so the Stream must
 * outlive both. Its test for stray objects comes last, once the expected objects have been looked
 * up. A failed read gives no value and, when the caller passed a place for it, a sentence saying
 * why.
 */
#include "platform/storage/Nrbf.h"

#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>

namespace zb::nrbf {
namespace {

// RecordTypeEnum: the first byte of every record.
enum class RecordType : std::uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
};

// BinaryTypeEnum: how a member's type is described.
enum class BinaryType : std::uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

// The id the writers give their root object and name in the header. Readers do not insist on it:
// they follow whatever root id the header holds, as long as it is not 0.
constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kHeaderId = -1;
constexpr std::int32_t kMajorVersion = 1;
constexpr std::int32_t kMinorVersion = 0;
// One library record serves the whole written graph: the root class, the type description of each
// enumeration member and the embedded enumeration objects all refer to it by this id. It must
// differ from kRootId.
constexpr std::int32_t kLibraryId = 2;
// Embedded values get ids counting down from here: -3, -4, ...
constexpr std::int32_t kFirstEmbeddedId = -3;
// Objects inside member values of objects inside member values... Our graphs nest one level;
// the limit only keeps a hostile stream from recursing without end.
constexpr int kMaxNesting = 8;
// A length-prefixed string's length takes at most five 7-bit groups.
constexpr int kMaxLengthBytes = 5;
// DateTime.dateData: bits 0..61 are the ticks, bits 62..63 the kind.
constexpr std::uint64_t kTicksMask = (std::uint64_t{1} << 62) - 1;
// With the kind in the top two bits, a kind of 1 adds 0x4000000000000000 to the ticks, and
// shifting dateData right by 62 gives the kind back as 0 to 3.
constexpr int kKindShift = 62;

// Takes the raw byte, not a RecordType, so that an error can also name records the parser does not
// accept, such as 15 or 21. Values without a name here, 18 for example, come out as "unknown
// record".
const char* RecordName(std::uint8_t type) {
    switch (type) {
        case 0: return "SerializedStreamHeader";
        case 1: return "ClassWithId";
        case 2: return "SystemClassWithMembers";
        case 3: return "ClassWithMembers";
        case 4: return "SystemClassWithMembersAndTypes";
        case 5: return "ClassWithMembersAndTypes";
        case 6: return "BinaryObjectString";
        case 7: return "BinaryArray";
        case 8: return "MemberPrimitiveTyped";
        case 9: return "MemberReference";
        case 10: return "ObjectNull";
        case 11: return "MessageEnd";
        case 12: return "BinaryLibrary";
        case 13: return "ObjectNullMultiple256";
        case 14: return "ObjectNullMultiple";
        case 15: return "ArraySinglePrimitive";
        case 16: return "ArraySingleObject";
        case 17: return "ArraySingleString";
        case 21: return "MethodCall";
        case 22: return "MethodReturn";
        default: return "unknown record";
    }
}

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// ---------------------------------------------------------------------------------------------
// Writing

class Writer {
public:
    void U8(std::uint8_t value) { bytes_.push_back(value); }
    // The cast keeps the two's complement bits, so -3 is written as FD FF FF FF.
    void I32(std::int32_t value) { Little(static_cast<std::uint32_t>(value), 4); }
    void U64(std::uint64_t value) { Little(value, 8); }
    void Record(RecordType type) { U8(static_cast<std::uint8_t>(type)); }

    // LengthPrefixedString: the UTF-8 length in 7-bit groups, low group first, then the bytes.
    void String(std::string_view text) {
        std::uint32_t length = static_cast<std::uint32_t>(text.size());
        // The body runs at least once, so an empty text still writes its single length byte 0. A
        // length of 200 gives the low group 0x48 with the continuation bit set, then 1: the bytes
        // C8 01.
        do {
            std::uint8_t group = length & 0x7F;
            length >>= 7;
            U8(length != 0 ? (group | 0x80) : group);
        } while (length != 0);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }

    // Writes only the value's bytes, without a type byte: the type has to be written earlier, in
    // the member type section. The lambda takes its argument by value so that T is the plain type,
    // without a reference or const.
    void Primitive(const PrimitiveValue& value) {
        std::visit(
            [this](auto v) {
                using T = decltype(v);
                if constexpr (std::is_same_v<T, bool>) {
                    U8(v ? 1 : 0);
                } else if constexpr (std::is_same_v<T, float>) {
                    Little(std::bit_cast<std::uint32_t>(v), 4);
                } else if constexpr (std::is_same_v<T, double>) {
                    Little(std::bit_cast<std::uint64_t>(v), 8);
                } else {
                    // Only integers reach this branch. bool and the floating types must be handled
                    // above, because std::make_unsigned_t does not compile for them. An Int16 of
                    // -2 becomes 0xFFFE and is written as FE FF.
                    Little(static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(v)), sizeof(T));
                }
            },
            value);
    }

    void Header() {
        Record(RecordType::SerializedStreamHeader);
        I32(kRootId);
        I32(kHeaderId);
        I32(kMajorVersion);
        I32(kMinorVersion);
    }

    // Moves the buffer out, so this is the last call on a Writer.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    // Shifting instead of copying memory gives the same bytes on a big-endian machine. `size` must
    // not exceed 8, or the shift would pass the width of the value.
    void Little(std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    std::vector<std::uint8_t> bytes_;
};

// The alternative held by `value` decides both the type byte and the width written, so a caller
// must pass exactly the C++ type the .NET field has. `name` is not copied and must live until the
// write is done.
struct SystemMember {
    const char* name;
    PrimitiveValue value;
};

// Members are laid out in columns, not one after the other: all names, then all binary types, then
// all primitive types, then all values. Parser::Class reads them back in the same order, so the
// four loops cannot be merged or swapped. A system class has no library id, which is why none is
// written between the types and the values.
std::vector<std::uint8_t> WriteSystemClass(const char* className, std::initializer_list<SystemMember> members) {
    Writer w;
    w.Header();
    w.Record(RecordType::SystemClassWithMembersAndTypes);
    w.I32(kRootId);
    w.String(className);
    w.I32(static_cast<std::int32_t>(members.size()));
    for (const SystemMember& m : members) w.String(m.name);
    for (std::size_t i = 0; i < members.size(); ++i) w.U8(static_cast<std::uint8_t>(BinaryType::Primitive));
    for (const SystemMember& m : members) w.U8(static_cast<std::uint8_t>(TypeOf(m.value)));
    for (const SystemMember& m : members) w.Primitive(m.value);
    w.Record(RecordType::MessageEnd);
    return w.Take();
}

// Tells whether a value may stand for an enumeration, whose underlying type must be an integer. It
// works by exclusion, so a new non-integer alternative in PrimitiveValue has to be excluded here
// as well.
bool IsInteger(const PrimitiveValue& value) {
    return !std::holds_alternative<bool>(value) && !std::holds_alternative<float>(value) &&
           !std::holds_alternative<double>(value);
}

// ---------------------------------------------------------------------------------------------
// Reading: the stream is first parsed into its objects, then checked against the expected shape.

struct MemberInfo {
    std::string name;
    BinaryType binaryType = BinaryType::Primitive;
    PrimitiveType primitive = PrimitiveType::Null;  // binaryType Primitive
    std::string typeName;                            // binaryType Class or SystemClass
    std::int32_t typeLibraryId = 0;                  // binaryType Class
    PrimitiveValue value;                            // binaryType Primitive
    std::int32_t objectId = 0;                       // binaryType Class or SystemClass: the value's object
};

struct ObjectInfo {
    RecordType kind = RecordType::ClassWithMembersAndTypes;
    std::string className;
    std::int32_t libraryId = 0;  // ClassWithMembersAndTypes only
    std::vector<MemberInfo> members;
};

// The parsed stream as flat tables. Objects embedded in a member stand in the same map as the root
// and are tied to their member by id alone, so a reference may point at an object that comes later
// in the stream.
struct Stream {
    std::int32_t rootId = 0;
    std::map<std::int32_t, std::string> libraries;
    std::map<std::int32_t, ObjectInfo> objects;
};

// Reads the bytes front to back with `pos_` as its cursor. It does not own the bytes, so they must
// outlive it. Parse is meant to be called once per Parser, since the cursor and the ids already
// taken are not reset.
class Parser {
public:
    explicit Parser(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Parses the whole stream; false with `Error()` set when it is not a well-formed stream of
    // the records these graphs use.
    bool Parse(Stream& stream) {
        std::uint8_t type = 0;
        if (!U8(type, "the header record")) return false;
        if (type != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader)) {
            return Fail(std::string("the stream starts with a ") + RecordName(type) +
                        " record instead of SerializedStreamHeader");
        }
        // The header id is read only to step over it; its value is not checked, unlike the version
        // numbers and the root id.
        std::int32_t headerId = 0, major = 0, minor = 0;
        if (!I32(stream.rootId, "the root id") || !I32(headerId, "the header id") ||
            !I32(major, "the major version") || !I32(minor, "the minor version")) {
            return false;
        }
        if (major != kMajorVersion || minor != kMinorVersion) {
            return Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
        }
        if (stream.rootId == 0) return Fail("the header names no root object (root id 0)");
        while (true) {
            // Remembers where the record starts, so that the error for an unexpected record points
            // at its type byte instead of the byte after it.
            std::size_t at = pos_;
            if (!U8(type, "a record")) return false;
            if (type == static_cast<std::uint8_t>(RecordType::MessageEnd)) break;
            if (type == static_cast<std::uint8_t>(RecordType::BinaryLibrary)) {
                if (!Library(stream)) return false;
            } else if (type == static_cast<std::uint8_t>(RecordType::ClassWithMembersAndTypes) ||
                       type == static_cast<std::uint8_t>(RecordType::SystemClassWithMembersAndTypes)) {
                std::int32_t id = 0;
                // A record at the top level starts at nesting 0. Its id comes back but is not
                // needed here, because Class has already stored the object under it.
                if (!Class(static_cast<RecordType>(type), 0, stream, id)) return false;
            } else {
                pos_ = at;
                return Fail(std::string("unexpected ") + RecordName(type) + " record");
            }
        }
        // MessageEnd must be the last byte: anything after it means the data is not the single
        // stream expected.
        if (pos_ != bytes_.size()) {
            return Fail(std::to_string(bytes_.size() - pos_) + " bytes follow the MessageEnd record");
        }
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    // Returns false so that a caller can report and leave in one statement. The message carries
    // the current position, so a caller that has already read the offending byte moves `pos_` back
    // first when the message should point at it.
    bool Fail(std::string text) {
        error_ = "at byte " + std::to_string(pos_) + ": " + std::move(text);
        return false;
    }

    std::size_t Left() const { return bytes_.size() - pos_; }

    // Compares with the bytes left instead of adding `count` to `pos_`, so a huge count cannot
    // wrap around. It does not move the cursor.
    bool Need(std::size_t count, const char* what) {
        if (count > Left()) {
            return Fail(std::string("the stream ends inside ") + what + " (" + std::to_string(count) +
                        " bytes needed, " + std::to_string(Left()) + " left)");
        }
        return true;
    }

    // Does no bounds check of its own: the caller must have called Need for `size` bytes. FD FF FF
    // FF gives 0xFFFFFFFD, which I32 then turns into -3.
    std::uint64_t Little(std::size_t size) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += size;
        return value;
    }

    bool U8(std::uint8_t& out, const char* what) {
        if (!Need(1, what)) return false;
        out = bytes_[pos_++];
        return true;
    }

    bool I32(std::int32_t& out, const char* what) {
        if (!Need(4, what)) return false;
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(Little(4)));
        return true;
    }

    // LengthPrefixedString. The length is checked against the bytes left before anything is copied.
    bool String(std::string& out, const char* what) {
        std::uint32_t length = 0;
        for (int i = 0; i < kMaxLengthBytes; ++i) {
            std::uint8_t group = 0;
            if (!U8(group, what)) return false;
            // The fifth group holds bits 28..30 only; anything above, or a sixth group, is too long.
            if (i == kMaxLengthBytes - 1 && (group & 0xF8) != 0) {
                return Fail(std::string("the length of ") + what + " exceeds 2^31 - 1");
            }
            // The bytes C8 01 give 0x48 and then 1 << 7, together 200. The check above also
            // refuses a continuation bit on the fifth group, so the loop is left either by the
            // break below or by an error.
            length |= std::uint32_t{group & 0x7Fu} << (7 * i);
            if ((group & 0x80) == 0) break;
        }
        if (length > Left()) {
            return Fail(std::string("the length of ") + what + " (" + std::to_string(length) + ") exceeds the " +
                        std::to_string(Left()) + " bytes left");
        }
        out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
        pos_ += length;
        return true;
    }

    bool Library(Stream& stream) {
        std::int32_t id = 0;
        std::string name;
        if (!I32(id, "a library id") || !String(name, "a library name")) return false;
        if (id == 0) return Fail("a BinaryLibrary record has id 0");
        // emplace leaves an existing entry alone and reports it, so a second definition of an id
        // cannot replace the first.
        if (!stream.libraries.emplace(id, std::move(name)).second) {
            return Fail("library id " + std::to_string(id) + " is defined twice");
        }
        return true;
    }

    // Works in two passes over the type: the first finds the width and refuses types without
    // support, such as Char or Decimal, before a byte is consumed; the second turns the raw bits
    // into a value. `type` may be any byte cast from the stream, and one that names no type also
    // ends in the first default.
    bool Primitive(PrimitiveType type, PrimitiveValue& out, const std::string& member) {
        std::size_t size = 0;
        switch (type) {
            case PrimitiveType::Boolean:
            case PrimitiveType::Byte:
            case PrimitiveType::SByte: size = 1; break;
            case PrimitiveType::Int16:
            case PrimitiveType::UInt16: size = 2; break;
            case PrimitiveType::Int32:
            case PrimitiveType::UInt32:
            case PrimitiveType::Single: size = 4; break;
            case PrimitiveType::Int64:
            case PrimitiveType::UInt64:
            case PrimitiveType::Double: size = 8; break;
            default:
                return Fail("member " + Quote(member) + " has type " + TypeName(type) + ", which is not supported");
        }
        if (!Need(size, "a member value")) return false;
        std::uint64_t raw = Little(size);
        switch (type) {
            case PrimitiveType::Boolean:
                if (raw > 1) {
                    // Steps back over the byte just read, so the error points at the bad value
                    // itself.
                    pos_ -= size;
                    return Fail("member " + Quote(member) + " holds " + std::to_string(raw) +
                                ", which is not a Boolean (0 or 1)");
                }
                out = raw == 1;
                break;
            case PrimitiveType::Byte: out = static_cast<std::uint8_t>(raw); break;
            // Narrowing to the unsigned type first and then to the signed one restores the sign:
            // 0xFE is 254 as a uint8_t and -2 as an int8_t. The outer cast also picks the
            // alternative stored in the variant, which the Checker's users later fetch by exactly
            // that type.
            case PrimitiveType::SByte: out = static_cast<std::int8_t>(static_cast<std::uint8_t>(raw)); break;
            case PrimitiveType::Int16: out = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)); break;
            case PrimitiveType::UInt16: out = static_cast<std::uint16_t>(raw); break;
            case PrimitiveType::Int32: out = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)); break;
            case PrimitiveType::UInt32: out = static_cast<std::uint32_t>(raw); break;
            case PrimitiveType::Single: out = std::bit_cast<float>(static_cast<std::uint32_t>(raw)); break;
            case PrimitiveType::Int64: out = static_cast<std::int64_t>(raw); break;
            case PrimitiveType::UInt64: out = raw; break;
            case PrimitiveType::Double: out = std::bit_cast<double>(raw); break;
            default: break;
        }
        return true;
    }

    // A class record after its type byte: ClassInfo, MemberTypeInfo, [LibraryId], member values.
    bool Class(RecordType kind, int nesting, Stream& stream, std::int32_t& id) {
        // The root counts as 0 and each embedded object adds one, so level 8 still passes and
        // level 9 is refused. This bounds the recursion between Class and MemberObject.
        if (nesting > kMaxNesting) return Fail("objects are nested more than " + std::to_string(kMaxNesting) + " deep");
        ObjectInfo object;
        object.kind = kind;
        std::int32_t count = 0;
        if (!I32(id, "an object id") || !String(object.className, "a class name") ||
            !I32(count, "a member count")) {
            return false;
        }
        if (id == 0) return Fail("class " + Quote(object.className) + " has object id 0");
        // An object enters `stream.objects` only once it is complete, while `ids_` takes its id at
        // once. Without `ids_`, an object embedded in another could carry its parent's id
        // unnoticed. Negative ids are accepted, because embedded objects use them.
        if (stream.objects.contains(id) || !ids_.insert(id).second) {
            return Fail("object id " + std::to_string(id) + " is defined twice");
        }
        // Every member needs at least its name's length byte, so a count above the bytes left is
        // damage, and nothing is allocated for it.
        if (count < 0 || static_cast<std::size_t>(count) > Left()) {
            return Fail("class " + Quote(object.className) + " claims " + std::to_string(count) +
                        " members with only " + std::to_string(Left()) + " bytes left");
        }
        // The vector keeps this size from here on, so the references to its members taken in the
        // loops below stay valid, even while a nested object is being parsed.
        object.members.resize(static_cast<std::size_t>(count));
        for (MemberInfo& m : object.members) {
            if (!String(m.name, "a member name")) return false;
        }
        for (MemberInfo& m : object.members) {
            std::uint8_t type = 0;
            if (!U8(type, "a member type")) return false;
            if (type > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) {
                pos_ -= 1;
                return Fail("member " + Quote(m.name) + " has binary type " + std::to_string(type) +
                            ", which does not exist");
            }
            m.binaryType = static_cast<BinaryType>(type);
        }
        for (MemberInfo& m : object.members) {
            switch (m.binaryType) {
                case BinaryType::Primitive:
                // A primitive array is not supported as a value, but its element type still has to
                // be consumed here, or the type details of the members after it would be read from
                // the wrong place.
                case BinaryType::PrimitiveArray: {
                    std::uint8_t type = 0;
                    if (!U8(type, "a primitive type")) return false;
                    m.primitive = static_cast<PrimitiveType>(type);
                    break;
                }
                case BinaryType::SystemClass:
                    if (!String(m.typeName, "a system class name")) return false;
                    break;
                case BinaryType::Class:
                    if (!String(m.typeName, "a class name") || !I32(m.typeLibraryId, "a library id")) return false;
                    break;
                // String, Object, ObjectArray and StringArray carry no further type details, so
                // there is nothing to read for them.
                default: break;
            }
        }
        // The library id stands between the type details and the values, and only for a user
        // class. For a system class the test stops before reading, and `libraryId` stays 0.
        if (kind == RecordType::ClassWithMembersAndTypes && !I32(object.libraryId, "a library id")) return false;
        for (MemberInfo& m : object.members) {
            if (m.binaryType == BinaryType::Primitive) {
                if (!Primitive(m.primitive, m.value, m.name)) return false;
            } else if (m.binaryType == BinaryType::Class || m.binaryType == BinaryType::SystemClass) {
                if (!MemberObject(nesting, stream, m)) return false;
            } else {
                return Fail("member " + Quote(m.name) + " has binary type " +
                            std::to_string(static_cast<int>(m.binaryType)) + ", which is not supported");
            }
        }
        // Objects embedded in this one were stored during the loop above, so an inner object
        // enters the map before the one that holds it.
        stream.objects.emplace(id, std::move(object));
        return true;
    }

    // The value of a class-typed member: an object record in place, or a reference to an object
    // written elsewhere in the stream; BinaryLibrary records may come first.
    bool MemberObject(int nesting, Stream& stream, MemberInfo& member) {
        while (true) {
            std::size_t at = pos_;
            std::uint8_t type = 0;
            if (!U8(type, "a member value")) return false;
            switch (static_cast<RecordType>(type)) {
                case RecordType::BinaryLibrary:
                    if (!Library(stream)) return false;
                    // This continues the while loop, not the switch: after a library record the
                    // member's value is still to come.
                    continue;
                case RecordType::ClassWithMembersAndTypes:
                case RecordType::SystemClassWithMembersAndTypes:
                    // Class writes the new object's id straight into `member.objectId`, so an
                    // embedded object and a referenced one look the same to the Checker. Unlike a
                    // reference, an embedded object may have a negative id.
                    return Class(static_cast<RecordType>(type), nesting + 1, stream, member.objectId);
                case RecordType::MemberReference:
                    if (!I32(member.objectId, "a MemberReference")) return false;
                    // Only objects with positive ids may be referenced.
                    if (member.objectId <= 0) {
                        return Fail("member " + Quote(member.name) + " refers to object id " +
                                    std::to_string(member.objectId) + ", which cannot be referenced");
                    }
                    // Whether the object exists is not tested here, since it may follow later in
                    // the stream. Checker::Object finds out once everything is parsed.
                    return true;
                default:
                    pos_ = at;
                    return Fail("member " + Quote(member.name) + " holds a " + RecordName(type) +
                                " record instead of an object");
            }
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::string error_;
    std::set<std::int32_t> ids_;  // ids taken, including objects still being parsed
};

// Checks a parsed stream against an expected shape, remembering which objects it used.
class Checker {
public:
    explicit Checker(const Stream& stream) : stream_(stream) {}

    // Public so that ReadClassGraph can report mismatches it finds itself through the same error
    // text.
    bool Fail(std::string text) {
        error_ = std::move(text);
        return false;
    }

    // Looks an object up and marks it as used, which is what AllUsed later relies on; reaching an
    // object in another way would make it count as a stray. The pointer stays valid as long as the
    // Stream is alive and unchanged. Two members may refer to the same object.
    const ObjectInfo* Object(std::int32_t id, const std::string& what) {
        auto it = stream_.objects.find(id);
        if (it == stream_.objects.end()) {
            Fail(what + " refers to object id " + std::to_string(id) + ", which the stream does not hold");
            return nullptr;
        }
        used_.insert(id);
        return &it->second;
    }

    const ObjectInfo* Root(RecordType kind, std::string_view className) {
        const ObjectInfo* root = Object(stream_.rootId, "the header");
        if (root == nullptr) return nullptr;
        if (!Is(*root, kind, className)) return nullptr;
        return root;
    }

    bool Is(const ObjectInfo& object, RecordType kind, std::string_view className) {
        if (object.kind != kind) {
            return Fail("class " + Quote(object.className) + " is a " + RecordName(static_cast<std::uint8_t>(object.kind)) +
                        " record instead of " + RecordName(static_cast<std::uint8_t>(kind)));
        }
        if (object.className != className) {
            return Fail("the class is " + Quote(object.className) + " instead of " + Quote(className));
        }
        return true;
    }

    // Compares the library's name, not its id, so a stream that numbers its library differently is
    // accepted. The name must match in full, character for character.
    bool Library(std::int32_t id, std::string_view expected, const std::string& what) {
        auto it = stream_.libraries.find(id);
        if (it == stream_.libraries.end()) {
            return Fail(what + " names library id " + std::to_string(id) + ", which the stream does not define");
        }
        if (it->second != expected) {
            return Fail(what + " is in library " + Quote(it->second) + " instead of " + Quote(expected));
        }
        return true;
    }

    // Has to succeed before a caller indexes `members`; the readers rely on this by placing it
    // earlier in the same && chain.
    bool MemberCount(const ObjectInfo& object, std::size_t count) {
        if (object.members.size() != count) {
            return Fail("class " + Quote(object.className) + " has " + std::to_string(object.members.size()) +
                        " members instead of " + std::to_string(count));
        }
        return true;
    }

    bool Name(const MemberInfo& member, std::string_view name) {
        if (member.name != name) return Fail("a member is named " + Quote(member.name) + " instead of " + Quote(name));
        return true;
    }

    // Once this succeeds, std::get with the matching C++ type cannot throw, because the parser
    // stored the value under the type the stream declared.
    bool Primitive(const MemberInfo& member, std::string_view name, PrimitiveType type) {
        if (!Name(member, name)) return false;
        if (member.binaryType != BinaryType::Primitive) {
            return Fail("member " + Quote(name) + " is not a primitive (binary type " +
                        std::to_string(static_cast<int>(member.binaryType)) + ")");
        }
        if (member.primitive != type) {
            return Fail("member " + Quote(name) + " is " + TypeName(member.primitive) + " instead of " + TypeName(type));
        }
        return true;
    }

    // Every object in the stream belongs to the graph; a stray one means another graph.
    bool AllUsed() {
        // The map is ordered by id, so with several strays the error names the one with the lowest
        // id.
        for (const auto& [id, object] : stream_.objects) {
            if (!used_.contains(id)) {
                return Fail("object id " + std::to_string(id) + " (" + Quote(object.className) +
                            ") is not part of the graph");
            }
        }
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    const Stream& stream_;
    std::set<std::int32_t> used_;
    std::string error_;
};

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// On false `stream` may be partly filled and must not be used.
bool ParseStream(std::span<const std::uint8_t> bytes, Stream& stream, std::string* error) {
    Parser parser(bytes);
    if (!parser.Parse(stream)) {
        SetError(error, parser.Error());
        return false;
    }
    return true;
}

}  // namespace

PrimitiveType TypeOf(const PrimitiveValue& value) {
    // Indexed by the variant's alternative, so the entries must stand in the same order as the
    // alternatives of PrimitiveValue. The assertion below compares the counts, not the order, so a
    // reordering has to be made in both places.
    constexpr PrimitiveType kTypes[] = {
        PrimitiveType::Boolean, PrimitiveType::SByte,  PrimitiveType::Byte,   PrimitiveType::Int16,
        PrimitiveType::UInt16,  PrimitiveType::Int32,  PrimitiveType::UInt32, PrimitiveType::Int64,
        PrimitiveType::UInt64,  PrimitiveType::Single, PrimitiveType::Double,
    };
    static_assert(std::size(kTypes) == std::variant_size_v<PrimitiveValue>);
    return kTypes[value.index()];
}

const char* TypeName(PrimitiveType type) {
    // There is no default label: a value cast from a stream byte that matches no enumerator falls
    // through to the return at the end.
    switch (type) {
        case PrimitiveType::Boolean: return "Boolean";
        case PrimitiveType::Byte: return "Byte";
        case PrimitiveType::Char: return "Char";
        case PrimitiveType::Decimal: return "Decimal";
        case PrimitiveType::Double: return "Double";
        case PrimitiveType::Int16: return "Int16";
        case PrimitiveType::Int32: return "Int32";
        case PrimitiveType::Int64: return "Int64";
        case PrimitiveType::SByte: return "SByte";
        case PrimitiveType::Single: return "Single";
        case PrimitiveType::TimeSpan: return "TimeSpan";
        case PrimitiveType::DateTime: return "DateTime";
        case PrimitiveType::UInt16: return "UInt16";
        case PrimitiveType::UInt32: return "UInt32";
        case PrimitiveType::UInt64: return "UInt64";
        case PrimitiveType::Null: return "Null";
        case PrimitiveType::String: return "String";
    }
    return "an unknown primitive type";
}

std::vector<std::uint8_t> WriteInt32(std::int32_t value) {
    // A std::int32_t selects the Int32 alternative, and with it the type byte and four value
    // bytes. The result is 54 bytes long whatever the value.
    return WriteSystemClass("System.Int32", {{"m_value", value}});
}

std::optional<std::int32_t> ReadInt32(std::span<const std::uint8_t> bytes, std::string* error) {
    Stream stream;
    if (!ParseStream(bytes, stream, error)) return std::nullopt;
    Checker check(stream);
    const ObjectInfo* root = check.Root(RecordType::SystemClassWithMembersAndTypes, "System.Int32");
    // The order matters: the null test guards the dereference, and the member count guards
    // `members[0]`.
    if (root == nullptr || !check.MemberCount(*root, 1) ||
        !check.Primitive(root->members[0], "m_value", PrimitiveType::Int32) || !check.AllUsed()) {
        SetError(error, check.Error());
        return std::nullopt;
    }
    return std::get<std::int32_t>(root->members[0].value);
}

std::vector<std::uint8_t> WriteDateTime(std::int64_t ticks, DateTimeKind kind) {
    // Out-of-range ticks give an empty vector instead of a stream. Refusing negative ticks also
    // keeps their sign bits out of the two kind bits set below.
    if (ticks < 0 || ticks > kMaxTicks) return {};
    std::uint64_t dateData = static_cast<std::uint64_t>(ticks) | (std::uint64_t{static_cast<std::uint8_t>(kind)} << kKindShift);
    // The ticks are stored twice, on their own and again in the low 62 bits of `dateData`.
    return WriteSystemClass("System.DateTime", {{"ticks", ticks}, {"dateData", dateData}});
}

std::optional<DateTime> ReadDateTime(std::span<const std::uint8_t> bytes, std::string* error) {
    Stream stream;
    if (!ParseStream(bytes, stream, error)) return std::nullopt;
    Checker check(stream);
    const ObjectInfo* root = check.Root(RecordType::SystemClassWithMembersAndTypes, "System.DateTime");
    if (root == nullptr || !check.MemberCount(*root, 2) ||
        !check.Primitive(root->members[0], "ticks", PrimitiveType::Int64) ||
        !check.Primitive(root->members[1], "dateData", PrimitiveType::UInt64) || !check.AllUsed()) {
        SetError(error, check.Error());
        return std::nullopt;
    }
    // The date is taken from `dateData` alone. The `ticks` member must be present as an Int64, but
    // its value is not used.
    std::uint64_t dateData = std::get<std::uint64_t>(root->members[1].value);
    DateTime date;
    // 62 bits always fit a signed 64-bit integer, so the result cannot be negative and only the
    // upper limit needs a test.
    date.ticks = static_cast<std::int64_t>(dateData & kTicksMask);
    if (date.ticks > kMaxTicks) {
        SetError(error, "the date holds " + std::to_string(date.ticks) + " ticks, past the year 9999");
        return std::nullopt;
    }
    // The shift leaves 0 to 3. Both 2 and 3 are read as Local.
    switch (dateData >> kKindShift) {
        case 0: date.kind = DateTimeKind::Unspecified; break;
        case 1: date.kind = DateTimeKind::Utc; break;
        default: date.kind = DateTimeKind::Local; break;
    }
    return date;
}

std::vector<std::uint8_t> WriteClassGraph(const ClassGraph& graph) {
    // All input checks run before the first byte is written, and a refused graph gives an empty
    // vector. An enumeration member must hold an integer, since its value becomes the
    // enumeration's underlying value.
    if (graph.libraryName.empty() || graph.className.empty()) return {};
    for (const ClassMember& m : graph.members) {
        if (m.name.empty() || (!m.enumClass.empty() && !IsInteger(m.value))) return {};
    }
    Writer w;
    w.Header();
    // The library record goes ahead of the class, so its id is defined before anything refers to
    // it.
    w.Record(RecordType::BinaryLibrary);
    w.I32(kLibraryId);
    w.String(graph.libraryName);
    w.Record(RecordType::ClassWithMembersAndTypes);
    w.I32(kRootId);
    w.String(graph.className);
    w.I32(static_cast<std::int32_t>(graph.members.size()));
    for (const ClassMember& m : graph.members) w.String(m.name);
    for (const ClassMember& m : graph.members) {
        w.U8(static_cast<std::uint8_t>(m.enumClass.empty() ? BinaryType::Primitive : BinaryType::Class));
    }
    // The type details follow in a second loop, after the binary types of all members. A primitive
    // adds its type byte; an enumeration adds its class name and the library id.
    for (const ClassMember& m : graph.members) {
        if (m.enumClass.empty()) {
            w.U8(static_cast<std::uint8_t>(TypeOf(m.value)));
        } else {
            w.String(m.enumClass);  // ClassTypeInfo
            w.I32(kLibraryId);
        }
    }
    w.I32(kLibraryId);
    // Only enumeration members use up an id. In a graph of an enumeration, an Int32 and another
    // enumeration, the two embedded objects get -3 and -4.
    std::int32_t nextEmbeddedId = kFirstEmbeddedId;
    for (const ClassMember& m : graph.members) {
        // An enumeration is embedded as a complete class record with the single member `value__`,
        // and it repeats its own type details and library id even when an earlier member has the
        // same class.
        if (!m.enumClass.empty()) {
            w.Record(RecordType::ClassWithMembersAndTypes);
            w.I32(nextEmbeddedId--);
            w.String(m.enumClass);
            w.I32(1);
            w.String("value__");
            w.U8(static_cast<std::uint8_t>(BinaryType::Primitive));
            w.U8(static_cast<std::uint8_t>(TypeOf(m.value)));
            w.I32(kLibraryId);
        }
        // Shared by both cases: for an enumeration these bytes are the value of `value__` and
        // finish the embedded record; otherwise they are the member's own value.
        w.Primitive(m.value);
    }
    w.Record(RecordType::MessageEnd);
    return w.Take();
}

std::optional<ClassGraph> ReadClassGraph(std::span<const std::uint8_t> bytes, const ClassGraph& expected,
                                         std::string* error) {
    // `expected` serves as a template: its names, classes and value types are compared with the
    // stream, while its values only show which type is wanted. A template that could not match is
    // refused before the bytes are looked at.
    for (const ClassMember& m : expected.members) {
        if (!m.enumClass.empty() && !IsInteger(m.value)) {
            SetError(error, "the expected member " + Quote(m.name) + " is an enumeration with a non-integer value");
            return std::nullopt;
        }
    }
    Stream stream;
    if (!ParseStream(bytes, stream, error)) return std::nullopt;
    Checker check(stream);
    // Starts as a copy of the template, and only the values are replaced. It is returned once
    // every check has passed, so a caller does not see a half-filled graph.
    ClassGraph graph = expected;
    auto fail = [&]() -> std::optional<ClassGraph> {
        SetError(error, check.Error());
        return std::nullopt;
    };
    const ObjectInfo* root = check.Root(RecordType::ClassWithMembersAndTypes, expected.className);
    if (root == nullptr || !check.Library(root->libraryId, expected.libraryName, "class " + Quote(root->className)) ||
        !check.MemberCount(*root, expected.members.size())) {
        return fail();
    }
    // Members are matched by position, not searched by name, so the stream must hold them in the
    // template's order. The count checked above keeps both indexes in range.
    for (std::size_t i = 0; i < expected.members.size(); ++i) {
        const ClassMember& want = expected.members[i];
        const MemberInfo& have = root->members[i];
        const PrimitiveType type = TypeOf(want.value);
        if (want.enumClass.empty()) {
            if (!check.Primitive(have, want.name, type)) return fail();
            graph.members[i].value = have.value;
            continue;
        }
        if (!check.Name(have, want.name)) return fail();
        if (have.binaryType != BinaryType::Class) {
            check.Fail("member " + Quote(want.name) + " is not of a user class (binary type " +
                       std::to_string(static_cast<int>(have.binaryType)) + ")");
            return fail();
        }
        // This is the class name from the member's type details. The object itself carries a name
        // of its own, which is compared further down, so the two places have to agree.
        if (have.typeName != want.enumClass) {
            check.Fail("member " + Quote(want.name) + " is of class " + Quote(have.typeName) + " instead of " +
                       Quote(want.enumClass));
            return fail();
        }
        const std::string what = "member " + Quote(want.name);
        if (!check.Library(have.typeLibraryId, expected.libraryName, what)) return fail();
        const ObjectInfo* value = check.Object(have.objectId, what);
        if (value == nullptr || !check.Is(*value, RecordType::ClassWithMembersAndTypes, want.enumClass) ||
            !check.Library(value->libraryId, expected.libraryName, "class " + Quote(value->className)) ||
            !check.MemberCount(*value, 1) || !check.Primitive(value->members[0], "value__", type)) {
            return fail();
        }
        // The check above made sure the type equals that of the template's value, so the graph
        // keeps the same alternative in every member.
        graph.members[i].value = value->members[0].value;
    }
    // Must come after the loop: until the last member has been looked up, its object would still
    // count as a stray.
    if (!check.AllUsed()) return fail();
    return graph;
}

}  // namespace zb::nrbf
