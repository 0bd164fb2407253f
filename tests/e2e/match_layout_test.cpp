// The match as a player sees it on screens of several sizes: the power
// control's strip sits in its bar, the bar clear of the player panels, the
// ball-in-hand marker on the cue ball, and every button of the match, the
// pause menu and the game-over screen big enough for a finger and readable.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>
#include <string>

#include "hud/pause_menu.h"
#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/text.h"
#include "platform/engine/texture.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "scenes/match_scene_parts.h"
#include "scenes/winner_scene.h"
#include "shot/call_pocket_button_controller.h"
#include "shot/first_match_hints.h"

namespace {

struct Rect {
    float x0, y0, x1, y1;  // screen pixels, top-left origin

    bool inside(const Rect& o, float slack = 0.5f) const {
        return x0 >= o.x0 - slack && x1 <= o.x1 + slack && y0 >= o.y0 - slack && y1 <= o.y1 + slack;
    }
    bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "[" << r.x0 << "," << r.y0 << " - " << r.x1 << "," << r.y1 << "]";
}

struct ScreenSize {
    int w, h;
};

void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.w << "x" << s.h; }

class MatchLayoutTest : public ::testing::TestWithParam<ScreenSize> {
protected:
    void SetUp() override {
        bs::EngineSettings s;
        s.headless = true;
        s.randomSeed = 3;
        s.screenWidth = GetParam().w;
        s.screenHeight = GetParam().h;
        // A fresh device, so the first-match hints show.
        // One folder per test process: ctest runs the cases of one size side by side.
        dataDir_ = std::filesystem::path(::testing::TempDir()) /
                   ("layout-" + std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h) + "-" +
                    std::to_string(::getpid()));
        std::filesystem::remove_all(dataDir_);
        std::filesystem::create_directories(dataDir_);
        s.dataDir = dataDir_;
        engine_ = std::make_unique<bs::Engine>(s);
        bs::MatchState& gm = bs::MatchState::of(*engine_);
        gm.offlineMode = true;
        gm.roomOwner = true;
        gm.tableNumber = 0;
        bs::physics::install(*engine_, bs::physics::PhysicsSettings{});
        engine_->registerScene("GameScene", [](bs::Scene& sc) { bs::scenes::buildMatchScene(sc); });
        engine_->registerScene("Menu", [](bs::Scene&) {});
        engine_->registerScene("WinnerScene", [](bs::Scene& sc) { bs::scenes::buildWinnerScene(sc); });
        engine_->loadScene("GameScene");
        engine_->runFrames(40);  // the power control has slid in
    }

    /// Screen rect of a world picture.
    Rect spriteRect(const std::string& name) {
        bs::GameObject* o = engine_->find(name);
        EXPECT_TRUE(o) << name;
        return o ? spriteRect(*o) : Rect{0, 0, 0, 0};
    }

    Rect spriteRect(const bs::GameObject& o) {
        auto* r = o.getComponent<bs::SpriteRenderer>();
        EXPECT_TRUE(r) << o.name() << " has no picture";
        if (!r) return {0, 0, 0, 0};
        const glm::vec4 b = r->bounds();
        // The corners through the camera, which turns the picture held tall.
        Rect out{1e9f, 1e9f, -1e9f, -1e9f};
        for (glm::vec2 corner : {glm::vec2(b.x, b.y), glm::vec2(b.z, b.y), glm::vec2(b.x, b.w), glm::vec2(b.z, b.w)}) {
            const glm::vec2 p = engine_->worldToScreen({corner.x, corner.y, 0.f});
            out = {std::min(out.x0, p.x), std::min(out.y0, p.y), std::max(out.x1, p.x), std::max(out.y1, p.y)};
        }
        return out;
    }

    /// Held tall the table runs up the screen and the controls beside it lie across.
    bool tall() const { return GetParam().h > GetParam().w; }

    glm::vec2 screenOf(const std::string& name) {
        bs::GameObject* o = engine_->find(name);
        EXPECT_TRUE(o) << name;
        return o ? engine_->worldToScreen(o->transform().position()) : glm::vec2(0.f);
    }

    Rect uiRect(const std::string& name) {
        bs::GameObject* o = engine_->find(name);
        EXPECT_TRUE(o) << name;
        auto* rt = o ? o->getComponent<bs::RectTransform>() : nullptr;
        if (!rt) return {0, 0, 0, 0};
        const glm::vec4 r = rt->screenRect();
        return {r.x, r.y, r.x + r.z, r.y + r.w};
    }

    void TearDown() override {
        engine_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    Rect screen() const { return {0.f, 0.f, float(GetParam().w), float(GetParam().h)}; }

    /// What a control beside the table must stay clear of.
    std::vector<std::pair<std::string, Rect>> hudAndControls() {
        std::vector<std::pair<std::string, Rect>> all;
        for (const char* s : {"ShotPowerInd", "SpinIcon", "ReturnTroughPicture", "TrayBack"})
            all.emplace_back(s, spriteRect(s));
        for (const char* u : {"AvatarClock1", "AvatarClock2", "Name1", "Name2", "PrizePanel"})
            all.emplace_back(u, uiRect(u));
        // The chat and add-friend buttons are put away offline; they still
        // have their places.
        for (const char* b : {"ChatButton", "AddFriendButton"}) all.emplace_back(b, hudButton(b));
        return all;
    }

    /// Screen rect of a button on the HUD canvas, shown or not.
    Rect hudButton(const std::string& name) {
        bs::Transform* t = engine_->find("HUDCanvas")->transform().find(name);
        EXPECT_TRUE(t) << name;
        auto* rt = t ? t->gameObject().getComponent<bs::RectTransform>() : nullptr;
        if (!rt) return {0, 0, 0, 0};
        const glm::vec4 r = rt->screenRect();
        return {r.x, r.y, r.x + r.z, r.y + r.w};
    }

    /// An object of the active scene by name, shown or not.
    bs::GameObject* anyObject(const std::string& name) {
        for (bs::GameObject* o : engine_->activeScene().allObjects())
            if (o->name() == name) return o;
        ADD_FAILURE() << "no " << name;
        return nullptr;
    }

    static Rect rectOf(const bs::GameObject& o) {
        auto* rt = o.getComponent<bs::RectTransform>();
        if (!rt) return {0, 0, 0, 0};
        const glm::vec4 r = rt->screenRect();
        return {r.x, r.y, r.x + r.z, r.y + r.w};
    }

    std::filesystem::path dataDir_;
    bs::log::ScopedCapture quiet_;
    std::unique_ptr<bs::Engine> engine_;
};

