// The game's own sounds, rendered as the game renders them: each one fits its moment in length,
// keeps headroom below full scale, carries no DC offset, and a loop joins without a click. The
// scenes ask only for sounds that exist, and never for the format examples.
//
// With ZUBIRU_SOUND_WAV_DIR set, every sound is also written there as NAME.wav (mono 16-bit), to
// listen to or to measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/synth/SoundSynth.h"
#include "support/Headless.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kFullScale = 32767.0;

/// What a sound is for, and so how long it may last and whether it repeats.
struct Fit {
    double minSeconds, maxSeconds;
    bool loop;
};

// Each sound of content/sounds with the bounds of its moment.
const std::map<std::string, Fit>& Fits() {
    static const std::map<std::string, Fit> fits = {
        {"Musica", {40.0, 60.0, true}},         // the music: a 16 to 32 bar loop
        {"SomGas", {1.0, 4.0, true}},           // a gas head hissing while it flows
        {"SomClique", {0.02, 0.12, false}},     // a button press: short and dry
        {"SomPainel", {0.1, 0.5, false}},       // a menu panel sliding in or out
        {"SomRecusa", {0.15, 0.6, false}},      // an action refused
        {"FerroArrastando", {0.1, 0.4, false}}, // a lock step lasts some eight frames
        {"FerroBatendo", {0.1, 0.8, false}},    // a blocked step, also heard again and again
        {"SomArco", {0.05, 0.3, false}},        // a spare handle picked up or dropped
        {"SomMoeda", {0.08, 0.3, false}},       // one coin counted, every 0.3 s of the count
        {"vitoria", {1.0, 3.0, false}},
        {"SomAplausos", {1.5, 4.0, false}},
        {"Derrota", {1.0, 3.0, false}},
        {"Contador", {9.5, 10.5, false}},       // started once, it ticks through the last ten seconds
        {"example_click", {0.02, 0.2, false}},  // format examples of the README
        {"example_coin", {0.1, 0.5, false}},
        {"example_music", {10.0, 20.0, true}},
    };
    return fits;
}

json Read(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

// Every sound description under content/sounds, by the name the game loads it with.
std::map<std::string, fs::path> ContentSounds() {
    std::map<std::string, fs::path> out;
    const fs::path root = test::ContentRoot() / "sounds";
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        fs::path rel = fs::relative(e.path(), root);
        rel.replace_extension();
        out.emplace(rel.generic_string(), e.path());
    }
    return out;
}

void WriteWav(const fs::path& file, const PcmClip& clip) {
    auto u32 = [](std::ofstream& o, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [](std::ofstream& o, std::uint16_t v) {
        o.put(static_cast<char>(v & 0xff));
        o.put(static_cast<char>(v >> 8));
    };
    const std::uint32_t bytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
    std::ofstream o(file, std::ios::binary);
    o.write("RIFF", 4);
    u32(o, 36 + bytes);
    o.write("WAVEfmt ", 8);
    u32(o, 16);
    u16(o, 1);  // PCM
    u16(o, 1);  // mono
    u32(o, static_cast<std::uint32_t>(clip.sampleRate));
    u32(o, static_cast<std::uint32_t>(clip.sampleRate * 2));
    u16(o, 2);
    u16(o, 16);
    o.write("data", 4);
    u32(o, bytes);
    for (std::int16_t s : clip.samples) u16(o, static_cast<std::uint16_t>(s));
}

struct Levels {
    double seconds = 0;
    int peak = 0;      // largest magnitude
    double mean = 0;   // DC offset, in sample units
    int joinStep = 0;  // the jump from the last sample back to the first
    int maxStep = 0;   // the largest jump between two neighbouring samples inside the clip
};

Levels Measure(const PcmClip& clip) {
    Levels l;
    const auto& s = clip.samples;
    if (s.empty()) return l;
    l.seconds = static_cast<double>(s.size()) / clip.sampleRate;
    double sum = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        l.peak = std::max(l.peak, std::abs(static_cast<int>(s[i])));
        sum += s[i];
        if (i > 0) l.maxStep = std::max(l.maxStep, std::abs(s[i] - s[i - 1]));
    }
    l.mean = sum / static_cast<double>(s.size());
    l.joinStep = std::abs(s.front() - s.back());
    return l;
}

