#pragma once
// The engine: the objects of the open scene and of the persistent root, the frame loop, game
// time, scene loads, templates, input routing and the systems (physics, drawing, audio) that
// plug into the frame.
//
// Frame order (one call of Step):
//   1. work posted to the main thread; first-frame steps still due
//   2. the physics step (one of 1/60 s while the time scale is above 0) with its trigger reports
//   3. pointer and key events
//   4. first-frame steps due, then the per-frame steps
//   5. timed sequences whose waits have elapsed
//   6. drawing (left out of the logic frames that a window runs to catch up with real time)
//   7. end of frame: removals, then a requested scene load, then the end-of-frame hooks
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Reflect.h"

namespace zb {

class SceneBuilder;
class SceneCopy;

/// The pointer and keys as the backend saw them for this frame.
struct InputState {
    bool buttonDown = false;  ///< the primary button went down this frame
    bool buttonHeld = false;  ///< the primary button is down
    bool buttonUp = false;    ///< the primary button went up this frame
    Vec2 pointer;             ///< screen pixels, origin top left
    int touchCount = 0;
    std::set<std::string> keysDown;  ///< keys pressed this frame, by name ("R", "P", "Escape")

    /// The back key went down this frame: Escape, or a phone's back button ("AC Back").
    bool BackPressed() const { return keysDown.count("Escape") > 0 || keysDown.count("AC Back") > 0; }
};

/// A part of the engine that plugs into the frame: physics, drawing, audio, UI hit-testing.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    /// Called once per frame while the time scale is above 0, with the fixed step in seconds.
    virtual void PhysicsStep(float /*dt*/) {}
    /// Draws the frame.
    virtual void Draw() {}
    /// Called after removals and scene loads, at the very end of the frame.
    virtual void EndOfFrame() {}
    /// The topmost object under the pointer that this system knows of, or nullptr. Systems are
    /// asked by falling `HitPriority` (UI before colliders).
    virtual GameObject* HitTest(Vec2 /*screen*/) { return nullptr; }
    virtual int HitPriority() const { return 0; }
    /// A scene was left (all its objects are about to be removed).
    virtual void SceneUnloading() {}
    /// A component came to be on an object that is active in the hierarchy (`active`), or
    /// stopped being so (its object switched off, or removed: this comes before the component
    /// goes). Its own `enabled` flag plays no part. Called from the engine's one activation
    /// routine, for every change; systems that keep lists of components keep them by it.
    virtual void ComponentActiveChanged(Component& /*c*/, bool /*active*/) {}
};

/// The scene that was loaded, as the scene-loaded notification passes it.
struct SceneInfo {
    std::string name;
    int buildIndex = -1;
};

struct EngineConfig {
    std::filesystem::path contentRoot;  ///< the content folder (scenes/, templates/, ...)
    bool headless = true;
    int screenWidth = 1080;
    int screenHeight = 1920;
};

