/*
 * Fills an engine with a motionless picture of a table ready for the break, using plain renderers
 * and no game logic. World objects come first: the camera fitted to the screen, then the table,
 * balls, cue and aiming marks, all placed from the constants in the table geometry. The HUD
 * follows under one canvas, where each piece is placed by an anchor and an offset through the
 * small helpers at the top. The engine needs its screen size and random seed set beforehand, since
 * the camera reads the one and the balls' rotations come from the other.
 */
#include "preview_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/line_renderer.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "table/table_geometry.h"

namespace bs::preview {

namespace {

// Passing the anchor as both corners pins the rectangle to one point, so `size` is its real size
// and does not stretch with the parent. With the pivot in the middle, `pos` runs from the anchor
// to the object's centre: {60, -58} at the top left is 60 right and 58 down.
GameObject& uiObject(Engine& e, const std::string& name, Transform& parent, glm::vec2 anchor, glm::vec2 pos,
                     glm::vec2 size) {
    GameObject& o = e.createObject(name, &parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.set(anchor, anchor, {0.5f, 0.5f}, pos, size);
    return o;
}

Image& image(Engine& e, const std::string& name, Transform& parent, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
             Sprite s) {
    GameObject& o = uiObject(e, name, parent, anchor, pos, size);
    return o.addComponent<Image>(std::move(s));
}

// Returns the component so that a caller can set what the parameters leave out, as the bubble and
// prize texts do with their colour.
Text& text(Engine& e, const std::string& name, Transform& parent, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
           std::string s, int fontSize, TextAnchor align) {
    GameObject& o = uiObject(e, name, parent, anchor, pos, size);
    auto& t = o.addComponent<Text>(std::move(s));
    t.fontSize = fontSize;
    t.alignment = align;
    t.bold = true;
    return t;
}

}  // namespace

void buildPreviewScene(Engine& engine, int tableNumber) {
    const glm::ivec2 screen = engine.screenSize();

    // Camera: the whole table width on any screen shape, and on one wider
    // than 16:9 its whole height too, the return trough's foot included.
    GameObject& camObj = engine.createObject("Main Camera");
    camObj.setTag("MainCamera");
    camObj.transform().setPosition(table::kCameraPosition);
    auto& cam = camObj.addComponent<Camera>();
    // Half the height the view needs: the camera does not sit midway between the top rail and the
    // trough's end, so the larger distance counts, plus a margin of 0.15.
    const float tableHalfHeight =
        std::max(table::kRailOuterTop - table::kCameraPosition.y, table::kCameraPosition.y - table::kTroughEndY) + 0.15f;
    // The size is half the view's height, so the first term fixes half its width at 13 * 0.7 = 9.1
    // units on any screen: 1280x720 gives 5.12 and 720x1280 gives 16.18. The wider the screen, the
    // smaller that term, until the table's height takes over. The inner max keeps a zero width
    // from dividing by zero.
    cam.orthographicSize = std::max(13.0f * float(screen.y) / float(std::max(1, screen.x)) * 0.7f, tableHalfHeight);
    cam.backgroundColor = Color::fromBytes(22, 26, 31);

    GameObject& tableObj = engine.createObject("Table");
    auto& tableSr = tableObj.addComponent<SpriteRenderer>(art::tableSprite(tableNumber));
    tableSr.sortingOrder = 0;

    // The rack on the foot spot, the cue ball on the head spot.
    const float d = 2.f * table::kBallRadius + 0.002f;
    // Read row by row from the apex, in rows of 1 to 5. Index 4 is the middle of the third row,
    // which puts the 8 in the centre of the rack.
    const int order[15] = {1, 9, 2, 10, 8, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
    int k = 0;
    Random& rnd = engine.random();
    auto addBall = [&](int number, glm::vec2 at) {
        GameObject& b = engine.createObject(number == 0 ? "WhiteBall" : "Ball" + std::to_string(number));
        b.transform().setPosition({at.x, at.y, table::kBallZ});
        // The small push along z keeps three draws of zero from giving a vector of no length,
        // which cannot be normalised.
        const glm::vec3 axis = glm::normalize(glm::vec3(rnd.range(-1.f, 1.f), rnd.range(-1.f, 1.f), rnd.range(-1.f, 1.f)) +
                                              glm::vec3(0.f, 0.f, 0.001f));
        // Mostly face up, as balls come to rest after a roll, with a random twist.
        const float angle = number == 0 ? 0.4f : rnd.range(-0.9f, 0.9f);
        b.transform().setRotation(glm::angleAxis(angle, axis));
        auto& s = b.addComponent<SphereRenderer>();
        s.texture = art::ballTexture(number);
        s.radius = table::kBallRadius;
        s.sortingOrder = 5;
    };
    // Rows lie d * sqrt(3)/2 apart and each is centred on the foot spot's y, so that neighbours
    // form equilateral triangles with side d. The last row runs from -2d to +2d.
    for (int row = 0; row < 5; ++row)
        for (int i = 0; i <= row; ++i)
            addBall(order[k++], {table::kFootSpot.x + row * d * 0.8660254f, table::kFootSpot.y + (i - row * 0.5f) * d});
    const glm::vec2 cueBall = table::kHeadSpot;
    addBall(0, cueBall);

    // Cue and aiming line towards the apex ball.
    const glm::vec2 aimDir = glm::normalize(table::kFootSpot - cueBall + glm::vec2(0.f, 0.15f));
    const float aimAngle = std::atan2(aimDir.y, aimDir.x);
    GameObject& cue = engine.createObject("Cue");
    // Set back 0.45 from the cue ball's centre, against the aim, and turned about z to point along
    // it.
    cue.transform().setPosition(glm::vec3(cueBall - aimDir * 0.45f, table::kBallZ));
    cue.transform().setRotation(glm::angleAxis(aimAngle, glm::vec3(0, 0, 1)));
    cue.addComponent<SpriteRenderer>(art::cueSprite(tableNumber)).sortingOrder = 8;

    GameObject& line = engine.createObject("Line");
    auto& lr = line.addComponent<LineRenderer>();
    // Where the cue ball's centre would be on meeting the apex ball: one spacing d short of the
    // foot spot. The line ends here and the circle is drawn around it.
    const glm::vec2 ghost = table::kFootSpot - aimDir * d;
    lr.positions = {glm::vec3(cueBall + aimDir * table::kBallRadius, table::kBallZ), glm::vec3(ghost, table::kBallZ)};
    lr.startWidth = lr.endWidth = 0.035f;
    lr.startColor = lr.endColor = Color(1, 1, 1, 0.85f);
    // Below the balls' 5 and above the table's 0 and the limits' 1; the cue has 8.
    lr.sortingOrder = 4;
    GameObject& circle = engine.createObject("Circle");
    circle.transform().setPosition(glm::vec3(ghost, table::kBallZ));
    auto& cs = circle.addComponent<SpriteRenderer>(art::uiSprite("aim_circle"));
    cs.color = Color(1, 1, 1, 0.9f);
    cs.sortingOrder = 4;
    GameObject& limits = engine.createObject("WhiteBallLimits");
    // Centred halfway between the head cushion and the head string.
    limits.transform().setPosition({(table::kHeadCushionX + table::kHeadStringX) * 0.5f, table::kTableCentre.y, 0.f});
    auto& ls = limits.addComponent<SpriteRenderer>(art::uiSprite("limits"));
    ls.sortingOrder = 1;

    // HUD.
    GameObject& canvasObj = engine.createObject("Canvas");
    canvasObj.addComponent<Canvas>();
    canvasObj.addComponent<RectTransform>().stretch();
    Transform& ui = canvasObj.transform();
    const glm::vec2 topLeft{0.f, 1.f}, topRight{1.f, 1.f}, top{0.5f, 1.f}, left{0.f, 0.5f};
    for (int p = 0; p < 2; ++p) {
        const glm::vec2 anchor = p == 0 ? topLeft : topRight;
        // Mirrors the horizontal offsets for the second player, whose anchor is the right edge: 60
        // becomes -60.
        const float sx = p == 0 ? 1.f : -1.f;
        // Ring, avatar and frame share one centre and differ in size, so the 96 wide ring shows 5
        // beyond the 86 wide frame on each side.
        auto& clock = image(engine, "AvatarClock" + std::to_string(p + 1), ui, anchor, {sx * 60.f, -58.f}, {96, 96},
                            art::uiSprite("clock_ring"));
        clock.type = ImageType::Filled;
        clock.fillMethod = FillMethod::Radial360;
        clock.fillOrigin = 2;
        clock.fillAmount = p == 0 ? 0.72f : 1.f;
        clock.color = p == 0 ? Color::fromBytes(80, 220, 120) : Color::fromBytes(200, 200, 200);
        image(engine, "Avatar" + std::to_string(p + 1), ui, anchor, {sx * 60.f, -58.f}, {78, 78}, art::avatarSprite(p + 3));
        image(engine, "AvatarFrame" + std::to_string(p + 1), ui, anchor, {sx * 60.f, -58.f}, {86, 86},
              art::uiSprite("avatar_frame"));
        text(engine, "Name" + std::to_string(p + 1), ui, anchor, {sx * 210.f, -40.f}, {200, 36},
             p == 0 ? "Player 1" : "Player 2", 26, p == 0 ? TextAnchor::MiddleLeft : TextAnchor::MiddleRight);
    }
    image(engine, "PotedBallsGUI", ui, top, {0.f, -40.f}, {560, 48}, art::uiSprite("tray"));
    // Two groups mirrored about the middle, at -260 to -56 and at 56 to 260. Icons run 1 to 7 on
    // the left and 15 down to 9 on the right, while the names count upwards: TrayBall9 shows ball
    // 15. The 8 has no place here.
    for (int i = 0; i < 7; ++i) {
        image(engine, "TrayBall" + std::to_string(i + 1), ui, top, {-260.f + 34.f * i, -40.f}, {32, 32}, art::ballIcon(i + 1));
        image(engine, "TrayBall" + std::to_string(i + 9), ui, top, {56.f + 34.f * i, -40.f}, {32, 32}, art::ballIcon(15 - i));
    }
    image(engine, "MessageBubble", ui, top, {0.f, -112.f}, {420, 84}, art::uiSprite("bubble"));
    text(engine, "BubbleText", ui, top, {0.f, -104.f}, {380, 50}, "You are breaking, good luck", 24,
         TextAnchor::MiddleCenter)
        .color = Color::fromBytes(30, 34, 40);
    image(engine, "ShotPower", ui, left, {40.f, -40.f}, {44, 300}, art::uiSprite("power_bar"));
    auto& fill = image(engine, "ShotPowerFill", ui, left, {40.f, -40.f}, {24, 280}, art::uiSprite("power_fill"));
    fill.type = ImageType::Filled;
    fill.fillMethod = FillMethod::Vertical;
    fill.fillAmount = 0.6f;
    // Tied to the fill amount: 280 * (0.6 - 0.5) = 28 above the bar's centre is the height of a
    // 60% fill measured from the bottom. Change one and the other must follow.
    image(engine, "ShotPowerHandle", ui, left, {40.f, -40.f + 280.f * 0.1f}, {72, 30}, art::uiSprite("power_handle"));
    image(engine, "SpinBall", ui, {1.f, 0.f}, {-70.f, 70.f}, {100, 100}, art::uiSprite("spin_ball"));
    // Shares the ball's corner anchor, so the difference in offsets puts the dot 8 right of the
    // ball's centre and 10 below it.
    image(engine, "SpinDot", ui, {1.f, 0.f}, {-62.f, 60.f}, {16, 16}, art::uiSprite("spin_dot"));
    text(engine, "PrizeText", ui, {0.5f, 0.f}, {0.f, 28.f}, {300, 36}, "Prize 250", 22, TextAnchor::MiddleCenter)
        .color = Color::fromBytes(242, 193, 78);
}

}  // namespace bs::preview
