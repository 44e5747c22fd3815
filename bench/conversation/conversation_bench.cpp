// The conversation screen under load: 1,000 conversations and a 10,000-message thread
// of mixed content (text, markup, code, replies, reactions). Prints how long the screen
// takes to its first painted frame, the frame times of scrolling the whole thread, what
// 1,000 arriving messages in one second cost in repaints and frame time, the RSS, and
// the time a jump nine pages back takes to its flashed row; then the same screen over a
// thread holding one huge message ("--huge-only" prints those figures alone) and threads
// holding one message dense with markup or emoji ("--dense-only"; "--composer-only [NAME]"
// prints the composer's figures alone, of the texts whose name holds NAME).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise; "--composer-only" runs in a window
// on the X display DISPLAY names (Xvfb with a window manager, as a desktop has).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_clock.h"
#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/message_list_model.h"
#include "composer_figure.h"
#include "data/logger/logger_repository.h"
#include "dense_text_figure.h"
#include "huge_message_figure.h"
#include "jump_figure.h"
#include "localization/translations.h"
#include "memory_chat_backend.h"
#include "screen_fonts_warm_up.h"
#include "screens/conversation/conversation_screen.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/conversation/chat_background.h"
#include "ui/conversation/conversation_warm_up.h"
#include "ui/conversation/message_list_view.h"

#include "bench_chat_ports.h"

