#include "composer_figure.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <malloc.h>

#include <algorithm>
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

constexpr double kTargetMs = 250;
constexpr double kLongestTargetMs = 1000;  // the paragraph of 2.4M characters, beyond the field's reach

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
    double targetMs = kTargetMs;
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
    kinds.append({QStringLiteral("Thai prose, emoji, one paragraph 400K"), prose(400'000, 60, 0, thaiPhrases())});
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
    kinds.append({QStringLiteral("prose, emoji, one paragraph 2.4M"), prose(2'400'000, 60, 0), kLongestTargetMs});
    return kinds;
}

// The longest turn of `start` followed by the event loop's turns until it has been quiet
// for a while, `top` repainted after each.
Worst worstTurn(QWidget &top, const std::function<void()> &start) {
    bool started = false;
    QElapsedTimer sinceBusy;
    sinceBusy.start();
    return worstRun([&] {
        QElapsedTimer work;
        work.start();
        if (!started) {
            started = true;
            start();
        } else {
            QApplication::processEvents();
        }
        // Quiet: the events took next to nothing (the repaint of what did not change is
        // no work left to wait for).
        if (work.nsecsElapsed() > 2'000'000) {
            sinceBusy.restart();
        }
        top.repaint();
        return sinceBusy.elapsed() > 300;
    });
}

Worst worseOf(const Worst &a, const Worst &b) {
    return {std::max(a.wallMs, b.wallMs), std::max(a.cpuMs, b.cpuMs)};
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
    // The longest turn of `start` and of the turns after it until quiet, the window painted
    // after each.
    Worst turnsOf(const std::function<void()> &start) { return worstTurn(screen_, start); }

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
    Worst paste;
    Worst typingAtEnd;    // where the caret is after the paste
    Worst typingAtStart;  // moves everything after it
    Worst send;
    bool intact = false;      // the field reads back exactly what was pasted
    bool keysArrived = true;  // each key typed went in, and Enter sent the text
};

// Keys typed one after the other: the longest turn of any. Each must reach the field.
Worst typing(ComposerScreen &composer, bool &arrived) {
    Worst worst;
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
Worst targeted(const QString &text, bool edit) {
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
Worst firstEditInFreshProcess(const QString &name) {
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--composer-first-edit"), name});
    process.waitForFinished(-1);
    const QStringList figures = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(u' ');
    return figures.size() == 2 ? Worst{figures[0].toDouble(), figures[1].toDouble()} : Worst{-1, -1};
}

// The heap in use, in MB, after handing back to the system what it can.
double heapInUseMb() {
    malloc_trim(0);
    return double(heapInUse()) / 1e6;
}

struct HeapFigure {
    double drawn = 0;
    double caretPlaced = 0;
};

// What a text set into the composer or Qt's plain field adds to the heap, once drawn, and
// once the caret is placed after that (as each key and the caret's blink do): placing it has
// either field find the whole paragraph's layout again, kept until the next draw.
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
    return figure;
}

void printComposerMemoryFigures() {
    std::printf(
        "One paragraph of 2.4M characters in the composer and in Qt's plain field: what it adds to the "
        "heap once drawn, and once the caret is placed (target: the composer within twice the plain field's)\n");
    const QList<TextKind> kinds{
        {QStringLiteral("prose, emoji"), prose(2'400'000, 60, 0)},
        {QStringLiteral("plain prose"), repeatedTo(QStringLiteral("lorem ipsum "), 2'400'000)},
        {QStringLiteral("emoji alone"), repeatedTo(QString::fromUtf8("\U0001F44D"), 2'400'000)},
    };
    for (const TextKind &kind : kinds) {
        const HeapFigure composer = heapOfText(kind.text, true);
        const HeapFigure plain = heapOfText(kind.text, false);
        std::printf("  %-14s composer %6.1f MB and %6.1f MB, plain field %6.1f MB and %6.1f MB\n",
                    qPrintable(kind.name), composer.drawn, composer.caretPlaced, plain.drawn, plain.caretPlaced);
        std::fflush(stdout);
    }
}

}  // namespace

void printComposerFirstEdit(const QString &name) {
    for (const TextKind &kind : textKinds()) {
        if (kind.name == name) {
            const Worst edit = targeted(kind.text, true);
            std::printf("%.2f %.2f\n", edit.wallMs, edit.cpuMs);
            return;
        }
    }
}

void printComposerFigures(const QString &only) {
    std::printf(
        "A long text reaching the composer of the conversation screen, in a window on %s: the longest "
        "event-loop turn of each step (target: none above 250 ms, none above 1 s for 2.4M characters)\n",
        qPrintable(QGuiApplication::platformName()));
    for (const TextKind &kind : textKinds()) {
        if (!kind.name.contains(only)) {
            continue;
        }
        const Worst firstEdit = firstEditInFreshProcess(kind.name);
        const PasteFigure paste = pasted(kind.text);
        const Worst reply = targeted(kind.text, false);
        const Worst edit = targeted(kind.text, true);
        const bool met =
            std::max({firstEdit.wallMs, paste.paste.wallMs, paste.typingAtEnd.wallMs, paste.typingAtStart.wallMs,
                      paste.send.wallMs, reply.wallMs, edit.wallMs}) <= kind.targetMs;
        std::printf(
            "  %-36s paste %7.2f ms, keys at its end %7.2f ms and start %7.2f ms, send %7.2f ms, Reply %7.2f ms, "
            "Edit %7.2f ms, first Edit in a fresh process %7.2f ms (processor %.0f/%.0f/%.0f/%.0f/%.0f/%.0f/%.0f ms)"
            "%s%s%s\n",
            qPrintable(kind.name), paste.paste.wallMs, paste.typingAtEnd.wallMs, paste.typingAtStart.wallMs,
            paste.send.wallMs, reply.wallMs, edit.wallMs, firstEdit.wallMs, paste.paste.cpuMs, paste.typingAtEnd.cpuMs,
            paste.typingAtStart.cpuMs, paste.send.cpuMs, reply.cpuMs, edit.cpuMs, firstEdit.cpuMs,
            met ? "" : " OVER THE TARGET", paste.intact ? "" : " THE FIELD DID NOT READ BACK THE PASTED TEXT",
            paste.keysArrived ? "" : " THE KEYS DID NOT REACH THE FIELD");
        std::fflush(stdout);
    }
    if (QStringLiteral("memory").contains(only)) {
        printComposerMemoryFigures();
    }
    std::printf("  (load average %.1f while measuring)\n", loadAverage());
}
