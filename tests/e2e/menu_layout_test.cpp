// The menu as a player sees it: the title and its subtitle clear of the play
// panel, every button inside the panel and none on top of another.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/rect_transform.h"
#include "scenes/scenes.h"

namespace {

struct Box {
    float x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool inside(const Box& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
};

class MenuLayoutTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override {
        bs::EngineSettings s;
        s.headless = true;
        s.randomSeed = 1;
        s.screenWidth = GetParam().first;
        s.screenHeight = GetParam().second;
        s.dataDir = ::testing::TempDir();
        engine_ = std::make_unique<bs::Engine>(s);
        bs::scenes::registerGameScenes(*engine_);
        engine_->loadScene("Menu");
        engine_->runFrames(10);
    }

    Box box(const std::string& name) {
        bs::GameObject* o = engine_->find(name);
        EXPECT_TRUE(o) << "no " << name;
        auto* rt = o ? o->getComponent<bs::RectTransform>() : nullptr;
        if (!rt) return {0, 0, 0, 0};
        const glm::vec4 r = rt->screenRect();
        return {r.x, r.y, r.x + r.z, r.y + r.w};
    }

    bs::log::ScopedCapture quiet_;
    std::unique_ptr<bs::Engine> engine_;
};

TEST_P(MenuLayoutTest, TitleClearOfThePanelAndButtonsApart) {
    const Box panel = box("PlayPanel");
    EXPECT_FALSE(box("GameTitle").overlaps(panel)) << "the title runs into the play panel";
    EXPECT_FALSE(box("Subtitle").overlaps(panel)) << "the subtitle is hidden under the play panel";

    const std::vector<std::string> items{"ButtonPlayOffline", "PlayOfflineHint", "VsComputerLabel", "ButtonVsComputer1",
                                         "ButtonVsComputer2", "ButtonVsComputer3", "ButtonQuit"};
    for (size_t i = 0; i < items.size(); ++i) {
        const Box a = box(items[i]);
        EXPECT_TRUE(a.inside(panel)) << items[i] << " sticks out of the play panel";
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE(a.overlaps(box(items[j]))) << items[i] << " overlaps " << items[j];
    }
    const Box screen{0.f, 0.f, float(GetParam().first), float(GetParam().second)};
    EXPECT_TRUE(panel.inside(screen));
}

INSTANTIATE_TEST_SUITE_P(Screens, MenuLayoutTest,
                         ::testing::Values(std::pair{1280, 720}, std::pair{640, 360}, std::pair{2560, 1440},
                                           std::pair{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
