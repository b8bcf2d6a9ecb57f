#pragma once
// The kind of a skin. Stored as int32 in the skin save files and read from the skin templates;
// the numbers are part of the save format and never change.
#include <cstdint>

enum class TipoSkin : std::int32_t {
    chapeu = 0,    ///< hat
    oculos = 1,    ///< glasses
    capacete = 2,  ///< helmet
    roupa = 3,     ///< clothes
    uniforme = 4,  ///< uniform
};
