// Sound output on the dummy audio driver: voices start, stop and are told
// apart, and a clip is converted once however often it plays.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/log.h"
#include "platform/frontend/sdl_audio.h"
#include "scenes/art/art.h"

namespace {

// Plays generated clips through SDL's dummy driver and checks the voice ids that come back. A
// started sound gets a positive id, and 0 means nothing was played. The driver is chosen through
// an environment variable, so each test sets it before building its audio object.
TEST(SdlAudio, PlaysStopsAndCachesClips) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    bs::SdlAudio audio;
    ASSERT_TRUE(audio.available());
    const bs::AudioClip tick = bs::art::sound("clock_tick");
    const int a = audio.play(tick, 1.f, 1.f, false);
    const int b = audio.play(tick, 0.5f, 1.f, true);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(audio.isPlaying(a));
    EXPECT_TRUE(audio.isPlaying(b));
    EXPECT_EQ(audio.cachedClips(), 1u);
    audio.stop(a);
    EXPECT_FALSE(audio.isPlaying(a));
    EXPECT_TRUE(audio.isPlaying(b));
    EXPECT_FALSE(audio.isPlaying(0));
    EXPECT_FALSE(audio.isPlaying(-5));
    EXPECT_EQ(audio.play(bs::AudioClip{}, 1.f, 1.f, false), 0);  // empty clip plays nothing
}

TEST(SdlAudio, StaleVoiceIdsDoNotTouchNewerSounds) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    bs::SdlAudio audio;
    ASSERT_TRUE(audio.available());
    const bs::AudioClip tick = bs::art::sound("clock_tick");
    const int old = audio.play(tick, 1.f, 1.f, false);
    audio.stop(old);
    const int fresh = audio.play(tick, 1.f, 1.f, false);  // likely reuses the channel
    // The old id must stay dead even if both sounds used the same channel, so an id has to
    // identify more than the channel.
    audio.stop(old);
    EXPECT_TRUE(audio.isPlaying(fresh));
    EXPECT_FALSE(audio.isPlaying(old));
}

TEST(SdlAudio, NoDeviceMeansSilenceAndOneLogLine) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    // Created before the audio object, so a warning from its construction is counted as well as
    // one from play().
    bs::log::ScopedCapture capture;
    bs::SdlAudio audio;
    EXPECT_FALSE(audio.available());
    EXPECT_EQ(audio.play(bs::art::sound("pocket"), 1.f, 1.f, false), 0);
    EXPECT_EQ(capture.count(bs::log::Level::Warn, "audio unavailable"), 1);
    // The environment belongs to the whole process, so the working driver is put back for tests
    // that run later.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
