/*
 * Plays clips through the engine's audio backend, keeping the id of the main voice so that it can
 * be stopped or queried; 0 means there is none.
 */
#include "platform/engine/audio_source.h"

#include "platform/engine/audio_backend.h"
#include "platform/engine/engine.h"

namespace bs {

bool AudioSource::silenced() {
    const Engine::SoundSwitches& on = engine().soundSwitches;
    return !(music ? on.music : on.sound);
}

void AudioSource::Play() {
    Stop();
    if (clip.empty() && clip.name.empty()) return;
    if (silenced()) return;
    // A muted source still starts a voice, at volume 0, whereas a switched-off one returns above
    // without any.
    voice_ = engine().audio().play(clip, mute ? 0.f : volume, pitch, loop);
}

void AudioSource::PlayOneShot(const AudioClip& c, float volumeScale) {
    if (silenced()) return;
    engine().audio().play(c, mute ? 0.f : volume * volumeScale, pitch, false);
}

void AudioSource::Stop() {
    if (voice_) engine().audio().stop(voice_);
    voice_ = 0;
}

bool AudioSource::isPlaying() const { return voice_ != 0 && engine().audio().isPlaying(voice_); }

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

}  // namespace bs
