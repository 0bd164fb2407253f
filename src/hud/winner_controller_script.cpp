#include "hud/winner_controller_script.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "config/static_strings.h"
#include "hud/prize_text.h"
#include "hud/web_coin_credit.h"
#include "match/computer_opponent.h"
#include "match/match_event_sender.h"
#include "match/match_state.h"
#include "match/seat_names.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"

namespace bs {

namespace {

Text* bubbleLabel(GameObject& bubble) {
    Transform& t = bubble.transform();
    if (t.childCount() == 0) return nullptr;
    return t.child(0)->gameObject().getComponent<Text>();
}

void setActive(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->setActive(on);
}

void setActive(const Ref<Text>& t, bool on) {
    if (Text* label = t.get()) label->gameObject().setActive(on);
}

}  // namespace

// ---- texts ----------------------------------------------------------------------

std::string WinnerControllerScript::titleFor(Engine& engine, int winnerSide) {
    if (winnerSide != 1 && winnerSide != 2) return "Game over";
    const std::string who = sideSubject(engine, winnerSide);
    return who == "You" ? std::string("You win!") : sideName(engine, winnerSide) + " wins";
}

std::string WinnerControllerScript::statsText(int shots, int pots) {
    return "Shots " + std::to_string(shots) + " \u00b7 Pots " + std::to_string(pots);
}

float WinnerControllerScript::webCoinReward(int payoutCoins) {
    // Integer division first: 2 % of the prize, in hundredths.
    const int hundredths = (2 * payoutCoins) / 50;
    return static_cast<float>(hundredths) * 0.01f;
}

std::string WinnerControllerScript::webCoinText(int payoutCoins) {
    // The shortest decimal form of the reward ("0.2", "0", "12.34").
    const int hundredths = (2 * payoutCoins) / 50;
    char buf[32];
    if (hundredths % 100 == 0) std::snprintf(buf, sizeof buf, "%d", hundredths / 100);
    else if (hundredths % 10 == 0) std::snprintf(buf, sizeof buf, "%d.%d", hundredths / 100, (hundredths % 100) / 10);
    else std::snprintf(buf, sizeof buf, "%d.%02d", hundredths / 100, hundredths % 100);
    return "You have to win" + std::string(buf) + "KVB Coin";
}

std::vector<std::string> WinnerControllerScript::quickChatTexts(const std::string& ownedChats) {
    std::vector<std::string> out(StaticStrings::chatMessages.begin(), StaticStrings::chatMessages.end());
    for (int pack = 0; pack < StaticStrings::chatPackCount; ++pack) {
        const std::string mark = "'" + std::to_string(pack) + "'";
        if (ownedChats.find(mark) == std::string::npos) continue;
        for (const std::string& m : StaticStrings::chatMessagesExtended[static_cast<size_t>(pack)]) out.push_back(m);
    }
    return out;
}

std::string WinnerControllerScript::coinsLabel(long long coins) {
    std::string digits = std::to_string(coins < 0 ? -coins : coins);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
        grouped += digits[i];
    }
    return "Coins " + std::string(coins < 0 ? "-" : "") + grouped;
}

bool WinnerControllerScript::online() { return !MatchState::of(engine()).offlineMode; }

// ---- coming up --------------------------------------------------------------------

void WinnerControllerScript::Start() {
    MatchState& gm = MatchState::of(engine());
    const bool disconnected = gm.playerDisconnected;
    gm.playerDisconnected = false;
    rematchRequest = false;
    sentRematch = false;
    messageDialogVisible = false;
    setActive(myMessageBubble, false);
    setActive(oppoMessageBubble, false);
    setActive(ChatMessagesObject, false);

    if (online()) {
        buildChatButtons();
        setActive(chatButton, true);
    } else {
        // One device: nobody to chat with.
        setActive(chatButton, false);
    }
    if (isGameScene) return;
    startGameOver();
    // The opponent left during the match: there is nobody to play again.
    if (disconnected && online()) {
        setActive(rematchButton, false);
        setRematchStatus(gm.nameOpponent + " disconnected from room");
    }
}

