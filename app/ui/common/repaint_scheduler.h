#pragma once

#include <QObject>

#include <functional>

class CubitBase;

// The view side of a state holder: however many states a holder emits in one
// event-loop turn, the view refreshes once, on the next turn, from the latest state.
// Logic listeners connect to the holder directly and see every state in order; views
// go through this so that a burst of states costs one repaint.
//
// The scheduler is a child of the view it refreshes and dies with it.
class RepaintScheduler : public QObject {
    Q_OBJECT
public:
    RepaintScheduler(QObject *view, std::function<void()> refresh);

    // Marks the view dirty on every state `holder` emits.
    void follow(const CubitBase *holder);
    // Asks for one refresh on the next turn; further marks before it are absorbed.
    void markDirty();
    bool isPending() const { return pending_; }
    // Runs a pending refresh now, for a view that must be current before it goes on.
    void flush();

private:
    void run();

    std::function<void()> refresh_;
    bool pending_ = false;
};
