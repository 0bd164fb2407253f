// Animator states with tracks and end events, and audio sources on the
// recording backend.

#include <gtest/gtest.h>

#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/null_audio.h"

namespace bs {
namespace {

// Checks animator clips and audio sources by stepping a headless engine in fixed 0.01 s frames, so
// that times and counts can be worked out by hand. Banner receives the clip's end event: Awake
// registers its method under the name the clip carries, and the method counts calls and notes the
// game time. fadeIn builds the clip the animator tests share, while the audio test reads back what
// the backend recorded.
class Banner : public Component {
public:
    void Awake() override { BS_METHOD(Banner, loadWinnerScene); }
    void loadWinnerScene() {
        ++calls;
        at = time().time;
    }
    int calls = 0;
    float at = 0;
};

AnimationClip fadeIn(bool loop) {
    AnimationClip c;
    c.name = "YouWinMessageAnimation";
    c.length = 0.5f;
    c.loop = loop;
    // The empty path means the animator's own object. Alpha uses only the first of the four
    // numbers and runs linearly, so it is 0.5 at 0.25 s.
    c.tracks.push_back({"", AnimProperty::ColorAlpha, {{0.f, {0, 0, 0, 0}}, {0.5f, {1, 0, 0, 0}}}});
    c.tracks.push_back({"", AnimProperty::LocalScale, {{0.f, {0, 0, 1, 0}}, {0.25f, {1, 1, 1, 0}}}});
    // Placed at the clip's full length, so it fires as a pass ends.
    c.events.push_back({0.5f, "loadWinnerScene"});
    return c;
}

TEST(Animator, PlaysTracksAndCallsTheEndEventByNameOnce) {
    EngineSettings s;
    s.headless = true;
    Engine e(s);
    auto& g = e.createObject("banner");
    auto& img = g.addComponent<Image>();
    auto& banner = g.addComponent<Banner>();
    auto& anim = g.addComponent<Animator>();
    anim.addClip(fadeIn(false));
    e.runFrame(0.01f);
    anim.Play("YouWinMessageAnimation");
    EXPECT_EQ(anim.currentState(), "YouWinMessageAnimation");
    e.runFrames(25, 0.01f);  // 0.25 s in
    // Alpha gains 0.02 a frame, so the tolerance allows for one frame of drift. The scale track
    // ends at 0.25 s and is already at 1.
    EXPECT_NEAR(img.color.a, 0.5f, 0.03f);
    EXPECT_NEAR(g.transform().localScale().x, 1.f, 1e-4f);
    EXPECT_EQ(banner.calls, 0);
    e.runFrames(30, 0.01f);
    EXPECT_EQ(banner.calls, 1);
    // One frame of 0.01 s ran before Play, so the 0.5 s clip ends at about 0.51 s, give or take a
    // frame.
    EXPECT_NEAR(banner.at, 0.51f, 0.011f);
    EXPECT_FALSE(anim.isPlaying());
    // A finished clip leaves its last key in place.
    EXPECT_FLOAT_EQ(img.color.a, 1.f);
}

TEST(Animator, LoopingStateFiresItsEventEveryPass) {
    EngineSettings s;
    s.headless = true;
    Engine e(s);
    auto& g = e.createObject("banner");
    auto& banner = g.addComponent<Banner>();
    auto& anim = g.addComponent<Animator>();
    // This object has no Image, so the alpha track has nothing to colour; the clip still plays and
    // fires its events.
    anim.addClip(fadeIn(true));
    e.runFrame(0.01f);
    anim.Play("YouWinMessageAnimation");
    e.runFrames(160, 0.01f);  // 1.6 s: passes end at 0.5, 1.0, 1.5
    EXPECT_EQ(banner.calls, 3);
    EXPECT_TRUE(anim.isPlaying());
}

TEST(Animator, UnknownStateAndEventWithoutReceiverAreLogged) {
    EngineSettings s;
    s.headless = true;
    Engine e(s);
    auto& g = e.createObject("x");
    auto& anim = g.addComponent<Animator>();
    anim.addClip(fadeIn(false));
    e.runFrame(0.01f);
    log::ScopedCapture cap;
    anim.Play("Nope");
    EXPECT_EQ(anim.currentState(), "");
    anim.Play("YouWinMessageAnimation");
    // 0.6 s takes the clip past its event at 0.5 s. No Banner is attached here, so the call finds
    // no receiver and is logged once.
    e.runFrames(60, 0.01f);
    EXPECT_EQ(cap.count(log::Level::Error, "Nope"), 1);
    EXPECT_EQ(cap.count(log::Level::Error, "loadWinnerScene"), 1);
}

TEST(Audio, SourcesPlayThroughTheBackendAndStopWithTheirObject) {
    EngineSettings s;
    s.headless = true;
    Engine e(s);
    auto& g = e.createObject("table");
    auto& src = g.addComponent<AudioSource>();
    AudioClip click{"ball_click", 1000, std::vector<int16_t>(100, 1)};  // 0.1 s
    AudioClip loop{"return_roll", 1000, std::vector<int16_t>(1000, 1)};
    e.runFrame(0.01f);
    src.PlayOneShot(click, 0.5f);
    // Play() takes its sound from clip and loop, so both are set first; PlayOneShot is handed its
    // clip and needs neither.
    src.clip = loop;
    src.loop = true;
    src.Play();
    // The cast relies on a headless engine using NullAudio, which records plays in order: the
    // click first, then the loop.
    auto& audio = static_cast<NullAudio&>(e.audio());
    EXPECT_EQ(audio.playCount("ball_click"), 1);
    ASSERT_EQ(audio.plays().size(), 2u);
    EXPECT_FLOAT_EQ(audio.plays()[0].volume, 0.5f);
    EXPECT_TRUE(src.isPlaying());
    e.runFrames(50, 0.01f);
    EXPECT_TRUE(src.isPlaying()) << "a looping voice keeps playing";
    g.setActive(false);
    // No frame runs in between, so deactivating the object stops the voice at once.
    EXPECT_FALSE(src.isPlaying());
}

}  // namespace
}  // namespace bs
