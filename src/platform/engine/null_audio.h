#pragma once
// Silent backend: keeps a record of every play so tests can check sounds.
// A one-shot voice "plays" for its clip's length of frame time.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/audio_backend.h"

namespace bs {

class NullAudio : public AudioBackend {
public:
    struct Play {
        std::string clip;
        float volume;
        float pitch;
        bool loop;
    };

    int play(const AudioClip& clip, float volume, float pitch, bool loop) override;
    void stop(int voice) override { voices_.erase(voice); }
    bool isPlaying(int voice) const override { return voices_.count(voice) != 0; }
    void update(float dt) override;

    /// Every play so far, in order.
    const std::vector<Play>& plays() const { return plays_; }
    /// Plays of the clip named `name`.
    int playCount(std::string_view name) const;
    void clear() { plays_.clear(); }

private:
    struct Voice {
        float remaining;
        bool loop;
    };
    std::vector<Play> plays_;
    std::unordered_map<int, Voice> voices_;
    int next_ = 1;
};

}  // namespace bs