TEST_P(MatchLayoutTest, PowerStripLiesInItsBarAndTheBarClearOfThePlayerPanels) {
    const Rect bar = spriteRect("ShotPowerInd");
    const Rect strip = spriteRect("ShotColorIndicator");
    EXPECT_TRUE(strip.inside(bar)) << "strip " << strip << " outside bar " << bar;
    // The strip runs along most of the bar, not a stub of it: down the
    // screen held wide, across it (under the table) held tall.
    const bool across = tall();
    auto length = [&](const Rect& r) { return across ? r.x1 - r.x0 : r.y1 - r.y0; };
    EXPECT_GT(length(strip), 0.8f * length(bar));
    EXPECT_GT(length(bar), across ? bar.y1 - bar.y0 : bar.x1 - bar.x0) << "the bar lies across its pull " << bar;

    // The handle travels inside the bar, from rest to full pull.
    const glm::vec2 rest = screenOf("PowerHandle");
    const glm::vec2 full = screenOf("PowerEnd");
    const int a = across ? 0 : 1;
    EXPECT_GT(full[a], rest[a] + 0.5f * length(bar)) << "the pull runs the wrong way or is short";
    for (glm::vec2 p : {rest, full}) {
        EXPECT_GE(p[a], across ? bar.x0 : bar.y0);
        EXPECT_LE(p[a], across ? bar.x1 : bar.y1);
    }

    for (const char* panel : {"AvatarClock1", "AvatarFrame1", "Name1"}) {
        const Rect r = uiRect(panel);
        EXPECT_FALSE(bar.overlaps(r)) << panel << " " << r << " under the power bar " << bar;
        EXPECT_FALSE(strip.overlaps(r)) << panel << " " << r << " under the power strip " << strip;
    }
    // The whole control is on the screen.
    EXPECT_TRUE(bar.inside({0.f, 0.f, float(GetParam().w), float(GetParam().h)})) << bar;
}

