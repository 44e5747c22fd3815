#pragma once

#include <QObject>

#include <utility>

// A state holder: one immutable state value, replaced as a whole on every change.
// Widgets and other holders listen to stateChanged() and read state().
class CubitBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CubitBase() override = default;

    bool isClosed() const { return closed_; }

    // Closing stops further emits; subclasses cancel their own timers in close().
    virtual void close() { closed_ = true; }

Q_SIGNALS:
    void stateChanged();

protected:
    bool closed_ = false;
};

template <typename State>
class Cubit : public CubitBase {
public:
    explicit Cubit(State initial, QObject *parent = nullptr) : CubitBase(parent), state_(std::move(initial)) {}

    const State &state() const { return state_; }

    // Replaces the state; an equal state or a closed holder changes nothing.
    void emit(State next) {
        if (closed_ || next == state_) {
            return;
        }
        onChange(state_, next);
        state_ = std::move(next);
        Q_EMIT stateChanged();
    }

protected:
    // Called before the state is replaced, in emit order.
    virtual void onChange(const State &current, const State &next) {
        Q_UNUSED(current);
        Q_UNUSED(next);
    }

private:
    State state_;
};
