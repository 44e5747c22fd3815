// Reads the chat's backend records the way the engine does on every new message: a
// conversation with its last message, a message alone, and the dates inside them.
// Prints records per second for each, from objects built in memory and from JSON text.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <functional>

#include "memory_chat_backend.h"
#include "models/chat/get_chat_item.h"
#include "models/chat/get_chat_messages_item.h"
#include "models/chat/utc_date_time_converter.h"

namespace {

constexpr qint64 kClientId = 42;
constexpr qint64 kAgentId = 7;

QJsonObject conversationJson() {
    return MemoryChatBackend::conversationJson(17, kClientId, kAgentId, 1700000000000);
}

QJsonObject reparsed(const QJsonObject &json) {
    return QJsonDocument::fromJson(QJsonDocument(json).toJson(QJsonDocument::Compact)).object();
}

// Runs `read` `count` times and prints the rate; `sink` keeps the work from being dropped.
void measure(const char *what, int count, const std::function<qint64()> &read) {
    qint64 sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        sink += read();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-44s %9.0f per second (%.3f s for %d, check %lld)\n", what, count / seconds, seconds, count,
                static_cast<long long>(sink));
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    const QJsonObject built = conversationJson();
    const QJsonObject parsed = reparsed(built);
    const QJsonObject message = built.value(QStringLiteral("lastMessage")).toObject();
    const QJsonObject parsedMessage = reparsed(message);
    const QString zulu = QStringLiteral("2023-11-14T22:13:20.000Z");
    const QString offset = QStringLiteral("2023-11-14 23:13:20+01:00");

    measure("conversation (built in memory)", count, [&] { return GetChatItem::fromJson(built).fields().id; });
    measure("conversation (parsed from text)", count, [&] { return GetChatItem::fromJson(parsed).fields().id; });
    measure("message (built in memory)", count,
            [&] { return GetChatMessagesItem::fromJson(message).fields().conversationId; });
    measure("message (parsed from text)", count,
            [&] { return GetChatMessagesItem::fromJson(parsedMessage).fields().conversationId; });
    measure("date with Z", count * 4, [&] { return UtcDateTimeConverter::tryFromJson(zulu)->toMSecsSinceEpoch(); });
    measure("date with offset, blank separator", count * 4,
            [&] { return UtcDateTimeConverter::tryFromJson(offset)->toMSecsSinceEpoch(); });
    return 0;
}
