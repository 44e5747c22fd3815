#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "blocs/auth/secure_values.h"

// Readable Qt texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out) {
    *out << '[' << texts.join(QStringLiteral(" | ")).toStdString() << ']';
}

// The secure store in memory, with a switch that makes every call fail as a locked or
// missing keychain would, and one that keeps every call waiting as a keyring that asks
// the user a question does.
class MemorySecureValues : public SecureValues {
public:
    QHash<QString, QString> values;
    bool failing = false;
    bool silent = false;  // calls wait, in order, until it is false again

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (silent) {
            co_await waitWhileSilent();
        }
        check();
        co_return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (silent) {
            co_await waitWhileSilent();
        }
        check();
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        if (silent) {
            co_await waitWhileSilent();
        }
        check();
        values.remove(key);
        co_return;
    }

private:
    QCoro::Task<void> waitWhileSilent() {
        while (silent) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
    }

    void check() const {
        if (failing) {
            throw std::runtime_error("keychain unavailable");
        }
    }
};
