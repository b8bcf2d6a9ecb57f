#pragma once
// The headless screen: the drawing system on a software renderer that draws into an image of the
// engine's screen size (1080 x 1920), with no window and no video driver. `run --screenshot`
// and the drawing tests use it.
#include <string>

#include "platform/render/Renderer.h"

namespace zb {

/// Adds a Renderer drawing on a software screen of the engine's screen size to `engine`.
///
/// \param error receives the reason when the screen cannot be made.
/// \returns the renderer (owned by the engine), or nullptr on failure.
Renderer* CreateHeadlessScreen(Engine& engine, std::string& error);

}  // namespace zb
