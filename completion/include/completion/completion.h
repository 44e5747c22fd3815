#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace completion_detail {

template <typename T>
struct CompletionState {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void resumeAll() {
        std::vector<std::coroutine_handle<>> resuming = std::move(waiters);
        waiters.clear();
        for (std::coroutine_handle<> handle : resuming) {
            handle.resume();
        }
    }
};

}  // namespace completion_detail

// A one-time result that any number of coroutines can co_await: the awaitable
// counterpart of a callback, or the end of a run that others join. The first complete
// or fail wins; later ones are ignored. Waiters resume inside complete/fail, in the
// order they started waiting, on the caller's thread. Copies share one result, and two
// completions are equal when they share it.
template <typename T>
class Completion {
public:
    Completion() : state_(std::make_shared<completion_detail::CompletionState<T>>()) {}

    bool isCompleted() const { return state_->done; }
    // The failure it ended with; null while pending or after a value.
    const std::exception_ptr &error() const { return state_->error; }

    template <typename U = T>
    requires(!std::is_void_v<U>) void complete(U value) {
        if (state_->done) {
            return;
        }
        state_->done = true;
        state_->value.emplace(std::move(value));
        resume();
    }

    template <typename U = T>
    requires std::is_void_v<U>
    void complete() {
        if (state_->done) {
            return;
        }
        state_->done = true;
        state_->value = true;
        resume();
    }

    void fail(std::exception_ptr error) {
        if (state_->done) {
            return;
        }
        state_->done = true;
        state_->error = std::move(error);
        resume();
    }

    template <typename E>
    void failWith(E error) {
        fail(std::make_exception_ptr(std::move(error)));
    }

    // Ends a run without a value: with its failure, or successfully when there is none.
    template <typename U = T>
    requires std::is_void_v<U>
    void finish(std::exception_ptr error) {
        if (error) {
            fail(std::move(error));
        } else {
            complete();
        }
    }

    struct Awaiter {
        std::shared_ptr<completion_detail::CompletionState<T>> state;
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

    // Each co_await gets the result (a copy) or rethrows the failure.
    Awaiter operator co_await() const { return Awaiter{state_}; }

    bool operator==(const Completion &other) const { return state_ == other.state_; }

private:
    void resume() {
        // A waiter may drop the last other copy; the state outlives the loop.
        const std::shared_ptr<completion_detail::CompletionState<T>> alive = state_;
        alive->resumeAll();
    }

    std::shared_ptr<completion_detail::CompletionState<T>> state_;
};
