#pragma once
// The one explicit root of the game: owns the objects of the active scene and
// the survivors', the clocks, the shared random generator, input, audio and
// storage, and runs frames. Created in main() or in a test; nothing else is
// global.
//
// One frame (runFrame): input → Update → delayed calls and routines → fixed
// steps (each: FixedUpdate of every component, then every FixedStepSystem) →
// LateUpdate → animators → deferred destroys and scene loads → render.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/engine/delayed_call.h"
#include "platform/engine/engine_settings.h"
#include "platform/engine/fixed_step_system.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/pointer_event.h"
#include "platform/engine/random.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world_picker.h"

namespace bs {

class AudioBackend;
class Animator;
class AudioSource;
class Camera;
class Canvas;
class Frontend;
class HeadlessFrontend;
class InputField;
class KeyValueStore;
class LineRenderer;
class SecureStore;
class SphereRenderer;
class SpriteRenderer;

class Engine {
public:
    explicit Engine(EngineSettings settings = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineSettings& settings() const { return settings_; }

    // --- scenes ---
    /// Registers a scene design under `name` (replacing an earlier one).
    void registerScene(std::string name, std::function<void(Scene&)> build);
    bool hasScene(std::string_view name) const;
    /// Loads a registered scene at the end of the current frame (at once when no frame has
    /// run yet, or when called between frames with `immediate`). The active scene's objects are
    /// destroyed (OnDestroy) except DontDestroyOnLoad survivors; then the build function runs,
    /// then Awake/OnEnable of everything it made, in creation order. Unknown names log an error.
    void loadScene(std::string_view name, bool immediate = false);
    /// The active scene (an empty one named "" before any load).
    Scene& activeScene() { return *active_; }
    /// The scene being built right now, else nullptr.
    Scene* sceneBeingBuilt() const { return building_; }
    /// Moves a root object (with its children) to the survivors' scene. Child objects are
    /// logged and refused.
    void DontDestroyOnLoad(GameObject& obj);
    /// The survivors' scene.
    Scene& dontDestroyOnLoadScene() { return *survivors_; }

    // --- objects ---
    /// New object in the scene being built, else in the active scene (or the parent's scene).
    GameObject& createObject(std::string name, Transform* parent = nullptr);
    /// Destroys `obj` and its children at the end of the frame (or after `delay` scaled
    /// seconds): OnDisable, OnDestroy, routines and delayed calls stop, handles read null.
    void destroy(GameObject& obj, float delay = 0);
    /// Removes one component at the end of the frame.
    void destroy(Component& c);
    /// Deep copy of `prototype` and its children with every component that implements clone().
    /// The copy is named like the prototype and gets Awake at once.
    GameObject& instantiate(const GameObject& prototype, Transform* parent = nullptr);
    GameObject& instantiate(const GameObject& prototype, glm::vec3 position, glm::quat rotation,
                            Transform* parent = nullptr);

    /// First active object with this name, in creation order; "a/b" finds child b of an object a.
    GameObject* find(std::string_view name) const;
    /// First active object with this tag.
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag) const;
    /// First component of type T on an active object.
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_) {
            if (o->destroyPending_ || (!includeInactive && !o->activeInHierarchy())) continue;
            if (auto* t = o->getComponent<T>()) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& o : objects_) {
            if (o->destroyPending_ || (!includeInactive && !o->activeInHierarchy())) continue;
            for (auto& c : o->components())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        return out;
    }
    /// Every live object (all scenes), creation order. Engine and frontend use.
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    // --- frames ---
    /// Runs one frame of `dt` unscaled seconds (see the top of this file).
    void runFrame(float dt);
    /// Runs `n` frames of `dt` seconds each.
    void runFrames(int n, float dt = 1.0f / 60.0f);
    /// Runs frames until `pred` is true or `maxFrames` ran; returns whether it became true.
    bool runUntil(const std::function<bool()>& pred, int maxFrames, float dt = 1.0f / 60.0f);
    /// Asks the main loop to stop; OnApplicationQuit goes to every component once.
    void quit();
    bool quitRequested() const { return quitRequested_; }
    /// Delivers OnApplicationPause(paused) to every component (only on a change).
    void pauseApplication(bool paused);
    bool applicationPaused() const { return paused_; }
    /// Runs pending Awake/OnEnable now (normally done at the engine's flush points).
    void flushPending();

