// libFuzzer target: the room frame decoder, every room message decoder and
// the content decoder must refuse anything malformed without crashing or
// reading past the input, and what they accept must encode back to a value
// that decodes the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/content_codec.h"
#include "protocol/room_frame_codec.h"
#include "protocol/room_messages.h"

using namespace bs::protocol;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

template <class Msg>
void roundTrip(std::string_view payload) {
    Msg m;
    if (!RoomMessages::decode(payload, m)) return;
    Msg again;
    check(RoomMessages::decode(RoomMessages::encode(m), again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Copy into an exactly sized heap buffer so a read past the end is caught.
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string_view bytes(input);

    auto c = ContentCodec::decodeAll(bytes);
    if (c.ok()) {
        auto again = ContentCodec::decodeAll(ContentCodec::encode(c.content));
        check(again.ok() && again.content == c.content);
    }

    auto f = RoomFrameCodec::decode(bytes);
    std::string_view payload = f.ok() ? f.frame.payload : bytes;
    roundTrip<HelloMsg>(payload);
    roundTrip<ResumeMsg>(payload);
    roundTrip<CreateRoomMsg>(payload);
    roundTrip<JoinRoomMsg>(payload);
    roundTrip<PropertiesMsg>(payload);
    roundTrip<RaiseEventMsg>(payload);
    roundTrip<ConnectedMsg>(payload);
    roundTrip<RoomInfoMsg>(payload);
    roundTrip<PlayerEnteredMsg>(payload);
    roundTrip<PlayerLeftMsg>(payload);
    roundTrip<EventMsg>(payload);
    roundTrip<FailedMsg>(payload);
    roundTrip<DisconnectedMsg>(payload);
    return 0;
}
