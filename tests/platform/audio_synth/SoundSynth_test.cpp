/*
 * Renders small JSON sound descriptions and judges the result by measuring samples, with no
 * reference recordings. Synth turns a description into a clip, At turns seconds into a sample
 * index, and the helpers for crossings, peaks and roughness read pitch, level and noise character
 * from a window of that clip. The tests go from single voices through mixing, noise and filters to
 * tunes made of note text. The closing table feeds faulty descriptions and looks for the reason in
 * the error text. Time windows assume the default rate of 44100, so descriptions with another rate
 * are not measured through At.
 */
#include "platform/audio/synth/SoundSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zb {
namespace {

using nlohmann::json;

constexpr int kRate = 44100;

// A refused description is recorded as a failure with its reason, and an empty clip lets the
// calling test go on. ASSERT_TRUE could not be used here, because it returns without a value.
PcmClip Synth(const json& description) {
    std::string error;
    auto clip = SynthesizeSound(description, error);
    EXPECT_TRUE(clip.has_value()) << error;
    return clip.value_or(PcmClip{});
}

// Rounds to the nearest sample instead of cutting off, so 0.8 s is 35280 even if the product falls
// a hair below it.
std::size_t At(double seconds) { return static_cast<std::size_t>(std::llround(seconds * kRate)); }

// Sign changes between the two times (seconds); a pure tone of f Hz makes 2 f per second.
int ZeroCrossings(const PcmClip& c, double from, double to) {
    int count = 0;
    // Holds the last sign that was not zero. Samples of exactly 0 are passed over, so the run 5,
    // 0, -5 counts as one crossing, and the first signed sample counts as none.
    int last = 0;
    for (std::size_t i = At(from); i < At(to) && i < c.samples.size(); ++i) {
        int sign = c.samples[i] > 0 ? 1 : c.samples[i] < 0 ? -1 : 0;
        if (sign != 0) {
            if (last != 0 && sign != last) ++count;
            last = sign;
        }
    }
    return count;
}

int Peak(const PcmClip& c, double from, double to) {
    // The window includes its start but not its end and stops at the end of the clip. A window
    // wholly past the end gives 0.
    int peak = 0;
    for (std::size_t i = At(from); i < At(to) && i < c.samples.size(); ++i) peak = std::max(peak, std::abs(int(c.samples[i])));
    return peak;
}

// Also true for a window without samples, so it says nothing about the clip's length; that needs
// its own check.
bool SilentBetween(const PcmClip& c, double from, double to) { return Peak(c, from, to) == 0; }

// A copy of `base` with the keys of `extra` set.
json With(json base, const json& extra) {
    // update replaces whole values at the top level: an "envelope" in `extra` takes the place of
    // the old one and is not merged into it. `base` is a copy, so the caller's object stays as it
    // was.
    base.update(extra);
    return base;
}

// Mean squared step between neighbouring samples over the mean square: 2 for white noise, near 0
// for a signal without high frequencies.
double Roughness(const PcmClip& c) {
    // A steady signal gives 0 and one that flips between 1 and -1 comes near 4. A silent clip
    // divides 0 by 0, and the resulting NaN fails a comparison in either direction.
    double steps = 0, power = 0;
    for (std::size_t i = 1; i < c.samples.size(); ++i) {
        double d = double(c.samples[i]) - c.samples[i - 1];
        steps += d * d;
        power += double(c.samples[i]) * c.samples[i];
    }
    return steps / power;
}

// `freq` is JSON so that it can be one number or a pair for a sweep. An empty envelope is left out
// of the voice, which leaves the synthesizer's defaults in force.
json Tone(const char* wave, json freq, double start, double duration, json envelope = json::object()) {
    json v = {{"wave", wave}, {"freq", std::move(freq)}, {"start", start}, {"duration", duration}};
    if (!envelope.empty()) v["envelope"] = std::move(envelope);
    return v;
}

TEST(SoundSynth, ClipLastsUntilTheLastReleaseAndIsSilentOutsideTheEnvelope) {
    // The first voice ends at 0.1 + 0.5 + 0.2 = 0.8 s and the second at 0.2 + 0.1 = 0.3 s, so the
    // first sets the clip length.
    PcmClip c = Synth({{"voices",
                        {Tone("sine", 440, 0.1, 0.5, {{"attack", 0.01}, {"release", 0.2}}),
                         Tone("square", 300, 0.2, 0.1, {{"release", 0}})}}});
    EXPECT_EQ(c.sampleRate, kRate);
    EXPECT_FALSE(c.loop);
    EXPECT_EQ(c.samples.size(), At(0.8));
    EXPECT_TRUE(SilentBetween(c, 0, 0.1));
    EXPECT_GT(Peak(c, 0.1, 0.12), 0);
    EXPECT_GT(Peak(c, 0.7, 0.75), 0);  // in the release
    // The last few samples of the release are all but silent.
    EXPECT_LT(Peak(c, 0.799, 0.8), 200);
}

struct PitchCase {
    const char* wave;
    double hz;
};

// Adds nothing to the gtest base; it exists so that each PitchCase below runs as a test of its
// own.
class SoundSynthPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(SoundSynthPitch, ToneCrossesZeroTwicePerPeriod) {
    const PitchCase& p = GetParam();
    PcmClip c = Synth({{"voices", {Tone(p.wave, p.hz, 0, 1.0)}}});
    int crossings = ZeroCrossings(c, 0.0, 1.0);
    // 440 Hz over one second should give 880 crossings. The margin of 3 covers the edges of the
    // window, where a crossing may fall just inside or outside.
    EXPECT_NEAR(crossings, 2 * p.hz, 3) << p.wave << " " << p.hz;
}

INSTANTIATE_TEST_SUITE_P(Waves, SoundSynthPitch,
                         ::testing::Values(PitchCase{"sine", 440}, PitchCase{"sine", 61}, PitchCase{"square", 220},
                                           PitchCase{"square", 1000}, PitchCase{"triangle", 330},
                                           PitchCase{"saw", 440}, PitchCase{"saw", 2000}));

TEST(SoundSynth, SweepsMoveThePitchExponentiallyOrLinearly) {
    // Without a "sweep" key the pitch follows 200 * 4^t, which is 400 Hz at half time; the linear
    // sweep is at 500 Hz there.
    PcmClip expo = Synth({{"voices", {Tone("sine", {200, 800}, 0, 1.0)}}});
    PcmClip lin = Synth({{"voices", {With(Tone("sine", {200, 800}, 0, 1.0), {{"sweep", "linear"}})}}});
    // Crossings in a 0.1 s window: 2 * 0.1 * the mean frequency there.
    EXPECT_NEAR(ZeroCrossings(expo, 0.0, 0.1), 2 * 0.1 * 215, 4);
    // The middle window tells the two shapes apart: 80 crossings against 100, with a margin of 4
    // each. Near the ends the curves lie too close together for that.
    EXPECT_NEAR(ZeroCrossings(expo, 0.45, 0.55), 2 * 0.1 * 400, 4);
    EXPECT_NEAR(ZeroCrossings(lin, 0.45, 0.55), 2 * 0.1 * 500, 4);
    EXPECT_NEAR(ZeroCrossings(expo, 0.9, 1.0), 2 * 0.1 * 745, 6);
    EXPECT_NEAR(ZeroCrossings(lin, 0.9, 1.0), 2 * 0.1 * 770, 6);
}

TEST(SoundSynth, EnvelopeRisesDecaysHoldsAndReleases) {
    // A slow square wave shows the envelope level directly in its peaks.
    PcmClip c = Synth(
        {{"voices",
          {With(Tone("square", 50, 0, 1.0, {{"attack", 0.2}, {"decay", 0.2}, {"sustain", 0.5}, {"release", 0.4}}),
                {{"volume", 0.8}})}}});
    // The peak is taken from absolute values, so it does not matter which half of the square's 20
    // ms period a 2 ms window falls in.
    const double full = 0.8 * 32767;
    EXPECT_NEAR(Peak(c, 0.098, 0.1), full * 0.5, full * 0.02);   // halfway up the attack
    EXPECT_NEAR(Peak(c, 0.198, 0.2), full, full * 0.02);         // top of the attack
    // The decay runs from 1 at 0.2 s to 0.5 at 0.4 s, so 0.3 s is at 0.75.
    EXPECT_NEAR(Peak(c, 0.298, 0.3), full * 0.75, full * 0.02);  // halfway down the decay
    EXPECT_NEAR(Peak(c, 0.6, 0.98), full * 0.5, full * 0.02);    // sustain
    // The release falls from the sustain level of 0.5 to 0 between 1.0 and 1.4 s, which leaves
    // 0.25 at 1.2 s.
    EXPECT_NEAR(Peak(c, 1.2, 1.202), full * 0.25, full * 0.02);  // halfway through the release
    EXPECT_EQ(c.samples.size(), At(1.4));

    // Let go during the attack: the release starts from the level reached, not from the top.
    PcmClip early = Synth({{"voices", {Tone("square", 50, 0, 0.1, {{"attack", 0.2}, {"release", 0.1}})}}});
    // Held for 0.1 s of a 0.2 s attack, the note reaches half level. A release that began at the
    // top would show a peak near 32767.
    EXPECT_LT(Peak(early, 0.1, 0.2), 32767 * 0.52);
}

TEST(SoundSynth, LoudMixesClipAtFullScaleWithoutWrapping) {
    json voices = json::array();
    // Each voice alone already reaches full scale, so four in step ask for four times the range.
    // The attack of 0 makes that true from the first sample.
    for (int i = 0; i < 4; ++i) voices.push_back(With(Tone("square", 100, 0, 0.5), {{"envelope", {{"attack", 0}}}}));
    PcmClip c = Synth({{"voices", voices}});
    int highs = 0, lows = 0;
    for (std::size_t i = At(0.01); i < At(0.49); ++i) {
        // Four squares in step: every sample is at one rail, never folded over to the other.
        if (c.samples[i] == 32767) ++highs;
        if (c.samples[i] == -32767) ++lows;
    }
    // The window is 0.48 s long and a square spends half its time on each side, so each rail
    // should hold about 0.24 s, or 10584 samples.
    EXPECT_NEAR(highs, At(0.24), At(0.01));
    EXPECT_NEAR(lows, At(0.24), At(0.01));
    auto [lo, hi] = std::minmax_element(c.samples.begin(), c.samples.end());
    // The lower rail is -32767, not -32768, so clipping is symmetrical.
    EXPECT_GE(*lo, -32767);
    EXPECT_LE(*hi, 32767);

    // The master volume scales the mix before clipping.
    PcmClip quiet = Synth({{"volume", 0.1}, {"voices", {Tone("square", 100, 0, 0.5)}}});
    // One tenth of 32767 is about 3277. Scaling after the clip could not be told apart here with
    // one voice; the level itself is what is checked.
    EXPECT_NEAR(Peak(quiet, 0.1, 0.4), 3277, 40);
}

TEST(SoundSynth, NoiseIsRepeatableAndFiltersShapeIt) {
    json white = {{"wave", "noise"}, {"duration", 0.5}};
    PcmClip a = Synth({{"voices", {white}}});
    PcmClip b = Synth({{"voices", {white}}});
    // No seed is given, so equal samples mean that the default noise does not change from one
    // render to the next.
    EXPECT_EQ(a.samples, b.samples);
    PcmClip other = Synth({{"voices", {With(white, {{"seed", 7}})}}});
    EXPECT_NE(a.samples, other.samples);

    PcmClip low = Synth({{"voices", {With(white, {{"lowpass", 300}})}}});
    // White noise should come near 2. The low-pass ties neighbouring samples together, which
    // shrinks the steps between them and pulls the ratio towards 0.
    EXPECT_GT(Roughness(a), 1.8);
    EXPECT_LT(Roughness(low), 0.2);

    // A low tone through a high-pass filter comes out far quieter; a high tone passes.
    PcmClip lowTone = Synth({{"voices", {With(Tone("sine", 60, 0, 0.5), {{"highpass", 3000}})}}});
    PcmClip highTone = Synth({{"voices", {With(Tone("sine", 8000, 0, 0.5), {{"highpass", 3000}})}}});
    EXPECT_LT(Peak(lowTone, 0.1, 0.4), 32767 / 20);
    EXPECT_GT(Peak(highTone, 0.1, 0.4), 32767 * 0.6);
}

TEST(SoundSynth, TuneLoopsOverItsBeatsWithRestsSilent) {
    // 120 beats per minute: half a second a beat; four beats make a 2 s loop.
    PcmClip c = Synth({{"tune",
                        {{"tempo", 120},
                         {"tracks", {{{"wave", "sine"}, {"notes", "A4 C5:0.5 E5:0.5 | r:2"}}}}}}});
    EXPECT_TRUE(c.loop);
    EXPECT_EQ(c.samples.size(), At(2.0));
    // Each window begins 0.02 s into its note and ends before the note is let go: A4 is held until
    // 0.45 s, C5 until 0.725 s and E5 until 0.975 s.
    EXPECT_NEAR(ZeroCrossings(c, 0.02, 0.42), 2 * 0.4 * 440, 3);
    EXPECT_NEAR(ZeroCrossings(c, 0.52, 0.7), 2 * 0.18 * 523.25, 3);
    EXPECT_NEAR(ZeroCrossings(c, 0.77, 0.94), 2 * 0.17 * 659.26, 3);
    // Each note is held 90 % of its length: the last of E5 (0.75 .. 0.975 s, then 0.01 s release).
    EXPECT_GT(Peak(c, 0.95, 0.97), 0);
    EXPECT_TRUE(SilentBetween(c, 0.99, 2.0));
}

TEST(SoundSynth, TuneTracksPlayTogetherAndTheLongestSetsTheLoop) {
    // At 60 beats per minute a beat is one second. The first track ends after one beat and the
    // second after three, rests included, so the loop is 3 s.
    PcmClip c = Synth({{"tune",
                        {{"tempo", 60},
                         {"tracks",
                          {{{"wave", "sine"}, {"volume", 0.4}, {"notes", "A4:1"}, {"gate", 1}},
                           {{"wave", "sine"}, {"volume", 0.4}, {"notes", "r A4+E5 r"}, {"gate", 1}}}}}}});
    EXPECT_EQ(c.samples.size(), At(3.0));
    int alone = Peak(c, 0.2, 0.8);
    // The volume of 0.4 leaves room for two notes: their sum can reach 0.8 of full scale, so
    // clipping does not hide the gain over a single note.
    int chord = Peak(c, 1.2, 1.8);
    EXPECT_NEAR(alone, 0.4 * 32767, 60);
    EXPECT_GT(chord, alone * 1.5);  // two notes at once
    EXPECT_TRUE(SilentBetween(c, 2.05, 3.0));
}

TEST(SoundSynth, ReleasePastTheEndOfALoopIsLaidOverItsStart) {
    // The three rest beats put A4 in the last second, and the gate of 1 holds it right up to 4.0
    // s, so its whole 0.3 s release lies beyond the end.
    json track = {{"wave", "sine"}, {"notes", "r:3 A4"}, {"gate", 1}, {"envelope", {{"release", 0.3}}}};
    PcmClip looped = Synth({{"tune", {{"tempo", 60}, {"tracks", {track}}}}});
    EXPECT_EQ(looped.samples.size(), At(4.0));
    EXPECT_GT(Peak(looped, 0.0, 0.2), 0);     // the tail of A4 at the top of the loop
    // The tail laid over the start ends at 0.3 s; from there to the note at 3.0 s nothing may
    // sound.
    EXPECT_TRUE(SilentBetween(looped, 0.31, 3.0));

    // Without looping there is no start to lay the tail over, so the clip grows to 4.3 s instead.
    PcmClip once = Synth({{"loop", false}, {"tune", {{"tempo", 60}, {"tracks", {track}}}}});
    EXPECT_FALSE(once.loop);
    EXPECT_EQ(once.samples.size(), At(4.3));
    EXPECT_TRUE(SilentBetween(once, 0.0, 3.0));

    // A fixed length cuts a clip that does not loop.
    PcmClip cut = Synth({{"length", 0.25}, {"voices", {Tone("sine", 440, 0, 1.0)}}});
    EXPECT_EQ(cut.samples.size(), At(0.25));
}

TEST(SoundSynth, NoiseTracksMarkHitsWithAnyName) {
    // A beat is 0.5 s and the default length half a beat, so four entries of 0.25 s make 1 s. The
    // gate of 0.2 holds a hit for 0.05 s and the release ends it at 0.07 s. "x" would be refused
    // on a pitched track.
    PcmClip c = Synth({{"tune",
                        {{"tempo", 120},
                         {"tracks", {{{"wave", "noise"}, {"length", 0.5}, {"gate", 0.2},
                                      {"envelope", {{"release", 0.02}}}, {"notes", "x r C4 r"}}}}}}});
    EXPECT_EQ(c.samples.size(), At(1.0));
    EXPECT_GT(Peak(c, 0.0, 0.05), 0);
    EXPECT_TRUE(SilentBetween(c, 0.08, 0.5));
    EXPECT_GT(Peak(c, 0.5, 0.55), 0);
}

TEST(SoundSynth, NoteNamesGiveEqualTemperedFrequencies) {
    struct Case {
        const char* name;
        double hz;  // 0: not a note
    };
    // Each semitone multiplies by 2^(1/12): C4 lies nine below A4, and 440 * 2^(-9/12) is 261.626.
    // Cb4 takes its octave from the letter and so lands on the pitch just below C4. Octaves -1 and
    // 9 are accepted, -2 and 10 are not.
    const Case cases[] = {{"A4", 440.0},  {"C4", 261.626}, {"A#4", 466.164}, {"Bb4", 466.164}, {"G#3", 207.652},
                          {"Cb4", 246.942}, {"C-1", 8.176}, {"A0", 27.5},     {"B9", 15804.27}, {"H4", 0},
                          {"C", 0},       {"c4", 0},       {"C10", 0},       {"C#", 0},        {"C-2", 0},
                          {"A4x", 0},     {"", 0}};
    for (const Case& c : cases) {
        std::optional<double> hz = NoteFrequency(c.name);
        if (c.hz == 0) {
            EXPECT_FALSE(hz.has_value()) << c.name;
        } else {
            ASSERT_TRUE(hz.has_value()) << c.name;
            // The margin is relative, so it is as strict at 8 Hz as at 15804 Hz. Neighbouring
            // semitones differ by about 6 %, far more than this.
            EXPECT_NEAR(*hz, c.hz, c.hz * 1e-4) << c.name;
        }
    }
}

TEST(SoundSynth, VoicesThatWouldRenderTooMuchAreRefusedBeforeRendering) {
    // 1024 voices, each held for the whole minute at 96 kHz: 5.9e9 samples to mix, minutes of work.
    const json minute = {{"wave", "sine"}, {"freq", 440}, {"duration", 59.9}, {"volume", 0.001}};
    json heavy = {{"sampleRate", 96000}, {"voices", json::array()}};
    for (int i = 0; i < 1024; ++i) heavy["voices"].push_back(minute);
    std::string error;
    EXPECT_FALSE(SynthesizeSound(heavy, error).has_value());
    // The message must quote the limit itself, which shows that the refusal is about the amount to
    // mix and not about one of the keys.
    EXPECT_NE(error.find("samples; at most " + std::to_string(kMaxSoundRenderedSamples)), std::string::npos) << error;
    // One voice held for the whole minute is far below the bound.
    json one = {{"sampleRate", 96000}, {"voices", {minute}}};
    error.clear();
    auto clip = SynthesizeSound(one, error);
    ASSERT_TRUE(clip.has_value()) << error;
    // 59.9 s at 96000 samples a second is 5,750,400 samples before any release.
    EXPECT_GT(clip->samples.size(), 5'000'000u);
}

// `expected` is a part of the error text, not the whole, and `label` names the case when the check
// fails.
struct ErrorCase {
    const char* label;
    json description;
    const char* expected;
};

class SoundSynthErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SoundSynthErrors, BadDescriptionsAreRefusedWithAReason) {
    const ErrorCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(SynthesizeSound(c.description, error).has_value()) << c.label;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.label << ": " << error;
}

