/*
 * Turns and slides one chevron each frame from the parent zone's current force, around the local
 * position that Start stored. Without a parent holding an AreaEffector2D it stays as it is.
 */
#include "level/SetaDaZona.h"

#include <cmath>

#include "platform/physics/AreaEffector2D.h"
#include "platform/render/SpriteRenderer.h"

void SetaDaZona::Start() { base_ = transform().localPosition; }

void SetaDaZona::Update() {
    zb::Transform* pai = transform().parent();
    auto* zona = pai ? pai->gameObject().GetComponent<zb::AreaEffector2D>() : nullptr;
    if (!zona) return;
    const float m = zona->forceMagnitude;
    const float graus = zona->forceAngle + (m < 0 ? 180.0f : 0.0f);
    transform().localEulerAngles = zb::Vec3{0, 0, graus};
    const float rad = graus * 0.0174532925f;
    const float fase = static_cast<float>(std::fmod(zb::Time::time(), static_cast<double>(kPeriodo))) / kPeriodo;
    // `fase` runs from 0 to 1, so the offset runs from -0.07 to 0.07 units and `pulso` goes 0.4,
    // 1, 0.4.
    const float passo = (fase - 0.5f) * kDeriva;
    transform().localPosition = base_ + zb::Vec3{std::cos(rad) * passo, std::sin(rad) * passo, 0};
    if (auto* s = gameObject().GetComponent<zb::SpriteRenderer>()) {
        // Brightest mid-way, fading at both ends of the drift, so the jump back does not show.
        const float pulso = 1.0f - std::abs(fase - 0.5f) * 1.2f;
        s->color.a = (std::abs(m) >= 1.0f ? kOpacoCheia : kOpacoMeia) * pulso;
    }
}
