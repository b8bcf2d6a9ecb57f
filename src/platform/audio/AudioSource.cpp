/*
 * Plays one clip per source through the installed audio device, or only keeps time when there is
 * none. Play asks the device for a channel, and the later calls act on that channel; a channel of
 * -1 means there is nothing to stop or adjust. Without a device, the clip's length and the
 * engine's unscaled clock decide whether it still counts as playing.
 */
#include "platform/audio/AudioSource.h"

#include "platform/core/Engine.h"
#include "platform/core/Events.h"

namespace zb {

namespace {
AudioDevice* gDevice = nullptr;
}

AudioDevice* AudioDevice::Current() { return gDevice; }
// Only the pointer is stored, so the caller keeps the device alive while it is installed; null
// returns the sources to silent timing.
void AudioDevice::Install(AudioDevice* device) { gDevice = device; }

SoundLibrary& GameSounds() {
    static SoundLibrary library;
    // Compared on every call, so the library follows a change of the engine's content root; with
    // no engine it keeps the last one.
    if (Engine::Exists() && library.ContentRoot() != Engine::Current().config().contentRoot)
        library.SetContentRoot(Engine::Current().config().contentRoot);
    return library;
}

void AudioSource::Start() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    // A replay drops the source's earlier channel first; otherwise that sound would go on with
    // nothing left to stop it.
    if (gDevice && channel_ >= 0) gDevice->Stop(channel_);
    channel_ = -1;
    length_ = 0;
    if (!clip.empty()) {
        if (gDevice) {
            // A muted source still starts, at volume 0, so that unmuting later brings it in
            // midway.
            channel_ = gDevice->Play(clip, loop, mute_ ? 0.0f : volume, music);
            length_ = gDevice->Length(clip);
        } else {
            // No device: the clip is still loaded, so that a missing one is reported and
            // isPlaying follows its length.
            const PcmClip& pcm = GameSounds().Get(clip);
            // For example, 11025 samples at 22050 per second give 0.5 seconds.
            if (pcm.sampleRate > 0) length_ = static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
        }
    }
    playing_ = true;
    startedAt_ = Engine::Current().unscaledTime();
    Events::Emit({{"event", "sound"}, {"source", EventName()}, {"action", "play"}});
}

void AudioSource::Stop() {
    if (gDevice && channel_ >= 0) gDevice->Stop(channel_);
    channel_ = -1;
    playing_ = false;
    Events::Emit({{"event", "sound"}, {"source", EventName()}, {"action", "stop"}});
}

bool AudioSource::isPlaying() const {
    if (!playing_) return false;
    // With a device, its answer decides, and the length and start time are not consulted.
    if (gDevice) return channel_ >= 0 && gDevice->Playing(channel_);
    // Silence (an empty or missing clip) ends at once; a looping clip only by Stop.
    if (length_ <= 0) return false;
    if (loop) return true;
    return Engine::Current().unscaledTime() - startedAt_ < length_;
}

void AudioSource::SetMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    if (gDevice && channel_ >= 0) gDevice->SetVolume(channel_, mute_ ? 0.0f : volume);
    Events::Emit({{"event", "sound"}, {"source", EventName()}, {"action", mute ? "mute" : "unmute"}});
}

// Silences the source as Stop does, but emits no event.
void AudioSource::OnDisable() {
    if (gDevice && channel_ >= 0) gDevice->Stop(channel_);
    channel_ = -1;
    playing_ = false;
}

void AudioSource::OnDestroy() { OnDisable(); }

}  // namespace zb
