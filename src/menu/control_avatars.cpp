#include "menu/control_avatars.h"

#include <algorithm>

#include "config/static_strings.h"
#include "match/match_state.h"
#include "menu/coin_format.h"
#include "menu/menu_port.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/random.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"

namespace bs {

namespace {

Text* textOf(const Ref<GameObject>& r) {
    GameObject* g = r.get();
    return g ? g->getComponent<Text>() : nullptr;
}

RectTransform* rectOf(const Ref<GameObject>& r) {
    GameObject* g = r.get();
    return g ? g->getComponent<RectTransform>() : nullptr;
}

void show(const Ref<GameObject>& r, bool on) {
    if (GameObject* g = r.get()) g->setActive(on);
}

void setAlpha(const Ref<GameObject>& r, float a) {
    GameObject* g = r.get();
    if (!g) return;
    if (auto* t = g->getComponent<Text>()) t->color.a = a;
    if (auto* i = g->getComponent<Image>()) i->color.a = a;
}

float alphaOf(const Ref<GameObject>& r) {
    GameObject* g = r.get();
    if (!g) return 0.f;
    if (auto* i = g->getComponent<Image>()) return i->color.a;
    if (auto* t = g->getComponent<Text>()) return t->color.a;
    return 0.f;
}

}  // namespace

void ControlAvatars::Awake() {
    speed1 = speed;
    // The reel is made once: entries that leave at the bottom come back at
    // the top, so none is made or destroyed while it spins.
    GameObject* tmpl = avatarTemplate.get();
    GameObject* parent = reel.get() ? reel.get() : &gameObject();
    if (tmpl && avatars.empty()) {
        tmpl->setActive(false);
        std::vector<Sprite> pool = sprites;
        for (int i = 0; i < addAvatars; ++i) {
            GameObject& entry = Instantiate(*tmpl, &parent->transform());
            entry.setName("ReelAvatar" + std::to_string(i));
            entry.setActive(true);
            if (!pool.empty()) {
                const int pick = engine().random().range(0, static_cast<int>(pool.size()));
                if (auto* img = entry.getComponent<Image>()) img->sprite = pool[static_cast<size_t>(pick)];
                pool.erase(pool.begin() + pick);
            }
            if (auto* rt = entry.getComponent<RectTransform>())
                rt->anchoredPosition = {0.f, static_cast<float>(i) * entrySize(entry)};
            avatars.push_back(entry.ref());
            lastAvatar = entry.ref();
        }
    }
}

float ControlAvatars::entrySize(const GameObject& entry) const {
    const auto* rt = entry.getComponent<RectTransform>();
    return rt ? rt->sizeDelta.x * entry.transform().localScale().x : 0.f;
}

void ControlAvatars::play(size_t source) {
    if (source < audioSources.size())
        if (AudioSource* s = audioSources[source].get()) s->PlayOneShot(s->clip);
}

// ---- the screen's life ---------------------------------------------------------------

void ControlAvatars::reset() {
    stopTimedWork();
    CancelInvoke();
    opponentActive = true;
    hideLongTimeMessage();
    longTimeCall_ = after(kLongTimeNoticeSeconds, [this] { showLongTimeMessage(); });
    MenuPort* port = MenuPort::of(engine());
    if (port) port->setBackgroundTimeout(StaticStrings::roomServiceDisconnectTimeout);
    setAlpha(leftCoins, 1.f);
    setAlpha(rightCoins, 1.f);
    if (Text* t = textOf(opponentNameText)) t->text.clear();
    speed1 = speed;
    startedGame = foundPlayer = playerRejected = changedAvatar = false;
    // The entry that showed the last opponent gets its own picture back.
    if (GameObject* o = opponentAvatar.get()) {
        if (auto* img = o->getComponent<Image>()) img->sprite = restoreSprite;
    }
    opponentAvatar = {};
    for (const Ref<GameObject>& a : avatars) show(a, true);
    show(leftCoins, true);
    show(rightCoins, true);
    show(centerCoins, true);
    show(cantPlayNowOppo, false);
    show(messageBubble, false);
    show(cancelGameButton, true);
    runningStake_ = runningPot_ = 0;
    if (Text* t = textOf(myPayoutCoins)) t->text.clear();
    if (Text* t = textOf(opponentPayoutCoins)) t->text.clear();
    if (Text* t = textOf(centerPayoutCoins)) t->text.clear();
    show(matchPlayersCanvas, true);
    readyToAnimateCoins_ = false;
    MatchState::of(engine()).readyToAnimateCoins = false;
    if (port) port->waitingScreenShown(true);
}

void ControlAvatars::showLongTimeMessage() {
    const GameObject* screen = matchPlayersCanvas.get();
    if (!foundPlayer && screen && screen->activeInHierarchy()) show(longTimeMessage, true);
}

void ControlAvatars::hideLongTimeMessage() { show(longTimeMessage, false); }

// ---- the reel --------------------------------------------------------------------------

void ControlAvatars::Update() {
    if (startedGame) return;
    const GameObject* screen = matchPlayersCanvas.get();
    if (!screen || !screen->activeInHierarchy()) return;
    MenuPort* port = MenuPort::of(engine());
    // Somebody sat down: nobody waits long now, and there is no going back.
    if (port && port->playersInRoom() >= 2) {
        hideLongTimeMessage();
        show(cancelGameButton, false);
    }

    if (foundPlayer) {
        if (speed1 > 3.f) speed1 -= speed / 200.f;
        if (speed1 < 0.7f * speed && !changedAvatar) {
            changedAvatar = true;
            if (GameObject* top = lastAvatar.get()) {
                if (auto* img = top->getComponent<Image>()) {
                    restoreSprite = img->sprite;
                    const auto& picture = MatchState::of(engine()).avatarOpponent;
                    img->sprite = picture ? Sprite::fromTexture(picture) : noAvatarSprite;
                }
                opponentAvatar = lastAvatar;
            }
        }
        if (speed1 <= 0.f) speed1 = speed / 100.f;
        RectTransform* opp = rectOf(opponentAvatar);
        if (opp && opp->anchoredPosition.y <= 0.f) {
            speed1 = 0.f;
            for (const Ref<GameObject>& a : avatars) show(a, false);
            play(1);
            show(opponentAvatar, true);
            opp->anchoredPosition = {0.f, 0.f};
            if (Text* t = textOf(opponentNameText)) t->text = MatchState::of(engine()).nameOpponent;
            startedGame = true;
            if (!port || port->playersInRoom() < 2 || playerRejected) {
                playerDisconnected();
            } else {
                coinsAnimate();
                countdownRoutine_ = StartCoroutine(countDownCoins(MatchState::of(engine()).payoutCoins));
            }
            readyToAnimateCoins_ = true;
            MatchState::of(engine()).readyToAnimateCoins = true;
            return;
        }
    }

    // Spin: every entry moves down; one that falls off the bottom goes on top.
    for (size_t i = 0; i < avatars.size(); ++i) {
        GameObject* entry = avatars[i].get();
        RectTransform* rt = entry ? entry->getComponent<RectTransform>() : nullptr;
        if (!rt) continue;
        float y = rt->anchoredPosition.y - speed1;
        if (y < kReelBottom) {
            const RectTransform* top = rectOf(lastAvatar);
            y = (top ? top->anchoredPosition.y : 0.f) + entrySize(*entry);
            if (i == 0) y -= speed1;  // the top one has not moved yet this frame
            lastAvatar = avatars[i];
            play(0);
        }
        rt->anchoredPosition.y = y;
    }
}

// ---- stakes and pot ----------------------------------------------------------------------

void ControlAvatars::coinsAnimate() {
    const std::int64_t stake = MatchState::of(engine()).payoutCoins;
    for (const Ref<GameObject>* r : {&opponentPayoutCoins, &myPayoutCoins, &opponentCoinImage, &myCoinImage})
        setAlpha(*r, 1.f);
    if (Text* t = textOf(opponentPayoutCoins)) t->text = coins::shortText(stake);
    if (Text* t = textOf(myPayoutCoins)) t->text = coins::shortText(stake);
    if (Text* t = textOf(centerPayoutCoins)) t->text = "0";
    runningStake_ = stake;
    runningPot_ = 0;
}

Routine ControlAvatars::countDownCoins(std::int64_t count) {
    co_await WaitForSeconds{2.f};
    play(2);
    const std::int64_t step = count / 50;
    std::int64_t stake = count;
    std::int64_t pot = 0;
    for (int i = 0; i < 50; ++i) {
        for (const Ref<GameObject>* r : {&opponentPayoutCoins, &myPayoutCoins, &opponentCoinImage, &myCoinImage})
            setAlpha(*r, std::max(0.f, alphaOf(*r) - 0.02f));
        stake -= step;
        pot += 2 * step;
        runningStake_ = stake;
        runningPot_ = pot;
        if (Text* t = textOf(opponentPayoutCoins)) t->text = coins::countdownStakeText(stake, count);
        if (Text* t = textOf(myPayoutCoins)) t->text = coins::countdownStakeText(stake, count);
        if (Text* t = textOf(centerPayoutCoins)) t->text = coins::countdownPotText(pot, count);
        if (stake > 0) co_await WaitForSeconds{0.04f};
    }
    // A whole pot reads whole: "3k", not "3.0k".
    if (Text* t = textOf(centerPayoutCoins)) {
        if (pot >= 1000000 && pot % 1000000 == 0) t->text = coins::shortText(pot);
        else if (pot >= 1000 && pot < 1000000 && pot % 1000 == 0) t->text = coins::shortText(pot);
    }
    for (int i = 0; i < 20; ++i) {
        setAlpha(leftCoins, std::max(0.f, alphaOf(leftCoins) - 0.05f));
        setAlpha(rightCoins, std::max(0.f, alphaOf(rightCoins) - 0.05f));
        co_await WaitForSeconds{0.01f};
    }
    countdownRoutine_ = -1;
    startGame();
}

void ControlAvatars::startGame() {
    MenuPort* port = MenuPort::of(engine());
    if (!port) return;
    if (!MatchState::of(engine()).offlineMode) port->readyToPlay();
    if (port->playersInRoom() <= 1) playerDisconnected();
}

// ---- ways out -----------------------------------------------------------------------------

void ControlAvatars::stopTimedWork() {
    if (countdownRoutine_ >= 0) StopCoroutine(countdownRoutine_);
    if (bubbleRoutine_ >= 0) StopCoroutine(bubbleRoutine_);
    countdownRoutine_ = bubbleRoutine_ = -1;
    longTimeCall_.cancel();
    cancelCall_.cancel();
    closeCall_.cancel();
}

void ControlAvatars::hideStakes() {
    show(leftCoins, false);
    show(rightCoins, false);
}

void ControlAvatars::playerDisconnected() {
    if (countdownRoutine_ >= 0) StopCoroutine(countdownRoutine_);
    if (bubbleRoutine_ >= 0) StopCoroutine(bubbleRoutine_);
    countdownRoutine_ = bubbleRoutine_ = -1;
    hideStakes();
    show(cantPlayNowOppo, true);
    if (MenuPort* port = MenuPort::of(engine())) port->leaveRoom();
    closeCall_ = after(5.f, [this] { cancelGame(); });
}

void ControlAvatars::cancelGame() {
    show(cantPlayNowOppo, false);
    show(matchPlayersCanvas, false);
    if (MenuPort* port = MenuPort::of(engine())) {
        port->setBackgroundTimeout(0);
        port->waitingScreenShown(false);
    }
}

void ControlAvatars::cancelMatching() {
    show(cancelGameButton, false);
    cancelCall_ = after(3.f, [this] { cancelGameInvoke(); });
}

void ControlAvatars::cancelGameInvoke() {
    MenuPort* port = MenuPort::of(engine());
    if (foundPlayer || (port && port->playersInRoom() > 1)) return;
    if (port) port->leaveRoom();
    show(matchPlayersCanvas, false);
    if (port) {
        port->setBackgroundTimeout(0);
        port->waitingScreenShown(false);
    }
}

// ---- the opponent's side ---------------------------------------------------------------------

void ControlAvatars::opponentFound(bool rejected) {
    foundPlayer = true;
    if (rejected) playerRejected = true;
    hideLongTimeMessage();
    show(cancelGameButton, false);
}

void ControlAvatars::opponentLeft() {
    const GameObject* screen = matchPlayersCanvas.get();
    if (!screen || !screen->activeInHierarchy()) return;
    if (readyToAnimateCoins_) playerDisconnected();
    else playerRejected = true;
    hideMessageBubble();
    playerRejected = true;
}

void ControlAvatars::opponentPaused(bool paused) {
    const GameObject* screen = matchPlayersCanvas.get();
    if (!screen || !screen->activeInHierarchy()) return;
    if (paused) {
        waitingOpponentTime = StaticStrings::roomServiceDisconnectTimeout;
        opponentActive = false;
        MatchState::of(engine()).opponentActive = false;
        if (Text* t = textOf(messageBubbleText))
            t->text = StaticStrings::waitingForOpponent + " " + std::to_string(static_cast<int>(waitingOpponentTime));
        show(messageBubble, true);
        if (bubbleRoutine_ >= 0) StopCoroutine(bubbleRoutine_);
        bubbleRoutine_ = StartCoroutine(updateMessageBubbleText());
    } else {
        longTimeCall_.cancel();
        opponentActive = true;
        MatchState::of(engine()).opponentActive = true;
        hideMessageBubble();
    }
}

void ControlAvatars::hideMessageBubble() { show(messageBubble, false); }

Routine ControlAvatars::updateMessageBubbleText() {
    while (true) {
        co_await WaitForSeconds{2.f};
        waitingOpponentTime -= 1.f;
        const MatchState& gm = MatchState::of(engine());
        if (!gm.opponentDisconnected) {
            if (Text* t = textOf(messageBubbleText))
                t->text =
                    StaticStrings::waitingForOpponent + " " + std::to_string(static_cast<int>(waitingOpponentTime));
        }
        if (waitingOpponentTime <= 0.f || opponentActive || gm.opponentDisconnected) break;
    }
    bubbleRoutine_ = -1;
}

}  // namespace bs
