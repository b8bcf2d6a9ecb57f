#pragma once
// Editor-set fields. Every component declares its fields once, in Reflect():
//
//     void Reflect(Fields& f) override {
//         f("tempo", tempo);             // numbers, bools, strings, Vec2/Vec3, Color, lists
//         f("Confetes", Confetes);       // a TemplateRef: a template by name
//         f("hero", hero);               // Weak<GameObject>, Weak<Transform> or Weak<SomeComponent>:
//                                        // an object by path, which reads nullptr once it is gone
//         f.Method("BtnJogar", [this] { BtnJogar(); });  // callable by name from content
//     }
//
// The same declaration reads a component from content, writes it out for copies and tools, and
// lists the methods that buttons and animation events may call.
#include <any>
#include <cmath>
#include <concepts>
#include <limits>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace zb {

class GameObject;

/// A template (a stored scene object) referred to by name; copied with Instantiate.
struct TemplateRef {
    std::string name;
    bool empty() const { return name.empty(); }
    bool operator==(const TemplateRef&) const = default;
};

/// True when `v` is finite and a float holds it (a larger double turned into a float is undefined).
inline bool FitsFloat(double v) { return std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()); }

/// Reads a colour: "#RRGGBB", "#RRGGBBAA" or [r, g, b] / [r, g, b, a] with components 0 to 1.
/// Returns false with `error` on anything else.
bool ReadColor(const nlohmann::json& j, Color& out, std::string& error);
/// Reads the hexadecimal digits of a colour after its '#': "rgb", "rgba", "rrggbb" or
/// "rrggbbaa" (alpha 1 when not given). Returns false on any other text.
bool ReadHexColor(std::string_view digits, Color& out);

/// How references in content are turned into objects; implemented by the loader.
class ReferenceResolver {
public:
    virtual ~ReferenceResolver() = default;
    /// The object at `path` (relative to the file being built; "/" first: from the scene roots;
    /// "." the root of the file), or nullptr with `error` filled.
    virtual GameObject* ResolvePath(const std::string& path, std::string& error) = 0;
    /// Runs `fn` once every object of the file exists.
    virtual void Defer(std::function<void()> fn) = 0;
    /// Records a load error about the current field.
    virtual void Fail(const std::string& error) = 0;
    /// The path that names `object` in written content (relative to the root being written when
    /// inside it; otherwise "#<id>").
    virtual std::string PathOf(const GameObject& object) = 0;
};

class Fields;

/// Where the objects of a tree being copied are: a reference into the tree is kept as the index
/// of its object and given back as the same place in the copy.
class CopyPlaces {
public:
    virtual ~CopyPlaces() = default;
    /// The index of `object` in the tree, or -1 when it lies outside.
    virtual int IndexOf(const GameObject& object) const = 0;
    /// The object of the copy at `index`.
    virtual GameObject& At(int index) const = 0;
};

/// The values a Keeper walk took from a component, in the order its Reflect declares them.
using KeptFields = std::vector<std::any>;

/// Calls the method `name` (declared with Fields::Method in a Reflect) of the first component of
/// `object`, in component order, that declares it: how button clicks and animation events reach
/// behaviours.
///
/// \param argument passed to the method (ignored by one that takes none).
/// \returns false when no component of `object` declares `name`; nothing is called then. The
///          method may add or remove components of `object`.
bool CallMethod(GameObject& object, std::string_view name, const nlohmann::json& argument);

template <class T>
concept Record = requires(T& t, Fields& f) { t.Reflect(f); } && !std::is_base_of_v<Component, T>;

class Fields {
public:
    enum class Mode { Read, Write, Methods };

    /// Reads fields from `json` (an object; unknown keys are reported by UnusedKeys()).
    static Fields Reader(const nlohmann::json& json, ReferenceResolver& refs);
    /// Writes fields into `json`.
    static Fields Writer(nlohmann::json& json, ReferenceResolver& refs);
    /// Collects the callable methods.
    static Fields MethodLister(std::map<std::string, std::function<void(const nlohmann::json&)>>& out);
    /// Takes a copy of every field value into `out` (references as places in `places`).
    static Fields Keeper(KeptFields& out, const CopyPlaces& places);
    /// Gives a component of the same type the values a Keeper took, references as the same places
    /// of the copy. It reads as Mode::Read, as a component being read from content does.
    static Fields Giver(const KeptFields& in, const CopyPlaces& places);

