#pragma once
// The pool table in world units: where its cushions, pockets, rails, spots
// and the ball-return trough are. The match scene builds its colliders from
// these numbers and the art draws the table picture from the same numbers, so
// what the player sees is what the balls hit.
//
// Frame: the table lies in the x-y plane with its long axis along x; +y is
// "up" on screen; the camera looks along +z. Balls in play have their centres
// at z = kBallZ; the cloth is at z = kClothZ (= kBallZ + R: +z is "down", away
// from the camera) and a potted ball falls towards +z. One world unit is about
// 0.15 m, so a 57 mm ball has radius 0.19.
//
// Pockets are numbered 1..6: 1 top-left, 2 top-middle, 3 top-right,
// 4 bottom-left, 5 bottom-middle, 6 bottom-right. Pocket n is the trigger
// tagged "Pot<n>"; its call-pocket button is index n-1.

#include <array>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace bs::table {

// ---- Balls ------------------------------------------------------------------
inline constexpr float kBallRadius = 0.19f;
/// z of every ball centre in play.
inline constexpr float kBallZ = -0.24f;
/// z of the cloth under the balls.
inline constexpr float kClothZ = kBallZ + kBallRadius;
/// Mass of a ball (world mass units): a full-power strike (impulse 1.55) then
/// starts the cue ball at 77.5 units/s, about 11.6 m/s.
inline constexpr float kBallMass = 0.02f;
/// Cap on a ball's angular speed (rad/s): above every spin a strike can give
/// (full power at the edge of the spin ball with the strongest cue is about
/// 515 rad/s), so it only guards against a runaway body.
inline constexpr float kMaxAngularVelocity = 1000.0f;

// ---- Collision layers -------------------------------------------------------------
/// Balls in play (and in the trough).
inline constexpr int kBallLayer = 8;
/// Cushions.
inline constexpr int kCushionLayer = 9;
/// Rails, pocket cups and the return trough: never touched by a ball in play.
inline constexpr int kFrameLayer = 10;
/// The cue ball while the strike's predicted first contact is pending: it
/// passes through the object balls (layer 8) and meets everything else.
inline constexpr int kCueBallPassLayer = 11;
/// Pocket triggers.
inline constexpr int kPocketLayer = 12;

// ---- View -------------------------------------------------------------------
/// World width the camera shows, whatever the window's aspect.
inline constexpr float kVisibleWidth = 18.2f;
/// Where the camera stands (it looks along +z). The table sits a little below
/// the middle of the view, leaving the top band for the HUD.
inline constexpr glm::vec3 kCameraPosition{0.0f, 0.0f, -10.0f};

// ---- Cushion nose lines (the edge a ball touches) -------------------------------
inline constexpr float kHeadCushionX = -5.355136f;   ///< left short cushion
inline constexpr float kFootCushionX = 5.392874f;    ///< right short cushion
inline constexpr float kBottomCushionY = -3.287622f;
inline constexpr float kTopCushionY = 1.994678f;
/// Centre of the playing surface.
inline constexpr glm::vec2 kTableCentre{(kHeadCushionX + kFootCushionX) * 0.5f,
                                        (kBottomCushionY + kTopCushionY) * 0.5f};
/// Depth of the cushion rubber from its nose to the rail.
inline constexpr float kCushionWidth = 0.30f;
/// Width of the wooden rail outside the cushions.
inline constexpr float kRailWidth = 0.55f;
/// Outer edge of the wooden frame.
inline constexpr float kRailOuterLeft = kHeadCushionX - kCushionWidth - kRailWidth;
inline constexpr float kRailOuterRight = kFootCushionX + kCushionWidth + kRailWidth;
inline constexpr float kRailOuterBottom = kBottomCushionY - kCushionWidth - kRailWidth;
inline constexpr float kRailOuterTop = kTopCushionY + kCushionWidth + kRailWidth;
/// Depth range (z) of the cushion colliders: from above the balls down to the cloth.
inline constexpr float kCushionZTop = kBallZ - 0.30f;
inline constexpr float kCushionZBottom = kClothZ;
/// The rails reach further down, below the cloth, so a potted ball that flies
/// into the back of a pocket drops into the pocket cup instead of escaping.
inline constexpr float kRailZBottom = 1.30f;

// ---- Spots and lines ----------------------------------------------------------
/// Before the break the cue ball may only be placed left of this line.
inline constexpr float kHeadStringX = -2.735605f;
/// Where the cue ball stands for the break.
inline constexpr glm::vec2 kHeadSpot{-2.9f, -0.69f};
/// The long line through the head spot and the foot spot.
inline constexpr float kRespotLineY = -0.69f;
/// The apex of the rack: the foot spot, as far right of the centre as the head
/// string is left of it.
inline constexpr glm::vec2 kFootSpot{2.0f * kTableCentre.x - kHeadStringX, kRespotLineY};
/// Range in which the cue ball's centre may be dragged (ball in hand).
inline constexpr float kDragMinX = -5.165136f;
inline constexpr float kDragMaxX = 5.202874f;
inline constexpr float kDragMinY = -3.097622f;
inline constexpr float kDragMaxY = 1.804678f;

