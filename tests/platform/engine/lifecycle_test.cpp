// Component life cycle: callback order, scene builds, fixed steps, destruction
// and scene reloads with survivors.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace bs {
namespace {

// Checks when the engine calls a component's callbacks and when changes such as destruction or a
// scene load take effect. Most tests build a headless engine, add components that journal or count
// their callbacks, run frames and compare. Creation, destruction and later scene loads are queued
// and settle at fixed points of a frame, so many tests look both before and after a runFrame.
// Objects that may die are watched through Ref, which reads as null afterwards, where a plain
// reference would dangle.
EngineSettings headless() {
    EngineSettings s;
    s.headless = true;
    s.randomSeed = 1;
    return s;
}

// Writes every callback it gets into a shared journal.
class Recorder : public Component {
public:
    // The journal is not owned and is written to even in OnDestroy, so it has to outlive the
    // component. Tests that leave a recorder alive at their end therefore declare the vector
    // before the engine.
    Recorder(std::vector<std::string>* j, std::string id) : j_(j), id_(std::move(id)) {}
    void Awake() override { j_->push_back(id_ + ".Awake"); }
    void OnEnable() override { j_->push_back(id_ + ".OnEnable"); }
    void Start() override { j_->push_back(id_ + ".Start"); }
    void Update() override {
        // Only the first update is journalled; later ones are just counted, so the journal stays
        // the same however many frames are run.
        if (updates++ == 0) j_->push_back(id_ + ".Update");
    }
    // Counted but not journalled, because one frame can run many fixed steps.
    void FixedUpdate() override { ++fixedUpdates; }
    void OnDisable() override { j_->push_back(id_ + ".OnDisable"); }
    void OnDestroy() override { j_->push_back(id_ + ".OnDestroy"); }
    int updates = 0;
    int fixedUpdates = 0;

private:
    std::vector<std::string>* j_;
    std::string id_;
};

TEST(Lifecycle, AwakeEnableStartThenUpdateInOrder) {
    std::vector<std::string> j;
    Engine e(headless());
    auto& g = e.createObject("a");
    g.addComponent<Recorder>(&j, "a");
    EXPECT_TRUE(j.empty()) << "Awake waits for the next flush point so fields can be set after addComponent";
    e.runFrame(1 / 60.f);
    EXPECT_EQ(j, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update"}));
}

TEST(Lifecycle, SceneBuildAwakensAfterWholeBuildSoAwakeCanFindLaterObjects) {
    Engine e(headless());
    struct Finder : Component {
        bool found = false;
        // Looks for an object that the builder creates after this one. It is found only if Awake
        // waits until the whole build function has returned.
        void Awake() override { found = engine().find("madeLater") != nullptr; }
    };
    Finder* f = nullptr;
    e.registerScene("S", [&](Scene& s) {
        f = &s.createObject("first").addComponent<Finder>();
        s.createObject("madeLater");
    });
    // No scene is active yet, so this load happens at once: the builder and the Awake calls are
    // done when it returns, without a frame being run.
    e.loadScene("S");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->found);
    EXPECT_EQ(e.activeScene().name(), "S");
}

TEST(Lifecycle, InactiveObjectWakesOnFirstActivation) {
    std::vector<std::string> j;
    Engine e(headless());
    auto& g = e.createObject("a");
    g.setActive(false);
    auto& r = g.addComponent<Recorder>(&j, "a");
    e.runFrames(3);
    EXPECT_TRUE(j.empty());
    g.setActive(true);
    // Activation runs Awake and OnEnable inside setActive itself; Start waits for the next frame.
    EXPECT_EQ(j, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    e.runFrame(1 / 60.f);
    EXPECT_EQ(r.updates, 1);
    g.setActive(false);
    e.runFrames(2);
    EXPECT_EQ(r.updates, 1) << "no Update while inactive";
    EXPECT_EQ(j.back(), "a.OnDisable");
}

TEST(Lifecycle, DisabledComponentGetsNoUpdateButKeepsItsObject) {
    std::vector<std::string> j;
    Engine e(headless());
    auto& r = e.createObject("a").addComponent<Recorder>(&j, "a");
    e.runFrame(1 / 60.f);
    r.setEnabled(false);
    e.runFrames(3);
    EXPECT_EQ(r.updates, 1);
    r.setEnabled(true);
    e.runFrames(2);
    // One update before the component was disabled and two after it was enabled again; the three
    // frames between add none.
    EXPECT_EQ(r.updates, 3);
}

// Expected steps are frameDt * frames * timeScale / fixedDt, rounded down. Three frames of 0.005 s
// make 0.015 s, which holds one step of 0.01 s and leaves 0.005 s over.
struct FixedCase {
    float frameDt;
    int frames;
    float fixedDt;
    float timeScale;
    int expectedSteps;
};

class FixedSteps : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSteps, CountEqualsScaledElapsedOverStep) {
    const FixedCase c = GetParam();
    EngineSettings s = headless();
    s.fixedDeltaTime = c.fixedDt;
    s.timeScale = c.timeScale;
    std::vector<std::string> j;
    Engine e(s);
    auto& r = e.createObject("a").addComponent<Recorder>(&j, "a");
    // Time left over from a frame must carry to the next. A frame of 1/60 s holds 16 whole steps
    // of 1 ms, so dropping the rest would give 960 steps in 60 frames instead of 1000.
    e.runFrames(c.frames, c.frameDt);
    // Equal to the engine's own count, so the component has to be awake before the first step of
    // the first frame.
    EXPECT_EQ(r.fixedUpdates, c.expectedSteps);
    EXPECT_EQ(e.time().fixedStepCount, c.expectedSteps);
}

INSTANTIATE_TEST_SUITE_P(Table, FixedSteps,
                         ::testing::Values(FixedCase{1 / 60.f, 60, 0.001f, 1.f, 1000},  // one second of 1 ms steps
                                           FixedCase{0.02f, 50, 0.02f, 1.f, 50},
                                           FixedCase{1 / 60.f, 60, 0.001f, 0.5f, 500},  // slow motion
                                           FixedCase{1 / 60.f, 30, 0.001f, 0.f, 0},     // frozen time
                                           FixedCase{0.005f, 3, 0.01f, 1.f, 1}),        // steps accumulate
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Lifecycle, DestroyIsDeferredToFrameEndAndRefsReadNull) {
    std::vector<std::string> j;
    Engine e(headless());
    auto& g = e.createObject("a");
    auto& child = e.createObject("child", &g.transform());
    Recorder& r = g.addComponent<Recorder>(&j, "a");
    child.addComponent<Recorder>(&j, "child");
    e.runFrame(1 / 60.f);
    // Refs are taken while the objects live; after the next frame g, child and r must not be used.
    Ref<GameObject> ref = g.ref();
    Ref<GameObject> childRef = child.ref();
    Ref<Recorder> compRef = Ref<Recorder>::from(&r);
    e.destroy(g);
    EXPECT_TRUE(ref) << "still there until the frame ends";
    // Drops the start-up entries, so what is found below comes from the destruction.
    j.clear();
    e.runFrame(1 / 60.f);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef) << "children go with their parent";
    EXPECT_FALSE(compRef);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(e.find("a"), nullptr);
    EXPECT_NE(std::find(j.begin(), j.end(), "a.OnDestroy"), j.end());
    EXPECT_NE(std::find(j.begin(), j.end(), "child.OnDestroy"), j.end());
}

