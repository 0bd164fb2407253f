// libFuzzer target for the WebSocket frame parser. The input is a byte
// stream (after one byte choosing the role and the message cap, and two
// giving a cut pattern); it is parsed whole and again fed in pieces cut at
// the chosen points. Both runs must agree event for event, and neither may
// touch memory outside its buffers (ASan and UBSan watch that).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "server/core/ws_frame_parser.h"

using bs::server::WsEvent;
using bs::server::WsFrameParser;
using bs::server::WsRole;

namespace {

std::string describe(const WsEvent& e) {
    std::string s(1, static_cast<char>('0' + static_cast<int>(e.kind)));
    s += e.binary ? 'b' : 't';
    s += std::to_string(e.closeCode);
    s += ':';
    s.append(e.payload.data(), e.payload.size());
    return s;
}

void drain(WsFrameParser& p, std::vector<std::string>& out) {
    for (int guard = 0; guard < 100000; ++guard) {
        WsEvent e = p.next();
        if (e.kind == WsEvent::Kind::NeedMore) return;
        out.push_back(describe(e));
        if (e.kind == WsEvent::Kind::Error) return;
    }
    std::abort();  // next() must make progress or stop
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    WsRole role = (data[0] & 1) ? WsRole::Client : WsRole::Server;
    // Small caps reach the too-big paths with short inputs.
    static const std::size_t kCaps[] = {0, 1, 125, 126, 8192, 65535, 65536, 1 << 20};
    std::size_t cap = kCaps[(data[0] >> 1) & 7];
    std::uint16_t cutSeed = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    const std::uint8_t* stream = data + 3;
    std::size_t n = size - 3;

    WsFrameParser whole(role, cap);
    whole.feed({stream, n});
    std::vector<std::string> expected;
    drain(whole, expected);

    WsFrameParser pieces(role, cap);
    std::vector<std::string> got;
    std::size_t pos = 0;
    std::uint32_t x = cutSeed | 1u;
    while (pos < n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::size_t step = 1 + x % 37;
        if (step > n - pos) step = n - pos;
        // Half the pieces go through prepare/commit the way a socket read does.
        if (x & 0x100) {
            auto room = pieces.prepare(step);
            std::memcpy(room.data(), stream + pos, step);
            pieces.commit(step);
        } else {
            pieces.feed({stream + pos, step});
        }
        pos += step;
        drain(pieces, got);
        if (!got.empty() && got.back()[0] == '0' + static_cast<int>(WsEvent::Kind::Error)) break;
    }
    if (got != expected) std::abort();
    return 0;
}