// ---- Pockets --------------------------------------------------------------------
enum class PocketKind { Corner, Side };

struct Pocket {
    int number;            ///< 1..6, tag "Pot<number>"
    PocketKind kind;
    glm::vec2 centre;      ///< centre of the hole and of the trigger sphere
    float mouthWidth;      ///< distance between the two jaw points
    float triggerRadius;   ///< the trigger reports a ball whose centre is within triggerRadius + R
    float holeRadius;      ///< the hole in the slate: a centre within it has lost the slate's support
    glm::vec2 outward;     ///< unit, out of the table through the mouth
    float mouthSetback;    ///< distance from the mouth line (between the jaw points) out to the centre
};

inline constexpr float kCornerMouth = 0.86f;
inline constexpr float kSideMouth = 0.90f;
/// The corner jaws leave the nose line at this distance from the corner of
/// the two nose lines.
inline constexpr float kCornerJawOffset = kCornerMouth * 0.70710678f;
/// Corner jaws are cut at 142 degrees to the nose, side jaws at 104: each jaw's
/// back edge lies this much closer to its pocket than its nose point.
inline constexpr float kCornerJawSetback = kCushionWidth * 1.2799416f;  // tan 52 deg
inline constexpr float kSideJawSetback = kCushionWidth * 0.2493280f;    // tan 14 deg
/// Corner pocket centres sit this far outside the corner of the nose lines in
/// x and in y (0.10 along the diagonal).
inline constexpr float kCornerPocketInset = 0.10f * 0.70710678f;
/// Side pocket centres sit this far outside the nose line.
inline constexpr float kSidePocketSetback = 0.32f;
/// Radii of the holes in the slate.
inline constexpr float kCornerHoleRadius = 0.36f;
inline constexpr float kSideHoleRadius = 0.34f;
/// The corner mouth line joins the two jaw points; the pocket centre lies
/// this far beyond it along the diagonal.
inline constexpr float kCornerMouthSetback = kCornerMouth * 0.5f + 0.10f;

// A ball drops once its centre is past the mouth line and over the hole. The
// triggers are the hole less a ball radius (Bullet reports a ball whose centre
// is within trigger + R), so they report exactly the balls over the hole: a
// smaller one would leave a ball over the rim of the hole on the table, a
// larger one (as these were: 0.24 and 0.20) drops balls still on the slate.
// The side holes reach 0.02 over the nose line onto the table, so the pot
// also asks for the mouth line (see ballHasDropped).
inline constexpr float kCornerTriggerRadius = kCornerHoleRadius - kBallRadius;
inline constexpr float kSideTriggerRadius = kSideHoleRadius - kBallRadius;

namespace detail {
inline constexpr float kDiagonal = 0.70710678f;
constexpr Pocket cornerPocket(int number, float sx, float sy) {
    const float x = sx > 0.0f ? kFootCushionX : kHeadCushionX;
    const float y = sy > 0.0f ? kTopCushionY : kBottomCushionY;
    return Pocket{number,
                  PocketKind::Corner,
                  {x + sx * kCornerPocketInset, y + sy * kCornerPocketInset},
                  kCornerMouth,
                  kCornerTriggerRadius,
                  kCornerHoleRadius,
                  {sx * kDiagonal, sy * kDiagonal},
                  kCornerMouthSetback};
}
constexpr Pocket sidePocket(int number, float sy) {
    const float y = sy > 0.0f ? kTopCushionY : kBottomCushionY;
    return Pocket{number,          PocketKind::Side,   {kTableCentre.x, y + sy * kSidePocketSetback},
                  kSideMouth,      kSideTriggerRadius, kSideHoleRadius,
                  {0.0f, sy},      kSidePocketSetback};
}
}  // namespace detail

inline constexpr std::array<Pocket, 6> kPockets{{
    detail::cornerPocket(1, -1.0f, 1.0f),
    detail::sidePocket(2, 1.0f),
    detail::cornerPocket(3, 1.0f, 1.0f),
    detail::cornerPocket(4, -1.0f, -1.0f),
    detail::sidePocket(5, -1.0f),
    detail::cornerPocket(6, 1.0f, -1.0f),
}};

/// How far a ball centre at `p` lies past pocket `pk`'s mouth line (negative:
/// still on the table side).
inline float pastMouthLine(const Pocket& pk, glm::vec2 p) {
    return (p.x - pk.centre.x) * pk.outward.x + (p.y - pk.centre.y) * pk.outward.y + pk.mouthSetback;
}

/// Whether a ball whose centre is at `p` has dropped into `pk`: past the
/// mouth line and over the hole, so the slate no longer carries it. A ball
/// short of either stays on the table (on the lip, or hanging in the jaws).
inline bool ballHasDropped(const Pocket& pk, glm::vec2 p) {
    const float dx = p.x - pk.centre.x, dy = p.y - pk.centre.y;
    return pastMouthLine(pk, p) > 0.0f && dx * dx + dy * dy < pk.holeRadius * pk.holeRadius;
}

