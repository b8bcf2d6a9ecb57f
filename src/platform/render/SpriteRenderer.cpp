#include "platform/render/SpriteRenderer.h"

#include "platform/core/Registry.h"

namespace zb {
ZB_REGISTER_COMPONENT(SpriteRenderer)
ZB_REGISTER_COMPONENT(SpriteMask)
}  // namespace zb
