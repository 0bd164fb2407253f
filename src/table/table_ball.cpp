/*
 * Turns physics callbacks on one ball into sounds, match facts and the ball's way off the table.
 * Contacts and pots write to the shared MatchState, with the shooter's device judging them and the
 * other device mostly counting. A pocket trigger sets pocketHolding_, dropIfOverHole tests the
 * position on entry and again before each physics step, and pot records the result once the ball
 * is in. From there dropOutOfPlay starts the fall and timed calls finish it: an object ball is
 * hidden and returned to the trough, the cue ball is deactivated.
 */
#include "table/table_ball.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "match/match_state.h"
#include "config/static_strings.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "table/table_geometry.h"
#include "table/shot_flow.h"
#include "table/ball_tag.h"

namespace bs {

namespace {
// Sum of the absolute components, a cheap measure of speed for volumes: (3, 4, 0) gives 7, not 5.
float manhattan(glm::vec3 v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

// Speed at which a potted ball leaves the table plane, towards +z (the pocket).
constexpr float kDropSpeed = 5.0f;
}  // namespace

TableBall::TableBall() = default;

void TableBall::Awake() {
    // clone() copies this list too, so it is emptied before the ball's own sources are gathered.
    // Their component order decides which sound each index plays.
    audioSources.clear();
    for (AudioSource* a : gameObject().getComponents<AudioSource>()) {
        audioSources.push_back(Ref<AudioSource>::from(a));
    }
    rigid = Ref<Rigidbody>::from(getComponent<Rigidbody>());
    meshRenderer = Ref<SphereRenderer>::from(getComponent<SphereRenderer>());
    if (meshRenderer) meshRenderer->sortingOrder = tableLayerSortingOrder;
}

// ---- every frame -------------------------------------------------------------

void TableBall::Update() {
    Rigidbody* rb = rigid.get();
    if (!rb) return;
    auto slow = [&] {
        const glm::vec3 v = rb->velocity();
        // The linear limit is compared with a squared speed: the default 0.005 means about 0.07
        // units per second.
        return glm::dot(v, v) < minVelocity && glm::length(rb->angularVelocity()) < minAngularVelocity;
    };
    if (ballActive && slow()) {
        rb->Sleep();
    }
    // Silences the rolling sound once the returned ball has slowed down; audioDisabled makes this
    // happen a single time.
    if (ballMoved && !audioDisabled && slow()) {
        if (audioSources.size() > 3 && audioSources[3]) audioSources[3]->Stop();
        audioDisabled = true;
    }
}

// ---- contacts ----------------------------------------------------------------

void TableBall::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject) return;
    MatchState& gm = MatchState::of(engine());
    const std::string& myTag = tag();
    const std::string& otherTag = collision.gameObject->tag();
    const bool meBall = isBallTag(myTag);
    const bool otherCushion = otherTag == kCushionTag;
    Rigidbody* rb = rigid.get();

    if (meBall && otherCushion && rb) {
        // A velocity of (4, -2, 0) gives 6 * 0.125 = 0.75.
        play(2, manhattan(rb->velocity()) * 0.125f);
    }
    // Cushion contacts before the cue ball has met an object ball are not counted.
    if (gm.firstBallTouched && meBall && otherCushion) {
        gm.ballTouchedBand += 1;
    }
    if (meBall && isBallTag(otherTag)) {
        if (ballActive && !audioSources.empty() && rb) {
            const float mine = manhattan(rb->velocity());
            const float theirs = collision.rigidbody ? manhattan(collision.rigidbody->velocity()) : 0.0f;
            // The slower ball sets the click: sums of 6 and 3 give 0.3. A partner without a body
            // counts as 0, which makes the click silent.
            play(0, std::min(mine, theirs) / 10.0f);
        }
        if (!ballActive && !ballInactivePlayedAudio) {
            // First knock in the return trough.
            ballInactivePlayedAudio = true;
            play(0, 0.6f);
        }
    }
    // Runs on the cue ball's own component on the shooter's device; the flag set below lets just
    // the first object ball through.
    if (myTag == kWhiteBallTag && isBallTag(otherTag) && otherTag != kWhiteBallTag && isShooter() &&
        !gm.firstBallTouched) {
        gm.firstBallTouched = true;
        if (auto n = ballNumberFromTag(otherTag)) {
            recordFirstContact(*n);
        } else {
            log::error("first contact with an unnumbered ball", otherTag);
        }
    }
    // Lists the object balls that reached a cushion, each tag once however often it bounces.
    if (myTag != kWhiteBallTag && meBall && otherCushion &&
        std::find(gm.ballTouchBeforeStrike.begin(), gm.ballTouchBeforeStrike.end(), myTag) ==
            gm.ballTouchBeforeStrike.end()) {
        gm.ballTouchBeforeStrike.push_back(myTag);
    }
}

