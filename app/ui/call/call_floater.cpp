/*
 * Makes a page widget fill this widget and lays a FloatingCallBubble on top, shown only while the
 * call state holds a connected call. The bubble's menu actions forward to the injected services,
 * and each does nothing when the service it needs is absent. A RepaintScheduler following the call
 * cubit calls refreshNow, which rereads the state and then updates or hides the bubble.
 */
#include "ui/call/call_floater.h"

#include "blocs/call/call_cubit.h"
#include "blocs/voip/voip_cubit.h"
#include "core/detached.h"
#include "localization/localizations.h"
#include "ui/call/floating_call_bubble.h"
#include "ui/common/repaint_scheduler.h"

CallFloater::CallFloater(QWidget *child, Services services, QWidget *parent)
    : QWidget(parent), child_(child), services_(std::move(services)) {
    setObjectName(QStringLiteral("callFloater"));
    child_->setParent(this);
    setFocusProxy(child_);  // whoever gives the page the keyboard means the page under the bubble
    FloatingCallBubble::Actions actions;
    actions.goToCall = [this] {
        if (services_.goToCall) {
            services_.goToCall();
        }
    };
    actions.mute = [this] {
        // The mute request asks for the opposite of the current muted flag, taken from the same
        // state snapshot as the call's uuid.
        if (services_.engine == nullptr || services_.calls == nullptr || !services_.calls->state().ongoingCall) {
            return;
        }
        const CallState state = services_.calls->state();
        Detached::run(services_.engine->muteCall(state.ongoingCall->uuid, !state.muted),
                      QStringLiteral("[CallFloater] mute"));
    };
    actions.end = [this] {
        if (services_.engine != nullptr) {
            services_.engine->add(VoipEvents::CallEnded{services_.engine->state().isLocal(), true});
        }
    };
    actions.share = [this] {
        if (services_.engine != nullptr) {
            Detached::run(services_.engine->toggleScreenSharing(), QStringLiteral("[CallFloater] share"));
        }
    };
    bubble_ = new FloatingCallBubble(std::move(actions), this);
    (new RepaintScheduler(this, [this] { refreshNow(); }))->follow(services_.calls);
    refreshNow();
}

void CallFloater::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only the page follows the floater's size; the bubble keeps the position it was dragged to.
    child_->setGeometry(rect());
}

void CallFloater::refreshNow() {
    const CallState state = services_.calls != nullptr ? services_.calls->state() : CallState{};
    const bool connected = state.ongoingCall && state.ongoingCall->callStatus == CallStatus::connected;
    if (!connected) {
        // Collapsing first also hides the menu, which is a separate child of the floater and would
        // otherwise stay open after the call ends.
        bubble_->setExpanded(false);
        bubble_->hide();
        return;
    }
    const QString name = state.ongoingCall->caller_name.value_or(QString()).trimmed();
    // A missing or blank caller name falls back to the localized "caller" text.
    bubble_->setCall(name.isEmpty() ? t(this, QStringLiteral("caller")) : name, state.muted,
                     state.ongoingCall->isScreenSharing);
    bubble_->show();
    // Raised so the bubble stays above the page, which is also a child of the floater.
    bubble_->raise();
}
