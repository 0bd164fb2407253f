/*
 * Simulates playback without sound: play() records the request and opens a voice, and update()
 * counts one-shot voices down until they drop out.
 */
#include "platform/engine/null_audio.h"

namespace bs {

int NullAudio::play(const AudioClip& clip, float volume, float pitch, bool loop) {
    plays_.push_back({clip.name, volume, pitch, loop});
    // The request is already recorded, but no voice opens; real ids start at 1.
    if (clip.empty()) return 0;
    int id = next_++;
    // A 2 s clip at pitch 2 lasts 1 s.
    voices_[id] = {clip.length() / (pitch > 0 ? pitch : 1.f), loop};
    return id;
}

void NullAudio::update(float dt) {
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (!it->second.loop) {
            it->second.remaining -= dt;
            if (it->second.remaining <= 0) {
                it = voices_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

int NullAudio::playCount(std::string_view name) const {
    int n = 0;
    for (auto& p : plays_)
        if (p.clip == name) ++n;
    return n;
}

}  // namespace bs
