/*
 * Owns the objects, their components and the timed sequences, and drives them frame by frame. Step
 * runs first-frame steps, physics, input, updates and sequences in that order, and EndFrame then
 * does what had to wait: removals, a requested scene change and the clean-up of the lists. New
 * objects are built apart, then adopted, placed in the tree and at last entered, which is when
 * their hooks begin. Hooks may call back into the engine at nearly every point, so loops here work
 * on copies, indexes or weak handles, and freeing is put off until no one is walking the list
 * concerned.
 */
#include "platform/core/Engine.h"

#include <algorithm>

#include "platform/core/ContentJson.h"
#include "platform/core/Events.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/SceneBuilder.h"

namespace zb {
namespace {
// The awaiters in Coroutine.h hold no engine pointer; they reach the frame count, the game time
// and the scheduler through this one. Step and Draw set it again, so that with several engines the
// running one answers.
Engine* gCurrent = nullptr;
// Every engine that exists, in creation order: when the current one goes, the most recently
// created survivor takes its place, whatever order the engines are destroyed in.
std::vector<Engine*>& LiveEngines() {
    static std::vector<Engine*> live;
    return live;
}
// Slack for comparing summed frame times with a deadline: many small additions may end just short
// of it, and without the slack a wait or a delayed removal would come one frame late.
constexpr double kTimeEpsilon = 1e-9;
constexpr double kFixedStep = Engine::kLogicStep;
// The most game time one Step may cover at time scale 1: after a stall of 2 seconds the game moves
// on by 0.1 and not by the whole gap.
constexpr double kMaxFrameTime = 0.1;

/// The one walk of a tree: pre-order, children in sibling order. `visit` returns false to stop
/// the walk (Walk then returns false too). With `activeOnly` an object switched off in the
/// hierarchy is passed over with everything below it.
template <class Visit>
bool Walk(GameObject& o, bool activeOnly, Visit&& visit) {
    if (activeOnly && !o.activeInHierarchy()) return true;
    if (!visit(o)) return false;
    for (Transform* c : o.transform().children())
        if (!Walk(c->gameObject(), activeOnly, visit)) return false;
    return true;
}

/// Every object of the tree under `root`, `root` first, switched off or not.
template <class Fn>
void ForEachInTree(GameObject& root, Fn&& fn) {
    Walk(root, false, [&](GameObject& o) {
        fn(o);
        return true;
    });
}

/// The first active object, in hierarchy order, that `match` takes and that is not being removed.
template <class Match>
GameObject* FirstActive(const std::vector<GameObject*>& roots, Match&& match) {
    GameObject* found = nullptr;
    for (GameObject* root : roots)
        if (!Walk(*root, true, [&](GameObject& o) {
                // An object being removed is passed over, but the walk still goes on into its
                // children. Returning false after a hit ends this walk, and through Walk's result
                // the loop over the roots as well.
                if (match(o) && !o.destroyed()) found = &o;
                return found == nullptr;
            }))
            break;
    return found;
}
}  // namespace

namespace detail {
std::uint64_t CurrentFrame() { return gCurrent ? gCurrent->frameCount() : 0; }
double CurrentGameTime() { return gCurrent ? gCurrent->time() : 0; }
void AdoptChild(Co::Handle child, Co::Handle parent) {
    if (gCurrent) gCurrent->AdoptChild(child, parent);
}
void OrphanChild(Co::Handle child) {
    if (gCurrent) gCurrent->OrphanChild(child);
}
}  // namespace detail

void ReportHookFailure(Component& c, const char* hook, const char* what) {
    // The path is read through the owner, so it is asked for only while the component's life has
    // not ended.
    std::string where = !c.lifetime().ended() ? Engine::PathOf(c.gameObject()) : std::string("?");
    Log::Error(std::string(hook) + " of " + std::string(c.TypeName()) + " on " + where + " failed: " + what);
}

// Swallows the exception after logging it, so that the coroutine goes on to its final suspension.
// The scheduler then treats it like one that returned: its parent is woken and its frame
// destroyed, while the other sequences and the frame loop go on.
void Co::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("a timed sequence failed: ") + e.what());
    } catch (...) {
        Log::Error("a timed sequence failed");
    }
    done = true;
}

Engine::Engine(EngineConfig config) : config_(std::move(config)) {
    LiveEngines().push_back(this);
    gCurrent = this;
}

Engine::~Engine() {
    // The removal hooks of this engine's objects see this engine as the current one.
    Engine* resume = gCurrent == this ? nullptr : gCurrent;
    gCurrent = this;
    // Marked before any hook runs, so that none of them is resumed again. Their frames are
    // destroyed after the objects have gone.
    for (auto& r : coroutines_) r.stopped = true;
    RemoveAllSceneObjects();
    // A copy, because DestroyNow takes each root out of persistentRoots_ while this loop runs.
    std::vector<GameObject*> persistent = persistentRoots_;
    for (GameObject* o : persistent) DestroyNow(*o);
    for (auto& r : coroutines_)
        if (r.handle) r.handle.destroy();
    coroutines_.clear();
    // The systems go last: DestroyNow still reports every active component to them as it switches
    // off.
    systems_.clear();
    auto& live = LiveEngines();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    gCurrent = resume ? resume : (live.empty() ? nullptr : live.back());
}

