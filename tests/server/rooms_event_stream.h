#pragma once
// A deterministic stream of match events covering every content type, and the
// check that a receiver got exactly that stream: nothing lost, duplicated or
// reordered.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/event_content.h"
#include "tests/server/rooms_fixture.h"

namespace bs::test {

/// Event `i` of a stream tagged `salt` (so the two directions differ).
inline std::pair<std::uint8_t, protocol::EventContent> streamEvent(int i, int salt) {
    using protocol::EventContent;
    auto code = static_cast<std::uint8_t>((i * 7 + salt) % 200);
    float f = static_cast<float>(i) + 0.25f * static_cast<float>(salt);
    switch (i % 7) {
        case 0: return {code, EventContent()};
        case 1: return {code, EventContent(std::int32_t(i * 31 - 5000 + salt))};
        case 2: return {code, EventContent((i / 7 + salt) % 2 == 0)};
        case 3: return {code, EventContent("shot " + std::to_string(i) + " \xc3\xa9" + std::to_string(salt))};
        case 4: return {code, EventContent(glm::vec3(f, -f, f * 0.5f))};
        case 5: return {code, EventContent(glm::quat(1.0f, f, 0.0f, -f))};
        default: {
            std::vector<glm::vec3> snap(48);
            for (int k = 0; k < 48; ++k) snap[k] = glm::vec3(f, static_cast<float>(k), -f);
            return {code, EventContent(std::move(snap))};
        }
    }
}

/// Checks that `got` is exactly events [0, count) of stream `salt` from `sender`.
inline void expectStream(const std::vector<ReceivedEvent>& got, int count, int salt, int sender) {
    ASSERT_EQ(static_cast<int>(got.size()), count) << "events lost or duplicated";
    for (int i = 0; i < count; ++i) {
        auto [code, content] = streamEvent(i, salt);
        ASSERT_EQ(got[i].code, code) << "order broken at " << i;
        ASSERT_TRUE(got[i].content == content) << "content changed at " << i;
        ASSERT_EQ(got[i].sender, sender);
    }
}

}  // namespace bs::test
