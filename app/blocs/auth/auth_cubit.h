#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "blocs/auth/auth_state.h"
#include "blocs/auth/auth_token_store.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "core/hydrated_cubit.h"
#include "core/serial_gate.h"
#include "data/api/api_error_reporting.h"
#include "models/auth/get_client_response.h"
#include "models/auth/login_response.h"

class AuthRepository;
class LoggerRepository;
class SecureValues;

struct AuthCubitTiming {
    std::chrono::milliseconds silentLoginCap{5000};  // the silent re-login's wait for "/login"
};

// The client's sign-in state and every account operation. The state is persisted under
// "AuthCubit" without its tokens: those live in the secure store (AuthTokenStore), which
// start-up loads before this holder is first built. Failed account requests are shown
// to the user once through the UI notifications and then reach the caller.
class AuthCubit : public HydratedCubit<AuthState>, private ApiErrorNotificationMixin<UiNotificationCubit> {
    Q_OBJECT
public:
    static inline const QString kStorageKey = QStringLiteral("AuthCubit");

    struct Services {
        AuthRepository &authRepository;
        LoggerRepository &logger;
        UiNotificationCubit &uiNotificationCubit;
        AuthTokenStore &tokenStore;
        SecureValues &secureStore;  // the remembered credentials
    };
    using Timing = AuthCubitTiming;
    // What sign-out does beyond this state; set by the registry. Either may be empty.
    struct SignOutHooks {
        std::function<QCoro::Task<void>()> endCallState;  // ends and forgets the call state
        std::function<void()> showSignIn;                 // the sign-in page, unless it is shown
    };

    explicit AuthCubit(Services services, Timing timing = {}, QObject *parent = nullptr);

    void setSignOutHooks(SignOutHooks hooks) { hooks_ = std::move(hooks); }

    // The saved session, when the keyring answered only after this holder was built (it
    // asked the user something meanwhile). The sign-in page takes it if nothing was typed.
    bool hasLateSession() const { return lateSession_.has_value(); }
    // Goes on with it; false when there is none or a sign-in or sign-out came first.
    bool restoreLateSession();
    // Leaves it and removes its tokens from the secure store.
    void discardLateSession();

    // Bumped by every sign-in and sign-out: work started in one session checks it before
    // it changes the state of another.
    quint64 sessionEpoch() const { return sessionEpoch_; }

    QCoro::Task<LoginResponse> login(QString username, QString password);
    // The profile of the signed-in client; nothing while signed out or after a handled
    // failure (an expired refresh token signs out; a refresh that failed on the network
    // and a plain 401 keep the client signed in). Other failures are thrown.
    QCoro::Task<std::optional<GetClientResponse>> getClient(bool isStartupValidation = false);
    // Never fails: the backend's and the call engine's parts are logged and skipped.
    // Keeps the remembered credentials, so a forced sign-out can be undone by the silent
    // re-login at the next start.
    QCoro::Task<void> logout(bool navigate = true);
    // The user's own sign-out: logout, then the remembered password is deleted (the
    // remembered e-mail stays for the sign-in form). Never fails.
    QCoro::Task<void> logoutAndForgetPassword(bool navigate = true);
    // A change of backend: signs out against the current backend first, then
    // `storeEndpoint` switches to the new one, then the remembered password is deleted
    // (it belongs to the old backend), then the sign-in page is shown. Never fails.
    QCoro::Task<void> logoutForEndpointChange(std::function<void()> storeEndpoint);
    // Signs in again with the remembered credentials; never throws, never notifies.
    QCoro::Task<bool> tryAutoLoginFromSavedCredentials();
    // The pair of a token refresh. Ignored while signed out.
    void updateTokens(const QString &accessToken, const QString &refreshToken);
    // Native call-session hooks: nothing to do on this platform.
    QCoro::Task<void> syncNativeCallSession();
    QCoro::Task<void> clearNativeCallSession();

    QCoro::Task<QJsonValue> verifyCode(qint64 code);
    QCoro::Task<QJsonValue> requestVerificationCode();
    QCoro::Task<QJsonValue> registerAccount(QString activationCode, QString password);
    QCoro::Task<QJsonValue> requestPasswordReset(QString email);
    QCoro::Task<QJsonValue> resetPassword(QString email, QString newPassword, QString passwordResetCode);
    QCoro::Task<void> deleteAccount();
    QCoro::Task<void> updateProfilePicture(QByteArray jpegBytes);

    // This device's reachability tokens (auth_cubit_push_tokens.cpp).
    // The backend's list; errors reach the caller.
    QCoro::Task<QList<PushMessageToken>> getPushMessageTokens();
    // Puts `localTokens` in their slots of the backend's list and answers the backend's
    // list afterwards (kept in the state as localPushMessageTokens). Calls run one after
    // another in call order; a failure reaches its caller only.
    QCoro::Task<QList<PushMessageToken>> syncPushMessageTokens(QList<PushMessageToken> localTokens);
    static bool tokenPresentOnServer(const PushMessageToken &token, const QList<PushMessageToken> &serverTokens);

    // Tells the user about a failed request, as the guarded operations do.
    void notifyError(const std::exception_ptr &error) { ApiErrorNotificationMixin::notifyError(error); }

    std::optional<AuthState> fromJson(const QJsonObject &json) const override;
    QJsonObject toJson(const AuthState &state) const override;

    // The picture a profile-picture upload answered with, if it can be read.
    static std::optional<ProfilePicturePayload> profilePictureFromUpdateResponse(const QJsonValue &reply);

Q_SIGNALS:
    void lateSessionArrived();

protected:
    void onChange(const AuthState &current, const AuthState &next) override;

private:
    void emitSignedIn(const LoginResponse &reply);
    void forgetSavedPassword();
    QCoro::Task<void> forgetSavedEmail();
    void forgetOrphanTokens();
    void takeLateTokens();
    QCoro::Task<void> removeOwnPushTokens();
    QCoro::Task<void> updateProfilePictureSteps(QByteArray jpegBytes);
    QCoro::Task<QList<PushMessageToken>> syncPushMessageTokensLocked(QList<PushMessageToken> localTokens);
    QCoro::Task<void> postPushMessageTokensWithDeviceIdFallback(QList<PushMessageToken> tokens);
    QCoro::Task<void> postPushMessageTokensChunk(QList<PushMessageToken> chunk);
    void keepReconciledTokens(quint64 epoch, const QList<PushMessageToken> &tokens);

    Services services_;
    Timing timing_;
    SignOutHooks hooks_;
    quint64 sessionEpoch_ = 0;
    std::shared_ptr<SerialGate> pushTokenSyncChain_ = std::make_shared<SerialGate>();
    bool hydrating_ = false;
    // The restored signed-in state while its tokens were still being read.
    mutable std::optional<AuthState> awaitingTokens_;
    std::optional<AuthState> lateSession_;
};
