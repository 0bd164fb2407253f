#pragma once
// Sound output behind the engine. The frontend brings a real one; NullAudio
// is the default and records what was played.

#include "platform/engine/audio_clip.h"

namespace bs {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    /// Starts `clip` (copied or cached as the backend needs); returns a voice id > 0, or 0 when
    /// nothing plays. volume 0..1, pitch 1 = as recorded.
    virtual int play(const AudioClip& clip, float volume, float pitch, bool loop) = 0;
    virtual void stop(int voice) = 0;
    virtual bool isPlaying(int voice) const = 0;
    /// Adjusts a playing voice.
    virtual void setVolume(int /*voice*/, float /*volume*/) {}
    /// Called once per frame with unscaled seconds.
    virtual void update(float /*dt*/) {}
};

}  // namespace bs
