#pragma once
// Synthesized sounds: a sound is a JSON description of tones, sweeps and noise (or a short tune)
// that is rendered into mono 16-bit samples when it is loaded. Pure code: no audio device.
//
// Description format (one sound per file, content/sounds/NAME.json):
//
//   {
//     "sampleRate": 44100,   samples per second, 8000..96000 (default 44100)
//     "volume": 1,           gain on the whole mix, 0..1 (default 1)
//     "loop": false,         the clip repeats (default: true when there is a "tune", else false)
//     "length": 2.0,         clip length in seconds (optional, see below)
//     "voices": [ VOICE, ... ],
//     "tune": TUNE
//   }
//
// At least one of "voices" and "tune" is needed. Voices and notes are added together; a mix
// louder than full scale is clipped to the int16 range, never wrapped.
//
// VOICE, one tone or burst of noise:
//   "wave":     "sine" | "square" | "triangle" | "saw" | "noise"
//   "start":    seconds from the start of the clip (default 0)
//   "duration": seconds the voice is held, above 0; the envelope's release follows it
//   "freq":     Hz, or [startHz, endHz] for a sweep over the held time (tones only, above 0 and
//               below half the sample rate); the end frequency is kept during the release
//   "sweep":    "exponential" (default, even steps in pitch) | "linear" (even steps in Hz)
//   "volume":   0..1 (default 1)
//   "duty":     square only, the share of each period spent high, 0.01..0.99 (default 0.5)
//   "envelope": {"attack": s, "decay": s, "sustain": 0..1, "release": s}; straight-line segments,
//               defaults 0.002, 0, 1, 0.01. The level rises to 1 over the attack, falls to the
//               sustain level over the decay, holds until the duration ends, then falls to 0 over
//               the release. Outside start .. start + duration + release the voice is silent.
//   "lowpass", "highpass": cut-off in Hz of a simple one-pole filter (optional)
//   "seed":     noise only, a whole number choosing the noise (default 1); the same seed gives
//               the same samples
//
// TUNE, a short piece of music on one or more tracks:
//   {"tempo": 120, "tracks": [TRACK, ...]}     tempo in beats per minute, 20..400
// TRACK: the instrument fields of a VOICE ("wave", "volume", "duty", "envelope", "lowpass",
//   "highpass", "seed"; no "start", "duration" or "freq"), plus
//   "notes":  a text, or a list of texts (one per bar, say) read one after the other. Notes are
//             separated by spaces: NAME or NAME:BEATS, where NAME is a letter A..G, an optional
//             '#' or 'b', and an octave (-1..9; "A4" is 440 Hz, "C4" middle C); several names
//             joined by '+' sound together ("C4+E4+G4:2"). "r" (or "-") is a rest and "|" a bar
//             line, which is skipped. On a noise track a name only marks a hit; "x" may stand
//             for it.
//   "length": beats of a note or rest without ":BEATS" (default 1)
//   "gate":   share of each note's length that it is held before its release, 0.05..1 (default 0.9)
//
// Length: without "length", a looping clip lasts until the last voice or note lets go (the end of
// the longest track for a tune) and the release tails that run past the end are laid over the
// start, so the loop joins without a gap or a click; a clip that does not loop lasts until the
// last release has faded. With "length", the clip has exactly that length and what runs past it is
// laid over the start (looping) or cut (not looping).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zb {

/// Mono 16-bit PCM audio.
struct PcmClip {
    int sampleRate = 44100;             ///< samples per second
    std::vector<std::int16_t> samples;  ///< mono samples, full scale -32767..32767
    bool loop = false;                  ///< the clip is meant to repeat without a gap
};

/// The longest clip a description may ask for, in seconds.
inline constexpr double kMaxSoundSeconds = 60.0;

/// The most samples the voices and notes of one sound may render, all added up (a voice renders
/// its held time and release, cut at the end of a clip that does not loop).
inline constexpr std::int64_t kMaxSoundRenderedSamples = std::int64_t{1} << 27;

/// Renders a sound description (format above).
///
/// \param description the parsed JSON description.
/// \param error       receives a one-line reason when the description is refused; it names the
///                    voice, or the track and note, at fault. Left untouched on success.
/// \returns the clip, or std::nullopt for a bad description: an unknown wave or key, a bad note
///          name, a missing or ill-typed value, a number out of range, or a clip longer than
///          kMaxSoundSeconds or rendering more than kMaxSoundRenderedSamples.
std::optional<PcmClip> SynthesizeSound(const nlohmann::json& description, std::string& error);

/// Returns the frequency in Hz of a note name such as "A4", "C#5" or "Bb-1", or std::nullopt if
/// the text is not a note name (octaves -1..9).
std::optional<double> NoteFrequency(std::string_view name);

}  // namespace zb