// These wrappers supply everything else that a valid description needs, so the voice or track
// passed in is the sole source of the error.
json OneVoice(json voice) { return {{"voices", {std::move(voice)}}}; }
json OneTrack(json track) { return {{"tune", {{"tempo", 120}, {"tracks", {std::move(track)}}}}}; }
// A valid voice. Cases built on it with With add a single fault, so the expected message cannot be
// pushed aside by another one.
const json kBeep = {{"wave", "sine"}, {"freq", 440}, {"duration", 0.1}};

// Voices, tracks and notes are counted from 0. Bar signs are not counted, while notes run on
// across bars given as separate texts: in "C4 E4", "G4 | x" the x is note 3. The length limits are
// passed by sums, 59 + 5 = 64 s for the voices and 128 beats of 3 s for the tune.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSynthErrors,
    ::testing::Values(
        ErrorCase{"not an object", json::array(), "JSON object"},
        ErrorCase{"nothing to play", json::object(), "needs 'voices' or 'tune'"},
        ErrorCase{"unknown top key", {{"voices", {kBeep}}, {"volum", 1}}, "unknown key 'volum'"},
        ErrorCase{"sample rate too low", {{"sampleRate", 1000}, {"voices", {kBeep}}}, "'sampleRate'"},
        ErrorCase{"sample rate not whole", {{"sampleRate", 44100.5}, {"voices", {kBeep}}}, "whole number"},
        ErrorCase{"unknown wave",
                  {{"voices", {kBeep, {{"wave", "pulse"}, {"name", "hit"}, {"freq", 440}, {"duration", 0.1}}}}},
                  "voice 1 'hit' (pulse): unknown wave \"pulse\""},
        ErrorCase{"no wave", OneVoice({{"freq", 440}, {"duration", 0.1}}), "voice 0: needs 'wave'"},
        ErrorCase{"no duration", OneVoice({{"wave", "sine"}, {"freq", 440}}), "needs 'duration'"},
        ErrorCase{"zero duration", OneVoice({{"wave", "sine"}, {"freq", 440}, {"duration", 0}}), "'duration' must be above 0"},
        ErrorCase{"no freq", OneVoice({{"wave", "saw"}, {"duration", 0.1}}), "(saw): needs 'freq'"},
        ErrorCase{"freq above half the rate", OneVoice({{"wave", "sine"}, {"freq", 30000}, {"duration", 0.1}}),
                  "below 22050 Hz"},
        ErrorCase{"freq as text", OneVoice({{"wave", "sine"}, {"freq", "440"}, {"duration", 0.1}}), "'freq' must be a number"},
        ErrorCase{"sweep of three", OneVoice({{"wave", "sine"}, {"freq", {1, 2, 3}}, {"duration", 0.1}}), "pair"},
        ErrorCase{"bad sweep", OneVoice(With(kBeep, {{"sweep", "log"}})), "'sweep'"},
        ErrorCase{"negative start", OneVoice(With(kBeep, {{"start", -1}})), "'start' must be between 0 and 60"},
        ErrorCase{"volume above 1", OneVoice(With(kBeep, {{"volume", 1.5}})), "'volume' must be between 0 and 1"},
        ErrorCase{"duty on a sine", OneVoice(With(kBeep, {{"duty", 0.3}})), "square wave only"},
        ErrorCase{"freq on noise", OneVoice({{"wave", "noise"}, {"freq", 440}, {"duration", 0.1}}), "unknown key 'freq'"},
        ErrorCase{"misspelt envelope key", OneVoice(With(kBeep, {{"envelope", {{"atack", 0.1}}}})),
                  "unknown key 'atack'"},
        ErrorCase{"sustain above 1", OneVoice(With(kBeep, {{"envelope", {{"sustain", 2}}}})), "'sustain'"},
        ErrorCase{"cut-off too high", OneVoice(With(kBeep, {{"lowpass", 40000}})), "'lowpass'"},
        ErrorCase{"too long", {{"voices", {kBeep, With(kBeep, {{"start", 59}, {"duration", 5}})}}},
                  "at most 60 s"},
        ErrorCase{"tune without tempo", {{"tune", {{"tracks", {{{"wave", "sine"}, {"notes", "C4"}}}}}}},
                  "tune: needs 'tempo'"},
        ErrorCase{"tempo out of range", {{"tune", {{"tempo", 0}, {"tracks", {{{"wave", "sine"}, {"notes", "C4"}}}}}}},
                  "'tempo' must be between 20 and 400"},
        ErrorCase{"bad note name", OneTrack({{"wave", "square"}, {"notes", "C4 E4 H4"}}),
                  "tune: track 0 (square): note 2 \"H4\": not a note name"},
        ErrorCase{"bad note in a later bar", OneTrack({{"wave", "sine"}, {"notes", {"C4 E4", "G4 | x"}}}),
                  "note 3 \"x\": not a note name"},
        ErrorCase{"bad chord member", OneTrack({{"wave", "sine"}, {"notes", "C4+Q4"}}), "note 0 \"C4+Q4\""},
        ErrorCase{"bad length", OneTrack({{"wave", "sine"}, {"notes", "C4:x"}}), "the length after ':'"},
        ErrorCase{"zero length", OneTrack({{"wave", "sine"}, {"notes", "C4:0"}}), "the length after ':'"},
        ErrorCase{"notes not text", OneTrack({{"wave", "sine"}, {"notes", 5}}), "'notes' must be a text"},
        ErrorCase{"empty notes", OneTrack({{"wave", "sine"}, {"notes", " | "}}), "has no notes"},
        ErrorCase{"start on a track", OneTrack({{"wave", "sine"}, {"notes", "C4"}, {"start", 1}}), "unknown key 'start'"},
        ErrorCase{"tune too long",
                  {{"tune", {{"tempo", 20}, {"tracks", {{{"wave", "sine"}, {"notes", "C4:64 C4:64"}}}}}}},
                  "at most 60 s"}));

}  // namespace
}  // namespace zb