TEST_P(MatchLayoutTest, TopBarNamesClearOfThePrizeAndOnTheScreen) {
    const Rect screen{0.f, 0.f, float(GetParam().w), float(GetParam().h)};
    const Rect prize = uiRect("PrizePanel");
    const Rect n1 = uiRect("Name1"), n2 = uiRect("Name2");
    for (const auto& [name, r] : {std::pair{"Name1", n1}, std::pair{"Name2", n2}}) {
        EXPECT_FALSE(r.overlaps(prize)) << name << " " << r << " under the prize plate " << prize;
        EXPECT_TRUE(r.inside(screen)) << name << " " << r << " cut at the screen's edge";
        EXPECT_GT(r.x1 - r.x0, 60.f) << name << " has no room for a name";
    }
    EXPECT_FALSE(n1.overlaps(n2));
    EXPECT_FALSE(n1.overlaps(uiRect("AvatarClock1")));
    EXPECT_FALSE(n2.overlaps(uiRect("AvatarClock2")));
}

TEST_P(MatchLayoutTest, HudButtonsAreWholeOnScreenFingerSizedAndClearOfEachOtherAndTheControls) {
    // The buttons an online match shows over the table's surroundings.
    const std::vector<std::string> buttons = {"ChatButton", "AddFriendButton", "PauseButton"};
    std::vector<std::pair<std::string, Rect>> others;
    // The table too: a button on the cloth would take the presses that aim.
    for (const char* s : {"Table", "ShotPowerInd", "SpinIcon", "ReturnTroughPicture", "TrayBack", "FineAim"})
        others.emplace_back(s, spriteRect(s));
    for (const char* u : {"AvatarClock1", "AvatarClock2", "Name1", "Name2", "PrizePanel"})
        others.emplace_back(u, uiRect(u));
    // The frame counter, once switched on, reads beside the buttons.
    others.emplace_back("HUDFPS", hudButton("HUDFPS"));
    for (size_t i = 0; i < buttons.size(); ++i) {
        const Rect r = hudButton(buttons[i]);
        EXPECT_TRUE(r.inside(screen())) << buttons[i] << " " << r;
        for (const auto& [name, o] : others)
            EXPECT_FALSE(r.overlaps(o)) << buttons[i] << " " << r << " over " << name << " " << o;
        for (size_t j = i + 1; j < buttons.size(); ++j)
            EXPECT_FALSE(r.overlaps(hudButton(buttons[j]))) << buttons[i] << " " << r << " over " << buttons[j];
    }
    EXPECT_FALSE(engine_->find("HUDCanvas")->transform().find("AddFriendButton")->gameObject().activeSelf())
        << "offline there is nobody to befriend";
}

// ---- Touch targets ------------------------------------------------------------

/// Relative luminance of a colour in 0..1 sRGB.
double luminance(glm::dvec3 srgb) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(srgb.r) + 0.7152 * linear(srgb.g) + 0.0722 * linear(srgb.b);
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

/// Luminance of the face a button's label lies on: the opaque pixels of the
/// middle of its picture, tinted as drawn, averaged as light adds up.
double faceLuminance(const bs::Image& image) {
    const bs::Texture& tex = *image.sprite.texture;
    const glm::vec4 r = image.sprite.rect;
    double sum = 0.0;
    int n = 0;
    for (int y = int(r.y + r.w * 0.3f); y < int(r.y + r.w * 0.7f); ++y) {
        for (int x = int(r.x + r.z * 0.2f); x < int(r.x + r.z * 0.8f); ++x) {
            const uint32_t p = tex.pixel(x, y);
            if ((p & 0xFF) < 250) continue;
            const glm::dvec3 c(double(p >> 24) / 255.0 * image.color.r, double((p >> 16) & 0xFF) / 255.0 * image.color.g,
                               double((p >> 8) & 0xFF) / 255.0 * image.color.b);
            sum += luminance(c);
            ++n;
        }
    }
    EXPECT_GT(n, 0) << "the button's picture has no face";
    return n ? sum / n : 0.0;
}

