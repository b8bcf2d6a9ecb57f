/*
 * Builds trees of game objects from JSON descriptions, writes live trees back to JSON, and keeps a
 * built scene as plain values for fast repeated copies. A build goes from Build through BuildInto
 * and ApplyObjectKeys, which calls back into BuildInto for children; references wait in a queue
 * until Finish resolves them and validates the components. The first error is kept in error_ and
 * stops all further building, so callers check it once at the end. SceneCopy runs such a build,
 * records each object by its index, and later makes copies without reading the JSON again.
 */
#include "platform/core/SceneBuilder.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Registry.h"

namespace zb {
namespace {
// Bounds how many template expansions may be open at once, which is what ends a template that
// contains itself.
constexpr int kMaxTemplateDepth = 16;
// The deepest chain of children a built tree may hold, counted through template copies (a root is
// level 1). The shipped scenes and levels go a few levels deep; the engine walks trees
// recursively, so a deeper description is refused here rather than left to run out of stack.
constexpr int kMaxObjectDepth = 64;

// A key outside this set fails the build, so a new object key must be added here as well as read
// in ApplyObjectKeys.
const std::set<std::string> kObjectKeys = {"name",  "tag",        "layer",    "active",   "position", "rotation",
                                           "scale", "components", "children", "template", "override"};

// With two numbers the third component becomes 0; on failure out keeps its value.
bool ReadVec3(const nlohmann::json& j, Vec3& out, std::string& error) {
    if (!j.is_array() || j.size() < 2 || j.size() > 3) return error = "expected [x, y] or [x, y, z]", false;
    float v[3] = {0, 0, 0};
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number() || !FitsFloat(j[i].get<double>())) return error = "expected finite numbers within the range of a float", false;
        v[i] = j[i].get<float>();
    }
    out = {v[0], v[1], v[2]};
    return true;
}

/// Resolves references while a live object is written out.
class WriteResolver : public ReferenceResolver {
public:
    explicit WriteResolver(GameObject& root) : root_(root) {}
    // Writing only asks for PathOf, so the reading half of the interface does nothing here.
    GameObject* ResolvePath(const std::string&, std::string& error) override {
        error = "not resolving while writing";
        return nullptr;
    }
    void Defer(std::function<void()>) override {}
    void Fail(const std::string&) override {}
    std::string PathOf(const GameObject& object) override {
        if (&object == &root_) return ".";
        if (!object.transform().IsChildOf(root_.transform())) return "#" + std::to_string(object.id());
        return Engine::PathOf(object, &root_);
    }

private:
    GameObject& root_;
};

// Writes the keys that ApplyObjectKeys reads, children included, by recursion. A tree that came
// from a template is written out in full, with no "template" or "override" key.
nlohmann::json WriteObject(GameObject& o, WriteResolver& refs) {
    nlohmann::json j;
    j["name"] = o.name;
    j["tag"] = o.tag;
    j["layer"] = o.layer;
    j["active"] = o.activeSelf();
    const Transform& t = o.transform();
    j["position"] = {t.localPosition.x, t.localPosition.y, t.localPosition.z};
    j["rotation"] = {t.localEulerAngles.x, t.localEulerAngles.y, t.localEulerAngles.z};
    j["scale"] = {t.localScale.x, t.localScale.y, t.localScale.z};
    nlohmann::json components = nlohmann::json::array();
    for (auto& c : o.components()) {
        nlohmann::json cj = nlohmann::json::object();
        Fields f = Fields::Writer(cj, refs);
        c->Reflect(f);
        // Set after Reflect, so that a field called "type" cannot replace the name of the
        // component type.
        cj["type"] = std::string(c->TypeName());
        components.push_back(std::move(cj));
    }
    j["components"] = std::move(components);
    nlohmann::json children = nlohmann::json::array();
    for (Transform* child : t.children()) children.push_back(WriteObject(child->gameObject(), refs));
    j["children"] = std::move(children);
    return j;
}
}  // namespace

