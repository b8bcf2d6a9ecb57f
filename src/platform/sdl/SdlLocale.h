#pragma once
// The device's language, from SDL's list of preferred locales.
#include <string>

namespace zb {

/// The game language that the device prefers: "Portuguese" when its first preferred locale is
/// Portuguese (any region), otherwise "English" (also when the device reports none).
std::string PreferredLanguage();

}  // namespace zb