TEST_P(MatchLayoutTest, EveryButtonOfTheMatchIsWholeOnScreenFingerSizedAndReadable) {
    // Where each button lives: the HUD, the pause menu (opened, with its
    // question up), the game-over screen (with its quick chat open).
    enum class Where { Hud, Pause, GameOver };
    const std::vector<std::pair<Where, std::vector<std::string>>> buttons = {
        {Where::Hud, {"PauseButton", "ChatButton", "AddFriendButton"}},
        {Where::Pause, {"ButtonResume", "ButtonSound", "ButtonMusic", "ButtonLeave", "ButtonLeaveYes", "ButtonLeaveNo"}},
        {Where::GameOver, {"ButtonPlayAgain", "ButtonMenu", "ButtonChat", "ButtonChatClose"}},
    };
    auto check = [&](const std::string& name, bs::GameObject* o) {
        if (!o) return;
        const Rect r = rectOf(*o);
        EXPECT_TRUE(r.inside(screen())) << name << " " << r << " cut at the screen's edge";
        EXPECT_GE(r.x1 - r.x0, 40.f) << name << " " << r << " is too narrow to touch";
        EXPECT_GE(r.y1 - r.y0, 40.f) << name << " " << r << " is too low to touch";
        // The label against the face under it: 3:1 at least, the least a
        // large bold label may have and still be read at a glance.
        auto* image = o->getComponent<bs::Image>();
        auto* label = o->getComponentInChildren<bs::Text>(true);
        ASSERT_TRUE(image && image->sprite.valid() && label) << name << " has no picture or label";
        const double face = faceLuminance(*image);
        const double ink = luminance({label->color.r, label->color.g, label->color.b});
        EXPECT_GE(contrast(face, ink), 3.0)
            << name << "'s label \"" << label->text << "\" is hard to read on it: " << contrast(face, ink) << ":1";
    };

    bs::PauseMenu* menu = engine_->findObjectOfType<bs::PauseMenu>();
    ASSERT_TRUE(menu);
    menu->open();
    menu->askLeave();
    engine_->runFrames(1);
    for (const auto& [where, names] : buttons) {
        if (where == Where::GameOver) {
            engine_->loadScene("WinnerScene");
            engine_->runFrames(2);
            ASSERT_EQ(engine_->activeScene().name(), "WinnerScene");
            if (bs::GameObject* chat = anyObject("ChatMessages")) chat->setActive(true);
        }
        for (const std::string& name : names) {
            bs::Transform* hud = where == Where::Hud ? engine_->find("HUDCanvas")->transform().find(name) : nullptr;
            check(name, hud ? &hud->gameObject() : anyObject(name));
        }
    }
}

TEST_P(MatchLayoutTest, GameOverScreenIsWholeOnScreenAndNothingOverlaps) {
    engine_->loadScene("WinnerScene");
    engine_->runFrames(2);
    ASSERT_EQ(engine_->activeScene().name(), "WinnerScene");
    // Every piece of the online form too (the prize, the lines over the
    // buttons, the balance, the chat bubbles), shown or not.
    const std::vector<std::string> pieces = {"WinnerTitle",     "WinnerReason",    "MyPanel",       "OpponentPanel",
                                             "PrizeCaption",    "PrizeText",       "WebCoinText",   "CoinsText",
                                             "RematchStatus",   "MyMessageBubble", "OppoMessageBubble",
                                             "ButtonPlayAgain", "ButtonMenu",      "ButtonChat"};
    std::vector<Rect> at;
    for (const std::string& name : pieces) {
        bs::GameObject* o = anyObject(name);
        at.push_back(o ? rectOf(*o) : Rect{0, 0, 0, 0});
        EXPECT_TRUE(at.back().inside(screen())) << name << " " << at.back() << " cut at the screen's edge";
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            // A chat bubble speaks from inside its own panel.
            const bool bubbleOnItsPanel = (pieces[i] == "MyPanel" && pieces[j] == "MyMessageBubble") ||
                                          (pieces[i] == "OpponentPanel" && pieces[j] == "OppoMessageBubble");
            if (bubbleOnItsPanel) {
                EXPECT_TRUE(at[j].inside(at[i])) << pieces[j] << " " << at[j] << " sticks out of " << at[i];
            } else {
                EXPECT_FALSE(at[i].overlaps(at[j])) << pieces[i] << " " << at[i] << " over " << pieces[j] << " " << at[j];
            }
        }
    }
    // The quick chat's panel with its list and close button.
    bs::GameObject* chat = anyObject("ChatMessages");
    ASSERT_TRUE(chat);
    chat->setActive(true);
    for (const char* name : {"ChatPanel", "ButtonChatClose"}) {
        const Rect r = rectOf(*anyObject(name));
        EXPECT_TRUE(r.inside(screen())) << name << " " << r << " cut at the screen's edge";
    }
}

