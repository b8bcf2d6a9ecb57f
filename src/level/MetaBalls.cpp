/*
 * Draws the body's gizmo sphere at its transform while `mostra` is set.
 */
#include "level/MetaBalls.h"

#include "platform/render/Gizmos.h"

void MetaBalls::OnDrawGizmos(zb::Gizmos& g) {
    if (mostra) g.DrawSphere(transform().position(), raio, zb::Color::Black());
}