    Mode mode() const { return mode_; }

    template <class T>
    void operator()(const char* name, T& value) {
        if (places_) {
            if (keep_) Keep(value);
            else Give(value);
            return;
        }
        switch (mode_) {
            case Mode::Read: {
                auto it = in_->find(name);
                if (it == in_->end()) return;
                used_.push_back(name);
                std::string error;
                if (!ReadValue(*it, value, error)) refs_->Fail(std::string("field ") + name + ": " + error);
                break;
            }
            case Mode::Write: (*out_)[name] = WriteValue(value); break;
            case Mode::Methods: break;
        }
    }

    /// A method that content may call by name (button clicks, animation events).
    void Method(const char* name, std::function<void()> fn);
    /// A method taking one integer argument.
    void Method(const char* name, std::function<void(int)> fn);
    /// A method taking one text argument.
    void Method(const char* name, std::function<void(std::string)> fn);

    /// Keys of the read object that no field claimed.
    std::vector<std::string> UnusedKeys(const std::set<std::string>& alsoKnown = {}) const;

private:
    Fields(Mode m) : mode_(m) {}

    // Reading: each returns false with `error` on a value of the wrong kind.
    bool ReadValue(const nlohmann::json& j, bool& v, std::string& error);
    bool ReadValue(const nlohmann::json& j, int& v, std::string& error);
    bool ReadValue(const nlohmann::json& j, float& v, std::string& error);
    bool ReadValue(const nlohmann::json& j, double& v, std::string& error);
    bool ReadValue(const nlohmann::json& j, std::string& v, std::string& error);
    bool ReadValue(const nlohmann::json& j, Vec2& v, std::string& error);
    bool ReadValue(const nlohmann::json& j, Vec3& v, std::string& error);
    bool ReadValue(const nlohmann::json& j, Color& v, std::string& error);
    bool ReadValue(const nlohmann::json& j, TemplateRef& v, std::string& error);
    template <class T>
        requires std::is_enum_v<T>
    bool ReadValue(const nlohmann::json& j, T& v, std::string& error) {
        int i = 0;
        if (!ReadValue(j, i, error)) return false;
        v = static_cast<T>(i);
        return true;
    }
    template <class T>
        requires std::derived_from<T, Component> || std::same_as<T, Transform> || std::same_as<T, GameObject>
    bool ReadValue(const nlohmann::json& j, Weak<T>& v, std::string& error) {
        return ReadObjectRef(j, error, [&v](GameObject* o, std::string& err) {
            if constexpr (std::same_as<T, GameObject>) v = o;
            else v = o ? FindPart<T>(*o) : nullptr;
            if (o && !v) {
                err = "the object has no ";
                err += PartName<T>();
                return false;
            }
            return true;
        });
    }
    template <Record R>
    bool ReadValue(const nlohmann::json& j, R& v, std::string& error) {
        if (!j.is_object()) {
            error = "expected an object";
            return false;
        }
        Fields nested = Reader(j, *refs_);
        v.Reflect(nested);
        auto unused = nested.UnusedKeys();
        if (!unused.empty()) {
            error = "unknown field " + unused.front();
            return false;
        }
        return true;
    }
    template <class T>
    bool ReadValue(const nlohmann::json& j, std::vector<T>& v, std::string& error) {
        if (!j.is_array()) {
            error = "expected a list";
            return false;
        }
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            if (!ReadValue(j[i], v[i], error)) {
                error = "item " + std::to_string(i) + ": " + error;
                return false;
            }
        return true;
    }