TEST(Lifecycle, DelayedDestroyWaitsForGameTime) {
    Engine e(headless());
    Ref<GameObject> ref = e.createObject("a").ref();
    // The delay counts from game time 0: 20 frames reach 0.4 s, too early, and 26 reach 0.52 s,
    // past the due time.
    e.destroy(*ref, 0.5f);
    e.runFrames(20, 0.02f);  // 0.4 s
    EXPECT_TRUE(ref);
    e.runFrames(6, 0.02f);
    EXPECT_FALSE(ref);
}

TEST(Lifecycle, ComponentDestroyRemovesOnlyThatComponent) {
    std::vector<std::string> j;
    Engine e(headless());
    auto& g = e.createObject("a");
    auto& a = g.addComponent<Recorder>(&j, "x");
    g.addComponent<Recorder>(&j, "y");
    e.runFrame(1 / 60.f);
    e.destroy(a);
    e.runFrame(1 / 60.f);
    // The object itself stays, with the second recorder as its only component.
    ASSERT_EQ(g.components().size(), 1u);
    EXPECT_NE(std::find(j.begin(), j.end(), "x.OnDestroy"), j.end());
    EXPECT_EQ(std::find(j.begin(), j.end(), "y.OnDestroy"), j.end());
}

TEST(Lifecycle, SceneReloadDestroysSceneObjectsAndKeepsSurvivors) {
    std::vector<std::string> j;
    Engine e(headless());
    int builds = 0;
    e.registerScene("Menu", [&](Scene& s) {
        ++builds;
        // The build number in the id tells the recorder of one build from that of the next, so the
        // checks can name which one was destroyed.
        s.createObject("menuThing").addComponent<Recorder>(&j, "menu" + std::to_string(builds));
    });
    e.registerScene("Game", [&](Scene& s) { s.createObject("gameThing"); });
    e.loadScene("Menu");
    auto& keeper = e.createObject("keeper");
    keeper.addComponent<Recorder>(&j, "keeper");
    // Without this mark the keeper would be destroyed with the scene's objects at the next load.
    e.DontDestroyOnLoad(keeper);
    e.runFrame(1 / 60.f);
    Ref<GameObject> menuThing = e.find("menuThing")->ref();

    // A scene is already active, so this only asks for the load; the old scene stays whole until
    // the frame has run.
    e.loadScene("Game");
    EXPECT_TRUE(menuThing) << "the load waits for the frame end";
    e.runFrame(1 / 60.f);
    EXPECT_FALSE(menuThing);
    EXPECT_NE(e.find("gameThing"), nullptr);
    ASSERT_NE(e.find("keeper"), nullptr);
    EXPECT_EQ(e.activeScene().name(), "Game");
    EXPECT_NE(std::find(j.begin(), j.end(), "menu1.OnDestroy"), j.end());
    EXPECT_EQ(std::find(j.begin(), j.end(), "keeper.OnDestroy"), j.end());

    // Reloading the same scene builds it fresh.
    e.loadScene("Menu");
    e.runFrame(1 / 60.f);
    e.loadScene("Menu");
    e.runFrame(1 / 60.f);
    EXPECT_EQ(builds, 3);
    // The index counts loads of any scene from 0: Menu 0, Game 1, Menu 2, Menu 3. The builder
    // count is also 3, but only because it counts the Menu builds alone.
    EXPECT_EQ(e.activeScene().loadIndex(), 3);
    EXPECT_NE(std::find(j.begin(), j.end(), "menu2.OnDestroy"), j.end());
    EXPECT_NE(e.find("keeper"), nullptr);
}