Engine& Engine::Current() { return *gCurrent; }
bool Engine::Exists() { return gCurrent != nullptr; }

void Engine::SetScreenSize(int width, int height) {
    config_.screenWidth = width;
    config_.screenHeight = height;
}

// ---- objects ------------------------------------------------------------------------------

GameObject& Engine::CreateObject(std::string name, Transform* parent) {
    auto owned = std::make_unique<GameObject>(std::move(name));
    GameObject& o = *owned;
    o.engine_ = this;
    o.id_ = nextObjectId_++;
    o.inScene_ = true;
    objects_.emplace(o.id_, std::move(owned));
    if (parent) {
        o.transform_.parent_ = parent;
        parent->children_.push_back(&o.transform_);
        o.persistent_ = parent->gameObject().persistent_;
    } else {
        sceneRoots_.push_back(&o);
    }
    HierarchyChanged();
    // Set once the parent link is in place. A new object under a switched-off parent begins
    // inactive; one at the root begins active.
    SetActiveInHierarchy(o, parent ? parent->gameObject().activeInHierarchy_ : true);
    return o;
}

void Engine::Destroy(GameObject& object, double delay) {
    // An object removed without delay counts as destroyed at once, so tag and name searches skip
    // it, yet it stays in memory until RunRemovals. With a delay it remains findable until its
    // time comes.
    if (delay <= 0) object.destroyed_ = true;
    pendingDestroys_.push_back({&object, time_ + std::max(0.0, delay)});
}

void Engine::DontDestroyOnLoad(GameObject& object) {
    // Persistence belongs to whole trees: asking for it on a child moves its root, and everything
    // under that root, out of the scene's list. RemoveAllSceneObjects walks that list alone, which
    // is how the tree survives a scene change.
    GameObject* root = &object;
    while (root->transform_.parent_) root = &root->transform_.parent_->gameObject();
    if (root->persistent_) return;
    auto it = std::find(sceneRoots_.begin(), sceneRoots_.end(), root);
    if (it != sceneRoots_.end()) sceneRoots_.erase(it);
    persistentRoots_.push_back(root);
    HierarchyChanged();
    ForEachInTree(*root, [](GameObject& o) { o.persistent_ = true; });
}

std::vector<GameObject*> Engine::Roots() const {
    // Scene roots come first, so where a scene object and a persistent one share a name or tag, a
    // search meets the scene's object first.
    std::vector<GameObject*> roots = sceneRoots_;
    roots.insert(roots.end(), persistentRoots_.begin(), persistentRoots_.end());
    return roots;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    return FirstActive(Roots(), [tag](const GameObject& o) { return o.tag == tag; });
}

std::vector<GameObject*> Engine::FindAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> found;
    for (GameObject* root : Roots())
        Walk(*root, true, [&](GameObject& o) {
            if (o.tag == tag && !o.destroyed()) found.push_back(&o);
            return true;
        });
    return found;
}

GameObject* Engine::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        GameObject* o = FindByPath(nameOrPath);
        // FindByPath also returns inactive objects, so the active test is made here. If the first
        // match is inactive the answer is null; no later match is tried.
        return o && o->activeInHierarchy() ? o : nullptr;
    }
    return FirstActive(Roots(), [nameOrPath](const GameObject& o) { return o.name == nameOrPath; });
}

GameObject* Engine::FindByPath(std::string_view path) const {
    if (!path.empty() && path[0] == '/') path.remove_prefix(1);
    return FindInRoots(Roots(), path);
}

GameObject* Engine::FindPersistentByPath(std::string_view path) const {
    if (!path.empty() && path[0] == '/') path.remove_prefix(1);
    // A persistent root already removed this frame no longer answers to its path.
    std::vector<GameObject*> live;
    for (GameObject* root : persistentRoots_)
        if (!root->destroyed()) live.push_back(root);
    return FindInRoots(live, path);
}

GameObject* Engine::FindInRoots(std::span<GameObject* const> roots, std::string_view path) {
    size_t slash = path.find('/');
    // "ui/panel/ok" splits into the root name "ui" and the rest "panel/ok". Roots may share a
    // name, so when the rest is not found under one of them the next is tried.
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (GameObject* root : roots) {
        if (root->name != first) continue;
        if (Transform* t = root->transform().Find(rest)) return &t->gameObject();
    }
    return nullptr;
}

GameObject* Engine::FindById(std::uint64_t id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second.get();
}

std::string Engine::PathOf(const GameObject& object, const GameObject* below) {
    // `below`, when given, must be an ancestor of the object, as the climb ends only on reaching
    // it. For "ok" in "panel" in "ui" the path is "ui/panel/ok", or "panel/ok" below "ui".
    const Transform* stop = below ? &below->transform() : nullptr;
    std::string path = object.name;
    for (const Transform* t = object.transform().parent(); t != stop; t = t->parent())
        path = t->gameObject().name + "/" + path;
    return path;
}

// ---- activation and hooks -----------------------------------------------------------------

void Engine::RegisterComponent(Component& c) {
    // The slot is remembered so that UnregisterComponent can empty it without a search. EndFrame
    // renumbers the slots after it compacts the list.
    c.registryIndex_ = liveComponents_.size();
    liveComponents_.push_back(&c);
}

