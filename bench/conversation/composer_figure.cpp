#include "composer_figure.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/detached.h"
#include "screens/conversation/conversation_screen.h"
#include "ui/chats/message_input_bar.h"
#include "ui/chats/reply_preview.h"
#include "ui/conversation/formatting/message_fold.h"

#include "bench_clock.h"
#include "message_figure_support.h"
#include "utils/graphemes.h"

namespace {

using namespace bench;

// The longest turn of each step, on the wall clock and in processor time.
constexpr double kTargetMs = 250;
constexpr double kLongestTargetMs = 1000;  // the paragraph of 2.4M characters, beyond the field's reach
// In processor time, Thai is allowed a little more: nearly all of it is Qt's shaping.
constexpr double kThaiProcessorTargetMs = 300;
// The processor time of all the turns of a step with the paragraph of 2.4M characters.
constexpr double kLongestStepProcessorTargetMs = 1000;
// The processor time of the main thread in 10 idle seconds with the 2.4M paragraph focused.
constexpr double kIdleProcessorTargetMs = 1000;
constexpr std::chrono::seconds kIdleFor{10};

const QStringList &englishWords() {
    static const QStringList words = QStringLiteral(
                                         "the quick brown fox jumps over a lazy dog while seven tired agents answer "
                                         "every question about invoices, parcels and passwords in plain words")
                                         .split(u' ');
    return words;
}

const QStringList &hebrewWords() {
    static const QStringList words =
        QString::fromUtf8(
            "\u05d4\u05e9\u05d5\u05e2\u05dc \u05d4\u05d7\u05d5\u05dd \u05d4\u05de\u05d4\u05d9\u05e8 "
            "\u05e7\u05d5\u05e4\u05e5 \u05de\u05e2\u05dc \u05d4\u05db\u05dc\u05d1 \u05d4\u05e2\u05e6\u05dc "
            "\u05d1\u05d6\u05de\u05df \u05e9\u05e9\u05d1\u05e2\u05d4 \u05e1\u05d5\u05db\u05e0\u05d9\u05dd "
            "\u05e2\u05d9\u05d9\u05e4\u05d9\u05dd \u05e2\u05d5\u05e0\u05d9\u05dd \u05e2\u05dc \u05db\u05dc "
            "\u05e9\u05d0\u05dc\u05d4 \u05e2\u05dc \u05d7\u05e9\u05d1\u05d5\u05e0\u05d9\u05d5\u05ea, "
            "\u05d7\u05d1\u05d9\u05dc\u05d5\u05ea \u05d5\u05e1\u05d9\u05e1\u05de\u05d0\u05d5\u05ea "
            "\u05d1\u05de\u05d9\u05dc\u05d9\u05dd \u05e4\u05e9\u05d5\u05d8\u05d5\u05ea")
            .split(u' ');
    return words;
}

// Thai sets no blank between words, only between phrases: each of these is a phrase.
const QStringList &thaiPhrases() {
    static const QStringList words =
        QString::fromUtf8(
            "\u0e2a\u0e38\u0e19\u0e31\u0e02\u0e08\u0e34\u0e49\u0e07\u0e08\u0e2d\u0e01\u0e2a\u0e35\u0e19\u0e49"
            "\u0e33\u0e15\u0e32\u0e25\u0e01\u0e23\u0e30\u0e42\u0e14\u0e14\u0e02\u0e49\u0e32\u0e21\u0e2a\u0e38"
            "\u0e19\u0e31\u0e02\u0e02\u0e35\u0e49\u0e40\u0e01\u0e35\u0e22\u0e08 "
            "\u0e40\u0e08\u0e49\u0e32\u0e2b\u0e19\u0e49\u0e32\u0e17\u0e35\u0e48\u0e15\u0e2d\u0e1a\u0e04\u0e33"
            "\u0e16\u0e32\u0e21\u0e17\u0e38\u0e01\u0e02\u0e49\u0e2d "
            "\u0e40\u0e23\u0e37\u0e48\u0e2d\u0e07\u0e43\u0e1a\u0e41\u0e08\u0e49\u0e07\u0e2b\u0e19\u0e35\u0e49 "
            "\u0e1e\u0e31\u0e2a\u0e14\u0e38\u0e41\u0e25\u0e30\u0e23\u0e2b\u0e31\u0e2a\u0e1c\u0e48\u0e32\u0e19 "
            "\u0e14\u0e49\u0e27\u0e22\u0e04\u0e33\u0e07\u0e48\u0e32\u0e22\u0e46")
            .split(u' ');
    return words;
}

// Prose of ordinary `words`; `emojiEvery` > 0 puts one of a few emoji (a flag, a joined
// sequence and a skin tone among them) after about that many characters; `paragraph` > 0
// breaks it into paragraphs of about that many characters.
QString prose(qsizetype length, int emojiEvery, int paragraph, const QStringList &words = englishWords()) {
    static const QStringList emoji{QString::fromUtf8("\U0001F44D"),
                                   QString::fromUtf8("\U0001F602"),
                                   QString::fromUtf8("\u2764\uFE0F"),
                                   QString::fromUtf8("\U0001F1E9\U0001F1EA"),
                                   QString::fromUtf8("\U0001F469\u200D\U0001F4BB"),
                                   QString::fromUtf8("\U0001F44B\U0001F3FD")};
    QString text;
    text.reserve(length + 64);
    qsizetype sinceEmoji = 0;
    qsizetype sinceBreak = 0;
    for (qsizetype i = 0; text.size() < length; ++i) {
        const QString &word = words[i % words.size()];
        text += word;
        sinceEmoji += word.size();
        sinceBreak += word.size();
        if (emojiEvery > 0 && sinceEmoji >= emojiEvery) {
            text += u' ';
            text += emoji[(i / 7) % emoji.size()];
            sinceEmoji = 0;
        }
        if (paragraph > 0 && sinceBreak >= paragraph) {
            text += QStringLiteral("\n\n");
            sinceBreak = 0;
        } else {
            text += u' ';
        }
    }
    return text.left(Graphemes::startAtOrBefore(text, length));
}

struct TextKind {
    QString name;
    QString text;
    double targetMs = kTargetMs;           // the longest turn of a step
    double processorTargetMs = kTargetMs;  // the same, in processor time
    double stepProcessorTargetMs = 0;      // all the turns of a step, in processor time; 0: none
};

QList<TextKind> textKinds() {
    QList<TextKind> kinds;
    for (const qsizetype length : {64'000, 400'000}) {
        const QString size = QStringLiteral("%1K").arg(length / 1000);
        kinds.append({QStringLiteral("prose, emoji, paragraphs ") + size, prose(length, 60, 600)});
        kinds.append({QStringLiteral("prose, emoji, one paragraph ") + size, prose(length, 60, 0)});
        kinds.append({QStringLiteral("dense emoji ") + size, repeatedTo(QString::fromUtf8("\U0001F44D"), length)});
    }
    kinds.append({QStringLiteral("Hebrew prose, emoji, one paragraph 400K"), prose(400'000, 60, 0, hebrewWords())});
    kinds.append({QStringLiteral("Thai prose, emoji, one paragraph 400K"), prose(400'000, 60, 0, thaiPhrases()),
                  kTargetMs, kThaiProcessorTargetMs});
    // French sets a narrow no-break space before "!" and "?".
    kinds.append({QStringLiteral("prose, narrow no-break spaces, one paragraph 400K"),
                  repeatedTo(QString::fromUtf8("oui, la commande est partie\u202f! "), 400'000)});
    kinds.append({QStringLiteral("one word (\"`a\" repeated) 400K"), repeatedTo(QStringLiteral("`a"), 400'000)});
    kinds.append({QStringLiteral("short lines (\"```\" repeated) 400K"), repeatedTo(QStringLiteral("```\n"), 400'000)});
    kinds.append(
        {QStringLiteral("plain prose, one paragraph 400K"), repeatedTo(QStringLiteral("lorem ipsum "), 400'000)});
    kinds.append({QStringLiteral("60,000 emoji, 6,000 distinct"), distinctEmoji(60'000, 6'000)});
    const QString thumb = QString::fromUtf8("\U0001F44D");
    kinds.append({QStringLiteral("12,000 thumbs joined by ZWJ"), (thumb + QChar(0x200D)).repeated(11'999) + thumb});
    kinds.append({QStringLiteral("prose, emoji, one paragraph 2.4M"), prose(2'400'000, 60, 0), kLongestTargetMs,
                  kLongestTargetMs, kLongestStepProcessorTargetMs});
    return kinds;
}

// A step and the event loop's turns after it until quiet: its longest turn, and the processor
// time of all the turns that did work (the step's own among them, each with the repaint after it).
struct Step {
    Worst longest;
    double cpuMs = 0;
};

Step worseOf(const Step &a, const Step &b) {
    return {{std::max(a.longest.wallMs, b.longest.wallMs), std::max(a.longest.cpuMs, b.longest.cpuMs)},
            std::max(a.cpuMs, b.cpuMs)};
}

// `start` followed by the event loop's turns until it has been quiet for a while, `top`
// repainted after each. Quiet: 300 ms of turns that took next to no processor time (the
// repaint of what did not change is no work left to wait for; the caret's blink, whose place
// is known, is none either); the processor time does not count time spent waiting for a core.
Step stepOf(QWidget &top, const std::function<void()> &start) {
    Step step;
    bool started = false;
    QElapsedTimer sinceBusy;
    sinceBusy.start();
    step.longest = worstRun([&] {
        const double cpuStart = threadCpuMs();
        if (!started) {
            started = true;
            start();
        } else {
            QApplication::processEvents();
        }
        const bool busy = threadCpuMs() - cpuStart > 1.0 || step.cpuMs == 0;
        if (busy) {
            sinceBusy.restart();
        }
        top.repaint();
        if (busy) {
            step.cpuMs += threadCpuMs() - cpuStart;
        }
        return sinceBusy.elapsed() > 300;
    });
    return step;
}

MessageInputBar::Callbacks quietCallbacks() {
    MessageInputBar::Callbacks callbacks;
    callbacks.onTyping = [](bool) -> QCoro::Task<void> { co_return; };
    return callbacks;
}

// A key pressed and released as the window system delivers it: through the application's
// input method to the focused widget of `window`.
void pressKey(QWidget *window, Qt::Key key) {
    QTest::keyClick(window->windowHandle(), key);
}

// The conversation screen over a thread holding `content`, in a window of its own on the
// display, its composer focused and wired as the chats pane wires it.
class ComposerScreen {
public:
    explicit ComposerScreen(const QString &content) : thread_(content), screen_(services()) {
        MessageInputBar::Callbacks callbacks = quietCallbacks();
        callbacks.onSend = [this](const QString &text) {
            Detached::run(screen_.handlePostText(text), QStringLiteral("Send"));
        };
        bar_ = new MessageInputBar(std::move(callbacks));
        screen_.setComposer(bar_);
        QObject::connect(&screen_, &ConversationScreen::composerTextRequested, bar_, [this](const QString &text) {
            if (text.isEmpty()) {
                bar_->clear();
            } else {
                bar_->setText(text);
            }
        });
        QObject::connect(&screen_, &ConversationScreen::composerTargetChanged, bar_, [this] {
            const std::optional<GetChatMessagesItem> editing = screen_.editingMessage();
            bar_->setEditing(editing.has_value(), editing ? (*editing)->content : QString());
            const std::optional<GetChatMessagesItem> reply = screen_.replyingTo();
            bar_->setReplyPreview(reply ? std::optional(ReplyPreview::of(*reply, screen_.isMsgOwner(*reply),
                                                                         [](const QString &key) { return key; }))
                                        : std::nullopt);
        });
        screen_.resize(1100, 800);
        screen_.show();
        screen_.activateWindow();
        bar_->field()->setFocus(Qt::OtherFocusReason);
        settle();
    }

    MessageInputBar &bar() { return *bar_; }
    ConversationScreen &screen() { return screen_; }
    // `start` and the turns after it until quiet, the window painted after each.
    Step turnsOf(const std::function<void()> &start) { return stepOf(screen_, start); }

private:
    ConversationServices services() {
        ConversationServices services;
        services.chat = &thread_.chat();
        services.clientId = []() -> std::optional<qint64> { return kClientId; };
        return services;
    }

    OneMessageThread thread_;
    ConversationScreen screen_;
    MessageInputBar *bar_ = nullptr;
};

struct PasteFigure {
    Step paste;
    Step typingAtEnd;    // where the caret is after the paste
    Step typingAtStart;  // moves everything after it
    Step send;
    bool intact = false;      // the field reads back exactly what was pasted
    bool keysArrived = true;  // each key typed went in, and Enter sent the text
};

// Keys typed one after the other: the worst of any. Each must reach the field.
Step typing(ComposerScreen &composer, bool &arrived) {
    Step worst;
    for (int i = 0; i < 3; ++i) {
        const qsizetype before = composer.bar().text().size();
        worst = worseOf(worst, composer.turnsOf([&] { pressKey(&composer.screen(), Qt::Key_X); }));
        arrived = arrived && composer.bar().text().size() == before + 1;
    }
    return worst;
}

// Ctrl+V into the empty composer, then keys typed after it and before it, then Enter.
PasteFigure pasted(const QString &text) {
    ComposerScreen composer(QStringLiteral("An ordinary message."));
    QGuiApplication::clipboard()->setText(text);
    settle();
    PasteFigure figure;
    figure.paste = composer.turnsOf([&] { composer.bar().handleDesktopPaste(); });
    figure.intact = composer.bar().text() == text;
    figure.typingAtEnd = typing(composer, figure.keysArrived);
    composer.bar().field()->moveCursor(QTextCursor::Start);
    figure.typingAtStart = typing(composer, figure.keysArrived);
    figure.send = composer.turnsOf([&] { pressKey(&composer.screen(), Qt::Key_Return); });
    figure.keysArrived = figure.keysArrived && composer.bar().text().isEmpty();
    QGuiApplication::clipboard()->clear();
    return figure;
}

// Reply to, or Edit, the message holding `text` in a new conversation screen.
Step targeted(const QString &text, bool edit) {
    ComposerScreen composer(text);
    const GetChatMessagesItem message = agentMessage(21, text);
    return composer.turnsOf([&] {
        if (edit) {
            composer.screen().startEdit(message);
        } else {
            composer.screen().startReply(message);
        }
    });
}

// The first Edit of the process, in a process of its own: what a user meets the first time.
Step firstEditInFreshProcess(const QString &name) {
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--composer-first-edit"), name});
    process.waitForFinished(-1);
    const QStringList figures = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(u' ');
    return figures.size() == 3 ? Step{{figures[0].toDouble(), figures[1].toDouble()}, figures[2].toDouble()}
                               : Step{{-1, -1}, -1};
}

// The heap in use, in MB, after handing back to the system what it can.
double heapInUseMb() {
    malloc_trim(0);
    return double(heapInUse()) / 1e6;
}

struct HeapFigure {
    double drawn = 0;
    double caretPlaced = 0;
    double focused = 0;  // the most while focused, the caret blinking
    double most() const { return std::max({drawn, caretPlaced, focused}); }
};

// Runs the event loop for `duration`, waiting for events as an idle program does (no spinning).
void idleFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// What a text set into the composer or Qt's plain field adds to the heap, once drawn, and
// once the caret is placed after that (as each key and the caret's blink do): placing it has
// either field find the whole paragraph's layout again, kept until the next draw; then the
// most it holds over two seconds of the field focused, its caret blinking.
HeapFigure heapOfText(const QString &text, bool composer) {
    settle();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    QPlainTextEdit *field = nullptr;
    MessageInputBar *bar = nullptr;
    if (composer) {
        bar = new MessageInputBar(quietCallbacks(), &window);
        column->addStretch(1);
        column->addWidget(bar);
        field = bar->field();
    } else {
        field = new QPlainTextEdit(&window);
        column->addWidget(field);
    }
    window.resize(800, 600);
    window.show();
    settle();
    const double empty = heapInUseMb();
    if (composer) {
        bar->setText(text);
    } else {
        field->setPlainText(text);
    }
    field->moveCursor(QTextCursor::End);
    const auto drawn = [&] {
        for (int i = 0; i < 10; ++i) {
            settle();
            window.repaint();
        }
        return heapInUseMb() - empty;
    };
    HeapFigure figure;
    field->clearFocus();  // a caret that blinks would place itself during some draws
    figure.drawn = drawn();
    (void)field->cursorRect();
    figure.caretPlaced = heapInUseMb() - empty;
    window.activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 20; ++i) {
        idleFor(std::chrono::milliseconds(100));
        figure.focused = std::max(figure.focused, heapInUseMb() - empty);
    }
    return figure;
}

void printComposerMemoryFigures() {
    std::printf(
        "One paragraph of 2.4M characters in the composer and in Qt's plain field: what it adds to the "
        "heap once drawn, once the caret is placed, and at most while focused with the caret blinking "
        "(target: the composer's most within twice the plain field's most)\n");
    const QList<TextKind> kinds{
        {QStringLiteral("prose, emoji"), prose(2'400'000, 60, 0)},
        {QStringLiteral("plain prose"), repeatedTo(QStringLiteral("lorem ipsum "), 2'400'000)},
        {QStringLiteral("emoji alone"), repeatedTo(QString::fromUtf8("\U0001F44D"), 2'400'000)},
    };
    for (const TextKind &kind : kinds) {
        const HeapFigure composer = heapOfText(kind.text, true);
        const HeapFigure plain = heapOfText(kind.text, false);
        std::printf("  %-14s composer %6.1f, %6.1f and %6.1f MB, plain field %6.1f, %6.1f and %6.1f MB: %s\n",
                    qPrintable(kind.name), composer.drawn, composer.caretPlaced, composer.focused, plain.drawn,
                    plain.caretPlaced, plain.focused, composer.most() <= 2 * plain.most() ? "met" : "OVER THE TARGET");
        std::fflush(stdout);
    }
}

struct IdleFigure {
    double cpuMs = 0;
    int paints = 0;        // of the field, each blink of the caret among them
    bool focused = false;  // the field, in the active window, all along
};

// Counts the paints an object is sent.
struct PaintCounter : QObject {
    bool eventFilter(QObject *, QEvent *event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

// The main thread's processor time over kIdleFor while `field`, focused in its window, holds
// its text and nothing happens but the caret's blink.
IdleFigure idleOf(QPlainTextEdit *field) {
    PaintCounter counter;
    field->viewport()->installEventFilter(&counter);
    const auto focused = [field] { return field->hasFocus() && field->window()->isActiveWindow(); };
    IdleFigure figure;
    figure.focused = focused();
    const double cpuStart = threadCpuMs();
    idleFor(kIdleFor);
    figure.cpuMs = threadCpuMs() - cpuStart;
    figure.focused = figure.focused && focused();
    figure.paints = counter.paints;
    field->viewport()->removeEventFilter(&counter);
    return figure;
}

// The paragraph of 2.4M characters pasted into the composer of the conversation screen, and
// set into Qt's plain field in a window of its own, then left alone, focused.
void printComposerIdleFigures() {
    std::printf(
        "One paragraph of 2.4M characters of prose with emoji, focused, the caret blinking, %lld s idle: the "
        "main thread's processor time (target: the composer's under %.0f ms)\n",
        static_cast<long long>(kIdleFor.count()), kIdleProcessorTargetMs);
    const QString text = prose(2'400'000, 60, 0);
    IdleFigure composerIdle;
    {
        ComposerScreen composer(QStringLiteral("An ordinary message."));
        QGuiApplication::clipboard()->setText(text);
        settle();
        composer.turnsOf([&] { composer.bar().handleDesktopPaste(); });
        QGuiApplication::clipboard()->clear();
        settle();
        composerIdle = idleOf(composer.bar().field());
    }
    IdleFigure plainIdle;
    {
        QWidget window;
        auto *field = new QPlainTextEdit(&window);
        (new QVBoxLayout(&window))->addWidget(field);
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        field->setFocus(Qt::OtherFocusReason);
        field->setPlainText(text);
        field->moveCursor(QTextCursor::End);
        settle();
        plainIdle = idleOf(field);
    }
    const auto focus = [](const IdleFigure &figure) { return figure.focused ? "" : " (NOT FOCUSED THROUGHOUT)"; };
    std::printf("  composer %7.0f ms (%d paints)%s: %s; Qt's plain field %7.0f ms (%d paints)%s\n", composerIdle.cpuMs,
                composerIdle.paints, focus(composerIdle),
                composerIdle.cpuMs < kIdleProcessorTargetMs && composerIdle.focused ? "met" : "OVER THE TARGET",
                plainIdle.cpuMs, plainIdle.paints, focus(plainIdle));
    std::fflush(stdout);
}

}  // namespace

void printComposerFirstEdit(const QString &name) {
    for (const TextKind &kind : textKinds()) {
        if (kind.name == name) {
            const Step edit = targeted(kind.text, true);
            std::printf("%.2f %.2f %.2f\n", edit.longest.wallMs, edit.longest.cpuMs, edit.cpuMs);
            return;
        }
    }
}

void printComposerFigures(const QString &only) {
    std::printf(
        "A long text reaching the composer of the conversation screen, in a window on %s: the longest "
        "event-loop turn of each step (target: none above 250 ms, none above 1 s for 2.4M characters), its "
        "processor time (the same, 300 ms for Thai), and the processor time of all the turns of each step (target "
        "for 2.4M characters: none above 1 s)\n",
        qPrintable(QGuiApplication::platformName()));
    const auto check = [](bool met) { return met ? "met" : "OVER THE TARGET"; };
    for (const TextKind &kind : textKinds()) {
        if (!kind.name.contains(only)) {
            continue;
        }
        const Step firstEdit = firstEditInFreshProcess(kind.name);
        const PasteFigure paste = pasted(kind.text);
        const Step reply = targeted(kind.text, false);
        const Step edit = targeted(kind.text, true);
        const Step steps[] = {paste.paste, paste.typingAtEnd, paste.typingAtStart, paste.send, reply, edit, firstEdit};
        Step worst;
        for (const Step &step : steps) {
            worst = worseOf(worst, step);
        }
        QStringList turnProcessor;  // of the longest turn of each step
        QStringList stepProcessor;  // of all its turns
        for (const Step &step : steps) {
            turnProcessor << QString::number(step.longest.cpuMs, 'f', 0);
            stepProcessor << QString::number(step.cpuMs, 'f', 0);
        }
        const QString stepCheck = kind.stepProcessorTargetMs > 0
                                      ? QStringLiteral(": ") + check(worst.cpuMs <= kind.stepProcessorTargetMs)
                                      : QString();
        std::printf(
            "  %-36s paste %7.2f ms, keys at its end %7.2f ms and start %7.2f ms, send %7.2f ms, Reply %7.2f ms, "
            "Edit %7.2f ms, first Edit in a fresh process %7.2f ms: %s; processor %s ms: %s; all turns' processor %s "
            "ms%s%s%s\n",
            qPrintable(kind.name), paste.paste.longest.wallMs, paste.typingAtEnd.longest.wallMs,
            paste.typingAtStart.longest.wallMs, paste.send.longest.wallMs, reply.longest.wallMs, edit.longest.wallMs,
            firstEdit.longest.wallMs, check(worst.longest.wallMs <= kind.targetMs),
            qPrintable(turnProcessor.join(u'/')), check(worst.longest.cpuMs <= kind.processorTargetMs),
            qPrintable(stepProcessor.join(u'/')), qPrintable(stepCheck),
            paste.intact ? "" : " THE FIELD DID NOT READ BACK THE PASTED TEXT",
            paste.keysArrived ? "" : " THE KEYS DID NOT REACH THE FIELD");
        std::fflush(stdout);
    }
    if (QStringLiteral("idle").contains(only)) {
        printComposerIdleFigures();
    }
    if (QStringLiteral("memory").contains(only)) {
        printComposerMemoryFigures();
    }
    std::printf("  (load average %.1f while measuring)\n", loadAverage());
}
