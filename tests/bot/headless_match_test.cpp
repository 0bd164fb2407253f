// Whole computer-against-computer matches, headless.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "bot/headless_match.h"
#include "platform/engine/log.h"

namespace bs {
namespace {

TEST(HeadlessMatch, Smoke) {
    BotMatchSettings s;
    s.seed = 7;
    s.level1 = 3;
    s.level2 = 3;
    s.capSeconds = 1200;
    s.trace = true;
    for (int i = 0; i < 2; ++i) {
        BotMatchResult r = playOfflineBotMatch(s, i);
        std::printf("%s timeouts=%d\n", botMatchJson(i, r).c_str(), r.timeouts);
    }
}

}  // namespace
}  // namespace bs
