#pragma once
// Builds scene objects from their content description (scenes, templates, copies of live
// objects). Building is all or nothing: on any error nothing of the file enters the scene.
// A tree deeper than 64 objects (counted through template copies) is refused, as are copies of
// templates nested more than 16 deep; files themselves are read through ReadContentJson.
//
// An object:
//   { "name": "Hero", "tag": "Hero", "layer": 0, "active": true,
//     "position": [x, y, z], "rotation": degrees | [x, y, z], "scale": [x, y, z],
//     "components": [ { "type": "SpriteRenderer", ...editor-set fields... } ],
//     "children": [ ...objects... ] }
// A template copy in place of an object:
//   { "template": "Trava", "name": ..., "position": ..., (any object key replaces the template's),
//     "components": [...added...], "children": [...added...],
//     "override": [ { "path": "Carrier", "component": "TravaNew", "fields": {...},
//                     "active": false } ] }
// References are object paths: within a scene from its roots ("Canvas/ImgTempo"), within a
// template from the template's root ("Carrier/Handle", "." for the root itself); "/" first means
// from the roots of the open scene (while a whole scene loads: an object that lives across loads,
// else a root of the file); "#<id>" names a live object (copies only).
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Reflect.h"

namespace zb {

class Engine;

class SceneBuilder : public ReferenceResolver {
public:
    SceneBuilder(Engine& engine, std::string file);
    /// Marks a build of a whole scene (references with "/" then skip the scene being left).
    void SetSceneLoad(bool on) { sceneLoad_ = on; }

    /// Builds one object (and its children) under `parent` (nullptr: a root of the file).
    /// With `ownScope` the object is a template root: its references are relative to itself.
    GameObject* Build(const nlohmann::json& object, GameObject* parent, bool ownScope);
    /// Resolves every reference. Returns false when any part of the file failed.
    bool Finish();
    /// The first error, naming the file and the object.
    const std::string& error() const { return error_; }
    /// The objects built, in pre-order (roots first).
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    std::vector<std::unique_ptr<GameObject>> TakeObjects() { return std::move(objects_); }
    const std::vector<GameObject*>& roots() const { return roots_; }

    GameObject* ResolvePath(const std::string& path, std::string& error) override;
    void Defer(std::function<void()> fn) override;
    void Fail(const std::string& error) override;
    std::string PathOf(const GameObject& object) override;

    /// Writes a live object and its descendants as content; references inside it become paths
    /// relative to it, references outside it "#<id>".
    static nlohmann::json Write(GameObject& root);

    /// A new object named `name`, a child of `parent` when given, not yet in any scene.
    static std::unique_ptr<GameObject> NewObject(Engine& engine, const std::string& name, GameObject* parent);
    static void SetActiveSelf(GameObject& o, bool active);

private:
    struct Deferred {
        GameObject* scope;  // nullptr: the scene roots of this file
        std::function<void()> fn;
    };
    std::optional<std::vector<const nlohmann::json*>> ListOf(const nlohmann::json& j, const char* key);
    GameObject* BuildInto(const nlohmann::json& object, GameObject* parent, const std::string& where, bool ownScope);
    bool ApplyObjectKeys(GameObject& o, const nlohmann::json& object, const std::string& where, bool isTemplateUse);
    bool AddComponent(GameObject& o, const nlohmann::json& component, const std::string& where);
    bool ApplyOverride(GameObject& root, const nlohmann::json& entry, const std::string& where);

    Engine& engine_;
    std::string file_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Deferred> deferred_;
    GameObject* scope_ = nullptr;
    std::string where_;
    std::string error_;
    int depth_ = 0;        // template copies inside template copies
    int objectDepth_ = 1;  // the level of the object being built (a root is 1)
    bool sceneLoad_ = false;
};

/// A scene built once from its description and kept, to be opened again and again: each copy is
/// what a fresh build of the description gives (the same objects in the same order, each field as
/// read), without reading the description again. The values of the editor-set fields are taken
/// once; a reference into the scene is kept as a place in it, so that each copy's references
/// point into that copy. The kept values are the copies' own: changing a copy changes nothing of
/// the next one.
class SceneCopy : private CopyPlaces {
public:
    /// Builds `scene` (a description with a list "objects", as Engine::LoadSceneFromJson takes
    /// it) and keeps it. False with `error` when it cannot be built; nothing is kept then.
    bool Keep(Engine& engine, const std::string& file, const nlohmann::json& scene, std::string& error);
    bool empty() const { return items_.empty(); }
    /// A fresh copy: its objects in the order the build made them (not yet in any scene), and
    /// its roots in scene order.
    std::vector<std::unique_ptr<GameObject>> Make(Engine& engine, std::vector<GameObject*>& roots);

private:
    struct Part {
        std::string type;
        KeptFields fields;
    };
    struct Item {
        std::string name, tag;
        int layer = 0;
        bool active = true;
        Vec3 position, rotation, scale;
        int parent = -1;  // index of the parent, -1 for a root
        std::vector<Part> parts;
    };
    int IndexOf(const GameObject& object) const override;
    GameObject& At(int index) const override;

    std::vector<Item> items_;
    std::unordered_map<const GameObject*, int> places_;        // while keeping: the built objects
    const std::vector<std::unique_ptr<GameObject>>* copy_ = nullptr;  // while making: the copy
};

}  // namespace zb
