#pragma once
// A sound source: one clip at a time, played from the start, stopped, muted. Clips are
// synthesized from the descriptions in content/sounds. Headless runs play nothing and report
// every play, stop and mute change as a "sound" event under the source's `id`.
#include <string>

#include "platform/core/Component.h"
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
    }

    /// Plays the clip from its start (a playing source restarts).
    void Play();
    void Stop();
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
    int channel_ = -1;
};

/// The sound device behind the sources; the SDL backend installs one, headless runs none.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    /// Starts `clip` on a channel (or the music channel); returns the channel, -1 on failure.
    virtual int Play(const std::string& clip, bool loop, float volume, bool music) = 0;
    virtual void Stop(int channel) = 0;
    virtual void SetVolume(int channel, float volume) = 0;
    virtual bool Playing(int channel) const = 0;
    /// The length of a clip in seconds (0 when unknown).
    virtual double Length(const std::string& clip) = 0;

    static AudioDevice* Current();
    static void Install(AudioDevice* device);
};

}  // namespace zb
