#include "app/Game.h"

#include <cstdlib>
#include <unistd.h>

#include "localization/Traducao.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/services/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"

namespace zb::app {
namespace {
std::vector<std::function<void(Engine&, const GameOptions&)>>& StartupHooks() {
    static std::vector<std::function<void(Engine&, const GameOptions&)>> hooks;
    return hooks;
}
}  // namespace

void AddStartupHook(std::function<void(Engine&, const GameOptions&)> hook) { StartupHooks().push_back(std::move(hook)); }

std::filesystem::path FindContentRoot() {
    if (const char* env = std::getenv("ZUBIRU_CONTENT"); env && *env) return env;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        std::filesystem::path dir = std::filesystem::path(self).parent_path();
        for (auto candidate : {dir / "content", dir.parent_path() / "content", dir.parent_path() / "share/zubiru/content"})
            if (std::filesystem::exists(candidate / "scenes" / "build.json")) return candidate;
    }
    return std::filesystem::path(ZUBIRU_SOURCE_DIR) / "content";
}

bool Game::Start(const GameOptions& options, std::string& error) {
    options_ = options;
    failureStatus_ = 2;
    if (options.clock) {
        auto t = Clock::ParseIso(*options.clock);
        if (!t) {
            error = "--clock needs a UTC time like 2026-12-23T10:00:00Z, not '" + *options.clock + "'";
            return false;
        }
        if (options.headless) Clock::SetManual(*t);
        else Clock::SetSystem(*t);
    } else if (options.headless) {
        Clock::SetManual(Clock::NowUtc());
    }
    if (options.lang) {
        const std::string& l = *options.lang;
        if (l == "pt" || l == "pt-BR" || l == "pt_BR" || l == "Portuguese") Traducao::idiomaEscolhido = "Portuguese";
        else if (l == "en" || l == "English") Traducao::idiomaEscolhido = "English";
        else {
            error = "--lang takes pt or en, not '" + l + "'";
            return false;
        }
    }
    if (options.settings) {
        std::optional<Settings> settings = Settings::LoadNamed(*options.settings, error);
        if (!settings) return false;
        Settings::SetCurrent(std::move(*settings));
    } else {
        Settings::SetCurrent(Settings::Load(Settings::DefaultPath()));
    }
    Http::SetOffline(options.offline);
    if (options.dataDir) DataFolder::SetRoot(*options.dataDir);
    std::error_code ec;
    std::filesystem::create_directories(DataFolder::Root(), ec);
    // Two games on one data folder would each write over the other's saves: the second one stops.
    if (lock_.Acquire(DataFolder::Root(), error) != DataFolderLock::Outcome::kHeld) {
        failureStatus_ = 1;
        return false;
    }
    Prefs::Open(DataFolder::Root() / "preferences.json");
    // An operation on several save files that a crash cut short is finished before anything reads them.
    SalvarDados::TerminarTransacao();

    EngineConfig config;
    config.contentRoot = options.contentRoot.empty() ? FindContentRoot() : options.contentRoot;
    config.headless = options.headless;
    engine_ = std::make_unique<Engine>(config);
    engine_->AddEndOfFrameHook([] { Prefs::FlushIfChanged(); });
    if (options.headless) {
        // Headless, the device clock moves by exactly 1/60 s a frame (counted from the start so
        // that no rounding adds up).
        Clock::TimePoint start = Clock::NowUtc();
        Engine* engine = engine_.get();
        engine_->AddEndOfFrameHook([start, engine] {
            auto frames = static_cast<long long>(engine->frameCount());
            Clock::SetManual(start + std::chrono::microseconds(frames * 1'000'000 / 60));
        });
    }
    for (auto& hook : StartupHooks()) hook(*engine_, options);
    if (!engine_->LoadBuildList()) {
        error = engine_->lastLoadError();
        return false;
    }
    return true;
}

bool Game::OpenFirstScene(const std::string& scene) {
    if (engine_->SceneCount() == 0) {
        if (!scene.empty()) return engine_->LoadSceneNow(scene);
        Log::Error("the build has no scenes");
        return false;
    }
    // The game always starts in the main menu, where the controllers that live for the whole
    // run register themselves; a run that names another scene goes there next.
    const std::string& menu = engine_->buildList()[0];
    bool menuOpen = engine_->LoadSceneNow(menu);
    if (scene.empty() || scene == menu) return menuOpen;
    return engine_->LoadSceneNow(scene);
}

Game::~Game() {
    engine_.reset();
    Prefs::FlushIfChanged();
    Prefs::Close();
    Http::Shutdown();
    // The offline switch belongs to this run of the game; a later one in the same process (the
    // tests, the level check) starts from the network as it is.
    Http::SetOffline(false);
}

}  // namespace zb::app