SceneBuilder::SceneBuilder(Engine& engine, std::string file) : engine_(engine), file_(std::move(file)) {}

nlohmann::json SceneBuilder::Write(GameObject& root) {
    WriteResolver refs(root);
    return WriteObject(root, refs);
}

// Entry for one top-level description, or for one placed below an existing parent. Only objects
// without a parent join roots_, where ResolvePath looks up paths from the top of the file. Call
// Finish once after the last Build.
GameObject* SceneBuilder::Build(const nlohmann::json& object, GameObject* parent, bool ownScope) {
    std::string where = parent ? Engine::PathOf(*parent) : "";
    GameObject* built = BuildInto(object, parent, where, ownScope);
    if (built && !parent) roots_.push_back(built);
    return built;
}

GameObject* SceneBuilder::BuildInto(const nlohmann::json& object, GameObject* parent, const std::string& where,
                                    bool ownScope) {
    // After an error nothing more is built, so the first message stays the one reported.
    if (!error_.empty()) return nullptr;
    if (!object.is_object()) {
        Fail("an object description must be a JSON object");
        return nullptr;
    }
    // A name of the wrong kind counts as empty for the path here; ApplyObjectKeys reports it
    // afterwards.
    std::string name = object.contains("name") && object["name"].is_string() ? object["name"].get<std::string>() : "";
    std::string here = where.empty() ? name : where + "/" + name;
    where_ = here;

    GameObject* o = nullptr;
    bool usesTemplate = object.contains("template");
    if (usesTemplate) {
        if (!object["template"].is_string()) {
            Fail("\"template\" must be a template name");
            return nullptr;
        }
        std::string templ = object["template"].get<std::string>();
        // The count goes down again only after the template's whole tree is built, so it measures
        // nesting and not how many copies a file uses.
        if (++depth_ > kMaxTemplateDepth) {
            Fail("templates nested too deeply (a template that contains itself?) at " + templ);
            return nullptr;
        }
        const nlohmann::json* stored = engine_.TemplateJson(templ);
        if (!stored) {
            Fail("unknown template " + templ);
            return nullptr;
        }
        // The template's own references stay inside the copy.
        std::string savedFile = file_;
        // Errors found inside the template must name the template's file, so file_ is switched for
        // the nested build and restored after it.
        file_ = "templates/" + templ + ".json";
        // The stored root gets the outer path and not this object's, because it adds its own name
        // to it. Its scope is its own, so its references resolve within the copy.
        o = BuildInto(*stored, parent, where, true);
        file_ = savedFile;
        --depth_;
        if (!o) return nullptr;
        // The nested build has moved where_ to other objects; messages about the keys below must
        // name this one again.
        where_ = here;
    } else {
        auto owned = std::make_unique<GameObject>(name.empty() ? "GameObject" : name);
        o = owned.get();
        o->engine_ = &engine_;
        if (parent) {
            // Parent and child hold plain pointers to each other's transforms; ownership lies with
            // objects_ alone.
            o->transform_.parent_ = &parent->transform_;
            parent->transform_.children_.push_back(&o->transform_);
        }
        // Stored before its children are built, so a parent comes before its children in objects_.
        // SceneCopy relies on this order when it finds parents by index.
        objects_.push_back(std::move(owned));
    }
    // The keys of this description speak of the file it is written in; a template's root
    // speaks of itself.
    GameObject* saved = scope_;
    // Without a scope of its own an object keeps the enclosing one, so the references of a
    // template's children resolve from the template's root.
    if (ownScope) scope_ = o;
    bool ok = ApplyObjectKeys(*o, object, here, usesTemplate);
    scope_ = saved;
    return ok ? o : nullptr;
}

