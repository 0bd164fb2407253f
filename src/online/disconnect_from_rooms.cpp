/*
 * Ends the room-service connection through the engine's online services, doing nothing while those
 * are not open.
 */
#include "online/disconnect_from_rooms.h"

#include "online/online_services.h"
#include "platform/engine/engine.h"
#include "platform/services/room_client.h"

namespace bs {

void DisconnectFromRooms::Disconnect() {
    online::OnlineServices& net = online::OnlineServices::of(engine());
    if (!net.isOpen()) return;
    net.rooms().disconnect();
}

}  // namespace bs
