/*
 * Makes the software device first and hands it to a new Renderer, so a failed device adds no
 * system to the engine.
 */
#include "platform/headless/HeadlessScreen.h"

#include "platform/sdl/SdlRenderDevice.h"

namespace zb {

Renderer* CreateHeadlessScreen(Engine& engine, std::string& error) {
    auto device = SdlRenderDevice::CreateSoftware(engine.config().screenWidth, engine.config().screenHeight, error);
    if (!device) return nullptr;
    return &engine.AddSystem<Renderer>(engine, std::move(device));
}

}  // namespace zb
