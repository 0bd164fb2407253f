#pragma once
// Dresses the table for the chosen table: its own picture and the one of the
// object `downside` show the cloth of MatchState::tableNumber (0 offline).

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/sprite.h"

namespace bs {

class GameObject;

class SetTableTexture : public Component {
public:
    std::vector<Sprite> sprites;  ///< one picture per table number
    Ref<GameObject> downside;     ///< second picture of the table (may be null)

    void Awake() override;
};

}  // namespace bs
