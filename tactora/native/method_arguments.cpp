#include "method_arguments.h"

#include <algorithm>
#include <cmath>

namespace tactora_native {
namespace {

bool isInteger(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

bool isFloating(const QVariant &value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

}  // namespace

MethodArguments::MethodArguments(const QVariant &arguments) {
    if (arguments.typeId() == QMetaType::QVariantMap) {
        values_ = arguments.toMap();
    }
}

double MethodArguments::number(const QString &key, double fallback) const {
    const QVariant value = values_.value(key);
    if (isFloating(value) || isInteger(value)) {
        return value.toDouble();
    }
    return fallback;
}

qint64 MethodArguments::integer(const QString &key, qint64 fallback) const {
    const QVariant value = values_.value(key);
    if (isInteger(value)) {
        return value.toLongLong();
    }
    if (isFloating(value)) {
        const double number = value.toDouble();
        if (std::isnan(number)) {
            return fallback;
        }
        // Saturate: a huge value stays huge (and is then refused) instead of wrapping.
        constexpr double kLimit = 9.0e18;
        return static_cast<qint64>(std::trunc(std::clamp(number, -kLimit, kLimit)));
    }
    return fallback;
}

QString MethodArguments::text(const QString &key) const {
    const QVariant value = values_.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QStringList MethodArguments::textList(const QString &key) const {
    const QVariant value = values_.value(key);
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    if (value.typeId() != QMetaType::QVariantList) {
        return {};
    }
    QStringList texts;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QString) {
            return {};
        }
        texts.append(item.toString());
    }
    return texts;
}

}  // namespace tactora_native