    // --- systems ---
    /// Adds a fixed-step system (physics), stepped after FixedUpdate, in order of adding.
    void addSystem(std::shared_ptr<FixedStepSystem> system);
    template <class T>
    T* getSystem() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    /// Adds a pointer hit test for world objects (colliders); sprites are tested by the engine.
    void addWorldPicker(std::shared_ptr<WorldPicker> picker);

    // --- state of the layers above the engine ---
    /// The engine's one object of type T (default-constructed on first use), kept until
    /// the engine is destroyed, after every component's OnDestroy. This is how game
    /// layers keep per-engine state (a match, a profile) without a process-wide global.
    template <class T>
    T& state() {
        for (auto& [type, ptr] : states_)
            if (type == typeid(T)) return *static_cast<T*>(ptr.get());
        auto made = std::shared_ptr<T>(new T());
        T& ref = *made;
        states_.emplace_back(std::type_index(typeid(T)), std::move(made));
        return ref;
    }

    // --- services ---
    MainThreadQueue& mainThreadQueue() { return mainThreadQueue_; }
    Input& input() { return input_; }
    const Input& input() const { return input_; }
    const Time& time() const { return time_; }
    /// Scale of game time; 0 freezes game time and fixed steps (routines on real time go on).
    void setTimeScale(float s);
    /// Changes the fixed step length (seconds, > 0).
    void setFixedDeltaTime(float s);
    Random& random() { return random_; }
    /// Audio output; NullAudio until setAudio. Never null.
    AudioBackend& audio() { return *audio_; }
    /// The player's sound and music switches (sources skip their plays while off).
    struct SoundSwitches {
        bool sound = true;
        bool music = true;
    } soundSwitches;
    /// Replaces the audio backend (the engine owns it).
    void setAudio(std::unique_ptr<AudioBackend> backend);
    /// The frontend drawing frames (not owned; must outlive the engine or be reset to nullptr).
    /// nullptr selects the built-in headless frontend.
    void setFrontend(Frontend* frontend);
    Frontend& frontend() { return *frontend_; }
    /// Screen size in pixels (the frontend's once it has one).
    glm::ivec2 screenSize() const { return screenSize_; }
    void setScreenSize(glm::ivec2 size) { screenSize_ = size; }
    /// The data folder (created on first use of the stores).
    const std::filesystem::path& dataDir() const { return dataDir_; }
    /// Preferences store on prefs.sqlite in the data folder, opened on first use.
    KeyValueStore& keyValueStore();
    /// Encrypted secrets in the data folder, opened on first use.
    SecureStore& secureStore();

    // --- cameras and rendering lists (frontend use) ---
    /// The first enabled camera on an active object tagged "MainCamera"; nullptr if none.
    Camera* mainCamera() const;
    const std::vector<Camera*>& cameras() const { return cameras_; }
    const std::vector<Canvas*>& canvases() const { return canvases_; }
    const std::vector<SpriteRenderer*>& spriteRenderers() const { return sprites_; }
    const std::vector<SphereRenderer*>& sphereRenderers() const { return spheres_; }
    const std::vector<LineRenderer*>& lineRenderers() const { return lines_; }
    /// Screen pixel → world point on the z = 0 plane through the main camera (identity if none).
    glm::vec3 screenToWorld(glm::vec2 screenPx) const;
    glm::vec2 worldToScreen(glm::vec3 world) const;

    // --- UI focus (frontend use) ---
    /// The input field that takes typed text, or nullptr.
    InputField* focusedInputField() const;
    /// Focuses `field` (nullptr clears); the previous one gets its end-edit event.
    void setFocusedInputField(InputField* field);
    /// The object under the pointer that got the last press (UI or world), or nullptr.
    GameObject* pressedObject() const { return pressed_.get(); }
    /// The topmost UI object under `screenPx` that has a raycast-target graphic, else nullptr.
    GameObject* raycastUI(glm::vec2 screenPx) const;
    /// The nearest world object under `screenPx` (sprites and pickers), else nullptr.
    GameObject* raycastWorld(glm::vec2 screenPx) const;

