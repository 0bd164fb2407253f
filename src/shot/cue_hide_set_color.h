#pragma once
// A cover picture that hides the end of the cue behind it: tinted to the
// camera's background colour, fully opaque.

#include "platform/engine/component.h"

namespace bs {

class CueHideSetColor : public Component {
public:
    void Start() override;
};

}  // namespace bs
