#include "blocs/call/call_cubit.h"

#include "core/hydrated_storage.h"
#include "data/api/api_exceptions.h"
#include "data/api/auth_repository.h"
#include "data/api/error_mapping.h"
#include "data/logger/logger_repository.h"
#include "models/chat/chat_json.h"

CallCubit::CallCubit(AuthRepository &authRepository, LoggerRepository &logger, DeviceIdProvider deviceId,
                     QObject *parent)
    : HydratedCubit<CallState>(kStorageKey, CallState{}, parent),
      authRepository_(authRepository),
      logger_(logger),
      deviceId_(std::move(deviceId)) {
    hydrate();
}

std::optional<CallState> CallCubit::fromJson(const QJsonObject &json) const {
    try {
        return CallState::fromJson(json);
    } catch (const ChatRecordError &error) {
        logger_.warning(QStringLiteral("[CallCubit] unreadable stored state: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

void CallCubit::canShowCallScreen(bool value) {
    emit(state().withShowCallScreen(value));
}

QCoro::Task<bool> CallCubit::acceptCall() {
    if (!state().ongoingCall) {
        co_return false;
    }
    const QString uuid = state().ongoingCall->uuid;
    LoggerRepository &logger = logger_;
    AuthRepository &repository = authRepository_;
    const QString deviceId = co_await deviceId_();
    std::exception_ptr failure;
    try {
        co_await repository.acceptCall(uuid, deviceId);
        co_return true;
    } catch (const ApiException &) {
        failure = std::current_exception();
    }
    const ApiException &error = *asApiException(failure);
    const QString text = serverMessageOf(error.response()).value_or(error.message().value_or(QString()));
    if (text.contains(QStringLiteral("final state")) || text.contains(QStringLiteral("cannot be accepted"))) {
        logger.warning(QStringLiteral("acceptCall skipped for ") + uuid + QStringLiteral(": ") + text);
        co_return false;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> CallCubit::clearStorage() {
    if (HydratedStorage *storage = HydratedStorage::instance()) {
        co_await storage->remove(kStorageKey);
    }
}
