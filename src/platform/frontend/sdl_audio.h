#pragma once
// Sound through SDL2_mixer. Each clip is converted to a mixer chunk once (by
// its name and length) and kept; voices are mixer channels. Without an audio
// device it logs one line and plays nothing, and the game runs silent.

#include <map>
#include <string>
#include <vector>

#include "platform/engine/audio_backend.h"

struct Mix_Chunk;

namespace bs {

class SdlAudio : public AudioBackend {
public:
    /// Opens the audio device (44.1 kHz stereo); check available().
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    /// False when no audio device could be opened (the game then runs silent).
    bool available() const { return open_; }
    /// Number of clips converted so far.
    size_t cachedClips() const { return chunks_.size(); }

    int play(const AudioClip& clip, float volume, float pitch, bool loop) override;
    void stop(int voice) override;
    bool isPlaying(int voice) const override;
    void setVolume(int voice, float volume) override;

private:
    Mix_Chunk* chunkFor(const AudioClip& clip, float pitch);

    bool open_ = false;
    int deviceRate_ = 44100;
    struct Converted {
        Mix_Chunk* chunk = nullptr;
        std::vector<uint8_t> data;  // owned sample data the chunk points into
    };
    std::map<std::tuple<std::string, size_t, int>, Converted> chunks_;
    // voice id = channel + 1 + 1000 * generation, so a stale id never stops a newer sound.
    std::vector<int> generation_;
};

}  // namespace bs
