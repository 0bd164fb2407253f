#pragma once
// The pause menu of a match: opened by Escape, the phone's back button or the
// HUD's pause button. It offers Resume, sound on/off, music on/off and
// "Leave match" (with a confirmation). Offline the turn clocks and the
// computer player wait while it is open; leaving an offline match goes back
// to the menu. The switches are kept in the preferences.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class AudioSource;
class GameObject;
class Text;

class PauseMenu : public Component {
public:
    /// Preference keys of the two switches (1 on, 0 off).
    static constexpr const char* kSoundKey = "SoundOn";
    static constexpr const char* kMusicKey = "MusicOn";

    // ---- Scene references ---------------------------------------------------
    Ref<GameObject> panel;          ///< "PauseMenu": the menu with its dark cover
    Ref<GameObject> confirmPanel;   ///< "LeaveConfirm": "Leave match?" Yes / No
    Ref<Text> soundLabel;           ///< the sound button's label
    Ref<Text> musicLabel;           ///< the music button's label
    Ref<AudioSource> music;         ///< the match's music, if any

    bool isOpen() const;
    void open();
    void resume();
    void toggleSound();
    void toggleMusic();
    /// Asks "Leave match?".
    void askLeave();
    void cancelLeave();
    /// Leaves the match: offline back to the menu.
    void leaveMatch();

    void Start() override;
    void Update() override;

private:
    void applySwitches();
    void refreshLabels();
};

}  // namespace bs