TEST(Lifecycle, LoadAskedForByAnAwakeOfTheNewSceneWaitsForTheFrameEnd) {
    Engine e(headless());
    struct Splash : Component {
        // Asks for another load while the first one is still waking its objects. Carrying it out
        // on the spot would destroy the scene that is being set up.
        void Awake() override { engine().loadScene("Menu"); }
    };
    e.registerScene("LoginSplash", [](Scene& s) {
        s.createObject("splash").addComponent<Splash>();
        s.createObject("logo");
    });
    e.registerScene("Menu", [](Scene& s) { s.createObject("menu"); });
    e.loadScene("LoginSplash");
    EXPECT_EQ(e.activeScene().name(), "LoginSplash");
    ASSERT_NE(e.find("logo"), nullptr) << "the first scene is whole, not torn down mid-build";
    e.runFrame(1 / 60.f);
    EXPECT_EQ(e.activeScene().name(), "Menu");
    EXPECT_EQ(e.find("logo"), nullptr);
}

TEST(Lifecycle, UnknownSceneIsLoggedAndChangesNothing) {
    Engine e(headless());
    e.registerScene("A", [](Scene& s) { s.createObject("x"); });
    e.loadScene("A");
    // Opened after the valid load, so only messages from the failing one are counted.
    log::ScopedCapture cap;
    e.loadScene("Nope");
    e.runFrame(1 / 60.f);
    EXPECT_EQ(cap.count(log::Level::Error, "Nope"), 1);
    EXPECT_EQ(e.activeScene().name(), "A");
    EXPECT_NE(e.find("x"), nullptr);
}

TEST(Lifecycle, FindByNamePathTagAndType) {
    std::vector<std::string> j;
    Engine e(headless());
    auto& root = e.createObject("hud");
    auto& a = e.createObject("Name1", &root.transform());
    a.setTag("Ball1");
    auto& hidden = e.createObject("hidden");
    hidden.setActive(false);
    a.addComponent<Recorder>(&j, "r");
    // No frame has been run, so objects and components must be found even before they have woken.
    EXPECT_EQ(e.find("Name1"), &a);
    // A slash makes the name a path from parent to child, while Transform::find below searches
    // from the transform it is called on.
    EXPECT_EQ(e.find("hud/Name1"), &a);
    EXPECT_EQ(e.find("hud/nothing"), nullptr);
    EXPECT_EQ(e.find("hidden"), nullptr) << "inactive objects are not found by name";
    EXPECT_EQ(root.transform().find("Name1"), &a.transform());
    EXPECT_EQ(e.findWithTag("Ball1"), &a);
    EXPECT_EQ(e.findObjectOfType<Recorder>(), a.getComponent<Recorder>());
    EXPECT_EQ(root.getComponentInChildren<Recorder>(), a.getComponent<Recorder>());
}

