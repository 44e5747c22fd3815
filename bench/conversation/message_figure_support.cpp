#include "message_figure_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>

#include "data/logger/logger_repository.h"
#include "utils/graphemes.h"

#include "bench_clock.h"

namespace bench {

GetChatMessagesItem agentMessage(qint64 id, const QString &content) {
    GetChatMessagesItemFields f;
    f.id = MessageId::fromNumber(id);
    f.conversationId = kOpenConversation;
    f.createdAt = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).addSecs(id * 20);
    f.messageType = QStringLiteral("text");
    f.senderAgentId = kAgentId;
    f.senderUserName = QStringLiteral("Agnes Agent");
    f.content = content;
    return GetChatMessagesItem(std::move(f));
}

QString distinctEmoji(int count, int distinct) {
    QStringList each;
    for (char32_t base = 0x1F300; each.size() < distinct && base <= 0x1F9FF; ++base) {
        for (char32_t tone : {char32_t(0), char32_t(0x1F3FB), char32_t(0x1F3FC), char32_t(0x1F3FD), char32_t(0x1F3FE),
                              char32_t(0x1F3FF)}) {
            QString one = QString::fromUcs4(&base, 1);
            if (tone != 0) {
                one += QString::fromUcs4(&tone, 1);
            }
            each.append(one);
        }
    }
    QString text;
    for (int i = 0; i < count; ++i) {
        text += each[i % std::min<int>(distinct, int(each.size()))];
    }
    return text;
}

QString repeatedTo(const QString &unit, qsizetype length) {
    QString text = unit.repeated(length / unit.size() + 1);
    return text.left(Graphemes::startAtOrBefore(text, length));
}

void settle() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

Worst worstRun(const std::function<bool()> &step) {
    Worst worst;
    for (int guard = 0; guard < 100000; ++guard) {
        QElapsedTimer run;
        run.start();
        const double cpuStart = threadCpuMs();
        const bool done = step();
        worst.wallMs = std::max(worst.wallMs, double(run.nsecsElapsed()) / 1e6);
        worst.cpuMs = std::max(worst.cpuMs, threadCpuMs() - cpuStart);
        if (done) {
            break;
        }
    }
    return worst;
}

OneMessageThread::OneMessageThread(const QString &content)
    : backend_(QStringLiteral("ws://127.0.0.1:9/connection/websocket"), kClientId, kAgentId),
      cubit_(ChatCubit::Services{backend_, session_, LoggerRepository::instance(), focus_, notifications_}) {
    QList<GetChatItem> conversations{GetChatItem::fromJson(MemoryChatBackend::conversationJson(
        kOpenConversation, kClientId, kAgentId, QDateTime::currentDateTimeUtc().toMSecsSinceEpoch()))};
    QList<GetChatMessagesItem> thread;
    for (qint64 id = 1; id <= 20; ++id) {
        thread.append(agentMessage(id, QStringLiteral("An ordinary message, number %1.").arg(id)));
    }
    thread.append(agentMessage(21, content));
    for (qint64 id = 22; id <= 25; ++id) {
        thread.append(agentMessage(id, QStringLiteral("Another ordinary message, number %1.").arg(id)));
    }
    const ConversationMap map = ConversationMap::fromList(conversations);
    cubit_.emit(cubit_.state().with([&](ChatState &s) {
        s.conversations = map;
        s.selectedConversation = *map.find(kOpenConversation);
        s.selectedConversationMessages = MessageThread::fromList(thread);
        s.messageOffset = thread.size();
    }));
    // The chat engine's connection attempt runs first, as it does at sign-in in the app,
    // not inside the figures taken after.
    settle();
}

}  // namespace bench
