/*
 * Turns one declaration of fields into several kinds of walk. A factory such as Reader or Keeper
 * sets the mode and the pointers that walk needs, then a component's Reflect runs over the result.
 * Reading checks each JSON value for kind and range before it reaches the field, and hands
 * failures to the resolver instead of throwing. References to objects are only queued while
 * reading, since their targets may not exist yet. CallMethod uses a method walk to find and run a
 * method by name.
 */
#include "platform/core/Reflect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zb {

Fields Fields::Reader(const nlohmann::json& json, ReferenceResolver& refs) {
    Fields f(Mode::Read);
    f.in_ = &json;
    f.refs_ = &refs;
    return f;
}

Fields Fields::Writer(nlohmann::json& json, ReferenceResolver& refs) {
    Fields f(Mode::Write);
    f.out_ = &json;
    f.refs_ = &refs;
    return f;
}

// Each component fills a table of its own, so the first one that declares the name wins and later
// ones are not even asked. The table is local to the loop step and keeps the callable alive during
// the call.
bool CallMethod(GameObject& object, std::string_view name, const nlohmann::json& argument) {
    for (auto& c : object.components()) {
        std::map<std::string, std::function<void(const nlohmann::json&)>> methods;
        Fields lister = Fields::MethodLister(methods);
        c->Reflect(lister);
        auto it = methods.find(std::string(name));
        if (it == methods.end()) continue;
        // Nothing of the walk over the components is used after the call, which may change them.
        it->second(argument);
        return true;
    }
    return false;
}

// With places_ set, the field operator goes to Keep before it looks at the mode, so out_ and refs_
// may stay null here. Mode::Write is only what a Reflect sees when it asks for mode().
Fields Fields::Keeper(KeptFields& out, const CopyPlaces& places) {
    Fields f(Mode::Write);
    f.places_ = &places;
    f.keep_ = &out;
    return f;
}

// Values are matched by position and not by name: the Reflect that reads them must declare the
// same fields in the same order as the Keeper walk, or the any_cast or the bounds check in Next
// throws.
Fields Fields::Giver(const KeptFields& in, const CopyPlaces& places) {
    Fields f(Mode::Read);
    f.places_ = &places;
    f.kept_ = &in;
    return f;
}

Fields Fields::MethodLister(std::map<std::string, std::function<void(const nlohmann::json&)>>& out) {
    Fields f(Mode::Methods);
    f.methods_ = &out;
    return f;
}

void Fields::Method(const char* name, std::function<void()> fn) {
    if (mode_ == Mode::Methods) (*methods_)[name] = [fn](const nlohmann::json&) { fn(); };
}

// An argument that is no number becomes 0, and a fraction loses its decimals: 3.7 calls fn with 3.
void Fields::Method(const char* name, std::function<void(int)> fn) {
    if (mode_ == Mode::Methods)
        (*methods_)[name] = [fn](const nlohmann::json& arg) { fn(arg.is_number() ? arg.get<int>() : 0); };
}

void Fields::Method(const char* name, std::function<void(std::string)> fn) {
    if (mode_ == Mode::Methods)
        (*methods_)[name] = [fn](const nlohmann::json& arg) { fn(arg.is_string() ? arg.get<std::string>() : ""); };
}

// Comparing counts first spares the search in the usual case: with the keys "type" and "tempo",
// one claimed and one in alsoKnown, 1 + 1 equals the size 2 and nothing is left over.
std::vector<std::string> Fields::UnusedKeys(const std::set<std::string>& alsoKnown) const {
    std::vector<std::string> out;
    if (!in_ || !in_->is_object()) return out;
    size_t known = 0;
    for (auto& k : alsoKnown) known += in_->contains(k) ? 1 : 0;
    if (used_.size() + known == in_->size()) return out;  // every key claimed once
    for (auto& [key, value] : in_->items())
        if (std::find(used_.begin(), used_.end(), key) == used_.end() && !alsoKnown.count(key)) out.push_back(key);
    return out;
}

bool Fields::ReadValue(const nlohmann::json& j, bool& v, std::string& error) {
    if (!j.is_boolean()) return error = "expected true or false", false;
    v = j.get<bool>();
    return true;
}

// Goes through double, which holds each 32-bit integer exactly, so the range test is exact. 3.0 is
// accepted as 3; 2.5 and 3000000000 are refused and v keeps its value.
bool Fields::ReadValue(const nlohmann::json& j, int& v, std::string& error) {
    if (!j.is_number()) return error = "expected a whole number", false;
    double d = j.get<double>();
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return error = "expected a whole number", false;
    v = static_cast<int>(d);
    return true;
}

bool Fields::ReadValue(const nlohmann::json& j, float& v, std::string& error) {
    double d = 0;
    if (!ReadValue(j, d, error)) return false;
    // 1e39 is finite as a double but beyond the largest float, about 3.4e38, so it must be refused
    // before the cast.
    if (!FitsFloat(d)) return error = "expected a number within the range of a float", false;
    v = static_cast<float>(d);
    return true;
}