TEST(Lifecycle, TransformHierarchyWorldAndLocal) {
    Engine e(headless());
    auto& p = e.createObject("p");
    p.transform().setPosition({1, 2, 0});
    p.transform().setEulerAngles({0, 0, 90});
    p.transform().setLocalScale({2, 2, 2});
    auto& c = e.createObject("c", &p.transform());
    c.transform().setLocalPosition({1, 0, 0});
    // The parent scales (1, 0) to (2, 0), turns it by 90 degrees to (0, 2) and moves it by (1, 2),
    // which gives (1, 4).
    glm::vec3 w = c.transform().position();
    EXPECT_NEAR(w.x, 1.f, 1e-5f);
    EXPECT_NEAR(w.y, 4.f, 1e-5f);
    c.transform().setPosition({0, 0, 0});
    // The same steps backwards: the offset (-1, -2) turned by -90 degrees is (-2, 1), and halved
    // it is (-1, 0.5).
    glm::vec3 l = c.transform().localPosition();
    EXPECT_NEAR(l.x, -1.f, 1e-5f);
    EXPECT_NEAR(l.y, 0.5f, 1e-5f);
    // Re-parenting keeps the world pose.
    c.transform().setParent(nullptr);
    EXPECT_NEAR(c.transform().position().x, 0.f, 1e-5f);
    EXPECT_NEAR(c.transform().eulerAngles().z, 90.f, 1e-3f);
    EXPECT_NEAR(c.transform().lossyScale().x, 2.f, 1e-5f);
    // A cycle is refused.
    log::ScopedCapture cap;
    p.transform().setParent(&c.transform());
    // p is already under c, so this would close a loop. The call must log one error and leave both
    // parents as they were.
    c.transform().setParent(&p.transform());
    EXPECT_EQ(p.transform().parent(), &c.transform());
    EXPECT_EQ(c.transform().parent(), nullptr);
    EXPECT_EQ(cap.count(log::Level::Error), 1);
}

TEST(Lifecycle, PauseGoesToEveryComponentOnChangeOnly) {
    Engine e(headless());
    struct P : Component {
        std::vector<bool> got;
        void OnApplicationPause(bool p) override { got.push_back(p); }
    };
    auto& a = e.createObject("a").addComponent<P>();
    e.runFrame(1 / 60.f);
    e.pauseApplication(true);
    // Repeats the current state, so it must not reach the component; the journal holds one true
    // and one false.
    e.pauseApplication(true);
    e.pauseApplication(false);
    EXPECT_EQ(a.got, (std::vector<bool>{true, false}));
}

TEST(Lifecycle, SeededRandomRepeatsAndStaysInRange) {
    EngineSettings s = headless();
    s.randomSeed = 42;
    Engine a(s), b(s);
    for (int i = 0; i < 100; ++i) {
        float x = a.random().value();
        // Both engines share a seed, so they agree only as long as each draws the same kinds of
        // numbers in the same order.
        EXPECT_EQ(x, b.random().value());
        EXPECT_GE(x, 0.f);
        EXPECT_LT(x, 1.f);
        int k = a.random().range(3, 7);
        // The result is not needed; the draw keeps b's generator in step with a's for the next
        // round.
        b.random().range(3, 7);
        EXPECT_GE(k, 3);
        EXPECT_LT(k, 7);
    }
}

}  // namespace
}  // namespace bs

