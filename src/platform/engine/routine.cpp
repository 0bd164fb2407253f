/*
 * Records what a suspended coroutine waits for, decides when that wait is over, and manages chains
 * of nested coroutines. A co_await on a wait struct fills the promise's wait from the clock, and
 * ready() compares it with a later clock. Nested routines link through parent and child; leaf()
 * finds the innermost, and when that one ends, control returns to its parent, whose await_resume()
 * frees it.
 */
#include "platform/engine/routine.h"

namespace bs {

using P = Routine::promise_type;

namespace {
long long frameOf(const Routine::Clock* c) { return c ? c->frame : 0; }
}  // namespace

std::suspend_always P::await_transform(WaitForSeconds w) {
    // Drops the previous wait whole, including any predicate and what it captured.
    wait = {};
    wait.kind = WaitKind::Seconds;
    wait.until = (clock ? clock->time : 0) + double(w.seconds);
    // Makes even a wait of zero seconds last until a later frame.
    wait.afterFrame = frameOf(clock);
    return {};
}
std::suspend_always P::await_transform(WaitForSecondsRealtime w) {
    wait = {};
    wait.kind = WaitKind::Realtime;
    wait.until = (clock ? clock->realtime : 0) + double(w.seconds);
    wait.afterFrame = frameOf(clock);
    return {};
}
std::suspend_always P::await_transform(NextFrame) {
    wait = {};
    wait.kind = WaitKind::Frame;
    wait.afterFrame = frameOf(clock);
    return {};
}
std::suspend_always P::await_transform(WaitForFixedUpdate) {
    wait = {};
    wait.kind = WaitKind::FixedStep;
    // Counts fixed steps alone; ready() ignores the frame number for this kind.
    wait.afterFixedStep = clock ? clock->fixedStep : 0;
    return {};
}
std::suspend_always P::await_transform(WaitUntil w) {
    wait = {};
    wait.kind = WaitKind::Until;
    wait.pred = std::move(w.pred);
    wait.afterFrame = frameOf(clock);
    return {};
}
std::suspend_always P::await_transform(WaitWhile w) {
    wait = {};
    wait.kind = WaitKind::While;
    wait.pred = std::move(w.pred);
    wait.afterFrame = frameOf(clock);
    return {};
}

P::NestedAwaiter P::await_transform(Routine&& r) {
    wait = {};
    // release() moves the frame to the awaiter, so the Routine's destructor no longer destroys it.
    return NestedAwaiter{r.release(), {}};
}

void P::NestedAwaiter::await_resume() {
    if (!child) return;
    // Copied out first because the promise lives in the frame destroyed below. The rethrow comes
    // last, once the child is unlinked and freed.
    std::exception_ptr err = child.promise().error;
    if (self) self.promise().child = {};
    child.destroy();
    child = {};
    if (err) std::rethrow_exception(err);
}

P::NestedAwaiter::~NestedAwaiter() {
    // Only reached with a live child when the parent frame is destroyed mid-wait; the
    // scheduler destroys chains leaf first, so the child is gone by then.
    if (child && !self) child.destroy();
}

void Routine::destroyChain(Handle root) {
    if (!root) return;
    // Leaf first: a parent's awaiter must not outlive its child's frame.
    Handle h = root;
    std::vector<Handle> chain;
    while (h) {
        chain.push_back(h);
        h = h.promise().child;
    }
    // For A awaiting B awaiting C, the order is C, B, A. A parent's awaiter still holds the
    // child's handle, but its destructor leaves it alone because self is set.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Handle c = *it;
        Handle parent = c.promise().parent;
        if (parent) parent.promise().child = {};
        c.destroy();
    }
}

Routine::Handle Routine::leaf(Handle root) {
    Handle h = root;
    while (h && h.promise().child) h = h.promise().child;
    return h;
}

bool Routine::ready(const Wait& w, const Clock& c) {
    switch (w.kind) {
        case WaitKind::None: return true;
        case WaitKind::Frame: return c.frame > w.afterFrame;
        // The 1e-6 absorbs rounding: ten steps of 0.1 sum to just under 1 and would otherwise cost
        // another frame.
        case WaitKind::Seconds: return c.frame > w.afterFrame && c.time + 1e-6 >= w.until;
        case WaitKind::Realtime: return c.frame > w.afterFrame && c.realtime + 1e-6 >= w.until;
        case WaitKind::FixedStep: return c.fixedStep > w.afterFixedStep;
        // The frame test comes first, so the predicate isn't called in the frame where the wait
        // began. An empty predicate never ends this wait, but ends a While on the next frame.
        case WaitKind::Until: return c.frame > w.afterFrame && w.pred && w.pred();
        case WaitKind::While: return c.frame > w.afterFrame && !(w.pred && w.pred());
    }
    return true;
}

}  // namespace bs
