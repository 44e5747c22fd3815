#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace relvane {

namespace detail {

template <typename T>
struct CompleterState {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void resumeAll() {
        auto waiters_ = std::move(waiters);
        waiters.clear();
        for (auto handle : waiters_) {
            handle.resume();
        }
    }
};

}  // namespace detail

// A one-time result that coroutines can co_await: the awaitable counterpart of a callback.
// The first complete or fail wins; later ones are ignored. Waiters resume in the caller of
// complete/fail, on the same (Qt) thread.
template <typename T>
class Completer {
public:
    Completer() : state_(std::make_shared<detail::CompleterState<T>>()) {}

    bool isCompleted() const { return state_->done; }

    template <typename U = T>
    requires(!std::is_void_v<U>) void complete(U value) {
        if (state_->done) {
            return;
        }
        state_->done = true;
        state_->value.emplace(std::move(value));
        keepAlive(state_)->resumeAll();
    }

    template <typename U = T>
    requires std::is_void_v<U>
    void complete() {
        if (state_->done) {
            return;
        }
        state_->done = true;
        state_->value = true;
        keepAlive(state_)->resumeAll();
    }

    void fail(std::exception_ptr error) {
        if (state_->done) {
            return;
        }
        state_->done = true;
        state_->error = std::move(error);
        keepAlive(state_)->resumeAll();
    }

    template <typename E>
    void failWith(E error) {
        fail(std::make_exception_ptr(std::move(error)));
    }

    struct Awaiter {
        std::shared_ptr<detail::CompleterState<T>> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return *state->value;
            }
        }
    };

    // Each co_await of the same completer gets the result; for move-only T await once.
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    static std::shared_ptr<detail::CompleterState<T>> keepAlive(const std::shared_ptr<detail::CompleterState<T>> &s) {
        return s;
    }
    std::shared_ptr<detail::CompleterState<T>> state_;
};

}  // namespace relvane
