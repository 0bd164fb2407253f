/*
 * Owns every game object and drives them one frame at a time. runFrame advances the clocks, feeds
 * input, then runs Start, Update, delayed calls, routines, fixed steps, LateUpdate and animators,
 * and ends in endOfFrame, where queued destruction and a waiting scene load happen. New components
 * go through pendingAwake_ and pendingStart_ before they join the three update lists. destroy()
 * only sets flags and fills queues, so the raw pointers in those lists stay valid until
 * processDestroys cuts them. Callbacks may add objects, calls or routines in the middle of a pass,
 * which is why the loops use indexes, fixed counts or moved-out batches.
 */
#include "platform/engine/engine.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <system_error>

#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/graphic.h"
#include "platform/engine/headless_frontend.h"
#include "platform/engine/input_field.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/line_renderer.h"
#include "platform/engine/log.h"
#include "platform/engine/null_audio.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/secure_store.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/engine/sprite_renderer.h"

namespace bs {

namespace {

// Picks the first usable base folder: XDG_DATA_HOME, then HOME, then the system's temporary
// folder. A variable that is set but empty counts as unset, since an empty base would give a path
// relative to the working directory.
std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "breakshot";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "breakshot";
    return std::filesystem::temp_directory_path() / "breakshot";
}

// Removes every entry that points at the address p and keeps the order of the rest, which the
// camera, canvas and sprite lookups depend on. unregister passes a Component address for lists of
// derived types, so the match needs Component to sit at the very start of T.
template <class T>
void eraseValue(std::vector<T*>& v, const void* p) {
    v.erase(std::remove_if(v.begin(), v.end(), [p](T* x) { return static_cast<const void*>(x) == p; }), v.end());
}

// Key codes the engine itself understands for the focused input field (SDL's values).
constexpr int kKeyBackspace = 8;
constexpr int kKeyReturn = 13;
constexpr int kKeyDelete = 127;
constexpr int kKeyRight = 0x4000004F;
constexpr int kKeyLeft = 0x40000050;
constexpr int kKeyHome = 0x4000004A;
constexpr int kKeyEnd = 0x4000004D;
constexpr int kKeyKeypadEnter = 0x40000058;

// Kinds of pointer delivery. The enum is local to these functions, so deliverPointer takes the
// kind as a plain int.
enum PointerKind { kDown, kDrag, kUp, kEnter, kExit, kOver };

}  // namespace

// ---------------------------------------------------------------------------
// Life

Engine::Engine(EngineSettings settings)
    : settings_(std::move(settings)), screenSize_(settings_.screenWidth, settings_.screenHeight) {
    // A step of zero would keep the loop in runFixedSteps from using up its accumulated time, so a
    // bad setting is replaced before it reaches time_.
    if (settings_.fixedDeltaTime <= 0) {
        log::error("fixedDeltaTime must be positive, using 0.001", settings_.fixedDeltaTime);
        settings_.fixedDeltaTime = 0.001f;
    }
    time_.fixedDeltaTime = settings_.fixedDeltaTime;
    // A negative scale would run game time backwards; it is clamped to 0, which freezes scaled
    // time.
    time_.timeScale = settings_.timeScale < 0 ? 0 : settings_.timeScale;
    // Seeding happens only when a seed was given, so a run can be made repeatable by setting one.
    if (settings_.randomSeed) random_.seed(*settings_.randomSeed);
    input_.bind(this);
    // A silent backend and the headless frontend are in place from the start, so audio_ and
    // frontend_ can be used without null checks even if setAudio and setFrontend are never called.
    audio_ = std::make_unique<NullAudio>();
    headless_ = std::make_unique<HeadlessFrontend>(screenSize_);
    frontend_ = headless_.get();
    dataDir_ = settings_.dataDir.empty() ? defaultDataDir() : settings_.dataDir;
    active_ = std::make_unique<Scene>(*this, "");
    // Home of the objects passed to DontDestroyOnLoad. doLoadScene clears only objects whose scene
    // is the active one, so those moved here outlive it.
    survivors_ = std::make_unique<Scene>(*this, "DontDestroyOnLoad");
    updateList_.reserve(256);
    fixedList_.reserve(256);
    lateList_.reserve(256);
    // Routines read clock_, not time_, so it needs valid values before the first StartCoroutine,
    // which may come before any frame.
    syncClock();
}

Engine::~Engine() {
    // Suspended routines can hold references to components in their frames, so they go while every
    // component still exists. The root is emptied before its chain is destroyed, so the list holds
    // no handle to a dying frame.
    for (auto& r : routines_) Routine::destroyChain(std::exchange(r.root, {}));
    routines_.clear();
    // Everything still alive gets its OnDisable/OnDestroy, as at the end of a scene.
    std::vector<Component*> all;
    // Collected first, because a callback below may create objects or components and so change the
    // containers being walked.
    for (auto& o : objects_)
        for (auto& c : o->components_) all.push_back(c.get());
    for (Component* c : all) {
        // OnDisable goes only to components whose OnEnable ran, and OnDestroy only to those that
        // were awake. One on an object that was never active gets neither.
        if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
        if (c->awoken_) c->OnDestroy();
    }
    // A second pass, since OnDisable or OnDestroy may have started new routines.
    for (auto& r : routines_) Routine::destroyChain(std::exchange(r.root, {}));
    routines_.clear();
    invokes_.clear();
    cameras_.clear();
    canvases_.clear();
    sprites_.clear();
    spheres_.clear();
    lines_.clear();
    animators_.clear();
    // The registries above hold raw pointers into these objects, so they are emptied before their
    // targets are freed.
    objects_.clear();
    // The layers' state goes after every component, newest first, while the
    // main-thread queue it may still post to is alive.
    while (!states_.empty()) states_.pop_back();
    // prefs_ exists only if keyValueStore() was called, so a run that never used preferences
    // writes none. Saving comes last to include what OnDestroy callbacks stored.
    if (prefs_) prefs_->save();
}

// ---------------------------------------------------------------------------
// Scenes

void Engine::registerScene(std::string name, std::function<void(Scene&)> build) {
    // Registering a name again replaces its build function; objects of a scene already loaded
    // under that name are not touched.
    assert(build && "a scene needs a build function");
    sceneBuilders_[std::move(name)] = std::move(build);
}

bool Engine::hasScene(std::string_view name) const { return sceneBuilders_.find(name) != sceneBuilders_.end(); }

// Loads at once only outside a frame and outside another load, and then only before the first
// frame or when immediate is set. In other cases the name waits for endOfFrame. An unknown name,
// or a call from inside a build function, is logged and dropped.
void Engine::loadScene(std::string_view name, bool immediate) {
    if (!hasScene(name)) {
        log::error("loadScene: no such scene", name);
        return;
    }
    if (building_) {
        log::error("loadScene during a scene build ignored", name);
        return;
    }
    // A load asked for while another one runs (an Awake of the new scene) waits for a frame end.
    if (!inFrame_ && !loading_ && (!anyFrameRun_ || immediate)) {
        doLoadScene(std::string(name));
        return;
    }
    // There is one slot, not a queue: if two loads are requested before the frame ends, the later
    // name wins.
    pendingLoad_ = std::string(name);
}

