#pragma once
// Resumable routines: C++20 coroutines a component starts with
// StartCoroutine. Inside one, `co_await WaitForSeconds{0.2f}` resumes after
// 0.2 s of scaled game time, `co_await NextFrame{}` on the next frame, and
// `co_await otherRoutine()` runs a nested routine to its end. Every wait
// yields at least to the next frame, except WaitForFixedUpdate, which resumes
// after the next fixed step. A routine dies with its component, or when its
// object is destroyed or deactivated.

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace bs {

/// Wait for scaled game seconds.
struct WaitForSeconds {
    float seconds;
};
/// Wait for unscaled seconds (ignores time scale and pause by time scale 0).
struct WaitForSecondsRealtime {
    float seconds;
};
/// Resume on the next frame.
struct NextFrame {};
/// Resume right after the next fixed step (FixedUpdate and physics).
struct WaitForFixedUpdate {};
/// Resume on the first frame on which `pred` returns true (checked once per frame).
struct WaitUntil {
    std::function<bool()> pred;
};
/// Resume on the first frame on which `pred` returns false.
struct WaitWhile {
    std::function<bool()> pred;
};

enum class WaitKind { None, Frame, Seconds, Realtime, FixedStep, Until, While };

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    /// What the suspended routine waits for; read by the engine's scheduler.
    struct Wait {
        WaitKind kind = WaitKind::None;
        double until = 0;          // game or real time, seconds
        long long afterFrame = 0;  // resume only on a later frame than this
        long long afterFixedStep = 0;
        std::function<bool()> pred;
    };

    /// Engine hook giving awaitables the current clocks. Installed per engine on start.
    struct Clock {
        double time = 0;
        double realtime = 0;
        long long frame = 0;
        long long fixedStep = 0;
    };

    struct promise_type {
        Wait wait;
        Handle parent;  // routine awaiting this one, if nested
        Handle child;   // nested routine this one awaits
        const Clock* clock = nullptr;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                // A nested routine hands control straight back to its parent.
                if (auto p = h.promise().parent) return p;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        // Awaitables of the wait structs; each records its condition for the scheduler.
        std::suspend_always await_transform(WaitForSeconds w);
        std::suspend_always await_transform(WaitForSecondsRealtime w);
        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(WaitForFixedUpdate);
        std::suspend_always await_transform(WaitUntil w);
        std::suspend_always await_transform(WaitWhile w);

        /// `co_await child()` runs the nested routine at once, up to its first wait.
        struct NestedAwaiter {
            Handle child;
            Handle self;
            bool await_ready() const noexcept { return !child || child.done(); }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                self = h;
                h.promise().child = child;
                child.promise().parent = h;
                child.promise().clock = h.promise().clock;
                return child;
            }
            void await_resume();
            ~NestedAwaiter();
        };
        NestedAwaiter await_transform(Routine&& r);
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { destroy(); }

    /// Engine use: take ownership of the coroutine frame.
    Handle release() { return std::exchange(h_, {}); }
    bool valid() const { return static_cast<bool>(h_); }

    /// Engine use: destroys a routine frame and every nested routine under it.
    static void destroyChain(Handle root);
    /// Engine use: the innermost routine currently suspended under `root`.
    static Handle leaf(Handle root);
    /// Engine use: true when `h`'s wait is over at the given clock.
    static bool ready(const Wait& w, const Clock& c);

private:
    explicit Routine(Handle h) : h_(h) {}
    void destroy() {
        if (h_) destroyChain(std::exchange(h_, {}));
    }
    Handle h_;
};

}  // namespace bs
