#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

#include "engine/encodable_map.h"
#include "engine/method_types.h"

namespace engine {

// The framework's standard binary message encoding: one type byte per value, little-endian numbers,
// sizes in 1, 3 or 5 bytes, numeric arrays aligned to their element size from the start of the message.
//
// Values are QVariants. Encoding follows the QVariant's type: int (and smaller integers) -> int32,
// qlonglong/long/uint -> int64, bool, double/float -> float64, QString, QByteArray -> uint8 list,
// QList<qint32>, QList<qint64>, QList<float>, QList<double>, QVariantList/QStringList -> list,
// QVariantMap/QVariantHash/EncodableMap -> map, invalid QVariant or nullptr -> null.
// Decoding gives the same types back; a "large int" (type 5) decodes as its QString text, and a map
// whose keys are all strings decodes as QVariantMap (otherwise EncodableMap).
class StandardMessageCodec {
public:
    // Nesting deeper than this is refused so hostile input cannot exhaust the stack.
    static constexpr int maxDepth = 512;

    // std::nullopt when the value (or something inside it) has a type the encoding cannot carry.
    static std::optional<QByteArray> encodeMessage(const QVariant &value, QString *error = nullptr);
    // An empty message decodes as null. std::nullopt when the bytes are malformed or not fully used.
    static std::optional<QVariant> decodeMessage(const QByteArray &message, QString *error = nullptr);
};

// Method calls and reply envelopes over StandardMessageCodec.
class StandardMethodCodec {
public:
    static std::optional<QByteArray> encodeMethodCall(const MethodCall &call, QString *error = nullptr);
    static std::optional<MethodCall> decodeMethodCall(const QByteArray &message, QString *error = nullptr);

    static std::optional<QByteArray> encodeSuccessEnvelope(const QVariant &value, QString *error = nullptr);
    static std::optional<QByteArray> encodeErrorEnvelope(const QString &code, const QString &message = {},
                                                         const QVariant &details = {}, QString *error = nullptr);
    // Success or error envelope; not-implemented is the empty reply.
    static std::optional<QByteArray> encodeResponse(const MethodResponse &response, QString *error = nullptr);
    // An empty reply decodes as not-implemented. std::nullopt when the bytes are no valid envelope.
    static std::optional<MethodResponse> decodeEnvelope(const QByteArray &envelope, QString *error = nullptr);
};

}  // namespace engine
