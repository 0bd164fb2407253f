#pragma once
// DisconnectFromRooms: a button's way to end the connection to the room
// service (the connection-lost dialog's close button uses it before the game
// quits, so the room hears a goodbye rather than waiting out a silent socket).

#include "platform/engine/component.h"

namespace bs {

class DisconnectFromRooms : public Component {
public:
    /// Closes the room-service connection, if there is one; nothing otherwise.
    void Disconnect();
};

}  // namespace bs
