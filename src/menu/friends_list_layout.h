#pragma once
// The friends screen's list: its shown entries one under another from the
// top, in the order they were made, and the list as tall as they are, so the
// scroll view scrolls over them. Entries hidden by the filter or still
// waiting for their name leave no gap.

#include <memory>

#include "platform/engine/component.h"

namespace bs {

class FriendsListLayout : public Component {
public:
    /// Height of one entry and the space between two, in canvas units.
    float rowHeight = 96.f;
    float spacing = 8.f;

    /// Places the entries now (also done every frame).
    void arrange();
    void LateUpdate() override;
    std::unique_ptr<Component> clone() const override { return std::make_unique<FriendsListLayout>(*this); }
};

}  // namespace bs