namespace {

using namespace bench;

const QDateTime kStart(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

GetChatMessagesItem mixedMessage(qint64 id) {
    GetChatMessagesItemFields f;
    f.id = MessageId::fromNumber(id);
    f.conversationId = kOpenConversation;
    f.createdAt = kStart.addSecs(id * 20);
    f.messageType = QStringLiteral("text");
    const bool own = id % 3 == 0;
    if (own) {
        f.senderClientId = kClientId;
        f.senderClientName = QStringLiteral("Ada Client");
    } else {
        f.senderAgentId = kAgentId;
        f.senderUserName = QStringLiteral("Agnes Agent");
    }
    switch (id % 6) {
        case 0:
            f.content = QStringLiteral("Thanks, that worked. I restarted the service and the error is gone.");
            break;
        case 1:
            f.content = QStringLiteral(
                "Please run *this* and send me the output, `journalctl -u app` _first_ "
                "then ~the other one~ see https://docs.example.test/guide.");
            break;
        case 2:
            f.content = QStringLiteral(
                "Here is the config:\n```yaml\nserver:\n  port: 8080 # default\n  tls: true\n"
                "```\nand the script:\n```python\ndef main():\n    return 'ok'  # done\n```");
            break;
        case 3:
            f.content = QStringLiteral("Short one.");
            break;
        case 4:
            f.content = QStringLiteral(
                "A longer explanation that wraps over several lines in the bubble, because "
                "people write paragraphs when they describe what went wrong with their "
                "machine, what they tried and what they saw on the screen afterwards.");
            break;
        default:
            f.content = QStringLiteral("Did that help?");
            break;
    }
    if (id % 7 == 0) {
        f.replyToMessageId = id - 1;
        f.replyToSenderUserName = QStringLiteral("Agnes Agent");
        f.replyToMessageContent = QStringLiteral("Please run this and send me the output");
    }
    if (id % 5 == 0) {
        MessageReactionData reaction;
        reaction.count = 2;
        reaction.reactors = {MessageReactor{kAgentId, std::nullopt, QStringLiteral("Agnes"), std::nullopt},
                             MessageReactor{std::nullopt, kClientId, QStringLiteral("Ada"), std::nullopt}};
        f.reactionsMap.insert(QStringLiteral("👍"), reaction);
        if (id % 10 == 0) {
            f.reactionsMap.insert(QStringLiteral("🎉"), MessageReactionData{1, {}});
        }
    }
    f.isRead = true;
    f.isDelivered = true;
    return GetChatMessagesItem(std::move(f));
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// A running application has its fonts loaded by the screens before this one, and loads
// the conversation's fonts and glyphs while idle once the chats list is on screen: do the
// same here ("--cold" leaves the conversation's out). The time of the latter, or -1.
double warmUpAsTheAppDoes(const QStringList &args) {
    warmUpScreenFonts(16);
    if (args.contains(QStringLiteral("--cold"))) {
        return -1;
    }
    QElapsedTimer warmUp;
    warmUp.start();
    ConversationWarmUp::run();
    return double(warmUp.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    // The composer's figures are what a user meets: a real window on the X display.
    const bool composer = std::any_of(argv + 1, argv + argc, [](const char *arg) {
        return std::strcmp(arg, "--composer-only") == 0 || std::strcmp(arg, "--composer-first-edit") == 0;
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (composer && qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "--composer-only measures a window on an X display: set DISPLAY (Xvfb will do)\n");
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", composer ? QByteArray("xcb") : QByteArray("offscreen"));
    }
    QApplication app(argc, argv);
    LoggerRepository::instance().setSink([](const QString &) {});
    FallbackTranslations::preload();
    // "--screenshot DIR" saves the screen in both themes instead of measuring.
    const QStringList args = QCoreApplication::arguments();
    const qsizetype shotAt = args.indexOf(QStringLiteral("--screenshot"));
    const QString shotDir = shotAt > 0 && shotAt + 1 < args.size() ? args[shotAt + 1] : QString();
    // The thread's size is the first argument when it is a number ("--open-only" alone
    // still opens the 10,000-message thread).
    bool sized = false;
    const int givenSize = args.size() > 1 ? args[1].toInt(&sized) : 0;
    const int threadSize = shotDir.isEmpty() ? (sized && givenSize > 0 ? givenSize : 10000) : 60;
    if (args.contains(QStringLiteral("--jump-only"))) {
        printJumpFigure();  // alone: no other screen's timers in the way
        return 0;
    }
    if (args.contains(QStringLiteral("--huge-only"))) {
        ThemeManager::instance().apply();
        warmUpAsTheAppDoes(args);
        printHugeMessageFigures();
        return 0;
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--composer-first-edit")); at >= 0) {
        ThemeManager::instance().apply();
        warmUpAsTheAppDoes(args);
        printComposerFirstEdit(args.value(at + 1));
        return 0;
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--composer-only")); at >= 0) {
        ThemeManager::instance().apply();
        warmUpAsTheAppDoes(args);
        printComposerFigures(args.value(at + 1).startsWith(u'-') ? QString() : args.value(at + 1));
        return 0;
    }
    if (args.contains(QStringLiteral("--dense-only"))) {
        ThemeManager::instance().apply();
        warmUpAsTheAppDoes(args);
        printDenseTextFigures();
        printComposerFigures();
        return 0;
    }

    MemoryChatBackend backend(QStringLiteral("ws://127.0.0.1:9/connection/websocket"), kClientId, kAgentId);
    SignedInSession session;
    FocusedWindow focus;
    SilentNotifications notifications;
    ChatCubit cubit(ChatCubit::Services{backend, session, LoggerRepository::instance(), focus, notifications});

    QList<GetChatItem> conversations;
    for (qint64 id = 1; id <= 1000; ++id) {
        conversations.append(GetChatItem::fromJson(
            MemoryChatBackend::conversationJson(id, kClientId, kAgentId, kStart.toMSecsSinceEpoch() - id * 60000)));
    }
    QList<GetChatMessagesItem> messages;
    messages.reserve(threadSize);
    for (qint64 id = 1; id <= threadSize; ++id) {
        messages.append(mixedMessage(id));
    }
    const ConversationMap map = ConversationMap::fromList(conversations);
    const GetChatItem selected = *map.find(kOpenConversation);
    cubit.emit(cubit.state().with([&](ChatState &s) {
        s.conversations = map;
        s.selectedConversation = selected;
        s.selectedConversationMessages = MessageThread::fromList(messages);
        s.messageOffset = threadSize;
        s.previousFetchMessages = {};
    }));
    std::printf("thread of %d messages, %lld conversations\n", threadSize, static_cast<long long>(map.size()));

    // The application's palette and style sheet, as the app sets them at start-up ("--grab"
    // measures as earlier versions of this bench did: no app theme, a grab into a new pixmap).
    const bool grabbed = args.contains(QStringLiteral("--grab"));
    if (!grabbed) {
        ThemeManager::instance().apply();
    }
    const double warmUpMs = warmUpAsTheAppDoes(args);
    // The conversation opens in a window that is already on screen, whose frame buffer
    // exists: it is painted into one made and touched beforehand. A fresh buffer of this
    // size costs milliseconds of page faults on a virtual machine, none of it the screen's
    // work; that cost is printed on its own.
    QElapsedTimer timer;
    timer.start();
    QImage frame(1100, 800, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    const double freshBufferMs = double(timer.nsecsElapsed()) / 1e6;
    QPainter(&frame).fillRect(frame.rect(), Qt::white);

    // Open: build the screen, show it and paint its first frame.
    ConversationServices services;
    services.chat = &cubit;
    services.clientId = []() -> std::optional<qint64> { return kClientId; };
    const double cpuBefore = threadCpuMs();
    timer.restart();
    ConversationScreen screen(services);
    const double builtMs = double(timer.nsecsElapsed()) / 1e6;
    screen.resize(frame.size());
    screen.show();
    screen.layout()->activate();
    const double shownMs = double(timer.nsecsElapsed()) / 1e6;
    // The first frame: the whole screen rendered once (the open sequence runs after it).
    if (grabbed) {
        const QPixmap fresh = screen.grab();
        Q_UNUSED(fresh);
    } else {
        screen.render(&frame);
    }
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    const double openCpuMs = threadCpuMs() - cpuBefore;
    // "--first-frame FILE" keeps that frame, to see that the visible rows were painted.
    if (const qsizetype at = args.indexOf(QStringLiteral("--first-frame")); at > 0 && at + 1 < args.size()) {
        frame.save(args[at + 1]);
        std::printf("first frame: %lld rows painted, saved %s\n",
                    static_cast<long long>(screen.listView()->visibleRows().size()), qPrintable(args[at + 1]));
    }
    MessageListView *list = screen.listView();
    QApplication::processEvents();
    if (!shotDir.isEmpty()) {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            ThemeManager::instance().setThemeMode(mode);
            ThemeManager::instance().apply();
            screen.background()->setProgress(0.15);
            QApplication::processEvents();
            const QString path = shotDir + (mode == ThemeMode::light ? QStringLiteral("/conversation-light.png")
                                                                     : QStringLiteral("/conversation-dark.png"));
            screen.grab().save(path);
            std::printf("saved %s\n", qPrintable(path));
            list->scrollByPixels(-640);
            QApplication::processEvents();
            const QString scrolled = QString(path).replace(QStringLiteral(".png"), QStringLiteral("-scrolled.png"));
            screen.grab().save(scrolled);
            list->scrollToBottom(false);
            std::printf("saved %s\n", qPrintable(scrolled));
        }
        return 0;
    }
    std::printf("open to first painted frame       %8.2f ms (target <= 50): built %.2f, shown %.2f, painted %.2f\n",
                openMs, builtMs, shownMs - builtMs, openMs - shownMs);
    std::printf("  of which on the processor %.2f ms (the rest waited for one: load average %.1f)\n", openCpuMs,
                loadAverage());
    std::printf("  (a fresh 1100x800 frame buffer on this machine, not counted: %.2f ms)\n", freshBufferMs);
    if (warmUpMs >= 0) {
        std::printf("  (the fonts' warm-up the app does while idle, before: %.2f ms; \"--cold\" leaves it out)\n",
                    warmUpMs);
    } else {
        std::printf("  (cold: the conversation's fonts were loaded while opening)\n");
    }
    if (args.contains(QStringLiteral("--open-only"))) {
        return 0;
    }

    // Scroll the whole thread, 120 px a frame, painting each frame.
    std::vector<double> frames;
    timer.restart();
    int guard = 0;
    while (list->anchor().row > 0 || guard == 0) {
        QApplication::processEvents();  // the event loop runs between frames, as on screen
        QElapsedTimer step;
        step.start();
        list->scrollByPixels(-120);
        list->viewport()->repaint();
        frames.push_back(double(step.nsecsElapsed()) / 1e6);
        if (++guard > 200000) {
            break;
        }
    }
    const double scrollSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf(
        "scroll whole thread: %zu frames in %.2f s, frame p50 %.2f ms, p99 %.2f ms, max %.2f ms (p99 target <= 8)\n",
        frames.size(), scrollSeconds, percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0));
    list->scrollToBottom(false);
    list->viewport()->repaint();

    // 1,000 incoming messages in one second, one due every millisecond. As from a socket,
    // every message due by the start of a turn is handed over in that turn; the event loop
    // then runs once (what a turn costs decides how many wait for the next one).
    const int paintsBefore = list->paintCount();
    std::vector<double> turns;
    int mostPaintsInATurn = 0;
    int turnCount = 0;
    QElapsedTimer burst;
    burst.start();
    for (int i = 1; i <= 1000;) {
        QElapsedTimer turn;
        turn.start();
        const int paints = list->paintCount();
        for (; i <= 1000 && burst.nsecsElapsed() >= qint64(i - 1) * 1000000; ++i) {
            const qint64 id = threadSize + i;
            GetChatMessagesItem incoming = mixedMessage(id).with([](GetChatMessagesItemFields &f) {
                f.senderClientId.reset();
                f.senderAgentId = kAgentId;
            });
            cubit.emit(cubit.state().with([&](ChatState &s) {
                s.selectedConversationMessages = s.selectedConversationMessages.insertedByTime(incoming);
                s.newMessage = incoming;
            }));
        }
        QApplication::processEvents();
        ++turnCount;
        turns.push_back(double(turn.nsecsElapsed()) / 1e6);
        mostPaintsInATurn = std::max(mostPaintsInATurn, list->paintCount() - paints);
        while (i <= 1000 && burst.nsecsElapsed() < qint64(i - 1) * 1000000) {
        }
    }
    const int paints = list->paintCount() - paintsBefore;
    std::printf(
        "1000 messages in %.2f s: %d paints over %d turns, at most %d in one turn; turn p99 %.2f ms, max %.2f ms "
        "(target: none above 16)\n",
        double(burst.nsecsElapsed()) / 1e9, paints, turnCount, mostPaintsInATurn, percentile(turns, 0.99),
        percentile(turns, 1.0));
    std::printf("RSS with all of this loaded        %8.1f MiB (target <= 150)\n", rssMiB());
    screen.hide();  // its own timers must not run inside the jump's figure
    QApplication::processEvents();
    printJumpFigure();
    // Beside the long thread's figures: threads holding one huge message.
    printHugeMessageFigures();
    printDenseTextFigures();
    printComposerFigures();
    return 0;
}
