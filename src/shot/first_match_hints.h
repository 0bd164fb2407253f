#pragma once
// Hints for a player's first match on this device, one at a time: the table
// ("drag to aim"), the power bar ("pull and release to shoot") and the spin
// ball. Each sits beside what it points at and follows it at any window
// size. A tap on a hint closes it, and so does doing what it says (turning
// the cue, pulling the handle, opening the spin ball); either way the next
// one comes. A hint shows only while the player at this device may aim
// (playerMayAim: not during the computer's turn).
//
// The preferences remember each closed hint ("Hint.<key>" = 1) and, once a
// match has shown any hint, that the first match is over
// ("FirstMatchHintsDone" = 1): later matches show none.

#include <array>
#include <string>

#include <glm/vec2.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class CueController;
class GameObject;

class FirstMatchHints : public Component {
public:
    static constexpr const char* kDonePreference = "FirstMatchHintsDone";
    enum Which { Aim = 0, Power = 1, Spin = 2, kCount = 3 };

    struct Hint {
        std::string key;            ///< preference name part: "Hint." + key
        Ref<GameObject> panel;      ///< the UI picture (a Button closes it)
        Ref<GameObject> target;     ///< the world picture it points at
        /// Where on the target's bounds as the screen shows them the hint
        /// attaches, -1..1 on each axis (0, 0 = the centre, 1, 0 = the
        /// middle of the right edge).
        glm::vec2 attach{0.0f};
        /// The panel's pivot placed there (0..1, UI convention: y up).
        glm::vec2 pivot{0.5f, 0.5f};
        /// Canvas units from the attach point to the pivot.
        glm::vec2 gap{0.0f};
        /// World units from the attach point, before the gap: a hint can
        /// stand off its target to leave what lies between uncovered.
        glm::vec2 worldOffset{0.0f};
        /// Where it goes on a tall screen, where the picture is turned and
        /// the controls lie round the table differently; the same fields,
        /// used only when `hasTall`.
        struct Shape {
            glm::vec2 attach{0.0f};
            glm::vec2 pivot{0.5f, 0.5f};
            glm::vec2 gap{0.0f};
            glm::vec2 worldOffset{0.0f};
        };
        bool hasTall = false;
        Shape tall;
    };

    std::array<Hint, kCount> hints;
    Ref<CueController> cueScript;  ///< found on "WhiteBall" when not set

    /// The hint on show now (or would be, when the player may aim), or -1.
    int current() const { return current_; }
    /// Closes hint `which` for good and moves on to the next.
    void close(int which);
    static std::string preferenceFor(const Hint& h) { return "Hint." + h.key; }

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void advance();
    void place(const Hint& h);
    bool done(const Hint& h) const;
    bool panel(int which) const;  // hint `which` is on show

    int current_ = -1;
    bool anyShown_ = false;
    float aimAtShow_ = 0.0f;  // the cue's turn at the press while the aim hint shows
    bool aimKnown_ = false;
};

}  // namespace bs
