#pragma once
// What the table tells the owner of the shot. The cue ball's controller
// implements it; the rack script and the balls reach it through the cue
// ball's object, so the table never knows the shot's own class.

namespace bs {

class ShotFlow {
public:
    /// This device plays the shots (its physics moves the balls and streams them).
    virtual bool isShooter() const = 0;
    /// A struck shot is moving and waits for every ball to stop (shooter only;
    /// online, once the other device has reported its replay at rest).
    virtual bool awaitingRest() const = 0;
    /// Every ball in play has stopped after the strike: adjudicate and hand on the turn.
    virtual void onBallsAtRest() = 0;
    /// The other device's shot is being replayed here.
    virtual bool replayRunning() const = 0;
    /// The replay of the other device's shot has come to rest.
    virtual void onReplayAtRest() = 0;

protected:
    ~ShotFlow() = default;
};

}  // namespace bs
