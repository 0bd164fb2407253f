// The generated art: every ball face its own, stripes and numbers where they
// belong, tables that line up with the geometry, and sounds that are there.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "scenes/art/art.h"
#include "scenes/art/ball_face.h"
#include "table/table_geometry.h"

namespace {

struct Rgba {
    int r, g, b, a;
};

Rgba at(const bs::Texture& t, int x, int y) {
    const uint32_t p = t.pixel(x, y);
    return {int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

bool isWhite(Rgba c) { return c.r > 225 && c.g > 220 && c.b > 200; }
bool isDark(Rgba c) { return c.r < 60 && c.g < 60 && c.b < 60; }

// Texture pixel that shows direction d of the ball.
Rgba ballAt(const bs::Texture& t, glm::vec3 d) {
    float u, v;
    bs::art::BallFace::uvOf(glm::normalize(d), u, v);
    return at(t, std::min(t.width() - 1, int(u * t.width())), std::min(t.height() - 1, int(v * t.height())));
}

TEST(BallArt, EveryBallHasItsOwnFace) {
    std::set<std::vector<uint8_t>> faces;
    for (int n = 0; n <= 15; ++n) {
        auto tex = bs::art::ballTexture(n);
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->width(), 2 * tex->height());
        faces.insert(tex->pixels());
        // Cached: the same texture every time.
        EXPECT_EQ(tex.get(), bs::art::ballTexture(n).get());
    }
    EXPECT_EQ(faces.size(), 16u);
}

TEST(BallArt, StripesHaveWhiteCapsAndSolidsDoNot) {
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        auto tex = bs::art::ballTexture(n);
        const Rgba pole = ballAt(*tex, {0.f, 1.f, 0.f});
        const Rgba band = ballAt(*tex, {1.f, 0.f, 0.f});  // on the equator, away from the numbers
        EXPECT_FALSE(isWhite(band));
        if (n >= 9)
            EXPECT_TRUE(isWhite(pole));
        else
            EXPECT_FALSE(isWhite(pole));
        // Ball n and n+8 share their colour.
        if (n >= 9) {
            const Rgba solid = ballAt(*bs::art::ballTexture(n - 8), {1.f, 0.f, 0.f});
            EXPECT_NEAR(band.r, solid.r, 3);
            EXPECT_NEAR(band.g, solid.g, 3);
            EXPECT_NEAR(band.b, solid.b, 3);
        }
    }
}

TEST(BallArt, NumbersSitOnWhiteDiscsOnBothSides) {
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        auto tex = bs::art::ballTexture(n);
        for (float side : {-1.f, 1.f}) {
            // Inside the disc: white with dark ink strokes.
            int white = 0, ink = 0;
            for (float x = -0.3f; x <= 0.3f; x += 0.02f)
                for (float y = -0.3f; y <= 0.3f; y += 0.02f) {
                    const Rgba c = ballAt(*tex, {x, y, side});
                    white += isWhite(c);
                    ink += isDark(c);
                }
            EXPECT_GT(white, 200);
            EXPECT_GT(ink, 25);
        }
    }
    // The cue ball has no number, only small dots.
    auto cue = bs::art::ballTexture(0);
    int ink = 0;
    for (float x = -0.3f; x <= 0.3f; x += 0.02f)
        for (float y = -0.3f; y <= 0.3f; y += 0.02f) ink += isDark(ballAt(*cue, {x, y, -1.f}));
    EXPECT_EQ(ink, 0);
}

TEST(BallArt, IconsAreRoundAndLit) {
    for (int n = 0; n <= 15; ++n) {
        SCOPED_TRACE(n);
        const bs::Sprite s = bs::art::ballIcon(n);
        ASSERT_TRUE(s.valid());
        const int w = s.texture->width();
        EXPECT_EQ(at(*s.texture, 0, 0).a, 0);              // corner outside the ball
        EXPECT_EQ(at(*s.texture, w / 2, w / 2).a, 255);     // centre inside
        // Lit from the upper left: brighter there than lower right.
        const Rgba ul = at(*s.texture, w * 3 / 10, w * 3 / 10), lr = at(*s.texture, w * 8 / 10, w * 8 / 10);
        EXPECT_GT(ul.r + ul.g + ul.b, lr.r + lr.g + lr.b);
    }
}

// World point → texture pixel of the table sprite, through its pivot.
Rgba tableAt(const bs::Sprite& s, glm::vec2 world) {
    const float x = s.pivot.x * s.rect.z + world.x * s.pixelsPerUnit;
    const float y = (1.f - s.pivot.y) * s.rect.w - world.y * s.pixelsPerUnit;
    return at(*s.texture, int(x), int(y));
}