/// Under each pocket a cup catches the falling ball: its floor's top face is
/// at this z...
inline constexpr float kPocketCupFloorZ = 1.0f;
/// ...it spans this half-size around the pocket centre in x and y...
inline constexpr float kPocketCupHalfSize = 0.55f;
/// ...and its walls under the table start at this z: further below the cloth
/// than the physics looks ahead for contacts (0.25), so a ball in play rolling
/// over a cup wall never feels it.
inline constexpr float kPocketCupWallTopZ = 0.35f;

// ---- Cushions -------------------------------------------------------------------
/// One cushion seen from the camera: a convex quad, points in order nose start,
/// nose end, back of the end jaw, back of the start jaw.
struct CushionOutline {
    std::array<glm::vec2, 4> points;
    glm::vec2 normal;  ///< unit normal of the nose, pointing into the table
};

namespace detail {
constexpr CushionOutline makeCushion(glm::vec2 start, glm::vec2 end, glm::vec2 intoTable,
                                     float startSetback, float endSetback) {
    const glm::vec2 d = end - start;
    const float len = d.x != 0.0f ? (d.x > 0.0f ? d.x : -d.x) : (d.y > 0.0f ? d.y : -d.y);
    const glm::vec2 t = d / len;  // nose lines are axis-aligned
    const glm::vec2 back = -intoTable * kCushionWidth;
    return CushionOutline{{{start, end, end + back + t * endSetback, start + back - t * startSetback}},
                          intoTable};
}
inline constexpr float kSideHalf = kSideMouth * 0.5f;
}  // namespace detail

/// The six cushions: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right,
/// 4 head (left), 5 foot (right).
inline constexpr std::array<CushionOutline, 6> kCushions{{
    detail::makeCushion({kHeadCushionX + kCornerJawOffset, kTopCushionY},
                        {kTableCentre.x - detail::kSideHalf, kTopCushionY}, {0.0f, -1.0f},
                        kCornerJawSetback, kSideJawSetback),
    detail::makeCushion({kTableCentre.x + detail::kSideHalf, kTopCushionY},
                        {kFootCushionX - kCornerJawOffset, kTopCushionY}, {0.0f, -1.0f},
                        kSideJawSetback, kCornerJawSetback),
    detail::makeCushion({kHeadCushionX + kCornerJawOffset, kBottomCushionY},
                        {kTableCentre.x - detail::kSideHalf, kBottomCushionY}, {0.0f, 1.0f},
                        kCornerJawSetback, kSideJawSetback),
    detail::makeCushion({kTableCentre.x + detail::kSideHalf, kBottomCushionY},
                        {kFootCushionX - kCornerJawOffset, kBottomCushionY}, {0.0f, 1.0f},
                        kSideJawSetback, kCornerJawSetback),
    detail::makeCushion({kHeadCushionX, kBottomCushionY + kCornerJawOffset},
                        {kHeadCushionX, kTopCushionY - kCornerJawOffset}, {1.0f, 0.0f},
                        kCornerJawSetback, kCornerJawSetback),
    detail::makeCushion({kFootCushionX, kBottomCushionY + kCornerJawOffset},
                        {kFootCushionX, kTopCushionY - kCornerJawOffset}, {-1.0f, 0.0f},
                        kCornerJawSetback, kCornerJawSetback),
}};

// ---- Ball-return trough -----------------------------------------------------------
// A potted ball is brought back at kTroughEntry, below the table plane (z > 0)
// under the foot rail. The trough floor is a plane tilted down towards +x and
// -y; the ball rolls out from under the rail to the outer wall and then down
// along it until it rests against the end stop or the balls already there, so
// the returned balls line up in a visible column right of the table.
inline constexpr glm::vec3 kTroughEntry{5.61f, 1.317f, 5.45f};
/// Floor height: z = kTroughEntry.z + R + 0.005 + kTroughSlopeX*(x - entry.x)
///                                           + kTroughSlopeY*(entry.y - y).
inline constexpr float kTroughSlopeX = 0.12f;
inline constexpr float kTroughSlopeY = 0.045f;
inline constexpr float kTroughFloorZAtEntry = kTroughEntry.z + kBallRadius + 0.005f;
/// Inner face of the outer wall; returned balls rest with centres at x = kTroughRowX.
inline constexpr float kTroughOuterWallX = 6.81f;
inline constexpr float kTroughRowX = kTroughOuterWallX - kBallRadius;
/// Inner face of the wall on the table side of the entry.
inline constexpr float kTroughInnerWallX = 5.30f;
/// Face of the end stop; the first returned ball rests at y = kTroughEndY + R.
inline constexpr float kTroughEndY = -4.60f;
/// Face of the wall behind the entry.
inline constexpr float kTroughTopY = 1.65f;

constexpr float troughFloorZ(float x, float y) {
    return kTroughFloorZAtEntry + kTroughSlopeX * (x - kTroughEntry.x) +
           kTroughSlopeY * (kTroughEntry.y - y);
}

}  // namespace bs::table
