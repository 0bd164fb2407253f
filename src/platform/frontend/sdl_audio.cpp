/*
 * Plays mono clips on the channels of SDL2_mixer. play gets a 16-bit stereo chunk from chunkFor,
 * which resamples a clip once per pitch step, and returns a voice id that stop, isPlaying and
 * setVolume decode back to a channel. The id also carries the channel's generation, and a mismatch
 * means the voice has been replaced. When the constructor fails, open_ stays false and these calls
 * do nothing.
 */
#include "platform/frontend/sdl_audio.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/engine/log.h"

namespace bs {

namespace {
constexpr int kChannels = 32;
// Must stay above kChannels, so that channel + 1 fits in the remainder of a voice id.
constexpr int kGenerationStride = 1000;
}  // namespace

SdlAudio::SdlAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::warn("audio unavailable, running silent", SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log::warn("audio unavailable, running silent", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    if (format != AUDIO_S16SYS || channels != 2) {
        // Chunks are made as 16-bit stereo; a device that insists on anything
        // else would turn them into noise, so stay silent instead.
        log::warn("audio unavailable, running silent", "device format is not 16-bit stereo");
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // The device may run at another rate than the 44100 asked for, and chunkFor resamples to the
    // real one.
    deviceRate_ = freq;
    Mix_AllocateChannels(kChannels);
    generation_.assign(kChannels, 0);
    open_ = true;
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    // Playback stops first, because the mixer reads straight from the buffers that chunks_ owns.
    Mix_HaltChannel(-1);
    for (auto& [k, c] : chunks_) Mix_FreeChunk(c.chunk);
    chunks_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::chunkFor(const AudioClip& clip, float pitch) {
    // Pitch is rounded to hundredths, 25 to 400, so close values such as 1.001 and 1.0 share one
    // chunk.
    const int pitchKey = static_cast<int>(std::lround(std::clamp(pitch, 0.25f, 4.f) * 100.f));
    auto key = std::make_tuple(clip.name, clip.samples.size(), pitchKey);
    auto it = chunks_.find(key);
    if (it != chunks_.end()) return it->second.chunk;
    // Resample (linear) to the device rate, with the pitch folded in, and
    // duplicate the mono samples to both channels.
    const double step = double(clip.sampleRate) * (pitchKey / 100.0) / double(deviceRate_);
    const size_t outFrames = static_cast<size_t>(double(clip.samples.size()) / step);
    Converted c;
    c.data.resize(outFrames * 4);
    auto* out = reinterpret_cast<int16_t*>(c.data.data());
    for (size_t i = 0; i < outFrames; ++i) {
        const double src = i * step;
        const size_t i0 = static_cast<size_t>(src);
        // The last frames have no following sample, so the final one is used twice.
        const size_t i1 = std::min(i0 + 1, clip.samples.size() - 1);
        const double f = src - double(i0);
        const auto v = static_cast<int16_t>(clip.samples[i0] * (1.0 - f) + clip.samples[i1] * f);
        out[i * 2] = v;
        out[i * 2 + 1] = v;
    }
    c.chunk = Mix_QuickLoad_RAW(c.data.data(), static_cast<Uint32>(c.data.size()));
    if (!c.chunk) {
        log::error("audio clip conversion failed", clip.name);
        return nullptr;
    }
    auto& slot = chunks_[key];
    // Moving the vector keeps its buffer where it is, so the chunk's pointer into it stays valid.
    slot = std::move(c);
    return slot.chunk;
}

int SdlAudio::play(const AudioClip& clip, float volume, float pitch, bool loop) {
    if (!open_ || clip.samples.empty() || clip.sampleRate <= 0) return 0;
    Mix_Chunk* chunk = chunkFor(clip, pitch);
    if (!chunk) return 0;
    const int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) return 0;  // every channel busy: drop the sound
    // A channel keeps the volume of its previous sound, so it is set on each play.
    Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
    // The wrap keeps the largest id, 999999032, within an int.
    generation_[ch] = (generation_[ch] + 1) % 1000000;
    // Channel 3 in generation 1 gives 1004; decoding takes 1004 % 1000 - 1 = 3 and 1004 / 1000 =
    // 1. Ids start above 0, which means no sound.
    return ch + 1 + kGenerationStride * generation_[ch];
}

void SdlAudio::stop(int voice) {
    if (!open_ || voice <= 0) return;
    const int ch = (voice % kGenerationStride) - 1;
    if (ch < 0 || ch >= kChannels || generation_[ch] != voice / kGenerationStride) return;
    Mix_HaltChannel(ch);
}

bool SdlAudio::isPlaying(int voice) const {
    if (!open_ || voice <= 0) return false;
    const int ch = (voice % kGenerationStride) - 1;
    if (ch < 0 || ch >= kChannels || generation_[ch] != voice / kGenerationStride) return false;
    return Mix_Playing(ch) != 0;
}

void SdlAudio::setVolume(int voice, float volume) {
    if (!isPlaying(voice)) return;
    const int ch = (voice % kGenerationStride) - 1;
    Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
}

}  // namespace bs