TEST_P(MatchLayoutTest, CallPocketButtonsAreFingerSizedAndClearOfTheHud) {
    std::vector<Rect> calls;
    for (bs::GameObject* o : engine_->activeScene().allObjects())
        if (o->name() == bs::CallPocketButtonController::kButtonName) calls.push_back(spriteRect(*o));
    ASSERT_EQ(calls.size(), 6u);
    std::vector<std::pair<std::string, Rect>> hud = hudAndControls();
    hud.emplace_back("PauseButton", hudButton("PauseButton"));
    for (size_t i = 0; i < calls.size(); ++i) {
        const Rect& r = calls[i];
        EXPECT_GE(std::min(r.x1 - r.x0, r.y1 - r.y0), 40.f) << "pocket call " << i + 1 << " " << r << " is too small";
        EXPECT_TRUE(r.inside(screen())) << "pocket call " << i + 1 << " " << r;
        for (const auto& [name, o] : hud)
            EXPECT_FALSE(r.overlaps(o)) << "pocket call " << i + 1 << " " << r << " over " << name << " " << o;
        for (size_t j = i + 1; j < calls.size(); ++j) EXPECT_FALSE(r.overlaps(calls[j])) << i + 1 << " over " << j + 1;
    }
}

TEST_P(MatchLayoutTest, PowerStripTurnsRedWhereTheHandleGivesFullPower) {
    bs::GameObject* strip = engine_->find("ShotColorIndicator");
    ASSERT_TRUE(strip);
    auto* r = strip->getComponent<bs::SpriteRenderer>();
    ASSERT_TRUE(r && r->sprite.texture);
    const glm::vec4 b = r->bounds();
    const bs::Texture& tex = *r->sprite.texture;
    // Colour of the strip's picture at world height y (rows run top down).
    auto colourAt = [&](float y) {
        const float f = (b.w - y) / (b.w - b.y);
        const int row = std::clamp(int((r->flipY ? 1.f - f : f) * tex.height()), 0, tex.height() - 1);
        const uint32_t p = tex.pixel(tex.width() / 2, row);
        return glm::ivec3(int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF));
    };
    const glm::ivec3 soft = colourAt(engine_->find("PowerHandle")->transform().position().y);
    const glm::ivec3 hard = colourAt(engine_->find("PowerEnd")->transform().position().y);
    EXPECT_GT(hard.r, hard.g + 60) << "full pull should show red";
    EXPECT_GT(soft.g, soft.r + 60) << "the rest position should show green";
}

TEST_P(MatchLayoutTest, BallInHandMarkerSitsOnTheCueBall) {
    bs::GameObject* hand = engine_->find("BallHand");
    ASSERT_TRUE(hand);
    ASSERT_TRUE(hand->activeInHierarchy()) << "the breaker places the cue ball first";
    const glm::vec2 marker = screenOf("BallHand");
    const glm::vec2 ball = screenOf("WhiteBall");
    EXPECT_NEAR(marker.x, ball.x, 1.0f);
    EXPECT_NEAR(marker.y, ball.y, 1.0f);
}

