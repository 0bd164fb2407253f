#pragma once
// A named animation: tracks that move properties of the object (or of a named
// child) over time, and events that call registered methods by name.

#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace bs {

enum class AnimProperty {
    LocalPosition,     // xyz
    AnchoredPosition,  // xy of the RectTransform
    LocalScale,        // xyz
    RotationZ,         // x, degrees
    ColorAlpha,        // x, alpha of SpriteRenderer / Image / Text / every Graphic on the object
    Color,             // rgba, same targets
    Active,            // x > 0.5 = active (child paths only; the animator's own object stays)
    FillAmount         // x, Image fill
};

enum class Interp { Linear, Ease, Step };

struct Keyframe {
    float time = 0;  // seconds
    glm::vec4 value{0.f};
    /// Interpolation from this key to the next.
    Interp interp = Interp::Linear;
};

struct Track {
    /// Child path under the animator's object ("" = the object itself; "a/b" allowed).
    std::string path;
    AnimProperty property = AnimProperty::LocalPosition;
    std::vector<Keyframe> keys;  // sorted by time
};

struct ClipEvent {
    float time = 0;  // seconds
    /// Method registered (registerMethod / BS_METHOD) on a component of the animator's object.
    std::string methodName;
};

struct AnimationClip {
    std::string name;
    float length = 1;  // seconds
    bool loop = false;
    std::vector<Track> tracks;
    std::vector<ClipEvent> events;
};

}  // namespace bs
