#include "hud/pause_menu.h"

#include "match/match_state.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"

namespace bs {

namespace {
// SDL key codes (the engine's input speaks them): Escape, and AC Back, the
// key a phone's back button sends.
constexpr int kKeyEscape = 27;
constexpr int kKeyBack = 0x4000010E;
}  // namespace

void PauseMenu::Start() {
    KeyValueStore& prefs = engine().keyValueStore();
    engine().soundSwitches.sound = prefs.getInt(kSoundKey, 1) != 0;
    engine().soundSwitches.music = prefs.getInt(kMusicKey, 1) != 0;
    if (GameObject* p = panel.get()) p->setActive(false);
    if (GameObject* c = confirmPanel.get()) c->setActive(false);
    applySwitches();
}

void PauseMenu::Update() {
    Input& in = engine().input();
    // Escape on a keyboard; the phone's back button arrives as AC Back.
    if (!in.getKeyDown(kKeyEscape) && !in.getKeyDown(kKeyBack)) return;
    if (!isOpen()) {
        open();
    } else if (GameObject* c = confirmPanel.get(); c && c->activeSelf()) {
        cancelLeave();
    } else {
        resume();
    }
}

bool PauseMenu::isOpen() const {
    const GameObject* p = panel.get();
    return p && p->activeSelf();
}

void PauseMenu::open() {
    if (GameObject* p = panel.get()) p->setActive(true);
    if (GameObject* c = confirmPanel.get()) c->setActive(false);
    // Online the other device's clock goes on; there is nobody to wait offline.
    if (MatchState::of(engine()).offlineMode) MatchState::of(engine()).matchPaused = true;
    refreshLabels();
}

void PauseMenu::resume() {
    if (GameObject* p = panel.get()) p->setActive(false);
    if (GameObject* c = confirmPanel.get()) c->setActive(false);
    MatchState::of(engine()).matchPaused = false;
}

void PauseMenu::toggleSound() {
    engine().soundSwitches.sound = !engine().soundSwitches.sound;
    engine().keyValueStore().setInt(kSoundKey, engine().soundSwitches.sound ? 1 : 0);
    applySwitches();
}

void PauseMenu::toggleMusic() {
    engine().soundSwitches.music = !engine().soundSwitches.music;
    engine().keyValueStore().setInt(kMusicKey, engine().soundSwitches.music ? 1 : 0);
    applySwitches();
}

void PauseMenu::askLeave() {
    if (GameObject* c = confirmPanel.get()) c->setActive(true);
}

void PauseMenu::cancelLeave() {
    if (GameObject* c = confirmPanel.get()) c->setActive(false);
}

void PauseMenu::leaveMatch() {
    MatchState& gm = MatchState::of(engine());
    log::info("LeaveMatch", gm.offlineMode ? "offline" : "online");
    // Online leaving is a forfeit, which the room flow handles when it exists;
    // offline the match is simply given up.
    gm.matchPaused = false;
    gm.roomOwner = false;
    gm.resetAllData();
    engine().loadScene("Menu");
}

void PauseMenu::applySwitches() {
    if (AudioSource* m = music.get()) {
        if (engine().soundSwitches.music) {
            if (!m->isPlaying()) m->Play();
        } else {
            m->Stop();
        }
    }
    refreshLabels();
}

void PauseMenu::refreshLabels() {
    if (Text* t = soundLabel.get()) t->text = engine().soundSwitches.sound ? "Sound: on" : "Sound: off";
    if (Text* t = musicLabel.get()) t->text = engine().soundSwitches.music ? "Music: on" : "Music: off";
}

}  // namespace bs
