#pragma once
// Names of content files as scenes and templates give them ("skin_coroa", "ui/botao").
#include <string_view>

namespace zb {

/// True when `name` stays inside its content folder: non-empty parts of letters, digits, '_', '-'
/// and '.', separated by '/', none of them "." or "..".
bool IsSafeContentName(std::string_view name);

}  // namespace zb
