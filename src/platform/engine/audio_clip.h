#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bs {

/// A mono sound in memory (made by the game's sound code).
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<int16_t> samples;

    bool empty() const { return samples.empty(); }
    /// Length in seconds.
    float length() const { return sampleRate > 0 ? float(samples.size()) / float(sampleRate) : 0.f; }
};

}  // namespace bs
