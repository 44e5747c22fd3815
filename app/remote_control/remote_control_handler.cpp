/*
 * Runs the agent's commands on the plug-in one at a time, in arrival order. Each handleEvent call
 * puts a Ticket in queue_. Every call except one that finds the queue empty suspends until
 * passTurn wakes it from the event loop, or until flushWaiting or the destructor marks it flushed
 * and wakes it to return nothing. execute fetches the screen size on first need, chooses the area
 * that positional commands point into, and runs the action's row. setEnabled, which the gate
 * drives, decides whether commands are accepted. Switching it off drops every command that has not
 * started.
 */
#include "remote_control/remote_control_handler.h"

#include <QPointer>

#include <coroutine>
#include <exception>
#include <utility>

#include "engine/debug_print.h"
#include "remote_control/remote_control_actions.h"
#include "tactora.h"

namespace {

// Commands arrive far slower than they run; a flood beyond this is not kept.
constexpr qsizetype kMaxQueuedCommands = 500;

const QString kPrefix = QStringLiteral("[RemoteControlHandler] ");

// Both sides must be positive. A zero or negative size counts the same as an unknown screen.
bool usableScreen(const std::optional<ScreenInfo> &screen) {
    return screen && screen->width > 0 && screen->height > 0;
}

void drop(const RemoteControlEvent &event, const QString &why) {
    // The action only: parameters may hold typed text.
    debugPrint(kPrefix + QStringLiteral("dropped %1: %2").arg(event.logName(), why));
}

}  // namespace

// One command's place in the queue. Its coroutine waits here until the command
// before it has finished, or until it is dropped.
struct RemoteControlHandler::Ticket {
    // Set when the ticket is dropped. The woken coroutine then returns nothing without running its
    // command.
    bool flushed = false;
    // A started ticket is never flushed. It finishes and then hands the turn on itself.
    bool started = false;
    // Records a wake that arrives before the coroutine suspends. await_ready then skips the
    // suspension, so the wake is not lost.
    bool woken = false;
    // The suspended coroutine. wake clears it before resuming, so the coroutine is resumed at most
    // once.
    std::coroutine_handle<> waiter;

    // Resumes the waiter inline, inside the caller's stack. passTurn avoids that by queuing the
    // call.
    void wake() {
        woken = true;
        if (waiter) {
            std::exchange(waiter, {}).resume();
        }
    }

    struct Turn {
        Ticket &ticket;
        bool await_ready() const noexcept { return ticket.woken; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { ticket.waiter = handle; }
        void await_resume() const noexcept {}
    };
};

RemoteControlHandler::RemoteControlHandler(Tactora &tactora, QObject *parent) : QObject(parent), tactora_(tactora) {}

// Commands that have not started yet end with nothing; the running one still
// finishes, without touching this object again.
RemoteControlHandler::~RemoteControlHandler() {
    // The queue is taken out first, so a resumed coroutine finds no queue to touch. The running
    // command's coroutine later sees self as null and skips passTurn.
    const QList<std::shared_ptr<Ticket>> queued = std::exchange(queue_, {});
    for (const auto &ticket : queued) {
        if (!ticket->started) {
            ticket->flushed = true;
            ticket->wake();
        }
    }
}

QCoro::Task<void> RemoteControlHandler::initialize() {
    // The handler may be destroyed during the await. The guard keeps a late result from being
    // written into freed memory.
    QPointer<RemoteControlHandler> self(this);
    std::optional<ScreenInfo> screen;
    try {
        screen = co_await tactora_.getScreenSize();
    } catch (const std::exception &e) {
        debugPrint(kPrefix + QStringLiteral("screen size unavailable: ") + QString::fromUtf8(e.what()));
    }
    if (!self) {
        co_return;
    }
    screen_ = screen;
    debugPrint(kPrefix + QStringLiteral("screen: %1x%2")
                             .arg(screen ? QString::number(screen->width) : QStringLiteral("null"),
                                  screen ? QString::number(screen->height) : QStringLiteral("null")));
}

void RemoteControlHandler::dispose() {
    // Forgetting the screen makes the next command fetch its size again.
    screen_.reset();
    flushWaiting();
}

void RemoteControlHandler::setEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    debugPrint(kPrefix +
               (enabled ? QStringLiteral("remote control enabled") : QStringLiteral("remote control disabled")));
    if (!enabled) {
        flushWaiting();
    }
}

