#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "models/auth/push_message_token.h"

class CubitBase;
class LoggerRepository;
class PreferencesStore;

// Keeps this device's reachability token ("desktop-reachability:" + the device id, type
// "macos") registered with the backend while a client is signed in, so the backend
// knows the device exists and reaches the client over the real-time connection.
//
// Inert until init(); from then on every signed-in state starts a sync and every
// signed-out state clears the sync marker. One sync runs at a time; requests that arrive
// meanwhile collapse into one follow-up sync. Failures are logged, never shown.
class DesktopPushTokenManager : public QObject {
    Q_OBJECT
public:
    static inline const QString kLastSyncedKey = QStringLiteral("desktop_push_token_last_synced_v1");
    static inline const QString kTokenType = QStringLiteral("macos");
    static inline const QString kTokenPrefix = QStringLiteral("desktop-reachability:");

    struct Services {
        std::function<QCoro::Task<QString>()> deviceId;  // the installation's id
        std::shared_ptr<PreferencesStore> preferences;   // keeps the sync marker
    };

    // The sign-in side of the sync (the sign-in state holder, see pushTokenAccount).
    struct Account {
        const CubitBase *changes = nullptr;  // emits on every change of the sign-in state
        std::function<bool()> signedIn;
        // Sends the device's tokens; answers with the backend's list after the sync.
        std::function<QCoro::Task<QList<PushMessageToken>>(QList<PushMessageToken>)> syncTokens;
    };

    explicit DesktopPushTokenManager(Services services, QObject *parent = nullptr);

    // Does nothing when already initialized. Follows the sign-in state while `account`
    // lives and syncs at once when a client is signed in.
    QCoro::Task<void> init(Account account, LoggerRepository &logger);
    // Clears the marker and syncs; nothing before init(). Fails when the marker cannot be
    // cleared.
    QCoro::Task<void> forceResync();

    bool isInitialized() const { return initialized_; }
    bool isSyncing() const { return syncing_; }

    // What the marker holds after a sync of this token: a digest of its type, text and
    // device id (the device id itself stays in the keychain only).
    static QString fingerprint(const QString &type, const QString &token, const QString &deviceId);

Q_SIGNALS:
    // After every sync, whatever its outcome (tests wait on it).
    void syncFinished();

private:
    QCoro::Task<void> trySync();
    QCoro::Task<void> syncSteps();
    void clearSyncCache();
    void onAuthStateChanged();
    bool signedIn() const;

    Services services_;
    bool initialized_ = false;
    bool syncing_ = false;
    bool resyncPending_ = false;
    Account account_;
    QPointer<const CubitBase> accountAlive_;
    LoggerRepository *logger_ = nullptr;
};