class Engine {
public:
    explicit Engine(EngineConfig config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine of the running game: the one that ran the last frame, else the most recently
    /// created one that still exists. Destroying engines in any order never leaves it pointing
    /// at a destroyed one; once the last is gone, Exists() is false.
    static Engine& Current();
    static bool Exists();

    const EngineConfig& config() const { return config_; }
    void SetScreenSize(int width, int height);

    // ---- objects --------------------------------------------------------------------------
    /// Makes an active object, a root of the open scene unless `parent` is given. No hooks run
    /// until components are added.
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    /// Removes `object` and its descendants at the end of the frame, or after `delay` seconds of
    /// game time. Until then it keeps its place among its siblings.
    void Destroy(GameObject& object, double delay = 0);
    /// Moves a root object (or the root of `object`) to the persistent root: it survives loads.
    void DontDestroyOnLoad(GameObject& object);

    /// The first active object with `tag`, in hierarchy order (scene roots, then persistent).
    GameObject* FindWithTag(std::string_view tag) const;
    /// Every active object with `tag`, in hierarchy order.
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
    /// The first active object named `name`, or at path "A/B/C" from a root.
    GameObject* Find(std::string_view nameOrPath) const;
    /// The object at a path from a root, active or not ("Canvas/PainelFim/BtnMenu").
    GameObject* FindByPath(std::string_view path) const;
    /// The object at a path from a root that survives scene loads, or nullptr.
    GameObject* FindPersistentByPath(std::string_view path) const;
    /// The object with this id, or nullptr.
    GameObject* FindById(std::uint64_t id) const;
    /// Scene roots followed by persistent roots.
    std::vector<GameObject*> Roots() const;
    /// The object at `path` below one of `roots`: its first name is a root's, the rest a path of
    /// children ("Canvas/PainelFim/BtnMenu"); the first root of that name that holds the rest wins.
    /// Switched-off objects count. Returns nullptr when none holds it.
    static GameObject* FindInRoots(std::span<GameObject* const> roots, std::string_view path);
    /// The path of `object` from its root ("Canvas/ImgTempo"), or from just below `below` when
    /// given (an ancestor of `object`).
    static std::string PathOf(const GameObject& object, const GameObject* below = nullptr);

    // ---- templates and copies --------------------------------------------------------------
    /// Copies a template at a world position and rotation (degrees about the view axis), under
    /// `parent` when given. The copy's scene-start steps run inside this call. Returns nullptr
    /// (and logs) when the template cannot be built.
    GameObject* Instantiate(const TemplateRef& templ, Vec3 position, float rotationZ,
                            Transform* parent = nullptr);
    /// Copies a template at the position stored in the template.
    GameObject* Instantiate(const TemplateRef& templ, Transform* parent = nullptr);
    /// Copies a live object with its editor-set fields and children; references inside the
    /// copied objects point into the copy.
    GameObject* Instantiate(GameObject& original, Vec3 position, float rotationZ, Transform* parent = nullptr);
    /// The stored description of a template, or nullptr with a logged error.
    const nlohmann::json* TemplateJson(const std::string& name);

    // ---- scenes ----------------------------------------------------------------------------
    /// The build order: scene names by build index.
    void SetBuildList(std::vector<std::string> scenes);
    /// Reads content/scenes/build.json.
    bool LoadBuildList();
    const std::vector<std::string>& buildList() const { return buildList_; }
    int SceneCount() const { return static_cast<int>(buildList_.size()); }
    /// Requests a load; it takes effect at the end of the current frame.
    void LoadScene(const std::string& name);
    void LoadScene(int buildIndex);
    /// Loads a scene at once (outside a frame: start-up and tests). Returns false and logs when
    /// the scene cannot be built; the previous scene then stays open.
    bool LoadSceneNow(const std::string& name);
    /// Builds a scene from a description made in code (tests, tools).
    bool LoadSceneFromJson(const std::string& name, const nlohmann::json& scene, int buildIndex = -1);
    /// Opens a fresh copy of a kept scene (the solver opens one level over and over).
    void LoadSceneFromCopy(const std::string& name, SceneCopy& scene, int buildIndex = -1);
    const SceneInfo& activeScene() const { return active_; }
    /// A source of scene descriptions by name, asked before content/scenes/NAME.json (the level
    /// builder registers one).
    using SceneSource = std::function<std::optional<nlohmann::json>(const std::string& name, std::string& error)>;
    void AddSceneSource(SceneSource source);
    /// Subscribes to the scene-loaded notification (after the scene-start steps, before the
    /// first-frame steps). The subscription ends with `owner`.
    void OnSceneLoaded(Component& owner, std::function<void(const SceneInfo&)> handler);
    /// The last load error, empty when none.
    const std::string& lastLoadError() const { return lastLoadError_; }
    /// How many load errors happened in this run.
    int loadErrorCount() const { return loadErrors_; }

    // ---- frame loop and time ---------------------------------------------------------------
    /// Runs one logic frame of the frame order above. Game time advances by `dt` (at most
    /// 0.1 s) times the time scale; the physics step is always the fixed 1/60 s, so callers
    /// pass `kLogicStep` (the headless runs and the window's fixed-step loop do). With
    /// `draw` false the drawing step is left out: the window runs several logic frames for one
    /// drawn frame when it falls behind, and draws only the last.
    void Step(double dt, bool draw = true);
    /// Runs the drawing step alone on the current state (a window event asks for a new
    /// picture while no logic frame is due).
    void Draw();
    /// The length of a logic frame in seconds.
    static constexpr double kLogicStep = 1.0 / 60.0;
    /// Runs frames of 1/60 s.
    void RunFrames(int frames);
    /// Runs frames until `seconds` of game time have passed (at least one frame).
    void RunSeconds(double seconds);
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    float deltaTime() const { return deltaTime_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    std::uint64_t frameCount() const { return frame_; }
    /// True while the game is playing (false in the level tools, where editor steps run).
    bool playing() const { return playing_; }
    void SetPlaying(bool playing) { playing_ = playing; }

    // ---- input -----------------------------------------------------------------------------
    InputState& input() { return input_; }
    const InputState& input() const { return input_; }
    /// The topmost object under a screen point, asking the systems by falling priority.
    GameObject* HitTest(Vec2 screen) const;
    /// The object that took the current press, if any.
    GameObject* pressedObject() const;
    /// The topmost object under a mouse pointer that hovers with no button held, or nullptr.
    /// A pointer hovers once it has moved while no button was held, which only a mouse does
    /// (a touch moves the pointer only while it is down), so touches and scripted presses
    /// never hover. Worked out with the pointer events of each frame.
    GameObject* hoveredObject() const;
    /// Turns screen pixels into world units of the main camera (set by the drawing system;
    /// without one, screen and world are the same).
    std::function<Vec2(Vec2)> ScreenToWorld;

    // ---- systems ---------------------------------------------------------------------------
    /// Adds a system; systems are called in the order added.
    template <class S, class... Args>
    S& AddSystem(Args&&... args) {
        auto s = std::make_unique<S>(std::forward<Args>(args)...);
        S& ref = *s;
        systems_.push_back(std::move(s));
        return ref;
    }
    template <class S>
    S* GetSystem() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<S*>(s.get())) return t;
        return nullptr;
    }
    /// A function run at the end of every frame (the preference store's flush).
    void AddEndOfFrameHook(std::function<void()> hook) { endHooks_.push_back(std::move(hook)); }
    /// Every live component, in creation order (systems walk it).
    const std::vector<Component*>& components() const { return liveComponents_; }
    /// The place of `object` in hierarchy order (the scene roots, then the persistent roots, each
    /// tree depth first with children in sibling order): an object that comes earlier has the
    /// lower number. Numbered afresh on the first call after the hierarchy changed (an object
    /// made or placed, given a new parent or sibling place, or made persistent); a removal keeps
    /// the order of the others, so it numbers nothing.
    std::uint32_t HierarchyOrder(const GameObject& object) {
        if (orderedVersion_ != hierarchyVersion_) NumberHierarchy();
        return object.hierarchyOrder_;
    }
    /// Counts the changes of the hierarchy that HierarchyOrder follows.
    std::uint64_t hierarchyVersion() const { return hierarchyVersion_; }

