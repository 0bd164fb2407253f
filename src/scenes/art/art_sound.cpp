// Sounds made by the program: short synthesised clips, 44.1 kHz mono.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include <glm/gtc/constants.hpp>

#include "scenes/art/art.h"

namespace bs::art {

namespace {

constexpr int kRate = 44100;
constexpr float kTwoPi = glm::two_pi<float>();

// A small deterministic noise source so every run makes the same samples.
struct Noise {
    uint32_t s;
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (s & 0xFFFFFF) / 8388608.f - 1.f;
    }
};

using Buf = std::vector<float>;

Buf silence(float seconds) { return Buf(static_cast<size_t>(seconds * kRate), 0.f); }

/// Adds a decaying sine at `at` seconds: frequency glides from f0 to f1.
void tone(Buf& b, float at, float dur, float f0, float f1, float amp, float decay, float attack = 0.002f) {
    const size_t start = static_cast<size_t>(at * kRate);
    const size_t n = static_cast<size_t>(dur * kRate);
    float phase = 0.f;
    for (size_t i = 0; i < n && start + i < b.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float f = f0 + (f1 - f0) * (t / dur);
        phase += kTwoPi * f / kRate;
        const float env = std::min(1.f, t / attack) * std::exp(-t * decay);
        b[start + i] += amp * env * std::sin(phase);
    }
}

/// Adds filtered noise: a one-pole low-pass at `cutoff` Hz, decaying.
void noise(Buf& b, float at, float dur, float cutoff, float amp, float decay, uint32_t seed) {
    Noise nz{seed | 1u};
    const size_t start = static_cast<size_t>(at * kRate);
    const size_t n = static_cast<size_t>(dur * kRate);
    const float k = 1.f - std::exp(-kTwoPi * cutoff / kRate);
    float y = 0.f;
    for (size_t i = 0; i < n && start + i < b.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        y += k * (nz.next() - y);
        b[start + i] += amp * std::exp(-t * decay) * y;
    }
}

/// A hard, bright knock: what two ivory-hard balls sound like.
void knock(Buf& b, float at, float amp, float pitch, uint32_t seed) {
    tone(b, at, 0.06f, pitch, pitch * 0.97f, amp, 90.f, 0.0004f);
    tone(b, at, 0.04f, pitch * 2.63f, pitch * 2.6f, amp * 0.4f, 140.f, 0.0003f);
    noise(b, at, 0.01f, 9000.f, amp * 0.6f, 500.f, seed);
}

AudioClip finish(std::string name, Buf b) {
    // Fade the last few ms so a clip never ends on a click, then normalise to
    // a common peak so sounds sit together in the mix.
    const size_t fade = std::min<size_t>(b.size(), kRate / 200);
    for (size_t i = 0; i < fade; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / fade;
    float peak = 0.f;
    for (float v : b) peak = std::max(peak, std::abs(v));
    const float gain = peak > 0.f ? 0.89f / peak : 0.f;
    AudioClip clip;
    clip.name = std::move(name);
    clip.sampleRate = kRate;
    clip.samples.resize(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        clip.samples[i] = static_cast<int16_t>(std::lround(std::clamp(b[i] * gain, -1.f, 1.f) * 32767.f));
    return clip;
}

AudioClip make(std::string_view name) {
    const std::string n(name);
    if (name == "ball_click") {
        Buf b = silence(0.12f);
        knock(b, 0.f, 1.f, 3100.f, 11);
        return finish(n, b);
    }
    if (name == "strike") {
        // Leather tip on the cue ball: a duller knock with a woody body.
        Buf b = silence(0.16f);
        tone(b, 0.f, 0.08f, 1500.f, 1350.f, 0.8f, 60.f, 0.0005f);
        tone(b, 0.f, 0.12f, 420.f, 380.f, 0.5f, 35.f, 0.001f);
        noise(b, 0.f, 0.03f, 5000.f, 0.7f, 160.f, 23);
        return finish(n, b);
    }
    if (name == "cushion") {
        Buf b = silence(0.2f);
        tone(b, 0.f, 0.18f, 180.f, 120.f, 0.9f, 25.f, 0.003f);
        noise(b, 0.f, 0.12f, 900.f, 0.8f, 40.f, 37);
        return finish(n, b);
    }
    if (name == "pocket") {
        // The drop, a thud in the pocket and a couple of rattles.
        Buf b = silence(0.55f);
        knock(b, 0.f, 0.5f, 2400.f, 41);
        tone(b, 0.04f, 0.35f, 140.f, 90.f, 1.f, 12.f, 0.004f);
        noise(b, 0.04f, 0.3f, 600.f, 0.6f, 14.f, 43);
        knock(b, 0.19f, 0.25f, 1900.f, 47);
        knock(b, 0.27f, 0.15f, 2100.f, 53);
        return finish(n, b);
    }
    if (name == "return_roll") {
        // A ball rolling down the return channel, ending against the others.
        Buf b = silence(1.3f);
        Noise nz{97};
        const float k = 1.f - std::exp(-kTwoPi * 350.f / kRate);
        float y = 0.f;
        for (size_t i = 0; i < static_cast<size_t>(1.05f * kRate); ++i) {
            const float t = static_cast<float>(i) / kRate;
            y += k * (nz.next() - y);
            const float rumble = 0.6f + 0.4f * std::sin(kTwoPi * (6.f + 8.f * t) * t);
            const float env = std::min(1.f, t / 0.15f) * (1.f - 0.5f * t);
            b[i] += y * rumble * env;
        }
        knock(b, 1.05f, 0.8f, 2200.f, 101);
        knock(b, 1.12f, 0.3f, 2500.f, 103);
        return finish(n, b);
    }
    if (name == "clock_tick") {
        // Fifteen seconds of a clock: tick and tock, once a second each.
        Buf b = silence(15.f);
        for (int s = 0; s < 30; ++s)
            tone(b, s * 0.5f, 0.05f, s % 2 == 0 ? 1800.f : 1350.f, 1700.f, 0.9f, 120.f, 0.0005f);
        return finish(n, b);
    }
    if (name == "turn_start") {
        Buf b = silence(0.6f);
        tone(b, 0.f, 0.5f, 659.25f, 659.25f, 0.6f, 7.f);
        tone(b, 0.12f, 0.48f, 987.77f, 987.77f, 0.6f, 6.f);
        tone(b, 0.12f, 0.48f, 1975.5f, 1975.5f, 0.12f, 9.f);
        return finish(n, b);
    }
    if (name == "match_start") {
        Buf b = silence(1.3f);
        const float notes[4] = {523.25f, 659.25f, 783.99f, 1046.5f};
        for (int i = 0; i < 4; ++i) {
            tone(b, i * 0.13f, 0.9f, notes[i], notes[i], 0.5f, 4.f);
            tone(b, i * 0.13f, 0.6f, notes[i] * 2.f, notes[i] * 2.f, 0.1f, 7.f);
        }
        return finish(n, b);
    }
    if (name == "foul") {
        Buf b = silence(0.7f);
        for (int i = 0; i < 2; ++i) {
            const float f = i == 0 ? 330.f : 247.f;
            for (int h = 1; h <= 5; h += 2) tone(b, i * 0.22f, 0.3f, f * h, f * h * 0.98f, 0.5f / h, 6.f, 0.005f);
        }
        return finish(n, b);
    }
    if (name == "game_over") {
        Buf b = silence(2.f);
        const float notes[5] = {392.f, 523.25f, 659.25f, 783.99f, 1046.5f};
        for (int i = 0; i < 5; ++i) {
            const float dur = i == 4 ? 1.3f : 0.5f;
            tone(b, i * 0.15f, dur, notes[i], notes[i], 0.5f, i == 4 ? 2.2f : 6.f);
            tone(b, i * 0.15f, dur, notes[i] * 1.5f, notes[i] * 1.5f, 0.15f, i == 4 ? 3.f : 8.f);
        }
        return finish(n, b);
    }
    if (name == "button") {
        // A light, short tick: a press on a menu button.
        Buf b = silence(0.07f);
        tone(b, 0.f, 0.05f, 1250.f, 900.f, 0.7f, 70.f, 0.0003f);
        noise(b, 0.f, 0.008f, 6000.f, 0.3f, 600.f, 61);
        return finish(n, b);
    }
    if (name == "coins") {
        // Coins poured out: bright metallic pings with inharmonic partials.
        Buf b = silence(0.9f);
        Noise nz{211};
        for (int i = 0; i < 9; ++i) {
            const float at = 0.02f + i * 0.07f + 0.02f * nz.next();
            const float f = 3200.f + 900.f * nz.next();
            tone(b, std::max(0.f, at), 0.25f, f, f, 0.5f, 18.f, 0.0005f);
            tone(b, std::max(0.f, at), 0.2f, f * 1.51f, f * 1.51f, 0.25f, 24.f, 0.0005f);
            tone(b, std::max(0.f, at), 0.15f, f * 2.33f, f * 2.33f, 0.12f, 30.f, 0.0005f);
        }
        return finish(n, b);
    }
    if (name == "match_music") {
        // A quiet 8 s loop under the match: four soft chords, arpeggiated.
        Buf b = silence(8.f);
        const float chords[4][4] = {{261.63f, 329.63f, 392.f, 493.88f},
                                    {220.f, 261.63f, 329.63f, 392.f},
                                    {174.61f, 220.f, 261.63f, 329.63f},
                                    {196.f, 246.94f, 293.66f, 349.23f}};
        for (int c = 0; c < 4; ++c) {
            tone(b, c * 2.f, 1.9f, chords[c][0] * 0.5f, chords[c][0] * 0.5f, 0.5f, 1.2f, 0.05f);
            for (int i = 0; i < 8; ++i) {
                const float f = chords[c][i % 4] * (i >= 4 ? 2.f : 1.f);
                tone(b, c * 2.f + i * 0.25f, 0.5f, f, f, 0.22f, 5.f, 0.01f);
            }
        }
        return finish(n, b);
    }
    assert(false && "unknown sound name");
    return finish("silence", silence(0.01f));
}

}  // namespace

AudioClip sound(std::string_view name) {
    static std::mutex m;
    static std::map<std::string, AudioClip, std::less<>> cache;
    std::lock_guard lock(m);
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(std::string(name), make(name)).first;
    return it->second;
}

}  // namespace bs::art
