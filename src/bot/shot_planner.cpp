#include "bot/shot_planner.h"

#include <algorithm>
#include <cmath>

#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/physics/ball_dynamics.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_system.h"
#include "table/table_geometry.h"

namespace bs::bot {

namespace {

using table::kBallRadius;
constexpr float kR = kBallRadius;
constexpr float kPi = 3.14159265358979f;

// Where a ball's centre can be: inside the cushion noses by one radius.
constexpr float kMinX = table::kHeadCushionX + kR;
constexpr float kMaxX = table::kFootCushionX - kR;
constexpr float kMinY = table::kBottomCushionY + kR;
constexpr float kMaxY = table::kTopCushionY - kR;

/// A ball heading into pocket `p` drops once its centre is this close to the
/// pocket's centre: over the hole (for a side pocket the mouth line, 0.32 out,
/// binds only on a ball coming straight in, and then only 0.02 sooner).
float dropDistance(const table::Pocket& p) { return p.holeRadius; }
/// Points across a pocket's mouth the object ball may be sent to (world,
/// sideways from the pocket's centre): a ball close to a cushion goes in
/// along it, not at the centre.
constexpr float kMouthOffsets[] = {0.0f, 0.12f, -0.12f, 0.22f, -0.22f};
/// A placed cue ball keeps this much room to every object ball (the drag
/// refuses 0.38).
constexpr float kPlacementClearance = 0.46f;

float deg(float rad) { return rad * 180.0f / kPi; }
float rad(float d) { return d * kPi / 180.0f; }
float len(glm::vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
glm::vec2 unit(glm::vec2 v) {
    const float l = len(v);
    return l > 1e-6f ? v / l : glm::vec2(0.0f);
}
float dot2(glm::vec2 a, glm::vec2 b) { return a.x * b.x + a.y * b.y; }
glm::vec2 rotate(glm::vec2 v, float degrees) {
    const float c = std::cos(rad(degrees)), s = std::sin(rad(degrees));
    return glm::vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}
float segmentDistance(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float l2 = dot2(ab, ab);
    const float t = l2 > 1e-9f ? std::clamp(dot2(p - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
    return len(p - (a + ab * t));
}
bool insideCloth(glm::vec2 p, float slack = 0.0f) {
    return p.x >= kMinX - slack && p.x <= kMaxX + slack && p.y >= kMinY - slack && p.y <= kMaxY + slack;
}

/// Unit direction out of the table through pocket `p`'s mouth.
glm::vec2 mouthDirection(const table::Pocket& p) {
    if (p.kind == table::PocketKind::Side) return glm::vec2(0.0f, p.centre.y > table::kTableCentre.y ? 1.0f : -1.0f);
    return unit(glm::vec2(p.centre.x > table::kTableCentre.x ? 1.0f : -1.0f,
                          p.centre.y > table::kTableCentre.y ? 1.0f : -1.0f));
}

/// Distance along `dir` from `p` (inside the cloth) to the box a ball's centre
/// stays in: how far an object ball rolls before it meets a cushion.
float distanceToCushion(glm::vec2 p, glm::vec2 dir) {
    float best = 1e9f;
    if (dir.x > 1e-6f) best = std::min(best, (kMaxX - p.x) / dir.x);
    if (dir.x < -1e-6f) best = std::min(best, (kMinX - p.x) / dir.x);
    if (dir.y > 1e-6f) best = std::min(best, (kMaxY - p.y) / dir.y);
    if (dir.y < -1e-6f) best = std::min(best, (kMinY - p.y) / dir.y);
    return std::max(best, 0.0f);
}

/// Where a ball rolling `distance` from `p` along `dir` stops, folding the
/// path back at the cushions (no loss at the cushion: a rough guess only).
glm::vec2 foldedRoll(glm::vec2 p, glm::vec2 dir, float distance) {
    glm::vec2 q = p + dir * distance;
    for (int i = 0; i < 4; ++i) {
        if (q.x > kMaxX) q.x = 2.0f * kMaxX - q.x;
        if (q.x < kMinX) q.x = 2.0f * kMinX - q.x;
        if (q.y > kMaxY) q.y = 2.0f * kMaxY - q.y;
        if (q.y < kMinY) q.y = 2.0f * kMinY - q.y;
    }
    q.x = std::clamp(q.x, kMinX, kMaxX);
    q.y = std::clamp(q.y, kMinY, kMaxY);
    return q;
}

bool pathNearPocket(glm::vec2 a, glm::vec2 b) {
    for (const auto& p : table::kPockets)
        if (segmentDistance(p.centre, a, b) < dropDistance(p) + 0.05f) return true;
    return false;
}

float signedAngle(glm::vec2 from, glm::vec2 to) {
    return std::atan2(from.x * to.y - from.y * to.x, dot2(from, to));
}

/// The cue ball struck at its centre along `dir` at `speed` (units/s), run
/// over the cloth until it has travelled `travel`: its state at the contact
/// (nothing if it stops short).
std::optional<physics::BallState> cueBallAt(glm::vec2 dir, float speed, float travel,
                                            const physics::PhysicsSettings& s) {
    physics::BallState b;
    b.mass = table::kBallMass;
    b.radius = kR;
    b.v = glm::vec3(dir * speed, 0.0f);
    constexpr float kDt = 0.001f;
    float gone = 0.0f;
    for (int i = 0; i < 60000 && gone < travel; ++i) {
        gone += len(glm::vec2(b.v)) * kDt;
        physics::clothStep(b, s, kDt);
        if (dot2(glm::vec2(b.v), glm::vec2(b.v)) < 1e-6f) return std::nullopt;
    }
    return b;
}

/// Where the object ball goes when the cue ball in state `cue` meets it
/// along `normal` (unit, cue-ball centre to object-ball centre): along the
/// normal turned by the throw of the balls' friction.
glm::vec2 objectBallDirection(physics::BallState cue, glm::vec2 normal, const physics::PhysicsSettings& s) {
    physics::BallState object;
    object.mass = cue.mass;
    object.radius = cue.radius;
    physics::ballBallImpact(cue, object, glm::vec3(normal, 0.0f), s);
    const glm::vec2 out = unit(glm::vec2(object.v));
    return out == glm::vec2(0.0f) ? normal : out;
}

}  // namespace

ShotPlanner::ShotPlanner(Engine& engine, BotSkill skill) : engine_(engine), skill_(skill) {}

int ShotPlanner::stepsForSpeed(float speed) {
    return std::clamp(static_cast<int>(std::ceil(speed / kSpeedPerStep)), 1, 50);
}

int ShotPlanner::stepsFor(float cueTravel, float objectTravel, float cutDegrees) {
    // Pace to spare at the pocket: a ball that arrives slowly dies on the lip
    // or in the jaws (it drops only once its centre is over the hole), and
    // the cloth is not perfectly even. Tuned on the level-3 pot rate of
    // headless matches (margin 0.7 and factor 1.3 date from when fast balls
    // still slid under a spin cap).
    constexpr float kObjectMargin = 1.0f;
    constexpr float kSpeedFactor = 1.45f;
    const float objectSpeed = std::sqrt(2.0f * kRollingDecel * (std::max(objectTravel, 0.0f) + kObjectMargin));
    const float transfer = std::max(std::cos(rad(cutDegrees)), 0.2f) * 0.93f;
    const float contactSpeed = objectSpeed / transfer;
    const float speed = std::sqrt(contactSpeed * contactSpeed + 2.0f * kRollingDecel * std::max(cueTravel, 0.0f));
    return stepsForSpeed(speed * kSpeedFactor);
}

float ShotPlanner::sweepTo(glm::vec2 from, glm::vec2 dir, float distance, const GameObject* expected) const {
    const GameObject* cueBall = engine_.findWithTag("WhiteBall");
    const int mask = (1 << table::kBallLayer) | (1 << table::kCushionLayer);
    auto& physics = physics::get(engine_);
    float travelled = 0.0f;
    for (int i = 0; i < 6; ++i) {
        const float remaining = distance - travelled;
        if (remaining <= 0.0f) break;
        const glm::vec3 origin(from + dir * travelled, table::kBallZ);
        physics::RaycastHit hit;
        // A hair under a ball's radius, so a lane that only grazes counts as free.
        if (!physics.SphereCast(origin, kR * 0.98f, glm::vec3(dir, 0.0f), hit, remaining, mask)) break;
        const float at = travelled + hit.distance;
        if (hit.gameObject && hit.gameObject == cueBall) {
            // The cue ball will have left: look past it.
            travelled = at + 0.02f;
            continue;
        }
        if (expected && hit.gameObject == expected) return at;
        return -1.0f;
    }
    return expected ? -1.0f : distance;
}

bool ShotPlanner::laneClear(const TableView& t, glm::vec2 a, glm::vec2 b, int ignoreA, int ignoreB) const {
    for (const auto& ball : t.objectBalls) {
        if (ball.number == ignoreA || ball.number == ignoreB) continue;
        if (segmentDistance(ball.position, a, b) < 2.0f * kR - 0.002f) return false;
    }
    return true;
}

bool ShotPlanner::spotIsFree(const TableView& t, glm::vec2 p) const {
    if (p.x < table::kDragMinX || p.x > table::kDragMaxX || p.y < table::kDragMinY || p.y > table::kDragMaxY)
        return false;
    if (t.breakShot && p.x > table::kHeadStringX) return false;
    for (const auto& ball : t.objectBalls)
        if (len(ball.position - p) < kPlacementClearance) return false;
    return true;
}

std::optional<ShotPlanner::Candidate> ShotPlanner::evaluatePot(const TableView& t, glm::vec2 cue,
                                                               const BallOnTable& ball, int pocketIndex,
                                                               float mouthOffset) const {
    const table::Pocket& pocket = table::kPockets[static_cast<size_t>(pocketIndex)];
    const glm::vec2 mouth = mouthDirection(pocket);
    const glm::vec2 target = pocket.centre + glm::vec2(-mouth.y, mouth.x) * mouthOffset;
    const glm::vec2 toPocket = target - ball.position;
    const float objectTravel = len(toPocket);
    if (objectTravel < 1e-3f) return std::nullopt;
    const glm::vec2 u = toPocket / objectTravel;

    // The mouth takes balls only from the front.
    const float offMouth = deg(std::acos(std::clamp(dot2(u, mouth), -1.0f, 1.0f)));
    const bool side = pocket.kind == table::PocketKind::Side;
    if (offMouth > (side ? 55.0f : 60.0f)) return std::nullopt;

    const glm::vec2 ghost = ball.position - u * (2.0f * kR);
    if (!insideCloth(ghost, 0.01f)) return std::nullopt;
    const glm::vec2 toGhost = ghost - cue;
    const float cueTravel = len(toGhost);
    if (cueTravel < 0.01f) return std::nullopt;
    const glm::vec2 dir = toGhost / cueTravel;
    const float cut = deg(std::acos(std::clamp(dot2(dir, u), -1.0f, 1.0f)));
    if (cut > skill_.maxCutDegrees) return std::nullopt;

    if (!laneClear(t, cue, ghost, ball.number, -1)) return std::nullopt;
    if (!laneClear(t, ball.position, target - u * dropDistance(pocket), ball.number, -1)) return std::nullopt;

    // Chance of the pot: the pocket forgives an object-ball angle of alpha;
    // an aim error of d at the cue turns the object ball by about
    // d * cueTravel / (2R cos cut), so the cue may be off by this much.
    const float halfWidth =
        std::max((side ? 0.17f : 0.22f) * std::max(0.3f, std::cos(rad(offMouth))) - std::fabs(mouthOffset) * 0.5f, 0.03f);
    const float alpha = std::atan(halfWidth / objectTravel);
    const float tolerance = alpha * 2.0f * kR * std::cos(rad(cut)) / cueTravel;
    const float sigma = rad(skill_.aimNoiseDegrees + 0.15f);
    float chance = std::erf(tolerance / (sigma * std::sqrt(2.0f)));
    // Long shots lose pace control and suffer from the cloth.
    chance /= 1.0f + 0.02f * (cueTravel + objectTravel);

    Candidate c;
    c.ball = ball.number;
    c.pocket = pocket.number;
    c.cue = cue;
    c.ghost = ghost;
    c.toPocket = u;
    c.cut = cut;
    c.cueTravel = cueTravel;
    c.objectTravel = objectTravel;
    c.chance = chance;
    c.score = chance;
    return c;
}

float ShotPlanner::leaveValue(const TableView& t, const Candidate& c) const {
    // Where the cue ball goes after the contact: along the tangent line for a
    // cut, a short follow for a straight shot.
    const float speed = stepsFor(c.cueTravel, c.objectTravel, c.cut) * kSpeedPerStep;
    const float contact = std::sqrt(std::max(speed * speed - 2.0f * kRollingDecel * c.cueTravel, 0.0f));
    const glm::vec2 dir = unit(c.ghost - c.cue);
    glm::vec2 rest;
    if (c.cut > 8.0f) {
        const glm::vec2 tangent = unit(dir - c.toPocket * dot2(dir, c.toPocket));
        const float after = contact * std::sin(rad(c.cut));
        rest = foldedRoll(c.ghost, tangent, after * after / (2.0f * kRollingDecel) * 0.7f);
    } else {
        const float after = contact * 0.3f;
        rest = foldedRoll(c.ghost, c.toPocket, after * after / (2.0f * kRollingDecel));
    }
    if (pathNearPocket(c.ghost, rest) && !(skill_.usesSpin && c.cut <= 12.0f)) return -1.0f;

    // The table after the pot, and the best pot from where the cue ball stops.
    TableView next = t;
    next.objectBalls.erase(std::remove_if(next.objectBalls.begin(), next.objectBalls.end(),
                                          [&](const BallOnTable& b) { return b.number == c.ball; }),
                           next.objectBalls.end());
    std::vector<int> targets;
    if (c.ball == 8) return 1.0f;
    const bool solids = t.openTable ? c.ball < 8 : (t.legalTargets.front() < 8);
    for (const auto& b : next.objectBalls)
        if (b.number != 8 && (b.number < 8) == solids) targets.push_back(b.number);
    if (targets.empty()) targets.push_back(8);
    float best = 0.0f;
    for (int n : targets) {
        const BallOnTable* b = next.ball(n);
        if (!b) continue;
        for (int p = 0; p < 6; ++p)
            for (float off : kMouthOffsets)
                if (auto cand = evaluatePot(next, rest, *b, p, off)) best = std::max(best, cand->chance);
    }
    return best;
}

std::vector<ShotPlanner::Candidate> ShotPlanner::potCandidates(const TableView& t, glm::vec2 cue,
                                                               bool lookAhead) const {
    std::vector<Candidate> out;
    for (int n : t.legalTargets) {
        const BallOnTable* b = t.ball(n);
        if (!b) continue;
        for (int p = 0; p < 6; ++p)
        for (float off : kMouthOffsets) {
            auto c = evaluatePot(t, cue, *b, p, off);
            if (!c) continue;
            if (lookAhead) {
                const float leave = leaveValue(t, *c);
                c->score = leave < 0.0f ? c->chance * 0.4f : c->chance * (1.0f + skill_.positionWeight * leave);
            }
            out.push_back(*c);
        }
    }
    std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return out;
}

bool ShotPlanner::verify(const TableView& t, const Candidate& c) const {
    const BallOnTable* ball = t.ball(c.ball);
    if (!ball) return false;
    const glm::vec2 dir = unit(c.ghost - c.cue);
    const float met = sweepTo(c.cue, dir, c.cueTravel + 0.3f, ball->object);
    if (met < 0.0f || std::fabs(met - c.cueTravel) > 0.05f) return false;
    const float lane = std::max(c.objectTravel - dropDistance(table::kPockets[static_cast<size_t>(c.pocket - 1)]), 0.05f);
    return sweepTo(ball->position, c.toPocket, lane, nullptr) >= 0.0f;
}

glm::vec2 ShotPlanner::throwCorrectedGhost(const Candidate& c, int steps, bool stunned) const {
    const physics::PhysicsSettings& s = physics::get(engine_).system().world().settings();
    const glm::vec2 object = c.ghost + c.toPocket * (2.0f * kR);
    glm::vec2 normal = c.toPocket;
    glm::vec2 ghost = c.ghost;
    // The friction between the balls throws the object ball off the line of
    // centres, towards the cue ball's path (most on slow cuts): turn the
    // line of centres until the object ball leaves along toPocket.
    for (int i = 0; i < 3; ++i) {
        const glm::vec2 g = object - normal * (2.0f * kR);
        const float travel = len(g - c.cue);
        if (travel < 0.01f) break;
        const glm::vec2 dir = (g - c.cue) / travel;
        auto cue = cueBallAt(dir, static_cast<float>(steps) * kSpeedPerStep, travel, s);
        if (!cue) break;
        if (stunned) cue->w = glm::vec3(0.0f);
        const glm::vec2 out = objectBallDirection(*cue, normal, s);
        normal = rotate(normal, deg(signedAngle(out, c.toPocket)));
        ghost = object - normal * (2.0f * kR);
    }
    return ghost;
}

ShotPlan ShotPlanner::potPlan(const TableView&, const Candidate& c) const {
    ShotPlan plan;
    plan.kind = ShotKind::Pot;
    plan.cueBallSpot = c.cue;
    plan.steps = stepsFor(c.cueTravel, c.objectTravel, c.cut);
    const bool draw = skill_.usesSpin && c.cut <= 12.0f;
    plan.aimPoint = throwCorrectedGhost(c, plan.steps, draw);
    plan.targetBall = c.ball;
    plan.pocket = c.pocket;
    plan.cutDegrees = c.cut;
    plan.score = c.chance;
    // A straight shot would follow the object ball in: hold the cue ball back.
    if (skill_.usesSpin && c.cut <= 12.0f) plan.spin = glm::vec2(0.0f, -0.6f);
    return plan;
}

std::optional<ShotPlan> ShotPlanner::choosePot(const TableView& t, glm::vec2 cue, Random& random) const {
    const auto cands = potCandidates(t, cue, skill_.positionWeight > 0.0f);
    std::vector<const Candidate*> good;
    int checked = 0;
    for (const auto& c : cands) {
        if (c.chance < 0.04f || checked >= 24) break;
        ++checked;
        if (!verify(t, c)) continue;
        good.push_back(&c);
        if (static_cast<int>(good.size()) >= skill_.shotChoices) break;
    }
    if (good.empty()) return std::nullopt;
    const Candidate* pick = good[static_cast<size_t>(random.range(0, static_cast<int>(good.size())))];
    return potPlan(t, *pick);
}

std::optional<ShotPlan> ShotPlanner::chooseBallInHand(const TableView& t, Random& random) const {
    std::vector<Candidate> cands;
    static constexpr float kCuts[] = {0.0f, 10.0f, -10.0f, 20.0f, -20.0f, 30.0f, -30.0f};
    static constexpr float kBacks[] = {0.9f, 1.5f, 2.3f};
    for (int n : t.legalTargets) {
        const BallOnTable* b = t.ball(n);
        if (!b) continue;
        for (int p = 0; p < 6; ++p) {
            const table::Pocket& pocket = table::kPockets[static_cast<size_t>(p)];
            const glm::vec2 u = unit(pocket.centre - b->position);
            const glm::vec2 ghost = b->position - u * (2.0f * kR);
            for (float cut : kCuts) {
                for (float back : kBacks) {
                    const glm::vec2 spot = ghost - rotate(u, cut) * back;
                    if (!spotIsFree(t, spot)) continue;
                    auto c = evaluatePot(t, spot, *b, p, 0.0f);
                    if (!c) continue;
                    if (skill_.positionWeight > 0.0f) {
                        const float leave = leaveValue(t, *c);
                        c->score = leave < 0.0f ? c->chance * 0.4f : c->chance * (1.0f + skill_.positionWeight * leave);
                    }
                    cands.push_back(*c);
                }
            }
        }
    }
    std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<const Candidate*> good;
    int checked = 0;
    for (const auto& c : cands) {
        if (checked++ >= 16) break;
        if (!verify(t, c)) continue;
        good.push_back(&c);
        if (static_cast<int>(good.size()) >= skill_.shotChoices) break;
    }
    if (good.empty()) return std::nullopt;
    const Candidate* pick = good[static_cast<size_t>(random.range(0, static_cast<int>(good.size())))];
    ShotPlan plan = potPlan(t, *pick);
    plan.moveCueBall = true;
    return plan;
}

std::optional<ShotPlan> ShotPlanner::chooseSafety(const TableView& t, glm::vec2 cue) const {
    std::optional<ShotPlan> best;
    float bestDistance = 1e9f;
    for (int n : t.legalTargets) {
        const BallOnTable* b = t.ball(n);
        if (!b) continue;
        const glm::vec2 dir = unit(b->position - cue);
        const float distance = len(b->position - cue);
        if (distance >= bestDistance) continue;
        const float met = sweepTo(cue, dir, distance + 0.2f, b->object);
        if (met < 0.0f) continue;
        // Full on: the object ball must reach a cushion, or the shot fouls.
        const float toCushion = distanceToCushion(b->position, dir);
        ShotPlan plan;
        plan.kind = ShotKind::Safety;
        plan.cueBallSpot = cue;
        plan.aimPoint = cue + dir * met;
        plan.steps = stepsFor(met, toCushion + 0.5f, 0.0f);
        plan.targetBall = n;
        plan.score = 0.0f;
        best = plan;
        bestDistance = distance;
    }
    return best;
}

std::optional<ShotPlan> ShotPlanner::chooseKick(const TableView& t, glm::vec2 cue) const {
    std::optional<ShotPlan> best;
    float bestTravel = 1e9f;
    struct Rail {
        bool vertical;  // a line x = at (else y = at)
        float at;
    };
    const Rail rails[] = {{true, kMinX}, {true, kMaxX}, {false, kMinY}, {false, kMaxY}};
    for (int n : t.legalTargets) {
        const BallOnTable* b = t.ball(n);
        if (!b) continue;
        for (const Rail& r : rails) {
            glm::vec2 mirror = b->position;
            if (r.vertical) mirror.x = 2.0f * r.at - mirror.x;
            else mirror.y = 2.0f * r.at - mirror.y;
            const glm::vec2 dir = unit(mirror - cue);
            const float along = r.vertical ? dir.x : dir.y;
            if (std::fabs(along) < 1e-3f) continue;
            const float s = ((r.vertical ? r.at - cue.x : r.at - cue.y)) / along;
            if (s <= 0.0f) continue;
            const glm::vec2 bounce = cue + dir * s;
            // Keep the bounce off the pocket mouths.
            bool nearMouth = false;
            for (const auto& p : table::kPockets)
                if (len(p.centre - bounce) < 0.8f) nearMouth = true;
            if (nearMouth) continue;
            const float travel = s + len(b->position - bounce);
            if (travel >= bestTravel) continue;
            if (sweepTo(cue, dir, s - 0.05f, nullptr) < 0.0f) continue;
            const glm::vec2 dir2 = unit(b->position - bounce);
            if (sweepTo(bounce + dir2 * 0.03f, dir2, len(b->position - bounce) + 0.2f, b->object) < 0.0f) continue;
            ShotPlan plan;
            plan.kind = ShotKind::Kick;
            plan.cueBallSpot = cue;
            plan.aimPoint = bounce;
            plan.steps = std::min(50, stepsFor(travel, 1.0f, 0.0f) + 1);
            plan.targetBall = n;
            best = plan;
            bestTravel = travel;
        }
    }
    return best;
}

ShotPlan ShotPlanner::blindShot(const TableView& t, glm::vec2 cue) const {
    ShotPlan plan;
    plan.kind = ShotKind::Blind;
    plan.cueBallSpot = cue;
    plan.aimPoint = cue + glm::vec2(1.0f, 0.0f);
    float bestDistance = 1e9f;
    for (int n : t.legalTargets) {
        const BallOnTable* b = t.ball(n);
        if (!b || len(b->position - cue) >= bestDistance) continue;
        bestDistance = len(b->position - cue);
        plan.aimPoint = b->position;
        plan.targetBall = n;
    }
    plan.steps = 5;
    return plan;
}

ShotPlan ShotPlanner::planBreak(const TableView& t, Random& random) const {
    // The apex ball is the one nearest the foot spot.
    const BallOnTable* apex = nullptr;
    for (const auto& b : t.objectBalls)
        if (!apex || len(b.position - table::kFootSpot) < len(apex->position - table::kFootSpot)) apex = &b;
    ShotPlan plan;
    plan.kind = ShotKind::Break;
    plan.cueBallSpot = t.cue.position;
    if (t.ballInHand) {
        // Somewhere in the kitchen, on or near the long axis.
        const glm::vec2 want(table::kHeadStringX - 0.9f, table::kRespotLineY + random.range(-0.5f, 0.5f));
        if (spotIsFree(t, want) && len(want - t.cue.position) > 0.05f) {
            plan.moveCueBall = true;
            plan.cueBallSpot = want;
        }
    }
    if (!apex) {
        plan.aimPoint = plan.cueBallSpot + glm::vec2(1.0f, 0.0f);
        plan.steps = 10;
        return plan;
    }
    const glm::vec2 dir = unit(apex->position - plan.cueBallSpot);
    plan.aimPoint = apex->position - dir * (2.0f * kR);
    plan.targetBall = apex->number;
    plan.steps = skill_.level >= 2 ? 50 : 40 + random.range(0, 11);
    return plan;
}

ShotPlan ShotPlanner::plan(const TableView& t, Random& random) const {
    if (t.breakShot) return planBreak(t, random);
    if (t.ballInHand) {
        if (auto p = chooseBallInHand(t, random)) return *p;
    }
    if (auto p = choosePot(t, t.cue.position, random)) return *p;
    if (auto p = chooseSafety(t, t.cue.position)) return *p;
    if (auto p = chooseKick(t, t.cue.position)) return *p;
    return blindShot(t, t.cue.position);
}

}  // namespace bs::bot