void Engine::UnregisterComponent(Component& c) {
    // Emptied in place and compacted at the end of the frame; pending first-frame steps hold
    // weak handles, which die with the component.
    if (c.registryIndex_ < liveComponents_.size() && liveComponents_[c.registryIndex_] == &c) {
        liveComponents_[c.registryIndex_] = nullptr;
        compactComponents_ = true;
    }
}

void Engine::ObjectActiveChanged(GameObject& object) {
    bool parentActive = object.transform_.parent_ ? object.transform_.parent_->gameObject().activeInHierarchy_ : true;
    Switch(object, parentActive);
}

void Engine::SetActiveInHierarchy(GameObject& o, bool active) {
    // Systems hear of real changes only, once per component. No component hooks run here; those
    // belong to SwitchOn and SwitchOff.
    if (o.activeInHierarchy_ == active) return;
    o.activeInHierarchy_ = active;
    for (size_t i = 0; i < o.components_.size(); ++i)
        for (auto& s : systems_) s->ComponentActiveChanged(*o.components_[i], active);
}

void Engine::SetTreeFlags(GameObject& o, bool parentActive) {
    // Sets the flags of a whole tree ahead of any hook. An object is active when its own switch
    // and its parent's state both are, so a parent must be settled before its children.
    SetActiveInHierarchy(o, parentActive && o.activeSelf_);
    for (Transform* c : o.transform_.children_) SetTreeFlags(c->gameObject(), o.activeInHierarchy_);
}

// Wakes a component if needed, enables it and queues its Start. Enter passes `onlyAsleep`: a
// component that an earlier Awake already switched on has had its OnEnable and must not get a
// second one. False means that the object was switched off meanwhile, and the caller must stop
// there.
bool Engine::SwitchOn(Component& c, bool onlyAsleep) {
    if (!c.awoken_) {
        // Set before the call, so that an Awake that toggles its own object does not run a second
        // time.
        c.awoken_ = true;
        RunHook(c, "Awake", [&c] { c.Awake(); });
    } else if (onlyAsleep) {
        return true;
    }
    if (!c.owner_->activeInHierarchy_) return false;  // switched off again by its own Awake
    if (c.enabled) RunHook(c, "OnEnable", [&c] { c.OnEnable(); });
    // A component toggled before its first frame can be queued twice; `started_` makes the second
    // entry do nothing.
    if (!c.started_) pendingStarts_.push_back(&c);
    return true;
}

void Engine::SwitchOff(Component& c) {
    if (c.enabled && c.awoken_) RunHook(c, "OnDisable", [&c] { c.OnDisable(); });
    // Sequences stop whether or not the component was enabled, since none may run on an inactive
    // object.
    StopAllCoroutines(c);
}

void Engine::Switch(GameObject& o, bool parentActive) {
    bool now = parentActive && o.activeSelf_;
    bool was = o.activeInHierarchy_;
    // The flag changes before the hooks run, so they see the new state; a sequence begun in an
    // OnDisable called from here is refused by StartCoroutine.
    SetActiveInHierarchy(o, now);
    if (now && !was) {
        // The size is read afresh on each turn, because a hook may attach components. When
        // SwitchOn returns false, a nested Switch has already switched off this object and its
        // children, so nothing is left to do here.
        for (size_t i = 0; i < o.components_.size(); ++i)
            if (!SwitchOn(*o.components_[i], false)) return;
    } else if (!now && was) {
        for (size_t i = 0; i < o.components_.size(); ++i) SwitchOff(*o.components_[i]);
    }
    // Children follow even when this object did not change (one of them may have).
    std::vector<Transform*> children = o.transform_.children_;
    for (Transform* child : children) Switch(child->gameObject(), o.activeInHierarchy_);
}

void Engine::Enter(GameObject& root) {
    // The flags of the whole tree come first, so that an Awake finds its children active although
    // their own hooks have not run yet.
    SetTreeFlags(root, root.transform_.parent_ ? root.transform_.parent_->gameObject().activeInHierarchy_ : true);
    auto wake = [this](auto& self, GameObject& o) -> void {
        if (!o.activeInHierarchy_) return;
        // Hooks run parent first, then the children in sibling order. An object whose Awake
        // switches it off ends the descent into its branch; its siblings still wake.
        for (size_t i = 0; i < o.components_.size(); ++i)
            if (!SwitchOn(*o.components_[i], true)) return;
        std::vector<Transform*> children = o.transform_.children_;
        for (Transform* c : children) self(self, c->gameObject());
    };
    wake(wake, root);
}

void Engine::Attached(Component& c, bool runHooks) {
    RegisterComponent(c);
    // On an inactive object the component is registered and nothing more; its hooks run when the
    // object is first switched on.
    if (!c.owner_->activeInHierarchy_) return;
    // The object is already active, so SetActiveInHierarchy would see no change and stay silent;
    // the systems are told directly.
    for (auto& s : systems_) s->ComponentActiveChanged(c, true);
    if (runHooks) SwitchOn(c, false);
}

