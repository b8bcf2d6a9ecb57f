#pragma once
// The fingerprint of a level's layout: what pieces a level holds and where they stand, so that the
// level check can tell two levels that are the same puzzle apart from two that only look alike.
//
// Two descriptions have the same fingerprint when they hold the same pipes, gas paths, locks (their
// orientation, the world side of their handle or none, bar length, guides, offset, second guide),
// characters, cracked pipes, junctions, force zones (place, size, direction) and spare handles,
// in the same places on a grid of half a world unit, up to a shift of the whole layout, a left-right
// mirror and the order in which the items are listed. The countdown, the gas speed, the comments,
// the tutorial and the names of junction branches do not count.
#include <string>

#include <nlohmann/json.hpp>

namespace zb::app {

/// The canonical text of `descricao`'s layout (the same for the same layout, as above). A
/// description that is not an object gives an empty text.
std::string TextoDoLayout(const nlohmann::json& descricao);

/// The fingerprint of `descricao`'s layout: 16 hexadecimal digits of a 64-bit FNV-1a hash of
/// TextoDoLayout.
std::string ImpressaoDoLayout(const nlohmann::json& descricao);

}  // namespace zb::app