// Applies one description to an object in a fixed order: plain values, components, children, then
// overrides. A key that is absent leaves its value alone, so when a template is used the stored
// values hold unless the use names them, while its components and children are added to those of
// the template.
bool SceneBuilder::ApplyObjectKeys(GameObject& o, const nlohmann::json& j, const std::string& where, bool isTemplateUse) {
    for (auto& [key, value] : j.items())
        if (!kObjectKeys.count(key)) return Fail("unknown object key \"" + key + "\""), false;
    if (!isTemplateUse && j.contains("override")) return Fail("\"override\" only applies to a template copy"), false;
    std::string err;
    if (j.contains("name")) {
        if (!j["name"].is_string()) return Fail("\"name\" must be a text"), false;
        o.name = j["name"].get<std::string>();
    }
    if (j.contains("tag")) {
        if (!j["tag"].is_string()) return Fail("\"tag\" must be a text"), false;
        o.tag = j["tag"].get<std::string>();
    }
    if (j.contains("layer")) {
        if (!j["layer"].is_number_integer() || j["layer"].get<int>() < 0 || j["layer"].get<int>() > 31)
            return Fail("\"layer\" must be a whole number from 0 to 31"), false;
        o.layer = j["layer"].get<int>();
    }
    if (j.contains("active")) {
        if (!j["active"].is_boolean()) return Fail("\"active\" must be true or false"), false;
        o.activeSelf_ = j["active"].get<bool>();
    }
    Transform& t = o.transform();
    if (j.contains("position") && !ReadVec3(j["position"], t.localPosition, err)) return Fail("position: " + err), false;
    if (j.contains("rotation")) {
        const auto& r = j["rotation"];
        if (r.is_number()) {
            if (!FitsFloat(r.get<double>())) return Fail("rotation: expected a finite number within the range of a float"), false;
            // A single number turns the object about z: 90 gives {0, 0, 90}.
            t.localEulerAngles = {0, 0, r.get<float>()};
        } else if (!ReadVec3(r, t.localEulerAngles, err)) {
            return Fail("rotation: " + err), false;
        }
    }
    if (j.contains("scale")) {
        const auto& s = j["scale"];
        if (s.is_number()) {
            if (!FitsFloat(s.get<double>())) return Fail("scale: expected a finite number within the range of a float"), false;
            // A single number scales x and y alike and leaves z at 1: 2 gives {2, 2, 1}.
            t.localScale = {s.get<float>(), s.get<float>(), 1};
        } else if (!ReadVec3(s, t.localScale, err)) {
            return Fail("scale: " + err), false;
        }
        // ReadVec3 fills a missing third number with 0, which would flatten the object: [2, 3]
        // must give {2, 3, 1} and not {2, 3, 0}.
        if (s.is_array() && s.size() == 2) t.localScale.z = 1;
    }
    // A list written as null holds nothing; a single object stands for a list of one.
    if (auto list = ListOf(j, "components")) {
        for (const nlohmann::json* c : *list)
            if (!AddComponent(o, *c, where)) return false;
    } else if (!error_.empty()) {
        // ListOf returns nothing both for an absent list and for a value of the wrong kind; only
        // the second sets error_.
        return false;
    }
    if (auto list = ListOf(j, "children")) {
        // The counter runs on through template copies, as their nested builds pass here too. An
        // empty list is accepted even at the limit, since it adds no level.
        if (!list->empty() && objectDepth_ >= kMaxObjectDepth)
            return Fail("\"children\" nested deeper than " + std::to_string(kMaxObjectDepth) + " objects"), false;
        ++objectDepth_;
        for (const nlohmann::json* c : *list)
            if (!BuildInto(*c, &o, where, false)) return --objectDepth_, false;
        --objectDepth_;
        // Building the children moved where_ to the last of them.
        where_ = where;
    } else if (!error_.empty()) {
        return false;
    }
    if (j.contains("override")) {
        if (!j["override"].is_array()) return Fail("\"override\" must be a list"), false;
        GameObject* saved = scope_;
        scope_ = &o;  // overrides speak of the copy's own objects
        // Overrides come last, so their paths can reach the template's objects as well as children
        // added by this description.
        for (const auto& entry : j["override"])
            if (!ApplyOverride(o, entry, where)) return false;
        scope_ = saved;
    }
    return true;
}

