#include "level/MetaBalls.h"

#include "platform/render/Gizmos.h"

ZB_REGISTER_COMPONENT(MetaBalls)

void MetaBalls::OnDrawGizmos(zb::Gizmos& g) {
    if (mostra) g.DrawSphere(transform().position(), raio, zb::Color::Black());
}
