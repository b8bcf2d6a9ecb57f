#pragma once
// A sound source: one clip at a time, played from the start, stopped, muted. Clips are
// synthesized from the descriptions in content/sounds. Every play, stop and mute change is
// reported as a "sound" event under the source's `id`; headless runs (no device installed) play
// nothing and only report.
#include <string>

#include "platform/core/Component.h"
#include "platform/audio/synth/SoundLibrary.h"
#include "platform/core/Reflect.h"

namespace zb {

class AudioSource : public Component {
    ZB_COMPONENT(AudioSource)
public:
    /// Name of the clip (content/sounds/NAME.json); empty: silence.
    std::string clip;
    /// The name this source has in the event stream (empty: its object's name).
    std::string id;
    bool loop = false;
    bool playOnAwake = false;
    /// 0 to 1.
    float volume = 1;
    /// Music sources play on the music channel.
    bool music = false;

    void Reflect(Fields& f) override {
        f("clip", clip);
        f("id", id);
        f("loop", loop);
        f("playOnAwake", playOnAwake);
        f("volume", volume);
        f("music", music);
        f("mute", mute_);  // the mute flag as the scene sets it; SetMute changes it later
    }

    /// Plays the clip from its start; a playing source restarts (and reports a second "play").
    /// A clip that cannot be loaded writes one error line naming its file and plays silence.
    void Play();
    /// Stops the source (reported even when it was not playing).
    void Stop();
    /// True from Play until the clip has run out (never for a looping clip) or Stop. Without a
    /// device this follows the clip's length in real time.
    bool isPlaying() const;
    bool mute() const { return mute_; }
    /// Silences the source without stopping it.
    void SetMute(bool mute);
    /// The event-stream name.
    std::string EventName() const { return id.empty() ? gameObject().name : id; }

    void Start() override;
    void OnDestroy() override;
    void OnDisable() override;

private:
    bool mute_ = false;
    bool playing_ = false;
    double startedAt_ = 0;
    double length_ = 0;  // seconds of the clip being played
    int channel_ = -1;   // the device's voice handle, -1 when none
};

/// The sound device behind the sources; the SDL backend installs one, headless runs none.
/// A play is addressed by the handle that Play returns, not by a mixer channel: once a clip has
/// run out its channel may carry another source's clip, and a stale handle must never stop or
/// mute that one.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    /// Starts `clip` (a name in GameSounds()) on a free channel, or on the music channel.
    /// \param loop   repeat until stopped.
    /// \param volume 0 to 1.
    /// \returns a handle for this play, or -1 when it cannot play (silence; the reason is logged).
    virtual int Play(const std::string& clip, bool loop, float volume, bool music) = 0;
    /// Stops the play `channel` (a handle from Play); a handle that has ended is ignored.
    virtual void Stop(int channel) = 0;
    /// Sets the volume (0 to 1) of the play `channel`; a handle that has ended is ignored.
    virtual void SetVolume(int channel, float volume) = 0;
    /// True while the play `channel` is sounding.
    virtual bool Playing(int channel) const = 0;
    /// The length of a clip in seconds (0 when unknown).
    virtual double Length(const std::string& clip) = 0;

    /// The installed device, or nullptr (headless, or no audio device).
    static AudioDevice* Current();
    /// Installs `device` (nullptr removes it); the caller keeps ownership.
    static void Install(AudioDevice* device);
};

/// The synthesized clips of the running game, by name; its content folder follows the current
/// engine's (it is reset, and its clips forgotten, when that changes). Main thread only.
SoundLibrary& GameSounds();

}  // namespace zb
