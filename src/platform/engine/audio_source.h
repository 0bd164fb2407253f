#pragma once

#include "platform/engine/audio_clip.h"
#include "platform/engine/component.h"

namespace bs {

/// A sound player on an object, through the engine's AudioBackend.
class AudioSource : public Component {
public:
    AudioClip clip;
    float volume = 1.f;  // 0..1
    float pitch = 1.f;
    bool loop = false;
    bool mute = false;
    /// Music rather than a sound: follows the engine's music switch.
    bool music = false;
    /// Play `clip` when the object first becomes active.
    bool playOnAwake = false;

    /// (Re)starts `clip` on this source's voice.
    void Play();
    /// Fire-and-forget play of `c` at volume × volumeScale; does not stop the main voice.
    void PlayOneShot(const AudioClip& c, float volumeScale = 1.f);
    void Stop();
    bool isPlaying() const;

    void Awake() override;
    void OnDisable() override { Stop(); }
    void OnDestroy() override { Stop(); }

    std::unique_ptr<Component> clone() const override { return std::make_unique<AudioSource>(*this); }

private:
    bool silenced();
    int voice_ = 0;
};

}  // namespace bs