TEST(TableArt, MatchesTheGeometry) {
    for (int t = 0; t < 8; ++t) {
        SCOPED_TRACE(t);
        const bs::Sprite s = bs::art::tableSprite(t);
        // Pocket holes are dark, the cloth between them is not.
        const Rgba cloth = tableAt(s, bs::table::kTableCentre + glm::vec2(1.f, 1.f));
        for (const auto& p : bs::table::kPockets) {
            const Rgba hole = tableAt(s, p.centre);
            EXPECT_TRUE(isDark(hole));
            EXPECT_GT(cloth.r + cloth.g + cloth.b, hole.r + hole.g + hole.b + 60);
        }
        EXPECT_EQ(cloth.a, 255);
        // The frame is opaque wood outside the cushions, beside the side pocket.
        const Rgba rail = tableAt(s, {bs::table::kTableCentre.x + 2.f, bs::table::kRailOuterTop - 0.2f});
        EXPECT_EQ(rail.a, 255);
        EXPECT_GT(rail.r, rail.b);
    }
    // The classic table is green.
    const Rgba c0 = tableAt(bs::art::tableSprite(0), bs::table::kTableCentre);
    EXPECT_GT(c0.g, c0.r + 40);
    EXPECT_GT(c0.g, c0.b + 40);
}

TEST(TableArt, EachTableHasItsOwnCloth) {
    std::set<int> colours;
    for (int t = 0; t < 8; ++t) {
        const Rgba c = tableAt(bs::art::tableSprite(t), bs::table::kTableCentre);
        colours.insert((c.r / 16) << 8 | (c.g / 16) << 4 | (c.b / 16));
    }
    EXPECT_EQ(colours.size(), 8u);
    // Numbers wrap round the set.
    EXPECT_EQ(bs::art::tableSprite(8).texture.get(), bs::art::tableSprite(0).texture.get());
    EXPECT_EQ(bs::art::tableSprite(-1).texture.get(), bs::art::tableSprite(7).texture.get());
}

TEST(CueArt, EightDistinctCuesWithTheTipAtThePivot) {
    std::set<std::vector<uint8_t>> cues;
    for (int i = 0; i < 8; ++i) {
        const bs::Sprite s = bs::art::cueSprite(i);
        cues.insert(s.texture->pixels());
        EXPECT_FLOAT_EQ(s.pivot.x, 1.f);
        EXPECT_NEAR(s.worldSize().x, 9.f, 0.5f);
        // The tip end is opaque, the butt end too.
        EXPECT_GT(at(*s.texture, s.texture->width() - 3, s.texture->height() / 2).a, 200);
        EXPECT_GT(at(*s.texture, 3, s.texture->height() / 2).a, 200);
    }
    EXPECT_EQ(cues.size(), 8u);
}

TEST(UiArt, EveryNamedPictureExists) {
    const char* names[] = {"white", "circle", "ring", "power_bar", "power_fill", "power_handle", "spin_ball",
                           "spin_dot", "pocket_button", "pocket_marker", "ball_in_hand", "limits", "bubble",
                           "clock_ring", "avatar_frame", "banner_win", "banner_lose", "tray", "panel", "button",
                           "solids_message", "stripes_message", "aim_circle", "line_dot"};
    std::set<std::vector<uint8_t>> seen;
    for (const char* n : names) {
        SCOPED_TRACE(n);
        const bs::Sprite s = bs::art::uiSprite(n);
        ASSERT_TRUE(s.valid());
        int opaque = 0;
        for (size_t i = 3; i < s.texture->pixels().size(); i += 4) opaque += s.texture->pixels()[i] > 0;
        EXPECT_GT(opaque, 0);
        seen.insert(s.texture->pixels());
    }
    EXPECT_EQ(seen.size(), std::size(names));
}

TEST(UiArtDeathTest, UnknownNamesAreAMistake) {
    EXPECT_DEATH(bs::art::uiSprite("no_such_picture"), "unknown UI sprite");
    EXPECT_DEATH(bs::art::sound("no_such_sound"), "unknown sound");
}

TEST(SoundArt, EverySoundIsShortMonoAndAudible) {
    const char* names[] = {"ball_click", "pocket", "cushion", "return_roll", "strike", "clock_tick",
                           "turn_start", "match_start", "foul", "game_over", "coins"};
    std::set<std::vector<int16_t>> seen;
    for (const char* n : names) {
        SCOPED_TRACE(n);
        const bs::AudioClip c = bs::art::sound(n);
        EXPECT_EQ(c.name, n);
        EXPECT_EQ(c.sampleRate, 44100);
        ASSERT_FALSE(c.empty());
        EXPECT_LE(c.length(), 16.f);
        int peak = 0;
        for (int16_t v : c.samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 20000);
        EXPECT_LT(std::abs(int(c.samples.back())), 200);  // fades out, no click at the end
        seen.insert(c.samples);
    }
    EXPECT_EQ(seen.size(), std::size(names));
}

}  // namespace
