#pragma once
// The notifications of the room client. A component that wants them derives
// from RoomListener, overrides what it handles and registers with the client.
// Every callback runs on the main thread.

#include <cstdint>
#include <string>

#include "protocol/event_content.h"
#include "protocol/room_messages.h"
#include "protocol/room_op.h"

namespace bs::services {

/// A player of the current room as the client knows it.
struct RoomPlayer {
    int actorNr = 0;
    std::string userId;
    std::string nickName;  ///< the name shown to the room (the backend id in this game)
    bool isLocal = false;
    bool isMasterClient = false;
};

class RoomListener {
public:
    virtual ~RoomListener() = default;

    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnJoinRandomFailed(protocol::RoomError, const std::string& /*message*/) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(protocol::RoomError, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(protocol::RoomError, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(const RoomPlayer& /*player*/) {}
    virtual void OnPlayerLeftRoom(const RoomPlayer& /*player*/, protocol::LeaveReason) {}
    virtual void OnRoomPropertiesUpdate(const protocol::RoomProperties& /*changed*/) {}
    /// Any other refused operation (raise, leave, properties).
    virtual void OnOperationFailed(protocol::RoomOp, protocol::RoomError,
                                   const std::string& /*message*/) {}
    /// A match event from `senderId` (its actor number in the room).
    virtual void OnEvent(std::uint8_t /*code*/, const protocol::EventContent& /*content*/,
                         int /*senderId*/) {}
    /// The connection is gone for good (no more automatic resume).
    virtual void OnDisconnected(protocol::DisconnectCause, const std::string& /*message*/) {}
};

}  // namespace bs::services
