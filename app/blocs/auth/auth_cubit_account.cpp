#include <QPointer>

#include "blocs/auth/auth_cubit.h"
#include "data/api/api_exceptions.h"
#include "data/api/auth_repository.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"
#include "models/chat/chat_json.h"

// The account operations besides sign-in and sign-out: e-mail verification,
// registration, password reset, account deletion and the profile picture.
//
// GCC 12 destroys a lambda with captures twice when it is built inside a co_await
// expression: each guarded call is built in a statement of its own, and its lambda
// captures only references to values of this frame.

QCoro::Task<QJsonValue> AuthCubit::verifyCode(qint64 code) {
    QPointer<AuthCubit> self(this);
    AuthRepository &repository = services_.authRepository;
    // The facade has already unwrapped the envelope: its result is the reply's payload.
    auto call = guardApiCall([&repository, code] { return repository.verifyCode(code); },
                             ::tr(QStringLiteral("authVerifyCodeFailed")));
    QJsonValue data = co_await std::move(call);
    if (self) {
        emit(state().with([](AuthState &s) { s.isEmailVerified = true; }));
    }
    co_return data;
}

QCoro::Task<QJsonValue> AuthCubit::requestVerificationCode() {
    AuthRepository &repository = services_.authRepository;
    auto call = guardApiCall([&repository] { return repository.requestVerificationCode(); },
                             ::tr(QStringLiteral("authSendVerificationCodeFailed")));
    co_return co_await std::move(call);
}

QCoro::Task<QJsonValue> AuthCubit::registerAccount(QString activationCode, QString password) {
    AuthRepository &repository = services_.authRepository;
    auto call = guardApiCall(
        [&repository, &activationCode, &password] { return repository.registerAccount(activationCode, password); });
    co_return co_await std::move(call);
}

QCoro::Task<QJsonValue> AuthCubit::requestPasswordReset(QString email) {
    AuthRepository &repository = services_.authRepository;
    auto call = guardApiCall([&repository, &email] { return repository.requestPasswordReset(email); },
                             ::tr(QStringLiteral("authResetPasswordFailed")));
    co_return co_await std::move(call);
}

QCoro::Task<QJsonValue> AuthCubit::resetPassword(QString email, QString newPassword, QString passwordResetCode) {
    AuthRepository &repository = services_.authRepository;
    auto call =
        guardApiCall([&repository, &email, &newPassword,
                      &passwordResetCode] { return repository.resetPassword(email, newPassword, passwordResetCode); },
                     ::tr(QStringLiteral("authResetPasswordFailed")));
    co_return co_await std::move(call);
}

QCoro::Task<void> AuthCubit::deleteAccount() {
    QPointer<AuthCubit> self(this);
    AuthRepository &repository = services_.authRepository;
    UiNotificationCubit &notifications = uiNotificationCubit();
    auto call = guardApiCall([&repository] { return repository.deleteAccount(); },
                             ::tr(QStringLiteral("authDeleteAccountFailed")));
    co_await std::move(call);
    if (!self) {
        co_return;
    }
    // The account is gone: its remembered e-mail and password mean nothing any more, and
    // are forgotten before the sign-in page could offer them.
    co_await logout(false);
    if (!self) {
        co_return;
    }
    forgetSavedPassword();
    co_await forgetSavedEmail();
    if (self && hooks_.showSignIn) {
        hooks_.showSignIn();
    }
    notifications.notify(QStringLiteral("success"), ::tr(QStringLiteral("accountDeletedNotification")));
}

QCoro::Task<void> AuthCubit::updateProfilePicture(QByteArray jpegBytes) {
    LoggerRepository &logger = services_.logger;
    auto call = guardApiCall([this, &jpegBytes] { return updateProfilePictureSteps(jpegBytes); },
                             ::tr(QStringLiteral("authUpdateProfilePictureFailed")),
                             [&logger](const std::exception_ptr &error) {
                                 logger.error(QStringLiteral("Error updating profile picture: ") + describeError(error),
                                              describeError(error));
                             });
    co_await std::move(call);
}

QCoro::Task<void> AuthCubit::updateProfilePictureSteps(QByteArray jpegBytes) {
    QPointer<AuthCubit> self(this);
    UiNotificationCubit &notifications = uiNotificationCubit();
    const QJsonValue reply = co_await services_.authRepository.updateClientProfilePicture(std::move(jpegBytes));
    notifications.notify(QStringLiteral("success"), ::tr(QStringLiteral("profilePictureUpdated")));
    if (!self) {
        co_return;
    }
    if (const std::optional<ProfilePicturePayload> picture = profilePictureFromUpdateResponse(reply)) {
        emit(state().with([&](AuthState &s) { s.profilePicture = *picture; }));
        co_return;
    }
    co_await getClient();
}

std::optional<ProfilePicturePayload> AuthCubit::profilePictureFromUpdateResponse(const QJsonValue &reply) {
    if (!reply.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = reply.toObject();
    const QJsonValue nested = object.value(QStringLiteral("profilePicture"));
    if (nested.isObject()) {
        try {
            return ProfilePicturePayload::fromJson(nested.toObject());
        } catch (const ChatRecordError &) {
            // Not a payload: try the reply itself.
        }
    }
    try {
        return ProfilePicturePayload::fromJson(object);
    } catch (const ChatRecordError &) {
        return std::nullopt;
    }
}
