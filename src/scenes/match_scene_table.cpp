// The table part of the match scene: camera, felt, cushions with their jaws,
// the six pocket triggers and the cups under them, the ball-return trough,
// the cue ball and the rack holder. All places come from table_geometry.h.
//
// Set-up at a glance
//  - "Main Camera" (tag "MainCamera"): orthographic, shows kVisibleWidth world
//    units across, looking along +z from kCameraPosition.
//  - "Table": the felt picture at the origin (drawn under everything).
//  - Cushions "Cushion0".."Cushion5" (tag "bumper", layer kCushionLayer):
//    static convex prisms cut from the outlines in table_geometry.h, so the
//    pocket jaws are angled like a real table's; material "cushion".
//  - Rails "Rail*" (layer kFrameLayer): the wooden frame, reaching below the
//    cloth, so a ball that flies into the back of a pocket drops into its cup.
//  - Pockets "Pot1".."Pot6" (tag "Pot<n>", layer kPocketLayer): trigger
//    spheres the size of the hole less a ball radius, so they report a ball
//    whose centre is over the hole (TableBall drops it once it is also past
//    the mouth line); "PocketCup<n>" under each catches the falling ball.
//  - "ReturnTrough" (layer kFrameLayer): a tilted floor below the table plane
//    with walls and an end stop; returned balls roll out from under the foot
//    rail and rest in a column right of the table.
//  - "WhiteBall" (tag "WhiteBall", layer kBallLayer) at the head spot, and the
//    inactive "BallTemplate" at the foot spot that "SpawnBalls"
//    (SpawnBallsScript) copies into the fifteen object balls.
//  - Balls: radius kBallRadius, mass kBallMass (full-power impulse 1.55 →
//    77.5 units/s ≈ 11.6 m/s; the weakest shot, impulse 0.031, still rolls
//    the cue ball about 2.5 ball widths), z frozen, angular speed capped at
//    kMaxAngularVelocity (1000 rad/s, above every spin a strike gives), four sound players each (click, pocket, cushion, return roll),
//    a drop shadow and the anti-tunnelling sweep against the cushions.
//  - Layers: object balls and the cue ball on 8; the cue ball moves to 11
//    while the strike's predicted first contact is pending, and 11 does not
//    collide with 8 (it still hits cushions, rails and pockets).

#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "match/match_state.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "scenes/art/art.h"
#include "scenes/match_scene_parts.h"
#include "table/table_geometry.h"
#include "table/ball_tag.h"
#include "table/dont_go_through_things.h"
#include "table/fake_shadow_controller.h"
#include "table/table_ball.h"
#include "table/spawn_balls_script.h"

