#pragma once
// The window's toast: one short line at the bottom centre of the screen, on a
// canvas of its own above every scene's, kept across scene loads. A newer
// line replaces the one shown.

#include <string>

#include "platform/net/toast.h"

namespace bs {
class Engine;
}

namespace bs::scenes {

class ScreenToast : public net::Toast {
public:
    /// Name of the survivor object that carries the toast's canvas.
    static constexpr const char* kObjectName = "Toast";

    /// The toast of `engine` (per engine, made on first use).
    static ScreenToast& of(Engine& engine);

    void show(const std::string& text, float seconds = 2.0f) override;

private:
    Engine* engine_ = nullptr;
};

}  // namespace bs::scenes