namespace bs {
namespace {

TEST(Lifecycle, ComponentAddedDuringUpdateAwakesThatFrameAndStartsBeforeItsFirstStep) {
    std::vector<std::string> j;
    Engine e(headless());
    struct Spawner : Component {
        std::vector<std::string>* j;
        Recorder* made = nullptr;
        explicit Spawner(std::vector<std::string>* jj) : j(jj) {}
        void Update() override {
            // The guard makes one object only, although Update runs again in the second frame.
            if (!made) {
                made = &engine().createObject("late").addComponent<Recorder>(j, "late");
                j->push_back("spawned");
            }
        }
    };
    auto& s = e.createObject("s").addComponent<Spawner>(&j);
    e.runFrame(1 / 60.f);
    ASSERT_NE(s.made, nullptr);
    // "spawned" comes first, so Awake does not run inside addComponent but after the update pass.
    // There is no "late.Update" because the first update comes in the next frame.
    EXPECT_EQ(j, (std::vector<std::string>{"spawned", "late.Awake", "late.OnEnable", "late.Start"}));
    // The object was made in Update and still got fixed steps in that frame, so the steps run
    // after the updates, and Start has to come before them.
    EXPECT_GT(s.made->fixedUpdates, 0) << "fixed steps of the same frame already reach it";
    EXPECT_EQ(s.made->updates, 0);
    e.runFrame(1 / 60.f);
    EXPECT_EQ(s.made->updates, 1);
}

TEST(Lifecycle, InstantiateCopiesTheHierarchyAndCloneableComponents) {
    std::vector<std::string> j;
    Engine e(headless());
    struct Cloneable : Component {
        int value = 0;
        int awakes = 0;
        void Awake() override { ++awakes; }
        // A component is copied by instantiate only if it overrides clone(). The copy constructor
        // takes every field, the awakes counter included.
        std::unique_ptr<Component> clone() const override { return std::make_unique<Cloneable>(*this); }
    };
    auto& proto = e.createObject("proto");
    proto.setTag("Ball3");
    proto.transform().setPosition({1, 2, 3});
    proto.addComponent<Cloneable>().value = 7;
    proto.addComponent<Recorder>(&j, "not copied");
    e.createObject("child", &proto.transform());
    e.runFrame(1 / 60.f);

    GameObject& copy = e.instantiate(proto);
    EXPECT_NE(&copy, &proto);
    EXPECT_EQ(copy.tag(), "Ball3");
    EXPECT_EQ(copy.transform().position(), glm::vec3(1, 2, 3));
    ASSERT_NE(copy.getComponent<Cloneable>(), nullptr);
    EXPECT_EQ(copy.getComponent<Cloneable>()->value, 7);
    // The original has woken once, so the copy starts with 1 and its own Awake makes it 2. No
    // frame runs in between, so that happens inside instantiate.
    EXPECT_EQ(copy.getComponent<Cloneable>()->awakes, proto.getComponent<Cloneable>()->awakes + 1)
        << "a copy wakes at once";
    EXPECT_EQ(copy.getComponent<Recorder>(), nullptr);
    EXPECT_NE(copy.transform().find("child"), nullptr);
    // The child must be a new object, not the original's child shared by both parents.
    EXPECT_NE(copy.transform().find("child"), proto.transform().find("child"));
}

TEST(Lifecycle, MainThreadQueueIsDrainedBeforeUpdate) {
    Engine e(headless());
    struct Reader : Component {
        const int* v;
        int seen = -1;
        explicit Reader(const int* p) : v(p) {}
        void Update() override { seen = *v; }
    };
    int value = 0;
    auto& r = e.createObject("r").addComponent<Reader>(&value);
    // The join ensures that the job is queued before the frame starts. The write to value then
    // happens on the main thread when the queue is drained; a drain after Update would leave 0 in
    // seen.
    std::thread([&] { e.mainThreadQueue().post([&] { value = 5; }); }).join();
    e.runFrame(1 / 60.f);
    EXPECT_EQ(r.seen, 5);
}

TEST(Lifecycle, RefsCompareByTargetAndConvertToBase) {
    Engine e(headless());
    // Declared after the engine, so it is destroyed first. The recorder has to be gone by then,
    // and the destroy and the frame below see to that.
    std::vector<std::string> j;
    auto& g = e.createObject("a");
    auto& r = g.addComponent<Recorder>(&j, "r");
    Ref<Recorder> a = Ref<Recorder>::from(&r);
    // The converted ref follows the same target, so it too turns null when the object is
    // destroyed.
    Ref<Component> base = a;
    EXPECT_TRUE(base);
    EXPECT_EQ(base.get(), static_cast<Component*>(&r));
    EXPECT_TRUE(a == Ref<Recorder>::from(&r));
    EXPECT_FALSE(a == Ref<Recorder>());
    EXPECT_FALSE(Ref<GameObject>());
    e.destroy(g);
    e.runFrame(1 / 60.f);
    EXPECT_FALSE(base);
    EXPECT_TRUE(a == nullptr);
}

}  // namespace
}  // namespace bs
