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

#include "screens/conversation/conversation_screen.h"
#include "ui/conversation/formatted_text_viewer.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/long_text_viewer.h"
#include "ui/conversation/message_list_view.h"

#include "bench_clock.h"
#include "message_figure_support.h"

namespace {

using namespace bench;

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

void measure(const char *name, const QString &huge) {
    const double rssBefore = rssMiB();
    OneMessageThread thread(huge);

    QImage frame(1100, 800, QImage::Format_ARGB32_Premultiplied);
    QPainter(&frame).fillRect(frame.rect(), Qt::white);
    ConversationServices services;
    services.chat = &thread.chat();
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
