// The menu as a player sees it, at window shapes from a tall phone (9:21) to
// a wide monitor (21:9): the title and its subtitle clear of the play panel
// and whole on the screen, every button inside the panel, none on top of
// another and none too small for a finger; the backdrop table whole and
// centred; the player's name in its slot; a click on a button is heard.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "match/match_state.h"
#include "platform/engine/button.h"
#include "platform/engine/null_audio.h"
#include "platform/engine/text.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/rect_transform.h"
#include "menu/centred_backdrop.h"
#include "menu/control_avatars.h"
#include "menu/init_menu_script.h"
#include "menu/set_my_data.h"
#include "scenes/scenes.h"
#include "tests/support/temp_folder.h"

namespace {

// Edges in screen pixels, with y growing downwards: x0,y0 is the upper left corner and x1,y1 the
// lower right. Callers build it with x0 <= x1 and y0 <= y1; both tests below give wrong answers on
// a box whose corners are swapped.
struct Box {
    float x0, y0, x1, y1;
    // Strict comparisons, so boxes that merely share an edge do not overlap: one ending at x = 100
    // and one starting at x = 100 are apart, while an end at 100.5 would count as a clash.
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    // Inclusive comparisons, so a piece that fills its container exactly still counts as inside,
    // as does a picture exactly as wide as the screen.
    bool inside(const Box& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
};
// Lets a box be streamed into a failure message, for example "[10,20 - 110,60]", so that a failed
// check shows where the piece really was.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << "]";
}

// The parameter is the window's width and height in pixels. Each test gets an engine of its own at
// that size, with the menu loaded before the body starts, so nothing one test clicks or switches
// on reaches the next.
class MenuLayoutTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    // The screen size must be in the settings before the engine is built, and the scenes
    // registered before one is loaded by name. The fixed seed keeps runs repeatable, and the ten
    // frames give the scene's scripts time to run before anything is measured.
    void SetUp() override {
        bs::EngineSettings s;
        s.headless = true;
        s.randomSeed = 1;
        s.screenWidth = GetParam().first;
        s.screenHeight = GetParam().second;
        s.dataDir = dataDir_.string();
        engine_ = std::make_unique<bs::Engine>(s);
        bs::scenes::registerGameScenes(*engine_);
        engine_->loadScene("Menu");
        engine_->runFrames(10);
    }

    // Looks a piece up by name and turns its screen rectangle into edges. A missing name fails the
    // test without stopping it, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. The caller then works on with an empty box at the origin, so further
    // failures about the same name may only be echoes of the first.
    Box box(const std::string& name) {
        bs::GameObject* o = engine_->find(name);
        EXPECT_TRUE(o) << "no " << name;
        auto* rt = o ? o->getComponent<bs::RectTransform>() : nullptr;
        if (!rt) return {0, 0, 0, 0};
        // screenRect gives position and size, not two corners: z is the width and w the height. A
        // rectangle of 10, 20, 100, 40 becomes the box 10,20 - 110,60.
        const glm::vec4 r = rt->screenRect();
        return {r.x, r.y, r.x + r.z, r.y + r.w};
    }

    bs::log::ScopedCapture quiet_;
    // This device's own data dir: side by side, tests must not share one.
    bs::test::TempFolder dataDir_{"breakshot-layout"};
    // Declared last so that it is destroyed first: the engine is shut down while its data folder
    // and the log capture still exist. Moving it above them would delete the folder under a
    // running engine.
    std::unique_ptr<bs::Engine> engine_;
};

// Works from the container inwards: the pieces must lie in the panel and the panel on the screen,
// which together put each of the pieces on the screen as well. Title and subtitle sit outside the
// panel, so they are held against the screen on their own.
TEST_P(MenuLayoutTest, TitleClearOfThePanelAndButtonsApart) {
    const Box panel = box("PlayPanel");
    EXPECT_FALSE(box("GameTitle").overlaps(panel)) << "the title runs into the play panel";
    EXPECT_FALSE(box("Subtitle").overlaps(panel)) << "the subtitle is hidden under the play panel";

    // Labels and hints are listed with the buttons because text running under a button is as much
    // a fault as two buttons colliding. The size check further down leaves them out, since nobody
    // has to press them.
    const std::vector<std::string> items{"ButtonPlayOffline", "PlayOfflineHint", "VsComputerLabel", "ButtonVsComputer1",
                                         "ButtonVsComputer2", "ButtonVsComputer3", "ButtonQuit"};
    for (size_t i = 0; i < items.size(); ++i) {
        const Box a = box(items[i]);
        EXPECT_TRUE(a.inside(panel)) << items[i] << " sticks out of the play panel";
        // Starting at i + 1 looks at each pair once and never holds a piece against itself, which
        // would always report an overlap. Seven items make 21 pairs.
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE(a.overlaps(box(items[j]))) << items[i] << " overlaps " << items[j];
    }
    const Box screen{0.f, 0.f, float(GetParam().first), float(GetParam().second)};
    EXPECT_TRUE(panel.inside(screen));
    EXPECT_TRUE(box("GameTitle").inside(screen)) << "the title is cut at the screen's edge";
    EXPECT_TRUE(box("Subtitle").inside(screen));
    for (const char* b : {"ButtonPlayOffline", "ButtonVsComputer1", "ButtonVsComputer2", "ButtonVsComputer3",
                                 "ButtonQuit"}) {
        const Box r = box(b);
        // The shorter side decides, so a button 300 wide and 30 high fails although its area is
        // large. The limit is in pixels of the window under test and is not scaled with it.
        EXPECT_GE(std::min(r.x1 - r.x0, r.y1 - r.y0), 40.f) << b << " is too small to touch";
    }
}

