#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

#include "blocs/call/call_state.h"
#include "ui/call/call_navigation.h"

class CallCubit;
class ConnectedPanel;
class ConnectingPanel;
class NoCallPlaceholder;
class QStackedLayout;
class RingingPanel;
class ChatCubit;
class VoipCubit;

// The "/call" page: the ringing, connecting and connected panels of the ongoing call, or a
// placeholder without one. It follows the call state, repainting at most once per turn.
class CallDesktopView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        CallCubit *calls = nullptr;
        VoipCubit *engine = nullptr;
        // The conversations, whose pictures the avatars show (none: the name's colour).
        ChatCubit *chat = nullptr;
        CallNavigation navigation;
        // The routing watcher placed on the page (none in tests that drive routing apart).
        std::function<QWidget *(QWidget *parent)> buildRouting;
        // What the call timer reads (none: the system's clock, in UTC).
        std::function<QDateTime()> clock;
    };

    explicit CallDesktopView(Services services, QWidget *parent = nullptr);

    // The panel shown now (for tests and screenshots).
    QWidget *currentPanel() const;
    RingingPanel *ringingPanel() const { return ringing_; }
    ConnectingPanel *connectingPanel() const { return connecting_; }
    ConnectedPanel *connectedPanel() const { return connected_; }
    NoCallPlaceholder *placeholder() const { return placeholder_; }

    // Applies the call state now (the view otherwise coalesces changes to one per turn).
    void refreshNow();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void onDecline();
    void onAccept();
    void onBack();
    void onMute();
    void onShare();
    void onEnd();

    Services services_;
    QStackedLayout *stack_;
    QWidget *empty_;
    NoCallPlaceholder *placeholder_;
    RingingPanel *ringing_;
    ConnectingPanel *connecting_;
    ConnectedPanel *connected_;
};
