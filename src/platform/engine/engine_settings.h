#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace bs {

struct EngineSettings {
    /// Length of one physics step, scaled seconds (1 ms: a break-speed ball moves less than its size).
    float fixedDeltaTime = 0.001f;
    /// Game-time multiplier.
    float timeScale = 1.0f;
    /// Seed of the shared generator; unset draws one from std::random_device.
    std::optional<uint64_t> randomSeed;
    /// Folder of prefs.sqlite, secure storage and the key file. Empty: $XDG_DATA_HOME/breakshot
    /// or ~/.local/share/breakshot.
    std::filesystem::path dataDir;
    /// Screen size in pixels until a frontend reports its own.
    int screenWidth = 1280;
    int screenHeight = 720;
    /// No window; rendering data is kept but never drawn.
    bool headless = false;
    /// Cap on fixed steps per frame; the rest of a long frame is dropped so a stall
    /// cannot snowball.
    int maxFixedStepsPerFrame = 250;
};

}  // namespace bs