// Swaps scenes in a fixed order: destroy the old objects, create the new Scene, run its build
// function with callbacks held back, then wake everything it made.
void Engine::doLoadScene(const std::string& name) {
    auto it = sceneBuilders_.find(name);
    if (it == sceneBuilders_.end()) return;
    loading_ = true;
    // Everything pending from the frame goes first, then the old scene.
    Scene* old = active_.get();
    // OnDestroy may create objects, and active_ is still the old scene, so they land there and
    // need another pass. The loop ends when a pass finds nothing to destroy, and the limit of
    // eight stops callbacks that keep creating objects from hanging the load.
    for (int guard = 0; guard < 8; ++guard) {
        bool any = false;
        for (auto& o : objects_)
            if (o->scene_ == old && !o->dying_ && !o->destroyPending_) {
                o->destroyPending_ = true;
                destroyQueue_.push_back(o.get());
                any = true;
            }
        if (!any && destroyQueue_.empty() && destroyComponentQueue_.empty()) break;
        processDestroys();
    }
    auto fresh = std::make_unique<Scene>(*this, name);
    // Counts the loads of this name, so the first load gets index 1 and a reload of the same scene
    // gets 2.
    fresh->loadIndex_ = ++loadCounts_[name];
    active_ = std::move(fresh);
    // While building_ is set, createObject puts parentless objects into this scene and
    // flushPending returns at once. No Awake therefore sees a half-built scene.
    building_ = active_.get();
    it->second(*active_);
    building_ = nullptr;
    // Awake and OnEnable of everything the build made, in creation order.
    flushPending();
    loading_ = false;
    log::info("scene loaded", name);
}

// Moves a root and its whole subtree out of the active scene. Only roots qualify: a child left
// under a parent in the old scene would be destroyed with that parent.
void Engine::DontDestroyOnLoad(GameObject& obj) {
    if (obj.transform().parent()) {
        log::error("DontDestroyOnLoad needs a root object", obj.name());
        return;
    }
    std::vector<GameObject*> sub;
    // Each object carries its own scene pointer and doLoadScene tests it object by object, so
    // changing only the root would lose its children at the next load.
    collectSubtree(obj, sub);
    for (GameObject* g : sub) g->scene_ = survivors_.get();
}

// ---------------------------------------------------------------------------
// Objects

GameObject& Engine::createObject(std::string name, Transform* parent) {
    // A child always joins its parent's scene, so something created under a surviving object
    // survives too. Without a parent, the scene being built comes before the active one.
    Scene* sc = parent ? parent->gameObject().scene_ : (building_ ? building_ : active_.get());
    objects_.push_back(std::make_unique<GameObject>(*this, sc, std::move(name)));
    // The reference stays valid while objects_ grows, because the vector holds owning pointers and
    // not the objects themselves.
    GameObject& g = *objects_.back();
    if (parent) {
        g.transform_.parent_ = parent;
        parent->children_.push_back(&g.transform_);
        // Inherited right away, so a child created under an inactive parent starts inactive and
        // its components do not wake until the parent is activated.
        g.activeInHierarchy_ = parent->gameObject().activeInHierarchy_;
    }
    return g;
}

// Adds the object first and its descendants after it, depth first, so parents come before their
// children in the result.
void Engine::collectSubtree(GameObject& g, std::vector<GameObject*>& out) {
    out.push_back(&g);
    for (Transform* c : g.transform_.children_) collectSubtree(c->gameObject(), out);
}

// Only marks and queues the object; it stays usable until processDestroys at the frame end. A
// repeated call on a marked object does nothing.
void Engine::destroy(GameObject& obj, float delay) {
    if (obj.dying_ || obj.destroyPending_) return;
    if (delay > 0) {
        // Due times use scaled game time: a delay of 2 asked at time 10 falls due at 12, and a
        // time scale of 0 holds it back. The handle, unlike a pointer, copes with the object being
        // destroyed earlier by other means.
        timedDestroys_.push_back({obj.ref(), timeD_ + double(delay)});
        return;
    }
    obj.destroyPending_ = true;
    destroyQueue_.push_back(&obj);
}

void Engine::destroy(Component& c) {
    if (c.destroyPending_) return;
    c.destroyPending_ = true;
    destroyComponentQueue_.push_back(&c);
}

// Cuts every raw pointer the engine keeps to a component, and must run before the component is
// freed. The three update lists are not searched here: the raised destroyPending_ and listsDirty_
// make the next compactLists drop it. A new registry filled in onComponentAttached needs its own
// line here.
void Engine::unregister(Component& c) {
    c.destroyPending_ = true;
    cancelInvokes(c, {}, true);
    stopRoutines(c);
    eraseValue(pendingAwake_, &c);
    eraseValue(pendingStart_, &c);
    eraseValue(cameras_, &c);
    eraseValue(canvases_, &c);
    eraseValue(sprites_, &c);
    eraseValue(spheres_, &c);
    eraseValue(lines_, &c);
    eraseValue(animators_, &c);
    listsDirty_ = true;
}

// Works in strict phases: collect, mark, call back, cut ties, free. It repeats until both queues
// are empty, because OnDisable and OnDestroy may destroy further objects. Must not run while an
// update list is being walked.
void Engine::processDestroys() {
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
        // The queues are moved out first, so requests made by callbacks land in fresh queues and
        // are handled in the next round.
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        auto comps = std::move(destroyComponentQueue_);
        destroyComponentQueue_.clear();

        std::vector<GameObject*> dying;
        for (GameObject* o : objs)
            if (o->alive() && !o->dying_) collectSubtree(*o, dying);
        // The whole subtree is marked before any callback runs, so a destroy() call on one of its
        // members from OnDestroy is ignored and does not queue it again.
        for (GameObject* g : dying) {
            g->dying_ = true;
            g->destroyPending_ = true;
        }
        std::vector<Component*> endComps;
        for (GameObject* g : dying)
            for (auto& c : g->components_) endComps.push_back(c.get());
        // A component queued by itself whose owner is dying as well is already covered by the
        // owner's component list, so it is left out here.
        for (Component* c : comps)
            if (!c->owner_->dying_) endComps.push_back(c);
        for (Component* c : endComps) {
            if (c->enabledCalled_) {
                // Cleared before the call, so a nested disable from inside OnDisable finds nothing
                // left to do.
                c->enabledCalled_ = false;
                c->OnDisable();
            }
            if (c->awoken_) c->OnDestroy();
        }
        // After the callbacks (which may still schedule things), cut every tie.
        for (Component* c : endComps) unregister(*c);
        // The update lists still point at the components about to be freed, so they must be
        // cleaned before the erases below.
        compactLists();
        for (Component* c : comps) {
            // Components of a dying owner are freed along with it further down; erasing them here
            // would be double work.
            if (c->owner_->dying_) continue;
            auto& v = c->owner_->components_;
            c->markDestroyed();
            v.erase(std::remove_if(v.begin(), v.end(), [c](const auto& p) { return p.get() == c; }), v.end());
        }
        for (GameObject* g : dying) {
            g->markDestroyed();
            for (auto& c : g->components_) c->markDestroyed();
            Transform* p = g->transform_.parent_;
            // Only the top of a dying subtree hangs from a survivor, whose child list must forget
            // it. Links inside the subtree vanish with both ends.
            if (p && !p->gameObject().dying_) g->transform_.detachFromParent();
        }
        if (!dying.empty())
            objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](const auto& o) { return o->dying_; }),
                           objects_.end());
    }
}

