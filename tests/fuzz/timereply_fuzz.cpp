// Feeds arbitrary replies to the time-service day-key cut: it must never read out of bounds, and a
// key it returns is always 10 characters taken from the reply.
#include "platform/services/TimeService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const auto key = zb::TimeService::DayKey(reply);
    if (key && (key->size() != 10 || reply.find(*key) == std::string_view::npos)) std::abort();
    return 0;
}