void WinnerControllerScript::startGameOver() {
    Engine& e = engine();
    MatchState& gm = MatchState::of(e);
    const Profile& me = Profile::of(e);
    const bool net = online();

    if (Text* t = myName.get()) t->text = sideName(e, 1);
    if (Text* t = oppoText.get()) t->text = sideName(e, 2);
    if (Text* t = myStats.get()) t->text = statsText(gm.sides[0].shots, gm.sides[0].pots);
    if (Text* t = oppoStats.get()) t->text = statsText(gm.sides[1].shots, gm.sides[1].pots);
    if (Text* t = reasonText.get()) t->text = gm.endReason;

    // Online the seats are this device and the other one, and the match
    // knows only whether this side won; offline the rules named the seat.
    const int winnerSide = net ? (gm.iWon ? 1 : 2) : gm.winnerSeat;
    if (Text* t = titleText.get()) t->text = net ? (gm.iWon ? std::string("You win!") : gm.nameOpponent + " wins")
                                                 : titleFor(e, winnerSide);
    if (net) {
        if (Image* i = myImage.get(); i && me.avatar) i->sprite = Sprite::fromTexture(me.avatar);
        if (Image* i = oppoImage.get(); i && gm.avatarOpponent) i->sprite = Sprite::fromTexture(gm.avatarOpponent);
    }

    GameObject* winnerPanel = (winnerSide == 2 ? opponentObject : myObject).get();
    if (winnerPanel) {
        if (auto* a = winnerPanel->getComponent<Animator>()) a->Play("WinnerOpponentAnimation");
    }
    // The person at the device hears a win or a loss (two people on one
    // device hear the win).
    std::vector<AudioSource*> sounds = gameObject().getComponents<AudioSource>();
    const bool personLost = net ? !gm.iWon : (gm.winnerSeat != 0 && sideIsComputer(e, gm.winnerSeat));
    const size_t which = personLost ? 1 : 0;
    if (which < sounds.size()) sounds[which]->Play();

    if (!net) {
        setActive(prizeText, false);
        setActive(metatext, false);
        setActive(coinsText, false);
        return;
    }
    // The prize is the server's to pay: this screen shows it and the balance
    // the server answers, and credits nothing itself.
    if (Text* t = prizeText.get()) t->text = shortCoinText(2LL * gm.payoutCoins);
    if (Text* t = metatext.get()) {
        t->text = webCoinText(gm.payoutCoins);
        t->gameObject().setActive(gm.iWon);
    }
    if (gm.iWon) {
        if (const WebCoinCredit& credit = e.state<WebCoinCredit>(); credit.start) credit.start(*this, gm.payoutCoins);
    }
    showCoins(me.coinsCount);
    setRematchStatus("");
}

void WinnerControllerScript::showCoins(int coins) {
    Profile::of(engine()).coinsCount = coins;
    if (Text* t = coinsText.get()) t->text = coinsLabel(coins);
    // Another match at this table needs the stake again.
    if (!isGameScene && online() && MatchState::of(engine()).payoutCoins > coins) setActive(rematchButton, false);
}

void WinnerControllerScript::buildChatButtons() {
    GameObject* list = ChatMessagesList.get();
    if (!list || !chatMessageButtonTemplate) return;
    for (const auto& b : chatButtons_) {
        if (Button* button = b.get()) engine().destroy(button->gameObject());
    }
    chatButtons_.clear();
    const std::vector<std::string> texts = quickChatTexts(Profile::of(engine()).ownedChats);
    for (size_t i = 0; i < texts.size(); ++i) {
        Button& button = chatMessageButtonTemplate(list->transform(), static_cast<int>(i));
        if (Text* label = bubbleLabel(button.gameObject())) label->text = texts[i];
        button.gameObject().transform().setLocalScale(glm::vec3(1.0f));
        button.onClick.addListener([this, text = texts[i]] { SendMessageEvent(text); });
        chatButtons_.push_back(Ref<Button>::from(&button));
    }
}

// ---- the chat ----------------------------------------------------------------------

void WinnerControllerScript::sendMessageButton() {
    if (GameObject* d = ChatMessagesObject.get()) {
        d->setActive(true);
        if (auto* a = d->getComponent<Animator>()) a->Play("showMessagesDialog");
    }
    messageDialogVisible = true;
}

void WinnerControllerScript::hideMessageDialog() {
    if (GameObject* d = ChatMessagesObject.get()) {
        if (auto* a = d->getComponent<Animator>()) a->Play("hideMessageDialog");
        d->setActive(false);
    }
    messageDialogVisible = false;
}

