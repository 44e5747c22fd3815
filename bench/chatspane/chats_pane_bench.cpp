// The chats pane as the user sees it, offscreen, with 1,000 conversations in the engine:
//   - the pane's first painted frame (list, header, divider, placeholder);
//   - filtering by one typed letter, to the repainted list;
//   - 100 last-message updates in one second (one every 10 ms, the event loop running):
//     the rows repainted per update and the frame time;
//   - a key press in the composer of an open conversation to the character painted.
// "--screenshot DIR" saves the pane with a conversation open and the composer with its
// emoji panel, in both themes, instead of measuring; "--first-only" stops after the first
// paint (for a profiler); "--grab" measures the first paint as earlier versions did;
// "--save-first PNG" keeps the first painted frame, "--dark" paints it in the dark theme.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_clock.h"
#include "blocs/call/call_state.h"
#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/chat_state_ops.h"
#include "blocs/chat/message_list_model.h"
#include "data/logger/logger_repository.h"
#include "data/preferences/preferences_store.h"
#include "localization/translations.h"
#include "memory_chat_backend.h"
#include "screen_fonts_warm_up.h"
#include "screens/chats/chats_desktop_pane.h"
#include "screens/conversation/conversation_screen.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/call/call_floater.h"
#include "ui/call/floating_call_bubble.h"
#include "ui/chats/chat_list_delegate.h"
#include "ui/chats/chat_list_header.h"
#include "ui/chats/message_input_bar.h"
#include "ui/conversation/message_bubble.h"
#include "ui/conversation/message_list_view.h"
#include "ui/emoji/emoji_font.h"
#include "ui/emoji/emoji_picker.h"
#include "ui/emoji/emoji_recents.h"

namespace {

constexpr qint64 kClientId = 42;
constexpr qint64 kAgentId = 7;

class StaticSession : public ChatSession {
public:
    bool isLoggedIn() const override { return true; }
    std::optional<qint64> clientId() const override { return kClientId; }
    QCoro::Task<void> logout() override { co_return; }
    void notifyError(const std::exception_ptr &) override {}
};

class Focused : public WindowFocusQuery {
public:
    QCoro::Task<bool> isWindowFocused() override { co_return true; }
};

class SilentNotifications : public ChatNotificationPoster {
public:
    QCoro::Task<void> showChatNotification(QString, QString, QJsonObject) override { co_return; }
};

const QDateTime kStart = QDateTime::currentDateTimeUtc().addDays(-2);

GetChatMessagesItem lastMessage(qint64 conversation, qint64 id, const QDateTime &at, const QString &text) {
    GetChatMessagesItemFields f;
    f.id = MessageId::fromNumber(id);
    f.conversationId = conversation;
    f.createdAt = at;
    f.messageType = QStringLiteral("text");
    f.content = text;
    f.senderAgentId = kAgentId;
    f.senderUserName = QStringLiteral("Agnes Agent");
    return GetChatMessagesItem(f);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

double ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Counts the paint events of a widget and the height they cover.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *target) { target->installEventFilter(this); }
    int paints = 0;
    int pixelRows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            pixelRows += static_cast<QPaintEvent *>(event)->region().boundingRect().height();
        }
        return false;
    }
};

// A picture for conversation `id`, put where the shared picture cache keeps fetched ones.
ProfilePicturePayload rememberedPicture(qint64 id) {
    const QString url = QStringLiteral("http://127.0.0.1:9/pictures/%1.png").arg(id);
    QPixmap picture(88, 88);
    QPainter painter(&picture);
    QLinearGradient fill(0, 0, 88, 88);
    fill.setColorAt(0, QColor::fromHsv(int(id * 37 % 360), 140, 230));
    fill.setColorAt(1, QColor::fromHsv(int(id * 37 % 360), 200, 140));
    painter.fillRect(picture.rect(), fill);
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(28, 14, 32, 32));
    painter.drawEllipse(QRectF(14, 52, 60, 56));
    painter.end();
    QPixmapCache::insert(QStringLiteral("profilePhoto:") + url, picture);
    return ProfilePicturePayload{QStringLiteral("%1.png").arg(id), QStringLiteral("%1.png").arg(id), url};
}

