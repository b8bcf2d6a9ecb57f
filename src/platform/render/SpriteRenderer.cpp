#include "platform/render/SpriteRenderer.h"

#include "platform/core/Registry.h"

namespace zb {
}  // namespace zb
