#include "screens/call/call_desktop_view.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/voip_cubit.h"
#include "core/detached.h"
#include "screens/call/call_panels.h"
#include "ui/call/caller_avatar.h"
#include "ui/common/repaint_scheduler.h"

CallDesktopView::CallDesktopView(Services services, QWidget *parent) : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("callDesktopView"));
    setAutoFillBackground(false);
    QPalette light = palette();
    light.setColor(QPalette::WindowText, Qt::white);
    setPalette(light);

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    empty_ = new QWidget(this);
    placeholder_ = new NoCallPlaceholder(this);
    ringing_ = new RingingPanel(this);
    connecting_ = new ConnectingPanel(this);
    connected_ = new ConnectedPanel(this, services_.clock);
    connected_->setEngine(services_.engine);
    for (QWidget *panel : {empty_, static_cast<QWidget *>(placeholder_), static_cast<QWidget *>(ringing_),
                           static_cast<QWidget *>(connecting_), static_cast<QWidget *>(connected_)}) {
        stack_->addWidget(panel);
    }
    if (services_.buildRouting) {
        if (QWidget *routing = services_.buildRouting(this)) {
            routing->setParent(this);  // invisible; lives with the page
            routing->hide();
        }
    }

    connect(ringing_, &RingingPanel::declineClicked, this, &CallDesktopView::onDecline);
    connect(ringing_, &RingingPanel::acceptClicked, this, &CallDesktopView::onAccept);
    connect(connected_, &ConnectedPanel::backClicked, this, &CallDesktopView::onBack);
    connect(connected_, &ConnectedPanel::muteClicked, this, &CallDesktopView::onMute);
    connect(connected_, &ConnectedPanel::shareClicked, this, &CallDesktopView::onShare);
    connect(connected_, &ConnectedPanel::endClicked, this, &CallDesktopView::onEnd);
    (new RepaintScheduler(this, [this] { refreshNow(); }))->follow(services_.calls);
    refreshNow();
}

QWidget *CallDesktopView::currentPanel() const {
    return stack_->currentWidget();
}

void CallDesktopView::refreshNow() {
    const CallState state = services_.calls != nullptr ? services_.calls->state() : CallState{};
    if (!state.ongoingCall) {
        stack_->setCurrentWidget(placeholder_);
        return;
    }
    for (CallerAvatar *avatar : {ringing_->avatar(), connecting_->avatar(), connected_->avatar()}) {
        avatar->setConversation(services_.chat, state.ongoingCall->conversationId);
    }
    switch (state.ongoingCall->callStatus) {
        case CallStatus::ringing:
            ringing_->show(state);
            stack_->setCurrentWidget(ringing_);
            break;
        case CallStatus::connecting:
            connecting_->show(state);
            stack_->setCurrentWidget(connecting_);
            break;
        case CallStatus::connected:
        case CallStatus::disconnecting:
            connected_->show(state);
            stack_->setCurrentWidget(connected_);
            break;
        default:
            connected_->show(state);  // stops the counter
            stack_->setCurrentWidget(empty_);
            break;
    }
}

void CallDesktopView::paintEvent(QPaintEvent *) {
    // The call screen is dark in both themes, so its white text reads the same.
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0x1E, 0x2A, 0x38));
    gradient.setColorAt(1, QColor(0x0E, 0x14, 0x1A));
    painter.fillRect(rect(), gradient);
}

void CallDesktopView::onDecline() {
    if (services_.engine == nullptr) {
        return;
    }
    services_.engine->add(VoipEvents::RejectCall{services_.engine->state().isLocal(), true});
    services_.navigation.goTo(QStringLiteral("/chats"));
}

void CallDesktopView::onAccept() {
    if (services_.engine != nullptr) {
        services_.engine->add(VoipEvents::AcceptCall{});
    }
}

void CallDesktopView::onBack() {
    if (services_.calls != nullptr) {
        services_.calls->canShowCallScreen(false);  // the call continues; do not pull back
    }
    services_.navigation.goTo(QStringLiteral("/chats"));
}

void CallDesktopView::onMute() {
    if (services_.engine == nullptr || services_.calls == nullptr || !services_.calls->state().ongoingCall) {
        return;
    }
    const CallState state = services_.calls->state();
    Detached::run(services_.engine->muteCall(state.ongoingCall->uuid, !state.muted), QStringLiteral("[CallView] mute"));
}

void CallDesktopView::onShare() {
    if (services_.engine != nullptr) {
        Detached::run(services_.engine->toggleScreenSharing(), QStringLiteral("[CallView] share"));
    }
}

void CallDesktopView::onEnd() {
    if (services_.engine != nullptr) {
        services_.engine->add(VoipEvents::CallEnded{false, true});
    }
    services_.navigation.goTo(QStringLiteral("/chats"));
}