    // --- engine internals used by components ---
    /// Invoke bookkeeping; see Component::Invoke.
    void scheduleInvoke(Component& c, const std::string& name, const std::function<void()>* fn,
                        float delay, float rate);
    /// Typed delayed call; see Component::after.
    void scheduleCall(Component& c, std::function<void()> fn, std::shared_ptr<detail::DelayedCallState> state,
                      float delay);
    void cancelInvokes(const Component& c, std::string_view name, bool all);
    bool isInvoking(const Component& c, std::string_view name, bool any) const;
    int startRoutine(Component& c, Routine r);
    void stopRoutine(const Component& c, int id);
    void stopRoutines(const Component& c);
    /// Called by GameObject/Component on state changes.
    void onComponentAttached(Component& c);
    void onActiveChanged(GameObject& obj);
    void onEnabledChanged(Component& c);

private:
    struct DelayedCall {
        Component* comp;
        std::shared_ptr<detail::Liveness> live;
        std::string name;
        const std::function<void()>* fn;
        double due;
        double rate;
        bool cancelled;
        /// Typed calls own their callable and share their state with the handle.
        std::shared_ptr<std::function<void()>> owned{};
        std::shared_ptr<detail::DelayedCallState> state{};
    };
    struct RunningRoutine {
        int id;
        Component* comp;
        std::shared_ptr<detail::Liveness> live;
        Routine::Handle root;
        bool stopAfterSuspend;
    };
    friend class Scene;

    void processInput();
    void dispatchPointer(const Input::Event& ev);
    void runStarts();
    void runUpdates();
    void runDelayedCalls();
    void runRoutines(bool fixedStepOnly);
    bool stepRoutine(Routine::Handle root);
    void processDestroys();
    void collectSubtree(GameObject& g, std::vector<GameObject*>& out);
    void deliverPointer(GameObject& g, int kind, const PointerEvent& e, bool* handled);
    void updateHover(const PointerEvent& e);
    void handleKey(int key);
    void runFixedSteps();
    void runLateUpdates();
    void runAnimators();
    void endOfFrame();
    void doLoadScene(const std::string& name);
    void awakeComponent(Component& c);
    void enableComponent(Component& c);
    void disableComponent(Component& c);
    void unregister(Component& c);
    void compactLists();
    void propagateActive(GameObject& obj, bool parentActive);
    void syncClock();
    GameObject& cloneObject(const GameObject& proto, Transform* parent);

    EngineSettings settings_;
    // Declared first so it is destroyed last, after every object and routine.
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states_;
    Time time_;
    double timeD_ = 0, realtimeD_ = 0, fixedTimeD_ = 0, accumulator_ = 0;
    Routine::Clock clock_;
    Random random_;
    Input input_;
    MainThreadQueue mainThreadQueue_;
    std::unique_ptr<AudioBackend> audio_;
    std::unique_ptr<HeadlessFrontend> headless_;
    Frontend* frontend_ = nullptr;
    glm::ivec2 screenSize_;
    std::filesystem::path dataDir_;
    std::unique_ptr<KeyValueStore> prefs_;
    std::unique_ptr<SecureStore> secure_;

    std::map<std::string, std::function<void(Scene&)>, std::less<>> sceneBuilders_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> survivors_;
    Scene* building_ = nullptr;
    std::optional<std::string> pendingLoad_;
    std::map<std::string, int, std::less<>> loadCounts_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> pendingAwake_;
    std::vector<Component*> pendingStart_;
    std::vector<Component*> updateList_;
    std::vector<Component*> fixedList_;
    std::vector<Component*> lateList_;
    std::vector<DelayedCall> invokes_;
    std::vector<DelayedCall> invokesAdded_;
    std::vector<RunningRoutine> routines_;
    int nextRoutineId_ = 1;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> destroyComponentQueue_;
    struct TimedDestroy {
        Ref<GameObject> obj;
        double due;
    };
    std::vector<TimedDestroy> timedDestroys_;
    bool listsDirty_ = false;

    std::vector<std::shared_ptr<FixedStepSystem>> systems_;
    std::vector<std::shared_ptr<WorldPicker>> pickers_;

    std::vector<Camera*> cameras_;
    std::vector<Canvas*> canvases_;
    std::vector<SpriteRenderer*> sprites_;
    std::vector<SphereRenderer*> spheres_;
    std::vector<LineRenderer*> lines_;
    std::vector<Animator*> animators_;

    Ref<GameObject> pressed_;
    Ref<GameObject> hovered_;
    Ref<Component> focused_;
    bool pressedIsUI_ = false;
    Routine::Handle runningRoot_;
    mutable std::vector<Canvas*> canvasScratch_;
    std::vector<GameObject*> worldScratch_;
    std::vector<Ref<Component>> pointerScratch_;

    bool inFrame_ = false;
    bool loading_ = false;
    bool anyFrameRun_ = false;
    bool quitRequested_ = false;
    bool paused_ = false;
};

}  // namespace bs
