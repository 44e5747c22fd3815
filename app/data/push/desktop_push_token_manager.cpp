/*
 * Keeps this device's reachability token registered with the backend. init() connects to the
 * sign-in state holder, and each state change either starts a detached trySync() or clears the
 * last-synced marker. trySync() uses syncing_ and resyncPending_ so that requests arriving during
 * a sync fold into one follow-up. syncSteps() reads the device id, sends a one-entry token list
 * and checks the answer with PushTokenReconciliation. It stores a fingerprint only on success.
 * QPointer checks after each co_await end the work when the manager is destroyed mid-sync.
 */
#include "data/push/desktop_push_token_manager.h"

#include <QCryptographicHash>

#include "core/cubit.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "data/preferences/preferences_store.h"
#include "data/push/push_token_reconciliation.h"

DesktopPushTokenManager::DesktopPushTokenManager(Services services, QObject *parent)
    : QObject(parent), services_(std::move(services)) {}

QString DesktopPushTokenManager::fingerprint(const QString &type, const QString &token, const QString &deviceId) {
    const QString plain = type + QLatin1Char(':') + token + QLatin1Char(':') + deviceId;
    // Hex text of SHA-256 over "type:token:deviceId", so the marker changes whenever any of the
    // three parts changes.
    return QString::fromLatin1(QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<void> DesktopPushTokenManager::init(Account account, LoggerRepository &logger) {
    // The flag is set before anything else, so a second call returns at once even with a different
    // account.
    if (initialized_) {
        co_return;
    }
    initialized_ = true;
    account_ = std::move(account);
    // accountAlive_ becomes null when the state holder is destroyed; signedIn() and trySync() test
    // it so a dead account is no longer followed.
    accountAlive_ = account_.changes;
    logger_ = &logger;
    if (account_.changes != nullptr) {
        connect(account_.changes, &CubitBase::stateChanged, this, &DesktopPushTokenManager::onAuthStateChanged);
    }
    if (signedIn()) {
        Detached::run(trySync(), QStringLiteral("DesktopPushTokenManager"));
    }
}

bool DesktopPushTokenManager::signedIn() const {
    // Also false when no signedIn function was given.
    return accountAlive_ && account_.signedIn && account_.signedIn();
}

void DesktopPushTokenManager::onAuthStateChanged() {
    if (!accountAlive_) {
        return;
    }
    if (signedIn()) {
        Detached::run(trySync(), QStringLiteral("DesktopPushTokenManager"));
        return;
    }
    // The store may throw PreferencesError here; this runs as a slot, so the error is swallowed.
    try {
        clearSyncCache();
    } catch (...) {
        // Dropped: the next sign-out or forced re-sync tries again.
    }
}

QCoro::Task<void> DesktopPushTokenManager::forceResync() {
    if (!initialized_) {
        co_return;
    }
    // Not caught here, so a failing store makes forceResync fail before any sync starts.
    clearSyncCache();
    co_await trySync();
}

void DesktopPushTokenManager::clearSyncCache() {
    if (services_.preferences) {
        services_.preferences->remove(kLastSyncedKey);
    }
}

QCoro::Task<void> DesktopPushTokenManager::trySync() {
    // However many requests arrive during a sync, they only raise this flag, and one follow-up
    // sync runs afterwards.
    if (syncing_) {
        resyncPending_ = true;
        co_return;
    }
    if (!accountAlive_ || logger_ == nullptr) {
        co_return;
    }
    if (!signedIn()) {
        logger_->debug(QStringLiteral("DesktopPushTokenManager: not logged in, skipping sync"));
        co_return;
    }
    QPointer<DesktopPushTokenManager> self(this);
    syncing_ = true;
    co_await syncSteps();
    // The manager was destroyed while syncing; its members must not be touched, so nothing is
    // reset or emitted.
    if (!self) {
        co_return;
    }
    syncing_ = false;
    // Emitted whatever the outcome, since syncSteps logs its failures instead of throwing.
    Q_EMIT syncFinished();
    if (resyncPending_) {
        resyncPending_ = false;
        // syncing_ is already false, so this follow-up really runs instead of only setting the
        // pending flag again.
        Detached::run(trySync(), QStringLiteral("DesktopPushTokenManager"));
    }
}

// Never throws: every failure ends this sync with a log line.
QCoro::Task<void> DesktopPushTokenManager::syncSteps() {
    QPointer<DesktopPushTokenManager> self(this);
    // trySync has already checked that logger_ is set; the logger is not owned by the manager.
    LoggerRepository &logger = *logger_;
    std::exception_ptr failure;
    try {
        QString deviceId;
        if (services_.deviceId) {
            deviceId = co_await services_.deviceId();
        }
        if (!self) {
            co_return;
        }
        // An empty id (no deviceId service, or it answered empty) or a missing syncTokens ends the
        // sync with a warning, and nothing is sent.
        if (deviceId.isEmpty() || !accountAlive_ || !account_.syncTokens) {
            logger.warning(QStringLiteral("DesktopPushTokenManager: could not build token entry"));
            co_return;
        }
        PushMessageToken entry;
        // For device id "abc" the token text is "desktop-reachability:abc".
        entry.token = kTokenPrefix + deviceId;
        entry.type = kTokenType;
        entry.isPushKit = false;
        entry.deviceId = deviceId;
        QList<PushMessageToken> local;
        local.append(entry);
        const QList<PushMessageToken> server = co_await account_.syncTokens(std::move(local));
        if (!self) {
            co_return;
        }
        // The answer must hold this exact token with the same device id; otherwise the marker
        // stays unset.
        if (!PushTokenReconciliation::presentOnServer(entry, server)) {
            logger.warning(QStringLiteral("DesktopPushTokenManager: ") + entry.type +
                           QStringLiteral(" missing from server after sync"));
            co_return;
        }
        if (services_.preferences) {
            // Written only after the backend confirmed the token; a throw from the store is caught
            // below and logged as a failed sync.
            services_.preferences->setString(kLastSyncedKey, fingerprint(entry.type, entry.token, deviceId));
        }
        // The device id also makes up the token: logs show only its tail.
        logger.info(QStringLiteral("DesktopPushTokenManager: synced ") + entry.type +
                    QStringLiteral(" reachability token (deviceId=…") + PushTokenReconciliation::logTail(deviceId) +
                    QStringLiteral(")"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.error(QStringLiteral("DesktopPushTokenManager: sync failed: ") + describeError(failure),
                     describeError(failure));
    }
}