// Rewrites the lists only when something has changed. A component whose noUpdate_ is set leaves
// the Update list but keeps its place in the other two, and likewise for the other flags. Call it
// only between passes: erasing during an index loop would skip entries.
void Engine::compactLists() {
    if (!listsDirty_) return;
    listsDirty_ = false;
    auto gone = [](Component* c) { return c->destroyPending_; };
    updateList_.erase(std::remove_if(updateList_.begin(), updateList_.end(),
                                     [](Component* c) { return c->destroyPending_ || c->noUpdate_; }),
                      updateList_.end());
    fixedList_.erase(std::remove_if(fixedList_.begin(), fixedList_.end(),
                                    [](Component* c) { return c->destroyPending_ || c->noFixedUpdate_; }),
                     fixedList_.end());
    lateList_.erase(std::remove_if(lateList_.begin(), lateList_.end(),
                                   [](Component* c) { return c->destroyPending_ || c->noLateUpdate_; }),
                    lateList_.end());
    (void)gone;
}

// Copies an object and its children recursively. Components are attached but not woken, so a
// caller can still place the copy before flushPending runs Awake. Parts already queued for
// destruction are not copied.
GameObject& Engine::cloneObject(const GameObject& proto, Transform* parent) {
    GameObject& g = createObject(proto.name(), parent);
    g.tag_ = proto.tag_;
    g.layer_ = proto.layer_;
    g.activeSelf_ = proto.activeSelf_;
    // Computed here because activeSelf_ was just overwritten: an active prototype copied under an
    // inactive parent gives false, and an inactive prototype gives false anywhere.
    g.activeInHierarchy_ = proto.activeSelf_ && (parent ? parent->gameObject().activeInHierarchy_ : true);
    g.transform_.localPosition_ = proto.transform_.localPosition_;
    g.transform_.localRotation_ = proto.transform_.localRotation_;
    g.transform_.localScale_ = proto.transform_.localScale_;
    for (auto& c : proto.components_) {
        if (c->destroyPending_) continue;
        // A component whose clone() returns nothing is simply missing from the copy.
        if (auto copy = c->clone()) g.attachComponent(std::move(copy));
    }
    for (Transform* ch : proto.transform_.children_)
        if (!ch->gameObject().destroyPending_) cloneObject(ch->gameObject(), &g.transform_);
    return g;
}

GameObject& Engine::instantiate(const GameObject& prototype, Transform* parent) {
    GameObject& g = cloneObject(prototype, parent);
    // Inside a build function the wake-up is left to the end of doLoadScene; elsewhere Awake and
    // OnEnable have run by the time the caller gets the reference.
    if (!building_) flushPending();
    return g;
}

GameObject& Engine::instantiate(const GameObject& prototype, glm::vec3 position, glm::quat rotation, Transform* parent) {
    GameObject& g = cloneObject(prototype, parent);
    // Position and rotation are set before flushPending, so Awake and OnEnable already see the
    // final placement and not the prototype's.
    g.transform().setPosition(position);
    g.transform().setRotation(rotation);
    if (!building_) flushPending();
    return g;
}

// Finds an active object by name, in creation order and at any depth, not just among roots. For
// "Table/Ball" it looks for an object named Table and then asks its transform for "Ball"; if that
// fails, the search goes on with the next Table.
GameObject* Engine::find(std::string_view name) const {
    size_t slash = name.find('/');
    std::string_view head = name.substr(0, slash);
    for (auto& o : objects_) {
        if (o->destroyPending_ || !o->activeInHierarchy_ || o->name_ != head) continue;
        if (slash == std::string_view::npos) return o.get();
        Transform* t = o->transform_.find(name.substr(slash + 1));
        if (t && t->gameObject().activeInHierarchy_) return &t->gameObject();
    }
    return nullptr;
}

// Inactive and destroy-pending objects are passed over; among several matches the one created
// earliest is returned.
GameObject* Engine::findWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (!o->destroyPending_ && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
    return nullptr;
}

std::vector<GameObject*> Engine::findGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->destroyPending_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

// ---------------------------------------------------------------------------
// Component life cycle

void Engine::onComponentAttached(Component& c) {
    // The engine keeps a list per engine type, so drawing and picking need not search all objects.
    // Attach order is kept and decides ties: the first matching camera is the main one, and a
    // later canvas lies above an earlier one of equal order.
    if (auto* x = dynamic_cast<Camera*>(&c)) cameras_.push_back(x);
    if (auto* x = dynamic_cast<Canvas*>(&c)) canvases_.push_back(x);
    if (auto* x = dynamic_cast<SpriteRenderer*>(&c)) sprites_.push_back(x);
    if (auto* x = dynamic_cast<SphereRenderer*>(&c)) spheres_.push_back(x);
    if (auto* x = dynamic_cast<LineRenderer*>(&c)) lines_.push_back(x);
    if (auto* x = dynamic_cast<Animator*>(&c)) animators_.push_back(x);
    // Awake is only queued here, so a caller can finish setting up the component. The flag tells
    // propagateActive that flushPending will see to it.
    c.awakeQueued_ = true;
    pendingAwake_.push_back(&c);
}

// Wakes what was attached since the last call, and loops because an Awake may attach more. Does
// nothing during a scene build.
void Engine::flushPending() {
    if (building_) return;
    while (!pendingAwake_.empty()) {
        auto batch = std::move(pendingAwake_);
        pendingAwake_.clear();
        // All flags are cleared before the first Awake. If that Awake activates another object in
        // the batch, propagateActive can then wake its components directly, and the awoken_ test
        // below skips them later.
        for (Component* c : batch) c->awakeQueued_ = false;
        for (Component* c : batch) {
            // Destruction is deferred to the frame end, so every pointer here is still valid;
            // one destroyed by an earlier Awake of this batch is only flagged.
            if (c->destroyPending_ || c->awoken_) continue;
            // Inactive objects wake at their first activation.
            if (!c->owner_->activeInHierarchy_) continue;
            awakeComponent(*c);
        }
    }
}

void Engine::awakeComponent(Component& c) {
    // Set before Awake, so a change of enabled inside Awake passes the test in onEnabledChanged.
    // If that already ran OnEnable, enabledCalled_ makes the second attempt below a no-op. A
    // disabled component still gets Awake, but no OnEnable.
    c.awoken_ = true;
    c.Awake();
    if (!c.destroyPending_ && c.enabled_ && c.owner_->activeInHierarchy_) enableComponent(c);
}

// Runs OnEnable once per enabled period, and queues Start on the first. started_ is never cleared
// here, so enabling again later does not repeat Start.
void Engine::enableComponent(Component& c) {
    if (c.enabledCalled_) return;
    c.enabledCalled_ = true;
    c.OnEnable();
    if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        pendingStart_.push_back(&c);
    }
}

void Engine::disableComponent(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    c.OnDisable();
}

