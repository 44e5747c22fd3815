/*
 * Times messages dense with markup or emoji in three places: a conversation bubble, the "Show
 * more" viewer and the message info dialog. Each in… function builds its widget fresh, times the
 * first painted frame, then hands worstRun a step lambda that returns true once its count of turns
 * or its condition is reached. worstRun's Worst result is what gets printed. printDenseTextFigures
 * runs every case in order and prints one line per case and length.
 */
#include "dense_text_figure.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

#include "screens/conversation/conversation_screen.h"
#include "ui/conversation/formatted_text_viewer.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/message_list_view.h"
#include "ui/message_details/message_info_sheet.h"

#include "bench_clock.h"
#include "message_figure_support.h"
#include "utils/graphemes.h"

namespace {

using namespace bench;

// A label and a pattern. The label is printed with %-15s, so a longer one pushes its row's columns
// out of line.
struct DenseKind {
    const char *name;
    QString unit;  // repeated to the length measured
};

// Each unit packs many formatting markers or emoji into few characters, so repeating it stresses
// the formatter rather than plain text.
QList<DenseKind> denseKinds() {
    return {
        {"emoji", QString::fromUtf8("\U0001F44D")},
        {"emoji joined", QString::fromUtf8("`\U0001F44D\u200D\U0001F44D ")},
        {"inline code", QStringLiteral("`a ")},
        {"nested markers", QStringLiteral("*_~a")},
        {"code fences", QStringLiteral("```\n")},
        {"mixture", QString::fromUtf8("`a` *b* _c_ ~d~ \U0001F44D \U0001F44D\u200D\U0001F44D https://x.test/e ```\n")},
    };
}

// Prose with an emoji about every sixty characters, in paragraphs of about six hundred.
QString proseWithEmoji(qsizetype length) {
    // The nine words are cycled in order; "the" appears twice, so the cycle still has nine steps.
    const QStringList words{QStringLiteral("the"),  QStringLiteral("answer"),   QStringLiteral("to"),
                            QStringLiteral("your"), QStringLiteral("question"), QStringLiteral("is"),
                            QStringLiteral("in"),   QStringLiteral("the"),      QStringLiteral("settings")};
    const QStringList emoji{QString::fromUtf8("\U0001F600"), QString::fromUtf8("\U0001F44D"),
                            QString::fromUtf8("\U0001F389"), QString::fromUtf8("\u2764\uFE0F")};
    QString text;
    text.reserve(length + 64);
    // Words are added until the text reaches length, so it overshoots by at most one word, an
    // emoji and a newline; the reserve of 64 covers that. An emoji follows every eleventh word (i
    // = 10, 21, 32…), which at five or six characters a word gives about sixty characters. A
    // newline follows every 110th word (i = 109, 219…), which gives paragraphs of about six
    // hundred.
    for (qsizetype i = 0; text.size() < length; ++i) {
        text += words[i % words.size()] + u' ';
        if (i % 11 == 10) {
            text += emoji[(i / 11) % emoji.size()] + u' ';
        }
        if (i % 110 == 109) {
            text += u'\n';
        }
    }
    // Cuts the overshoot back through Graphemes::startAtOrBefore rather than a plain left(length),
    // so the result may be a little shorter than length.
    return text.left(Graphemes::startAtOrBefore(text, length));
}

struct BubbleFigure {
    double openMs = 0;
    Worst scroll;
};

// openMs starts before the screen is constructed, so it covers construction, show, layout
// activation and one render into the offscreen 1100×800 frame.
BubbleFigure inBubble(const QString &text) {
    OneMessageThread thread(text);
    QImage frame(1100, 800, QImage::Format_ARGB32_Premultiplied);
    ConversationServices services;
    services.chat = &thread.chat();
    services.clientId = []() -> std::optional<qint64> { return kClientId; };
    BubbleFigure figure;
    QElapsedTimer timer;
    timer.start();
    ConversationScreen screen(services);
    screen.resize(frame.size());
    screen.show();
    screen.layout()->activate();
    screen.render(&frame);
    figure.openMs = double(timer.nsecsElapsed()) / 1e6;
    settle();
    MessageListView *list = screen.listView();
    int steps = 0;
    figure.scroll = worstRun([&] {
        QApplication::processEvents();
        // Scrolls 40 steps of 120 px up, then 40 back down (80 in all). Each step is followed by a
        // synchronous repaint, so every measured turn includes its paint.
        list->scrollByPixels(steps < 40 ? -120 : 120);
        list->viewport()->repaint();
        return ++steps >= 80;
    });
    return figure;
}

struct ShowMoreFigure {
    double openMs = 0;
    Worst filling;
    double filledMs = 0;
    double resizeMs = 0;
    Worst scroll;
};

// Every turn of the event loop until the viewer has laid out the whole text.
Worst fill(FormattedTextViewer &viewer, double *tookMs = nullptr) {
    QElapsedTimer took;
    took.start();
    const Worst worst = worstRun([&] {
        QApplication::processEvents();
        return viewer.view()->isLaidOut();
    });
    if (tookMs) {
        *tookMs = double(took.nsecsElapsed()) / 1e6;
    }
    return worst;
}

ShowMoreFigure inShowMore(const QString &text) {
    ShowMoreFigure figure;
    QElapsedTimer timer;
    timer.start();
    FormattedTextViewer viewer(text, false);
    viewer.resize(760, 640);
    viewer.show();
    // Only this one turn is counted in openMs; whatever layout the viewer defers falls to fill
    // below.
    QApplication::processEvents();  // the first turn: shown, laid out in sight and painted
    viewer.view()->viewport()->repaint();
    figure.openMs = double(timer.nsecsElapsed()) / 1e6;
    figure.filling = fill(viewer, &figure.filledMs);

    // A few resizes, each to its painted frame, then the turns that lay out the rest again.
    for (const int width : {600, 980, 700, 760}) {
        QElapsedTimer resizing;
        resizing.start();
        viewer.resize(width, 640);
        QApplication::processEvents();
        viewer.view()->viewport()->repaint();
        // resizeMs keeps the slowest of the four resizes; the last width, 760, restores the
        // opening size.
        figure.resizeMs = std::max(figure.resizeMs, double(resizing.nsecsElapsed()) / 1e6);
        // Only the worst turn of each refill is folded in. filledMs keeps the total of the first
        // fill alone.
        figure.filling.wallMs = std::max(figure.filling.wallMs, fill(viewer).wallMs);
    }

    QScrollBar *bar = viewer.view()->verticalScrollBar();
    int scrolled = 0;
    // A step and what it leaves for the next turn (pictures of emoji not drawn yet).
    figure.scroll = worstRun([&] {
        // The maximum is re-read each step, since late layout can change it. scrolled runs from 0
        // to 40, so 41 steps move the bar from 0 to the maximum; the step at 40 returns true.
        bar->setValue(bar->maximum() * scrolled / 40);
        viewer.view()->viewport()->repaint();
        QApplication::processEvents();
        return ++scrolled > 40;
    });
    return figure;
}

// Message info of one message: opening the dialog to its first frame, then the longest turn
// of the event loop after it.
struct InfoFigure {
    double openMs = 0;
    Worst after;
};

InfoFigure inMessageInfo(const QString &text) {
    const GetChatMessagesItem message = agentMessage(21, text);
    const GetChatItem chat = GetChatItem::fromJson(MemoryChatBackend::conversationJson(
        kOpenConversation, kClientId, kAgentId, QDateTime::currentDateTimeUtc().toMSecsSinceEpoch()));
    InfoFigure figure;
    QElapsedTimer timer;
    timer.start();
    // Opened without a parent, so the dialog is deleted here by hand once measured.
    QDialog *dialog = MessageInfoSheet::openDialog(message, chat, kClientId, nullptr);
    QApplication::processEvents();  // the first turn: shown, laid out and painted
    dialog->repaint();
    figure.openMs = double(timer.nsecsElapsed()) / 1e6;
    int turns = 0;
    // After the first frame, the slowest of the next 20 event-loop turns is kept.
    figure.after = worstRun([&] {
        QApplication::processEvents();
        return ++turns >= 20;
    });
    delete dialog;
    return figure;
}

// The first emoji a process draws opens the colour font: timed on its own, so that the
// first row does not carry it.
double firstEmojiMs() {
    QElapsedTimer timer;
    timer.start();
    // A short line at size 16, laid out at 400 px and painted into a throwaway image, so the whole
    // cost is the first emoji.
    FormattedMessageLayout layout(QString::fromUtf8("ok \U0001F44D"), Qt::black, 16, false);
    layout.layout(400);
    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    layout.paint(painter, QPointF(0, 0));
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

void printDenseTextFigures() {
    std::printf("Messages dense with markup or emoji (target: no event-loop turn above 250 ms)\n");
    std::printf("  the first emoji drawn, opening the colour font: %.2f ms\n", firstEmojiMs());
    // The first conversation screen of a process loads what every later one reuses.
    std::printf("  the first conversation screen, of ordinary messages: open %.2f ms\n",
                inBubble(QStringLiteral("An ordinary message.")).openMs);
    for (const DenseKind &kind : denseKinds()) {
        // 64 × 1024 = 65,536 characters in a bubble; "Show more" below takes 200,000 and 400,000,
        // printed as 200K and 400K.
        const BubbleFigure bubble = inBubble(repeatedTo(kind.unit, 64 * 1024));
        std::printf("  %-15s 64K in its bubble: open %7.2f ms, worst scroll frame %7.2f ms\n", kind.name, bubble.openMs,
                    bubble.scroll.wallMs);
        for (const qsizetype length : {200'000, 400'000}) {
            const ShowMoreFigure more = inShowMore(repeatedTo(kind.unit, length));
            std::printf(
                "  %-15s %3lldK in \"Show more\": open %7.2f ms, worst turn laying out %7.2f ms (all in %.0f ms), "
                "worst resize %7.2f ms, worst scroll %7.2f ms\n",
                kind.name, static_cast<long long>(length / 1000), more.openMs, more.filling.wallMs, more.filledMs,
                more.resizeMs, more.scroll.wallMs);
        }
    }
    const auto showMore = [](const char *name, const QString &text) {
        const ShowMoreFigure more = inShowMore(text);
        std::printf(
            "  %-32s in \"Show more\": open %7.2f ms, worst turn laying out %7.2f ms (all in %.0f ms), "
            "worst resize %7.2f ms, worst scroll %7.2f ms\n",
            name, more.openMs, more.filling.wallMs, more.filledMs, more.resizeMs, more.scroll.wallMs);
    };
    // These three cases run once each, outside the per-kind loop.
    showMore("400K of empty code blocks", repeatedTo(QStringLiteral("```\n```\n"), 400'000));
    showMore("400K of \"`a`a\" (inline code, no blank)", repeatedTo(QStringLiteral("`a"), 400'000));
    showMore("60,000 emoji, 6,000 distinct", distinctEmoji(60'000, 6'000));
    const struct {
        const char *name;
        QString unit;
    } infoKinds[] = {{"prose with emoji", QString()}, {"dense emoji", QString::fromUtf8("\U0001F44D")}};
    for (const auto &kind : infoKinds) {
        for (const qsizetype length : {64'000, 400'000}) {
            const QString text = kind.unit.isEmpty() ? proseWithEmoji(length) : repeatedTo(kind.unit, length);
            const InfoFigure info = inMessageInfo(text);
            std::printf("  Message info, %-17s %3lldK: open %7.2f ms, worst turn after %7.2f ms\n", kind.name,
                        static_cast<long long>(length / 1000), info.openMs, info.after.wallMs);
        }
    }
    // Printed with the figures so that they can be read against how busy the machine was.
    std::printf("  (load average %.1f while measuring)\n", loadAverage());
}
