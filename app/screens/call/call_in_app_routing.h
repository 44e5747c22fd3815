#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

#include "blocs/call/call_state.h"
#include "ui/call/call_navigation.h"

class CallCubit;

// Invisible: while it is in a page, it moves the client between "/call" and "/chats" as
// the call's status changes, and keeps the call state's `showCallScreen` flag consistent.
// A client who left a connected call for the dashboard is not pulled back by later changes
// of that call; a new ringing call brings the screen forward; the flag is set again once
// the call ends away from the call screen.
class CallInAppRouting : public QWidget {
    Q_OBJECT
public:
    struct Services {
        CallCubit *calls = nullptr;
        std::function<bool()> isSignedIn;
        // Whether the backend reports the call as over (false on failure).
        std::function<QCoro::Task<bool>(QString uuid)> isCallFinished;
        CallNavigation navigation;
        // Brings "/call" forward (over "/chats").
        std::function<QCoro::Task<void>()> bringCallForward;
    };

    explicit CallInAppRouting(Services services, QWidget *parent = nullptr);

Q_SIGNALS:
    // One state's navigation has finished (tests wait for it).
    void handled();

private:
    QCoro::Task<void> handleInAppCallStateNavigation(CallState state);
    void resetShowCallScreenOnCallHangup(const CallState &state);
    bool signedIn() const { return services_.isSignedIn && services_.isSignedIn(); }

    Services services_;
};
