#include "platform/audio/AudioSource.h"

#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "platform/core/Registry.h"

namespace zb {

ZB_REGISTER_COMPONENT(AudioSource)

namespace {
AudioDevice* gDevice = nullptr;
}

AudioDevice* AudioDevice::Current() { return gDevice; }
void AudioDevice::Install(AudioDevice* device) { gDevice = device; }

void AudioSource::Start() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    if (gDevice && channel_ >= 0) gDevice->Stop(channel_);
    channel_ = gDevice ? gDevice->Play(clip, loop, mute_ ? 0.0f : volume, music) : -1;
    playing_ = true;
    startedAt_ = Engine::Current().unscaledTime();
    Events::Emit({{"event", "sound"}, {"source", EventName()}, {"action", "play"}});
}

void AudioSource::Stop() {
    if (gDevice && channel_ >= 0) gDevice->Stop(channel_);
    channel_ = -1;
    bool was = playing_;
    playing_ = false;
    (void)was;
    Events::Emit({{"event", "sound"}, {"source", EventName()}, {"action", "stop"}});
}

bool AudioSource::isPlaying() const {
    if (!playing_) return false;
    if (gDevice && channel_ >= 0) return gDevice->Playing(channel_);
    if (loop) return true;
    double length = gDevice ? gDevice->Length(clip) : 0;
    return Engine::Current().unscaledTime() - startedAt_ < length;
}

void AudioSource::SetMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    if (gDevice && channel_ >= 0) gDevice->SetVolume(channel_, mute_ ? 0.0f : volume);
    Events::Emit({{"event", "sound"}, {"source", EventName()}, {"action", mute ? "mute" : "unmute"}});
}

void AudioSource::OnDisable() {
    if (gDevice && channel_ >= 0) gDevice->Stop(channel_);
    channel_ = -1;
    playing_ = false;
}

void AudioSource::OnDestroy() { OnDisable(); }

}  // namespace zb