void Engine::NumberHierarchy() {
    // Gives each object its place in a pre-order walk, scene roots before persistent ones: root A
    // with child B, then root C, get 0, 1 and 2. The version stored at the end tells which state
    // of the hierarchy the numbers describe.
    std::uint32_t next = 0;
    for (auto* roots : {&sceneRoots_, &persistentRoots_})
        for (GameObject* root : *roots) ForEachInTree(*root, [&next](GameObject& o) { o.hierarchyOrder_ = next++; });
    orderedVersion_ = hierarchyVersion_;
}

GameObject* Engine::pressedObject() const { return pressed_; }
GameObject* Engine::hoveredObject() const { return hovered_; }

// ---- removal ------------------------------------------------------------------------------

void Engine::DestroyNow(GameObject& object) {
    // Children go first, while their parent is still whole. The list is copied because each child
    // takes itself out of it.
    std::vector<Transform*> children = object.transform_.children_;
    for (Transform* c : children) DestroyNow(c->gameObject());
    object.destroyed_ = true;
    for (size_t i = 0; i < object.components_.size(); ++i) {
        Component* c = object.components_[i].get();
        // The order matters: the component is disabled, then told of its removal, and its life
        // ends last, so weak handles to it still work inside its own hooks. A component that never
        // woke gets neither hook.
        if (object.activeInHierarchy_) SwitchOff(*c);
        if (c->awoken_) RunHook(*c, "OnDestroy", [c] { c->OnDestroy(); });
        StopAllCoroutines(*c);  // also those that OnDestroy started
        UnregisterComponent(*c);
        c->life_.End();
    }
    // Done while the components still exist, as the systems are handed a reference to each one
    // that goes inactive.
    SetActiveInHierarchy(object, false);
    if (Transform* parent = object.transform_.parent_) {
        auto& s = parent->children_;
        s.erase(std::find(s.begin(), s.end(), &object.transform_));
    } else if (!bulkRemoval_) {
        for (auto* roots : {&sceneRoots_, &persistentRoots_}) {
            auto it = std::find(roots->begin(), roots->end(), &object);
            if (it != roots->end()) roots->erase(it);
        }
    }
    object.life_.End();
    // Frees the object and its components; neither may be touched after this line.
    objects_.erase(object.id_);
}

void Engine::RemoveAllSceneObjects() {
    // The systems are told while the old scene is still whole, before the first object goes.
    for (auto& s : systems_) s->SceneUnloading();
    // The whole scene goes: no root needs taking out of the list one by one.
    std::vector<GameObject*> roots = sceneRoots_;
    bulkRemoval_ = true;
    for (GameObject* o : roots) DestroyNow(*o);
    bulkRemoval_ = false;
    sceneRoots_.clear();
}

// ---- templates ----------------------------------------------------------------------------

const nlohmann::json* Engine::TemplateJson(const std::string& name) {
    // A template is read once and then served from memory. Failures are not kept, so another
    // attempt reads the file and logs its error again.
    auto it = templates_.find(name);
    if (it != templates_.end()) return &it->second;
    // Checked before the path is put together, so that the name cannot lead out of the templates
    // folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        Log::Error("template name '" + name + "' is not a plain name");
        return nullptr;
    }
    std::filesystem::path file = config_.contentRoot / "templates" / (name + ".json");
    std::string error;
    std::optional<nlohmann::json> j = ReadContentJson(file, error);
    if (!j) {
        if (error == kNoSuchContentFile) Log::Error("template " + name + ": no file templates/" + name + ".json");
        else Log::Error("template " + name + ": templates/" + name + ".json: " + error);
        return nullptr;
    }
    if (!j->is_object()) {
        Log::Error("template " + name + ": templates/" + name + ".json is not a JSON object");
        return nullptr;
    }
    return &templates_.emplace(name, std::move(*j)).first->second;
}

void Engine::AdoptBuilt(std::vector<std::unique_ptr<GameObject>> built) {
    for (auto& p : built) {
        // Ids follow the order in which the builder made the objects. No hook runs here: the
        // objects are known to the engine but not yet in the tree, so Place and then Enter must
        // follow for each root.
        p->id_ = nextObjectId_++;
        p->inScene_ = true;
        for (auto& c : p->components_) RegisterComponent(*c);
    }
    for (auto& p : built) {
        std::uint64_t id = p->id_;
        objects_.emplace(id, std::move(p));
    }
}

void Engine::Place(GameObject& root, Transform* parent) {
    if (parent) {
        root.transform_.parent_ = parent;
        parent->children_.push_back(&root.transform_);
    } else {
        sceneRoots_.push_back(&root);
    }
    HierarchyChanged();
    // A root placed under a persistent parent becomes persistent with its whole tree; anything
    // else belongs to the scene and goes with it.
    bool persistent = parent && parent->gameObject().persistent_;
    ForEachInTree(root, [persistent](GameObject& o) { o.persistent_ = persistent; });
}

GameObject* Engine::Instantiate(const TemplateRef& templ, Vec3 position, float rotationZ, Transform* parent) {
    // A template that cannot be read ends the call here, after TemplateJson has logged the reason
    // and before anything is built.
    if (!TemplateJson(templ.name)) return nullptr;
    SceneBuilder builder(*this, "templates/" + templ.name + ".json");
    // A template copy stands upright: only the rotation about the view axis is given.
    return InstantiateBuilt(builder, nlohmann::json{{"template", templ.name}}, nullptr, position, {0, 0, rotationZ},
                            parent);
}

