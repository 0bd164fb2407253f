/*
 * Runs the match HUD: names and pictures, the turn clock and the message bubble. Awake looks the
 * scene objects up by name and has to run before Start, which shows the first message through
 * them. Later turns begin with resetTimers; Update then drains the running clock's fill and
 * reports a time-out through onClockExpired. Messages go from showMessage, at once or by way of
 * queue_, to display, which decides whether the bubble hides later or counts down. The stopTimer
 * flag in MatchState ties the clock together: a time-out raises it and resetTimers clears it.
 */
#include "hud/game_controller_script.h"

#include <algorithm>
#include <cmath>

#include "match/match_state.h"
#include "match/seat_names.h"
#include "config/static_strings.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"

namespace bs {

namespace {

// Longer than kReadingTime (3 s), so a waiting message takes over, and display cancels the old
// hide, before the bubble can close between the two.
constexpr float kBubbleShowTime = 5.0f;   // an ordinary message hides after this
constexpr float kCountdownStep = 2.0f;    // the waiting count drops by one this often
constexpr float kTickingFill = 0.25f;     // the clock ticks in its last quarter

bool contains(const std::string& s, const std::string& what) {
    return s.find(what) != std::string::npos;
}

}  // namespace

GameControllerScript::GameControllerScript() {
}

void GameControllerScript::Awake() {
    audioSources.clear();
    // The order of the components matters: the first AudioSource on the object becomes entry 0,
    // the one Update plays and stopSound stops.
    for (AudioSource* a : gameObject().getComponents<AudioSource>()) {
        audioSources.push_back(Ref<AudioSource>::from(a));
    }
    Engine& e = engine();
    // A name that is not found leaves its reference as it was. The methods below check each
    // reference before use, so a scene may lack some of these pieces.
    if (GameObject* o = e.find("AvatarClock1")) imageClock1 = Ref<Image>::from(o->getComponent<Image>());
    if (GameObject* o = e.find("AvatarClock2")) imageClock2 = Ref<Image>::from(o->getComponent<Image>());
    if (GameObject* o = e.find("MessageBubble")) messageBubble = Ref<Animator>::from(o->getComponent<Animator>());
    if (GameObject* o = e.find("BubbleText")) messageBubbleText = Ref<Text>::from(o->getComponent<Text>());
    if (GameObject* o = e.find("CallPocketPrompt")) callPocketPrompt = Ref<Text>::from(o->getComponent<Text>());
    if (GameObject* o = e.find("TurnLabel1")) turnLabel1 = Ref<Text>::from(o->getComponent<Text>());
    if (GameObject* o = e.find("TurnLabel2")) turnLabel2 = Ref<Text>::from(o->getComponent<Text>());
}

void GameControllerScript::Start() {
    MatchState& gm = MatchState::of(engine());
    Engine& e = engine();
    Text* name1 = nullptr;
    Text* name2 = nullptr;
    if (GameObject* o = e.find("Name1")) name1 = o->getComponent<Text>();
    if (GameObject* o = e.find("Name2")) name2 = o->getComponent<Text>();
    Image* avatar1 = nullptr;
    Image* avatar2 = nullptr;
    if (GameObject* o = e.find("Avatar1")) avatar1 = o->getComponent<Image>();
    if (GameObject* o = e.find("Avatar2")) avatar2 = o->getComponent<Image>();

    if (!gm.offlineMode) {
        if (name1) name1->text = Profile::of(engine()).name;
        if (name2) name2->text = gm.nameOpponent;
        if (avatar1 && Profile::of(engine()).avatar) avatar1->sprite = Sprite::fromTexture(Profile::of(engine()).avatar);
        if (avatar2 && gm.avatarOpponent) avatar2->sprite = Sprite::fromTexture(gm.avatarOpponent);
    } else {
        // Offline both names come from sideName, and the second picture keeps its sprite and is
        // only tinted red.
        if (name1) name1->text = sideName(e, 1);
        if (name2) name2->text = sideName(e, 2);
        if (avatar2) avatar2->color = Color{1.0f, 0.0f, 0.0f, 1.0f};
    }

    if (gm.roomOwner || gm.offlineMode) {
        showMessage(StaticStrings::youAreBreaking);
    } else {
        showMessage(gm.nameOpponent + " " + StaticStrings::opponentIsBreaking);
    }
    if (!gm.roomOwner) currentImage = 2;
    updateTurnMarks();
}

// ---- Bubble -----------------------------------------------------------------

void GameControllerScript::showMessage(const std::string& message) {
    // At first messageTime is minus infinity, so elapsed is infinite and the first message passes
    // straight through.
    const float elapsed = time().time - messageTime;
    if (queue_.empty() && elapsed >= kReadingTime) {
        display(message);
        return;
    }
    // Each message gets its reading time, in order: a foul's reason stays
    // readable before the turn message that follows it.
    queue_.push_back(message);
    // Only the message that finds the queue empty sets the timer; later ones are reached by
    // showNextWaiting re-arming itself. With one message shown at 10 s, a second asked at 11 s
    // waits 3 - 1 = 2 s and appears at 13 s, and a third asked at 12 s follows at 16 s. A timer
    // for each message would let them overtake the reading time.
    if (queue_.size() == 1) pendingNext_ = after(kReadingTime - elapsed, [this] { showNextWaiting(); });
}

void GameControllerScript::showNextWaiting() {
    if (queue_.empty()) return;
    // Taken out of the queue before it is displayed, so the check below sees only the messages
    // still waiting.
    std::string next = std::move(queue_.front());
    queue_.pop_front();
    display(next);
    if (!queue_.empty()) pendingNext_ = after(kReadingTime, [this] { showNextWaiting(); });
}

void GameControllerScript::showCallPocketPrompt(bool shown) {
    if (Text* prompt = callPocketPrompt.get()) {
        prompt->text = StaticStrings::callPocket;
        prompt->gameObject().setActive(shown);
    }
}

void GameControllerScript::display(const std::string& message) {
    if (Text* label = messageBubbleText.get()) label->text = message;
    if (Animator* a = messageBubble.get()) a->Play("ShowBubble");
    // The newest message owns the bubble: an older message's pending hide must
    // not cut it short (nor take down a waiting countdown shown at the same
    // moment), and only one countdown may run at a time.
    pendingHide_.cancel();
    if (countdownRoutine_ != 0) {
        StopCoroutine(countdownRoutine_);
        countdownRoutine_ = 0;
    }
    // The kind of message is told from its text, so a waiting message has to contain this exact
    // string to get the countdown instead of the timed hide.
    if (contains(message, StaticStrings::waitingForOpponent)) {
        waitingOpponentTime = StaticStrings::roomServiceDisconnectTimeout;
        countdownRoutine_ = StartCoroutine(waitingCountdown());
    } else {
        pendingHide_ = after(kBubbleShowTime, [this] { hideBubble(); });
    }
    // Starts the reading time that showMessage measures for the next message; the countdown's own
    // label changes do not restart it.
    messageTime = time().time;
}

// Lowers the number by one every two seconds, so a start value of 10 would last about 20 s. It
// ends early once the opponent is active or disconnected, and reaching zero does nothing more than
// end the count.
Routine GameControllerScript::waitingCountdown() {
    MatchState& gm = MatchState::of(engine());
    while (waitingOpponentTime > 0.0f && !gm.opponentActive && !gm.opponentDisconnected) {
        co_await WaitForSeconds{kCountdownStep};
        waitingOpponentTime -= 1.0f;
        Text* label = messageBubbleText.get();
        // The state may have changed during the wait, so it is checked again here; otherwise the
        // count would overwrite a notice that the opponent has left.
        if (label && !gm.opponentDisconnected && !contains(label->text, "disconnected from room")) {
            label->text = StaticStrings::waitingForOpponent + " " +
                          std::to_string(static_cast<int>(waitingOpponentTime));
        }
    }
    countdownRoutine_ = 0;
}

void GameControllerScript::hideBubble() {
    if (Animator* a = messageBubble.get()) a->Play("HideBubble");
}

// ---- Clock ------------------------------------------------------------------

void GameControllerScript::stopSound() {
    if (!audioSources.empty()) {
        if (AudioSource* tick = audioSources[0].get()) tick->Stop();
    }
}

// Online only side 1 gets a turn message, while offline both sides do. The new side is stored
// before updateTurnMarks reads it to choose the ring and label.
void GameControllerScript::resetTimers(int currentTimer, bool showMessageBool) {
    MatchState& gm = MatchState::of(engine());
    stopSound();
    timeSoundsStarted = false;
    if (Image* c = imageClock1.get()) c->fillAmount = 1.0f;
    if (Image* c = imageClock2.get()) c->fillAmount = 1.0f;
    currentImage = currentTimer;
    if (showMessageBool) {
        if (!gm.offlineMode) {
            if (currentTimer == 1) showMessage("It's your turn");
        } else if (sideSubject(engine(), currentTimer) == "You") {
            // Against the computer the person at the device is told as online.
            showMessage("It's your turn");
        } else {
            showMessage(sideName(engine(), currentTimer) + " turn");
        }
    }
    gm.stopTimer = false;
    updateTurnMarks();
}

void GameControllerScript::updateTurnMarks() {
    // One ring, on the side whose turn it is; the other side's clock is not
    // drawn (both full at a turn's start would read as two running clocks).
    Image* clocks[2] = {imageClock1.get(), imageClock2.get()};
    Text* labels[2] = {turnLabel1.get(), turnLabel2.get()};
    for (int side = 1; side <= 2; ++side) {
        // Exactly one side matches while currentImage is 1 or 2; any other value would switch both
        // clocks and labels off.
        const bool running = side == currentImage;
        if (Image* c = clocks[side - 1]) c->setEnabled(running);
        if (Text* t = labels[side - 1]) {
            t->gameObject().setActive(running);
            if (running) {
                const std::string who = sideSubject(engine(), side);
                t->text = who == "You" ? std::string("Your turn") : sideName(engine(), side) + " turn";
            }
        }
    }
}

// Online both clocks get the base time. Offline each side adds its own cue's seconds: a base of 60
// with a cue time of 10 gives 70.
float GameControllerScript::turnLength(int clock) const {
    const MatchState& gm = MatchState::of(engine());
    if (!gm.offlineMode) return gm.playerTime;
    return gm.playerTime + static_cast<float>(clock == 1 ? Profile::of(engine()).cueTime : gm.opponentCueTime);
}

void GameControllerScript::Update() {
    MatchState& gm = MatchState::of(engine());
    playerTime = gm.playerTime;
    // Returning before the fill is touched keeps the time left, so a paused clock goes on from
    // where it stood.
    if (gm.stopTimer || gm.matchPaused || gm.iWon || gm.iLost) return;

    Image* clock = (currentImage == 1 ? imageClock1 : imageClock2).get();
    if (!clock) return;
    const float length = turnLength(currentImage);
    const float dt = time().deltaTime;
    // The fill is the only record of the time left, as a share of the turn: with a length of 60 s,
    // a frame of 0.6 s takes off 0.01. A length of zero or less empties the clock at once and
    // avoids the division.
    clock->fillAmount = length > 0.0f ? std::clamp(clock->fillAmount - dt / length, 0.0f, 1.0f) : 0.0f;

    const bool ticks = currentImage == 1 || gm.offlineMode;
    // The flag lets the ticking start once per turn, until resetTimers clears it. For a 60 s turn
    // that is when less than 15 s remain. Online the opponent's clock runs silently.
    if (ticks && !timeSoundsStarted && clock->fillAmount < kTickingFill) {
        timeSoundsStarted = true;
        if (!audioSources.empty()) {
            if (AudioSource* tick = audioSources[0].get()) tick->Play();
        }
    }
    if (clock->fillAmount <= 0.0f) {
        if (currentImage == 1) {
            clockOneTimedOut();
        } else {
            clockTwoTimedOut();
        }
    }
}

void GameControllerScript::clockOneTimedOut() {
    MatchState& gm = MatchState::of(engine());
    stopSound();
    gm.stopTimer = true;  // fires once: the clock stays frozen until the next turn
    // What the time-out does to the turn (the hand-over, releasing the
    // controls and the power pull, the message) is the owner of the turns'.
    if (onClockExpired) onClockExpired(1);
}

void GameControllerScript::clockTwoTimedOut() {
    MatchState::of(engine()).stopTimer = true;
    if (onClockExpired) onClockExpired(2);
}

}  // namespace bs
