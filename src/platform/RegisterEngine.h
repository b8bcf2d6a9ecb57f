#pragma once
// The engine's own component types, registered in one place.

namespace zb {

/// Registers every component type of the engine (colliders, bodies, force zones, camera, sprites,
/// widgets, animation players, audio sources, the house video's player) with the
/// ComponentRegistry, so that scenes may name them. Call once before the first scene is built;
/// a later call does nothing.
void RegisterEngine();

}  // namespace zb