GameObject* Engine::Instantiate(const TemplateRef& templ, Transform* parent) {
    const nlohmann::json* stored = TemplateJson(templ.name);
    if (!stored) return nullptr;
    // Takes the placement from the template itself. With "position": [1, 2] x becomes 1, y becomes
    // 2 and z keeps its default; entries that are not numbers are passed over in the same way.
    Vec3 p;
    float rz = 0;
    if (auto it = stored->find("position"); it != stored->end() && it->is_array())
        for (size_t i = 0; i < it->size() && i < 3; ++i)
            if ((*it)[i].is_number()) (i == 0 ? p.x : i == 1 ? p.y : p.z) = (*it)[i].get<float>();
    if (auto it = stored->find("rotation"); it != stored->end() && it->is_number()) rz = it->get<float>();
    return Instantiate(templ, p, rz, parent);
}

GameObject* Engine::Instantiate(GameObject& original, Vec3 position, float rotationZ, Transform* parent) {
    SceneBuilder builder(*this, "copy of " + original.name);
    // A copy of a live object keeps the original's tilt about the other two axes.
    const Vec3 tilt = original.transform().localEulerAngles;
    const std::string name = original.name + "(Clone)";
    // The copy goes through a written description: the original is written out as JSON and built
    // again like content, then renamed, so "Bala" yields "Bala(Clone)".
    return InstantiateBuilt(builder, SceneBuilder::Write(original), &name, position, {tilt.x, tilt.y, rotationZ},
                            parent);
}

GameObject* Engine::InstantiateBuilt(SceneBuilder& builder, const nlohmann::json& description, const std::string* name,
                                     Vec3 position, Vec3 angles, Transform* parent) {
    GameObject* root = builder.Build(description, nullptr, true);
    // Until AdoptBuilt the objects belong to the builder alone, so a failure here leaves the
    // engine's lists and the tree as they were.
    if (!root || !builder.Finish()) {
        ReportLoadError(builder.error());
        return nullptr;
    }
    if (name) root->name = *name;
    AdoptBuilt(builder.TakeObjects());
    Place(*root, parent);
    // Comes after Place, which sets the parent, and before Enter, so that Awake already sees the
    // final name, position and angles. For the angle, a wanted 90 degrees under a parent turned by
    // 30 is stored as 60.
    root->transform_.SetPosition(position);
    // `angles.z` is the world rotation; the parent's share of it is taken out.
    root->transform_.localEulerAngles = {angles.x, angles.y, angles.z - (parent ? parent->rotationZ() : 0.0f)};
    Enter(*root);
    return root;
}

void Engine::ReportLoadError(const std::string& error) {
    Log::Error(error);
    lastLoadError_ = error;
    ++loadErrors_;
}

// ---- scenes -------------------------------------------------------------------------------

void Engine::SetBuildList(std::vector<std::string> scenes) { buildList_ = std::move(scenes); }

bool Engine::LoadBuildList() {
    std::filesystem::path file = config_.contentRoot / "scenes" / "build.json";
    std::string error;
    // A failed read becomes a null value. A missing file then falls through to the "missing"
    // message below, while other failures are reported with their own reason.
    nlohmann::json j = ReadContentJson(file, error).value_or(nlohmann::json());
    if (!error.empty() && error != kNoSuchContentFile) {
        ReportLoadError("scenes/build.json: " + error);
        return false;
    }
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        ReportLoadError("scenes/build.json: missing or not a list of scenes");
        return false;
    }
    std::vector<std::string> scenes;
    for (auto& s : j["scenes"]) {
        if (!s.is_string()) {
            ReportLoadError("scenes/build.json: every scene must be a name");
            return false;
        }
        scenes.push_back(s.get<std::string>());
    }
    // Replaced only once every entry has been checked, so a faulty file leaves the earlier list in
    // force.
    buildList_ = std::move(scenes);
    return true;
}

// Only notes the wish; EndFrame does the loading, when no hook of the old scene is running. A
// later request in the same frame replaces this one.
void Engine::LoadScene(const std::string& name) { requestedScene_ = name; }

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Error("no scene with build index " + std::to_string(buildIndex));
        return;
    }
    requestedScene_ = buildList_[static_cast<size_t>(buildIndex)];
}

void Engine::AddSceneSource(SceneSource source) { sceneSources_.push_back(std::move(source)); }

void Engine::OnSceneLoaded(Component& owner, std::function<void(const SceneInfo&)> handler) {
    sceneLoaded_.push_back({&owner, std::move(handler)});
}

std::optional<nlohmann::json> Engine::SceneDescription(const std::string& name, std::string& file, std::string& error) {
    // Sources are asked in the order they were added, before the scenes folder, so one of them can
    // stand in for a file. A source that returns nothing and no error passes the name on; one that
    // reports an error ends the search.
    for (auto& source : sceneSources_) {
        std::string err;
        if (auto j = source(name, err)) {
            file = "levels/" + name;
            return j;
        }
        if (!err.empty()) {
            error = err;
            return std::nullopt;
        }
    }
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        error = "scene name '" + name + "' is not a plain name";
        return std::nullopt;
    }
    file = "scenes/" + name + ".json";
    std::string why;
    std::optional<nlohmann::json> j = ReadContentJson(config_.contentRoot / file, why);
    if (!j) {
        error = file + ": " + (why == kNoSuchContentFile ? std::string("no such scene file") : why);
        return std::nullopt;
    }
    return j;
}

