#include "level/AreaDeVel.h"

#include "platform/physics/Collider2D.h"

// The magnitudes are compared exactly: the zone only ever holds these four values (or one the
// authors set by hand, which the bar leaves alone).
float AreaDeVel::MagnitudeAoEntrar(float m) {
    if (m == 1.0f) return -0.5f;
    if (m == -1.0f) return 0.5f;
    return m;
}

float AreaDeVel::MagnitudeAoSair(float m) {
    if (m == 0.5f) return -1.0f;
    if (m == -0.5f) return 1.0f;
    return m;
}

void AreaDeVel::OnTriggerEnter2D(zb::Collider2D& col) {
    if (col.gameObject().tag != "Puxador" || !AreaEffector) return;
    AreaEffector->forceMagnitude = MagnitudeAoEntrar(AreaEffector->forceMagnitude);
}

void AreaDeVel::OnTriggerExit2D(zb::Collider2D& col) {
    if (col.gameObject().tag != "Puxador" || !AreaEffector) return;
    AreaEffector->forceMagnitude = MagnitudeAoSair(AreaEffector->forceMagnitude);
}
