#include "screens/call/call_in_app_routing.h"

#include <QPointer>

#include "blocs/call/call_cubit.h"
#include "core/detached.h"

namespace {

const QString kCall = QStringLiteral("/call");
const QString kChats = QStringLiteral("/chats");

}  // namespace

CallInAppRouting::CallInAppRouting(Services services, QWidget *parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("callInAppRouting"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (services_.calls == nullptr) {
        return;
    }
    connect(services_.calls, &CubitBase::stateChanged, this, [this] {
        const CallState state = services_.calls->state();
        Detached::run(handleInAppCallStateNavigation(state), QStringLiteral("[CallInAppRouting] navigation"));
        resetShowCallScreenOnCallHangup(state);
    });
}

QCoro::Task<void> CallInAppRouting::handleInAppCallStateNavigation(CallState state) {
    QPointer<CallInAppRouting> self(this);
    const CallNavigation &navigation = services_.navigation;
    if (!state.ongoingCall) {
        if (signedIn() && navigation.path() == kCall) {
            navigation.goTo(kChats);
        }
        Q_EMIT handled();
        co_return;
    }
    const AppCallData call = *state.ongoingCall;
    const CallStatus status = call.callStatus;
    if (signedIn() && (status == CallStatus::ended || status == CallStatus::rejected) && navigation.path() == kCall) {
        navigation.goTo(kChats);
    }
    bool finished = false;
    if (services_.isCallFinished) {
        finished = co_await services_.isCallFinished(call.uuid);
    }
    if (!self) {
        co_return;
    }
    const bool away = services_.navigation.path() != kCall;
    const bool bringsForward =
        signedIn() && !finished && away &&
        ((!state.showCallScreen && (status == CallStatus::ringing || status == CallStatus::connecting)) ||
         (state.showCallScreen &&
          (status == CallStatus::ringing || status == CallStatus::connecting || status == CallStatus::connected)));
    if (bringsForward) {
        services_.calls->canShowCallScreen(true);
        if (services_.bringCallForward) {
            co_await services_.bringCallForward();
        }
    }
    if (self) {
        Q_EMIT handled();
    }
}

void CallInAppRouting::resetShowCallScreenOnCallHangup(const CallState &state) {
    if (!signedIn() || state.showCallScreen || !state.ongoingCall) {
        return;
    }
    const CallStatus status = state.ongoingCall->callStatus;
    if ((status == CallStatus::ended || status == CallStatus::rejected) && services_.navigation.path() != kCall) {
        services_.calls->canShowCallScreen(true);
    }
}