// The picture is wider than the table because of the trough, so centring the picture would push
// the table off centre. The test reads from the backdrop which way it stands, checks that this
// suits the window's shape, and then finds the table's middle along the matching axis.
TEST_P(MenuLayoutTest, BackdropTableIsWholeAndCentred) {
    const Box screen{0.f, 0.f, float(GetParam().first), float(GetParam().second)};
    const Box picture = box("Background");
    EXPECT_TRUE(picture.inside(screen)) << "the table picture (and its ball trough) runs off the screen";
    // The table's middle, not the picture's, is the screen's middle; the
    // trough hangs off its right side.
    auto* fit = engine_->find("Background")->getComponent<bs::CentredBackdrop>();
    ASSERT_TRUE(fit);
    EXPECT_LT(fit->tableCentreShare, 0.5f) << "the picture's trough should lie right of the table";
    // The two orientations need different sums, so the level case is finished here and returns.
    // Because both branches compare width and height strictly, an exactly square window would fail
    // in either; the shapes listed for this suite contain none.
    if (!fit->fit().turned) {
        EXPECT_LT(screen.y1, screen.x1) << "a tall screen shows the table upright";
        // The share is the table's middle as a fraction of the picture's width, counted from the
        // left. A picture from 100 to 1100 with a share of 0.45 has its table's middle at 100 +
        // 1000 * 0.45 = 550. Two pixels of tolerance absorb rounding.
        const float tableMiddle = picture.x0 + (picture.x1 - picture.x0) * fit->tableCentreShare;
        EXPECT_NEAR(tableMiddle, screen.x1 * 0.5f, 2.f);
        return;
    }
    // Upright, the trough lies above the table, the table's middle is the
    // screen's across it and the picture's up it.
    EXPECT_GT(screen.y1, screen.x1) << "a wide screen shows the table level";
    EXPECT_GT(picture.y1 - picture.y0, picture.x1 - picture.x0) << "the upright table is not the right way round";
    // The quarter turn puts the level picture's top edge on the left, so a share counted upwards
    // from the bottom now runs from right to left, hence 1 minus it. With a picture from 100 to
    // 500 and a share of 0.45 the middle lies at 100 + 400 * 0.55 = 320.
    EXPECT_NEAR(picture.x0 + (picture.x1 - picture.x0) * (1.f - fit->tableCentreShareY), screen.x1 * 0.5f, 2.f);
    // Along the height it is the whole picture that is centred, trough included, so no share
    // enters here.
    EXPECT_NEAR((picture.y0 + picture.y1) * 0.5f, screen.y1 * 0.5f, 2.f);
}

TEST_P(MenuLayoutTest, PlayerNameIsShownAndButtonsClick) {
    auto* name = engine_->find("PlayerName")->getComponent<bs::Text>();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->text.empty()) << "the player's name slot is empty";
    EXPECT_TRUE(box("PlayerName").inside({0.f, 0.f, float(GetParam().first), float(GetParam().second)}));

    // The cast is unchecked and relies on the headless engine from SetUp using the null audio,
    // which counts the sounds asked for instead of playing them.
    auto& audio = static_cast<bs::NullAudio&>(engine_->audio());
    // The count is taken first and compared as a difference, so sounds already played while the
    // menu loaded do not matter. No frame runs between the click and the second reading, so the
    // sound has to be requested within click() itself.
    const int before = audio.playCount("button");
    // Quit would end the engine; the computer's first level starts a match.
    engine_->find("ButtonVsComputer1")->getComponent<bs::Button>()->click();
    EXPECT_EQ(audio.playCount("button"), before + 1) << "a button press makes no sound";
}

