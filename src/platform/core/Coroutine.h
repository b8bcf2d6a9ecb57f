#pragma once
// Timed sequences as C++20 coroutines. A sequence is a function returning `Co` that waits with
// `co_await`:
//
//     Co Contagem(int t) {
//         ...first step...
//         co_await segundo;          // a Wait: seconds of game time (frozen at time scale 0)
//         co_await NextFrame{};      // until the next frame
//         co_await OutraSequencia(); // runs another sequence to its end
//     }
//
// Sequences are started by Component::StartCoroutine, which runs the first step inside the call.
// A sequence ends when it returns, when it is stopped, or when its owner is removed or switched off.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zb {

class Component;

/// A wait of game seconds; a reusable value (create once, await many times). A wait always lasts
/// at least until the next frame, however short.
struct Wait {
    double seconds = 0;
    constexpr Wait() = default;
    constexpr explicit Wait(double s) : seconds(s) {}
};

/// Waits until the next frame.
struct NextFrame {};

/// What a suspended sequence is waiting for. The scheduler checks it once a frame.
struct WaitState {
    /// Child: a sequence it awaits; the scheduler wakes the parent when that one ends.
    enum class Kind { None, Time, Frame, Predicate, Child } kind = Kind::None;
    double wakeTime = 0;                  ///< game time to reach (Kind::Time)
    std::uint64_t wakeFrame = 0;          ///< first frame that may resume (all kinds)
    std::function<bool()> predicate;      ///< Kind::Predicate
};

class Co {
public:
    struct promise_type {
        WaitState wait;
        bool done = false;

        Co get_return_object() { return Co(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception();

        auto await_transform(Wait w);
        auto await_transform(NextFrame);
        auto await_transform(Co&& child);
        template <class A>
        A&& await_transform(A&& awaitable) {
            return std::forward<A>(awaitable);
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Co() = default;
    explicit Co(Handle h) : handle_(h) {}
    Co(Co&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Co& operator=(Co&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Co() { Reset(); }

    /// Hands the coroutine over to the scheduler.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
/// Frame and game time as the scheduler sees them; set by the engine each frame.
std::uint64_t CurrentFrame();
double CurrentGameTime();
/// Registers a child sequence so that the scheduler resumes it (owned by the same component).
void AdoptChild(Co::Handle child, Co::Handle parent);
/// The child ended inside its parent's await: the parent does not wait for it.
void OrphanChild(Co::Handle child);
}  // namespace detail

inline auto Co::promise_type::await_transform(Wait w) {
    struct Awaiter {
        promise_type* p;
        double seconds;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {
            p->wait = {};
            p->wait.kind = WaitState::Kind::Time;
            p->wait.wakeTime = detail::CurrentGameTime() + seconds;
            p->wait.wakeFrame = detail::CurrentFrame() + 1;
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{this, w.seconds};
}

inline auto Co::promise_type::await_transform(NextFrame) {
    struct Awaiter {
        promise_type* p;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {
            p->wait = {};
            p->wait.kind = WaitState::Kind::Frame;
            p->wait.wakeFrame = detail::CurrentFrame() + 1;
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{this};
}

inline auto Co::promise_type::await_transform(Co&& child) {
    struct Awaiter {
        promise_type* p;
        Co::Handle child;
        bool await_ready() const noexcept { return !child; }
        bool await_suspend(std::coroutine_handle<>) {
            // The child belongs to the same owner; its first step runs now, as a started
            // sequence's would, and the parent waits only if the child had to wait.
            detail::AdoptChild(child, Co::Handle::from_promise(*p));
            child.resume();
            if (child.promise().done) {
                detail::OrphanChild(child);
                return false;
            }
            p->wait = {};
            p->wait.kind = WaitState::Kind::Child;
            return true;
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{this, child.Release()};
}

/// Waits until `predicate` returns true, checked once a frame.
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        auto& w = h.promise().wait;
        w = {};
        w.kind = WaitState::Kind::Predicate;
        w.predicate = predicate;
        w.wakeFrame = detail::CurrentFrame() + 1;
    }
    void await_resume() const {}
};

/// A value that arrives later (an HTTP reply, say), set on the main thread and awaited by a
/// sequence: `T value = co_await future;`. Copies share the same slot.
template <class T>
class Future {
public:
    Future() : slot_(std::make_shared<std::optional<T>>()) {}
    /// Fills the value; the awaiting sequence resumes at its next check. Main thread only.
    void Set(T value) const { *slot_ = std::move(value); }
    bool Ready() const { return slot_->has_value(); }
    const T& Value() const { return **slot_; }

    bool await_ready() const { return Ready(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        auto& w = h.promise().wait;
        w = {};
        w.kind = WaitState::Kind::Predicate;
        auto slot = slot_;
        w.predicate = [slot] { return slot->has_value(); };
        w.wakeFrame = detail::CurrentFrame() + 1;
    }
    T await_resume() const { return **slot_; }

private:
    std::shared_ptr<std::optional<T>> slot_;
};

}  // namespace zb
