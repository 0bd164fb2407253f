#pragma once
// Frontend for tests and the headless client: no window, no events, no drawing.

#include "platform/engine/frontend.h"

namespace bs {

class HeadlessFrontend : public Frontend {
public:
    explicit HeadlessFrontend(glm::ivec2 size = {1280, 720}) : size_(size) {}
    void pollEvents(Input&) override {}
    void render(Engine&) override { ++frames_; }
    glm::ivec2 screenSize() const override { return size_; }
    bool windowShouldClose() const override { return false; }
    void setScreenSize(glm::ivec2 s) { size_ = s; }
    /// Frames "rendered" so far.
    long long framesRendered() const { return frames_; }

private:
    glm::ivec2 size_;
    long long frames_ = 0;
};

}  // namespace bs
