#include "huge_message_figure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "blocs/chat/chat_cubit.h"
#include "data/logger/logger_repository.h"
#include "memory_chat_backend.h"
#include "screens/conversation/conversation_screen.h"
#include "ui/conversation/formatted_text_viewer.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/long_text_viewer.h"
#include "ui/conversation/message_list_view.h"

#include "bench_chat_ports.h"
#include "bench_clock.h"

namespace {

using namespace bench;

GetChatMessagesItem message(qint64 id, const QString &content) {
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

// A pasted log of about `bytes` characters, 100-character lines.
QString pastedLog(qsizetype bytes) {
    QString log;
    log.reserve(bytes + 128);
    for (int line = 0; log.size() < bytes; ++line) {
        log += QStringLiteral("2026-01-05 09:00:%1 worker[%2] INFO request served in 12 ms, queue depth 3, cache hit\n")
                   .arg(line % 60, 2, 10, QLatin1Char('0'))
                   .arg(line % 9999, 4, 10, QLatin1Char('0'));
    }
    return log;
}

// Lets the event loop run for a moment: what was started before is done by then.
void settle() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// The longest of several runs: on the wall clock, and in processor time.
struct Worst {
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs `step` until it says it is done, each run on its own.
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

void measure(const char *name, const QString &huge) {
    MemoryChatBackend backend(QStringLiteral("ws://127.0.0.1:9/connection/websocket"), kClientId, kAgentId);
    SignedInSession session;
    FocusedWindow focus;
    SilentNotifications notifications;
    ChatCubit cubit(ChatCubit::Services{backend, session, LoggerRepository::instance(), focus, notifications});
    QList<GetChatItem> conversations{GetChatItem::fromJson(MemoryChatBackend::conversationJson(
        kOpenConversation, kClientId, kAgentId, QDateTime::currentDateTimeUtc().toMSecsSinceEpoch()))};
    QList<GetChatMessagesItem> thread;
    for (qint64 id = 1; id <= 20; ++id) {
        thread.append(message(id, QStringLiteral("An ordinary message, number %1.").arg(id)));
    }
    const double rssBefore = rssMiB();
    thread.append(message(21, huge));
    for (qint64 id = 22; id <= 25; ++id) {
        thread.append(message(id, QStringLiteral("Another ordinary message, number %1.").arg(id)));
    }
    const ConversationMap map = ConversationMap::fromList(conversations);
    cubit.emit(cubit.state().with([&](ChatState &s) {
        s.conversations = map;
        s.selectedConversation = *map.find(kOpenConversation);
        s.selectedConversationMessages = MessageThread::fromList(thread);
        s.messageOffset = thread.size();
    }));

    // The chat engine's connection attempt runs first, as it does at sign-in in the app,
    // not inside the figures below.
    settle();

    QImage frame(1100, 800, QImage::Format_ARGB32_Premultiplied);
    QPainter(&frame).fillRect(frame.rect(), Qt::white);
    ConversationServices services;
    services.chat = &cubit;
    services.clientId = []() -> std::optional<qint64> { return kClientId; };
    QElapsedTimer timer;
    timer.start();
    const double openCpuStart = threadCpuMs();
    ConversationScreen screen(services);
    screen.resize(frame.size());
    screen.show();
    screen.layout()->activate();
    screen.render(&frame);
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    const double openCpuMs = threadCpuMs() - openCpuStart;

    // The window system's first full paint of the new window is not a scrolling frame.
    settle();

    // Scroll up through the huge message and down again, one painted frame per step.
    MessageListView *list = screen.listView();
    int steps = 0;
    const Worst scrollWorst = worstRun([&] {
        QApplication::processEvents();
        list->scrollByPixels(steps < 60 ? -120 : 120);
        list->viewport()->repaint();
        return ++steps >= 120;
    });
    const double rssThread = rssMiB();

    // The full text in its viewer: each turn of the event loop while it fills.
    LongTextViewer *viewer = nullptr;
    const Worst openViewer = worstRun([&] {
        viewer = new LongTextViewer(huge);
        viewer->resize(760, 640);
        viewer->show();
        return true;
    });
    const Worst fillWorst = worstRun([&] {
        QApplication::processEvents();
        return viewer->isComplete();
    });
    int viewerSteps = 0;
    const Worst viewerScrollWorst = worstRun([&] {
        viewer->view()->verticalScrollBar()->setValue(viewer->view()->verticalScrollBar()->maximum() * viewerSteps /
                                                      40);
        viewer->view()->viewport()->repaint();
        return ++viewerSteps > 40;
    });
    delete viewer;

    std::printf("%s (%.1f MB of text)\n", name, double(huge.size()) / 1e6);
    std::printf("  open to first painted frame       %8.2f ms (processor %.2f ms; target 100)\n", openMs, openCpuMs);
    std::printf("  worst frame scrolling through it  %8.2f ms (processor %.2f ms; target: no stall above 100)\n",
                scrollWorst.wallMs, scrollWorst.cpuMs);
    std::printf("  memory the thread added           %8.1f MiB (target <= 30; the text itself is %.1f MiB)\n",
                rssThread - rssBefore, double(huge.size()) * 2 / (1024.0 * 1024.0));
    std::printf("  full-text viewer: opened in %.2f ms, worst turn while filling %.2f ms, worst scroll %.2f ms\n",
                openViewer.wallMs, fillWorst.wallMs, viewerScrollWorst.wallMs);
    std::printf("  (load average %.1f while measuring)\n", loadAverage());
}

// "Show more" of the longest text it shows formatted: prose with a code block every 60
// lines, opened to its first painted frame, then scrolled through.
void measureFormattedViewer() {
    QString text;
    for (int block = 0; text.size() < MessageFold::kMaxFormattedCharacters - 4000; ++block) {
        text += QStringLiteral("Step %1: the *settings* are read, then `merge` runs as below.\n```python\n").arg(block);
        for (int line = 0; line < 60; ++line) {
            text += QStringLiteral("    merged[\"key_%1\"] = plan.get(\"key_%1\", defaults[%1])  # step %2\n")
                        .arg(line)
                        .arg(block);
        }
        text += QStringLiteral("```\n");
    }
    text.truncate(MessageFold::kMaxFormattedCharacters);
    QElapsedTimer timer;
    timer.start();
    FormattedTextViewer viewer(text, false);
    viewer.show();
    viewer.view()->viewport()->repaint();
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    QScrollBar *bar = viewer.view()->verticalScrollBar();
    int step = 0;
    const Worst scroll = worstRun([&] {
        bar->setValue(bar->maximum() * step / 40);
        viewer.view()->viewport()->repaint();
        return ++step > 40;
    });
    std::printf("\"Show more\" formatted at its bound (%.0fK characters): opened in %.2f ms, worst scroll %.2f ms\n",
                double(text.size()) / 1000, openMs, scroll.wallMs);
}

}  // namespace

void printHugeMessageFigures() {
    measure("a pasted log of 5 MB", pastedLog(5 * 1000 * 1000));
    QString dense;
    for (int i = 0; i < 32768; ++i) {
        dense += QStringLiteral("`a");
    }
    measure("64K characters of dense inline code", dense);
    measureFormattedViewer();
}
