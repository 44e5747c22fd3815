#pragma once

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__) && __has_include(<sanitizer/tsan_interface.h>)
#include <sanitizer/tsan_interface.h>
#define ENGINE_TSAN_HANDOVER 1
#endif

namespace engine {

// A closure that Qt keeps for another thread: a call queued to an object of another thread, a
// connection whose receiver lives there (and whose slot that thread destroys with it), or a
// job for a thread of a pool.
// Qt hands such a closure over under locks inside Qt, where ThreadSanitizer, which sees only
// instrumented code, cannot see them; Qt's slot object, built on one side of that lock and read
// or destroyed on the other, then looks raced. This tells ThreadSanitizer of the hand-over: the
// closure is published once Qt's slot object around it is built (the closure is its last member
// to be built) and received before anything reads it, runs it or destroys it, run or not. It
// changes nothing in other builds.
template <typename F>
class HandedOver {
public:
    explicit HandedOver(F f) : m_f(std::move(f)) { publish(); }
    HandedOver(HandedOver &&other) noexcept : m_f(std::move(other.m_f)) { publish(); }
    // Copyable when the closure is, for hand-overs that take a std::function (a thread pool's).
    HandedOver(const HandedOver &other) requires std::is_copy_constructible_v<F> : m_f(other.m_f) { publish(); }
    HandedOver &operator=(const HandedOver &) = delete;
    HandedOver &operator=(HandedOver &&) = delete;
    ~HandedOver() { receive(); }

    void operator()() {
        receive();
        m_f();
    }

private:
    void publish() {
#ifdef ENGINE_TSAN_HANDOVER
        __tsan_release(this);
#endif
    }
    void receive() {
#ifdef ENGINE_TSAN_HANDOVER
        __tsan_acquire(this);
#endif
    }

    F m_f;
};

}  // namespace engine
