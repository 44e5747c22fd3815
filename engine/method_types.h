#pragma once

#include <QString>
#include <QVariant>

namespace engine {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// What the caller of a method gets back.
struct MethodResponse {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;

    bool isSuccess() const { return kind == Kind::success; }
    bool isError() const { return kind == Kind::error; }
    bool isNotImplemented() const { return kind == Kind::notImplemented; }

    static MethodResponse success(const QVariant &value = {});
    static MethodResponse error(const QString &code, const QString &message = {}, const QVariant &details = {});
    static MethodResponse notImplemented();

    friend bool operator==(const MethodResponse &, const MethodResponse &) = default;
};

// Error codes this layer itself answers with.
namespace errors {
inline constexpr auto noReply = "NO_REPLY";                // the handler dropped its result unanswered
inline constexpr auto encodeFailed = "ENCODE_FAILED";      // a value of a type the codec cannot carry
inline constexpr auto malformedCall = "MALFORMED_CALL";    // the handler side got bytes that are no method call
inline constexpr auto malformedReply = "MALFORMED_REPLY";  // the caller side got bytes that are no envelope
}  // namespace errors

}  // namespace engine
