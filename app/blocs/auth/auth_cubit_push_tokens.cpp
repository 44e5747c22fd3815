#include <QPointer>

#include "blocs/auth/auth_cubit.h"
#include "data/api/api_exceptions.h"
#include "data/api/auth_repository.h"
#include "data/logger/logger_repository.h"
#include "data/push/push_token_reconciliation.h"

// Reconciling this device's reachability tokens with the backend's list.

namespace {

namespace Reconcile = PushTokenReconciliation;

QList<QJsonObject> toJsonList(const QList<PushMessageToken> &tokens) {
    QList<QJsonObject> objects;
    objects.reserve(tokens.size());
    for (const PushMessageToken &token : tokens) {
        objects.append(token.toJson());
    }
    return objects;
}

QList<PushMessageToken> withoutDeviceIds(QList<PushMessageToken> tokens) {
    for (PushMessageToken &token : tokens) {
        token.deviceId.reset();
    }
    return tokens;
}

// The status of a backend refusal (400 or above) carried by an HTTP client error.
std::optional<int> refusalStatus(const std::exception_ptr &error) {
    const ApiException *api = asApiException(error);
    if (api == nullptr || !api->response() || api->response()->statusCode < 400) {
        return std::nullopt;
    }
    return api->response()->statusCode;
}

QString typeList(const QList<PushMessageToken> &tokens) {
    QStringList types;
    for (const PushMessageToken &token : tokens) {
        types.append(token.type);
    }
    return QLatin1Char('[') + types.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

bool AuthCubit::tokenPresentOnServer(const PushMessageToken &token, const QList<PushMessageToken> &serverTokens) {
    return Reconcile::presentOnServer(token, serverTokens);
}

QCoro::Task<QList<PushMessageToken>> AuthCubit::getPushMessageTokens() {
    const QList<QJsonObject> objects = co_await services_.authRepository.getPushMessageTokens();
    QList<PushMessageToken> tokens;
    tokens.reserve(objects.size());
    for (const QJsonObject &object : objects) {
        tokens.append(PushMessageToken::fromJson(object));
    }
    co_return tokens;
}

QCoro::Task<QList<PushMessageToken>> AuthCubit::syncPushMessageTokens(QList<PushMessageToken> localTokens) {
    // Held until this run ends, however it ends; the next caller waits for it.
    SerialGate::Pass pass = co_await SerialGate::enter(pushTokenSyncChain_);
    QList<PushMessageToken> result = co_await syncPushMessageTokensLocked(std::move(localTokens));
    co_return result;
}

// A list read in one session never lands in the state of another.
void AuthCubit::keepReconciledTokens(quint64 epoch, const QList<PushMessageToken> &tokens) {
    if (epoch == sessionEpoch_) {
        emit(state().with([&](AuthState &s) { s.localPushMessageTokens = tokens; }));
    }
}

QCoro::Task<QList<PushMessageToken>> AuthCubit::syncPushMessageTokensLocked(QList<PushMessageToken> localTokens) {
    QPointer<AuthCubit> self(this);
    LoggerRepository &logger = services_.logger;
    const quint64 epoch = sessionEpoch_;

    const QList<PushMessageToken> server = co_await getPushMessageTokens();
    if (!self) {
        co_return server;
    }
    const QList<PushMessageToken> merged = Reconcile::merge(server, localTokens);
    if (Reconcile::listsEqual(server, merged)) {
        logger.debug(QStringLiteral("syncPushMessageTokens: no change vs. server (%1 tokens), skipping POST")
                         .arg(merged.size()));
        keepReconciledTokens(epoch, merged);
        co_return merged;
    }

    co_await postPushMessageTokensWithDeviceIdFallback(localTokens);
    if (!self) {
        co_return QList<PushMessageToken>();
    }
    const QList<PushMessageToken> after = co_await getPushMessageTokens();
    if (!self) {
        co_return after;
    }
    keepReconciledTokens(epoch, after);
    for (const PushMessageToken &token : localTokens) {
        if (!Reconcile::presentOnServer(token, after)) {
            logger.warning(QStringLiteral("syncPushMessageTokens: ") + token.type +
                           QStringLiteral(" missing from server after upsert (token=…") +
                           Reconcile::logTail(token.token) + QStringLiteral(")"));
        }
    }
    logger.info(QStringLiteral("syncPushMessageTokens: upserted %1 token(s); server now has %2; types=")
                    .arg(localTokens.size())
                    .arg(after.size()) +
                typeList(localTokens));
    co_return after;
}

QCoro::Task<void> AuthCubit::postPushMessageTokensWithDeviceIdFallback(QList<PushMessageToken> tokens) {
    if (tokens.isEmpty()) {
        co_await services_.authRepository.setPushMessageTokens(QList<QJsonObject>());
        co_return;
    }
    for (const QList<PushMessageToken> &chunk : Reconcile::chunks(tokens)) {
        co_await postPushMessageTokensChunk(chunk);
    }
    co_await getPushMessageTokens();  // as the backend sees it now; the caller reads it again
}

QCoro::Task<void> AuthCubit::postPushMessageTokensChunk(QList<PushMessageToken> chunk) {
    AuthRepository &repository = services_.authRepository;
    std::exception_ptr failure;
    try {
        co_await repository.setPushMessageTokens(toJsonList(chunk));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<int> status = refusalStatus(failure);
    const bool carriesDeviceIds = std::any_of(chunk.cbegin(), chunk.cend(),
                                              [](const PushMessageToken &token) { return token.deviceId.has_value(); });
    if (!status || !carriesDeviceIds) {
        std::rethrow_exception(failure);
    }
    services_.logger.warning(QStringLiteral("syncPushMessageTokens: backend rejected deviceId token metadata "
                                            "(status=%1); retrying without deviceId for compatibility")
                                 .arg(*status));
    co_await repository.setPushMessageTokens(toJsonList(withoutDeviceIds(chunk)));
}
