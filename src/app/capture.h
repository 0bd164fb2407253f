#pragma once
// Captures on request, for the window test and for bug reports: when the
// process gets SIGUSR1 the next frame is written as capture-N.png in the
// capture folder, with capture-N.json beside it listing where every active
// named object is on the screen (UI rects, and world objects projected
// through the main camera). One line "captured <png>" goes to stdout.
// SIGUSR2 starts a run of captures, one of every frame, and the next SIGUSR2
// ends it: consecutive frames, for checking what must show in each of them.

#include <string>

namespace bs {
class Engine;
}

namespace bs::app {

class Capture {
public:
    /// Installs the SIGUSR1 handler; `dir` must exist.
    explicit Capture(std::string dir);
    /// True once a signal asked for a capture that has not been taken yet,
    /// and on every frame of a run.
    bool requested() const;
    /// Writes the layout JSON for capture number `n` and returns the PNG path
    /// the caller saves the frame to; clears the request.
    std::string take(Engine& engine);

private:
    std::string dir_;
    int count_ = 0;
};

/// Layout of every active named object as a JSON array (see above).
std::string layoutJson(Engine& engine);

}  // namespace bs::app
