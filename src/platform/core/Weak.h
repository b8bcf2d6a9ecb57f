#pragma once
// Weak references: the one way to hold on to something that may go before the holder does.
//
// Whatever may be referred to this way owns a Lifetime and names it with `lifetime()`: scene
// objects, their transforms (which live as long as their object), components, and services that
// hand out callbacks. A Weak<T> reads as the object while its lifetime lasts and as nullptr once
// it has ended, so a holder never reaches freed memory:
//
//     zb::Weak<zb::Text> TxtTempo;          // set from content or by code
//     if (TxtTempo) TxtTempo->SetText("9"); // skipped once the text's object was removed
//
// The engine ends an object's lifetime when it frees the object (at the end of the frame of its
// removal, or when its scene is left); a component's ends after its removal step has run. Until
// then the object stays reachable, as it keeps its place in the scene.
//
// Reading a Weak is one load and a test, so it may stand in every per-frame path. Lifetimes end
// on the main thread and Weak references are read there; a callback that runs elsewhere may carry
// one, but reads it only once it is back on the main thread.
#include <concepts>
#include <cstddef>
#include <memory>

namespace zb {

/// The life of an object that weak references may watch. Not copyable: a copy of the object is
/// another object, with a life of its own.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    /// Ends the life now (the object is going); every Weak to it reads nullptr from here on.
    /// Ending twice does nothing.
    void End() { token_.reset(); }
    /// True once End() ran (or the owner was destroyed).
    bool ended() const { return !token_; }

private:
    template <class T>
    friend class Weak;
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

/// Something with a lifetime that Weak can watch.
template <class T>
concept HasLifetime = requires(const T& t) {
    { t.lifetime() } -> std::same_as<const Lifetime&>;
};

/// A reference that reads nullptr once its object has gone. Converts to T* for use; keep the
/// Weak, not the pointer, across frames and waits.
template <class T>
class Weak {
public:
    Weak() = default;
    Weak(std::nullptr_t) {}
    /// Watches `object` through its own lifetime.
    Weak(T* object) { *this = object; }
    /// Watches `object` through the lifetime of what holds it (a part that lives as long as its
    /// owner, such as a service inside a set of services).
    Weak(T* object, const Lifetime& owner) : object_(object), life_(owner.token_) {
        if (!object) life_.reset();
    }
    /// A reference to a derived type, as a reference to its base.
    template <class U>
        requires(std::convertible_to<U*, T*> && !std::same_as<U, T>)
    Weak(const Weak<U>& other) : object_(other.object_), life_(other.life_) {}

    Weak& operator=(T* object) {
        object_ = object;
        if (object) {
            if constexpr (HasLifetime<T>) life_ = object->lifetime().token_;
            else static_assert(HasLifetime<T>, "Weak<T> needs T::lifetime(), or the owner's Lifetime");
        } else {
            life_.reset();
        }
        return *this;
    }

    /// The object, or nullptr when none was set or it has gone.
    T* get() const { return life_.expired() ? nullptr : object_; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    /// True when an object was set and has gone since (as against never set).
    bool gone() const { return object_ && life_.expired(); }
    /// Forgets the object.
    void reset() { *this = nullptr; }

private:
    template <class U>
    friend class Weak;
    T* object_ = nullptr;
    std::weak_ptr<const char> life_;
};

}  // namespace zb
