#pragma once
// Colour of a pool ball's surface at a direction from its centre: the one
// definition behind both the rolling-ball texture and the flat tray icons.

#include <string>

#include <glm/glm.hpp>

namespace bs::art {

/// Paints ball `number` (0 = cue ball, 1..15). Local frame: at identity
/// rotation -z faces the camera, +y is up and +x right; the number disc
/// faces -z (and +z), the stripe band runs round the y axis.
class BallFace {
public:
    explicit BallFace(int number);

    /// Surface colour at unit direction `d`; `texel` is the size of one
    /// output pixel in radians, for edge smoothing. Not for use from two
    /// threads at once (it keeps the limits worked out for the last texel).
    glm::vec4 colour(glm::vec3 d, float texel) const;

    /// Base colour of the ball (white for the cue ball).
    glm::vec4 baseColour() const { return base_; }
    /// True for balls 9..15.
    bool striped() const { return number_ >= 9; }

    /// Equirectangular mapping used by ball textures: u in [0,1) is the
    /// longitude (u = 0.5 faces -z), v in [0,1] runs from the +y pole (v = 0)
    /// to the -y pole.
    static glm::vec3 directionAt(float u, float v);
    static void uvOf(glm::vec3 d, float& u, float& v);

private:
    /// Where the soft edges of the dots, discs and band cannot reach, for
    /// texel size `texel`: outside them the slow angle functions are skipped.
    void prepareLimits(float texel) const;

    int number_;
    glm::vec4 base_;
    std::string label_;       ///< the number printed on the discs
    float labelWidth_ = 0.f;  ///< its width in glyph units
    glm::vec4 labelBox_{0.f}; ///< box round its strokes (glyph units)

    mutable float limitsTexel_ = -1.f;
    mutable float dotCosLimit_ = 0.f;    ///< cosine beyond which a cue-ball dot is not seen
    mutable float discCosLimit_ = 0.f;   ///< same for a number disc
    mutable float bandSinInner_ = 0.f;   ///< |sin latitude| below this: wholly band colour
    mutable float bandSinOuter_ = 1.f;   ///< above this: wholly cap colour
};

}  // namespace bs::art