// The pointers lead into j, so the result must not outlive the description. An absent or null key
// gives nullopt without an error, and {"type": "X"} alone gives a list of one pointer.
std::optional<std::vector<const nlohmann::json*>> SceneBuilder::ListOf(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    // Pointers into the description, not a copy: a copy of a list copies every tree below it.
    std::vector<const nlohmann::json*> out;
    if (it->is_array()) {
        out.reserve(it->size());
        for (const auto& item : *it) out.push_back(&item);
        return out;
    }
    if (it->is_object()) return std::vector<const nlohmann::json*>{&*it};
    Fail(std::string("\"") + key + "\" must be a list");
    return std::nullopt;
}

// Attaches the component first and then reads its fields in place, because queued references keep
// the address of the field they will fill.
bool SceneBuilder::AddComponent(GameObject& o, const nlohmann::json& c, const std::string& where) {
    where_ = where;
    if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
        return Fail("a component needs a \"type\""), false;
    std::string type = c["type"].get<std::string>();
    auto component = ComponentRegistry::Create(type);
    if (!component) return Fail("unknown component type " + type), false;
    Component* raw = o.Attach(std::move(component), false);
    // The builder is its own resolver: field errors arrive in Fail and object references in Defer.
    Fields f = Fields::Reader(c, *this);
    raw->Reflect(f);
    auto unused = f.UnusedKeys({"type"});
    if (!unused.empty()) return Fail("unknown field \"" + unused.front() + "\" of " + type), false;
    // A bad field does not stop the walk through Reflect; it only records an error, which is
    // picked up here.
    return error_.empty();
}

// Changes one object of a template copy, found by its path from the copy's root; without a path,
// or with ".", that is the root itself.
bool SceneBuilder::ApplyOverride(GameObject& root, const nlohmann::json& entry, const std::string& where) {
    if (!entry.is_object()) return Fail("an override must be an object"), false;
    for (auto& [key, value] : entry.items())
        if (key != "path" && key != "component" && key != "fields" && key != "active")
            return Fail("unknown override key \"" + key + "\""), false;
    std::string path = entry.value("path", std::string("."));
    GameObject* target = &root;
    if (path != "." && !path.empty()) {
        Transform* t = root.transform().Find(path);
        if (!t) return Fail("override: no object " + path), false;
        target = &t->gameObject();
    }
    if (entry.contains("active")) {
        if (!entry["active"].is_boolean()) return Fail("override: \"active\" must be true or false"), false;
        target->activeSelf_ = entry["active"].get<bool>();
    }
    if (entry.contains("fields")) {
        if (!entry.contains("component") || !entry["component"].is_string())
            return Fail("override: \"fields\" need a \"component\""), false;
        std::string type = entry["component"].get<std::string>();
        Component* found = nullptr;
        for (auto& c : target->components())
            if (c->TypeName() == type) found = c.get();
        if (!found) return Fail("override: " + path + " has no " + type), false;
        where_ = where + "/" + path;
        // Reads only the fields the entry names; the others keep what the template gave them.
        Fields f = Fields::Reader(entry["fields"], *this);
        found->Reflect(f);
        auto unused = f.UnusedKeys();
        if (!unused.empty()) return Fail("unknown field \"" + unused.front() + "\" of " + type), false;
    }
    return error_.empty();
}

