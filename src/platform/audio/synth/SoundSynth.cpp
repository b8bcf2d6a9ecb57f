/*
 * Turns a JSON sound description into 16-bit samples in two phases. SynthesizeSound first parses
 * and checks the description, flattening "voices" entries and the notes of each track into one
 * list of Voice records. It then refuses work above the sample budget, lets Render add each voice
 * to a shared float mix, and scales, clips and rounds that mix. The sample rate has to be known
 * before a voice is parsed, since frequency and cut-off limits depend on it. Parse errors travel
 * as DescriptionError and gain a prefix on the way up, until SynthesizeSound turns them into its
 * error text.
 */
#include "platform/audio/synth/SoundSynth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <numbers>

namespace zb {
namespace {

using nlohmann::json;

constexpr int kDefaultSampleRate = 44100;
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 96000;
constexpr std::size_t kMaxVoices = 1024;
constexpr std::size_t kMaxTracks = 16;
constexpr std::size_t kMaxNotesPerTrack = 4096;
constexpr std::size_t kMaxTuneVoices = 8192;  // notes of all tracks, chords counted per note
constexpr double kMinTempo = 20.0, kMaxTempo = 400.0;
constexpr double kMaxBeats = 64.0;  // the longest single note or rest
// Used for both signs, so -1.0 becomes -32767 and the value -32768 does not occur.
constexpr float kFullScale = 32767.0f;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// At 44100 samples per second the defaults give a rise of 88 samples and a fall of 441, which
// keeps a plain voice from starting or ending with a jump.
struct Envelope {
    double attack = 0.002, decay = 0.0, sustain = 1.0, release = 0.01;  // seconds, level 0..1
};

// One sounding voice, from a "voices" entry or a note of a tune.
struct Voice {
    Wave wave = Wave::Sine;
    double start = 0, duration = 0;  // seconds
    double freqStart = 440, freqEnd = 440;
    bool exponential = true;
    double volume = 1, duty = 0.5;
    Envelope envelope;
    double lowpass = 0, highpass = 0;  // Hz, 0 = off
    std::uint32_t seed = 1;
};

// The parts of a voice that a tune's track sets once for all of its notes.
struct Instrument {
    Wave wave = Wave::Sine;
    double volume = 1, duty = 0.5;
    Envelope envelope;
    double lowpass = 0, highpass = 0;
    std::uint32_t seed = 1;
};

// Carries a reason up through the parser. Callers catch it, put their own label in front and throw
// again, which builds texts such as: tune: track 0 (sine): note 3 "H4": not a note name (such as
// C4, F#3 or Bb5).
struct DescriptionError {
    std::string text;
};

// Being noreturn lets ParseWave end in a call to it without a return value, and lets callers use a
// checked pointer right after the test.
[[noreturn]] void Fail(const std::string& text) { throw DescriptionError{text}; }

void CheckKeys(const json& obj, std::initializer_list<std::string_view> allowed) {
    for (const auto& item : obj.items()) {
        const std::string& key = item.key();
        // Keys with these prefixes are skipped, so a description can carry remarks; any other
        // unlisted key is an error, which catches misspelt fields.
        if (key.starts_with("//") || key.starts_with("_")) continue;
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) Fail("unknown key '" + key + "'");
    }
}

const json* Find(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

double ToNumber(const json& v, const std::string& what) {
    if (!v.is_number()) Fail("'" + what + "' must be a number");
    double d = v.get<double>();
    // Needed before the range tests that follow in the callers: a NaN compares false with both
    // bounds and would pass Ranged.
    if (!std::isfinite(d)) Fail("'" + what + "' is out of range");
    return d;
}

std::string Format(double d) {
    // Prints whole numbers without decimals, so a bound reads "60" and not "60.0". The size limit
    // keeps the cast to long long in range; other values, such as 0.05, take the JSON form.
    if (d == std::floor(d) && std::fabs(d) < 1e9) return std::to_string(static_cast<long long>(d));
    return json(d).dump();
}

// A number in [lo, hi]; `fallback` when the key is absent.
double Ranged(const json& obj, const char* key, double fallback, double lo, double hi) {
    const json* v = Find(obj, key);
    // The fallback is returned without a range check, so a caller may pass one outside [lo, hi].
    if (!v) return fallback;
    double d = ToNumber(*v, key);
    if (d < lo || d > hi) {
        Fail(std::string("'") + key + "' must be between " + Format(lo) + " and " + Format(hi));
    }
    return d;
}

std::string Text(const json& obj, const char* key, const std::string& fallback) {
    const json* v = Find(obj, key);
    if (!v) return fallback;
    if (!v->is_string()) Fail(std::string("'") + key + "' must be a text");
    return v->get<std::string>();
}

Wave ParseWave(const json& obj) {
    const json* v = Find(obj, "wave");
    if (!v) Fail("needs 'wave' (sine, square, triangle, saw or noise)");
    if (!v->is_string()) Fail("'wave' must be a text");
    std::string w = v->get<std::string>();
    if (w == "sine") return Wave::Sine;
    if (w == "square") return Wave::Square;
    if (w == "triangle") return Wave::Triangle;
    if (w == "saw") return Wave::Saw;
    if (w == "noise") return Wave::Noise;
    Fail("unknown wave \"" + w + "\" (use sine, square, triangle, saw or noise)");
}

Envelope ParseEnvelope(const json& obj) {
    Envelope env;
    const json* v = Find(obj, "envelope");
    if (!v) return env;
    if (!v->is_object()) Fail("'envelope' must be an object {\"attack\", \"decay\", \"sustain\", \"release\"}");
    CheckKeys(*v, {"attack", "decay", "sustain", "release"});
    env.attack = Ranged(*v, "attack", env.attack, 0, kMaxSoundSeconds);
    env.decay = Ranged(*v, "decay", env.decay, 0, kMaxSoundSeconds);
    env.sustain = Ranged(*v, "sustain", env.sustain, 0, 1);
    env.release = Ranged(*v, "release", env.release, 0, kMaxSoundSeconds);
    return env;
}

double Cutoff(const json& obj, const char* key, int sampleRate) {
    const json* v = Find(obj, key);
    if (!v) return 0;
    double hz = ToNumber(*v, key);
    // An explicit 0 is refused, because 0 is what this function returns for an absent key and what
    // Render takes as "no filter". The upper bound is half the sample rate, 22050 Hz at 44100.
    if (!(hz > 0) || hz >= sampleRate / 2.0) {
        Fail(std::string("'") + key + "' must be above 0 and below " + std::to_string(sampleRate / 2) + " Hz");
    }
    return hz;
}

Instrument ParseInstrument(const json& obj, int sampleRate) {
    Instrument ins;
    ins.wave = ParseWave(obj);
    ins.volume = Ranged(obj, "volume", 1.0, 0, 1);
    // Refused by the presence of the key, whatever its value, so that a setting without effect is
    // reported instead of ignored.
    if (Find(obj, "duty") && ins.wave != Wave::Square) Fail("'duty' is for the square wave only");
    ins.duty = Ranged(obj, "duty", 0.5, 0.01, 0.99);
    ins.envelope = ParseEnvelope(obj);
    ins.lowpass = Cutoff(obj, "lowpass", sampleRate);
    ins.highpass = Cutoff(obj, "highpass", sampleRate);
    if (Find(obj, "seed") && ins.wave != Wave::Noise) Fail("'seed' is for noise only");
    const json* seed = Find(obj, "seed");
    if (seed) {
        if (!seed->is_number_integer()) Fail("'seed' must be a whole number");
        // Keeps the low 32 bits: -1 becomes 4294967295, and 4294967297 gives the same noise as 1.
        ins.seed = static_cast<std::uint32_t>(seed->get<std::int64_t>());
    }
    return ins;
}

// Start, duration and frequencies keep their defaults here; ParseVoice and ParseTrack fill them in
// afterwards.
Voice FromInstrument(const Instrument& ins) {
    Voice v;
    v.wave = ins.wave;
    v.volume = ins.volume;
    v.duty = ins.duty;
    v.envelope = ins.envelope;
    v.lowpass = ins.lowpass;
    v.highpass = ins.highpass;
    v.seed = ins.seed;
    return v;
}

double Frequency(const json& v, int sampleRate) {
    double hz = ToNumber(v, "freq");
    if (!(hz > 0) || hz >= sampleRate / 2.0) {
        Fail("'freq' must be above 0 and below " + std::to_string(sampleRate / 2) + " Hz");
    }
    return hz;
}

Voice ParseVoice(const json& obj, int sampleRate) {
    if (!obj.is_object()) Fail("must be an object");
    // The instrument comes before the key check because the allowed keys depend on the wave. A bad
    // wave is therefore reported ahead of an unknown key.
    Voice v = FromInstrument(ParseInstrument(obj, sampleRate));
    if (v.wave == Wave::Noise) {
        CheckKeys(obj, {"name", "wave", "start", "duration", "volume", "envelope", "lowpass", "highpass", "seed"});
    } else {
        CheckKeys(obj, {"name", "wave", "start", "duration", "freq", "sweep", "volume", "duty", "envelope", "lowpass",
                        "highpass"});
        const json* f = Find(obj, "freq");
        if (!f) Fail("needs 'freq'");
        if (f->is_array()) {
            if (f->size() != 2) Fail("'freq' must be a number or a pair [startHz, endHz]");
            // Both ends must be above 0, also for a linear sweep; Render divides by the start
            // frequency and raises the quotient to a power.
            v.freqStart = Frequency((*f)[0], sampleRate);
            v.freqEnd = Frequency((*f)[1], sampleRate);
        } else {
            v.freqStart = v.freqEnd = Frequency(*f, sampleRate);
        }
        std::string sweep = Text(obj, "sweep", "exponential");
        if (sweep == "linear") v.exponential = false;
        else if (sweep != "exponential") Fail("'sweep' must be \"exponential\" or \"linear\"");
    }
    v.start = Ranged(obj, "start", 0, 0, kMaxSoundSeconds);
    if (!Find(obj, "duration")) Fail("needs 'duration'");
    v.duration = Ranged(obj, "duration", 0, 0, kMaxSoundSeconds);
    // Ranged includes its lower bound, so zero needs this separate test.
    if (!(v.duration > 0)) Fail("'duration' must be above 0");
    return v;
}

// Runs on entries that have just failed to parse, so it tests each type itself and does not throw
// DescriptionError. Indexes count from 0, as in: voice 2 'thud' (noise).
std::string Label(const char* kind, std::size_t index, const json& obj) {
    std::string label = std::string(kind) + " " + std::to_string(index);
    if (obj.is_object()) {
        auto name = obj.find("name");
        if (name != obj.end() && name->is_string()) label += " '" + name->get<std::string>() + "'";
        auto wave = obj.find("wave");
        if (wave != obj.end() && wave->is_string()) label += " (" + wave->get<std::string>() + ")";
    }
    return label;
}

// Notes of a tune: appends one voice per sounding note; returns the track's length in beats.
double ParseTrack(const json& track, double secondsPerBeat, int sampleRate, std::vector<Voice>& voices) {
    if (!track.is_object()) Fail("must be an object");
    CheckKeys(track, {"name", "wave", "volume", "duty", "envelope", "lowpass", "highpass", "seed", "notes", "length",
                      "gate"});
    Instrument ins = ParseInstrument(track, sampleRate);
    double defaultBeats = Ranged(track, "length", 1.0, 1.0 / 64, kMaxBeats);
    if (!(defaultBeats > 0)) Fail("'length' must be above 0");
    double gate = Ranged(track, "gate", 0.9, 0.05, 1.0);

    std::vector<std::string> texts;
    const json* notes = Find(track, "notes");
    if (!notes) Fail("needs 'notes'");
    if (notes->is_string()) {
        texts.push_back(notes->get<std::string>());
    } else if (notes->is_array()) {
        for (const json& bar : *notes) {
            if (!bar.is_string()) Fail("'notes' must be a text or a list of texts");
            texts.push_back(bar.get<std::string>());
        }
    } else {
        Fail("'notes' must be a text or a list of texts");
    }

    double beat = 0;
    std::size_t count = 0;
    // Each text is split into tokens on its own, so a note cannot span two of them, while beat and
    // count run on from one text to the next.
    for (const std::string& text : texts) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
            std::size_t end = pos;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            // Only trailing white space was left in this text.
            if (end == pos) break;
            std::string token = text.substr(pos, end - pos);
            pos = end;
            // A bar line has to stand alone between spaces; in "C4|" it would become part of the
            // note name and be refused.
            if (token == "|") continue;
            // Rests and notes are counted, a chord once, bar lines not at all. The number in error
            // messages is this count less one, so it starts at 0.
            if (++count > kMaxNotesPerTrack) Fail("has more than " + std::to_string(kMaxNotesPerTrack) + " notes");
            const std::string where = "note " + std::to_string(count - 1) + " \"" + token + "\": ";

            std::string names = token;
            double beats = defaultBeats;
            if (auto colon = token.find(':'); colon != std::string::npos) {
                names = token.substr(0, colon);
                std::string length = token.substr(colon + 1);
                char* stop = nullptr;
                double b = std::strtod(length.c_str(), &stop);
                // The stop test refuses trailing characters such as "2x", and the finite test
                // refuses "inf" and "nan", which strtod accepts.
                if (length.empty() || *stop != '\0' || !std::isfinite(b) || !(b > 0) || b > kMaxBeats) {
                    Fail(where + "the length after ':' must be a number of beats above 0 and at most 64");
                }
                beats = b;
            }
            // A rest adds no voice; it only moves the beat forward below.
            if (names != "r" && names != "-") {
                std::size_t start = 0;
                // Takes the names between '+' signs one at a time: "C4+E4+G4:2" gives three voices
                // with the same start and duration. An empty name, as in "C4+", fails the note
                // name check.
                while (true) {
                    std::size_t plus = names.find('+', start);
                    std::string name = names.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
                    Voice v = FromInstrument(ins);
                    if (ins.wave == Wave::Noise) {
                        // The pitch is dropped on a noise track, but a name other than "x" must
                        // still be a valid note.
                        if (name != "x" && !NoteFrequency(name)) Fail(where + "not a note name");
                        // Each hit gets its own noise, so that a row of hits does not sound stamped.
                        v.seed = ins.seed + static_cast<std::uint32_t>(count) * 7919u;
                    } else {
                        std::optional<double> hz = NoteFrequency(name);
                        if (!hz) Fail(where + "not a note name (such as C4, F#3 or Bb5)");
                        if (*hz >= sampleRate / 2.0) Fail(where + "too high for the sample rate");
                        v.freqStart = v.freqEnd = *hz;
                    }
                    // At tempo 120 a beat is 0.5 s. A two-beat note on beat 3 with gate 0.9 starts
                    // at 1.5 s and is held for 0.9 s; the next note starts at 2.5 s.
                    v.start = beat * secondsPerBeat;
                    v.duration = beats * gate * secondsPerBeat;
                    // The list already holds the "voices" entries and earlier tracks, so the test
                    // is against the sum of both limits, 1024 + 8192 = 9216.
                    if (voices.size() >= kMaxVoices + kMaxTuneVoices) Fail("the tune has too many notes");
                    voices.push_back(v);
                    if (plus == std::string::npos) break;
                    start = plus + 1;
                }
            }
            // Advances by the full length, not the gated one, and once per chord. The gate thus
            // shortens the sound without changing the rhythm.
            beat += beats;
        }
    }
    // A track of nothing but rests passes: it adds no voices but still counts towards the length
    // of the tune.
    if (count == 0) Fail("has no notes");
    return beat;
}

