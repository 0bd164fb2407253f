#pragma once
// Pointer and key state. Frontends (and tests, and the bot) feed events in
// through the inject* calls; the engine processes them at the start of the
// next frame, routing presses to the topmost UI widget, else to the world
// object under the pointer. Per-frame queries (…Down / …Up / axes) describe
// the frame being run.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>

namespace bs {

class Engine;

class Input {
public:
    /// Units of "Mouse X"/"Mouse Y" per pixel of pointer movement.
    static constexpr float kAxisSensitivity = 0.1f;

    // --- feeding (frontends, tests, bot) ---
    void injectPointerDown(glm::vec2 screenPx);
    void injectPointerMove(glm::vec2 screenPx);
    void injectPointerUp(glm::vec2 screenPx);
    /// Same, at the screen point where the main camera shows `world`.
    void injectPointerDownWorld(glm::vec3 world);
    void injectPointerMoveWorld(glm::vec3 world);
    void injectPointerUpWorld(glm::vec3 world);
    /// Key press/release by SDL key code.
    void injectKeyDown(int key);
    void injectKeyUp(int key);
    /// Typed text for the focused input field (UTF-8).
    void injectText(std::string_view utf8);

    // --- queries ---
    /// Pointer position in screen pixels (top-left origin, y down).
    glm::vec2 mousePosition() const { return position_; }
    /// Where the last press went down, in screen pixels.
    glm::vec2 pressPosition() const { return pressPosition_; }
    /// Pointer position projected into the world (z = 0).
    glm::vec3 mouseWorldPosition() const;
    bool getMouseButton(int button) const { return button == 0 && held_; }
    bool getMouseButtonDown(int button) const { return button == 0 && downThisFrame_; }
    bool getMouseButtonUp(int button) const { return button == 0 && upThisFrame_; }
    /// "Mouse X" / "Mouse Y": pointer movement this frame × kAxisSensitivity; +y is up on screen.
    /// In the frame of a press the movement counts from the press, not from
    /// wherever the pointer was before it.
    /// Unknown axis names log an error and read 0.
    float getAxis(std::string_view name) const;
    bool anyKeyDown() const { return anyKeyDown_ || downThisFrame_; }
    /// Key held (SDL key code).
    bool keyDown(int key) const { return keys_.count(key) != 0; }
    /// Key went down this frame.
    bool getKeyDown(int key) const;
    /// 1 while the pointer is held, else 0.
    int touchCount() const { return held_ ? 1 : 0; }
    /// Text typed this frame (already delivered to the focused input field).
    const std::string& textThisFrame() const { return text_; }

    /// Engine use: set by the engine that owns this input.
    void bind(Engine* e) { engine_ = e; }

    enum class EventKind { Down, Move, Up, KeyDown, KeyUp, Text };
    struct Event {
        EventKind kind;
        glm::vec2 pos{0.f};
        int key = 0;
        std::string text;
    };

private:
    friend class Engine;
    glm::vec2 worldToScreen(glm::vec3 w) const;

    Engine* engine_ = nullptr;
    std::vector<Event> queue_;
    glm::vec2 position_{0.f};
    glm::vec2 frameStartPosition_{0.f};
    glm::vec2 pressPosition_{0.f};
    glm::vec2 frameDelta_{0.f};
    bool held_ = false;
    bool downThisFrame_ = false;
    bool upThisFrame_ = false;
    bool anyKeyDown_ = false;
    std::unordered_set<int> keys_;
    std::unordered_set<int> keysDownThisFrame_;
    std::string text_;
};

}  // namespace bs
