/*
 * Validates a call record field by field and returns the first problem, checking in the order id,
 * address, PIN, token; it also builds voice parameters from a record.
 */
#include "blocs/voip/call_record_check.h"

#include <QUrl>

namespace {

// Whitespace-only text counts as missing.
bool hasText(const std::optional<QString> &value) {
    return value && !value->trimmed().isEmpty();
}

}  // namespace

std::optional<QString> callRecordProblem(const AppCallData &call) {
    if (call.uuid.trimmed().isEmpty()) {
        return QStringLiteral("no call id");
    }
    if (!hasText(call.endpoint)) {
        return QStringLiteral("no gateway address");
    }
    const QUrl url(*call.endpoint, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"ws" && scheme != u"wss")) {
        return QStringLiteral("gateway address is not a ws or wss URL");
    }
    if (!hasText(call.callPin)) {
        return QStringLiteral("no room PIN");
    }
    if (!hasText(call.token)) {
        return QStringLiteral("no gateway token");
    }
    return std::nullopt;
}

// Missing optionals become empty strings; no check is made here, so callRecordProblem is what
// catches missing fields.
VoiceCallParams voiceParamsOf(const AppCallData &call) {
    return VoiceCallParams{call.uuid, call.clientName.value_or(QString()), call.callPin.value_or(QString()),
                           call.token.value_or(QString()), call.endpoint.value_or(QString())};
}
