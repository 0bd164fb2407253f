#pragma once
// The state of the game that outlives any one component: the facts of the
// match being played (MatchState) and the signed-in player's profile
// (Profile). Each belongs to one engine, is made fresh with it and dies with
// it, so two engines (two tests, two headless players) never share a match.
// Reach them as MatchState::of(engine) and Profile::of(engine). Main thread only.
//
// Neither holds scene objects: components keep the handles they need and find
// one another through the scene. Texts the game starts as "null" are empty
// strings; lists that start as "null" are empty vectors.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace bs {

class Engine;
class MatchEventSender;
class Texture;

/// What the match being played knows: the table and its rules, whose turn it
/// is, the groups, and the facts the current shot has recorded so far.
struct MatchState {
    /// The engine's match state (made with the starting values on first use).
    static MatchState& of(Engine& engine);

    /// Returns the match part of the state to its starting values. The table
    /// choice, the opponent's fields, iWon/iLost and the pocket call stay.
    void resetAllData();
    /// Clears the facts a shot records (first contact, cushions, fouls, pots
    /// of a group on an open table) before the next shot is played.
    void beginShot();

    // ---- the table and its rules ---------------------------------------------
    bool offlineMode = false;
    std::int32_t tableNumber = 0;
    float playerTime = 60.0f;  ///< seconds per turn
    bool showTargetLines = false;
    bool callPocketBlack = false;
    bool callPocketAll = false;
    /// The stake of the table; the winner collects it.
    std::int32_t payoutCoins = 15000000;
    /// The next match is a challenge of a friend (not a random opponent).
    bool inviteFriendActivated = false;

    // ---- seats -------------------------------------------------------------------
    bool roomOwner = false;
    std::string nameOpponent;
    std::shared_ptr<Texture> avatarOpponent;
    std::int32_t opponentCueIndex = 0;
    std::int32_t opponentCueTime = 0;
    bool opponentActive = true;
    bool opponentDisconnected = false;
    bool playerDisconnected = false;
    /// Offline: whose turn it is on this device (1 or 2) and player 1's group.
    std::int32_t offlinePlayerTurn = 1;
    bool offlinePlayer1OwnSolid = true;

    // ---- groups, pots and the result --------------------------------------------
    bool ownSolids = false;
    bool playersHaveTypes = false;
    std::int32_t solidPotted = 0;
    std::int32_t stripedPotted = 0;
    bool iWon = false;
    bool iLost = false;
    bool stopTimer = false;
    /// The pause menu is open: the turn clocks and the computer player wait.
    bool matchPaused = false;
    bool readyToAnimateCoins = false;

    // ---- the current shot --------------------------------------------------------
    bool ballsStruck = false;  ///< the break has been played
    bool hasCueInHand = false;
    bool firstBallTouched = false;
    bool wasFault = false;
    bool validPot = false;
    std::int32_t validPotsCount = 0;
    std::string faultMessage;
    /// Tags of the object balls that have touched a cushion (each once).
    std::vector<std::string> ballTouchBeforeStrike;
    std::int32_t ballTouchedBand = 0;
    /// On an open table: the first ball potted was a stripe / a solid.
    bool noTypesPottedStriped = false;
    bool noTypesPottedSolid = false;
    bool calledPocket = false;
    std::int32_t calledPocketID = 0;
    float messageTime = 0.0f;  ///< engine time (s) of the last ball return

    // ---- the match so far (the game-over screen reads it) ----------------------
    /// One side of a match on this device: shots struck and object balls potted.
    struct SideRecord {
        std::int32_t shots = 0;
        std::int32_t pots = 0;
    };
    /// Offline: [0] player 1, [1] player 2. Online: [0] this device, [1] the opponent.
    SideRecord sides[2];
    /// Who won: offline the seat (1 or 2); online 1 this device, 2 the opponent;
    /// 0 while the match goes on.
    std::int32_t winnerSeat = 0;
    /// Why the match ended, as the game-over screen shows it.
    std::string endReason;
    /// Object balls down when the current shot was struck (for the side's pots).
    std::int32_t pottedAtStrike = 0;

    // ---- the rack ----------------------------------------------------------------
    bool receivedInitPositions = false;
    /// The room owner's rack: entry i is the world position of ball i+1.
    std::vector<glm::vec3> initPositions;

    /// Where match events go (see match_event_sender.h). Installed by the room
    /// flow or a test; null means "nowhere". Shared, so a sender outlives a
    /// scene that still holds it.
    std::shared_ptr<MatchEventSender> eventSender;
};

/// The signed-in player: name, picture, coins and what the player owns.
struct Profile {
    static Profile& of(Engine& engine);

    bool signedIn = false;
    std::string name;
    std::string socialId;
    std::string avatarUrl;
    std::shared_ptr<Texture> avatar;
    std::int32_t coinsCount = 0;
    /// Owned cues and chat packs as the backend stores them ("'0';'3'").
    std::string ownedCues = "'0'";
    std::string ownedChats;
    /// The cue in use and its bonuses.
    std::int32_t cueIndex = 0;
    std::int32_t cuePower = 0;
    std::int32_t cueAim = 0;
    std::int32_t cueTime = 0;
};

}  // namespace bs