    // ---- used by the engine's own parts ----------------------------------------------------
    void RegisterComponent(Component& c);
    void UnregisterComponent(Component& c);
    void ObjectActiveChanged(GameObject& object);
    std::uint64_t StartCoroutine(Component& owner, Co co);
    void StopCoroutine(Component& owner, std::uint64_t id);
    void StopAllCoroutines(Component& owner);
    void AdoptChild(Co::Handle child, Co::Handle parent);
    void OrphanChild(Co::Handle child);
    friend class SceneBuilder;
    friend class Transform;
    friend class GameObject;

private:
    struct Running {
        Co::Handle handle;
        Component* owner;
        std::uint64_t id;
        Co::Handle parent;
        bool stopped = false;
    };
    struct PendingDestroy {
        Weak<GameObject> object;
        double at;
    };
    struct Subscription {
        Weak<Component> owner;
        std::function<void(const SceneInfo&)> handler;
    };

    void RunPendingStarts();
    void RunRemovals();
    /// Builds `description` as a copy, names its root `name` (when given), then adopts, places,
    /// poses (world `position`, Euler `angles` with a world z) and wakes it.
    GameObject* InstantiateBuilt(SceneBuilder& builder, const nlohmann::json& description, const std::string* name,
                                 Vec3 position, Vec3 angles, Transform* parent);
    void AdoptBuilt(std::vector<std::unique_ptr<GameObject>> built);
    void Place(GameObject& root, Transform* parent);
    void ReportLoadError(const std::string& error);
    void StopEntry(Co::Handle h);
    void FinishChild(Co::Handle h);
    void CleanupCoroutines();
    void RunUpdates();
    void RunCoroutines();
    void RouteInput();
    void EndFrame();
    void DestroyNow(GameObject& object);
    void RemoveAllSceneObjects();
    bool BuildScene(const std::string& name, const nlohmann::json& scene, int buildIndex, const std::string& file);
    /// Leaves the open scene for the objects built for a new one, and starts them.
    void OpenScene(const std::string& name, int buildIndex, std::vector<std::unique_ptr<GameObject>> built,
                   const std::vector<GameObject*>& roots);
    void NumberHierarchy();
    void HierarchyChanged() { ++hierarchyVersion_; }

