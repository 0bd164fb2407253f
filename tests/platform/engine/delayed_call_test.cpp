// Delayed calls by method name and resumable routines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace bs {
namespace {

// Drives a headless engine in small fixed frames and checks when scheduled work runs and what
// stops it: calls by method name, typed callbacks with a handle, per-engine state and coroutine
// routines. A typical test adds a component, runs one frame, schedules something, then runs a
// counted number of frames and reads what the component recorded. The work runs only while frames
// are run, so frame counts stand for time. Tests that end an object take a handle, a reference or
// an outside variable first, since the component itself cannot be read afterwards.
EngineSettings headless() {
    EngineSettings s;
    s.headless = true;
    return s;
}

// Target for calls by name. A method can be reached by its string only after the constructor has
// registered it with BS_METHOD; a name that was not registered ends in a logged error instead of a
// call.
class Lines : public Component {
public:
    Lines() {
        BS_METHOD(Lines, showLines);
        BS_METHOD(Lines, tick);
    }
    // Stores the game time of each run, so a test can check both how often it ran and when.
    void showLines() { shownAt.push_back(time().time); }
    void tick() { ++ticks; }
    std::vector<float> shownAt;
    int ticks = 0;
};

constexpr float kFrame = 0.01f;

TEST(DelayedCall, FiresOnceAfterItsDelayOnGameTime) {
    Engine e(headless());
    auto& c = e.createObject("a").addComponent<Lines>();
    e.runFrame(kFrame);
    // Scheduled at 0.01 s, so it is due at 0.11 s. Nine more frames reach 0.10 s and must show
    // nothing; two more reach 0.12 s, which leaves one frame of slack for float rounding.
    c.Invoke("showLines", 0.1f);
    EXPECT_TRUE(c.IsInvoking("showLines"));
    e.runFrames(9, kFrame);
    EXPECT_TRUE(c.shownAt.empty());
    e.runFrames(2, kFrame);
    ASSERT_EQ(c.shownAt.size(), 1u);
    EXPECT_NEAR(c.shownAt[0], 0.11f, 0.011f);
    EXPECT_FALSE(c.IsInvoking("showLines"));
    // Another 0.2 s would expose a call that wrongly repeats.
    e.runFrames(20, kFrame);
    EXPECT_EQ(c.shownAt.size(), 1u);
}

TEST(DelayedCall, TimeScaleStretchesTheDelay) {
    EngineSettings s = headless();
    // Each 0.01 s frame now adds 0.005 s of game time, so a 0.1 s delay needs 20 frames: 15 are
    // too few and 25 are enough.
    s.timeScale = 0.5f;
    Engine e(s);
    auto& c = e.createObject("a").addComponent<Lines>();
    e.runFrame(kFrame);
    c.Invoke("showLines", 0.1f);
    e.runFrames(15, kFrame);  // 0.075 s of game time
    EXPECT_TRUE(c.shownAt.empty());
    e.runFrames(10, kFrame);
    EXPECT_EQ(c.shownAt.size(), 1u);
}

// With both flags false the test calls CancelInvoke() without a name. cancelOther is looked at
// first, so it would win if both were set.
struct CancelCase {
    const char* what;
    bool cancelByName;
    bool cancelOther;
    size_t expectedShown;
};

class DelayedCallCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(DelayedCallCancel, CancelStopsOnlyWhatItNames) {
    const CancelCase k = GetParam();
    Engine e(headless());
    auto& c = e.createObject("a").addComponent<Lines>();
    e.runFrame(kFrame);
    c.Invoke("showLines", 0.05f);
    c.Invoke("tick", 0.05f);
    // Both calls are pending with the same delay, so cancelling "tick" has to leave "showLines" to
    // run once, while the other two branches have to stop it.
    if (k.cancelOther)
        c.CancelInvoke("tick");
    else if (k.cancelByName)
        c.CancelInvoke("showLines");
    else
        c.CancelInvoke();
    e.runFrames(20, kFrame);
    EXPECT_EQ(c.shownAt.size(), k.expectedShown) << k.what;
    // After 0.2 s each 0.05 s call has either fired or been cancelled, so nothing may still be
    // pending in any case.
    EXPECT_FALSE(c.IsInvoking());
}

INSTANTIATE_TEST_SUITE_P(Table, DelayedCallCancel,
                         ::testing::Values(CancelCase{"by name", true, false, 0},
                                           CancelCase{"all", false, false, 0},
                                           CancelCase{"another name", false, true, 1}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in test
                             // names, so "by name" becomes "by_name".
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(DelayedCall, RepeatingRunsAtItsRateUntilCancelled) {
    Engine e(headless());
    auto& c = e.createObject("a").addComponent<Lines>();
    e.runFrame(kFrame);
    // The second argument is the delay to the first run, the third the gap between runs. Counted
    // from 0.01 s the runs fall at 0.11, 0.21, 0.31, 0.41 and 0.51 s, the last on the fiftieth
    // frame.
    c.InvokeRepeating("tick", 0.1f, 0.1f);
    e.runFrames(50, kFrame);  // 0.5 s: fires at 0.1 .. 0.5
    EXPECT_EQ(c.ticks, 5);
    c.CancelInvoke("tick");
    e.runFrames(50, kFrame);
    EXPECT_EQ(c.ticks, 5);
}

TEST(DelayedCall, UnregisteredNameLogsAndDoesNothing) {
    Engine e(headless());
    auto& c = e.createObject("a").addComponent<Lines>();
    // The capture has to exist before Invoke, or an error logged during that call would be missed.
    // The count of exactly one also shows that the two frames after it do not repeat the message.
    log::ScopedCapture cap;
    c.Invoke("noSuchMethod", 0.f);
    e.runFrames(2, kFrame);
    EXPECT_EQ(cap.count(log::Level::Error, "noSuchMethod"), 1);
    EXPECT_FALSE(c.IsInvoking());
}

TEST(DelayedCall, DiesWithItsObject) {
    Engine e(headless());
    auto& g = e.createObject("a");
    auto& c = g.addComponent<Lines>();
    e.runFrame(kFrame);
    c.Invoke("showLines", 0.05f);
    // The object goes at the end of the next frame, before the call is due. From then on g and c
    // refer to destroyed objects, so the last check asks the engine by name.
    e.destroy(g);
    e.runFrames(20, kFrame);  // would crash or fire on a dead object if kept
    EXPECT_EQ(e.find("a"), nullptr);
}

// --- typed delayed calls ---

TEST(TypedDelayedCall, RunsOnceAfterItsDelayAndReportsPendingUntilThen) {
    Engine e(headless());
    auto& c = e.createObject("a").addComponent<Lines>();
    e.runFrame(kFrame);
    int runs = 0;
    // The callback needs no registration. It captures the counter by reference, and the returned
    // handle tells whether the call is still waiting.
    DelayedCall call = c.after(0.1f, [&] { ++runs; });
    EXPECT_TRUE(call.pending());
    e.runFrames(9, kFrame);
    EXPECT_EQ(runs, 0);
    e.runFrames(2, kFrame);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(call.pending());
    e.runFrames(20, kFrame);
    EXPECT_EQ(runs, 1);
    call.cancel();  // cancelling a call that ran is harmless
}

TEST(TypedDelayedCall, CancelStopsOnlyItsOwnCall) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to plain function pointers;
        // all they act on is passed in.
        void (*cancel)(Lines&, DelayedCall&, DelayedCall&);
        int firstRuns, secondRuns, byNameRuns;
    };
    // A handle stops one typed call, a name stops only calls made by that name, and CancelInvoke()
    // without a name stops both kinds.
    const Case cases[] = {
        {"the handle", [](Lines&, DelayedCall& a, DelayedCall&) { a.cancel(); }, 0, 1, 1},
        {"a by-name cancel", [](Lines& c, DelayedCall&, DelayedCall&) { c.CancelInvoke("showLines"); }, 1, 1, 0},
        {"cancel everything", [](Lines& c, DelayedCall&, DelayedCall&) { c.CancelInvoke(); }, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh engine for each case keeps pending calls of one case out of the next.
        Engine e(headless());
        auto& c = e.createObject("a").addComponent<Lines>();
        e.runFrame(kFrame);
        int first = 0, second = 0;
        DelayedCall a = c.after(0.05f, [&] { ++first; });
        DelayedCall b = c.after(0.05f, [&] { ++second; });
        c.Invoke("showLines", 0.05f);
        k.cancel(c, a, b);
        e.runFrames(10, kFrame);
        EXPECT_EQ(first, k.firstRuns);
        EXPECT_EQ(second, k.secondRuns);
        EXPECT_EQ(int(c.shownAt.size()), k.byNameRuns);
    }
}

TEST(TypedDelayedCall, DiesWithItsComponentAndMayScheduleAnother) {
    Engine e(headless());
    auto& g = e.createObject("a");
    auto& c = g.addComponent<Lines>();
    e.runFrame(kFrame);
    int chained = 0;
    // The outer callback is due at 0.03 s and the one it schedules at 0.05 s; six frames reach
    // 0.07 s. The schedule must therefore accept a new entry while it is running one.
    c.after(0.02f, [&] { c.after(0.02f, [&] { ++chained; }); });
    e.runFrames(6, kFrame);
    EXPECT_EQ(chained, 1);

    // The handle is read after its component is gone, so pending() has to answer false without a
    // live owner.
    DelayedCall late = c.after(0.05f, [&] { ++chained; });
    e.destroy(g);
    e.runFrames(20, kFrame);
    EXPECT_EQ(chained, 1);
    EXPECT_FALSE(late.pending());
}

// --- per-engine state ---

struct Tally {
    int value = 0;
    // Static, so it outlasts the engines and can be read after them; the test resets it first.
    static inline int destroyed = 0;
    ~Tally() { ++destroyed; }
};

// Reads the engine's state during its own destruction, which works only if that state is torn down
// after the components. The result goes to an outside int because the component is gone when the
// test looks.
class ReadsTallyOnDestroy : public Component {
public:
    int* seen = nullptr;
    void OnDestroy() override { *seen = engine().state<Tally>().value; }
};

TEST(EngineState, OnePerEngineFreshInEachAndOutlivesTheComponents) {
    Tally::destroyed = 0;
    // Declared outside the block because the engine's destructor causes the write. The -1 tells a
    // callback that did not run from one that read a fresh 0.
    int seen = -1;
    {
        Engine a(headless());
        Engine b(headless());
        a.state<Tally>().value = 7;
        EXPECT_EQ(&a.state<Tally>(), &a.state<Tally>());
        EXPECT_EQ(b.state<Tally>().value, 0);
        a.createObject("x").addComponent<ReadsTallyOnDestroy>().seen = &seen;
        a.runFrame(kFrame);
    }
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(Tally::destroyed, 2);
}

// --- routines ---

class Walker : public Component {
public:
    std::vector<std::string> log;
    // Runs up to co_await inside StartCoroutine; the rest runs in a later frame, whose number is
    // logged.
    Routine waitSeconds(float s) {
        log.push_back("start");
        co_await WaitForSeconds{s};
        log.push_back("after " + std::to_string(time().frameCount));
    }
    // Logs before it waits, so the first entry belongs to the frame in which the routine was
    // started.
    Routine everyFrame(int n) {
        for (int i = 0; i < n; ++i) {
            log.push_back("frame " + std::to_string(time().frameCount));
            co_await NextFrame{};
        }
    }
    Routine inner() {
        log.push_back("inner start");
        co_await WaitForSeconds{0.05f};
        log.push_back("inner end");
    }
    Routine outer() {
        log.push_back("outer start");
        co_await inner();
        log.push_back("outer end");
    }
    Routine fixed() {
        co_await WaitForFixedUpdate{};
        log.push_back("fixed " + std::to_string(time().fixedStepCount));
    }
    // The pointer is kept across frames, so the bool must outlive the routine.
    Routine until(const bool* flag) {
        co_await WaitUntil{[flag] { return *flag; }};
        log.push_back("released");
    }
    Routine forever() {
        for (;;) {
            ++loops;
            co_await NextFrame{};
        }
    }
    int loops = 0;
};

TEST(Routine, RunsAtOnceToFirstWaitThenResumesAfterScaledSeconds) {
    EngineSettings s = headless();
    s.timeScale = 0.5f;
    Engine e(s);
    auto& w = e.createObject("a").addComponent<Walker>();
    e.runFrame(kFrame);  // frame 1
    w.StartCoroutine(w.waitSeconds(0.1f));
    EXPECT_EQ(w.log, (std::vector<std::string>{"start"}));
    // Game time is 0.005 s at the start, so the wait ends at 0.105 s, in frame 21. Two more frames
    // are run below, and the logged number pins which one resumed it.
    e.runFrames(19, kFrame);  // frames 2..20: 0.095 s of game time after the start
    EXPECT_EQ(w.log.size(), 1u);
    e.runFrames(2, kFrame);
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_EQ(w.log[1], "after 21");
}

TEST(Routine, NextFrameResumesOncePerFrame) {
    Engine e(headless());
    auto& w = e.createObject("a").addComponent<Walker>();
    e.runFrame(kFrame);
    // "frame 1" is logged by StartCoroutine itself, and frames 2 and 3 by resumes. The resume in
    // frame 4 only ends the loop, so the fifth frame run adds nothing.
    w.StartCoroutine(w.everyFrame(3));
    e.runFrames(5, kFrame);
    EXPECT_EQ(w.log, (std::vector<std::string>{"frame 1", "frame 2", "frame 3"}));
}

TEST(Routine, NestedRoutineRunsToItsEndBeforeTheOuterGoesOn) {
    Engine e(headless());
    auto& w = e.createObject("a").addComponent<Walker>();
    e.runFrame(kFrame);
    w.StartCoroutine(w.outer());
    EXPECT_EQ(w.log, (std::vector<std::string>{"outer start", "inner start"}));
    e.runFrames(10, kFrame);
    EXPECT_EQ(w.log, (std::vector<std::string>{"outer start", "inner start", "inner end", "outer end"}));
}

TEST(Routine, WaitForFixedUpdateResumesAfterTheNextStep) {
    Engine e(headless());
    auto& w = e.createObject("a").addComponent<Walker>();
    e.runFrame(kFrame);
    long long before = e.time().fixedStepCount;
    w.StartCoroutine(w.fixed());
    e.runFrame(kFrame);
    ASSERT_EQ(w.log.size(), 1u);
    // A frame may hold several fixed steps; before + 1 demands a resume right after the first of
    // them.
    EXPECT_EQ(w.log[0], "fixed " + std::to_string(before + 1));
}

TEST(Routine, WaitUntilChecksEachFrame) {
    Engine e(headless());
    auto& w = e.createObject("a").addComponent<Walker>();
    bool flag = false;
    e.runFrame(kFrame);
    w.StartCoroutine(w.until(&flag));
    e.runFrames(5, kFrame);
    EXPECT_TRUE(w.log.empty());
    flag = true;
    e.runFrame(kFrame);
    EXPECT_EQ(w.log, (std::vector<std::string>{"released"}));
}

struct EndCase {
    const char* how;
    int kind;  // 0 destroy object, 1 deactivate object, 2 StopAllCoroutines, 3 StopCoroutine(id), 4 destroy component
};

class RoutineEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RoutineEnd, RoutineStopsResuming) {
    Engine e(headless());
    auto& g = e.createObject("a");
    auto& w = g.addComponent<Walker>();
    e.runFrame(kFrame);
    int id = w.StartCoroutine(w.forever());
    EXPECT_NE(id, 0);
    e.runFrames(3, kFrame);
    int before = w.loops;
    // One pass ran inside StartCoroutine and one in each of the three frames.
    EXPECT_EQ(before, 4);
    // Taken before the routine is ended, because w is left dangling when its object or component
    // is destroyed.
    Ref<Walker> ref = Ref<Walker>::from(&w);
    switch (GetParam().kind) {
        case 0: e.destroy(g); break;
        case 1: g.setActive(false); break;
        case 2: w.StopAllCoroutines(); break;
        case 3: w.StopCoroutine(id); break;
        case 4: e.destroy(w); break;
    }
    e.runFrames(5, kFrame);
    if (Walker* alive = ref.get()) {
        EXPECT_EQ(alive->loops, before) << GetParam().how;
        // Deactivation is the one ending here that can be undone, so it must also be shown that
        // activating the object does not revive the routine.
        if (GetParam().kind == 1) {
            g.setActive(true);
            e.runFrames(3, kFrame);
            EXPECT_EQ(alive->loops, before) << "a deactivated routine does not come back";
        }
    } else {
        EXPECT_TRUE(GetParam().kind == 0 || GetParam().kind == 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RoutineEnd,
                         ::testing::Values(EndCase{"destroy object", 0}, EndCase{"deactivate", 1},
                                           EndCase{"stop all", 2}, EndCase{"stop by id", 3},
                                           EndCase{"destroy component", 4}),
                         [](const auto& info) {
                             std::string n = info.param.how;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(Routine, StoppingItselfFromInsideIsSafe) {
    Engine e(headless());
    struct Self : Component {
        int steps = 0;
        Routine run() {
            for (;;) {
                // The stop comes from inside the running routine, which still goes on to its
                // co_await; its frame must stay valid until then. Steps 1, 2 and 3 fall in the
                // start and the next two frames, and no resume follows.
                if (++steps == 3) StopAllCoroutines();
                co_await NextFrame{};
            }
        }
    };
    auto& s = e.createObject("a").addComponent<Self>();
    e.runFrame(kFrame);
    s.StartCoroutine(s.run());
    e.runFrames(10, kFrame);
    EXPECT_EQ(s.steps, 3);
}

}  // namespace
}  // namespace bs
