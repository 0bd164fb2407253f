/*
 * Handles a press on a pocket's call button: the choice goes into the shared MatchState, the
 * buttons gathered at Awake are hidden, and the choice is raised as a match event.
 */
#include "shot/call_pocket_button_controller.h"

#include "match/match_state.h"
#include "match/match_event_sender.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/sprite_renderer.h"

namespace bs {

void CallPocketButtonController::Awake() {
    callPockets.clear();
    for (const auto& o : engine().objects()) {
        if (o->name() == kButtonName && o->alive()) callPockets.push_back(o->ref());
    }
}

void CallPocketButtonController::OnPointerDown(const PointerEvent&) {
    MatchState& gm = MatchState::of(engine());
    gm.calledPocketID = potNumber;
    gm.calledPocket = true;  // lets the waiting turn start go on
    if (GameObject* marker = calledPocket.get()) marker->setActive(true);
    for (const Ref<GameObject>& b : callPockets) {
        GameObject* button = b.get();
        if (!button) continue;
        // The zero alpha outlasts the deactivation, so showing a button again takes its colour as
        // well as setActive(true).
        if (SpriteRenderer* r = button->getComponent<SpriteRenderer>()) r->color = Color{1.0f, 1.0f, 1.0f, 0.0f};
        button->setActive(false);
    }
    // The event carries a zero-based index: pocket 6 goes out as 5.
    raiseMatchEvent(engine(), protocol::EventCode::PocketCalled, static_cast<std::int32_t>(potNumber - 1));
}

}  // namespace bs
