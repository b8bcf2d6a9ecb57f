// Zubiru in a browser page. The page loads the content package, then main() mounts the data
// folder from the browser's storage and, once it is loaded, starts the game as `play` does and
// hands the window's loop to the browser: one turn per animation frame, each turn running the
// fixed-step logic frames that are due. Nothing blocks and nothing runs on another thread.
//
// What the page can ask of the game (the functions exported below): the game's state as JSON,
// and the number of stores of the data folder so far. The game tells the page about its events
// (Module.onGameEvent, one JSON text each) and when its first picture is shown.
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Game.h"
#include "app/RegisterGame.h"
#include "platform/core/Events.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/render/Renderer.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Widgets.h"
#include "platform/web/WebStorage.h"
#include "shared/StateReport.h"

namespace {

using zb::app::Game;
using zb::app::GameOptions;

constexpr const char* kDataFolder = "/data";
constexpr const char* kContentFolder = "/content";

std::unique_ptr<Game> gGame;
std::unique_ptr<zb::WindowLoop> gLoop;
bool gFirstPictureTold = false;

// A text that the page set on Module before the game started ("" when it did not).
// clang-format off
EM_JS(char*, zb_page_setting, (const char* name), {
    const value = Module.zubiruSettings && Module.zubiruSettings[UTF8ToString(name)];
    return allocateUTF8(value ? String(value) : "");
});

EM_JS(void, zb_tell_page, (const char* what, const char* text), {
    const handler = Module[UTF8ToString(what)];
    if (handler) handler(UTF8ToString(text));
});

EM_JS(void, zb_export_saves, (), {
    if (Module.exportSaves) Module.exportSaves();
});
// clang-format on

std::string PageSetting(const char* name) {
    char* text = zb_page_setting(name);
    std::string value(text);
    std::free(text);
    return value;
}

// The settings panel of the level map gets one more button in the browser: it downloads the
// data folder as a zip file, the one way a player can carry saves out of a browser.
constexpr float kExportButtonGap = 160;    // reference pixels below the sounds switch
constexpr float kExportButtonScale = 0.8f;  // a little smaller, to fit the panel

void AddExportButton() {
    zb::GameObject* panel = zb::Find("PainelConf");
    if (!panel) return;
    zb::Transform* sounds = panel->transform().Find("BtnSonsFX");
    if (!sounds || panel->transform().Find("BtnExportar")) return;
    zb::Vec3 at = sounds->localPosition;
    at.y -= kExportButtonGap;
    zb::GameObject* button = zb::Engine::Current().Instantiate(sounds->gameObject(), at, 0, &panel->transform());
    if (!button) return;
    button->name = "BtnExportar";
    button->transform().localPosition = at;
    button->transform().localScale = {kExportButtonScale, kExportButtonScale, 1};
    if (auto* click = button->GetComponent<zb::Button>()) {
        click->onClick.clear();
        click->AddListener([] { zb_export_saves(); });
    }
    if (auto* label = button->GetComponentInChildren<zb::Text>(true)) {
        // The label is the game's own text widget; its translation key belongs to the sounds
        // switch, so it is switched off and the label set here.
        for (const auto& c : label->gameObject().components())
            if (c.get() != label && c->TypeName() == std::string_view("TxtTraducao")) c->enabled = false;
        label->SetText("Export saves");
    }
}

void Turn() {
    if (!gLoop->Turn()) {
        emscripten_cancel_main_loop();
        zb::Prefs::FlushIfChanged();
        zb::web::StoreNow();
        return;
    }
    zb::web::StoreChangesWhenDue(emscripten_get_now() / 1000.0);
    AddExportButton();
    if (!gFirstPictureTold) {
        auto* renderer = gGame->engine().GetSystem<zb::Renderer>();
        if (renderer && renderer->framesPresented() > 0) {
            gFirstPictureTold = true;
            zb_tell_page("onFirstPicture", "");
        }
    }
}

void Begin() {
    GameOptions options;
    options.headless = false;
    options.contentRoot = kContentFolder;
    options.dataDir = kDataFolder;
    if (std::string lang = PageSetting("lang"); !lang.empty()) options.lang = lang;
    options.offline = PageSetting("offline") == "1";
    zb::Events::SetSink([](const nlohmann::json& e) {
        zb_tell_page("onGameEvent", e.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    });
    gGame = std::make_unique<Game>();
    std::string error;
    if (!gGame->Start(options, error)) {
        zb::Log::Error(error);
        zb_tell_page("onGameFailed", error.c_str());
        return;
    }
    if (!gGame->OpenFirstScene(PageSetting("scene"))) {
        zb_tell_page("onGameFailed", "the first scene could not be opened");
        return;
    }
    zb::InstallSdlAudio();
    zb::WindowOptions window;
    gLoop = std::make_unique<zb::WindowLoop>(gGame->engine(), window);
    if (!gLoop->Open()) {
        zb_tell_page("onGameFailed", "no WebGL");  // the page words it for the player
        return;
    }
    // 0 frames per second: the browser's animation frames drive the loop.
    emscripten_set_main_loop(Turn, 0, 0);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* zb_state_json() {
    static std::string text;
    text = StateReport().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE double zb_stores_done() { return static_cast<double>(zb::web::StoresDone()); }

int main() {
    zb::app::RegisterGame();
    zb::web::MountPersistentFolder(kDataFolder, Begin);
    // Returning keeps the page's runtime alive: the game starts from the storage's callback.
    return 0;
}
