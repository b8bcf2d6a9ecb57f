/*
 * Maps component type names to the factories that make them, so that content can create components
 * by name; Names lists them sorted, as the map orders its keys.
 */
#include "platform/core/Registry.h"

#include <map>

#include "platform/core/Log.h"

namespace zb {
namespace {
std::map<std::string, ComponentRegistry::Factory, std::less<>>& Table() {
    // Built on first use, so a static initializer in another source file can register before this
    // file's statics exist.
    static std::map<std::string, ComponentRegistry::Factory, std::less<>> table;
    return table;
}
}  // namespace

bool ComponentRegistry::Register(std::string_view name, Factory factory) {
    auto [it, inserted] = Table().emplace(std::string(name), std::move(factory));
    if (!inserted) Log::Error("component type " + std::string(name) + " registered twice");
    return inserted;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) {
    auto it = Table().find(name);
    if (it == Table().end()) return nullptr;
    return it->second();
}

bool ComponentRegistry::Known(std::string_view name) { return Table().find(name) != Table().end(); }

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> out;
    for (auto& [name, factory] : Table()) out.push_back(name);
    return out;
}

}  // namespace zb