// Runs queued Start calls, including those of objects created by a Start during this pass.
void Engine::runStarts() {
    while (!pendingStart_.empty()) {
        auto batch = std::move(pendingStart_);
        pendingStart_.clear();
        // Cleared for the whole batch first, so a component skipped below as inactive can queue
        // itself again when it is next enabled.
        for (Component* c : batch) c->startQueued_ = false;
        for (size_t i = 0; i < batch.size(); ++i) {
            Component* c = batch[i];
            if (c->destroyPending_ || c->started_) continue;
            if (!c->isActiveAndEnabled()) continue;  // re-queued on its next enable
            c->started_ = true;
            c->Start();
            // Joining the lists only after Start guarantees that no Update, FixedUpdate or
            // LateUpdate comes before it. Components stay listed while disabled; the loops test
            // their state on each call.
            if (!c->inLists_) {
                c->inLists_ = true;
                updateList_.push_back(c);
                fixedList_.push_back(c);
                lateList_.push_back(c);
            }
        }
    }
}

// Recomputes the effective active state down the tree and fires callbacks only where it changed.
// If a parent is switched on, a child with its own activeSelf_ off stays off, and so does
// everything below it.
void Engine::propagateActive(GameObject& obj, bool parentActive) {
    bool now = parentActive && obj.activeSelf_;
    if (now != obj.activeInHierarchy_) {
        obj.activeInHierarchy_ = now;
        // Index loop: OnEnable/OnDisable may add components to this object.
        for (size_t i = 0; i < obj.components_.size(); ++i) {
            Component* c = obj.components_[i].get();
            if (c->destroyPending_) continue;
            if (now) {
                // The first activation of an object built inactive: its components wake here.
                // Those still queued are left to flushPending, so that Awake keeps its order.
                if (!c->awoken_) {
                    if (!c->awakeQueued_ && !building_) awakeComponent(*c);
                } else if (c->enabled_) {
                    enableComponent(*c);
                }
            } else {
                disableComponent(*c);
                // Deactivating an object ends its routines for good. Disabling a single component
                // goes through onEnabledChanged, which leaves them running, and delayed calls go
                // on in both cases.
                stopRoutines(*c);
            }
        }
    }
    for (size_t i = 0; i < obj.transform_.children_.size(); ++i)
        propagateActive(obj.transform_.children_[i]->gameObject(), now);
}

void Engine::onActiveChanged(GameObject& obj) {
    Transform* p = obj.transform_.parent_;
    propagateActive(obj, p ? p->gameObject().activeInHierarchy_ : true);
}

void Engine::onEnabledChanged(Component& c) {
    // Before Awake the enabled_ value is merely stored; awakeComponent reads it when the time
    // comes.
    if (!c.awoken_ || c.destroyPending_) return;
    if (c.enabled_ && c.owner_->activeInHierarchy_)
        enableComponent(c);
    else
        disableComponent(c);
}

// ---------------------------------------------------------------------------
// Delayed calls

void Engine::scheduleInvoke(Component& c, const std::string& name, const std::function<void()>* fn, float delay,
                            float rate) {
    if (c.destroyPending_) return;
    // The callable is held by plain pointer, so it must stay at its address for as long as the
    // entry can run. A negative delay counts as 0, and a rate of 0 means a single run. A call with
    // no delay made in Update runs in the same frame, because runDelayedCalls comes after.
    invokes_.push_back({&c, c.liveness(), name, fn, timeD_ + double(std::max(0.f, delay)), double(rate), false});
}

void Engine::scheduleCall(Component& c, std::function<void()> fn, std::shared_ptr<detail::DelayedCallState> state,
                          float delay) {
    if (c.destroyPending_) {
        // The caller may hold a handle to this state already, so it is marked cancelled to make
        // pending() answer false.
        state->cancelled = true;
        return;
    }
    // The callable gets its own heap block, so the raw pointer stays valid when invokes_
    // reallocates. The entry's shared ownership keeps the block alive.
    auto owned = std::make_shared<std::function<void()>>(std::move(fn));
    const std::function<void()>* raw = owned.get();
    invokes_.push_back({&c, c.liveness(), std::string(), raw, timeD_ + double(std::max(0.f, delay)), 0.0, false,
                        std::move(owned), std::move(state)});
}

// Only marks entries, since the caller may itself be a delayed call with runDelayedCalls walking
// the list; erasing happens there.
void Engine::cancelInvokes(const Component& c, std::string_view name, bool all) {
    // A by-name cancel never matches a typed call (their name is empty).
    for (auto& d : invokes_)
        if (d.comp == &c && (all || (!d.state && d.name == name))) {
            d.cancelled = true;
            // The handle sees only the shared state, not the list entry, so the cancel has to be
            // mirrored for pending() to notice.
            if (d.state) d.state->cancelled = true;
        }
}

// A single call is marked as used before it runs, so asked from inside itself it no longer counts;
// a repeating one still does.
bool Engine::isInvoking(const Component& c, std::string_view name, bool any) const {
    for (auto& d : invokes_)
        if (!d.cancelled && d.comp == &c && d.live->alive && (any || d.name == name)) return true;
    return false;
}

void Engine::runDelayedCalls() {
    // The count is fixed up front: a call scheduled by another waits for the next frame even with
    // no delay, so a call that reschedules itself cannot loop forever here.
    const size_t n = invokes_.size();
    bool anyDone = false;
    for (size_t i = 0; i < n; ++i) {
        DelayedCall& d = invokes_[i];
        // A cancel through the handle changes only the shared state; this is where the list learns
        // of it.
        if (d.state && d.state->cancelled) d.cancelled = true;
        if (d.cancelled || !d.live->alive) {
            if (d.state) d.state->cancelled = true;
            d.cancelled = true;
            anyDone = true;
            continue;
        }
        // The small tolerance absorbs rounding in the summed frame times: with due at 0.3 and time
        // at 0.2999995 the call runs now and not a frame late.
        if (timeD_ + 1e-6 < d.due) continue;
        // Copied out of the entry, because the call may grow invokes_ and move the entry
        // elsewhere.
        const std::function<void()>* fn = d.fn;
        // A typed call keeps its callable alive through the call even if the list grows.
        std::shared_ptr<std::function<void()>> keep = d.owned;
        if (d.rate > 0) {
            // Counted from the old due time, not from now, so late frames cause no drift. With a
            // rate of 0.1 and due at 1.0, a frame at 1.25 runs it once and sets 1.1, and the
            // following frames catch up with one run each.
            d.due += d.rate;
        } else {
            d.cancelled = true;
            anyDone = true;
            if (d.state) d.state->done = true;
        }
        (*fn)();  // may add calls: `d` is not used past this point
    }
    if (anyDone)
        invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const DelayedCall& d) { return d.cancelled; }),
                       invokes_.end());
}

// ---------------------------------------------------------------------------
// Routines

void Engine::syncClock() {
    clock_.time = timeD_;
    clock_.realtime = realtimeD_;
    clock_.frame = time_.frameCount;
    clock_.fixedStep = time_.fixedStepCount;
}

// Resumes the innermost routine of the chain, because an outer one is waiting for it. The return
// value tells whether the outermost has finished.
bool Engine::stepRoutine(Routine::Handle root) {
    Routine::Handle leaf = Routine::leaf(root);
    // Saved and restored, since a routine may start another one, which comes back through here
    // before the first has suspended.
    Routine::Handle prev = runningRoot_;
    runningRoot_ = root;
    leaf.resume();
    runningRoot_ = prev;
    return root.done();
}

