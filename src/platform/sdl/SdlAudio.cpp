#include "platform/sdl/SdlAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Log.h"

namespace zb {
namespace {

constexpr int kRequestedRate = 44100;
constexpr int kRequestedChannels = 2;   // stereo out; clips are mono and are spread to both sides
constexpr int kChunkBytes = 1024;       // mixer buffer, in sample frames
constexpr int kMusicChannel = 0;        // reserved: plays only music
constexpr int kFirstChannels = 16;
// Handles carry their channel in the low part, so a channel count above this is never used.
constexpr int kMaxChannels = 64;

std::unique_ptr<SdlAudio> gInstalled;
// Counts plays across devices too, so a handle kept from a closed device matches no new play.
std::uint32_t gSerial = 0;
bool gToldSilent = false;

int ToMixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    if (Mix_OpenAudio(kRequestedRate, AUDIO_S16SYS, kRequestedChannels, kChunkBytes) != 0) {
        error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<SdlAudio> audio(new SdlAudio());
    Uint16 format = 0;
    Mix_QuerySpec(&audio->deviceRate_, &format, &audio->deviceChannels_);
    audio->deviceFormat_ = format;
    audio->channels_ = Mix_AllocateChannels(kFirstChannels);
    audio->voiceOn_.assign(static_cast<size_t>(kMaxChannels), 0);
    Mix_ReserveChannels(1);  // channel 0 is never picked for an effect
    return audio;
}

SdlAudio::~SdlAudio() {
    Mix_HaltChannel(-1);
    FreeChunks();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::FreeChunks() {
    for (auto& [name, c] : chunks_)
        if (c.chunk) Mix_FreeChunk(c.chunk);  // made by QuickLoad: the buffer stays ours
    chunks_.clear();
}

const SdlAudio::Chunk& SdlAudio::ChunkFor(const std::string& clip) {
    SoundLibrary& sounds = GameSounds();
    if (sounds.ContentRoot() != root_) {
        // Another content folder: the names mean other sounds now.
        Mix_HaltChannel(-1);
        std::fill(voiceOn_.begin(), voiceOn_.end(), 0);
        FreeChunks();
        root_ = sounds.ContentRoot();
    }
    if (auto it = chunks_.find(clip); it != chunks_.end()) return it->second;

    Chunk made;
    const PcmClip& pcm = sounds.Get(clip);  // a missing or bad clip was logged there, naming its file
    if (!pcm.samples.empty() && pcm.sampleRate > 0) {
        made.seconds = static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
        SDL_AudioCVT cvt;
        int built = SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, pcm.sampleRate, deviceFormat_,
                                      static_cast<Uint8>(deviceChannels_), deviceRate_);
        size_t bytes = pcm.samples.size() * sizeof(std::int16_t);
        if (built < 0 || bytes > static_cast<size_t>(INT32_MAX / std::max(1, cvt.len_mult))) {
            Log::Error("sound '" + clip + "': cannot convert it to the device's format: " + SDL_GetError());
        } else {
            made.buffer.resize(bytes * static_cast<size_t>(std::max(1, cvt.len_mult)));
            std::memcpy(made.buffer.data(), pcm.samples.data(), bytes);
            size_t length = bytes;
            if (built == 1) {
                cvt.buf = made.buffer.data();
                cvt.len = static_cast<int>(bytes);
                if (SDL_ConvertAudio(&cvt) == 0) {
                    length = static_cast<size_t>(cvt.len_cvt);
                } else {
                    Log::Error("sound '" + clip + "': cannot convert it to the device's format: " + SDL_GetError());
                    length = 0;
                }
            }
            made.buffer.resize(length);
            if (length > 0) made.chunk = Mix_QuickLoad_RAW(made.buffer.data(), static_cast<Uint32>(length));
        }
    }
    return chunks_.emplace(clip, std::move(made)).first->second;
}

int SdlAudio::NextHandle(int channel) {
    // The play serial wraps on purpose, well before the handle would overflow an int.
    gSerial = gSerial % (static_cast<std::uint32_t>(INT32_MAX / kMaxChannels) - 1) + 1;
    int handle = static_cast<int>(gSerial) * kMaxChannels + channel;
    voiceOn_[static_cast<size_t>(channel)] = handle;
    return handle;
}

int SdlAudio::ChannelOf(int handle) const {
    if (handle < kMaxChannels) return -1;
    int channel = handle % kMaxChannels;
    if (channel >= channels_ || voiceOn_[static_cast<size_t>(channel)] != handle) return -1;
    return channel;
}

int SdlAudio::Play(const std::string& clip, bool loop, float volume, bool music) {
    const Chunk& c = ChunkFor(clip);
    if (!c.chunk) return -1;
    int loops = loop ? -1 : 0;
    int channel = Mix_PlayChannel(music ? kMusicChannel : -1, c.chunk, loops);
    if (channel < 0 && !music && channels_ < kMaxChannels) {
        // Every effect channel is busy: open more and try once again.
        channels_ = Mix_AllocateChannels(std::min(kMaxChannels, channels_ * 2));
        channel = Mix_PlayChannel(-1, c.chunk, loops);
    }
    if (channel < 0 || channel >= kMaxChannels) {
        if (channel >= 0) Mix_HaltChannel(channel);
        Log::Error("sound '" + clip + "': no free channel: " + Mix_GetError());
        return -1;
    }
    Mix_Volume(channel, ToMixerVolume(volume));
    return NextHandle(channel);
}

void SdlAudio::Stop(int handle) {
    int channel = ChannelOf(handle);
    if (channel < 0) return;
    Mix_HaltChannel(channel);
    voiceOn_[static_cast<size_t>(channel)] = 0;
}

void SdlAudio::SetVolume(int handle, float volume) {
    int channel = ChannelOf(handle);
    if (channel >= 0) Mix_Volume(channel, ToMixerVolume(volume));
}

bool SdlAudio::Playing(int handle) const {
    int channel = ChannelOf(handle);
    return channel >= 0 && Mix_Playing(channel) != 0;
}

double SdlAudio::Length(const std::string& clip) { return ChunkFor(clip).seconds; }

bool InstallSdlAudio() {
    if (gInstalled) return true;
    std::string error;
    gInstalled = SdlAudio::Open(error);
    if (!gInstalled) {
        if (!gToldSilent) Log::Info("no audio device: the game runs silent (" + error + ")");
        gToldSilent = true;
        return false;
    }
    gToldSilent = false;  // a later loss of the device is news again
    AudioDevice::Install(gInstalled.get());
    return true;
}

void ShutdownSdlAudio() {
    if (!gInstalled) return;
    if (AudioDevice::Current() == gInstalled.get()) AudioDevice::Install(nullptr);
    gInstalled.reset();
}

}  // namespace zb
