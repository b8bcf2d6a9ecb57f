#include "platform/render/SpriteRenderer.h"


namespace zb {
}  // namespace zb
