#pragma once
// Marks the filter field of the friends screen; the filtering itself is
// FriendsMenu::FilterFriends, bound to the field's changes.

#include "platform/engine/component.h"

namespace bs {

class FriendsFilteringScript : public Component {
public:
    std::unique_ptr<Component> clone() const override { return std::make_unique<FriendsFilteringScript>(); }
};

}  // namespace bs
