/*
 * Accepts a `tipo` from chapeu to uniforme, both included; 5 gets a message naming it.
 */
#include "level/IdentificaSkins.h"

std::string IdentificaSkins::Validate() const {
    auto n = static_cast<std::int32_t>(tipo);
    if (n < static_cast<std::int32_t>(TipoSkin::chapeu) || n > static_cast<std::int32_t>(TipoSkin::uniforme))
        return "tipo " + std::to_string(n) + " is not a skin kind (0 to 4)";
    return {};
}