TEST_P(MatchLayoutTest, FineAimStripBesideTheTableClearOfEverythingAndFingerSized) {
    const Rect strip = spriteRect("FineAim");
    EXPECT_TRUE(strip.inside(screen())) << "strip " << strip;
    EXPECT_GE(strip.x1 - strip.x0, 40.f) << strip;
    EXPECT_GE(strip.y1 - strip.y0, 40.f) << strip;
    for (const auto& [name, r] : hudAndControls())
        EXPECT_FALSE(strip.overlaps(r)) << "strip " << strip << " over " << name << " " << r;
    // Beside the table: right of its frame (above it held tall), not over the cloth.
    const glm::vec2 frame = engine_->worldToScreen({6.25f, 0.f, 0.f});
    if (tall()) {
        EXPECT_LE(strip.y1, frame.y) << strip;
    } else {
        EXPECT_GE(strip.x0, frame.x) << strip;
    }
}

TEST_P(MatchLayoutTest, EachFirstMatchHintIsWholeOnScreenAndCoversNoControl) {
    auto* hints = engine_->findObjectOfType<bs::FirstMatchHints>();
    ASSERT_TRUE(hints);
    std::vector<std::pair<std::string, Rect>> others = hudAndControls();
    others.emplace_back("FineAim", spriteRect("FineAim"));
    others.emplace_back("WhiteBall", spriteRect("BallHand"));
    const Rect target[] = {spriteRect("Table"), spriteRect("ShotPowerInd"), spriteRect("SpinIcon")};
    for (int i = 0; i < bs::FirstMatchHints::kCount; ++i) {
        const auto& hint = hints->hints[size_t(i)];
        ASSERT_EQ(hints->current(), i);
        engine_->runFrames(1);
        const std::string name = hint.panel.get()->name();
        const Rect r = uiRect(name);
        EXPECT_TRUE(r.inside(screen())) << name << " " << r;
        EXPECT_GE(r.y1 - r.y0, 40.f) << name << " " << r << " is too small to tap";
        for (const auto& [other, o] : others)
            EXPECT_FALSE(r.overlaps(o)) << name << " " << r << " over " << other << " " << o;
        // It stands by what it points at, on its side: held wide level with
        // it; held tall, where the bar lies across the foot of the screen and
        // the icon above the table, over the bar and under the icon.
        const Rect t = target[i];
        if (i == bs::FirstMatchHints::Aim) {
            EXPECT_TRUE(r.inside(t)) << name << " " << r << " off the table " << t;
        }
        if (!tall()) {
            const float middle = (r.y0 + r.y1) * 0.5f;
            EXPECT_TRUE(middle >= t.y0 && middle <= t.y1) << name << " " << r << " not level with " << t;
            if (i == bs::FirstMatchHints::Power) {
                EXPECT_GE(r.x0, t.x1) << name << " " << r << " not right of " << t;
            }
            if (i == bs::FirstMatchHints::Spin) {
                EXPECT_LE(r.x1, t.x0) << name << " " << r << " not left of " << t;
            }
        } else {
            if (i == bs::FirstMatchHints::Power) {
                EXPECT_LE(r.y1, t.y0) << name << " " << r << " not over " << t;
                const float middle = (r.x0 + r.x1) * 0.5f;
                EXPECT_TRUE(middle >= t.x0 && middle <= t.x1) << name << " " << r << " not in line with " << t;
            }
            if (i == bs::FirstMatchHints::Spin) {
                EXPECT_GE(r.y0, t.y1) << name << " " << r << " not under " << t;
                EXPECT_TRUE(r.x0 < t.x1 && t.x0 < r.x1) << name << " " << r << " not in line with " << t;
            }
        }
        hints->close(i);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, MatchLayoutTest,
                         ::testing::Values(ScreenSize{1280, 720}, ScreenSize{640, 360}, ScreenSize{2560, 1440},
                                           ScreenSize{1024, 768}, ScreenSize{2400, 1080}, ScreenSize{2560, 1080},
                                           ScreenSize{720, 1280}, ScreenSize{1080, 2520}, ScreenSize{768, 1024},
                                           ScreenSize{2520, 1080}, ScreenSize{1920, 1080}, ScreenSize{2160, 1080},
                                           ScreenSize{2340, 1080}, ScreenSize{2592, 1080}, ScreenSize{1366, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
