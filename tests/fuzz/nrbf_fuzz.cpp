// Feeds arbitrary bytes to the three MS-NRBF readers. Any crash, sanitizer report or a value that
// does not survive writing and reading again is a finding.
#include "platform/storage/Nrbf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

using namespace zb::nrbf;

// A record class of a library with an enumeration member, like a game's saved records.
const ClassGraph& ItemShape() {
    static const ClassGraph shape{"Sample, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
                                  "Inventory+Item",
                                  {{"ID", "", std::int32_t{0}},
                                   {"Kind", "ItemKind", std::int32_t{0}},
                                   {"Owned", "", false},
                                   {"InUse", "", false}}};
    return shape;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    std::string error;

    if (std::optional<std::int32_t> value = ReadInt32(bytes, &error)) {
        Check(ReadInt32(WriteInt32(*value), nullptr) == value);
    } else {
        Check(!error.empty());
    }

    error.clear();
    if (std::optional<DateTime> date = ReadDateTime(bytes, &error)) {
        Check(date->ticks >= 0 && date->ticks <= kMaxTicks);
        std::optional<DateTime> again = ReadDateTime(WriteDateTime(date->ticks, date->kind), nullptr);
        Check(again && again->ticks == date->ticks && again->kind == date->kind);
    } else {
        Check(!error.empty());
    }

    error.clear();
    if (std::optional<ClassGraph> item = ReadClassGraph(bytes, ItemShape(), &error)) {
        std::optional<ClassGraph> again = ReadClassGraph(WriteClassGraph(*item), ItemShape(), nullptr);
        Check(again.has_value());
        for (std::size_t i = 0; i < item->members.size(); ++i) Check(again->members[i].value == item->members[i].value);
    } else {
        Check(!error.empty());
    }
    return 0;
}