void WinnerControllerScript::SendMessageEvent(const std::string& text) {
    if (online()) {
        // In the match the chat goes out with the match's other events.
        if (isGameScene) raiseMatchEvent(engine(), protocol::EventCode::ChatMessage, protocol::EventContent(text));
        else if (room.sendChat) room.sendChat(text);
    }
    hideMessageDialog();
    // In the match both bubbles are short-lived; on the game-over screen the
    // own message shows only on the other side.
    if (isGameScene) showBubble(myMessageBubble, text, hideMine_);
}

void WinnerControllerScript::showBubble(const Ref<GameObject>& bubble, const std::string& text, DelayedCall& hide) {
    GameObject* b = bubble.get();
    if (!b) return;
    b->setActive(true);
    if (Text* label = bubbleLabel(*b)) label->text = text;
    hide.cancel();
    if (!isGameScene) return;
    const bool mine = &hide == &hideMine_;
    hide = after(kMatchBubbleTime, [this, mine] {
        if (mine) hideMyMessageBubble();
        else hideOppoMessageBubble();
    });
}

void WinnerControllerScript::hideMyMessageBubble() { setActive(myMessageBubble, false); }
void WinnerControllerScript::hideOppoMessageBubble() { setActive(oppoMessageBubble, false); }

void WinnerControllerScript::setRematchStatus(const std::string& text) {
    if (Text* t = rematchStatus.get()) t->text = text;
}

// ---- rematch and menu -------------------------------------------------------------

void WinnerControllerScript::sendRematchRequest() {
    if (!online()) {
        playAgain();
        return;
    }
    setActive(rematchButton, false);
    if (!rematchRequest) {
        sentRematch = true;
        showBubble(myMessageBubble, StaticStrings::IWantPlayAgain, hideMine_);
        setRematchStatus("Waiting for " + MatchState::of(engine()).nameOpponent);
    } else {
        setRematchStatus("Starting the rematch");
    }
    // The second 195 starts the new match on both devices; the session
    // manager loads it, and the same device racks again.
    if (room.requestRematch) room.requestRematch();
}

void WinnerControllerScript::playAgain() {
    MatchState& gm = MatchState::of(engine());
    const int table = gm.tableNumber;
    const bool offline = gm.offlineMode;
    gm.resetAllData();
    // The same match: on this device, the same table; the computer's marker
    // (and so its level) stays as the menu left it.
    gm.offlineMode = offline;
    gm.roomOwner = true;
    gm.tableNumber = table;
    gm.iWon = gm.iLost = false;
    engine().loadScene("GameScene");
}

void WinnerControllerScript::loadMenuScene() {
    // 194 first, so the other side's rematch button goes; then out of the room.
    if (online() && room.leaveToMenu) room.leaveToMenu();
    MatchState& gm = MatchState::of(engine());
    gm.roomOwner = false;
    gm.resetAllData();
    engine().loadScene("Menu");
}

// ---- the room's news ----------------------------------------------------------------

void WinnerControllerScript::OnEvent(protocol::EventCode code, const protocol::EventContent& content) {
    using protocol::EventCode;
    switch (code) {
    case EventCode::ChatMessage:
        if (const std::string* text = content.asText()) showBubble(oppoMessageBubble, *text, hideOppo_);
        break;
    case EventCode::LeftGameOver:
        if (isGameScene) break;
        setActive(rematchButton, false);
        showBubble(oppoMessageBubble, StaticStrings::cantPlayRightNow, hideOppo_);
        setRematchStatus("");
        break;
    case EventCode::RematchRequest: {
        if (isGameScene || sentRematch) break;  // when both asked, the session manager starts the match
        rematchRequest = true;
        const MatchState& gm = MatchState::of(engine());
        // Still recorded when this player cannot pay the stake, but not offered.
        if (Profile::of(engine()).coinsCount < gm.payoutCoins) break;
        showBubble(oppoMessageBubble, StaticStrings::IWantPlayAgain, hideOppo_);
        break;
    }
    default:
        break;
    }
}

void WinnerControllerScript::opponentLeftRoom() {
    if (isGameScene) return;
    setActive(rematchButton, false);
    rematchRequest = false;
    setRematchStatus(MatchState::of(engine()).nameOpponent + " left the table");
}

}  // namespace bs
