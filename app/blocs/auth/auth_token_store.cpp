#include "blocs/auth/auth_token_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "blocs/auth/secure_values.h"
#include "completion/signal_wait.h"
#include "core/detached.h"
#include "core/time_cap.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

namespace {

const QString kAccess = QStringLiteral("accessToken");
const QString kRefresh = QStringLiteral("refreshToken");

std::optional<QString> textMember(const QJsonObject &json, const QString &key) {
    const QJsonValue value = json.value(key);
    if (!value.isString() || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

QString encode(const AuthTokenStore::Tokens &tokens) {
    QJsonObject json;
    json.insert(kAccess, tokens.accessToken ? QJsonValue(*tokens.accessToken) : QJsonValue());
    json.insert(kRefresh, tokens.refreshToken ? QJsonValue(*tokens.refreshToken) : QJsonValue());
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

}  // namespace

AuthTokenStore::AuthTokenStore(SecureValues &secure, LoggerRepository &logger, QObject *parent)
    : QObject(parent), secure_(secure), logger_(logger) {}

QCoro::Task<void> AuthTokenStore::load() {
    if (loadStarted_) {
        co_return;
    }
    loadStarted_ = true;
    QPointer<AuthTokenStore> self(this);
    const std::chrono::milliseconds wait = startupWait_;
    const bool answered = co_await TimeCap::within(readStored(), wait);
    if (!answered && self) {
        stoppedWaiting_ = true;
        logger_.warning(QStringLiteral("[AuthTokenStore] the keyring has not answered within %1 ms; starting "
                                       "without the saved session")
                            .arg(wait.count()));
    }
}

QCoro::Task<void> AuthTokenStore::readStored() {
    QPointer<AuthTokenStore> self(this);
    std::optional<QString> stored;
    try {
        stored = co_await secure_.read(kKey);
    } catch (...) {
        // The keychain's error never carries the secret itself.
        if (self) {
            logger_.warning(
                QStringLiteral("[AuthTokenStore] could not read the session tokens from the secure store: ") +
                describeError(std::current_exception()));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    Tokens tokens;
    if (stored && !stored->isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            tokens.accessToken = textMember(document.object(), kAccess);
            tokens.refreshToken = textMember(document.object(), kRefresh);
        } else {
            logger_.warning(QStringLiteral("[AuthTokenStore] the stored session tokens are unreadable; ignoring them"));
        }
    }
    loaded_ = tokens;
    if (stoppedWaiting_) {
        Q_EMIT loadedLate();
    }
}

void AuthTokenStore::save(Tokens tokens) {
    pending_ = std::move(tokens);
    if (!writing_) {
        writing_ = true;
        Detached::run(drain(), QStringLiteral("[AuthTokenStore] saving the session tokens"));
    }
}

QCoro::Task<void> AuthTokenStore::drain() {
    QPointer<AuthTokenStore> self(this);
    while (self && pending_) {
        const Tokens next = *pending_;
        pending_.reset();
        const bool removing = !next.accessToken && !next.refreshToken;
        try {
            if (removing) {
                co_await secure_.remove(kKey);
            } else {
                co_await secure_.write(kKey, encode(next));
            }
        } catch (...) {
            if (self) {
                logger_.warning((removing ? QStringLiteral("[AuthTokenStore] could not delete the session tokens: ")
                                          : QStringLiteral("[AuthTokenStore] could not store the session tokens: ")) +
                                describeError(std::current_exception()));
            }
        }
    }
    if (self) {
        writing_ = false;
        Q_EMIT drained();
    }
}

QCoro::Task<void> AuthTokenStore::idle() {
    QPointer<AuthTokenStore> self(this);
    while (self && writing_) {
        co_await nextSignal(this, &AuthTokenStore::drained);
    }
}