bool Fields::ReadValue(const nlohmann::json& j, double& v, std::string& error) {
    if (!j.is_number()) return error = "expected a number", false;
    v = j.get<double>();
    if (!std::isfinite(v)) return error = "expected a finite number", false;
    return true;
}

bool Fields::ReadValue(const nlohmann::json& j, std::string& v, std::string& error) {
    if (!j.is_string()) return error = "expected a text", false;
    v = j.get<std::string>();
    return true;
}

namespace {
// Writes only as many entries as the list has, so the caller's initial values serve as defaults:
// [1, 2] read as a Vec3 keeps z at 0, and a colour of three numbers keeps alpha at 1. After a
// failure some entries may already be written, which is why callers pass a local array.
bool ReadFloats(const nlohmann::json& j, float* out, size_t minCount, size_t maxCount, std::string& error) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) {
        error = "expected a list of " + std::to_string(minCount) +
                (minCount == maxCount ? "" : " to " + std::to_string(maxCount)) + " numbers";
        return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number() || !std::isfinite(j[i].get<double>())) return error = "expected numbers", false;
        if (!FitsFloat(j[i].get<double>())) return error = "expected numbers within the range of a float", false;
        out[i] = j[i].get<float>();
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ReadHexColor(std::string_view hex, Color& out) {
    // Checking the whole text first means the sums below never meet the -1 of HexDigit.
    for (char c : hex)
        if (HexDigit(c) < 0) return false;
    float ch[4] = {0, 0, 0, 1};
    if (hex.size() == 3 || hex.size() == 4) {
        // A short digit stands for itself doubled, and times 17 does that: 8 becomes 136, which is
        // 0x88, and f becomes 255.
        for (size_t i = 0; i < hex.size(); ++i) ch[i] = static_cast<float>(HexDigit(hex[i]) * 17) / 255.0f;
    } else if (hex.size() == 6 || hex.size() == 8) {
        for (size_t i = 0; i < hex.size() / 2; ++i)
            ch[i] = static_cast<float>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1])) / 255.0f;
    } else {
        return false;
    }
    out = {ch[0], ch[1], ch[2], ch[3]};
    return true;
}

/// Reads a colour: "#RRGGBB", "#RRGGBBAA" or [r, g, b] / [r, g, b, a] with components 0 to 1.
bool ReadColor(const nlohmann::json& j, Color& v, std::string& error) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // The lengths count the '#', so the short forms that ReadHexColor knows are refused here.
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return error = "expected #RRGGBB or #RRGGBBAA", false;
        if (!ReadHexColor(std::string_view(s).substr(1), v)) return error = "expected hexadecimal digits in " + s, false;
        return true;
    }
    float c[4] = {1, 1, 1, 1};
    if (!ReadFloats(j, c, 3, 4, error)) return false;
    v = {c[0], c[1], c[2], c[3]};
    return true;
}

bool Fields::ReadValue(const nlohmann::json& j, Vec2& v, std::string& error) {
    float c[2] = {0, 0};
    if (!ReadFloats(j, c, 2, 2, error)) return false;
    v = {c[0], c[1]};
    return true;
}

bool Fields::ReadValue(const nlohmann::json& j, Vec3& v, std::string& error) {
    float c[3] = {0, 0, 0};
    if (!ReadFloats(j, c, 2, 3, error)) return false;
    v = {c[0], c[1], c[2]};
    return true;
}

bool Fields::ReadValue(const nlohmann::json& j, Color& v, std::string& error) { return ReadColor(j, v, error); }

bool Fields::ReadValue(const nlohmann::json& j, TemplateRef& v, std::string& error) {
    if (j.is_null()) {
        v = {};
        return true;
    }
    if (!j.is_string()) return error = "expected a template name", false;
    v.name = j.get<std::string>();
    return true;
}


// True means only that the value has the right form. A path that leads nowhere, or to an object
// without the wanted component, is reported through Fail when the queued function runs. The field
// behind assign must therefore stay at its address until then.
bool Fields::ReadObjectRef(const nlohmann::json& j, std::string& error,
                           std::function<bool(GameObject*, std::string&)> assign) {
    if (j.is_null()) {
        std::string ignored;
        return assign(nullptr, ignored);
    }
    if (!j.is_string()) return error = "expected an object path", false;
    std::string path = j.get<std::string>();
    // The queued function outlives this Fields, so it captures the resolver's pointer and not
    // this.
    ReferenceResolver* refs = refs_;
    refs->Defer([refs, path, assign] {
        std::string err;
        GameObject* target = refs->ResolvePath(path, err);
        if (!target) {
            refs->Fail("reference " + path + ": " + err);
            return;
        }
        if (!assign(target, err)) refs->Fail("reference " + path + ": " + err);
    });
    return true;
}

// A null pointer is written as JSON null, which ReadObjectRef reads back as no object.
nlohmann::json Fields::WriteValue(GameObject* v) {
    if (!v) return nullptr;
    return refs_->PathOf(*v);
}

}  // namespace zb
