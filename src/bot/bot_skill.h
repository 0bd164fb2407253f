#pragma once
// How well a computer player of a given level plays: how steady its aim and
// its stroke are, how hard a cut it will try, and how far ahead it looks.

#include <algorithm>

namespace bs::bot {

struct BotSkill {
    int level = 2;                 ///< 1 (casual) .. 3 (strong)
    float aimNoiseDegrees = 0.3f;  ///< standard deviation of the aim error
    float powerNoise = 0.1f;       ///< relative standard deviation of the stroke's speed
    float maxCutDegrees = 70.0f;   ///< thinner cuts are not tried
    float positionWeight = 0.0f;   ///< weight of the next shot in the choice (0 = none)
    bool usesSpin = false;         ///< draws the cue ball back to keep it out of the pocket
    int shotChoices = 1;           ///< picks at random among this many of the best shots
    float thinkSeconds = 1.0f;     ///< time at the table before the first gesture (game time)

    /// The skill of `level`, clamped to 1..3.
    static BotSkill forLevel(int level) {
        BotSkill s;
        s.level = std::clamp(level, 1, 3);
        switch (s.level) {
            case 1:
                s.aimNoiseDegrees = 2.0f;
                s.powerNoise = 0.35f;
                s.maxCutDegrees = 55.0f;
                s.positionWeight = 0.0f;
                s.usesSpin = false;
                s.shotChoices = 4;
                s.thinkSeconds = 1.4f;
                break;
            case 2:
                s.aimNoiseDegrees = 0.6f;
                s.powerNoise = 0.15f;
                s.maxCutDegrees = 68.0f;
                s.positionWeight = 0.15f;
                s.usesSpin = true;
                s.shotChoices = 1;
                s.thinkSeconds = 1.1f;
                break;
            default:
                s.aimNoiseDegrees = 0.08f;
                s.powerNoise = 0.05f;
                s.maxCutDegrees = 75.0f;
                s.positionWeight = 0.5f;
                s.usesSpin = true;
                s.shotChoices = 1;
                s.thinkSeconds = 0.8f;
                break;
        }
        return s;
    }
};

}  // namespace bs::bot