// Takes ownership of the routine and runs it at once up to its first suspension. Returns its id,
// or 0 if it was empty, refused or already finished in that first step.
int Engine::startRoutine(Component& c, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return 0;
    if (c.destroyPending_ || !c.owner_->activeInHierarchy_) {
        log::warn("StartCoroutine on an inactive or dying object", c.owner_->name());
        Routine::destroyChain(h);
        return 0;
    }
    h.promise().clock = &clock_;
    int id = nextRoutineId_++;
    // Listed before its first step, so a stop request made by the routine itself finds the entry.
    routines_.push_back({id, &c, c.liveness(), h, false});
    bool done = stepRoutine(h);
    // Look the entry up again: the routine may have started others.
    for (auto& e : routines_)
        if (e.id == id) {
            if (done || e.stopAfterSuspend) {
                // The error lives in the routine's own frame, so it is taken out before the frame
                // is destroyed. It is then thrown to the caller that started the routine. The
                // emptied entry stays in the list until runRoutines removes it.
                std::exception_ptr err = done ? h.promise().error : nullptr;
                Routine::destroyChain(std::exchange(e.root, {}));
                if (err) std::rethrow_exception(err);
                return done ? 0 : id;
            }
            return id;
        }
    return id;
}

// The id must belong to this component, so one component cannot stop another's routine. An unknown
// or finished id does nothing.
void Engine::stopRoutine(const Component& c, int id) {
    for (auto& e : routines_)
        if (e.id == id && e.comp == &c && e.root) {
            // The frame being resumed cannot be destroyed under itself: it is only marked, and
            // startRoutine or runRoutines destroys it once resume returns.
            if (e.root == runningRoot_)
                e.stopAfterSuspend = true;  // it is on the stack right now
            else
                Routine::destroyChain(std::exchange(e.root, {}));
        }
}

void Engine::stopRoutines(const Component& c) {
    for (auto& e : routines_)
        if (e.comp == &c && e.root) {
            if (e.root == runningRoot_)
                e.stopAfterSuspend = true;
            else
                Routine::destroyChain(std::exchange(e.root, {}));
        }
}

// Called once per frame for ordinary waits and once after each fixed step for FixedStep waits.
// Routines started during the pass have already had their first step and lie beyond n.
void Engine::runRoutines(bool fixedStepOnly) {
    const size_t n = routines_.size();
    bool anyDone = false;
    for (size_t i = 0; i < n; ++i) {
        Routine::Handle root = routines_[i].root;
        if (!root) {
            anyDone = true;
            continue;
        }
        if (!routines_[i].live->alive) {
            routines_[i].root = {};
            anyDone = true;
            continue;
        }
        const Routine::Wait& w = Routine::leaf(root).promise().wait;
        // Lets each wait through in just one of the two kinds of pass, so a FixedStep wait never
        // resumes in the frame pass.
        if (fixedStepOnly != (w.kind == WaitKind::FixedStep)) continue;
        if (!Routine::ready(w, clock_)) continue;
        bool done = stepRoutine(root);
        RunningRoutine& e = routines_[i];  // the vector may have grown
        if (done || e.stopAfterSuspend) {
            std::exception_ptr err = done ? root.promise().error : nullptr;
            // The root may have been emptied during the step, hence the check before destroying
            // it.
            if (e.root) Routine::destroyChain(std::exchange(e.root, {}));
            anyDone = true;
            // Throwing skips the clean-up below, but the entry's root is already empty, so a later
            // pass removes it.
            if (err) std::rethrow_exception(err);
        }
    }
    if (anyDone)
        routines_.erase(
            std::remove_if(routines_.begin(), routines_.end(), [](const RunningRoutine& r) { return !r.root; }),
            routines_.end());
}

// ---------------------------------------------------------------------------
// Frames

void Engine::runUpdates() {
    // The state is tested anew for each component, because an earlier Update in the same pass may
    // have disabled or destroyed a later one. Its pointer stays valid, as freeing waits for the
    // frame end.
    const size_t n = updateList_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = updateList_[i];
        if (c->destroyPending_ || c->noUpdate_ || !c->enabled_ || !c->owner_->activeInHierarchy_) continue;
        c->Update();
        // The flag is read after the call, since it may turn true during it; compactLists then
        // drops the component from this list.
        if (c->noUpdate_) listsDirty_ = true;
    }
}

void Engine::runLateUpdates() {
    const size_t n = lateList_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = lateList_[i];
        if (c->destroyPending_ || c->noLateUpdate_ || !c->enabled_ || !c->owner_->activeInHierarchy_) continue;
        c->LateUpdate();
        if (c->noLateUpdate_) listsDirty_ = true;
    }
}

void Engine::runFixedSteps() {
    const double fdt = time_.fixedDeltaTime;
    int steps = 0;
    while (accumulator_ + 1e-9 >= fdt) {
        // Caps the work after a long stall: with a limit of 5, a step of 0.02 and 1.0 accumulated,
        // five steps run and the remaining 0.9 is thrown away. Otherwise slow steps would pile up
        // more steps for the next frame.
        if (steps >= settings_.maxFixedStepsPerFrame) {
            accumulator_ = 0;  // drop the rest of a stalled frame
            break;
        }
        accumulator_ -= fdt;
        ++steps;
        // Objects created in the previous step get their Start before their first FixedUpdate.
        runStarts();
        time_.inFixedStep = true;
        // Code in FixedUpdate reads the same deltaTime field as Update, so it holds the step
        // length during the steps.
        time_.deltaTime = float(fdt);
        fixedTimeD_ += fdt;
        time_.fixedTime = float(fixedTimeD_);
        const size_t n = fixedList_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = fixedList_[i];
            if (c->destroyPending_ || c->noFixedUpdate_ || !c->enabled_ || !c->owner_->activeInHierarchy_) continue;
            c->FixedUpdate();
            if (c->noFixedUpdate_) listsDirty_ = true;
        }
        // Systems advance after every FixedUpdate, so changes made there take effect in the same
        // step.
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->step(float(fdt));
        ++time_.fixedStepCount;
        // The new step count must reach clock_ before runRoutines(true) tests the waits against
        // it.
        syncClock();
        time_.inFixedStep = false;
        runRoutines(true);
        flushPending();
        compactLists();
    }
    time_.inFixedStep = false;
    // Back to the frame's value for LateUpdate and the animators. It is computed anew, so a
    // setTimeScale made earlier in this frame already shows.
    time_.deltaTime = time_.unscaledDeltaTime * time_.timeScale;
}

// Runs after LateUpdate on scaled time, so a time scale of 0 holds animations still.
void Engine::runAnimators() {
    const float dt = time_.deltaTime;
    for (size_t i = 0; i < animators_.size(); ++i) {
        Animator* a = animators_[i];
        if (a->destroyPending_ || !a->isActiveAndEnabled()) continue;
        a->advance(dt);
    }
}

// The point where nothing is walking the lists, so objects can be freed and scenes swapped. Timed
// destroys go first, so those now due are freed in this same frame.
void Engine::endOfFrame() {
    if (!timedDestroys_.empty()) {
        for (auto& t : timedDestroys_)
            if (GameObject* g = t.obj.get(); g && timeD_ + 1e-6 >= t.due) {
                destroy(*g);
                t.obj.reset();
            }
        timedDestroys_.erase(std::remove_if(timedDestroys_.begin(), timedDestroys_.end(),
                                            [](const TimedDestroy& t) { return !t.obj; }),
                             timedDestroys_.end());
    }
    processDestroys();
    compactLists();
    if (pendingLoad_) {
        std::string name = std::move(*pendingLoad_);
        // Emptied before the load, so a loadScene from an Awake of the new scene is kept for the
        // next frame end and not wiped.
        pendingLoad_.reset();
        doLoadScene(name);
    }
    // Systems are told last, when dead objects are gone and a new scene is in place.
    for (auto& s : systems_) s->afterFrame();
}

