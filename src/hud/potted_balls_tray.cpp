#include "hud/potted_balls_tray.h"

#include <algorithm>
#include <cassert>

#include <cctype>

#include "match/match_state.h"
#include "match/seat_names.h"
#include "hud/ball_ui_controller.h"
#include "hud/change_balls_message_text.h"
#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite_renderer.h"
#include "table/table_ball.h"

namespace bs {

namespace {

constexpr int kTraySlots = 15;
constexpr int kEightIndex = 7;
constexpr float kGroupSpan = 3.0f;  // from the inner to the outer end of a group

bool listed(const std::vector<int>& v, int i) { return std::find(v.begin(), v.end(), i) != v.end(); }

}  // namespace

void PottedBallsTray::Awake() {
    if (GameObject* o = engine().find("PotedBallsGUI")) parent = o->ref();
}

void PottedBallsTray::Start() {
    // Every ball of the match (the other device's stay hidden until its rack
    // arrives) tells the tray when it leaves play.
    const Ref<PottedBallsTray> self = Ref<PottedBallsTray>::from(this);
    for (TableBall* ball : engine().findObjectsOfType<TableBall>(true)) {
        ball->onLeftPlay = [self](int number) {
            if (PottedBallsTray* tray = self.get()) tray->hidePottedBall(number - 1);
        };
    }
}

void PottedBallsTray::showPottedBalls(bool own) {
    MatchState& gm = MatchState::of(engine());
    if (shown()) {
        log::warn("tray already shown", own ? "solids" : "stripes");
        return;
    }
    if (!trayBallTemplate || !parent) {
        log::error("tray has no ball template or parent", name());
        return;
    }
    ownSolid = own;
    if (!gm.offlineMode) gm.ownSolids = own;
    balls.assign(kTraySlots, Ref<GameObject>());

    if (GameObject* msg = ballsTypeMessage.get()) {
        msg->setActive(true);
        // Said to the player at the table: online and against the computer
        // that is the person ("YOU ARE SOLIDS"); two players on one device
        // are named ("PLAYER 2 IS STRIPES").
        int side = sideToPlay(engine());
        if (gm.offlineMode && sideIsComputer(engine(), side)) side = 3 - side;
        const bool solids = gm.offlineMode ? (side == 1) == gm.offlinePlayer1OwnSolid : own;
        std::string words;
        if (sideSubject(engine(), side) != "You") {
            for (char ch : sideName(engine(), side)) words += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            words += solids ? " IS SOLIDS" : " IS STRIPES";
        }
        if (ChangeBallsMessageText* change = msg->getComponent<ChangeBallsMessageText>()) {
            if (words.empty() && !change->picture) {
                if (solids) change->changeSprite();
            } else {
                change->showGroup(solids, words.empty() ? (solids ? "YOU ARE SOLIDS" : "YOU ARE STRIPES") : words);
            }
        }
        if (Animator* a = msg->getComponent<Animator>()) a->Play("BallsMessageAnimation");
    }

    // Solids from ball 1 outwards to ball 7 at the gap; the count starts at the
    // number already potted so that the rest packs against the centre.
    cc = static_cast<int>(removedBallsSolid.size());
    for (int i = 0; i <= 6; ++i) addTrayBall(i, i);
    // Stripes from ball 15 at the gap outwards.
    cc = 0;
    for (int j = 0; j <= 6; ++j) addTrayBall(14 - j, static_cast<int>(sprite.size()) - 1 - j);
}

float PottedBallsTray::slotX(int index) const {
    const float px = parent->transform().position().x;
    const float step = kSpacing * static_cast<float>(cc);
    const bool solid = index < kEightIndex;
    if (ownSolid) return solid ? px - kGroupSpan - addPos + step : px + addPos + step;
    return solid ? px + kGroupSpan + addPos - step : px - addPos - step;
}

void PottedBallsTray::addTrayBall(int index, int pictureIndex) {
    Transform* parentTransform = &parent->transform();
    GameObject& ball = trayBallTemplate(engine(), parentTransform);
    balls[index] = ball.ref();
    if (BallUIController* ui = ball.getComponent<BallUIController>()) ui->ballIndex = index;
    if (listed(removedBallsSolid, index) || listed(removedBallsStriped, index)) {
        ball.setActive(false);  // potted before the groups were known: takes no place
        return;
    }
    if (SpriteRenderer* r = ball.getComponent<SpriteRenderer>()) {
        if (pictureIndex >= 0 && pictureIndex < static_cast<int>(sprite.size())) r->sprite = sprite[pictureIndex];
    }
    if (ball.transform().parent() != parentTransform) ball.transform().setParent(parentTransform);
    glm::vec3 p = parentTransform->position();
    p.x = slotX(index);
    ball.transform().setPosition(p);
    ++cc;
}

void PottedBallsTray::hidePottedBall(int i) {
    if (i < 0 || i >= kTraySlots || i == kEightIndex) return;  // the eight never enters the tray
    pottedBallNumber = i;
    if (!shown()) {
        std::vector<int>& removed = i < kEightIndex ? removedBallsSolid : removedBallsStriped;
        if (!listed(removed, i)) removed.push_back(i);
        return;
    }
    if (GameObject* ball = balls[i].get()) {
        if (Animator* a = ball->getComponent<Animator>()) a->Play("PotedBallsGUIAnimation");
    }
}

void PottedBallsTray::moveOtherBalls() { moveOtherBalls(pottedBallNumber); }

void PottedBallsTray::moveOtherBalls(int k) {
    if (!shown() || k < 0 || k >= kTraySlots || k == kEightIndex) return;
    // Balls further out than k move one place towards the centre gap.
    const bool solid = k < kEightIndex;
    const int lowest = solid ? 0 : kEightIndex + 1;
    const float dx = (solid == ownSolid) ? kSpacing : -kSpacing;
    for (int s = k - 1; s >= lowest; --s) {
        if (GameObject* ball = balls[s].get()) {
            glm::vec3 p = ball->transform().position();
            p.x += dx;
            ball->transform().setPosition(p);
        }
    }
}

}  // namespace bs
