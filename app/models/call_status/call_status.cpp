#include "models/call_status/call_status.h"

#include <QHash>

#include <array>
#include <utility>

namespace {

struct Row {
    CallStatus status;
    const char *name;
    const char *key;
};

constexpr std::array<Row, 7> kRows = {{
    {CallStatus::idle, "idle", "CREATED"},
    {CallStatus::ringing, "ringing", "RINGING"},
    {CallStatus::connected, "connected", "ACCEPTED"},
    {CallStatus::ended, "ended", "FINISHED"},
    {CallStatus::rejected, "rejected", "REJECTED"},
    {CallStatus::connecting, "connecting", "STARTED"},
    {CallStatus::disconnecting, "disconnecting", "HANGUP"},
}};

const Row &rowOf(CallStatus status) {
    for (const Row &row : kRows) {
        if (row.status == status) {
            return row;
        }
    }
    return kRows.front();
}

}  // namespace

QString callStatusName(CallStatus status) {
    return QString::fromLatin1(rowOf(status).name);
}

std::optional<CallStatus> callStatusFromName(const QString &name) {
    for (const Row &row : kRows) {
        if (name == QLatin1String(row.name)) {
            return row.status;
        }
    }
    return std::nullopt;
}

QString callStatusKey(CallStatus status) {
    return QString::fromLatin1(rowOf(status).key);
}

QString backendCallStatusWord(const QString &key) {
    static const QHash<QString, QString> words = {
        {QStringLiteral("CREATED"), QStringLiteral("Created")},
        {QStringLiteral("RINGING"), QStringLiteral("Ringing")},
        {QStringLiteral("ACCEPTED"), QStringLiteral("Accepted")},
        {QStringLiteral("FINISHED"), QStringLiteral("Finished")},
        {QStringLiteral("REJECTED"), QStringLiteral("Rejected")},
        {QStringLiteral("STARTED"), QStringLiteral("Started")},
        {QStringLiteral("HANGUP"), QStringLiteral("Hangup")},
        {QStringLiteral("NO_ANSWER"), QStringLiteral("Not Answer")},
    };
    return words.value(key);
}