// Everything that has not started goes; the running command finishes on its own.
void RemoteControlHandler::flushWaiting() {
    QList<std::shared_ptr<Ticket>> waiting;
    // Keeps any started ticket in place. At most the front one runs, so the queue is left with
    // just it.
    for (auto it = queue_.begin(); it != queue_.end();) {
        if ((*it)->started) {
            ++it;
        } else {
            waiting.append(*it);
            it = queue_.erase(it);
        }
    }
    if (waiting.isEmpty()) {
        return;
    }
    debugPrint(kPrefix + QStringLiteral("dropped %1 waiting command(s)").arg(waiting.size()));
    // Tickets are woken only after they leave the queue, so each resumed coroutine returns at once
    // without being counted in queue_.
    for (const auto &ticket : waiting) {
        ticket->flushed = true;
        ticket->wake();
    }
}

// The next command starts from the event loop, not inside the one that just ended,
// so a long run of commands that end at once cannot pile up on the stack.
void RemoteControlHandler::passTurn(const std::shared_ptr<Ticket> &ticket) {
    queue_.removeOne(ticket);
    // The first ticket is woken only if it has not already started.
    if (!queue_.isEmpty() && !queue_.first()->started) {
        std::shared_ptr<Ticket> next = queue_.first();
        QMetaObject::invokeMethod(
            this, [next] { next->wake(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<std::optional<GestureResult>> RemoteControlHandler::handleEvent(RemoteControlEvent event) {
    if (!enabled_) {
        drop(event, QStringLiteral("remote control is not enabled"));
        co_return std::nullopt;
    }
    // The check is made before appending. When 500 are waiting, one more is still taken, and the
    // limit bites at 501.
    if (queue_.size() > kMaxQueuedCommands) {
        drop(event, QStringLiteral("too many commands waiting"));
        co_return std::nullopt;
    }
    QPointer<RemoteControlHandler> self(this);
    auto ticket = std::make_shared<Ticket>();
    queue_.append(ticket);
    // A lone ticket has nothing ahead of it and runs straight away. A later one suspends until it
    // is woken.
    if (queue_.size() > 1) {
        co_await Ticket::Turn{*ticket};
    }
    // Reached both by tickets dropped while waiting and by those flushed in the destructor.
    if (ticket->flushed) {
        co_return std::nullopt;
    }
    ticket->started = true;
    std::optional<GestureResult> result;
    try {
        result = co_await execute(event);
    } catch (const std::exception &e) {
        debugPrint(kPrefix + QStringLiteral("%1 failed: %2").arg(event.logName(), QString::fromUtf8(e.what())));
    } catch (...) {
        debugPrint(kPrefix + QStringLiteral("%1 failed").arg(event.logName()));
    }
    // Once the handler is gone its queue has been emptied, so there is no turn to pass.
    if (self) {
        self->passTurn(ticket);
    }
    co_return result;
}

QCoro::Task<std::optional<GestureResult>> RemoteControlHandler::execute(const RemoteControlEvent &event) {
    QPointer<RemoteControlHandler> self(this);
    // The screen size is fetched on first need, or after dispose. If the fetch fails, screen_
    // stays empty, and only positional actions without an area source are refused.
    if (!screen_) {
        co_await initialize();
        if (!self) {
            co_return std::nullopt;
        }
    }
    // Checked again because the gate may have closed while the size was being fetched.
    if (!enabled_) {
        drop(event, QStringLiteral("remote control is not enabled"));
        co_return std::nullopt;
    }
    const RemoteControlAction *action = findRemoteControlAction(event.action);
    if (action == nullptr) {
        debugPrint(kPrefix + QStringLiteral("unknown action: ") + event.action);
        co_return std::nullopt;
    }
    // The whole screen is the default area. With no screen known it is 0x0, which only
    // non-positional actions accept.
    QRectF area(0.0, 0.0, screen_ ? screen_->width : 0.0, screen_ ? screen_->height : 0.0);
    // An area source, when set, decides alone for positional actions. The screen size then only
    // matters for non-positional ones.
    if (action->positional && areaSource_) {
        const std::optional<QRectF> shared = areaSource_();
        if (!shared || !(shared->width() > 0.0 && shared->height() > 0.0)) {
            drop(event, QStringLiteral("nothing is shared to point at"));
            co_return std::nullopt;
        }
        area = *shared;
    } else if (action->positional && !usableScreen(screen_)) {
        drop(event, QStringLiteral("the screen size is unknown"));
        co_return std::nullopt;
    }
    const CommandReader command(event.params, area.width(), area.height(), area.x(), area.y());
    try {
        // Only refusals are caught here. Any other error reaches handleEvent, which logs it and
        // still passes the turn.
        co_return co_await action->run(tactora_, command);
    } catch (const CommandRefused &refused) {
        drop(event, refused.reason());
    }
    co_return std::nullopt;
}
