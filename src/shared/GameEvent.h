#pragma once
// Small typed events between the game's modules. A lower module declares an event and emits it;
// a higher module listens. So a call that would run against the layers (a won level telling the
// cloud profile) needs no include of the higher module:
//
//     GameEvent<ProgressoMudou>::Emit({});                     // level, progress
//     GameEvent<ProgressoMudou>::Listen([](const ProgressoMudou&) { ... });  // menu, at registration
//
// Listeners are added when the game is registered and stay for the run; they look up the
// controller they talk to through its `instance`, as a direct call would. An event without
// listeners does nothing. Main thread only.
#include <functional>
#include <utility>
#include <vector>

template <class E>
class GameEvent {
public:
    using Listener = std::function<void(const E&)>;

    /// Adds a listener; listeners run in the order they were added.
    static void Listen(Listener listener) { Listeners().push_back(std::move(listener)); }

    /// Runs every listener with `event`, inside the caller.
    static void Emit(const E& event) {
        for (const Listener& listener : Listeners()) listener(event);
    }

private:
    static std::vector<Listener>& Listeners() {
        static std::vector<Listener> listeners;
        return listeners;
    }
};

/// A win, or a battery bought on the level map, changed the balances and the reached level that
/// the cloud profile mirrors.
struct ProgressoMudou {};