void TableBall::recordFirstContact(int n) {
    MatchState& gm = MatchState::of(engine());
    ballNumber = n;
    if (!gm.playersHaveTypes) return;  // open table: no first-contact foul here
    // Seven balls make a full group, after which the eight becomes the ball to hit first.
    const bool groupCleared =
        (gm.ownSolids && gm.solidPotted >= 7) || (!gm.ownSolids && gm.stripedPotted >= 7);
    const std::string* foul = nullptr;
    if (groupCleared) {
        if (n != 8) foul = &StaticStrings::failedToHit8Ball;
    } else if (gm.ownSolids) {
        // The eight is a foul here too, since solids are still on the table; the striped branch
        // treats it the same way.
        if (n >= 8) foul = &StaticStrings::failedToHitSolid;
    } else {
        if (n <= 8) foul = &StaticStrings::failedToHitStriped;
    }
    if (foul) {
        gm.wasFault = true;
        gm.faultMessage = *foul;
    }
}

// ---- pockets -------------------------------------------------------------------

namespace {
/// The number of the pocket tagged `tag`, 0 when it is none of the six.
int pocketNumberOf(const std::string& tag) {
    if (!isPocketTag(tag)) return 0;
    for (const table::Pocket& p : table::kPockets)
        if (tag == pocketTag(p.number)) return p.number;
    return 0;
}
}  // namespace

void TableBall::OnTriggerEnter(Collider& other) {
    // The cue ball never sets potted, so dropIfOverHole tests ballActive as well.
    if (potted) return;
    const int number = pocketNumberOf(other.gameObject().tag());
    if (number == 0) return;
    pocketHolding_ = number;
    dropIfOverHole(number);
}

void TableBall::OnTriggerExit(Collider& other) {
    // Leaving a different pocket's trigger must not release the one being held. A trigger that is
    // no pocket yields 0, which matches only when nothing is held.
    if (pocketNumberOf(other.gameObject().tag()) == pocketHolding_) pocketHolding_ = 0;
}

void TableBall::FixedUpdate() {
    // Runs before each physics step, on the place the last step left.
    if (pocketHolding_ != 0) dropIfOverHole(pocketHolding_);
}

void TableBall::dropIfOverHole(int pocketNumber) {
    if (potted || !ballActive) {
        pocketHolding_ = 0;
        return;
    }
    Rigidbody* rb = rigid.get();
    const glm::vec3 at = rb ? rb->position() : transform().position();
    // The index is the pocket number less one, so kPockets must list the pockets in number order
    // starting at 1.
    if (!table::ballHasDropped(table::kPockets.at(static_cast<size_t>(pocketNumber - 1)), glm::vec2(at))) return;
    pocketHolding_ = 0;
    pot(pocketNumber);
}

void TableBall::pot(int pocketNumber) {
    const std::string pocket = pocketTag(pocketNumber);
    MatchState& gm = MatchState::of(engine());
    const std::string myTag = tag();
    const bool cueBall = myTag == kWhiteBallTag;
    // The cue ball stands in as 0; a tag without a number leaves the ball in play and records
    // nothing.
    std::optional<int> number = cueBall ? std::optional<int>(0) : ballNumberFromTag(myTag);
    if (!number) {
        log::error("pocket entry of an unnumbered ball", myTag);
        return;
    }
    const int n = *number;

    playAt(1);
    // A pot counts as a cushion contact as well.
    gm.ballTouchedBand += 1;

    // A legal eight further down adds iWon without clearing iLost, so both flags can be set after
    // one pot.
    if (!cueBall && !firstBallPot) {
        if (n == 8) {
            // The watching device is replaying the other's shot: its result
            // comes with the shooter's 19 or 20, not from this table.
            if (gm.offlineMode || isShooter()) gm.iLost = true;
        } else {
            firstBallPot = true;
            if (n > 7) gm.noTypesPottedStriped = true;
            else gm.noTypesPottedSolid = true;
        }
    }
    // Leaves before the group counting and before potted is set, so the same ball can come back
    // into play and be potted again.
    if (cueBall) {
        gm.wasFault = true;
        gm.faultMessage = StaticStrings::pottedCueBall;
        disableCueBall();
        return;
    }

    // The watching device keeps the group counts in step but sets no valid pot.
    if (!isShooter()) {
        countPotted(n);
    } else if (!gm.playersHaveTypes) {
        if (n == 8) {
            gm.iLost = true;
        } else {
            gm.validPotsCount += 1;
            gm.validPot = true;
            countPotted(n);
        }
    } else {
        // Read before this ball is counted: with six solids down, potting the seventh still takes
        // the solids branch, and the eight can win from the next pot on.
        const bool groupCleared =
            (gm.ownSolids && gm.solidPotted >= 7) || (!gm.ownSolids && gm.stripedPotted >= 7);
        const bool inCalledPocket = pocket == pocketTag(gm.calledPocketID);
        if (groupCleared) {
            if (n != 8) {
                countPotted(n);
            } else if (gm.callPocketBlack && !inCalledPocket) {
                gm.iLost = true;
            } else {
                gm.iWon = true;
            }
        } else if (gm.ownSolids) {
            if (n <= 7) {
                // With callPocketAll set, an own ball in another pocket still counts towards the
                // group but earns no valid pot.
                if (!(gm.callPocketAll && !inCalledPocket)) {
                    gm.validPotsCount += 1;
                    gm.validPot = true;
                }
                gm.solidPotted += 1;
            } else if (n == 8) {
                gm.iLost = true;
            } else {
                gm.stripedPotted += 1;
            }
        } else {
            if (n >= 9) {
                if (!(gm.callPocketAll && !inCalledPocket)) {
                    gm.validPotsCount += 1;
                    gm.validPot = true;
                }
                gm.stripedPotted += 1;
            } else if (n == 8) {
                gm.iLost = true;
            } else {
                gm.solidPotted += 1;
            }
        }
    }
    potted = true;
    disableBall(myTag);
}

