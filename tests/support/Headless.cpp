/*
 * Gives tests an engine without a window and the temporary folders and recorders around it. Each
 * input method writes the pointer or key state into the engine and then runs one frame, so its
 * effect can be checked as soon as the call returns. Log and event listeners are set for the whole
 * program, so a Recorder takes them over while it lives and clears them when it goes.
 */
#include "support/Headless.h"

#include "platform/services/SavedLogin.h"

#include <atomic>
#include <fstream>
#include <random>

namespace zb::test {

std::filesystem::path ContentRoot() { return std::filesystem::path(ZUBIRU_SOURCE_DIR) / "content"; }

void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TempDir::TempDir() {
    // The counter keeps two folders of one process apart even if the random numbers were equal.
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("zubiru-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away write permission, and then the folder could not be emptied.
    // Errors go to ec because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

Recorder::Recorder() {
    Log::SetQuiet(true);
    // An error line goes into both lists, so lines keeps the full order of the log.
    Log::SetListener([this](std::string_view text, bool error) {
        lines.emplace_back(text);
        if (error) errors.emplace_back(text);
    });
    Events::SetSink([this](const nlohmann::json& e) { events.push_back(e); });
}

Recorder::~Recorder() {
    // Both callbacks hold a pointer to this object and must be gone before its vectors are.
    Log::SetListener({});
    Events::SetSink({});
    Log::SetQuiet(false);
}

std::vector<nlohmann::json> Recorder::Of(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (auto& e : events)
        if (e.value("event", "") == kind) out.push_back(e);
    return out;
}

Headless::Headless(std::filesystem::path contentRoot) {
    EngineConfig config;
    config.contentRoot = std::move(contentRoot);
    config.headless = true;
    engine_ = std::make_unique<Engine>(config);
    // A sign-in made by a test is kept in the test's data folder, never in the desktop's secret
    // store of the machine the tests run on.
    SavedLoginStore::SetPlace(SavedLoginStore::Place::File);
}

Headless::~Headless() = default;

bool Headless::Load(const nlohmann::json& scene, const std::string& name, int buildIndex) {
    return engine_->LoadSceneFromJson(name, scene, buildIndex);
}

void Headless::Press(Vec2 screen) {
    auto& in = engine_->input();
    in.pointer = screen;
    in.buttonDown = true;
    in.buttonHeld = true;
    in.touchCount = 1;
    Frames(1);
}

void Headless::Drag(Vec2 screen) {
    // buttonDown is left alone here: a drag goes on with a press and does not begin one.
    auto& in = engine_->input();
    in.pointer = screen;
    in.buttonHeld = true;
    Frames(1);
}

void Headless::Release(Vec2 screen) {
    auto& in = engine_->input();
    in.pointer = screen;
    in.buttonHeld = false;
    in.buttonUp = true;
    in.touchCount = 0;
    Frames(1);
}

void Headless::Key(const std::string& name) {
    engine_->input().keysDown.insert(name);
    Frames(1);
}

}  // namespace zb::test