// Runs one frame of dt real seconds. The order of the calls is a contract with the components:
// Start before Update, Update before delayed calls and routines, then fixed steps, then
// LateUpdate. The flushPending calls between the stages wake whatever the stage before has
// attached.
void Engine::runFrame(float dt) {
    if (inFrame_) {
        log::error("runFrame called from inside a frame", "");
        return;
    }
    // Written as a negation so that NaN is refused too; once added, it would spoil the running
    // times for good.
    if (!(dt >= 0)) {
        log::error("runFrame with a negative frame time", dt);
        return;
    }
    inFrame_ = true;
    anyFrameRun_ = true;
    // A real frontend's window can change size at any time; the headless size stays as set.
    if (frontend_ != headless_.get()) screenSize_ = frontend_->screenSize();

    // With a dt of 0.016 and a scale of 0.5, game time and the fixed-step store grow by 0.008
    // while real time grows by 0.016. The sums are kept in double and copied to float, so small
    // steps are not lost in long runs.
    const double scaled = double(dt) * time_.timeScale;
    timeD_ += scaled;
    realtimeD_ += dt;
    accumulator_ += scaled;
    ++time_.frameCount;
    time_.deltaTime = float(scaled);
    time_.unscaledDeltaTime = dt;
    time_.time = float(timeD_);
    time_.realtimeSinceStartup = float(realtimeD_);
    syncClock();

    if (mainThreadQueue_.pending() != 0) mainThreadQueue_.drain();
    frontend_->pollEvents(input_);
    flushPending();
    processInput();
    flushPending();
    runStarts();
    runUpdates();
    flushPending();
    compactLists();
    runDelayedCalls();
    runRoutines(false);
    flushPending();
    runFixedSteps();
    // Objects made by routines or in the last fixed step get their Start here, ahead of
    // LateUpdate.
    runStarts();
    runLateUpdates();
    flushPending();
    runAnimators();
    flushPending();
    // Audio gets unscaled time, so it keeps going while the game is slowed or frozen.
    audio_->update(dt);
    endOfFrame();
    // Cleared before drawing: render sees the state after destruction and scene change, with no
    // frame stage in progress.
    inFrame_ = false;
    frontend_->render(*this);
    if (frontend_->windowShouldClose()) quit();
}

void Engine::runFrames(int n, float dt) {
    for (int i = 0; i < n; ++i) runFrame(dt);
}

// Tests before each frame and once more after the last, so a condition met in the final frame
// still counts. With maxFrames 0 it only tests.
bool Engine::runUntil(const std::function<bool()>& pred, int maxFrames, float dt) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        runFrame(dt);
    }
    return pred();
}

// Sends OnApplicationQuit once, however often it is called. It stops nothing by itself: runFrame
// still works afterwards, and the outer loop has to end on the request.
void Engine::quit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    std::vector<Component*> all;
    for (auto& o : objects_)
        for (auto& c : o->components_)
            if (c->awoken_ && !c->destroyPending_) all.push_back(c.get());
    for (Component* c : all) c->OnApplicationQuit();
}

void Engine::pauseApplication(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    // Handles, not pointers: a callback may load a scene at once outside a frame, which frees
    // components later in the list.
    std::vector<Ref<Component>> all;
    for (auto& o : objects_)
        for (auto& c : o->components_)
            if (c->awoken_ && !c->destroyPending_) all.push_back(c->ref());
    for (auto& r : all)
        if (Component* c = r.get()) c->OnApplicationPause(paused);
}

// ---------------------------------------------------------------------------
// Services

void Engine::addSystem(std::shared_ptr<FixedStepSystem> system) {
    if (!system) return;
    // Added before attach, so the system is already registered when it sets itself up. Adding the
    // same one twice would step it twice.
    systems_.push_back(system);
    system->attach(*this);
}

void Engine::addWorldPicker(std::shared_ptr<WorldPicker> picker) {
    if (picker) pickers_.push_back(std::move(picker));
}

void Engine::setTimeScale(float s) {
    // The negated test refuses NaN as well as negative values; 0 is allowed and freezes game time.
    if (!(s >= 0)) {
        log::error("setTimeScale: negative scale ignored", s);
        return;
    }
    time_.timeScale = s;
}

void Engine::setFixedDeltaTime(float s) {
    if (!(s > 0)) {
        log::error("setFixedDeltaTime: step must be positive", s);
        return;
    }
    time_.fixedDeltaTime = s;
}

// A null backend means silence, which keeps audio_ non-null for runFrame.
void Engine::setAudio(std::unique_ptr<AudioBackend> backend) {
    audio_ = backend ? std::move(backend) : std::make_unique<NullAudio>();
}

// The frontend is borrowed, not owned, so it must outlive its use here; null switches back to the
// headless one and keeps the last screen size.
void Engine::setFrontend(Frontend* frontend) {
    frontend_ = frontend ? frontend : headless_.get();
    if (frontend) screenSize_ = frontend->screenSize();
}

// Created on first use, so the data folder is not touched by runs that store nothing. A failure to
// create the folder is logged, and the store is still constructed.
KeyValueStore& Engine::keyValueStore() {
    if (!prefs_) {
        std::error_code ec;
        std::filesystem::create_directories(dataDir_, ec);
        if (ec) log::error("data dir not writable", ec.message());
        prefs_ = std::make_unique<KeyValueStore>(dataDir_ / "prefs.sqlite");
    }
    return *prefs_;
}

SecureStore& Engine::secureStore() {
    if (!secure_) {
        std::error_code ec;
        std::filesystem::create_directories(dataDir_, ec);
        if (ec) log::error("data dir not writable", ec.message());
        secure_ = std::make_unique<SecureStore>(dataDir_);
    }
    return *secure_;
}

// ---------------------------------------------------------------------------
// Cameras and picking

Camera* Engine::mainCamera() const {
    for (Camera* c : cameras_)
        if (!c->destroyPending_ && c->isActiveAndEnabled() && c->compareTag("MainCamera")) return c;
    return nullptr;
}

glm::vec3 Engine::screenToWorld(glm::vec2 p) const {
    if (Camera* c = mainCamera()) {
        glm::vec3 w = c->screenToWorldPoint({p.x, p.y, 0.f});
        return {w.x, w.y, 0.f};
    }
    // Without a camera one unit is one pixel and only y is flipped: on a screen 720 high, y 100
    // becomes 620. worldToScreen does the same flip back.
    return {p.x, float(screenSize_.y) - p.y, 0.f};
}

glm::vec2 Engine::worldToScreen(glm::vec3 w) const {
    if (Camera* c = mainCamera()) {
        glm::vec3 s = c->worldToScreenPoint(w);
        return {s.x, s.y};
    }
    return {w.x, float(screenSize_.y) - w.y};
}

