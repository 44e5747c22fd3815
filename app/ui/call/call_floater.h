#pragma once

#include <QWidget>

#include <functional>

#include "blocs/call/call_state.h"
#include "core/cubit.h"

class FloatingCallBubble;
class VoipCubit;

// Lays the floating call bubble over a page while a call is connected. The page fills
// the floater; the bubble stays where the client dropped it for as long as the floater
// lives.
class CallFloater : public QWidget {
    Q_OBJECT
public:
    struct Services {
        Cubit<CallState> *calls = nullptr;
        VoipCubit *engine = nullptr;
        std::function<void()> goToCall;  // pushes "/call"

        static Services fromRegistry();
    };

    CallFloater(QWidget *child, Services services, QWidget *parent = nullptr);

    FloatingCallBubble *bubble() const { return bubble_; }
    QWidget *child() const { return child_; }
    void refreshNow();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *child_;
    Services services_;
    FloatingCallBubble *bubble_;
};
