#pragma once
// The SDL2_mixer sound device: synthesized clips become mixer chunks in the device's format,
// each play takes a free mixer channel, and music has channel 0 to itself. Muting is a volume of
// 0 on the play's channel, so a muted source keeps running and can be heard again at once.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioSource.h"

struct Mix_Chunk;

namespace zb {

class SdlAudio : public AudioDevice {
public:
    /// Opens the default audio device through SDL2_mixer.
    /// \param error receives SDL's reason when there is no usable device.
    /// \returns the device, or nullptr on failure (the audio subsystem is left closed).
    static std::unique_ptr<SdlAudio> Open(std::string& error);
    /// Stops every channel, frees the chunks and closes the device.
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    int Play(const std::string& clip, bool loop, float volume, bool music) override;
    void Stop(int handle) override;
    void SetVolume(int handle, float volume) override;
    bool Playing(int handle) const override;
    double Length(const std::string& clip) override;

    /// Mixer channels allocated now (channel 0, the music's, included).
    int channelCount() const { return channels_; }
    /// The device's sample rate in Hz and its channel count (1 mono, 2 stereo).
    int deviceRate() const { return deviceRate_; }
    int deviceChannels() const { return deviceChannels_; }

private:
    SdlAudio() = default;
    struct Chunk {
        std::vector<std::uint8_t> buffer;  // the samples in the device's format; the chunk points here
        Mix_Chunk* chunk = nullptr;        // nullptr: silence
        double seconds = 0;
    };
    const Chunk& ChunkFor(const std::string& clip);
    void FreeChunks();
    int ChannelOf(int handle) const;
    int NextHandle(int channel);

    std::unordered_map<std::string, Chunk> chunks_;
    std::filesystem::path root_;     // the content folder the chunks were made from
    std::vector<int> voiceOn_;       // the handle playing on each channel (0: none)
    int channels_ = 0;
    int deviceRate_ = 0;
    int deviceChannels_ = 0;
    std::uint16_t deviceFormat_ = 0;
};

/// Opens the SDL audio device and installs it behind every AudioSource. Call once when the game
/// starts in a window (headless runs install nothing and stay silent). Without a usable device
/// it writes "no audio device: the game runs silent" once and the game goes on silent.
/// \returns true when a device is installed (also when it already was).
bool InstallSdlAudio();

/// Removes the installed device and closes it; call before SDL_Quit. Does nothing when none.
void ShutdownSdlAudio();

}  // namespace zb
