// Feeds arbitrary text to the settings reader: it must never crash, hang or throw; text that is
// not JSON gives exactly the defaults, and the same text always gives the same settings.
#include "platform/core/Log.h"
#include "platform/services/Settings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
bool Same(const zb::Settings& a, const zb::Settings& b) {
    return a.timeService == b.timeService && a.facebook.appId == b.facebook.appId &&
           a.facebook.clientToken == b.facebook.clientToken && a.facebook.graphUrl == b.facebook.graphUrl &&
           a.cloudAuth.url == b.cloudAuth.url && a.cloudAuth.apiKey == b.cloudAuth.apiKey &&
           a.cloudDatabase.url == b.cloudDatabase.url && a.ads.provider == b.ads.provider;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        zb::Log::SetQuiet(true);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const zb::Settings first = zb::Settings::Parse(text, "fuzz");
    if (!nlohmann::json::accept(text) && !Same(first, zb::Settings{})) std::abort();
    if (!Same(first, zb::Settings::Parse(text, "fuzz"))) std::abort();
    return 0;
}
