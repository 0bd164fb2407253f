#pragma once
// The engine's clocks. Components read these, never the OS clock, so time
// scale, pause and the headless driver stay honest.

namespace bs {

struct Time {
    /// Seconds this frame took, scaled by timeScale (inside FixedUpdate: fixedDeltaTime).
    float deltaTime = 0;
    /// Seconds this frame took, unscaled.
    float unscaledDeltaTime = 0;
    /// Scaled seconds since the engine started.
    float time = 0;
    /// Unscaled seconds since the engine started (sum of frame times given to runFrame).
    float realtimeSinceStartup = 0;
    /// Length of one fixed (physics) step in scaled seconds.
    float fixedDeltaTime = 0.001f;
    /// Scaled time at the start of the current/last fixed step.
    float fixedTime = 0;
    /// Multiplier of game time; 0 freezes game time and fixed steps.
    float timeScale = 1;
    /// Frames run so far (the frame being run counts).
    long long frameCount = 0;
    /// Fixed steps run so far.
    long long fixedStepCount = 0;
    /// True while FixedUpdate and the fixed-step systems run.
    bool inFixedStep = false;
};

}  // namespace bs