bool Engine::LoadSceneNow(const std::string& name) {
    std::string file, error;
    auto description = SceneDescription(name, file, error);
    if (!description) {
        ReportLoadError("scene " + name + ": " + error);
        return false;
    }
    auto it = std::find(buildList_.begin(), buildList_.end(), name);
    // A scene that is not in the build list still loads, with index -1.
    int index = it == buildList_.end() ? -1 : static_cast<int>(it - buildList_.begin());
    return BuildScene(name, *description, index, file);
}

bool Engine::LoadSceneFromJson(const std::string& name, const nlohmann::json& scene, int buildIndex) {
    return BuildScene(name, scene, buildIndex, "scene " + name);
}

bool Engine::BuildScene(const std::string& name, const nlohmann::json& scene, int buildIndex, const std::string& file) {
    SceneBuilder builder(*this, file);
    builder.SetSceneLoad(true);
    // All checks and the whole build come before OpenScene, so a faulty description is reported
    // and the running scene stays untouched.
    if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array()) {
        ReportLoadError(file + ": a scene needs a list \"objects\"");
        return false;
    }
    for (auto& [key, value] : scene.items())
        if (key != "objects" && key != "settings") {
            ReportLoadError(file + ": unknown scene key \"" + key + "\"");
            return false;
        }
    std::vector<GameObject*> roots;
    for (const auto& object : scene["objects"]) {
        GameObject* root = builder.Build(object, nullptr, false);
        // The builder keeps the reason for a failed object; it is read after the loop.
        if (!root) break;
        roots.push_back(root);
    }
    if (!builder.error().empty() || !builder.Finish()) {
        ReportLoadError(builder.error());
        return false;
    }
    // The new scene is sound: leave the old one.
    OpenScene(name, buildIndex, builder.TakeObjects(), roots);
    return true;
}

void Engine::LoadSceneFromCopy(const std::string& name, SceneCopy& scene, int buildIndex) {
    std::vector<GameObject*> roots;
    std::vector<std::unique_ptr<GameObject>> built = scene.Make(*this, roots);
    OpenScene(name, buildIndex, std::move(built), roots);
}

void Engine::OpenScene(const std::string& name, int buildIndex, std::vector<std::unique_ptr<GameObject>> built,
                       const std::vector<GameObject*>& roots) {
    RemoveAllSceneObjects();
    AdoptBuilt(std::move(built));
    for (GameObject* root : roots) Place(*root, nullptr);
    // Set before any hook of the new scene, so that an Awake asking for the active scene gets the
    // new one.
    active_ = {name, buildIndex};
    Events::Emit({{"event", "scene"}, {"name", name}, {"index", buildIndex}});
    // The active flags of every root first, so that a scene-start step also finds the active
    // objects of the roots that come after its own (Enter sets them per root).
    for (GameObject* root : roots) SetTreeFlags(*root, true);
    // The Awake of an earlier root may have marked this one for removal; it is then not woken, and
    // RunRemovals takes it below.
    for (GameObject* root : roots)
        if (!root->destroyed_) Enter(*root);
    // A copy, since a handler may subscribe again while the list is walked. Handlers run after the
    // scene-start hooks of all roots and before any Start; subscriptions whose owner has gone are
    // dropped afterwards.
    std::vector<Subscription> subscribers = sceneLoaded_;
    for (auto& sub : subscribers)
        if (sub.owner) sub.handler(active_);
    sceneLoaded_.erase(std::remove_if(sceneLoaded_.begin(), sceneLoaded_.end(),
                                      [](const Subscription& s) { return !s.owner; }),
                       sceneLoaded_.end());
    // Copies that removed themselves during set-up go now, before any first-frame step.
    RunRemovals();
}

// ---- frame loop ---------------------------------------------------------------------------

void Engine::Step(double stepDt, bool draw) {
    gCurrent = this;
    // A negative step counts as 0 and a long one is cut. With a step of 0.25 and a time scale of
    // 0.5, dt is 0.1 and the game moves on by 0.05, while the unscaled time moves by the full 0.1.
    double dt = std::min(std::max(stepDt, 0.0), kMaxFrameTime);
    ++frame_;
    deltaTime_ = static_cast<float>(dt * timeScale_);
    time_ += dt * timeScale_;
    unscaledTime_ += dt;

    MainThread::Drain();
    RunPendingStarts();
    // One physics step of fixed length per frame, however long the frame took, and none while the
    // game is frozen.
    if (timeScale_ > 0)
        for (auto& s : systems_) s->PhysicsStep(static_cast<float>(kFixedStep));
    RouteInput();
    // A second round, for objects that physics or input hooks created: they get their Start before
    // the updates below.
    RunPendingStarts();
    RunUpdates();
    RunCoroutines();
    if (draw)
        for (auto& s : systems_) s->Draw();
    EndFrame();
}

void Engine::Draw() {
    gCurrent = this;
    for (auto& s : systems_) s->Draw();
}

void Engine::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) Step(kFixedStep);
}

