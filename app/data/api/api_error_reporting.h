#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include "data/api/api_exceptions.h"

// Turning the HTTP client's errors into one short user text, posted as an "error"
// notification. A notifier is anything with `notify(type, message)`, as the
// UI-notification cubit has.

namespace ApiErrorText {
inline const QString timeout = QStringLiteral("Request timed out. Please try again.");
inline const QString noNetwork = QStringLiteral("No internet connection. Check your network and try again.");
inline const QString generic = QStringLiteral("Something went wrong. Please try again.");
// The machine is online but nothing answers at the service's address.
inline const QString serviceUnreachable =
    QStringLiteral("The service cannot be reached. Check that it is running and try again.");
}  // namespace ApiErrorText

// Time-out text, the unreachable-service text (connection refused), no-network text,
// the error's own message (the server's "message"),
// or else the fallback, or else the generic text.
QString userMessageForApiError(const std::exception_ptr &error, const std::optional<QString> &fallback);

// True for time-outs and network failures: the transport problems worth telling the
// user about even where a failure is otherwise handled quietly.
bool isUserNotifiableTransportError(const std::exception_ptr &error);

// A request cancelled by sign-out or shutdown tells the user nothing.
template <typename Notifier>
void notifyApiError(Notifier &cubit, const std::exception_ptr &error, const std::optional<QString> &fallback) {
    if (isCancelledApiError(error)) {
        return;
    }
    QString text = userMessageForApiError(error, fallback);
    if (text.isEmpty()) {
        text = ApiErrorText::generic;
    }
    cubit.notify(QStringLiteral("error"), text);
}

using ApiErrorCallback = std::function<void(const std::exception_ptr &error)>;

namespace ApiErrorReportingDetail {
template <typename>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};
}  // namespace ApiErrorReportingDetail

// Awaits call(); on failure runs onError (when given), notifies, and rethrows the same
// error: the caller still sees it after the user was told.
template <typename Call, typename Notifier, typename TaskType = std::invoke_result_t<Call &>>
TaskType runGuardedApiCall(Call call, std::optional<QString> fallback, Notifier &cubit, ApiErrorCallback onError = {}) {
    using T = typename ApiErrorReportingDetail::TaskValue<TaskType>::type;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await call();
            co_return;
        } else {
            co_return co_await call();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (onError) {
        onError(failure);
    }
    notifyApiError(cubit, failure, fallback);
    std::rethrow_exception(failure);
}

// For state holders that report their backend failures to the user.
template <typename Notifier>
class ApiErrorNotificationMixin {
protected:
    explicit ApiErrorNotificationMixin(Notifier &uiNotificationCubit) : uiNotificationCubit_(&uiNotificationCubit) {}

    Notifier &uiNotificationCubit() const { return *uiNotificationCubit_; }

    template <typename Call>
    auto guardApiCall(Call call, std::optional<QString> fallback = std::nullopt, ApiErrorCallback onError = {}) {
        return runGuardedApiCall(std::move(call), std::move(fallback), *uiNotificationCubit_, std::move(onError));
    }

    void notifyError(const std::exception_ptr &error) { notifyApiError(*uiNotificationCubit_, error, std::nullopt); }

private:
    Notifier *uiNotificationCubit_;
};
