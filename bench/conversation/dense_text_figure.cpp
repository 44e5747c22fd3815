#include "dense_text_figure.h"

#include <QApplication>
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

#include "bench_clock.h"
#include "message_figure_support.h"

namespace {

using namespace bench;

struct DenseKind {
    const char *name;
    QString unit;  // repeated to the length measured
};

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

QString repeatedTo(const QString &unit, qsizetype length) {
    QString text = unit.repeated(length / unit.size() + 1);
    return text.left(MessageFold::graphemeStartAtOrBefore(text, length));
}

struct BubbleFigure {
    double openMs = 0;
    Worst scroll;
};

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
        figure.resizeMs = std::max(figure.resizeMs, double(resizing.nsecsElapsed()) / 1e6);
        figure.filling.wallMs = std::max(figure.filling.wallMs, fill(viewer).wallMs);
    }

    QScrollBar *bar = viewer.view()->verticalScrollBar();
    int scrolled = 0;
    figure.scroll = worstRun([&] {
        bar->setValue(bar->maximum() * scrolled / 40);
        viewer.view()->viewport()->repaint();
        return ++scrolled > 40;
    });
    return figure;
}

// The first emoji a process draws opens the colour font: timed on its own, so that the
// first row does not carry it.
double firstEmojiMs() {
    QElapsedTimer timer;
    timer.start();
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
    std::printf("  (load average %.1f while measuring)\n", loadAverage());
}