    // The activation routine: every change of an object's active-in-hierarchy state, and the
    // hooks that go with it, pass through these.
    /// Sets the flag of `o` and, when it changed, tells the systems of each of its components.
    void SetActiveInHierarchy(GameObject& o, bool active);
    /// The flags of `o` and its descendants, from their own flags under a parent that is
    /// `parentActive`. No hook runs.
    void SetTreeFlags(GameObject& o, bool parentActive);
    /// `o` and its descendants follow a change of their own flag or of their parent: top down,
    /// each object takes its flag and then its components' hooks run (a parent's hooks run
    /// before its children are switched).
    void Switch(GameObject& o, bool parentActive);
    /// A new tree joins the running scene: every flag first, so that each scene-start step finds
    /// every active object, then, top down, the components not woken yet are switched on.
    void Enter(GameObject& root);
    /// A component added to an object of the running scene.
    void Attached(Component& c, bool runHooks);
    /// Switches on one component of an active object: its scene-start step once, OnEnable when
    /// enabled, its first-frame step queued. With `onlyAsleep` a component woken before is left
    /// alone. Returns false when a hook switched the object off again (the rest then waits).
    bool SwitchOn(Component& c, bool onlyAsleep);
    /// Switches off one component of an object that went off: OnDisable, the end of its sequences.
    void SwitchOff(Component& c);
    bool Ready(const Running& r) const;
    std::optional<nlohmann::json> SceneDescription(const std::string& name, std::string& file, std::string& error);

    EngineConfig config_;
    std::unordered_map<std::uint64_t, std::unique_ptr<GameObject>> objects_;  // every live object, by id
    std::vector<GameObject*> sceneRoots_;
    std::vector<GameObject*> persistentRoots_;
    std::vector<Component*> liveComponents_;
    std::vector<Weak<Component>> pendingStarts_;
    std::vector<Running> coroutines_;
    std::vector<PendingDestroy> pendingDestroys_;
    std::vector<Subscription> sceneLoaded_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::vector<std::function<void()>> endHooks_;
    std::vector<SceneSource> sceneSources_;
    std::map<std::string, nlohmann::json> templates_;
    std::vector<std::string> buildList_;
    std::optional<std::string> requestedScene_;
    SceneInfo active_;
    std::string lastLoadError_;
    int loadErrors_ = 0;
    InputState input_;
    Weak<GameObject> pressed_;  // the object that took the current press
    Weak<GameObject> hovered_;
    Vec2 lastPointer_;
    bool hovering_ = false;  // a mouse has moved the pointer with no button held
    std::uint64_t nextObjectId_ = 1;
    std::uint64_t nextCoroutineId_ = 1;
    std::uint64_t frame_ = 0;
    double time_ = 0;
    double unscaledTime_ = 0;
    float deltaTime_ = 0;
    float timeScale_ = 1;
    bool playing_ = true;
    int resumeDepth_ = 0;
    bool compactComponents_ = false;
    bool bulkRemoval_ = false;
    std::uint64_t hierarchyVersion_ = 1;
    std::uint64_t orderedVersion_ = 0;  // the version that the objects' hierarchy numbers are of
};

/// Game time, as the engine counts it.
struct Time {
    static double time() { return Engine::Current().time(); }
    static float deltaTime() { return Engine::Current().deltaTime(); }
    static float timeScale() { return Engine::Current().timeScale(); }
    static void SetTimeScale(float s) { Engine::Current().SetTimeScale(s); }
    static std::uint64_t frameCount() { return Engine::Current().frameCount(); }
};

/// Scene loads and the open scene.
struct SceneManager {
    static void LoadScene(const std::string& name) { Engine::Current().LoadScene(name); }
    static void LoadScene(int index) { Engine::Current().LoadScene(index); }
    static int ActiveSceneIndex() { return Engine::Current().activeScene().buildIndex; }
    static std::string ActiveSceneName() { return Engine::Current().activeScene().name; }
    static int SceneCount() { return Engine::Current().SceneCount(); }
};

/// Removes `object` at the end of the frame (or after `delay` seconds of game time).
inline void Destroy(GameObject& object, double delay = 0) { Engine::Current().Destroy(object, delay); }
inline void DontDestroyOnLoad(GameObject& object) { Engine::Current().DontDestroyOnLoad(object); }
inline GameObject* FindWithTag(std::string_view tag) { return Engine::Current().FindWithTag(tag); }
inline std::vector<GameObject*> FindAllWithTag(std::string_view tag) { return Engine::Current().FindAllWithTag(tag); }
inline GameObject* Find(std::string_view name) { return Engine::Current().Find(name); }
inline GameObject* Instantiate(const TemplateRef& t, Vec3 position, float rotationZ, Transform* parent = nullptr) {
    return Engine::Current().Instantiate(t, position, rotationZ, parent);
}

template <class T>
bool ClaimInstance(Weak<T>& instance, T* self, bool persistent) {
    if (T* live = instance.get(); live && live != self && !live->gameObject().destroyed()) {
        Destroy(self->gameObject());
        return false;
    }
    instance = self;
    if (persistent) DontDestroyOnLoad(self->gameObject());
    return true;
}

}  // namespace zb
