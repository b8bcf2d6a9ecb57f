// Feeds arbitrary text to the cloud profile reader: it must never crash, hang or throw; a text it
// accepts is an object, and writing the profile it read and reading that again gives the same
// profile.
#include "menu/Player.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto profile = Player::FromJson(text, &error);
    if (!profile) {
        if (error.empty()) std::abort();
        return 0;
    }
    // The reader takes only valid UTF-8, so what it read is written back unchanged.
    const auto again = Player::FromJson(profile->ToJson());
    if (!again || !(*again == *profile)) std::abort();
    return 0;
}
