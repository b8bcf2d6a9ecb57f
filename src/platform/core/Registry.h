#pragma once
// The component types that content may name. The engine registers its own in RegisterEngine and
// the game its own in RegisterGame, explicitly and in one readable order, before the first scene
// is built:
//
//     zb::ComponentRegistry::Add<ControleDeJogo>();
//
// A test or a benchmark that brings probe types of its own may register them from its own file
// with ZB_REGISTER_COMPONENT(Type).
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
    /// Registers component type T under its type name (see Register).
    template <class T>
    static bool Add() {
        return Register(T::kTypeName, [] { return std::unique_ptr<Component>(std::make_unique<T>()); });
    }
    /// Makes a new component of a registered type, or nullptr for an unknown name.
    static std::unique_ptr<Component> Create(std::string_view name);
    static bool Known(std::string_view name);
    static std::vector<std::string> Names();
};

}  // namespace zb

/// Registers a test's own probe type when the test program starts.
#define ZB_REGISTER_COMPONENT(Type)                                                 \
    namespace {                                                                     \
    const bool kRegistered_##Type = ::zb::ComponentRegistry::Add<Type>();           \
    }
