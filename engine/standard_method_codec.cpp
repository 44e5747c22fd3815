#include "engine/codec_io.h"
#include "engine/standard_codec.h"

namespace engine {

using detail::Reader;
using detail::Writer;

namespace {

constexpr quint8 successTag = 0;
constexpr quint8 errorTag = 1;

template <typename T>
std::optional<T> failed(const QString &why, QString *error) {
    if (error)
        *error = why;
    return std::nullopt;
}

std::optional<QByteArray> finish(const Writer &writer, bool ok, QString *error) {
    if (!ok)
        return failed<QByteArray>(writer.error, error);
    return writer.bytes;
}

bool isString(const QVariant &value) {
    return value.metaType() == QMetaType::fromType<QString>();
}

}  // namespace

std::optional<QByteArray> StandardMethodCodec::encodeMethodCall(const MethodCall &call, QString *error) {
    Writer writer;
    const bool ok = writer.value(call.method) && writer.value(call.arguments);
    return finish(writer, ok, error);
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray &message, QString *error) {
    Reader reader(message);
    QVariant method;
    QVariant arguments;
    if (!reader.value(&method, 0))
        return failed<MethodCall>(reader.error, error);
    if (!isString(method))
        return failed<MethodCall>(QStringLiteral("the method name is not a string"), error);
    if (!reader.value(&arguments, 0))
        return failed<MethodCall>(reader.error, error);
    if (!reader.atEnd())
        return failed<MethodCall>(QStringLiteral("bytes after the method call"), error);
    return MethodCall{method.toString(), arguments};
}

std::optional<QByteArray> StandardMethodCodec::encodeSuccessEnvelope(const QVariant &value, QString *error) {
    Writer writer;
    writer.byte(successTag);
    return finish(writer, writer.value(value), error);
}

std::optional<QByteArray> StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                                   const QVariant &details, QString *error) {
    Writer writer;
    writer.byte(errorTag);
    // A null message travels as null, an empty one as the empty string.
    const bool ok =
        writer.value(code) && writer.value(message.isNull() ? QVariant() : QVariant(message)) && writer.value(details);
    return finish(writer, ok, error);
}

std::optional<QByteArray> StandardMethodCodec::encodeResponse(const MethodResponse &response, QString *error) {
    switch (response.kind) {
        case MethodResponse::Kind::success:
            return encodeSuccessEnvelope(response.value, error);
        case MethodResponse::Kind::error:
            return encodeErrorEnvelope(response.errorCode, response.errorMessage, response.errorDetails, error);
        case MethodResponse::Kind::notImplemented:
            break;
    }
    return QByteArray();
}

std::optional<MethodResponse> StandardMethodCodec::decodeEnvelope(const QByteArray &envelope, QString *error) {
    if (envelope.isEmpty())
        return MethodResponse::notImplemented();
    Reader reader(envelope);
    quint8 tag = 0;
    reader.byte(&tag);
    if (tag == successTag) {
        QVariant value;
        if (!reader.value(&value, 0))
            return failed<MethodResponse>(reader.error, error);
        if (!reader.atEnd())
            return failed<MethodResponse>(QStringLiteral("bytes after the success value"), error);
        return MethodResponse::success(value);
    }
    if (tag != errorTag)
        return failed<MethodResponse>(QStringLiteral("unknown envelope tag %1").arg(tag), error);
    QVariant code;
    QVariant message;
    QVariant details;
    if (!reader.value(&code, 0) || !reader.value(&message, 0) || !reader.value(&details, 0))
        return failed<MethodResponse>(reader.error, error);
    if (!isString(code))
        return failed<MethodResponse>(QStringLiteral("the error code is not a string"), error);
    if (message.isValid() && !isString(message))
        return failed<MethodResponse>(QStringLiteral("the error message is neither a string nor null"), error);
    // Some senders append a stack trace (a string or null); it is read and dropped.
    if (!reader.atEnd()) {
        QVariant stackTrace;
        if (!reader.value(&stackTrace, 0))
            return failed<MethodResponse>(reader.error, error);
        if (stackTrace.isValid() && !isString(stackTrace))
            return failed<MethodResponse>(QStringLiteral("the stack trace is neither a string nor null"), error);
    }
    if (!reader.atEnd())
        return failed<MethodResponse>(QStringLiteral("bytes after the error envelope"), error);
    return MethodResponse::error(code.toString(), message.toString(), details);
}

}  // namespace engine