namespace {
// Topmost raycast-target graphic under `p` in the subtree of `t`: later siblings draw on top.
GameObject* raycastTree(Transform& t, glm::vec2 p) {
    GameObject& g = t.gameObject();
    if (!g.activeInHierarchy()) return nullptr;
    bool descend = true;
    // Content scrolled out of a masking viewport is invisible, so it must not catch the pointer.
    // The scroll object's own graphic can still be hit.
    if (auto* sr = g.getComponent<ScrollRect>(); sr && sr->mask && sr->isActiveAndEnabled()) {
        RectTransform* v = sr->viewport ? sr->viewport.get() : g.getComponent<RectTransform>();
        if (v && !v->contains(p)) descend = false;
    }
    if (descend) {
        const auto& ch = t.children();
        for (size_t i = ch.size(); i-- > 0;)
            if (GameObject* hit = raycastTree(*ch[i], p)) return hit;
    }
    for (auto& c : g.components()) {
        auto* gr = dynamic_cast<Graphic*>(c.get());
        if (!gr || !gr->raycastTarget || !gr->enabled()) continue;
        if (RectTransform* rt = gr->rectTransform(); rt && rt->contains(p)) return &g;
    }
    return nullptr;
}
}  // namespace

GameObject* Engine::raycastUI(glm::vec2 p) const {
    canvasScratch_.clear();
    for (Canvas* c : canvases_)
        if (!c->destroyPending_ && c->isActiveAndEnabled()) canvasScratch_.push_back(c);
    // Highest sorting order first; among equals the later canvas is on top.
    std::stable_sort(canvasScratch_.begin(), canvasScratch_.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder > b->sortingOrder; });
    // Groups of equal order are walked backwards, since the sort kept attach order inside them.
    // Canvases A with order 5 and B and C with order 0 are tried as A, C, B.
    for (size_t i = 0; i < canvasScratch_.size();) {
        size_t j = i;
        while (j < canvasScratch_.size() && canvasScratch_[j]->sortingOrder == canvasScratch_[i]->sortingOrder) ++j;
        for (size_t k = j; k-- > i;)
            if (GameObject* hit = raycastTree(canvasScratch_[k]->transform(), p)) return hit;
        i = j;
    }
    return nullptr;
}

// Casts a ray along +z from the camera's depth through the point. The nearest picker hit wins over
// any sprite; without one, the sprite with the highest sorting order is taken, and the later
// attached among equals.
GameObject* Engine::raycastWorld(glm::vec2 p) const {
    Camera* cam = mainCamera();
    if (!cam) return nullptr;
    glm::vec3 w = cam->screenToWorldPoint({p.x, p.y, 0.f});
    glm::vec3 origin{w.x, w.y, cam->transform().position().z};
    GameObject* best = nullptr;
    float bestDist = 1e30f;
    for (auto& pk : pickers_)
        if (auto hit = pk->pick(origin, {0, 0, 1}); hit && hit->gameObject && hit->gameObject->activeInHierarchy() &&
                                                   hit->distance < bestDist) {
            best = hit->gameObject;
            bestDist = hit->distance;
        }
    if (best) return best;
    SpriteRenderer* top = nullptr;
    for (SpriteRenderer* s : sprites_)
        if (!s->destroyPending_ && s->isVisible() && s->sprite.valid() && s->containsWorldPoint({w.x, w.y}) &&
            (!top || s->sortingOrder >= top->sortingOrder))
            top = s;
    return top ? &top->gameObject() : nullptr;
}

// ---------------------------------------------------------------------------
// Input routing

void Engine::deliverPointer(GameObject& g, int kind, const PointerEvent& e, bool* handled) {
    // Copy the handles: a callback may add or destroy components.
    std::vector<Ref<Component>> comps = std::move(pointerScratch_);
    // The scratch storage is moved out for the duration, so a nested delivery from a callback
    // starts with its own vector and cannot overwrite this one. It is handed back at the end for
    // reuse.
    comps.clear();
    for (auto& c : g.components_)
        if (!c->destroyPending_) comps.push_back(c->ref());
    bool any = false;
    for (auto& r : comps) {
        Component* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        switch (kind) {
            case kDown:
                // A component counts as taking the press unless the flag is raised during its
                // OnPointerDown. All components of the object get the event, and one taker is
                // enough.
                c->pointerUnhandled_ = false;
                c->OnPointerDown(e);
                if (!c->pointerUnhandled_) any = true;
                break;
            case kDrag: c->OnPointerDrag(e); break;
            case kUp: c->OnPointerUp(e); break;
            case kEnter: c->OnPointerEnter(e); break;
            case kExit: c->OnPointerExit(e); break;
            case kOver: c->OnPointerOver(e); break;
        }
    }
    if (handled) *handled = any;
    comps.clear();
    pointerScratch_ = std::move(comps);
}

// Null when nothing is focused or the focused field no longer exists, so callers need no separate
// check for a dead field.
InputField* Engine::focusedInputField() const { return dynamic_cast<InputField*>(focused_.get()); }

void Engine::setFocusedInputField(InputField* field) {
    InputField* prev = focusedInputField();
    if (prev == field) return;
    // Changed before the two notifications, so both callbacks already see the new focus.
    focused_ = field ? Ref<Component>::from(field) : Ref<Component>();
    if (prev) prev->focusChanged(false);
    if (field) field->focusChanged(true);
}

void Engine::handleKey(int key) {
    InputField* f = focusedInputField();
    if (!f) return;
    bool shift = input_.keyDown(0x400000E1) || input_.keyDown(0x400000E5);
    switch (key) {
        case kKeyBackspace: f->backspace(); break;
        case kKeyDelete: f->deleteForward(); break;
        case kKeyReturn:
        case kKeyKeypadEnter: f->submit(); break;
        // No clamping happens here: with the caret at 0 this passes -1, and the End key passes a
        // number far beyond any text.
        case kKeyLeft: f->setCaret(f->caret() - 1, shift); break;
        case kKeyRight: f->setCaret(f->caret() + 1, shift); break;
        case kKeyHome: f->setCaret(0, shift); break;
        case kKeyEnd: f->setCaret(1 << 30, shift); break;
        default: break;
    }
}