// Scrolls the first code block on screen two notches sideways, as Shift and the wheel do.
void scrollCodeSideways(ConversationScreen &screen) {
    auto *view = screen.findChild<MessageListView *>();
    if (view == nullptr || view->model() == nullptr) {
        return;
    }
    for (const int row : view->visibleRows()) {
        const QRect rect = view->rowRect(row);
        for (int y = rect.top(); y < rect.bottom(); y += 4) {
            for (int x = rect.left(); x < rect.right(); x += 8) {
                if (view->bubblePainter().isOverScrollableCode(view->model()->messageAt(row), rect, QPoint(x, y))) {
                    QWheelEvent wheel(QPointF(x, y), view->viewport()->mapToGlobal(QPointF(x, y)), QPoint(),
                                      QPoint(0, -240), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(view->viewport(), &wheel);
                    QApplication::processEvents();
                    return;
                }
            }
        }
    }
}

// The chats page under the floating bubble of a connected call, its menu open.
void saveWithCallBubble(const ConversationServices &services, const std::function<void()> &seed, const QString &path) {
    AppCallData call;
    call.uuid = QStringLiteral("c-1");
    call.caller_name = QStringLiteral("Agnes Agent");
    call.callStatus = CallStatus::connected;
    Cubit<CallState> calls(CallState{}.with([&](CallState &s) { s.ongoingCall = call; }));
    CallFloater page(new ChatsDesktopPane(services), CallFloater::Services{&calls, nullptr, {}});
    page.resize(1024, 640);
    page.show();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    seed();  // the new pane's activation emptied the list, as in the measured run
    QApplication::processEvents();
    page.bubble()->move(page.width() - 260, 90);
    page.bubble()->setExpanded(true);
    QApplication::processEvents();
    page.grab().save(path);
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    LoggerRepository::instance().setSink([](const QString &) {});
    FallbackTranslations::preload();
    const QStringList args = QCoreApplication::arguments();
    const qsizetype shotAt = args.indexOf(QStringLiteral("--screenshot"));
    const QString shotDir = shotAt > 0 && shotAt + 1 < args.size() ? args[shotAt + 1] : QString();
    const bool cold = args.contains(QStringLiteral("--cold"));
    const bool firstOnly = args.contains(QStringLiteral("--first-only"));
    // As earlier versions of this bench measured: no app theme, a grab into a new pixmap.
    const bool grabbed = args.contains(QStringLiteral("--grab"));
    const qsizetype saveAt = args.indexOf(QStringLiteral("--save-first"));
    const QString firstFramePath = saveAt > 0 && saveAt + 1 < args.size() ? args[saveAt + 1] : QString();
    if (args.contains(QStringLiteral("--dark"))) {
        ThemeManager::instance().setThemeMode(ThemeMode::dark);
    }

    MemoryChatBackend backend(QStringLiteral("ws://127.0.0.1:9/connection/websocket"), kClientId, kAgentId);
    StaticSession session;
    Focused focus;
    SilentNotifications notifications;
    ChatCubit cubit(ChatCubit::Services{backend, session, LoggerRepository::instance(), focus, notifications});

    QList<GetChatItem> conversations;
    for (qint64 id = 1; id <= 1000; ++id) {
        GetChatItemFields fields;
        fields.id = id;
        fields.name = QStringLiteral("Conversation %1 with %2").arg(id).arg(id % 2 ? u"Agnes" : u"Bruno");
        fields.isGroup = true;
        fields.unreadCount = id % 4 == 0 ? int(id % 7) : 0;
        fields.isPinned = id == 97 || id == 194;
        fields.isMuted = id % 89 == 0;
        fields.lastMessage = lastMessage(id, id * 1000, kStart.addSecs(-id * 97),
                                         QStringLiteral("Please run *this* and send the `output` of step %1").arg(id));
        if (!shotDir.isEmpty() && id <= 30 && id % 3 == 0) {
            fields.profilePicture = rememberedPicture(id);
        }
        conversations.append(GetChatItem(fields));
    }
    const ConversationMap full = ConversationMap::fromList(conversations);
    const auto seedState = [&] {
        cubit.emit(cubit.state().with([&](ChatState &s) {
            s.conversations = full;
            s.isConversationsLoading = false;
            s.hasMoreConversations = false;
        }));
    };
    seedState();
    // The application's palette and style sheet, as the app sets them at start-up.
    if (!grabbed) {
        ThemeManager::instance().apply();
    }
    if (!cold) {
        warmUpScreenFonts(14);
    }

    ConversationServices services;
    services.chat = &cubit;
    services.clientId = []() -> std::optional<qint64> { return kClientId; };

    // The pane opens in a window that is already on screen, whose frame buffer exists: it
    // is painted into one made and touched beforehand. A fresh buffer of this size costs
    // tens of milliseconds of page faults on a virtual machine, none of it the pane's work;
    // that cost is printed on its own.
    QElapsedTimer timer;
    timer.start();
    QImage frame(1200, 800, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    const double freshBufferMs = ms(timer);
    if (!cold) {
        // A running application has painted whole frames before (the painter's fill
        // threads are started).
        QPainter(&frame).fillRect(frame.rect(), Qt::white);
    }

    // First paint: build the pane, lay it out and paint it once, every widget and row on
    // screen drawn into the frame.
    const double cpuBefore = threadCpuMs();
    timer.restart();
    BENCH_MEASURED_BEGIN();
    ChatsDesktopPane pane(services);
    const double builtMs = ms(timer);
    pane.resize(frame.size());
    pane.show();
    const double shownMs = ms(timer);
    if (grabbed) {
        const QPixmap fresh = pane.grab();
        Q_UNUSED(fresh);
    } else {
        pane.render(&frame);
    }
    const double firstPaintMs = ms(timer);
    const double firstPaintCpuMs = threadCpuMs() - cpuBefore;
    BENCH_MEASURED_END();
    // The first frame really holds the rows on screen: count what the list painted.
    const int rowsOnScreen =
        (pane.listView()->viewport()->height() + ChatListDelegate::rowHeight - 1) / ChatListDelegate::rowHeight;
    const int rowsWorkedOut = pane.delegate()->rowsPrepared();
    if (!firstFramePath.isEmpty()) {
        frame.save(firstFramePath);
    }
    if (firstOnly) {
        std::printf(
            "first paint of the pane %.2f ms (%.2f ms on the processor, target <= 30): built %.2f, shown %.2f, "
            "painted %.2f\n",
            firstPaintMs, firstPaintCpuMs, builtMs, shownMs - builtMs, firstPaintMs - shownMs);
        return 0;
    }
    // The pane activates the engine after its first frame; the list is then seeded again.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    seedState();
    QApplication::processEvents();

    if (!shotDir.isEmpty()) {
        QDir().mkpath(shotDir);
        pane.resize(1024, 640);
        const qint64 shownAt = kStart.toMSecsSinceEpoch();
        backend.addMessage(
            3, MemoryChatBackend::messageJson(3001, 3, kAgentId, QStringLiteral("Could you paste the command you ran?"),
                                              shownAt - 120000));
        backend.addMessage(3, MemoryChatBackend::messageJson(
                                  3002, 3, kAgentId,
                                  QStringLiteral("Try this, it prints every mount with its options:\n```bash\n"
                                                 "findmnt --real --output TARGET,SOURCE,FSTYPE,OPTIONS --list "
                                                 "--noheadings | sort --key=1,1 | column --table\n```"),
                                  shownAt - 60000));
        cubit.selectConversation(*full.find(3));
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
        }
        auto *bar = qobject_cast<MessageInputBar *>(pane.conversationScreen()->composer());
        bar->setEmojiRecents(std::make_shared<EmojiRecents>(std::make_shared<MemoryPreferencesStore>()));
        bar->setText(QStringLiteral("Thanks, that fixed it "));
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            ThemeManager::instance().setThemeMode(mode);
            ThemeManager::instance().apply();
            const QString suffix = mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
            if (bar->isEmojiPanelOpen()) {
                bar->toggleEmojiPanel();
            }
            QApplication::processEvents();
            scrollCodeSideways(*pane.conversationScreen());
            pane.grab().save(shotDir + QStringLiteral("/pane-") + suffix + QStringLiteral(".png"));
            bar->toggleEmojiPanel();
            bar->emojiPicker()->showTab(2);
            QApplication::processEvents();
            QElapsedTimer fade;  // the panel's fade
            fade.start();
            while (fade.elapsed() < 300) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            pane.grab().save(shotDir + QStringLiteral("/composer-emoji-") + suffix + QStringLiteral(".png"));
            saveWithCallBubble(services, seedState,
                               shotDir + QStringLiteral("/pane-call-bubble-") + suffix + QStringLiteral(".png"));
            std::printf("saved pane-%s.png, composer-emoji-%s.png and pane-call-bubble\n", qPrintable(suffix),
                        qPrintable(suffix));
        }
        return 0;
    }

    std::printf("chats pane, %lld conversations (%s fonts)\n", static_cast<long long>(full.size()),
                cold ? "cold" : "warm");
    std::printf(
        "first paint of the pane            %8.2f ms (target <= 30): built %.2f, shown %.2f, painted %.2f; "
        "%d rows worked out for %d on screen\n",
        firstPaintMs, builtMs, shownMs - builtMs, firstPaintMs - shownMs, rowsWorkedOut, rowsOnScreen);
    std::printf("  of which on the processor %.2f ms (target <= 30; the rest waited for one: load average %.1f)\n",
                firstPaintCpuMs, loadAverage());
    std::printf("  (a fresh 1200x800 frame buffer on this machine, not counted: %.2f ms)\n", freshBufferMs);

    // Filtering by a typed letter: the search field's edit to the list repainted.
    pane.header()->openSearch();
    QApplication::processEvents();
    QListView *list = pane.listView();
    PaintCounter listPaints(list->viewport());
    std::vector<double> filters;
    for (const char *letter : {"a", "e", "7", "z", "b", "4"}) {
        timer.restart();
        pane.header()->searchField()->setText(QString::fromLatin1(letter));
        // The filter runs at once, the pane applies it on the next turn and paints on the one after.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
        }
        filters.push_back(ms(timer));
        pane.header()->searchField()->clear();
        QApplication::processEvents();
    }
    std::printf("filter by a typed letter           %8.2f ms max, %.2f ms median (target <= 10)\n",
                percentile(filters, 1.0), percentile(filters, 0.5));

    // 100 last-message updates in one second, to conversations below the top.
    list->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const int rowHeight = list->sizeHintForRow(0);
    std::vector<double> frames;
    std::vector<int> rowsRepainted;
    QElapsedTimer second;
    second.start();
    ConversationMap map = full;
    for (int i = 0; i < 100; ++i) {
        // Most updates change a conversation that is already at the top (a live chat), every
        // tenth one brings another conversation up.
        const qint64 id = i % 10 == 0 ? 500 + i : 1 + i % 3;
        const QDateTime at = QDateTime::currentDateTimeUtc();
        const GetChatMessagesItem message = lastMessage(id, 2000000 + i, at, QStringLiteral("live update %1").arg(i));
        const int pixelRowsBefore = listPaints.pixelRows;
        const int paintsBefore = listPaints.paints;
        timer.restart();
        cubit.emit(ChatStateOps::withLastMessage(cubit.state(), id, message));
        // The state is applied on the next turn and painted on the one after: to the paint.
        while (listPaints.paints == paintsBefore && timer.nsecsElapsed() < 100000000) {
            QApplication::processEvents();
        }
        frames.push_back(ms(timer));
        rowsRepainted.push_back((listPaints.pixelRows - pixelRowsBefore + rowHeight - 1) / std::max(1, rowHeight));
        while (second.nsecsElapsed() < qint64(i + 1) * 10000000) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    std::vector<double> rows(rowsRepainted.begin(), rowsRepainted.end());
    std::printf(
        "100 last-message updates in %.2f s: frame p50 %.2f ms, p99 %.2f ms (target <= 8); rows repainted "
        "per update p50 %.0f, max %.0f of %d visible\n",
        double(second.nsecsElapsed()) / 1e9, percentile(frames, 0.5), percentile(frames, 0.99), percentile(rows, 0.5),
        percentile(rows, 1.0), list->viewport()->height() / std::max(1, rowHeight));

    // A key press in the composer of an open conversation to the character painted.
    cubit.selectConversation(*full.find(3));
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    auto *bar = qobject_cast<MessageInputBar *>(pane.conversationScreen()->composer());
    QPlainTextEdit *field = bar->field();
    field->setFocus();
    PaintCounter fieldPaints(field->viewport());
    std::vector<double> keys;
    const QString sentence = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    for (int i = 0; i < 200; ++i) {
        const QChar c = sentence[i % sentence.size()];
        const int paintsBefore = fieldPaints.paints;
        timer.restart();
        QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.unicode() - 'a'), Qt::NoModifier,
                        QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
        while (fieldPaints.paints == paintsBefore && timer.nsecsElapsed() < 1000000000) {
            QApplication::processEvents();
        }
        keys.push_back(ms(timer));
    }
    std::printf("key press to the character painted %8.2f ms p50, %.2f ms p99 (target <= 10)\n", percentile(keys, 0.5),
                percentile(keys, 0.99));
    return 0;
}