// Resolves references first, when all objects exist, and then validates, so that Validate sees the
// references filled in.
bool SceneBuilder::Finish() {
    for (size_t i = 0; i < deferred_.size() && error_.empty(); ++i) {
        // Each function runs under the scope that held when it was queued, since the same path can
        // mean different objects in two template copies.
        scope_ = deferred_[i].scope;
        deferred_[i].fn();
    }
    deferred_.clear();
    // Fields are checked once every override has been applied, so a copy may mend its template.
    for (auto& o : objects_) {
        if (!error_.empty()) break;
        for (auto& c : o->components()) {
            std::string fault = c->Validate();
            if (fault.empty()) continue;
            where_ = Engine::PathOf(*o);
            Fail(std::string(c->TypeName()) + ": " + fault);
            // Leaves only the loop over components; the test of error_ above then ends the loop
            // over objects.
            break;
        }
    }
    return error_.empty();
}

// The first character picks the lookup: "#" an object id, "/" a path from the scene roots, and
// otherwise a path inside the current scope, or from the roots of the file when there is no scope.
GameObject* SceneBuilder::ResolvePath(const std::string& path, std::string& error) {
    if (!path.empty() && path[0] == '#') {
        // stoull throws when no number follows or it is too large; such a text ends in the same
        // error as an id nobody has.
        try {
            std::uint64_t id = std::stoull(path.substr(1));
            if (GameObject* o = engine_.FindById(id)) return o;
            // Objects this builder still holds are searched too, in case the engine does not find
            // them.
            for (auto& o : objects_)
                if (o->id() == id) return o.get();
        } catch (...) {
        }
        error = "no live object " + path;
        return nullptr;
    }
    if (!path.empty() && path[0] == '/') {
        // While a scene loads, the open scene is about to go: "/" names an object that lives
        // across loads, else a root of the file itself. A copy made during play may also point
        // at the open scene.
        std::string rest = path.substr(1);
        if (GameObject* o = sceneLoad_ ? engine_.FindPersistentByPath(rest) : engine_.FindByPath(rest)) return o;
        if (GameObject* o = Engine::FindInRoots(roots_, rest)) return o;
        error = "no object at " + path + (sceneLoad_ ? " that lives across loads or in " + file_ : " in the open scene");
        return nullptr;
    }
    if (scope_) {
        if (path.empty() || path == ".") return scope_;
        if (Transform* t = scope_->transform().Find(path)) return &t->gameObject();
        error = "no object " + path + " inside " + scope_->name;
        return nullptr;
    }
    if (GameObject* o = Engine::FindInRoots(roots_, path)) return o;
    error = "no object " + path + " in " + file_;
    return nullptr;
}

// Keeps the current scope with the function, as scope_ will have moved on by the time Finish runs
// it.
void SceneBuilder::Defer(std::function<void()> fn) { deferred_.push_back({scope_, std::move(fn)}); }

// Later errors are dropped because they often follow from the first. A message reads like "a.json:
// object A/B: unknown component type C".
void SceneBuilder::Fail(const std::string& error) {
    if (!error_.empty()) return;
    error_ = file_ + ": object " + (where_.empty() ? std::string("(top)") : where_) + ": " + error;
}

std::string SceneBuilder::PathOf(const GameObject& object) { return "#" + std::to_string(object.id()); }

// The parent's list gets a plain pointer to the new transform, so the caller must keep the
// returned object alive as long as that list is used. The order of calls sets the order of
// siblings.
std::unique_ptr<GameObject> SceneBuilder::NewObject(Engine& engine, const std::string& name, GameObject* parent) {
    auto o = std::make_unique<GameObject>(name);
    o->engine_ = &engine;
    if (parent) {
        o->transform_.parent_ = &parent->transform_;
        parent->transform_.children_.push_back(&o->transform_);
    }
    return o;
}

void SceneBuilder::SetActiveSelf(GameObject& o, bool active) { o.activeSelf_ = active; }

// ---- kept scenes ----------------------------------------------------------------------------

