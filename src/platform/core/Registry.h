#pragma once
// The component types that content may name, each registered once from its own source file:
//
//     ZB_REGISTER_COMPONENT(ControleDeJogo);
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace zb {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    /// Registers a type; a second registration of the same name is ignored with an error line.
    static bool Register(std::string_view name, Factory factory);
    /// Makes a new component of a registered type, or nullptr for an unknown name.
    static std::unique_ptr<Component> Create(std::string_view name);
    static bool Known(std::string_view name);
    static std::vector<std::string> Names();
};

}  // namespace zb

#define ZB_REGISTER_COMPONENT(Type)                                                          \
    namespace {                                                                              \
    const bool kRegistered_##Type = ::zb::ComponentRegistry::Register(                       \
        Type::kTypeName, [] { return std::unique_ptr<::zb::Component>(std::make_unique<Type>()); }); \
    }
