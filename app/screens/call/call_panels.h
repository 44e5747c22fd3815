#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

#include "blocs/call/call_state.h"

class CallActionButton;
class CallDurationCounter;
class CallerAvatar;
class NetworkQualityBadge;
class QLabel;
class QToolButton;
class VoipCubit;

// The call screen's panels, one per status of the call. Each shows a `CallState`; the
// actions are the view's.

// Shown when there is no ongoing call.
class NoCallPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit NoCallPlaceholder(QWidget *parent = nullptr);
};

// The call rings: decline and accept.
class RingingPanel : public QWidget {
    Q_OBJECT
public:
    explicit RingingPanel(QWidget *parent = nullptr);
    void show(const CallState &state);
    CallerAvatar *avatar() const { return avatar_; }
    CallActionButton *declineButton() const { return decline_; }
    CallActionButton *acceptButton() const { return accept_; }

Q_SIGNALS:
    void declineClicked();
    void acceptClicked();

private:
    CallerAvatar *avatar_;
    QLabel *name_;
    CallActionButton *decline_;
    CallActionButton *accept_;
};

// Accepted, the voice is being set up.
class ConnectingPanel : public QWidget {
    Q_OBJECT
public:
    explicit ConnectingPanel(QWidget *parent = nullptr);
    void show(const CallState &state);
    CallerAvatar *avatar() const { return avatar_; }

private:
    CallerAvatar *avatar_;
    QLabel *name_;
};

// The call runs (or is hanging up): status, caller, timer and the controls.
class ConnectedPanel : public QWidget {
    Q_OBJECT
public:
    // `clock` is what the call timer reads (none: the system's).
    explicit ConnectedPanel(QWidget *parent = nullptr, std::function<QDateTime()> clock = {});
    void show(const CallState &state);
    CallerAvatar *avatar() const { return avatar_; }
    // The engine whose voice the quality badges measure while the panel is on screen.
    void setEngine(VoipCubit *engine);

    QLabel *statusLabel() const { return status_; }
    NetworkQualityBadge *outboundBadge() const { return outbound_; }
    NetworkQualityBadge *inboundBadge() const { return inbound_; }
    CallActionButton *shareButton() const { return share_; }
    CallActionButton *muteButton() const { return mute_; }
    CallActionButton *endButton() const { return end_; }
    CallDurationCounter *counter() const { return counter_; }

Q_SIGNALS:
    void backClicked();
    void shareClicked();
    void muteClicked();
    void endClicked();

private:
    QToolButton *back_;
    QLabel *status_;
    NetworkQualityBadge *outbound_;
    NetworkQualityBadge *inbound_;
    CallerAvatar *avatar_;
    QLabel *name_;
    CallDurationCounter *counter_;
    CallActionButton *share_;
    CallActionButton *mute_;
    CallActionButton *end_;
};

// The caller's name as the panels show it: the caller, else the translated `fallbackKey`.
QString callerNameOf(const CallState &state, const QWidget *context, const QString &fallbackKey);