// The generator names each case by its size, as in "1280x720". gtest accepts only letters, digits
// and underscores in these names and refuses duplicates, so a size may be listed once per
// instantiation.
INSTANTIATE_TEST_SUITE_P(Screens, MenuLayoutTest,
                         ::testing::Values(std::pair{1280, 720}, std::pair{640, 360}, std::pair{2560, 1440},
                                           std::pair{1024, 768}, std::pair{2560, 1080}, std::pair{720, 1280},
                                           std::pair{1080, 2520}, std::pair{1080, 1920}, std::pair{768, 1024}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace

// ---- the online menu on landscape screens ------------------------------------------------------
// The signed-in player's bar and the online column beside the play panel,
// and the screens they open: the tables, the two shops and the waiting
// screen, each with its parts on the screen and apart.

namespace {

// Reuses the base fixture's engine and box lookup, but not its tests: gtest ties those to the base
// class's own suite, so they are not repeated for the sizes listed for this one.
class OnlineMenuLayoutTest : public MenuLayoutTest {
protected:
    // The base set-up has to come first, since the menu script is looked up in the scene it loads.
    // A failed ASSERT here keeps the test body from running, so the tests can use menu_ without
    // checking it again.
    void SetUp() override {
        MenuLayoutTest::SetUp();
        menu_ = engine_->findObjectOfType<bs::InitMenuScript>(true);
        ASSERT_TRUE(menu_);
        // What the menu shows once a player is signed in.
        for (const bs::Ref<bs::GameObject>& o : menu_->onlineObjects) o->setActive(true);
        // One frame after the switch lets the newly shown objects take their places before they
        // are measured; the tests below do the same after each change of screen.
        engine_->runFrames(1);
    }
    Box screen() const { return {0.f, 0.f, float(GetParam().first), float(GetParam().second)}; }
    // Checks a group of pieces that are on view together: each whole on the screen, its buttons
    // large enough, and no two overlapping. A piece and its own child must not both be listed,
    // because a child lying within its parent would be reported as an overlap.
    void expectApartAndOnScreen(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) {
            const Box a = box(names[i]);
            EXPECT_TRUE(a.inside(screen())) << names[i] << " is cut at the screen's edge";
            // A missing object has already been reported by box() above, so here it is only
            // skipped to avoid following a null pointer.
            if (bs::GameObject* o = engine_->find(names[i]))
                for (bs::Button* b : o->getComponentsInChildren<bs::Button>(false)) {
                    // z and w are the width and height, so the smaller of them is the button's
                    // short side, measured without building a box.
                    const glm::vec4 r = b->gameObject().getComponent<bs::RectTransform>()->screenRect();
                    EXPECT_GE(std::min(r.z, r.w), 40.f) << b->gameObject().name() << " in " << names[i] << " is too small to touch";
                }
            for (size_t j = i + 1; j < names.size(); ++j)
                EXPECT_FALSE(a.overlaps(box(names[j]))) << names[i] << " overlaps " << names[j];
        }
    }
    // Points into the scene owned by engine_, so it is valid only while that scene stays loaded.
    bs::InitMenuScript* menu_ = nullptr;
};

TEST_P(OnlineMenuLayoutTest, PlayerBarAndOnlineColumnClearOfThePlayPanel) {
    // Both panels are in the same list as the bar, so one call checks the bar against the panels
    // and the panels against each other. What lies inside the online column is held against that
    // column separately, since listing it here would count as overlapping.
    expectApartAndOnScreen({"PlayerAvatar", "PlayerName", "ButtonChangeName", "CoinsBox", "ButtonSignOut",
                            "PlayPanel", "OnlinePanel"});
    for (const char* b : {"ButtonPlayOnline", "ButtonCueShop", "ButtonChatShop", "InviteRewardText"})
        EXPECT_TRUE(box(b).inside(box("OnlinePanel"))) << b << " sticks out of the online column";
    // The text is compared exactly, line break included, so any change to the wording or to the
    // number of coins has to be made here too.
    EXPECT_EQ(engine_->find("InviteRewardText")->getComponent<bs::Text>()->text, "Invite Friend\nand get 50 coins");
}

// Walks through the screens in one engine, opening each straight from the one before without going
// back to the menu. The order therefore matters: leftovers of an earlier screen are still around
// when the next is measured.
TEST_P(OnlineMenuLayoutTest, TablesShopsAndWaitingScreenFitTheScreen) {
    menu_->showSelectTableScene(false);
    engine_->runFrames(1);
    std::vector<std::string> tables{"TablesTitle", "ButtonTablesBack"};
    // Tables are numbered from 1 to 8, while the shop offers further down run from 0 to 7.
    for (int t = 1; t <= 8; ++t) tables.push_back("Table" + std::to_string(t));
    expectApartAndOnScreen(tables);

    for (const char* shop : {"cue", "chat"}) {
        // Wrapped in std::string to compare the letters; comparing the bare pointers with == would
        // depend on whether the compiler shares equal literals.
        if (std::string(shop) == "cue") menu_->showCueShop();
        else menu_->showChatShop();
        engine_->runFrames(1);
        const std::string offer = std::string(shop) == "cue" ? "CueOffer" : "ChatOffer";
        std::vector<std::string> parts{"ShopCoinsBox", "ButtonShopBack"};
        for (int i = 0; i < 8; ++i) parts.push_back(offer + std::to_string(i));
        // Both shops name their parts alike; only the open one is looked at.
        for (const std::string& p : parts) {
            // Checked ahead of the layout so that a part that cannot be found ends the test at
            // once and names the shop, instead of going on with empty boxes.
            bs::GameObject* o = engine_->find(p);
            ASSERT_TRUE(o) << p << " of the " << shop << " shop is not on the screen";
        }
        expectApartAndOnScreen(parts);
    }

    // Starts the search for an opponent, which brings up the waiting screen; its avatar control is
    // read only after this call.
    menu_->setMyData->MatchPlayer();
    // The notices that can show while the reel spins, shown all at once.
    auto* waiting = menu_->setMyData->controlAvatars.get();
    ASSERT_TRUE(waiting);
    waiting->longTimeMessage->setActive(true);
    waiting->messageBubble->setActive(true);
    engine_->runFrames(1);
    // Both notices were forced on above, so this is the fullest state of the waiting screen: if
    // the pieces are apart here, hiding a notice cannot make them collide.
    expectApartAndOnScreen({"AvatarFrameMy", "AvatarFrameOpponent", "VsText", "LeftCoins", "RightCoins",
                            "CenterCoins", "ButtonCancelSearch", "LongTimeMessage", "MessageBubble"});
}

// The suite is instantiated twice, for landscape and for portrait sizes. The prefix becomes part
// of the test's name and must differ between the two.
INSTANTIATE_TEST_SUITE_P(Landscape, OnlineMenuLayoutTest,
                         ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{2560, 1080},
                                           std::pair{2400, 1080}, std::pair{2520, 1080}, std::pair{2592, 1080},
                                           std::pair{1366, 768}, std::pair{1024, 768}, std::pair{1280, 1024}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
INSTANTIATE_TEST_SUITE_P(Portrait, OnlineMenuLayoutTest,
                         ::testing::Values(std::pair{720, 1280}, std::pair{1080, 2520}, std::pair{1080, 1920},
                                           std::pair{600, 1000}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace

// ---- the start screen and the menu on tall screens ---------------------------------------------
// The backdrop table stands upright; the title and every panel lie inside its
// rails, clear of all six pockets, and none runs into another.

#include "menu/start_script_controller.h"
#include "platform/engine/scene.h"
#include "table/table_geometry.h"

namespace {

struct TallCase {
    int width, height;
};
// gtest finds this by argument-dependent lookup and uses it to print the parameter in its reports;
// without it a plain struct would be shown as raw bytes.
void PrintTo(const TallCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

// Holds the pieces against the upright table itself, not just the screen's edges. The table's
// rails and pockets are worked out from the game's own geometry constants and mapped through the
// backdrop's sprite, so a change to the table or its picture moves the limits along with it.
class TallStartLayoutTest : public ::testing::TestWithParam<TallCase> {
protected:
    // Called by each test instead of a SetUp, because the tests start in different scenes. Until
    // it has run engine_ is null, and the helpers below all read from it.
    void load(const char* scene) {
        bs::EngineSettings s;
        s.headless = true;
        s.randomSeed = 1;
        s.screenWidth = GetParam().width;
        s.screenHeight = GetParam().height;
        s.dataDir = dataDir_.string();
        engine_ = std::make_unique<bs::Engine>(s);
        bs::scenes::registerGameScenes(*engine_);
        engine_->loadScene(scene);
        engine_->runFrames(10);
    }

    // Takes a reference and checks nothing: the object must exist and carry a RectTransform.
    // Lookups that may fail are asserted before they get here.
    static Box boxOf(bs::GameObject& o) {
        const glm::vec4 r = o.getComponent<bs::RectTransform>()->screenRect();
        return {r.x, r.y, r.x + r.z, r.y + r.w};
    }

    /// A point of the table (world units) where the upright picture shows it, in screen pixels.
    glm::vec2 onScreen(glm::vec2 world) {
        bs::GameObject* bg = engine_->find("Background");
        auto* fit = bg->getComponent<bs::CentredBackdrop>();
        const bs::Sprite& level = fit->widePicture;
        // Turns a world coordinate into a fraction of the level picture: the pivot is the fraction
        // where world zero lies, and the rectangle's z is the picture's width in its own pixels.
        // With a pivot of 0.5, 100 pixels per unit and a width of 2000, world x = 4 gives 0.5 +
        // 400 / 2000 = 0.7.
        const float sx = level.pivot.x + world.x * level.pixelsPerUnit / level.rect.z;
        const float sy = level.pivot.y + world.y * level.pixelsPerUnit / level.rect.w;
        // Upright: the level picture's right end at the top, its top edge on the left.
        const Box p = boxOf(*bg);
        // The axes trade places: the length of the table runs up the screen and its width runs
        // leftwards. A point at sx = 1, sy = 0, the level picture's lower right corner, therefore
        // lands at p.x1, p.y0, the upper right. Only valid while the backdrop is turned, which
        // expectOnTheCloth asserts first.
        return {p.x0 + (1.f - sy) * (p.x1 - p.x0), p.y1 - sx * (p.y1 - p.y0)};
    }

    /// The table inside its rails, on the screen.
    Box insideRails() {
        // The field reaches one cushion width beyond the cushion lines on all four sides, so a
        // piece may cover the cushions but not the rail behind them.
        const float c = bs::table::kCushionWidth;
        const glm::vec2 a = onScreen({bs::table::kHeadCushionX - c, bs::table::kBottomCushionY - c});
        const glm::vec2 b = onScreen({bs::table::kFootCushionX + c, bs::table::kTopCushionY + c});
        // The turn puts the head and bottom corner at the lower right of the screen and the foot
        // and top corner at the upper left, so the smaller and larger values have to be picked out
        // again to give a proper box.
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }

    /// Each of the six pockets' mouths as a box on the screen.
    std::vector<Box> pockets() {
        std::vector<Box> out;
        // The upright table's length runs along the screen's height, so the field's height in
        // pixels is divided by the same length in world units, both cushions included.
        const float pxPerUnit = (insideRails().y1 - insideRails().y0) /
                                (bs::table::kFootCushionX - bs::table::kHeadCushionX + 2.f * bs::table::kCushionWidth);
        for (const bs::table::Pocket& p : bs::table::kPockets) {
            const glm::vec2 c = onScreen(p.centre);
            // The wider of the hole and its mouth counts. With a hole radius of 0.3 and a mouth
            // 0.8 wide, half the mouth wins and r is 0.4 units. The square around that circle is
            // stricter than the round pocket, as its corners are kept free too.
            const float r = std::max(p.holeRadius, p.mouthWidth * 0.5f) * pxPerUnit;
            out.push_back({c.x - r, c.y - r, c.x + r, c.y + r});
        }
        return out;
    }

    // Takes names paired with objects so that failures can name a piece even when it was not
    // found. A parent has to be listed before its child, since the exemption from the overlap
    // check looks only from an earlier piece to later ones. A failed ASSERT leaves this helper,
    // not the test that called it.
    void expectOnTheCloth(const std::vector<std::pair<std::string, bs::GameObject*>>& pieces) {
        auto* fit = engine_->find("Background")->getComponent<bs::CentredBackdrop>();
        ASSERT_TRUE(fit->fit().turned) << "the backdrop table does not stand upright on a tall screen";
        const Box field = insideRails();
        const std::vector<Box> holes = pockets();
        for (size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_TRUE(pieces[i].second) << "no " << pieces[i].first;
            const Box a = boxOf(*pieces[i].second);
            EXPECT_TRUE(a.inside(field)) << pieces[i].first << " " << a << " lies on a rail " << field;
            for (size_t k = 0; k < holes.size(); ++k)
                EXPECT_FALSE(a.overlaps(holes[k])) << pieces[i].first << " covers pocket " << k + 1;
            for (size_t j = i + 1; j < pieces.size(); ++j)
                // The subtitle hangs from the title by design.
                if (pieces[j].second->transform().parent() != &pieces[i].second->transform()) {
                    EXPECT_FALSE(a.overlaps(boxOf(*pieces[j].second)))
                        << pieces[i].first << " " << a << " overlaps " << pieces[j].first << " " << boxOf(*pieces[j].second);
                }
            const std::vector<bs::Button*> buttons = pieces[i].second->getComponentsInChildren<bs::Button>(true);
            for (size_t m = 0; m < buttons.size(); ++m) {
                const Box r = boxOf(buttons[m]->gameObject());
                EXPECT_GE(std::min(r.x1 - r.x0, r.y1 - r.y0), 40.f) << buttons[m]->gameObject().name() << " is too small to touch";
                // The buttons of a piece must stay within its rectangle; the rail and pocket
                // checks look only at that rectangle and would miss a button hanging out of it.
                EXPECT_TRUE(r.inside(a)) << buttons[m]->gameObject().name() << " sticks out of " << pieces[i].first;
                for (size_t n = m + 1; n < buttons.size(); ++n)
                    EXPECT_FALSE(r.overlaps(boxOf(buttons[n]->gameObject())))
                        << buttons[m]->gameObject().name() << " overlaps " << buttons[n]->gameObject().name();
            }
        }
    }

    bs::log::ScopedCapture quiet_;
    // This device's own data dir: side by side, tests must not share one.
    bs::test::TempFolder dataDir_{"breakshot-layout"};
    std::unique_ptr<bs::Engine> engine_;
};

TEST_P(TallStartLayoutTest, StartScreenTitleAndEachPanelOnTheCloth) {
    load("LoginSplash");
    auto* ctl = engine_->findObjectOfType<bs::StartScriptController>(true);
    ASSERT_TRUE(ctl);
    // The path is needed because the splash canvas of this scene has a GameTitle of its own; the
    // bare name would not say which is meant.
    bs::GameObject* title = engine_->find("loginCanvas/GameTitle");
    bs::GameObject* subtitle = engine_->find("loginCanvas/GameTitle/Subtitle");
    // One panel shows at a time; each is checked against the title.
    for (const bs::Ref<bs::GameObject>& panel :
         {ctl->choicePanel, ctl->emailLoginPanel, ctl->registerPanel, ctl->resetPasswordPanel,
          ctl->socialLoginPanel}) {
        SCOPED_TRACE(panel->name());
        // No panel is switched on for this: its rectangle is read whether or not it is the one on
        // view. The panels are passed one at a time because they share the same place and would
        // overlap each other.
        expectOnTheCloth({{"GameTitle", title}, {"Subtitle", subtitle}, {panel->name(), panel.get()}});
    }
}

TEST_P(TallStartLayoutTest, MenuTitlePlayPanelAndOnlineColumnOnTheCloth) {
    load("Menu");
    auto* menu = engine_->findObjectOfType<bs::InitMenuScript>(true);
    ASSERT_TRUE(menu);
    for (const bs::Ref<bs::GameObject>& o : menu->onlineObjects) o->setActive(true);
    engine_->runFrames(1);
    expectOnTheCloth({{"GameTitle", engine_->find("GameTitle")},
                      {"Subtitle", engine_->find("GameTitle/Subtitle")},
                      {"PlayPanel", engine_->find("PlayPanel")},
                      {"OnlinePanel", engine_->find("OnlinePanel")}});
}

// The bar is held only against the screen's edges and its own parts, not against the cloth, so it
// may lie over the rails of the upright table.
TEST_P(TallStartLayoutTest, PlayerBarPartsApartOnTheScreen) {
    load("Menu");
    auto* menu = engine_->findObjectOfType<bs::InitMenuScript>(true);
    ASSERT_TRUE(menu);
    for (const bs::Ref<bs::GameObject>& o : menu->onlineObjects) o->setActive(true);
    engine_->runFrames(1);
    const Box screen{0.f, 0.f, float(GetParam().width), float(GetParam().height)};
    const std::vector<std::string> parts{"PlayerAvatar", "PlayerName", "ButtonChangeName", "CoinsBox", "ButtonSignOut"};
    for (size_t i = 0; i < parts.size(); ++i) {
        bs::GameObject* a = engine_->find(parts[i]);
        ASSERT_TRUE(a) << "no " << parts[i];
        EXPECT_TRUE(boxOf(*a).inside(screen)) << parts[i] << " is cut at the screen's edge";
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(boxOf(*a).overlaps(boxOf(*engine_->find(parts[j])))) << parts[i] << " overlaps " << parts[j];
    }
}

// Compares three layouts: as opened tall, after turning wide, and after turning back. The wide one
// is also held against a scene opened wide from the start, which catches positions carried over
// from the tall layout.
TEST_P(TallStartLayoutTest, TurningTheScreenBackAndForthKeepsEachShapesLayout) {
    load("LoginSplash");
    const std::vector<std::string> names{"Background", "loginCanvas/GameTitle", "ChoicePanel", "ButtonGuest"};
    auto boxes = [&] {
        std::vector<Box> out;
        for (const std::string& n : names) out.push_back(boxOf(*engine_->find(n)));
        return out;
    };
    // Compares edge by edge with half a pixel of slack for rounding. It indexes both lists by the
    // first one's length, so both must come from the same list of names.
    auto same = [](const std::vector<Box>& a, const std::vector<Box>& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i].x0 - b[i].x0) > 0.5f || std::abs(a[i].y0 - b[i].y0) > 0.5f ||
                std::abs(a[i].x1 - b[i].x1) > 0.5f || std::abs(a[i].y1 - b[i].y1) > 0.5f)
                return false;
        return true;
    };
    const std::vector<Box> tall = boxes();
    // Width and height are swapped, so 720x1280 becomes 1280x720; the two frames after it give the
    // layout time to follow.
    engine_->setScreenSize({GetParam().height, GetParam().width});
    engine_->runFrames(2);
    EXPECT_FALSE(engine_->find("Background")->getComponent<bs::CentredBackdrop>()->fit().turned);
    const std::vector<Box> wide = boxes();
    // Guards the comparisons that follow: if a resize did nothing at all, the final check for the
    // tall layout would pass without proving anything.
    EXPECT_FALSE(same(tall, wide)) << "nothing moved when the screen turned";
    // The wide layout is the one the scene builds for a wide screen.
    bs::EngineSettings s;
    s.headless = true;
    s.randomSeed = 1;
    s.screenWidth = GetParam().height;
    s.screenHeight = GetParam().width;
    s.dataDir = dataDir_.string();
    // A second engine beside the first, which has to stay alive because it is turned back
    // afterwards. It gets the same seed and data folder, so the window's history is the difference
    // under test.
    bs::Engine fresh(s);
    bs::scenes::registerGameScenes(fresh);
    fresh.loadScene("LoginSplash");
    fresh.runFrames(10);
    std::vector<Box> built;
    for (const std::string& n : names) built.push_back(boxOf(*fresh.find(n)));
    EXPECT_TRUE(same(wide, built)) << "turned wide, the start screen is not laid out as a wide screen's";
    engine_->setScreenSize({GetParam().width, GetParam().height});
    engine_->runFrames(2);
    EXPECT_TRUE(same(tall, boxes())) << "turned tall again, the start screen is not laid out as before";
}

INSTANTIATE_TEST_SUITE_P(Tall, TallStartLayoutTest,
                         ::testing::Values(TallCase{720, 1280}, TallCase{1080, 1920}, TallCase{1080, 2520},
                                           TallCase{768, 1024}, TallCase{600, 1000}, TallCase{1080, 2340},
                                           TallCase{1080, 2160}, TallCase{600, 1400}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace

// ---- the start screen and the menu on wide screens ---------------------------------------------
// The backdrop table lies level; the title, the panels, the buttons beside
// them and the menu's player bar each leave all six pockets in sight, and
// none runs into another.

namespace {

// The level counterpart of the tall fixture. Pieces here may lie on the rails or beyond the table;
// what they must not do is leave the screen, cover a pocket or run into each other.
class WideLayoutTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    void load(const char* scene) {
        bs::EngineSettings s;
        s.headless = true;
        s.randomSeed = 1;
        s.screenWidth = GetParam().first;
        s.screenHeight = GetParam().second;
        s.dataDir = dataDir_.string();
        engine_ = std::make_unique<bs::Engine>(s);
        bs::scenes::registerGameScenes(*engine_);
        engine_->loadScene(scene);
        engine_->runFrames(10);
    }

    static Box boxOf(bs::GameObject& o) {
        const glm::vec4 r = o.getComponent<bs::RectTransform>()->screenRect();
        return {r.x, r.y, r.x + r.z, r.y + r.w};
    }
    Box screen() const { return {0.f, 0.f, float(GetParam().first), float(GetParam().second)}; }

    /// Each of the six pockets' mouths as a box on the screen, where the level picture shows them.
    std::vector<Box> pockets() {
        bs::GameObject* bg = engine_->find("Background");
        auto* fit = bg->getComponent<bs::CentredBackdrop>();
        // The mapping below holds only for a level picture, so a turned one is reported here
        // before its results mislead the reader.
        EXPECT_FALSE(fit->fit().turned) << "the backdrop table stands upright on a wide screen";
        const bs::Sprite& level = fit->widePicture;
        const Box p = boxOf(*bg);
        // The picture's width on the screen divided by its width in world units. Shown 1000 pixels
        // wide, with 2000 pixels of its own at 100 per unit, it spans 20 units, which makes 50
        // screen pixels to the unit.
        const float pxPerUnit = (p.x1 - p.x0) * level.pixelsPerUnit / level.rect.z;
        std::vector<Box> out;
        for (const bs::table::Pocket& pk : bs::table::kPockets) {
            const float sx = level.pivot.x + pk.centre.x * level.pixelsPerUnit / level.rect.z;
            const float sy = level.pivot.y + pk.centre.y * level.pixelsPerUnit / level.rect.w;
            // World y grows upwards and screen y downwards, so the height is measured up from the
            // picture's bottom edge; x needs no such flip.
            const glm::vec2 c{p.x0 + sx * (p.x1 - p.x0), p.y1 - sy * (p.y1 - p.y0)};
            const float r = std::max(pk.holeRadius, pk.mouthWidth * 0.5f) * pxPerUnit;
            out.push_back({c.x - r, c.y - r, c.x + r, c.y + r});
        }
        return out;
    }

    void expectClearOfThePockets(const std::vector<std::pair<std::string, bs::GameObject*>>& pieces) {
        const std::vector<Box> holes = pockets();
        for (size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_TRUE(pieces[i].second) << "no " << pieces[i].first;
            const Box a = boxOf(*pieces[i].second);
            EXPECT_TRUE(a.inside(screen())) << pieces[i].first << " " << a << " is cut at the screen's edge";
            for (size_t k = 0; k < holes.size(); ++k)
                EXPECT_FALSE(a.overlaps(holes[k])) << pieces[i].first << " " << a << " covers pocket " << k + 1 << " " << holes[k];
            // As on tall screens, a child is excused only from overlapping its direct parent, and
            // only when the parent comes earlier in the list. It is still checked against all the
            // other pieces and the pockets.
            for (size_t j = i + 1; j < pieces.size(); ++j)
                // The subtitle hangs from the title on purpose.
                if (pieces[j].second->transform().parent() != &pieces[i].second->transform()) {
                    EXPECT_FALSE(a.overlaps(boxOf(*pieces[j].second)))
                        << pieces[i].first << " " << a << " overlaps " << pieces[j].first << " " << boxOf(*pieces[j].second);
                }
            const std::vector<bs::Button*> buttons = pieces[i].second->getComponentsInChildren<bs::Button>(true);
            for (size_t m = 0; m < buttons.size(); ++m) {
                const Box r = boxOf(buttons[m]->gameObject());
                EXPECT_GE(std::min(r.x1 - r.x0, r.y1 - r.y0), 40.f) << buttons[m]->gameObject().name() << " is too small to touch";
                EXPECT_TRUE(r.inside(a)) << buttons[m]->gameObject().name() << " sticks out of " << pieces[i].first;
                for (size_t n = m + 1; n < buttons.size(); ++n)
                    EXPECT_FALSE(r.overlaps(boxOf(buttons[n]->gameObject())))
                        << buttons[m]->gameObject().name() << " overlaps " << buttons[n]->gameObject().name();
            }
        }
    }

    bs::log::ScopedCapture quiet_;
    // This device's own data dir: side by side, tests must not share one.
    bs::test::TempFolder dataDir_{"breakshot-layout"};
    std::unique_ptr<bs::Engine> engine_;
};

TEST_P(WideLayoutTest, StartScreenTitleEachPanelAndTheWalletButtonsClearOfThePockets) {
    load("LoginSplash");
    // At sixty frames a second this is six seconds, one more than the button's delay, so the
    // wallet button is in place before it is measured.
    engine_->runFrames(6 * 60);  // "Wallet login" shows five seconds after the screen opens
    auto* ctl = engine_->findObjectOfType<bs::StartScriptController>(true);
    ASSERT_TRUE(ctl);
    // One panel shows at a time; each is checked against the title and the buttons beside it.
    for (const bs::Ref<bs::GameObject>& panel :
         {ctl->choicePanel, ctl->emailLoginPanel, ctl->registerPanel, ctl->resetPasswordPanel,
          ctl->socialLoginPanel}) {
        SCOPED_TRACE(panel->name());
        expectClearOfThePockets({{"GameTitle", engine_->find("loginCanvas/GameTitle")},
                                 {"Subtitle", engine_->find("loginCanvas/GameTitle/Subtitle")},
                                 {panel->name(), panel.get()},
                                 {"ButtonWalletLogin", engine_->find("ButtonWalletLogin")},
                                 {"ButtonWalletRegister", engine_->find("ButtonWalletRegister")}});
    }
    // The splash shown while a sign-in runs.
    ctl->loginCanvas->setActive(false);
    ctl->splashCanvas->setActive(true);
    engine_->runFrames(1);
    // The splash is measured last because the login canvas was switched off for it. Its title and
    // subtitle are objects separate from those checked above, so they need a check of their own.
    expectClearOfThePockets({{"GameTitle", engine_->find("SplashCanvas/GameTitle")},
                             {"Subtitle", engine_->find("SplashCanvas/GameTitle/Subtitle")},
                             {"LoadingText", engine_->find("LoadingText")}});
}

TEST_P(WideLayoutTest, MenuTitlePanelsAndPlayerBarClearOfThePockets) {
    load("Menu");
    auto* menu = engine_->findObjectOfType<bs::InitMenuScript>(true);
    ASSERT_TRUE(menu);
    for (const bs::Ref<bs::GameObject>& o : menu->onlineObjects) o->setActive(true);
    engine_->runFrames(1);
    std::vector<std::pair<std::string, bs::GameObject*>> pieces{{"GameTitle", engine_->find("GameTitle")},
                                                                {"Subtitle", engine_->find("GameTitle/Subtitle")},
                                                                {"PlayPanel", engine_->find("PlayPanel")},
                                                                {"OnlinePanel", engine_->find("OnlinePanel")}};
    // The bar's parts join the same list as the panels, so they are checked against the title and
    // both panels as well as against each other. A name that is not found stays in the list as
    // null and is reported by the helper.
    for (const char* bar : {"PlayerAvatar", "PlayerName", "ButtonChangeName", "CoinsBox", "ButtonSignOut", "WalletBox"})
        pieces.emplace_back(bar, engine_->find(bar));
    expectClearOfThePockets(pieces);
}

// Builds its engine by hand because load() would open the window at the final size straight away.
// The starting shape must differ from the target: 1024x768 satisfies 1024 * 3 == 768 * 4, so that
// case starts at 2520x1080, and the others start at 1024x768.
TEST_P(WideLayoutTest, AWindowResizedToThisShapeIsLaidOutAsIfOpenedAtIt) {
    // Opened at another wide shape (4:3 puts the title above the table),
    // then resized: the pieces refit the new field.
    const std::pair<int, int> from = GetParam().first * 3 == GetParam().second * 4 ? std::pair{2520, 1080}
                                                                                    : std::pair{1024, 768};
    bs::EngineSettings s;
    s.headless = true;
    s.randomSeed = 1;
    s.screenWidth = from.first;
    s.screenHeight = from.second;
    s.dataDir = dataDir_.string();
    engine_ = std::make_unique<bs::Engine>(s);
    bs::scenes::registerGameScenes(*engine_);
    engine_->loadScene("LoginSplash");
    engine_->runFrames(6 * 60);  // "Wallet login" shows five seconds after the screen opens
    // The resize comes only after the wallet button has appeared, so this also covers a piece that
    // was placed for the old shape and has to move to the new one.
    engine_->setScreenSize({GetParam().first, GetParam().second});
    engine_->runFrames(2);
    expectClearOfThePockets({{"GameTitle", engine_->find("loginCanvas/GameTitle")},
                             {"Subtitle", engine_->find("loginCanvas/GameTitle/Subtitle")},
                             {"ChoicePanel", engine_->find("ChoicePanel")},
                             {"ButtonWalletLogin", engine_->find("ButtonWalletLogin")},
                             {"ButtonWalletRegister", engine_->find("ButtonWalletRegister")}});
}

// Each size must be wider than it is high, since pockets() expects the table to lie level. Sizes
// run from 4:3 to beyond 21:9, because the space beside and above the table changes most between
// those ends.
INSTANTIATE_TEST_SUITE_P(Wide, WideLayoutTest,
                         ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{1366, 768},
                                           std::pair{1024, 768}, std::pair{2160, 1080}, std::pair{2340, 1080},
                                           std::pair{2400, 1080}, std::pair{2520, 1080}, std::pair{2560, 1080},
                                           std::pair{2592, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
