#include "composer_figure.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <malloc.h>

#include <cstdio>

#include "screens/conversation/conversation_screen.h"
#include "ui/chats/message_input_bar.h"
#include "ui/chats/reply_preview.h"
#include "ui/conversation/formatting/message_fold.h"

#include "bench_clock.h"
#include "message_figure_support.h"
#include "utils/graphemes.h"

namespace {

using namespace bench;

// Prose of ordinary words; `emojiEvery` > 0 puts one of a few emoji (a flag, a joined
// sequence and a skin tone among them) after about that many characters; `paragraph` > 0
// breaks it into paragraphs of about that many characters.
QString prose(qsizetype length, int emojiEvery, int paragraph) {
    static const QStringList words = QStringLiteral(
                                         "the quick brown fox jumps over a lazy dog while seven tired agents answer "
                                         "every question about invoices, parcels and passwords in plain words")
                                         .split(u' ');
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

QString repeatedTo(const QString &unit, qsizetype length) {
    QString text = unit.repeated(length / unit.size() + 1);
    return text.left(Graphemes::startAtOrBefore(text, length));
}

struct TextKind {
    QString name;
    QString text;
};

QList<TextKind> textKinds() {
    QList<TextKind> kinds;
    for (const qsizetype length : {64'000, 400'000}) {
        const QString size = QStringLiteral("%1K").arg(length / 1000);
        kinds.append({QStringLiteral("prose, emoji, paragraphs ") + size, prose(length, 60, 600)});
        kinds.append({QStringLiteral("prose, emoji, one paragraph ") + size, prose(length, 60, 0)});
        kinds.append({QStringLiteral("dense emoji ") + size, repeatedTo(QString::fromUtf8("\U0001F44D"), length)});
    }
    kinds.append({QStringLiteral("one word (\"`a\" repeated) 400K"), repeatedTo(QStringLiteral("`a"), 400'000)});
    kinds.append({QStringLiteral("short lines (\"```\" repeated) 400K"), repeatedTo(QStringLiteral("```\n"), 400'000)});
    kinds.append(
        {QStringLiteral("plain prose, one paragraph 400K"), repeatedTo(QStringLiteral("lorem ipsum "), 400'000)});
    kinds.append({QStringLiteral("60,000 emoji, 6,000 distinct"), distinctEmoji(60'000, 6'000)});
    const QString thumb = QString::fromUtf8("\U0001F44D");
    kinds.append({QStringLiteral("12,000 thumbs joined by ZWJ"), (thumb + QChar(0x200D)).repeated(11'999) + thumb});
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

MessageInputBar::Callbacks quietCallbacks() {
    MessageInputBar::Callbacks callbacks;
    callbacks.onTyping = [](bool) -> QCoro::Task<void> { co_return; };
    return callbacks;
}

void typeOneCharacter(QWidget *field) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(field, &release);
}

struct PasteFigure {
    Worst paste;
    Worst typingAtEnd;    // where the caret is after the paste
    Worst typingAtStart;  // moves everything after it
    bool intact = false;  // the field reads back exactly what was pasted
};

// Ctrl+V into an empty composer 800 pixels wide, then one character typed after it and one
// before it.
PasteFigure pasted(const QString &text) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->addStretch(1);
    auto *bar = new MessageInputBar(quietCallbacks(), &window);
    column->addWidget(bar);
    window.resize(800, 600);
    window.show();
    settle();
    QGuiApplication::clipboard()->setText(text);
    PasteFigure figure;
    figure.paste = worstTurn(window, [&] { bar->handleDesktopPaste(); });
    figure.intact = bar->text() == text;
    figure.typingAtEnd = worstTurn(window, [&] { typeOneCharacter(bar->field()); });
    bar->field()->moveCursor(QTextCursor::Start);
    figure.typingAtStart = worstTurn(window, [&] { typeOneCharacter(bar->field()); });
    QGuiApplication::clipboard()->clear();
    return figure;
}

struct TargetFigure {
    Worst reply;
    Worst edit;
};

// The conversation screen over a thread holding `text`, its composer wired as the chats
// pane wires it: Reply to the message, then (in a new screen) Edit it.
TargetFigure targeted(const QString &text) {
    const auto measure = [&](bool edit) {
        OneMessageThread thread(text);
        ConversationServices services;
        services.chat = &thread.chat();
        services.clientId = []() -> std::optional<qint64> { return kClientId; };
        ConversationScreen screen(services);
        auto *bar = new MessageInputBar(quietCallbacks());
        screen.setComposer(bar);
        QObject::connect(&screen, &ConversationScreen::composerTextRequested, bar, [bar](const QString &requested) {
            if (requested.isEmpty()) {
                bar->clear();
            } else {
                bar->setText(requested);
            }
        });
        QObject::connect(&screen, &ConversationScreen::composerTargetChanged, bar, [&screen, bar] {
            const std::optional<GetChatMessagesItem> editing = screen.editingMessage();
            bar->setEditing(editing.has_value(), editing ? (*editing)->content : QString());
            const std::optional<GetChatMessagesItem> reply = screen.replyingTo();
            bar->setReplyPreview(reply ? std::optional(ReplyPreview::of(*reply, screen.isMsgOwner(*reply),
                                                                        [](const QString &key) { return key; }))
                                       : std::nullopt);
        });
        screen.resize(1100, 800);
        screen.show();
        screen.layout()->activate();
        settle();
        const GetChatMessagesItem message = agentMessage(21, text);
        return worstTurn(screen, [&] {
            if (edit) {
                screen.startEdit(message);
            } else {
                screen.startReply(message);
            }
        });
    };
    return {measure(false), measure(true)};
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

void printComposerFigures(const QString &only) {
    std::printf(
        "A long text reaching the composer: the longest event-loop turn of each step (target: none above 250 ms)\n");
    for (const TextKind &kind : textKinds()) {
        if (!kind.name.contains(only)) {
            continue;
        }
        const PasteFigure paste = pasted(kind.text);
        const TargetFigure target = targeted(kind.text);
        std::printf(
            "  %-36s paste %7.2f ms, typing at its end %7.2f ms and start %7.2f ms, Reply %7.2f ms, Edit %7.2f ms "
            "(processor %.0f/%.0f/%.0f/%.0f/%.0f ms)%s\n",
            qPrintable(kind.name), paste.paste.wallMs, paste.typingAtEnd.wallMs, paste.typingAtStart.wallMs,
            target.reply.wallMs, target.edit.wallMs, paste.paste.cpuMs, paste.typingAtEnd.cpuMs,
            paste.typingAtStart.cpuMs, target.reply.cpuMs, target.edit.cpuMs,
            paste.intact ? "" : " THE FIELD DID NOT READ BACK THE PASTED TEXT");
        std::fflush(stdout);
    }
    if (QStringLiteral("memory").contains(only)) {
        printComposerMemoryFigures();
    }
    std::printf("  (load average %.1f while measuring)\n", loadAverage());
}