void Engine::RunSeconds(double seconds) {
    double end = time_ + seconds;
    int guard = 0;
    // Counts scaled game time and runs at least one frame. At time scale 0 the end would never be
    // reached, so it stops after that frame; the guard bounds the rest.
    do {
        Step(kFixedStep);
    } while (time_ + kTimeEpsilon < end && ++guard < 10'000'000 && timeScale_ > 0);
}

void Engine::RunPendingStarts() {
    // A Start may create objects whose own Start is then due. They land in the emptied queue, and
    // the loop goes on until none are left, so they start in this same frame.
    while (!pendingStarts_.empty()) {
        std::vector<Weak<Component>> due;
        due.swap(pendingStarts_);
        for (const Weak<Component>& handle : due) {
            Component* c = handle.get();
            if (!c) continue;
            // An entry whose object is inactive is dropped; SwitchOn queues the component again
            // when the object comes back.
            if (c->started_ || !c->owner_->activeInHierarchy_ || !c->enabled) continue;
            c->started_ = true;
            RunHook(*c, "Start", [c] { c->Start(); });
        }
    }
}

void Engine::RunUpdates() {
    // The count is fixed beforehand, so components added by an Update wait for the next frame.
    // Removed ones leave null slots, and as EndFrame alone compacts the list, the indexes hold
    // throughout the pass.
    size_t count = liveComponents_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = liveComponents_[i];
        if (c && c->started_ && c->enabled && c->owner_->activeInHierarchy_) RunHook(*c, "Update", [c] { c->Update(); });
    }
}

GameObject* Engine::HitTest(Vec2 screen) const {
    std::vector<EngineSystem*> order;
    for (auto& s : systems_) order.push_back(s.get());
    // The stable sort keeps systems of equal priority in the order they were added; the first one
    // that reports a hit wins.
    std::stable_sort(order.begin(), order.end(),
                     [](EngineSystem* a, EngineSystem* b) { return a->HitPriority() > b->HitPriority(); });
    for (EngineSystem* s : order)
        if (GameObject* hit = s->HitTest(screen)) return hit;
    return nullptr;
}

void Engine::RouteInput() {
    auto world = [&](Vec2 screen) { return ScreenToWorld ? ScreenToWorld(screen) : screen; };
    PointerEvent ev{input_.pointer, world(input_.pointer)};
    auto send = [&](GameObject* o, void (Component::*hook)(const PointerEvent&)) {
        if (!o) return;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            // Tested anew for each component, as the hook of an earlier one may have switched the
            // object off.
            if (c->enabled && o->activeInHierarchy_) RunHook(*c, "pointer", [&] { (c->*hook)(ev); });
        }
    };
    if (input_.buttonDown) {
        GameObject* hit = HitTest(input_.pointer);
        // Drags and the release go to the object that was pressed, even when the pointer has since
        // left it. A press on empty space leaves nothing to receive them.
        pressed_ = hit;
        send(hit, &Component::OnPointerDown);
    } else if (input_.buttonHeld && pressed_) {
        send(pressedObject(), &Component::OnPointerDrag);
    }
    // Not an else branch: a press and release within one frame deliver both hooks, in that order.
    if (input_.buttonUp && pressed_) {
        send(pressedObject(), &Component::OnPointerUp);
        pressed_.reset();
    }
    const bool free = !input_.buttonDown && !input_.buttonHeld && !input_.buttonUp;
    // Hovering begins with the first move made while no button is in play, so a pointer that only
    // presses and drags, like a finger, never sets a hovered object.
    if (free && (input_.pointer.x != lastPointer_.x || input_.pointer.y != lastPointer_.y)) hovering_ = true;
    lastPointer_ = input_.pointer;
    GameObject* over = hovering_ && !input_.buttonHeld ? HitTest(input_.pointer) : nullptr;
    hovered_ = over;
}

void Engine::RunRemovals() {
    if (pendingDestroys_.empty()) return;
    // An OnDestroy may ask for more removals; each pass takes those that came up in the one
    // before. After eight passes whatever is left stays queued for the next frame, so a chain
    // cannot hold the loop.
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<PendingDestroy> due;
        std::vector<PendingDestroy> later;
        // Delays run on game time, so at time scale 0 a delayed removal stays in `later`.
        for (auto& p : pendingDestroys_) (p.at <= time_ + kTimeEpsilon ? due : later).push_back(p);
        if (due.empty()) break;
        pendingDestroys_ = std::move(later);
        for (auto& p : due)
            if (GameObject* o = p.object) DestroyNow(*o);
    }
}

void Engine::EndFrame() {
    RunRemovals();
    if (requestedScene_) {
        std::string name = *requestedScene_;
        // Cleared before the load, so that a LoadScene called by the new scene's own hooks stands
        // and is served at the next frame's end.
        requestedScene_.reset();
        LoadSceneNow(name);
    }
    // Done here because no update pass is walking the list. Each component must learn its new
    // slot, or a later UnregisterComponent would not find it.
    if (compactComponents_) {
        liveComponents_.erase(std::remove(liveComponents_.begin(), liveComponents_.end(), nullptr), liveComponents_.end());
        for (size_t i = 0; i < liveComponents_.size(); ++i) liveComponents_[i]->registryIndex_ = i;
        compactComponents_ = false;
    }
    CleanupCoroutines();
    // Press, release and key-down marks last one frame; buttonHeld is left alone.
    input_.buttonDown = input_.buttonUp = false;
    input_.keysDown.clear();
    for (auto& s : systems_) s->EndOfFrame();
    for (auto& hook : endHooks_) hook();
}

