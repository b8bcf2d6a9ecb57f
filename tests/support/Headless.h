#pragma once
// A headless engine for tests: a scene built in code or loaded from content, frames advanced
// one by one or by game time, and the pointer and keys driven by hand.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "platform/core/Log.h"

namespace zb::test {

/// Sets the device language for the object's lifetime (tests give no --lang), then puts back
/// what was there.
class Idioma {
public:
    explicit Idioma(const char* lang) {
        if (const char* v = std::getenv("LANGUAGE")) antigo_ = v;
        setenv("LANGUAGE", lang, 1);
    }
    ~Idioma() {
        if (antigo_) setenv("LANGUAGE", antigo_->c_str(), 1);
        else unsetenv("LANGUAGE");
    }

private:
    std::optional<std::string> antigo_;
};

/// The game's content folder in the source tree.
std::filesystem::path ContentRoot();

/// Writes `text` to `file`, making its folders first.
void WriteFile(const std::filesystem::path& file, const std::string& text);

/// A fresh temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    /// Writes `text` to `relative` inside the folder, making its folders first.
    void Write(const std::filesystem::path& relative, const std::string& text) const { WriteFile(path_ / relative, text); }

private:
    std::filesystem::path path_;
};

/// Records log lines and events for assertions.
class Recorder {
public:
    Recorder();
    ~Recorder();
    std::vector<nlohmann::json> events;
    std::vector<std::string> errors;
    std::vector<std::string> lines;
    /// Events of one kind.
    std::vector<nlohmann::json> Of(const std::string& kind) const;
};

class Headless {
public:
    explicit Headless(std::filesystem::path contentRoot = ContentRoot());
    ~Headless();
    Engine& engine() { return *engine_; }

    /// Builds a scene from a description made in the test.
    bool Load(const nlohmann::json& scene, const std::string& name = "Test", int buildIndex = -1);
    void Frames(int n = 1) { engine_->RunFrames(n); }
    void Seconds(double s) { engine_->RunSeconds(s); }

    /// Pointer in screen pixels: press this frame, drag, release.
    void Press(Vec2 screen);
    void Drag(Vec2 screen);
    void Release(Vec2 screen);
    void Key(const std::string& name);

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace zb::test
