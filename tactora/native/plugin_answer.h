#pragma once

#include <QString>
#include <QVariant>

namespace tactora_native {

// What a method of the plug-in answers: a value, a platform error (code and message,
// no details) or the channel's "not implemented".
struct PluginAnswer {
    enum class Kind { value, error, notImplemented };

    Kind kind = Kind::value;
    QVariant value;
    QString code;
    QString message;

    static PluginAnswer ok(const QVariant &value = true) { return {Kind::value, value, {}, {}}; }
    static PluginAnswer error(const QString &code, const QString &message) { return {Kind::error, {}, code, message}; }
    static PluginAnswer notImplemented() { return {Kind::notImplemented, {}, {}, {}}; }
};

}  // namespace tactora_native
