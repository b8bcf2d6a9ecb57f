/*
 * Outside play, turns the pipe once per request: `rodar` is cleared after the turn, and x and y
 * become 0.
 */
#include "level/Canos.h"

void Canos::Reflect(zb::Fields& f) {
    f("rodar", rodar);
    f("Tubulacao", Tubulacao);
    f("rotacao", rotacao);
}

void Canos::Update() {
    if (zb::Engine::Current().playing() || !rodar) return;
    float z = transform().localEulerAngles.z;
    transform().localEulerAngles = zb::Vec3{0, 0, z + 90};
    rotacao = transform().localEulerAngles;
    rodar = false;
}
