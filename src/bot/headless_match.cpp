/*
 * Plays whole matches between two computer players in a headless engine and boils each down to
 * counters and a JSON line. A match gets its own engine: the match state is reset, physics
 * installed, the scene loaded, and then the players are seated, in that order. The frame loop
 * watches the match state and cue controller from outside: a strike opens a record, resting balls
 * fill it, and the end of the shot turns it into foul and pot counts. A winner, a stall or the
 * time cap ends the loop.
 */
#include "bot/headless_match.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "bot/computer_player.h"
#include "bot/computer_seats.h"
#include "match/match_state.h"
#include "match/match_event_sender.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"
#include "scenes/scenes.h"
#include "shot/cue_controller.h"

namespace bs {

namespace {

// Handed to runFrame as a fixed step instead of being measured from a clock, so the machine's
// speed does not change the step.
constexpr float kFrame = 1.0f / 60.0f;

// The + 1 matters for seed 0, match 0: the mixing steps map zero to zero, so without it that match
// would get seed 0. Overflow simply wraps, as the arithmetic is unsigned.
std::uint64_t mixSeed(std::uint64_t seed, int index) {
    // splitmix64 of the pair, so neighbouring matches get unrelated seeds.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(index + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

/// The menu's part of a local match: a fresh match state, offline, this
/// device breaks; then the table whose rules are to be played.
void prepareMatchState(Engine& engine, int table) {
    MatchState& gm = MatchState::of(engine);
    Profile& me = Profile::of(engine);
    // Reset comes first, so that it cannot undo the offline, room owner and table values set
    // below.
    gm.resetAllData();
    gm.iWon = gm.iLost = false;
    gm.calledPocket = false;
    gm.calledPocketID = 0;
    gm.noTypesPottedSolid = gm.noTypesPottedStriped = false;
    gm.offlineMode = true;
    gm.roomOwner = true;
    gm.tableNumber = table;
    me.cueIndex = gm.opponentCueIndex = 0;
    me.cuePower = me.cueAim = me.cueTime = gm.opponentCueTime = 0;
    gm.initPositions.clear();
    gm.receivedInitPositions = false;
    gm.eventSender.reset();
}

/// The facts a finished shot is judged on, as they stand once the balls rest.
struct ShotFacts {
    bool valid = false;
    bool breakShot = false;
    bool validPot = false;
    bool firstBallTouched = false;
    int ballTouchedBand = 0;
    size_t breakCushions = 0;
    bool messageFoul = false;
    std::string message;

    // A fault message decides first. A break without a valid pot needs at least 4 cushion entries:
    // 3 is a foul, 4 is not. On later shots a valid pot is no excuse, since a ball must be touched
    // and ballTouchedBand be above 0. Facts never filled in count as no foul.
    bool foul() const {
        if (!valid) return false;
        if (messageFoul) return true;
        if (breakShot) return !validPot && breakCushions <= 3;
        return !firstBallTouched || ballTouchedBand == 0;
    }
};

/// A scratch folder for the engine's stores, removed with the run.
class ScratchDir {
public:
    // The process id keeps runs going on at the same time in separate folders. The error_code
    // overloads report a filesystem failure without throwing, and the code is dropped.
    ScratchDir() {
        std::error_code ec;
        path_ = std::filesystem::temp_directory_path(ec) /
                ("breakshot-bots-" + std::to_string(static_cast<long long>(::getpid())));
        std::filesystem::create_directories(path_, ec);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

BotMatchResult playOfflineBotMatch(const BotMatchSettings& s, int index) {
    // Static, so the folder is made on the first match, shared by later ones and removed at normal
    // process exit.
    static ScratchDir scratch;
    EngineSettings es;
    es.headless = true;
    es.randomSeed = mixSeed(s.seed, index);
    es.dataDir = scratch.path();
    Engine engine(es);
    prepareMatchState(engine, s.table);
    MatchState& gm = MatchState::of(engine);
    physics::install(engine, physics::PhysicsSettings{});
    scenes::registerGameScenes(engine);
    engine.loadScene("GameScene");
    auto& p1 = bot::seatComputerPlayer(engine, s.level1, {1}, "ComputerPlayer1");
    auto& p2 = bot::seatComputerPlayer(engine, s.level2, {2}, "ComputerPlayer2");
    p1.trace = p2.trace = s.trace;

    BotMatchResult r;
    int shooter = 1;
    int lastTurn = gm.offlinePlayerTurn;
    bool shotRunning = false;
    bool adjudicating = false;
    ShotFacts facts;

    // The banner also counts as an end, because it can be up while neither flag is set.
    auto over = [&](const CueController* cc) {
        if (gm.iWon || gm.iLost) return true;
        const GameObject* banner = cc ? cc->youWonMessage.get() : nullptr;
        return banner && banner->activeSelf();
    };

    Ref<CueController> cueController;
    double lastStrike = 0.0;
    while (engine.time().time < s.capSeconds) {
        // lastStrike starts at 0, so the opening break must come within stallSeconds too.
        if (engine.time().time - lastStrike > s.stallSeconds) {
            r.stalled = true;
            log::warn("bot match stalled: no strike for this many seconds", s.stallSeconds);
            break;
        }
        engine.runFrame(kFrame);
        if (!cueController) cueController = Ref<CueController>::from(engine.findObjectOfType<CueController>());
        CueController* cc = cueController.get();
        if (!cc) continue;

        // shotRunning makes this fire once per strike. The shooter is noted now because
        // offlinePlayerTurn may already name the other player when the shot is judged.
        if (cc->shotInPlay() && !shotRunning) {
            shotRunning = true;
            adjudicating = true;
            ++r.shots;
            lastStrike = engine.time().time;
            shooter = gm.offlinePlayerTurn;
            facts = ShotFacts{};
        }
        // Taken again on each frame in which the balls rest but the shot is still in play, so the
        // last sample before the shot ends is the one judged.
        if (adjudicating && cc->shotInPlay() && cc->allBallsAtRest()) {
            facts.valid = true;
            facts.breakShot = !gm.ballsStruck;
            facts.validPot = gm.validPot;
            facts.firstBallTouched = gm.firstBallTouched;
            facts.ballTouchedBand = gm.ballTouchedBand;
            facts.breakCushions = gm.ballTouchBeforeStrike.size();
            facts.messageFoul = !gm.faultMessage.empty();
            facts.message = gm.faultMessage;
        }
        bool judgedNow = false;
        if (adjudicating && !cc->shotInPlay()) {
            adjudicating = false;
            judgedNow = true;
            if (facts.foul()) ++r.fouls;
            // Looks up the plan by who struck, not by whose turn it is now. A pot counts as made
            // on any valid pot, whether or not it was the ball planned.
            const bot::ComputerPlayer& who = shooter == 1 ? p1 : p2;
            if (who.currentPlan().kind == bot::ShotKind::Pot) {
                ++r.potAttempts;
                if (facts.validPot) ++r.potsMade;
            }
            if (s.trace) {
                char line[240];
                const glm::vec3 w = cc->transform().position();
                // snprintf cuts the line to the buffer, so a long fault message costs the cue
                // position at the end.
                std::snprintf(line, sizeof line,
                              "shooter %d validPot %d foul %d next %d solids %d/%d message '%s' cue %.2f %.2f %.2f",
                              shooter, facts.validPot ? 1 : 0, facts.foul() ? 1 : 0, gm.offlinePlayerTurn,
                              gm.solidPotted, gm.stripedPotted, facts.message.c_str(), w.x, w.y, w.z);
                log::info("bot shot", line);
            }
        }
        if (!cc->shotInPlay()) shotRunning = false;

        if (gm.offlinePlayerTurn != lastTurn) {
            // judgedNow holds for one pass of the loop, so a hand-over belongs to a shot only when
            // it shows in the same pass as the shot's end.
            ++r.turnChanges;
            // A hand-over outside a shot's judgement: the clock ran out.
            if (!judgedNow) ++r.timeouts;
            lastTurn = gm.offlinePlayerTurn;
        }

        // Waiting for adjudicating to clear lets the last shot's foul and pot be counted before
        // the loop is left.
        if (over(cc) && !adjudicating) {
            // iWon: the shooter potted the eight cleanly. Anything else that
            // ends the game (iLost, or the banner with neither flag) is the
            // shooter's loss.
            if (!gm.iWon && !gm.iLost)
                log::warn("bot match: banner shown with neither iWon nor iLost, the turn went on; match", index);
            // 3 - shooter gives the other seat: if player 2 struck and lost, the winner is 3 - 2 =
            // 1.
            r.winner = gm.iWon ? shooter : 3 - shooter;
            r.eightPottedToWin = gm.iWon;
            break;
        }
    }
    r.simSeconds = engine.time().time;
    // A stall also arrives here with no winner, so a stalled result is marked capped as well.
    if (r.winner == 0) {
        r.capped = true;
        log::warn(r.stalled ? "bot match stalled, match" : "bot match hit the time cap, match", index);
    }
    if (r.timeouts > 0) log::warn("bot match turns lost to the clock", r.timeouts);
    // Done while the engine still exists, as it is a local destroyed on return.
    gm.eventSender.reset();
    return r;
}

std::string botMatchJson(int index, const BotMatchResult& r) {
    char buf[256];
    // The optional fields bring their own leading comma, so leaving out either or both keeps the
    // JSON valid.
    std::snprintf(buf, sizeof buf,
                  "{\"match\":%d,\"winner\":%d,\"shots\":%d,\"fouls\":%d,\"turn_changes\":%d,"
                  "\"pot_attempts\":%d,\"pots_made\":%d,\"sim_seconds\":%.3f%s%s}",
                  index, r.winner, r.shots, r.fouls, r.turnChanges, r.potAttempts, r.potsMade, r.simSeconds, r.capped ? ",\"capped\":true" : "",
                  r.stalled ? ",\"stalled\":true" : "");
    return buf;
}

int runOfflineBotMatches(int n, std::uint64_t seed, int table, int level1, int level2, std::ostream& out) {
    BotMatchSettings s;
    s.seed = seed;
    s.table = table;
    s.level1 = level1;
    s.level2 = level2;
    for (int i = 0; i < n; ++i) {
        // The loop index both numbers the line and picks the seed, so match 3 can be replayed
        // alone with the same settings.
        const BotMatchResult r = playOfflineBotMatch(s, i);
        out << botMatchJson(i, r) << '\n';
        // Flushed per match, so finished lines are already handed on if a long run is stopped.
        out.flush();
    }
    return 0;
}

int runOfflineBotMatches(int n, std::uint64_t seed, int table, int level, std::ostream& out) {
    return runOfflineBotMatches(n, seed, table, level, level, out);
}

}  // namespace bs