namespace bs::scenes {

using namespace bs::table;

namespace {

constexpr int kFeltSortingOrder = 0;
constexpr int kTroughSortingOrder = 1;
constexpr int kShadowSortingOrder = 9;
constexpr int kBallSortingOrder = 10;  // the table's drawing layer

std::uint32_t layerBit(int layer) { return 1u << layer; }

PhysicMaterial material(const char* name, float bounciness, float friction) {
    PhysicMaterial m;
    m.name = name;
    m.bounciness = bounciness;
    m.dynamicFriction = friction;
    m.staticFriction = friction;
    return m;
}

PhysicMaterial cushionMaterial() { return material("cushion", 0.85f, 0.2f); }
PhysicMaterial ballMaterial() { return material("ball", 0.95f, 0.05f); }
// A potted ball in its cup and in the trough: little bounce, enough grip to
// roll rather than slide down the trough.
PhysicMaterial pottedMaterial() { return material("potted", 0.1f, 0.6f); }

/// A static axis-aligned box spanning [lo, hi].
GameObject& staticBox(Scene& scene, std::string name, glm::vec3 lo, glm::vec3 hi, int layer,
                      Transform* parent) {
    GameObject& o = scene.createObject(std::move(name), parent);
    o.transform().setPosition((lo + hi) * 0.5f);
    o.setLayer(layer);
    auto& box = o.addComponent<BoxCollider>();
    box.size = hi - lo;
    return o;
}

/// A static convex prism: the outline in x-y extruded from zTop to zBottom.
GameObject& staticPrism(Scene& scene, std::string name, const std::vector<glm::vec2>& outline,
                        float zTop, float zBottom, int layer, Transform* parent) {
    GameObject& o = scene.createObject(std::move(name), parent);
    o.setLayer(layer);
    std::vector<glm::vec3> points;
    for (glm::vec2 p : outline) {
        points.push_back({p.x, p.y, zTop});
        points.push_back({p.x, p.y, zBottom});
    }
    o.addComponent<MeshCollider>().setMesh(std::move(points), {}, true);
    return o;
}

void addBallSounds(GameObject& ball) {
    for (const char* name : {"ball_click", "pocket", "cushion", "return_roll"}) {
        auto& a = ball.addComponent<AudioSource>();
        a.clip = art::sound(name);
        a.loop = std::string_view(name) == "return_roll";
    }
}

/// The parts every ball shares; `number` 0 is the cue ball.
void equipBall(GameObject& ball, int number, const PhysicMaterial& potted,
               GameObject& shadowTemplate) {
    ball.setLayer(kBallLayer);
    auto& sphere = ball.addComponent<SphereCollider>();
    sphere.radius = kBallRadius;
    sphere.material = ballMaterial();
    auto& body = ball.addComponent<Rigidbody>();
    body.mass = kBallMass;
    body.useGravity = true;
    body.constraints = RigidbodyConstraints::FreezePositionZ;
    body.maxAngularVelocity = kMaxAngularVelocity;
    auto& look = ball.addComponent<SphereRenderer>();
    look.texture = art::ballTexture(number);
    look.radius = kBallRadius;
    look.sortingOrder = kBallSortingOrder;
    addBallSounds(ball);
    auto& lock = ball.addComponent<TableBall>();
    lock.material = potted;
    lock.tableLayerSortingOrder = kBallSortingOrder;
    auto& sweep = ball.addComponent<DontGoThroughThings>();
    // Only the cushions: ball-ball impacts are resolved by the physics in time
    // order and never tunnel, while balls are often moved on purpose across
    // the table (ball in hand, the observer's replay, the return from the cup
    // to the trough); a sweep against balls would stop those moves at the
    // first ball in the way.
    sweep.layerMask = layerBit(kCushionLayer);
    auto& shade = ball.addComponent<FakeShadowController>();
    shade.shadowTemplate = shadowTemplate.ref();
}

void buildCamera(Scene& scene) {
    GameObject& cam = scene.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition(kCameraPosition);
    auto& camera = cam.addComponent<Camera>();
    const glm::ivec2 screen = scene.engine().screenSize();
    const float aspect =
        screen.y > 0 ? static_cast<float>(screen.x) / static_cast<float>(screen.y) : 16.0f / 9.0f;
    camera.orthographicSize = kVisibleWidth * 0.5f / aspect;
    camera.backgroundColor = Color{0.08f, 0.09f, 0.11f, 1.0f};
}

void buildFrame(Scene& scene, Transform* root) {
    const auto cushionMat = cushionMaterial();
    for (std::size_t i = 0; i < kCushions.size(); ++i) {
        const auto& c = kCushions[i];
        GameObject& o = staticPrism(scene, "Cushion" + std::to_string(i),
                                    {c.points.begin(), c.points.end()}, kCushionZTop,
                                    kCushionZBottom, kCushionLayer, root);
        o.setTag(std::string(kCushionTag));
        o.getComponent<MeshCollider>()->material = cushionMat;
    }

    // Wooden rails behind the cushions, from the cushion backs to the outer edge.
    const float backL = kHeadCushionX - kCushionWidth, backR = kFootCushionX + kCushionWidth;
    const float backB = kBottomCushionY - kCushionWidth, backT = kTopCushionY + kCushionWidth;
    const float z0 = kCushionZTop, z1 = kRailZBottom;
    staticBox(scene, "RailTop", {kRailOuterLeft, backT, z0}, {kRailOuterRight, kRailOuterTop, z1},
              kFrameLayer, root);
    staticBox(scene, "RailBottom", {kRailOuterLeft, kRailOuterBottom, z0},
              {kRailOuterRight, backB, z1}, kFrameLayer, root);
    staticBox(scene, "RailHead", {kRailOuterLeft, backB, z0}, {backL, backT, z1}, kFrameLayer, root);
    staticBox(scene, "RailFoot", {backR, backB, z0}, {kRailOuterRight, backT, z1}, kFrameLayer, root);
}

void buildPockets(Scene& scene, Transform* root) {
    for (const Pocket& p : kPockets) {
        GameObject& pot = scene.createObject(pocketTag(p.number), root);
        pot.setTag(pocketTag(p.number));
        pot.setLayer(kPocketLayer);
        pot.transform().setPosition({p.centre.x, p.centre.y, kBallZ});
        auto& trigger = pot.addComponent<SphereCollider>();
        trigger.radius = p.triggerRadius;
        trigger.isTrigger = true;

        // The cup: a floor well below the cloth and walls on the table side
        // (the rails close the outer sides), so the ball stays in its pocket.
        const std::string cup = "PocketCup" + std::to_string(p.number);
        const glm::vec2 lo = p.centre - glm::vec2(kPocketCupHalfSize);
        const glm::vec2 hi = p.centre + glm::vec2(kPocketCupHalfSize);
        staticBox(scene, cup + "Floor", {lo.x, lo.y, kPocketCupFloorZ},
                  {hi.x, hi.y, kPocketCupFloorZ + 0.2f}, kFrameLayer, root);
        const float t = 0.05f;
        staticBox(scene, cup + "WallLeft", {lo.x - t, lo.y, kPocketCupWallTopZ},
                  {lo.x, hi.y, kPocketCupFloorZ}, kFrameLayer, root);
        staticBox(scene, cup + "WallRight", {hi.x, lo.y, kPocketCupWallTopZ},
                  {hi.x + t, hi.y, kPocketCupFloorZ}, kFrameLayer, root);
        staticBox(scene, cup + "WallBottom", {lo.x, lo.y - t, kPocketCupWallTopZ},
                  {hi.x, lo.y, kPocketCupFloorZ}, kFrameLayer, root);
        staticBox(scene, cup + "WallTop", {lo.x, hi.y, kPocketCupWallTopZ},
                  {hi.x, hi.y + t, kPocketCupFloorZ}, kFrameLayer, root);
    }
}

void buildTrough(Scene& scene) {
    GameObject& trough = scene.createObject("ReturnTrough");
    trough.setLayer(kFrameLayer);
    const float x0 = kTroughInnerWallX, x1 = kTroughOuterWallX;
    const float y0 = kTroughEndY, y1 = kTroughTopY;
    // The tilted floor: a slab 0.2 deep under the surface troughFloorZ(x, y).
    std::vector<glm::vec3> floor;
    for (float x : {x0, x1})
        for (float y : {y0, y1}) {
            floor.push_back({x, y, troughFloorZ(x, y)});
            floor.push_back({x, y, troughFloorZ(x, y) + 0.2f});
        }
    GameObject& f = scene.createObject("ReturnTroughFloor", &trough.transform());
    f.setLayer(kFrameLayer);
    auto& mesh = f.addComponent<MeshCollider>();
    mesh.setMesh(std::move(floor), {}, true);
    mesh.material = pottedMaterial();

    const float zTop = kTroughEntry.z - 0.6f, zBottom = troughFloorZ(x1, y0) + 0.3f;
    const float t = 0.1f;
    staticBox(scene, "ReturnTroughOuterWall", {x1, y0 - t, zTop}, {x1 + t, y1 + t, zBottom},
              kFrameLayer, &trough.transform());
    staticBox(scene, "ReturnTroughInnerWall", {x0 - t, y0 - t, zTop}, {x0, y1 + t, zBottom},
              kFrameLayer, &trough.transform());
    staticBox(scene, "ReturnTroughEndStop", {x0, y0 - t, zTop}, {x1, y0, zBottom}, kFrameLayer,
              &trough.transform());
    staticBox(scene, "ReturnTroughTopWall", {x0, y1, zTop}, {x1, y1 + t, zBottom}, kFrameLayer,
              &trough.transform());

    // What the player sees of it: a dark channel right of the table.
    GameObject& look = scene.createObject("ReturnTroughPicture", &trough.transform());
    look.transform().setPosition({(kRailOuterRight + x1 + t) * 0.5f, (y0 + y1) * 0.5f, 0.5f});
    auto& sprite = look.addComponent<SpriteRenderer>(art::uiSprite("white"));
    sprite.size = {x1 + t - kRailOuterRight, y1 - y0 + 2.0f * t};
    sprite.color = Color{0.12f, 0.08f, 0.05f, 1.0f};
    sprite.sortingOrder = kTroughSortingOrder;
}

}  // namespace

void buildMatchTable(Scene& scene) {
    Engine& engine = scene.engine();
    // The cue ball on its "first contact pending" layer passes through the
    // object balls and meets everything else.
    physics::get(engine).IgnoreLayerCollision(kCueBallPassLayer, kBallLayer, true);

    buildCamera(scene);

    GameObject& table = scene.createObject("Table");
    table.transform().setPosition({0.0f, 0.0f, 0.0f});
    auto& felt = table.addComponent<SpriteRenderer>(
        art::tableSprite(MatchState::of(scene.engine()).tableNumber));
    felt.sortingOrder = kFeltSortingOrder;

    buildFrame(scene, &table.transform());
    buildPockets(scene, &table.transform());
    buildTrough(scene);

    const auto potted = pottedMaterial();

    // One shadow picture, copied by every ball.
    GameObject& shadow = scene.createObject("BallShadow");
    shadow.transform().setPosition({kFootSpot.x, kFootSpot.y, kBallZ + 0.04f});
    auto& shadowSprite = shadow.addComponent<SpriteRenderer>(art::uiSprite("circle"));
    shadowSprite.size = glm::vec2(2.2f * kBallRadius);
    shadowSprite.color = Color{0.0f, 0.0f, 0.0f, 0.35f};
    shadowSprite.sortingOrder = kShadowSortingOrder;
    shadow.setActive(false);

    GameObject& white = scene.createObject("WhiteBall");
    white.setTag(std::string(kWhiteBallTag));
    white.transform().setPosition({kHeadSpot.x, kHeadSpot.y, kBallZ});
    equipBall(white, 0, potted, shadow);

    GameObject& tmpl = scene.createObject("BallTemplate");
    tmpl.setTag("Untagged");
    tmpl.transform().setPosition({kFootSpot.x, kFootSpot.y, kBallZ});
    equipBall(tmpl, 1, potted, shadow);
    tmpl.setActive(false);

    GameObject& spawn = scene.createObject("SpawnBalls");
    auto& script = spawn.addComponent<SpawnBallsScript>();
    script.ballTemplate = tmpl.ref();
    script.whiteBallObject = white.ref();
    for (int n = 1; n <= 15; ++n) script.texturesArray.push_back(art::ballTexture(n));
}

}  // namespace bs::scenes
