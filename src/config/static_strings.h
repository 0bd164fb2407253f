#pragma once
// The game's fixed numbers, service identifiers, rule texts and chat catalogues.
// Every field is a compile-time table: it is complete before any code can read
// it and nothing writes it afterwards. The rule texts live here so that the
// adjudication, the HUD and the game-over screen show the very same words.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bs {

class StaticStrings {
public:
    StaticStrings() = delete;

    // ---- Service identifiers (deployment settings; the game only passes them on)
    /// Title identifier of the game backend (5 characters).
    static inline const std::string backendTitleId = "B7K2Q";
    /// Application identifier of the room service (GUID, 36 characters).
    static inline const std::string roomServiceAppId = "5f0c8d1e-7a42-4b9e-9c3d-2e6f1a8b0c47";
    /// Application identifier of the chat service (GUID, 36 characters).
    static inline const std::string chatServiceAppId = "a3d91b62-0e5f-4c78-8f14-6b2c9e7d5a10";

    // ---- Economy and timing
    /// Coins written to a newly created account.
    static constexpr std::int32_t initCoinsCount = 100;
    /// Coins shown on the menu's video offer ("+50").
    static constexpr std::int32_t rewardForVideoAd = 50;
    /// Coins credited after a successful social invitation.
    static constexpr std::int32_t rewardCoinsForFriendInvite = 50;
    /// Coins shown next to the share offer of the game-over screen.
    static constexpr std::int32_t rewardCoinsForShareViaSocial = 50;
    /// Seconds counted down (one step per 2 s) while the opponent is paused.
    static constexpr float roomServiceDisconnectTimeout = 45.0f;
    /// When true the menu hides the shop's coins tab.
    static constexpr bool hideCoinsTabInShop = false;

    static inline const std::string socialInviteMessage = "Come play this great game!";
    /// A typed display name equal to this closes the rename dialog without a request.
    static inline const std::string addCoinsHackString = "Idjog:IgfWbacf";

    // ---- Rule and turn messages
    static inline const std::string faultCueBallDidntStrike = "Cue ball didn't strike another ball";
    static inline const std::string failedToHitStriped = "You failed to hit striped ball";
    static inline const std::string failedToHitSolid = "You failed to hit solid ball";
    static inline const std::string failedToHit8Ball = "You failed to hit 8 ball";
    static inline const std::string pottedCueBall = "You poted cue ball";
    static inline const std::string invalidStrike = "Invalid Strike";
    static inline const std::string invalidShotNoBandContact = "No balls hit the ray after first contact";
    static inline const std::string runOutOfTime = "ran out of time";
    static inline const std::string waitingForOpponent = "Waiting for your opponent";
    static inline const std::string youAreBreaking = "You are breaking, good luck";
    /// Appended to the opponent's name.
    static inline const std::string opponentIsBreaking = "is breaking";
    static inline const std::string IWantPlayAgain = "I want to play again!";
    static inline const std::string cantPlayRightNow = "Can't play right now";
    static inline const std::string callPocket = "Call Pocket";
    static inline const std::string opponentCalledPocket = "called pocket";
    static inline const std::string offlineModePlayer1Name = "Player 1";
    static inline const std::string offlineModePlayer2Name = "Player 2";

    // ---- How a match ended (after the side's subject: "You potted the 8 ball")
    static inline const std::string endPotted8 = "potted the 8 ball";
    static inline const std::string endFoulOn8 = "fouled on the 8 ball";
    static inline const std::string endCueBallWith8 = "potted the cue ball with the 8 ball";
    static inline const std::string end8TooEarly = "potted the 8 ball too early";
    static inline const std::string end8WrongPocket = "potted the 8 ball in the wrong pocket";

    // ---- Chat
    /// The 15 quick messages, in the order the chat buttons show them.
    static inline const std::array<std::string, 15> chatMessages = {
        "Good Luck", "Nice shot", "Well played", "You're good!", "Thanks",
        "Oops", "Unlucky", "Nice try", "Hehe", "Close!",
        "Good Game", "Sorry gotta run", "Nice Cue", "One more game?", "Hello!",
    };

    /// Number of chat packs the shop sells (indices 0 to 7).
    static constexpr int chatPackCount = 8;

    /// Pack names, by pack index.
    static inline const std::array<std::string, chatPackCount> chatNames = {
        "Rematch", "Motivate", "Emoticons", "Cheers", "Break", "Gags", "Laughing", "Talking",
    };

    /// Pack prices in coins, by pack index.
    static constexpr std::array<std::int32_t, chatPackCount> chatPrices = {
        100, 500, 1000, 5000, 10000, 25000, 50000, 100000,
    };

    /// The messages of each pack, by pack index. Ragged: pack 0 has 4 messages,
    /// the others 6, so always use the pack's own size.
    static inline const std::array<std::vector<std::string>, chatPackCount> chatMessagesExtended = {{
        {"Let's play again", "I was so lucky", "Best of 3?", "Epic game!"},
        {"Never give up", "You can do it", "I know you have it in you!", "You play like a pro!",
         "You can win now!", "You're great!"},
        {":)", ":(", ":o", ";D", ":P", ":|"},
        {"Keep it going", "Go opponents!", "Fabulastic", "You're awesome", "Best shot ever",
         "That was amazing"},
        {"I'll be back in a second", "Give me 2 mins, brb", "I need 5 min break", "That was fun!",
         "Just need 5 min break", "15 min break?"},
        {"OMG", "LOL", "ROFL", "O'RLY?!", "CYA", "YOLO"},
        {"Hahaha!!!", "Ho ho ho!!!", "Mwhahahaa", "Jejeje", "Booooo!", "Muuuuuuuhhh!"},
        {"Yes", "No", "I don't know", "Maybe", "Definitely", "Of course"},
    }};
};

}  // namespace bs
