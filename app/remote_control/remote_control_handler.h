#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "gesture_result.h"
#include "remote_control/remote_control_event.h"
#include "screen_info.h"

class Tactora;

// Executes the agent's remote-control commands through the input plug-in: scales the
// screen fractions to the client's screen, fills in each action's defaults and runs
// the commands one after another, in arrival order.
//
// It runs nothing unless enabled: the consent flow opens the gate once the user has
// granted remote control and closes it when the grant ends. Closing the gate, like
// dispose, drops the commands still waiting.
class RemoteControlHandler : public QObject {
    Q_OBJECT
public:
    explicit RemoteControlHandler(Tactora &tactora, QObject *parent = nullptr);
    ~RemoteControlHandler() override;

    // Asks the plug-in for the screen size and keeps it. Never fails.
    QCoro::Task<void> initialize();
    // Forgets the screen size and drops the commands still waiting.
    void dispose();

    // The plug-in's result for the command, or nothing when it was dropped or ignored.
    // Never throws: failures are logged.
    QCoro::Task<std::optional<GestureResult>> handleEvent(RemoteControlEvent event);

    void setEnabled(bool enabled);

    // Where positions land, in the plug-in's coordinates: the shared screen or window.
    // Asked for every positional command; while it gives nothing (nothing is shared, the
    // window is gone) such commands are refused. Without a source, the whole screen the
    // plug-in reports is used.
    using AreaSource = std::function<std::optional<QRectF>()>;
    void setAreaSource(AreaSource source) { areaSource_ = std::move(source); }
    bool isEnabled() const { return enabled_; }
    const std::optional<ScreenInfo> &screen() const { return screen_; }

private:
    struct Ticket;

    void flushWaiting();
    void passTurn(const std::shared_ptr<Ticket> &ticket);
    QCoro::Task<std::optional<GestureResult>> execute(const RemoteControlEvent &event);

    Tactora &tactora_;
    std::optional<ScreenInfo> screen_;
    bool enabled_ = false;
    AreaSource areaSource_;
    QList<std::shared_ptr<Ticket>> queue_;  // the running command first, then the waiting ones
};