// A tiny deterministic noise source (xorshift32), so that a sound renders the same every time.
struct Noise {
    std::uint32_t state;
    // State 0 would stay 0 under the shifts and give a constant output, so seed 0 is replaced by a
    // fixed non-zero value.
    explicit Noise(std::uint32_t seed) : state(seed == 0 ? 0x9e3779b9u : seed) {}
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state onto about -1 to 1.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// Smooths the jump of a square or saw wave over one sample, which keeps high notes from aliasing.
double PolyBlep(double phase, double dt) {
    // phase is in periods, 0 up to 1, with the jump at 0; dt is the phase step per sample. Right
    // after the jump the result climbs from -1 to 0, right before it from 0 to 1. Frequencies
    // below half the sample rate keep dt under 0.5, so the two windows do not overlap.
    if (phase < dt) {
        double t = phase / dt;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - dt) {
        double t = (phase - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

/// The samples a voice renders into a mix of `length` samples: its held time and release, cut at
/// the end of a clip that does not loop.
std::int64_t RenderedSamples(const Voice& v, int sampleRate, bool loop, std::int64_t length) {
    const double sr = sampleRate;
    const std::int64_t first = std::llround(v.start * sr);
    // The rounding and the minimum of one held sample must match Render, or the budget check would
    // count different work from what is done.
    const std::int64_t total = std::max<std::int64_t>(1, std::llround(v.duration * sr)) + std::llround(v.envelope.release * sr);
    // A looping clip wraps a voice around instead of cutting it, so all its samples count.
    // Otherwise the clamp gives 0 for a voice that starts after the end.
    if (loop && length > 0) return total;
    return std::clamp<std::int64_t>(length - first, 0, total);
}

void Render(const Voice& v, int sampleRate, bool loop, std::vector<float>& mix) {
    const double sr = sampleRate;
    const std::int64_t first = std::llround(v.start * sr);
    // At least one sample, since a very short duration can round to 0 and held is a divisor in the
    // sweep below.
    const std::int64_t held = std::max<std::int64_t>(1, std::llround(v.duration * sr));
    const std::int64_t attack = std::llround(v.envelope.attack * sr);
    const std::int64_t decay = std::llround(v.envelope.decay * sr);
    const std::int64_t release = std::llround(v.envelope.release * sr);
    const std::int64_t total = held + release;
    const std::int64_t length = static_cast<std::int64_t>(mix.size());

    auto heldLevel = [&](std::int64_t k) {
        // With an attack of 0 samples this test fails for every k, so the division by zero is not
        // reached; the decay branch works the same way.
        if (k < attack) return static_cast<double>(k) / static_cast<double>(attack);
        if (k < attack + decay) {
            return 1.0 - (1.0 - v.envelope.sustain) * static_cast<double>(k - attack) / static_cast<double>(decay);
        }
        return v.envelope.sustain;
    };
    // The release starts from the level actually reached, not from the sustain level. With an
    // attack of 100 samples and a hold of 50 it falls from 0.5, which avoids a jump.
    const double releaseFrom = heldLevel(held);

    Noise noise(v.seed);
    // One-pole smoothing factor: 1000 Hz at 44100 samples per second gives about 0.133, the share
    // of the gap to the input closed per sample.
    const double lpAlpha = v.lowpass > 0 ? 1.0 - std::exp(-2.0 * std::numbers::pi * v.lowpass / sr) : 1.0;
    const double hpAlpha = v.highpass > 0 ? 1.0 - std::exp(-2.0 * std::numbers::pi * v.highpass / sr) : 0.0;
    double lpState = 0, hpState = 0, phase = 0;
    const double ratio = v.freqEnd / v.freqStart;

    for (std::int64_t k = 0; k < total; ++k) {
        std::int64_t index = first + k;
        if (index >= length) {
            if (!loop || length == 0) break;
            // Lays the part past the end over the start: in a clip of 1000 samples, index 1150
            // becomes 150. A long voice may go around more than once.
            index %= length;
        }
        // Without a release the loop ends at held, so the division by release is not reached.
        double level = k < held ? heldLevel(k)
                                : releaseFrom * (1.0 - static_cast<double>(k - held) / static_cast<double>(release));

        double s;
        if (v.wave == Wave::Noise) {
            s = noise.Next();
        } else {
            // Stays at 1 during the release, which keeps the end frequency. Halfway through a
            // sweep from 220 to 880 Hz the exponential form gives 440 Hz and the linear one 550
            // Hz.
            double progress = std::min(1.0, static_cast<double>(k) / static_cast<double>(held));
            double hz = v.freqStart == v.freqEnd ? v.freqStart
                        : v.exponential          ? v.freqStart * std::pow(ratio, progress)
                                                 : v.freqStart + (v.freqEnd - v.freqStart) * progress;
            double dt = hz / sr;
            switch (v.wave) {
                case Wave::Sine: s = std::sin(2.0 * std::numbers::pi * phase); break;
                case Wave::Triangle: s = 1.0 - 4.0 * std::fabs(phase - 0.5); break;
                case Wave::Saw: s = 2.0 * phase - 1.0 - PolyBlep(phase, dt); break;
                default: {
                    s = phase < v.duty ? 1.0 : -1.0;
                    // Smooths the rise at phase 0: there the raw value 1 plus the correction -1
                    // gives 0, the middle of the jump.
                    s += PolyBlep(phase, dt);
                    // Shifts the phase so that the fall at duty lands on 0, where PolyBlep expects
                    // a jump. With duty 0.25, phase 0.25 becomes 0 and phase 0.1 becomes 0.85.
                    double shifted = phase + 1.0 - v.duty;
                    s -= PolyBlep(shifted - std::floor(shifted), dt);
                    break;
                }
            }
            // The phase is accumulated rather than computed from k, so the wave stays continuous
            // while a sweep changes hz. Dropping the whole part keeps it below 1, as the wave
            // shapes and PolyBlep require.
            phase += dt;
            phase -= std::floor(phase);
        }
        if (v.lowpass > 0) {
            lpState += lpAlpha * (s - lpState);
            s = lpState;
        }
        // Tracks the slow part of the signal and subtracts it, leaving the fast part. It works on
        // the low-passed signal when both filters are set.
        if (v.highpass > 0) {
            hpState += hpAlpha * (s - hpState);
            s -= hpState;
        }
        // The envelope is applied after the filters, so their state cannot ring on past the
        // release. Voices add up here and the sum may exceed 1.
        mix[static_cast<std::size_t>(index)] += static_cast<float>(s * level * v.volume);
    }
}

}  // namespace

std::optional<double> NoteFrequency(std::string_view name) {
    // Octaves begin at C, so A is 9 and B is 11 semitones above the C of the same octave number.
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (name.size() < 2) return std::nullopt;
    char letter = name[0];
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semitone = kSemitone[letter - 'A'];
    std::size_t pos = 1;
    // An accidental may cross the octave: "Cb4" gives semitone -1 and is the same pitch as "B3".
    if (name[pos] == '#') ++semitone, ++pos;
    else if (name[pos] == 'b') --semitone, ++pos;
    std::string_view octaveText = name.substr(pos);
    bool negative = octaveText.starts_with('-');
    if (negative) octaveText.remove_prefix(1);
    // Exactly one digit may remain, so "C#", "A10" and "C4x" are refused.
    if (octaveText.size() != 1 || octaveText[0] < '0' || octaveText[0] > '9') return std::nullopt;
    int octave = (octaveText[0] - '0') * (negative ? -1 : 1);
    if (octave < -1) return std::nullopt;
    // "A4" gives 12 * 5 + 9 = 69 and so 440 Hz; "C4" gives 60, about 261.63 Hz.
    int midi = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

std::optional<PcmClip> SynthesizeSound(const nlohmann::json& description, std::string& error) {
    PcmClip clip;
    std::vector<Voice> voices;
    double volume = 1;
    double length = 0;  // seconds
    try {
        if (!description.is_object()) Fail("a sound description must be a JSON object");
        CheckKeys(description, {"sampleRate", "volume", "loop", "length", "voices", "tune"});
        if (const json* sr = Find(description, "sampleRate")) {
            if (!sr->is_number_integer()) Fail("'sampleRate' must be a whole number");
            // Checked as a 64-bit value before it is narrowed to int, so a huge number cannot wrap
            // into the valid range.
            std::int64_t rate = sr->get<std::int64_t>();
            if (rate < kMinSampleRate || rate > kMaxSampleRate) Fail("'sampleRate' must be between 8000 and 96000");
            clip.sampleRate = static_cast<int>(rate);
        } else {
            clip.sampleRate = kDefaultSampleRate;
        }
        volume = Ranged(description, "volume", 1.0, 0, 1);
        const json* voiceList = Find(description, "voices");
        const json* tune = Find(description, "tune");
        if (!voiceList && !tune) Fail("needs 'voices' or 'tune'");
        // A tune makes the clip loop by default, even next to "voices"; an explicit "loop"
        // overrides this.
        clip.loop = tune != nullptr;
        if (const json* loop = Find(description, "loop")) {
            if (!loop->is_boolean()) Fail("'loop' must be true or false");
            clip.loop = loop->get<bool>();
        }

        double heldEnd = 0, fadedEnd = 0;
        if (voiceList) {
            if (!voiceList->is_array()) Fail("'voices' must be a list");
            if (voiceList->size() > kMaxVoices) Fail("has more than " + std::to_string(kMaxVoices) + " voices");
            for (std::size_t i = 0; i < voiceList->size(); ++i) {
                try {
                    voices.push_back(ParseVoice((*voiceList)[i], clip.sampleRate));
                } catch (const DescriptionError& e) {
                    // Thrown from inside the handler, so it leaves the inner try and reaches the
                    // outer one with the label in front.
                    Fail(Label("voice", i, (*voiceList)[i]) + ": " + e.text);
                }
            }
        }
        double tuneEnd = 0;
        if (tune) {
            if (!tune->is_object()) Fail("'tune' must be an object {\"tempo\", \"tracks\"}");
            try {
                CheckKeys(*tune, {"tempo", "tracks"});
                if (!Find(*tune, "tempo")) Fail("needs 'tempo' (beats per minute)");
                double tempo = Ranged(*tune, "tempo", 120, kMinTempo, kMaxTempo);
                const json* tracks = Find(*tune, "tracks");
                if (!tracks || !tracks->is_array() || tracks->empty()) Fail("needs 'tracks', a list");
                if (tracks->size() > kMaxTracks) Fail("has more than " + std::to_string(kMaxTracks) + " tracks");
                for (std::size_t i = 0; i < tracks->size(); ++i) {
                    try {
                        double beats = ParseTrack((*tracks)[i], 60.0 / tempo, clip.sampleRate, voices);
                        // The longest track sets the end, rests included: 8 beats at tempo 120 are
                        // 4 s.
                        tuneEnd = std::max(tuneEnd, beats * 60.0 / tempo);
                    } catch (const DescriptionError& e) {
                        Fail(Label("track", i, (*tracks)[i]) + ": " + e.text);
                    }
                }
            } catch (const DescriptionError& e) {
                Fail("tune: " + e.text);
            }
        }
        for (const Voice& v : voices) {
            heldEnd = std::max(heldEnd, v.start + v.duration);
            fadedEnd = std::max(fadedEnd, v.start + v.duration + v.envelope.release);
        }
        // The gate ends the last note before its beats are over. Four one-beat notes at tempo 120
        // let go at 1.95 s, yet the loop must last 2 s to stay in time.
        heldEnd = std::max(heldEnd, tuneEnd);
        fadedEnd = std::max(fadedEnd, tuneEnd);
        if (Find(description, "length")) {
            length = Ranged(description, "length", 0, 0, kMaxSoundSeconds);
            if (!(length > 0)) Fail("'length' must be above 0");
        } else {
            // A loop ends where the holding ends and Render wraps the tails; a single play must
            // leave room for them.
            length = clip.loop ? heldEnd : fadedEnd;
        }
        if (length > kMaxSoundSeconds) {
            Fail("the sound would last " + std::to_string(static_cast<int>(std::ceil(length))) + " s; at most " +
                 std::to_string(static_cast<int>(kMaxSoundSeconds)) + " s");
        }
    } catch (const DescriptionError& e) {
        error = e.text;
        return std::nullopt;
    }

    // At least one sample, as a tiny length can round to 0.
    std::size_t count = static_cast<std::size_t>(std::max<long long>(1, std::llround(length * clip.sampleRate)));
    // The clip's length is bounded, but not what is mixed into it: thousands of voices each held
    // for a minute would take minutes to render. The work is known first, so it is refused first.
    std::int64_t work = 0;
    for (const Voice& v : voices) work += RenderedSamples(v, clip.sampleRate, clip.loop, static_cast<std::int64_t>(count));
    if (work > kMaxSoundRenderedSamples) {
        error = "its voices would render " + std::to_string(work) + " samples; at most " +
                std::to_string(kMaxSoundRenderedSamples);
        return std::nullopt;
    }
    std::vector<float> mix(count, 0.0f);
    for (const Voice& v : voices) Render(v, clip.sampleRate, clip.loop, mix);
    clip.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The overall volume is applied before clipping, so it can bring a loud mix back into
        // range: a sum of 1.6 at volume 0.5 becomes 0.8 and is not clipped.
        float s = std::clamp(mix[i] * static_cast<float>(volume), -1.0f, 1.0f);
        // The clamp above guarantees that the rounded value fits 16 bits; 0.5 becomes 16384.
        clip.samples[i] = static_cast<std::int16_t>(std::lround(s * kFullScale));
    }
    return clip;
}

}  // namespace zb