    // Writing.
    nlohmann::json WriteValue(bool v) { return v; }
    nlohmann::json WriteValue(int v) { return v; }
    nlohmann::json WriteValue(float v) { return v; }
    nlohmann::json WriteValue(double v) { return v; }
    nlohmann::json WriteValue(const std::string& v) { return v; }
    nlohmann::json WriteValue(Vec2 v) { return {v.x, v.y}; }
    nlohmann::json WriteValue(Vec3 v) { return {v.x, v.y, v.z}; }
    nlohmann::json WriteValue(Color v) { return {v.r, v.g, v.b, v.a}; }
    nlohmann::json WriteValue(const TemplateRef& v) { return v.name; }
    nlohmann::json WriteValue(GameObject* v);
    template <class T>
        requires std::is_enum_v<T>
    nlohmann::json WriteValue(T v) {
        return static_cast<int>(v);
    }
    template <class T>
    nlohmann::json WriteValue(const Weak<T>& v) {
        if constexpr (std::same_as<T, GameObject>) return WriteValue(v.get());
        else return WriteValue(v ? &v->gameObject() : static_cast<GameObject*>(nullptr));
    }
    template <Record R>
    nlohmann::json WriteValue(R& v) {
        nlohmann::json j = nlohmann::json::object();
        Fields nested = Writer(j, *refs_);
        v.Reflect(nested);
        return j;
    }
    template <class T>
    nlohmann::json WriteValue(std::vector<T>& v) {
        nlohmann::json j = nlohmann::json::array();
        for (auto& item : v) j.push_back(WriteValue(item));
        return j;
    }
    nlohmann::json WriteValue(std::vector<bool>& v) {
        nlohmann::json j = nlohmann::json::array();
        for (bool item : v) j.push_back(item);
        return j;
    }

    // Copying: a Keeper takes each value, a Giver gives them back in the same order.
    struct KeptPlace {
        int index;
    };
    template <class T>
    void Keep(T& v) {
        keep_->emplace_back(v);
    }
    template <class T>
        requires std::derived_from<T, Component> || std::same_as<T, Transform> || std::same_as<T, GameObject>
    void Keep(Weak<T>& v) {
        T* target = v.get();
        const GameObject* o = nullptr;
        if constexpr (std::same_as<T, GameObject>) o = target;
        else if (target) o = &target->gameObject();
        int index = o ? places_->IndexOf(*o) : -1;
        if (index >= 0) keep_->emplace_back(KeptPlace{index});
        else keep_->emplace_back(v);
    }
    template <Record R>
    void Keep(R& v) {
        v.Reflect(*this);
    }
    template <class T>
    void Keep(std::vector<T>& v) {
        keep_->emplace_back(v.size());
        for (auto& item : v) Keep(item);
    }
    void Keep(std::vector<bool>& v) { keep_->emplace_back(v); }

    const std::any& Next() { return (*kept_).at(next_++); }
    template <class T>
    void Give(T& v) {
        v = std::any_cast<const T&>(Next());
    }
    template <class T>
        requires std::derived_from<T, Component> || std::same_as<T, Transform> || std::same_as<T, GameObject>
    void Give(Weak<T>& v) {
        const std::any& a = Next();
        if (const KeptPlace* place = std::any_cast<KeptPlace>(&a)) {
            GameObject& o = places_->At(place->index);
            if constexpr (std::same_as<T, GameObject>) v = &o;
            else v = FindPart<T>(o);
        } else {
            v = std::any_cast<const Weak<T>&>(a);
        }
    }
    template <Record R>
    void Give(R& v) {
        v.Reflect(*this);
    }
    template <class T>
    void Give(std::vector<T>& v) {
        size_t n = std::any_cast<size_t>(Next());
        v.clear();
        v.resize(n);
        for (auto& item : v) Give(item);
    }
    void Give(std::vector<bool>& v) { v = std::any_cast<const std::vector<bool>&>(Next()); }

    bool ReadObjectRef(const nlohmann::json& j, std::string& error,
                       std::function<bool(GameObject*, std::string&)> assign);
    template <class T>
    static T* FindPart(GameObject& o);
    template <class T>
    static const char* PartName() {
        if constexpr (requires { T::kTypeName; }) return T::kTypeName.data();
        else return "component of the expected kind";
    }

    Mode mode_;
    const nlohmann::json* in_ = nullptr;
    nlohmann::json* out_ = nullptr;
    ReferenceResolver* refs_ = nullptr;
    std::vector<std::string_view> used_;  // field names are literals
    std::map<std::string, std::function<void(const nlohmann::json&)>>* methods_ = nullptr;
    const CopyPlaces* places_ = nullptr;  // a Keeper or a Giver
    KeptFields* keep_ = nullptr;          // a Keeper's values
    const KeptFields* kept_ = nullptr;    // a Giver's values
    size_t next_ = 0;
};

}  // namespace zb

#include "platform/core/GameObject.h"

template <class T>
T* zb::Fields::FindPart(GameObject& o) {
    if constexpr (std::same_as<T, Transform>) return &o.transform();
    else return o.GetComponent<T>();
}
