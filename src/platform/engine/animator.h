#pragma once
// Plays clips as named states on scaled time. Play("ShowBubble") starts the
// state from its beginning; a non-looping state holds its last frame when it
// ends. Events fire once each time the playhead passes them.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/animation_clip.h"
#include "platform/engine/component.h"

namespace bs {

class Animator : public Component {
public:
    /// Playback rate multiplier.
    float speed = 1.f;

    /// Adds or replaces a state named clip.name.
    void addClip(AnimationClip clip);
    bool hasState(std::string_view name) const;
    /// Starts state `stateName` at `normalizedTime` (0..1 of its length). Unknown names log an error.
    void Play(std::string_view stateName, float normalizedTime = 0.f);
    /// Stops at the current pose.
    void stop();
    /// Name of the last state played ("" before any).
    const std::string& currentState() const { return current_; }
    /// A state is running (false once a non-looping one has reached its end).
    bool isPlaying() const { return playing_; }
    /// Position in the current state, 0..1 (may exceed 1 for looping states: loop count + fraction).
    float normalizedTime() const;
    /// Parameters some designs read; triggers are cleared when consumed.
    void setBool(std::string_view name, bool v) { bools_[std::string(name)] = v; }
    bool getBool(std::string_view name) const;
    void setTrigger(std::string_view name) { triggers_[std::string(name)] = true; }
    bool consumeTrigger(std::string_view name);

    /// Engine use: advance by dt scaled seconds and apply.
    void advance(float dt);
    /// Applies the current pose now (also done by advance).
    void sample();

    std::unique_ptr<Component> clone() const override { return std::make_unique<Animator>(*this); }

private:
    void apply(const AnimationClip& clip, float t);
    void fireEvents(const AnimationClip& clip, float from, float to);
    std::vector<AnimationClip> clips_;
    std::unordered_map<std::string, size_t> index_;
    std::unordered_map<std::string, bool> bools_, triggers_;
    std::string current_;
    int currentIndex_ = -1;
    float t_ = 0;
    bool playing_ = false;
    bool firstSample_ = false;
    unsigned serial_ = 0;  // bumped by every Play
};

}  // namespace bs