void TableBall::countPotted(int n) {
    MatchState& gm = MatchState::of(engine());
    if (n <= 7) gm.solidPotted += 1;
    else if (n >= 9) gm.stripedPotted += 1;
}

bool TableBall::isShooter() const {
    // Kept once found, so contacts do not repeat the tag search; while there is no such object,
    // each call looks again and answers false.
    if (!cueBall_) cueBall_ = Ref<GameObject>::from(engine().findWithTag("WhiteBall"));
    GameObject* white = cueBall_.get();
    const ShotFlow* flow = white ? white->getComponent<ShotFlow>() : nullptr;
    return flow && flow->isShooter();
}

// ---- leaving play -----------------------------------------------------------------

void TableBall::dropOutOfPlay() {
    // Takes the ball out of the rest check and stops Update from putting it to sleep in mid-fall.
    ballActive = false;
    Rigidbody* rb = rigid.get();
    if (!rb) return;
    // A frozen z, as the cue ball gets on a re-spot, would block the drop along z.
    rb->constraints = RigidbodyConstraints::None;
    const glm::vec3 v = rb->velocity();
    rb->setVelocity({v.x, v.y, kDropSpeed});
}

void TableBall::disableBall(std::string_view ballTagText) {
    // The eight is not reported to the listener, which may also be unset.
    if (auto n = ballNumberFromTag(ballTagText); n && *n >= 1 && *n != 8) {
        if (onLeftPlay) onLeftPlay(*n);
    }
    if (auto* sphere = getComponent<SphereCollider>()) sphere->material = material;
    dropOutOfPlay();
    after(1.0f, [this] { hideBall(); });
    after(3.5f, [this] { returnToTrough(); });
}

void TableBall::disableCueBall() {
    dropOutOfPlay();
    after(1.0f, [this] { deactivateCueBall(); });
}

void TableBall::deactivateCueBall() { gameObject().setActive(false); }

void TableBall::hideBall() {
    if (meshRenderer) meshRenderer->setEnabled(false);
}

void TableBall::returnToTrough() {
    // messageTime is shared by all balls through MatchState. If the last return was 0.5 s ago,
    // this ball waits another 1.5 s.
    const float elapsed = time().time - MatchState::of(engine()).messageTime;
    if (elapsed > 2.0f) {
        moveToTroughEntry();
        return;
    }
    // Returns come at least 2 s apart: wait out the rest of the gap.
    const float wait = 2.0f - elapsed;
    // The ball and the delay are parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    StartCoroutine([](TableBall* self, float seconds) -> Routine {
        co_await WaitForSeconds{seconds};
        self->moveToTroughEntry();
    }(this, wait));
}

void TableBall::moveToTroughEntry() {
    playAt(3);
    if (Rigidbody* rb = rigid.get()) {
        rb->Sleep();
        rb->setPosition(table::kTroughEntry);
        // Sleeping only stops the fall; from the entry the ball must roll
        // down the trough under gravity.
        rb->WakeUp();
    } else {
        transform().setPosition(table::kTroughEntry);
    }
    // Undoes hideBall, now that the ball is at the trough entry.
    if (meshRenderer) meshRenderer->setEnabled(true);
    MatchState::of(engine()).messageTime = time().time;
    // The delay gives the ball time to pick up speed; otherwise Update could take its standing
    // start for the end of the roll and stop the sound.
    after(1.0f, [this] { ballMoved = true; });
}

// ---- sounds -------------------------------------------------------------------------

void TableBall::play(std::size_t index, float volume) {
    if (index >= audioSources.size() || !audioSources[index]) return;
    AudioSource* a = audioSources[index].get();
    a->volume = volume;
    a->Play();
}

void TableBall::playAt(std::size_t index) {
    if (index >= audioSources.size() || !audioSources[index]) return;
    // Unlike play, this leaves the source's volume as it is.
    audioSources[index]->Play();
}

}  // namespace bs