bool SceneCopy::Keep(Engine& engine, const std::string& file, const nlohmann::json& scene, std::string& error) {
    // Cleared at once, so that a failed Keep leaves no earlier scene behind to be copied.
    items_.clear();
    if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
        return error = file + ": a scene needs a list \"objects\"", false;
    for (auto& [key, value] : scene.items())
        if (key != "objects" && key != "settings") return error = file + ": unknown scene key \"" + key + "\"", false;
    // Builds the scene as real objects once, to check it and read its final values; the builder
    // still owns them, and they go with it on return.
    SceneBuilder builder(engine, file);
    builder.SetSceneLoad(true);
    for (const auto& object : scene["objects"])
        if (!builder.Build(object, nullptr, false)) break;
    if (!builder.error().empty() || !builder.Finish()) return error = builder.error(), false;

    const auto& built = builder.objects();
    places_.clear();
    // The places must be complete before any component is walked, since a field may refer to an
    // object that comes later.
    for (size_t i = 0; i < built.size(); ++i) places_.emplace(built[i].get(), static_cast<int>(i));
    std::vector<Item> items;
    items.reserve(built.size());
    for (const auto& o : built) {
        Item item;
        item.name = o->name;
        item.tag = o->tag;
        item.layer = o->layer;
        item.active = o->activeSelf();
        const Transform& t = o->transform();
        item.position = t.localPosition;
        item.rotation = t.localEulerAngles;
        item.scale = t.localScale;
        item.parent = t.parent() ? IndexOf(t.parent()->gameObject()) : -1;
        for (const auto& c : o->components()) {
            Part part{std::string(c->TypeName()), {}};
            // References into this scene are stored as indexes through IndexOf; those to objects
            // outside it are stored as the weak references themselves.
            Fields f = Fields::Keeper(part.fields, *this);
            c->Reflect(f);
            item.parts.push_back(std::move(part));
        }
        items.push_back(std::move(item));
    }
    // The keys are addresses of objects that end with the builder, so they must not be kept.
    places_.clear();
    items_ = std::move(items);
    return true;
}

// Makes a fresh set of objects in two passes: first all objects with their components, then the
// field values. The caller owns the result, while roots points into it.
std::vector<std::unique_ptr<GameObject>> SceneCopy::Make(Engine& engine, std::vector<GameObject*>& roots) {
    std::vector<std::unique_ptr<GameObject>> out;
    out.reserve(items_.size());
    roots.clear();
    // Every object first, so that a reference to one that comes later finds it.
    for (const Item& item : items_) {
        // A parent has a smaller index than its children, so it is already in out.
        GameObject* parent = item.parent >= 0 ? out[static_cast<size_t>(item.parent)].get() : nullptr;
        auto o = SceneBuilder::NewObject(engine, item.name, parent);
        o->tag = item.tag;
        o->layer = item.layer;
        SceneBuilder::SetActiveSelf(*o, item.active);
        Transform& t = o->transform();
        t.localPosition = item.position;
        t.localEulerAngles = item.rotation;
        t.localScale = item.scale;
        // Attached in the order kept, because the second pass pairs component k with part k.
        for (const Part& part : item.parts) o->Attach(ComponentRegistry::Create(part.type), false);
        if (!parent) roots.push_back(o.get());
        out.push_back(std::move(o));
    }
    // Lets At find the new objects while the Givers run. It points to a local vector and is reset
    // before the return.
    copy_ = &out;
    for (size_t i = 0; i < items_.size(); ++i)
        for (size_t k = 0; k < items_[i].parts.size(); ++k) {
            Fields f = Fields::Giver(items_[i].parts[k].fields, *this);
            out[i]->components()[k]->Reflect(f);
        }
    copy_ = nullptr;
    return out;
}

// Gives an index only while Keep is taking values; afterwards places_ is empty and the answer is
// -1.
int SceneCopy::IndexOf(const GameObject& object) const {
    auto it = places_.find(&object);
    return it == places_.end() ? -1 : it->second;
}

// Valid only during the second pass of Make, while copy_ is set; the index is not checked and must
// come from IndexOf.
GameObject& SceneCopy::At(int index) const { return *(*copy_)[static_cast<size_t>(index)]; }

}  // namespace zb