TEST(SoundContent, EverySoundFitsItsMomentWithHeadroomAndNoOffset) {
    const char* wavDir = std::getenv("ZUBIRU_SOUND_WAV_DIR");
    if (wavDir) fs::create_directories(wavDir);
    const auto sounds = ContentSounds();
    ASSERT_FALSE(sounds.empty());
    for (const auto& [name, file] : sounds) {
        SCOPED_TRACE(name);
        auto fit = Fits().find(name);
        ASSERT_NE(fit, Fits().end()) << "a new sound needs its length bounds in this table";
        std::string error;
        std::optional<PcmClip> clip = SynthesizeSound(Read(file), error);
        ASSERT_TRUE(clip.has_value()) << error;
        if (wavDir) WriteWav(fs::path(wavDir) / (name + ".wav"), *clip);

        const Levels l = Measure(*clip);
        EXPECT_GE(l.seconds, fit->second.minSeconds);
        EXPECT_LE(l.seconds, fit->second.maxSeconds);
        EXPECT_EQ(clip->loop, fit->second.loop);
        // Audible, yet half a decibel of headroom: nothing is pressed against full scale.
        EXPECT_GT(l.peak, 0.1 * kFullScale);
        EXPECT_LT(l.peak, 0.95 * kFullScale);
        // An offset wastes headroom and thumps when the sound starts and stops.
        EXPECT_LT(std::fabs(l.mean), 0.005 * kFullScale) << "mean " << l.mean;
    }
}

TEST(SoundContent, LoopsJoinWithoutAClick) {
    int loops = 0;
    for (const auto& [name, file] : ContentSounds()) {
        std::string error;
        std::optional<PcmClip> clip = SynthesizeSound(Read(file), error);
        ASSERT_TRUE(clip.has_value()) << name << ": " << error;
        if (!clip->loop) continue;
        ++loops;
        // The step from the end back to the start is no bigger than any step the clip takes
        // inside; a tone cut mid-swing would jump far more.
        const Levels l = Measure(*clip);
        EXPECT_LE(l.joinStep, l.maxStep) << name;
    }
    EXPECT_GT(loops, 0);
}

TEST(SoundContent, TheJoinCheckCatchesAToneCutMidSwing) {
    // A hard-edged 440 Hz tone that fills the loop: over 1 s it closes whole cycles, over
    // 1.0011 s it stops part way through one and jumps back to the start of a cycle.
    auto tone = [](double length) {
        json d = {{"loop", true},
                  {"length", length},
                  {"voices",
                   {{{"wave", "sine"},
                     {"freq", 440},
                     {"duration", length},
                     {"volume", 0.5},
                     {"envelope", {{"attack", 0}, {"release", 0}}}}}}};
        std::string error;
        return Measure(SynthesizeSound(d, error).value());
    };
    const Levels whole = tone(1.0), cut = tone(1.0011);
    EXPECT_LE(whole.joinStep, whole.maxStep);
    EXPECT_GT(cut.joinStep, cut.maxStep);
}

// The clip names that scenes and templates give their sources and the audio controller's
// button list.
void ClipNames(const json& j, std::set<std::string>& out) {
    if (j.is_array()) {
        for (const json& v : j) ClipNames(v, out);
        return;
    }
    if (!j.is_object()) return;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "clip" && it->is_string()) out.insert(it->get<std::string>());
        if (it.key() == "sonsBtn" && it->is_array())
            for (const json& s : *it)
                if (s.is_string()) out.insert(s.get<std::string>());
        ClipNames(*it, out);
    }
}

TEST(SoundContent, TheGamePlaysItsOwnSoundsAndNoExamples) {
    std::set<std::string> names;
    std::vector<std::string> buttons;
    for (const char* folder : {"scenes", "templates"}) {
        for (const auto& e : fs::directory_iterator(test::ContentRoot() / folder)) {
            if (e.path().extension() != ".json") continue;
            json scene = Read(e.path());
            ClipNames(scene, names);
            if (e.path().stem() == "Menu") {
                for (const json& o : scene["objects"])
                    for (const json& c : o.value("components", json::array()))
                        if (c.value("type", "") == "ControleDeAudio") buttons = c["sonsBtn"].get<std::vector<std::string>>();
            }
        }
    }
    const auto sounds = ContentSounds();
    EXPECT_FALSE(names.empty());
    for (const std::string& n : names) {
        if (n.empty()) continue;
        EXPECT_TRUE(sounds.count(n)) << n << " has no description in content/sounds";
        EXPECT_NE(n.rfind("example_", 0), 0u) << n << " is a format example, not a sound of the game";
    }
    // Panel, click and refusal: a refusal must not sound like an accepted press.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_NE(buttons[2], buttons[1]);
}

}  // namespace
}  // namespace zb
