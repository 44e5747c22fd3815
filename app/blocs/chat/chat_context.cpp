/*
 * Runs backend calls for the chat engine so that session failures are handled in one place.
 * guardedCall awaits a call, and when it throws, asks handleGuardedFailure whether the error is
 * one it logs and absorbs. Absorbed failures become an empty result; all others are rethrown to
 * the caller.
 */
#include "blocs/chat/chat_context.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

template <typename T>
QCoro::Task<std::optional<T>> ChatContext::guardedCall(QCoro::Task<T> call) {
    const QPointer<CubitBase> holder(&holder_);  // the context lives as long as its holder
    // The exception is kept here and handled after the try block because a coroutine cannot
    // co_await inside a catch handler.
    std::exception_ptr failure;
    try {
        co_return co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!holder) {
        std::rethrow_exception(failure);
    }
    const bool handled = co_await handleGuardedFailure(failure);
    if (handled) {
        co_return std::nullopt;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<bool> ChatContext::handleGuardedFailure(std::exception_ptr error) {
    const ApiException *api = asApiException(error);
    const QString text = describeError(error);
    // A null api pointer makes every cast below null, so an error that is not an ApiException
    // matches no branch, returns false and is rethrown by guardedCall.
    if (dynamic_cast<const RefreshTokenExpiredException *>(api) != nullptr) {
        services_.logger.error(QStringLiteral("Chat: refresh token expired (server rejected): ") + text);
        co_await services_.session.logout();
        co_return true;
    }
    if (dynamic_cast<const NetworkRefreshException *>(api) != nullptr) {
        services_.logger.error(QStringLiteral("Chat: network error during token refresh (not logging out): ") + text);
        co_return true;
    }
    if (dynamic_cast<const UnauthorizedException *>(api) != nullptr) {
        services_.logger.error(QStringLiteral("Chat: 401 unauthorized (not confirmed expiry, not logging out): ") +
                               text);
        co_return true;
    }
    co_return false;
}

// The instantiations the parts of the engine use.
template QCoro::Task<std::optional<QJsonValue>> ChatContext::guardedCall(QCoro::Task<QJsonValue>);
template QCoro::Task<std::optional<QString>> ChatContext::guardedCall(QCoro::Task<QString>);
template QCoro::Task<std::optional<QList<QJsonObject>>> ChatContext::guardedCall(QCoro::Task<QList<QJsonObject>>);
// The nested optional keeps two cases apart: the outer one is empty after a handled failure, the
// inner one when the call itself returned no object.
template QCoro::Task<std::optional<std::optional<QJsonObject>>> ChatContext::guardedCall(
    QCoro::Task<std::optional<QJsonObject>>);
template QCoro::Task<std::optional<QJsonArray>> ChatContext::guardedCall(QCoro::Task<QJsonArray>);
