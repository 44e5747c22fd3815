#include "blocs/voip/voip_cubit.h"

#include "blocs/call/call_cubit.h"
#include "blocs/voip/connectivity_watch.h"
#include "core/hydrated_storage.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "models/call/get_call_status.h"
#include "debug_print.h"

#include <QPointer>

#include <type_traits>

namespace {

// Only phases and uuids reach the log: the call record also holds the gateway secrets.
void log(const QString &message) {
    debugPrint(QStringLiteral("[VoipCubit] ") + message);
}

}  // namespace

VoipCubit::VoipCubit(QObject *parent) : VoipCubit(Services{}, parent) {}

VoipCubit::VoipCubit(Services services, QObject *parent)
    : HydratedCubit<VoipState>(kStorageKey, VoipState{}, parent), services_(std::move(services)) {
    hydrate();
}

VoipCubit::~VoipCubit() = default;

QCoro::Task<bool> VoipCubit::isCallFinished(QString uuid) {
    if (!services_.callStatus) {
        co_return false;
    }
    QPointer<VoipCubit> self(this);
    LoggerRepository *logger = services_.logger;
    const CallStatusQuery query = services_.callStatus;
    QString failure;
    try {
        const GetCallStatus status = GetCallStatus::fromJson(co_await query(uuid));
        if (logger != nullptr) {
            logger->debug(QStringLiteral("🟢 isCallFinished check for ") + uuid + QStringLiteral(" status: ") +
                          status.callStatus.value_or(QStringLiteral("null")));
        }
        co_return status.isFinal();
    } catch (const UnauthorizedException &e) {
        failure = QStringLiteral("Unauthorized in isCallFinished (not logging out): ") + QString::fromUtf8(e.what());
    } catch (const RefreshTokenExpiredException &e) {
        failure = QStringLiteral("Token expired in isCallFinished (not logging out): ") + QString::fromUtf8(e.what());
    } catch (const NetworkRefreshException &e) {
        failure = QStringLiteral("Network error in isCallFinished (not logging out): ") + QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        failure = QStringLiteral("isCallFinished error: ") + QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("isCallFinished error: unknown error");
    }
    if (logger != nullptr) {
        logger->error(failure, std::nullopt, std::nullopt, QStringLiteral("isCallFinished"));
    }
    co_return false;
}

QCoro::Task<void> VoipCubit::initConectivity() {
    if (!services_.connectivity) {
        co_return;
    }
    if (connectivityWatch_ == nullptr) {
        LoggerRepository *logger = services_.logger;
        const auto info = [logger](const QString &message) {
            if (logger != nullptr) {
                logger->info(message);
            }
        };
        const auto error = [logger](const QString &message) {
            if (logger != nullptr) {
                logger->error(message);
            }
        };
        connectivityWatch_ = new ConnectivityWatch(
            services_.connectivity, [this](bool hasCallTransport) { onConnectivityChanged(hasCallTransport); }, info,
            error, this);
    }
    co_await connectivityWatch_->start();
}

void VoipCubit::disposeConectivity() {
    if (connectivityWatch_ != nullptr) {
        connectivityWatch_->stop();
    }
}

void VoipCubit::onConnectivityChanged(bool hasCallTransport) {
    if (services_.callCubit != nullptr) {
        CallCubit &calls = *services_.callCubit;
        calls.emit(calls.state().with([](CallState &s) { s.audioBridgeConnected = false; }));
    }
    if (hasCallTransport) {
        // This engine holds no voice connection, so there is nothing to rebuild.
        log(QStringLiteral("reconnectCallFromScratch: no accepted call; nothing to rebuild"));
    }
}

std::optional<VoipState> VoipCubit::fromJson(const QJsonObject &) const {
    log(QStringLiteral("fromJson — coerce to idle (call state rebuilt from CallEventQueue)"));
    return VoipState{};
}

QCoro::Task<void> VoipCubit::clearStorage() {
    if (HydratedStorage *storage = HydratedStorage::instance()) {
        co_await storage->remove(kStorageKey);
    }
}

void VoipCubit::add(const VoipEvent &event) {
    log(QStringLiteral("event ") + QString::fromLatin1(voipEventName(event)) + QStringLiteral(" callState=") +
        state().callState.toString());
    std::visit(
        [this](const auto &e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, VoipEvents::IncomingCall>) {
                onIncomingCall(e);
            } else if constexpr (std::is_same_v<E, VoipEvents::AcceptCall>) {
                onAcceptCall();
            } else if constexpr (std::is_same_v<E, VoipEvents::RejectCall>) {
                onRejectCall();
            } else if constexpr (std::is_same_v<E, VoipEvents::CallConnected>) {
                onCallConnected();
            } else {
                onCallEnded();
            }
        },
        event);
}

void VoipCubit::onIncomingCall(const VoipEvents::IncomingCall &event) {
    const std::optional<AppCallData> live = state().callState.liveCall();
    if (live && live->uuid == event.callData.uuid) {
        log(QStringLiteral("Duplicate incoming call ignored"));
        return;
    }
    if (live) {
        log(QStringLiteral("Incoming call ") + event.callData.uuid + QStringLiteral(" ignored; live call ") +
            live->uuid + QStringLiteral(" is already active"));
        return;
    }
    emit({VoipCallState::ringing(event.callData.withCallStatus(CallStatus::ringing))});
}

void VoipCubit::onAcceptCall() {
    const VoipCallState &phase = state().callState;
    if (phase.phase() != VoipCallState::Phase::ringing) {
        log(QStringLiteral("accept ignored: not ringing"));
        return;
    }
    emit({VoipCallState::connecting(phase.call()->withCallStatus(CallStatus::connecting))});
}

void VoipCubit::onRejectCall() {
    if (!state().callState.liveCall()) {
        log(QStringLiteral("reject ignored: no live call"));
        return;
    }
    emit({VoipCallState::idle()});
}

void VoipCubit::onCallConnected() {
    const VoipCallState &phase = state().callState;
    if (phase.phase() != VoipCallState::Phase::connecting) {
        return;
    }
    emit({VoipCallState::inCall(phase.call()->withCallStatus(CallStatus::connected))});
}

void VoipCubit::onCallEnded() {
    const std::optional<AppCallData> live = state().callState.liveCall();
    if (!live) {
        log(QStringLiteral("Call ended ignored: no active call"));
        return;
    }
    emit({VoipCallState::ended(*live)});
    emit({VoipCallState::idle()});
    log(QStringLiteral("Call ended → idle"));
}