// ---- timed sequences ----------------------------------------------------------------------

std::uint64_t Engine::StartCoroutine(Component& owner, Co co) {
    Co::Handle h = co.Release();
    if (!h) return 0;
    if (!owner.owner_ || !owner.owner_->activeInHierarchy_) {
        Log::Error("a timed sequence cannot start on the inactive object " + (owner.owner_ ? owner.owner_->name : std::string("?")));
        h.destroy();
        return 0;
    }
    std::uint64_t id = nextCoroutineId_++;
    // Listed before its first step runs, so that a child awaited in that step finds its parent's
    // entry, and with it the owner.
    coroutines_.push_back({h, &owner, id, {}, false});
    // While the depth is above 0 CleanupCoroutines does nothing. A sequence may start another from
    // within its own step, and without this the inner call could destroy a frame that is still
    // running.
    ++resumeDepth_;
    h.resume();
    --resumeDepth_;
    if (resumeDepth_ == 0) CleanupCoroutines();
    return id;
}

void Engine::AdoptChild(Co::Handle child, Co::Handle parent) {
    // The child takes its parent's owner, so that switching off or removing the component ends
    // both.
    Component* owner = nullptr;
    for (auto& r : coroutines_)
        if (r.handle == parent) owner = r.owner;
    coroutines_.push_back({child, owner, nextCoroutineId_++, parent, false});
}

void Engine::OrphanChild(Co::Handle child) {
    for (auto& r : coroutines_)
        if (r.handle == child) r.parent = {};
}

void Engine::StopCoroutine(Component& owner, std::uint64_t id) {
    for (auto& r : coroutines_)
        if (r.id == id && r.owner == &owner) StopEntry(r.handle);
}

void Engine::StopEntry(Co::Handle h) {
    for (size_t i = 0; i < coroutines_.size(); ++i) {
        if (coroutines_[i].handle != h || coroutines_[i].stopped) continue;
        coroutines_[i].stopped = true;
        // Children awaited by a stopped sequence stop with it.
        for (size_t k = 0; k < coroutines_.size(); ++k)
            if (coroutines_[k].parent == h) StopEntry(coroutines_[k].handle);
    }
}

void Engine::StopAllCoroutines(Component& owner) {
    for (auto& r : coroutines_)
        if (r.owner == &owner) r.stopped = true;
}

bool Engine::Ready(const Running& r) const {
    if (r.stopped || !r.handle || r.handle.promise().done) return false;
    const WaitState& w = r.handle.promise().wait;
    // Holds even the shortest wait to the next frame: one begun in frame 7 has wakeFrame 8. A
    // sequence waiting for a child is not resumed from here until FinishChild changes its wait.
    if (frame_ < w.wakeFrame) return false;
    switch (w.kind) {
        case WaitState::Kind::Time: return time_ + kTimeEpsilon >= w.wakeTime;
        case WaitState::Kind::Predicate: return !w.predicate || w.predicate();
        case WaitState::Kind::Child: return false;
        default: return true;
    }
}

void Engine::RunCoroutines() {
    if (coroutines_.empty()) return;
    // Sequences started during the pass are left for the next frame; their first step has already
    // run.
    size_t count = coroutines_.size();
    ++resumeDepth_;
    for (size_t i = 0; i < count && i < coroutines_.size(); ++i) {
        if (!Ready(coroutines_[i])) continue;
        // Copied out, because the step may start sequences and so move the entries in memory. The
        // handle itself stays valid, as the raised depth holds back the clean-up.
        Co::Handle h = coroutines_[i].handle;
        h.resume();
        if (h.promise().done) FinishChild(h);
    }
    --resumeDepth_;
    CleanupCoroutines();
}

void Engine::FinishChild(Co::Handle h) {
    for (auto& r : coroutines_) {
        if (r.handle != h || !r.parent) continue;
        Co::Handle parent = r.parent;
        // With the link cleared, a second call for the same child finds nothing to do and cannot
        // disturb the parent's next wait.
        r.parent = {};
        auto& w = parent.promise().wait;
        w = {};
        w.kind = WaitState::Kind::Frame;
        w.wakeFrame = 0;  // the parent goes on in this pass or the next
    }
}

void Engine::CleanupCoroutines() {
    if (resumeDepth_ > 0 || coroutines_.empty()) return;
    // Children that ended during their parent's first step were handled by the awaiter;
    // here the ones that ended inside a StartCoroutine call still need to wake their parents.
    for (auto& r : coroutines_)
        if (r.handle && r.handle.promise().done && r.parent) FinishChild(r.handle);
    std::vector<Running> keep;
    std::vector<Co::Handle> drop;
    for (auto& r : coroutines_) {
        if (r.stopped || r.handle.promise().done) drop.push_back(r.handle);
        else keep.push_back(r);
    }
    coroutines_ = std::move(keep);
    // The frames go after the list has been replaced, so code run by the destructors of their
    // locals no longer finds these sequences in it.
    for (Co::Handle h : drop) h.destroy();
}

}  // namespace zb