void Engine::dispatchPointer(const Input::Event& ev) {
    PointerEvent e;
    e.screen = ev.pos;
    e.world = screenToWorld(ev.pos);
    // On a press this is zero, as processInput has just moved the frame start to the press point;
    // on a release it is the travel within this frame.
    e.delta = ev.pos - input_.frameStartPosition_;
    if (ev.kind == Input::EventKind::Down) {
        // A new press forgets the previous target, so a press that hits nothing cannot send drags
        // to an old object.
        pressed_.reset();
        pressedIsUI_ = false;
        if (GameObject* ui = raycastUI(ev.pos)) {
            // The press goes to the first object from the hit upwards that takes it.
            for (GameObject* g = ui; g; g = g->transform_.parent_ ? &g->transform_.parent_->gameObject() : nullptr) {
                bool handled = false;
                deliverPointer(*g, kDown, e, &handled);
                if (handled) {
                    pressed_ = g->ref();
                    break;
                }
                // The climb ends at the object that carries the canvas; whatever lies above it is
                // not offered the press.
                if (g->getComponent<Canvas>()) break;
            }
            // Set even when no object took the press: hitting any interface graphic keeps it from
            // reaching the world behind.
            pressedIsUI_ = true;
        } else {
            // World: sprites nearer the camera than the nearest collider (a control
            // drawn over the table), then that collider, then the other sprites;
            // the first that takes the press keeps it.
            Camera* cam = mainCamera();
            if (cam) {
                glm::vec3 w = cam->screenToWorldPoint({ev.pos.x, ev.pos.y, 0.f});
                glm::vec3 origin{w.x, w.y, cam->transform().position().z};
                worldScratch_.clear();
                GameObject* nearest = nullptr;
                float bestDist = 1e30f;
                for (auto& pk : pickers_)
                    if (auto hit = pk->pick(origin, {0, 0, 1});
                        hit && hit->gameObject && hit->gameObject->activeInHierarchy() && hit->distance < bestDist) {
                        nearest = hit->gameObject;
                        bestDist = hit->distance;
                    }
                std::vector<SpriteRenderer*> hits;
                for (SpriteRenderer* s : sprites_)
                    if (!s->destroyPending_ && s->isVisible() && s->sprite.valid() && s->containsWorldPoint({w.x, w.y}))
                        hits.push_back(s);
                std::stable_sort(hits.begin(), hits.end(),
                                 [](SpriteRenderer* a, SpriteRenderer* b) { return a->sortingOrder > b->sortingOrder; });
                // Adds the sprites on one side of the collider, by depth from the camera along the
                // same axis as the ray. With the camera at z -10 and a hit at distance 9, a sprite
                // at z -2 has depth 8 and counts as nearer.
                auto addSprites = [&](bool nearer) {
                    for (SpriteRenderer* s : hits) {
                        const bool isNearer = s->transform().position().z - origin.z < bestDist;
                        if (isNearer != nearer) continue;
                        // An object with several sprites under the pointer is offered the press
                        // only once.
                        if (std::find(worldScratch_.begin(), worldScratch_.end(), &s->gameObject()) == worldScratch_.end())
                            worldScratch_.push_back(&s->gameObject());
                    }
                };
                if (nearest) addSprites(true);
                if (nearest && std::find(worldScratch_.begin(), worldScratch_.end(), nearest) == worldScratch_.end())
                    worldScratch_.push_back(nearest);
                addSprites(false);
                // Without a collider bestDist is still 1e30, so every sprite counts as nearer: the
                // call above adds none and this one adds them all by sorting order.
                if (!nearest) addSprites(true);
                // Handles, because a press handler may destroy objects that come later in the
                // list.
                std::vector<Ref<GameObject>> cands;
                for (GameObject* g : worldScratch_) cands.push_back(g->ref());
                for (auto& r : cands) {
                    GameObject* g = r.get();
                    if (!g) continue;
                    bool handled = false;
                    deliverPointer(*g, kDown, e, &handled);
                    if (handled) {
                        pressed_ = r;
                        break;
                    }
                }
                // If nobody took the press, the foremost candidate still becomes its target and
                // gets the drags and the release. An interface press without a taker leaves no
                // target.
                if (!pressed_ && !cands.empty()) pressed_ = cands.front();
            }
        }
        // A press outside the focused field ends its edit.
        if (InputField* f = focusedInputField()) {
            GameObject* p = pressed_.get();
            if (!p || p != &f->gameObject()) setFocusedInputField(nullptr);
        }
    } else if (ev.kind == Input::EventKind::Up) {
        // The release goes to the object that got the press, wherever the pointer is now.
        if (GameObject* g = pressed_.get()) deliverPointer(*g, kUp, e, nullptr);
        pressed_.reset();
    }
}

void Engine::updateHover(const PointerEvent& e) {
    GameObject* now = raycastUI(e.screen);
    // The interface hides the world, so the world is searched only if no graphic is hit.
    if (!now) now = raycastWorld(e.screen);
    GameObject* before = hovered_.get();
    if (now != before) {
        if (before) deliverPointer(*before, kExit, e, nullptr);
        // Updated between the two deliveries, so Exit always comes before Enter, and the object
        // just entered gets its first Over in this same call.
        hovered_ = now ? now->ref() : Ref<GameObject>();
        if (now) deliverPointer(*now, kEnter, e, nullptr);
    }
    if (GameObject* h = hovered_.get()) deliverPointer(*h, kOver, e, nullptr);
}

void Engine::processInput() {
    Input& in = input_;
    // These values live for one frame: they are cleared here, filled from the queue below and then
    // read by Update and later stages.
    in.downThisFrame_ = false;
    in.upThisFrame_ = false;
    in.anyKeyDown_ = false;
    in.keysDownThisFrame_.clear();
    in.text_.clear();
    in.frameStartPosition_ = in.position_;
    const bool hadEvents = !in.queue_.empty();
    if (hadEvents) {
        // Taken out of the queue first, so events added by a handler wait for the next frame.
        auto events = std::move(in.queue_);
        in.queue_.clear();
        for (auto& ev : events) {
            switch (ev.kind) {
                case Input::EventKind::Down:
                    in.position_ = ev.pos;
                    in.pressPosition_ = ev.pos;
                    in.frameStartPosition_ = ev.pos;  // a touch lands; the finger did not travel there
                    in.held_ = true;
                    in.downThisFrame_ = true;
                    dispatchPointer(ev);
                    break;
                case Input::EventKind::Move: in.position_ = ev.pos; break;
                case Input::EventKind::Up:
                    in.position_ = ev.pos;
                    // A release without a press moves the pointer but is not delivered. A press
                    // and release in one frame are both delivered, and both flags are then set.
                    if (in.held_) {
                        dispatchPointer(ev);
                        in.held_ = false;
                        in.upThisFrame_ = true;
                    }
                    break;
                case Input::EventKind::KeyDown:
                    // Stored before handleKey runs, so the key already counts as held when the
                    // focused field reacts.
                    in.keys_.insert(ev.key);
                    in.keysDownThisFrame_.insert(ev.key);
                    in.anyKeyDown_ = true;
                    handleKey(ev.key);
                    break;
                case Input::EventKind::KeyUp: in.keys_.erase(ev.key); break;
                case Input::EventKind::Text:
                    // Text is collected for code that reads input directly and also goes to the
                    // focused field, one event at a time, so it keeps its order with the editing
                    // keys.
                    in.text_ += ev.text;
                    if (InputField* f = focusedInputField()) f->insertText(ev.text);
                    break;
            }
        }
    }
    // Covers all moves of the frame: from (100, 50) to (130, 50) gives (30, 0). After a press at x
    // 200 and a move to 205 it is 5, since the press reset the start.
    in.frameDelta_ = in.position_ - in.frameStartPosition_;
    PointerEvent e;
    e.screen = in.position_;
    e.world = screenToWorld(in.position_);
    e.delta = in.frameDelta_;
    // Drags go every frame after the press, to the object that got it.
    if (in.held_ && !in.downThisFrame_)
        if (GameObject* g = pressed_.get()) deliverPointer(*g, kDrag, e, nullptr);
    // Hover follows the pointer: recomputed only when it moved or pressed this frame.
    if (hadEvents) {
        // Any queued event leads here, a key press included. With no events the previous target
        // keeps getting Over, so an object that slides under a resting pointer is noticed only at
        // the next event.
        updateHover(e);
    } else if (GameObject* h = hovered_.get()) {
        // A target that went inactive is dropped without an Exit, since inactive components
        // receive no pointer events.
        if (h->activeInHierarchy())
            deliverPointer(*h, kOver, e, nullptr);
        else
            hovered_.reset();
    }
}

}  // namespace bs
