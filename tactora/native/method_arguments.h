#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace tactora_native {

// Reads a call's arguments the way every method of the plug-in does: a map from text
// to values, an empty map when the arguments are anything else.
class MethodArguments {
public:
    explicit MethodArguments(const QVariant &arguments);

    // A floating-point value as is, an integer converted, anything else the fallback.
    double number(const QString &key, double fallback) const;
    // An integer as is, a floating-point value truncated toward zero (saturating),
    // anything else the fallback.
    qint64 integer(const QString &key, qint64 fallback) const;
    // The value when it is a text, else the empty text.
    QString text(const QString &key) const;
    // The value when it is a list of texts only, else an empty list.
    QStringList textList(const QString &key) const;

private:
    QVariantMap values_;
};

}  // namespace tactora_native
