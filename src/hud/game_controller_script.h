#pragma once
// The match HUD: both players' names and pictures, one turn clock each, and
// the message bubble through which every announcement of the match is shown.
// It also runs the turn clock and takes the turn away when time is up.

#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/routine.h"

namespace bs {

class Animator;
class AudioSource;
class GameObject;
class Image;
class Text;

class GameControllerScript : public Component {
public:
    GameControllerScript();

    // ---- Scene references (found on creation unless set by the scene) ------
    Ref<Image> imageClock1;        ///< "AvatarClock1": local player / player 1
    Ref<Image> imageClock2;        ///< "AvatarClock2": opponent / player 2
    Ref<Animator> messageBubble;   ///< "MessageBubble": "ShowBubble", "HideBubble"
    Ref<Text> messageBubbleText;   ///< "BubbleText"
    Ref<Text> callPocketPrompt;    ///< "CallPocketPrompt": shown with the pocket buttons
    Ref<Text> turnLabel1;          ///< "TurnLabel1": under player 1's clock while it runs
    Ref<Text> turnLabel2;          ///< "TurnLabel2": under player 2's clock while it runs
    /// What a run-out clock does to the turn; `clock` 1 is the local player's
    /// (offline player 1's), 2 the opponent's. Set by the owner of the turns.
    std::function<void(int clock)> onClockExpired;
    /// Own sound players; [0] is the clock's ticking.
    std::vector<Ref<AudioSource>> audioSources;

    // ---- State --------------------------------------------------------------
    int currentImage = 1;      ///< whose clock runs: 1 local / player 1, 2 the other
    float playerTime = 60.0f;  ///< base turn length (s), copied every frame
    /// Scaled engine time (s) the bubble last showed a message; "never" at first
    /// so the first announcement of a match is not held back.
    float messageTime = -std::numeric_limits<float>::infinity();
    bool timeSoundsStarted = false;  ///< the ticking of this turn has started
    float waitingOpponentTime = 0.0f;  ///< the countdown shown while the opponent is away

    // ---- Interface ----------------------------------------------------------
    /// Seconds a message stays up before the next one asked for may replace it.
    static constexpr float kReadingTime = 3.0f;
    /// Shows `message` in the bubble. Messages come out in the order asked:
    /// one asked while another has been up less than kReadingTime waits its
    /// turn behind it (and behind any already waiting). The last one hides
    /// after 5 s; a "Waiting for your opponent" text counts down instead.
    void showMessage(const std::string& message);
    /// Messages waiting for the bubble, oldest first.
    const std::deque<std::string>& waitingMessages() const { return queue_; }
    /// Shows or hides "Call Pocket" (with the pocket buttons, not behind the bubble).
    void showCallPocketPrompt(bool shown);
    /// Plays "HideBubble".
    void hideBubble();
    /// Starts a new turn's clock: both clocks full, `currentTimer` (1 or 2)
    /// running, the turn message when `showMessageBool`, the clock unfrozen.
    void resetTimers(int currentTimer, bool showMessageBool);
    /// Stops the ticking sound (also one-shots it plays).
    void stopSound();

    /// Fill of the running clock's turn length L in seconds (see Update).
    float turnLength(int clock) const;

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void display(const std::string& message);
    void showNextWaiting();
    void updateTurnMarks();
    Routine waitingCountdown();
    void clockOneTimedOut();
    void clockTwoTimedOut();

    int countdownRoutine_ = 0;  ///< id of the running countdown, 0 if none
    DelayedCall pendingHide_;   ///< the bubble's hide after a message
    DelayedCall pendingNext_;   ///< the next waiting message's turn
    std::deque<std::string> queue_;  ///< messages waiting for the bubble
};

}  // namespace bs
