#pragma once

namespace bs {

/// How Rigidbody::AddForce* reads its vector.
enum class ForceMode {
    Force,           ///< mass·units/s², spread over the next step
    Impulse,         ///< momentum change (mass·units/s), at once
    VelocityChange,  ///< units/s, at once, whatever the mass
    Acceleration,    ///< units/s², over the next step, whatever the mass
};

}  // namespace bs
