#pragma once
// The waiting screen of the menu: the player's own frame, a reel of random
// portraits spinning until the opponent's data are in, then slowing and
// stopping on the opponent; both stakes count down into the pot, and the
// device says it is ready (through the MenuPort), which starts the match
// once the other side is ready too. It also shows the notice after 30 s
// without an opponent, the opponent's pause countdown and the cannot-play
// notice when the match is refused or the opponent leaves.
//
// The online side reports into it (opponentFound, opponentLeft,
// opponentPaused); everything else runs on its own frames and timers.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/delayed_call.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"

namespace bs {

class AudioSource;
class GameObject;
class Image;
class Text;

class ControlAvatars : public Component {
public:
    /// Seconds without an opponent before the long-time notice shows.
    static constexpr float kLongTimeNoticeSeconds = 30.f;
    /// Below this the reel entry wraps to the top.
    static constexpr float kReelBottom = -200.f;

    // ---- the reel ----------------------------------------------------------------
    /// One reel entry (an Image with a RectTransform); copied addAvatars times.
    Ref<GameObject> avatarTemplate;
    /// The reel's parent (the clipped window the entries move in).
    Ref<GameObject> reel;
    /// Candidate pictures; each entry takes one, none twice.
    std::vector<Sprite> sprites;
    std::vector<Ref<GameObject>> avatars;
    Ref<GameObject> lastAvatar;
    Sprite restoreSprite;
    std::int32_t addAvatars = 10;
    float speed = 30.f;
    float speed1 = 0.f;
    Ref<GameObject> opponentAvatar;
    Sprite noAvatarSprite;

    // ---- what the opponent's side is -------------------------------------------
    bool foundPlayer = false;
    bool playerRejected = false;
    bool opponentActive = true;
    bool changedAvatar = false;
    bool startedGame = false;
    /// Seconds shown in the pause bubble.
    float waitingOpponentTime = 0.f;

    // ---- the screen's objects ----------------------------------------------------
    Ref<GameObject> matchPlayersCanvas;
    Ref<GameObject> cancelGameButton;
    Ref<GameObject> opponentNameText;  ///< carries a Text
    Ref<GameObject> leftCoins;         ///< the opponent's stake stack
    Ref<GameObject> rightCoins;        ///< this player's stake stack
    Ref<GameObject> centerCoins;       ///< the pot
    Ref<GameObject> opponentPayoutCoins, myPayoutCoins, centerPayoutCoins;  ///< carry a Text
    Ref<GameObject> opponentCoinImage, myCoinImage;                         ///< carry an Image
    Ref<GameObject> cantPlayNowOppo;
    Ref<GameObject> longTimeMessage;
    Ref<GameObject> messageBubble;
    Ref<GameObject> messageBubbleText;  ///< carries a Text
    /// 0 reel tick, 1 opponent found, 2 coins counting.
    std::vector<Ref<AudioSource>> audioSources;

    void Awake() override;
    void Update() override;

    /// A search starts: the screen shown, the reel spinning, every notice down.
    void reset();
    void showLongTimeMessage();
    void hideLongTimeMessage();
    /// The match cannot be played: cannot-play notice, room left, screen gone 5 s later.
    void playerDisconnected();
    /// Both stakes at the table's fee, the pot at 0, all fully visible.
    void coinsAnimate();
    /// The stakes counting into the pot, then startGame.
    Routine countDownCoins(std::int64_t count);
    /// This side is ready: tells the other side (unless offline).
    void startGame();
    void cancelGame();
    /// The cancel button: hidden, and the search given up 3 s later if still alone.
    void cancelMatching();
    void cancelGameInvoke();
    void hideMessageBubble();
    /// The pause bubble's countdown, one second of the timeout per 2 s.
    Routine updateMessageBubbleText();

    // ---- reports of the online side ------------------------------------------------
    /// The opponent's data are in (`rejected`: the match cannot be played with it).
    void opponentFound(bool rejected);
    /// The other player left the room.
    void opponentLeft();
    /// The opponent's app went to the background (true) or came back (false).
    void opponentPaused(bool paused);

    /// The running stake and pot texts (for the screen's tests).
    std::int64_t runningStake() const { return runningStake_; }
    std::int64_t runningPot() const { return runningPot_; }

private:
    void play(size_t source);
    float entrySize(const GameObject& entry) const;
    void hideStakes();
    void stopTimedWork();
    DelayedCall longTimeCall_, cancelCall_, closeCall_;
    int countdownRoutine_ = -1;
    int bubbleRoutine_ = -1;
    std::int64_t runningStake_ = 0;
    std::int64_t runningPot_ = 0;
    bool readyToAnimateCoins_ = false;
};

}  // namespace bs
