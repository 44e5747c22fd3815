#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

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
// missing keychain would.
class MemorySecureValues : public SecureValues {
public:
    QHash<QString, QString> values;
    bool failing = false;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        check();
        co_return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        check();
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        check();
        values.remove(key);
        co_return;
    }

private:
    void check() const {
        if (failing) {
            throw std::runtime_error("keychain unavailable");
        }
    }
};
