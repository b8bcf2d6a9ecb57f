#pragma once
// The gizmo overlay, drawn over the frame when the game runs with --gizmos. Behaviours draw
// into it from OnDrawGizmos.
#include <vector>

#include "platform/core/Math.h"

namespace zb {

class Gizmos {
public:
    struct Sphere {
        Vec3 centre;
        float radius;
        Color color;
        bool wire;
    };
    /// A filled circle in world units.
    void DrawSphere(Vec3 centre, float radius, Color color = Color::White()) { spheres.push_back({centre, radius, color, false}); }
    /// An outlined circle in world units.
    void DrawWireSphere(Vec3 centre, float radius, Color color = Color::White()) { spheres.push_back({centre, radius, color, true}); }
    std::vector<Sphere> spheres;
};

}  // namespace zb
