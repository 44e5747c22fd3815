// Opens a 4000x3000 JPEG in the full-screen image viewer and prints the time to its
// first paint (median and worst of several openings), then zooms and pans it step by
// step and prints the paint time of each step (median, p99, worst). Then the smooth
// paint once the view settles, and pan steps at rest, which copy the cached rendering.
// Last, the decode at the screen's size on its own, the floor of the opening.
// The screenshot shows the viewer zoomed in, at rest.
//
//   attachments_bench [--openings N] [--steps N] [--screenshot FILE]
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include "ui/media_viewers/image_levels.h"
#include "ui/media_viewers/image_preview.h"
#include "ui/media_viewers/zoomable_image_view.h"

namespace {

// A photo-like picture: gradients, shapes and noise, so the JPEG is as costly to decode
// as a camera's.
QImage makePhoto() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 3000);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(230, 190, 120));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(42);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 600; ++i) {
        painter.setBrush(
            QColor::fromHsv(int(random.bounded(360)), 120 + int(random.bounded(120)), 100 + int(random.bounded(150))));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(4000.0), random.bounded(3000.0)), 20.0 + random.bounded(180.0),
                            20.0 + random.bounded(180.0));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(24)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

double percentile(QList<double> values, double p) {
    std::sort(values.begin(), values.end());
    const qsizetype index = std::min(values.size() - 1, qsizetype(p * double(values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    int openings = 10;
    int steps = 400;
    QString screenshot;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--openings") {
            openings = args[i + 1].toInt();
        } else if (args[i] == u"--steps") {
            steps = args[i + 1].toInt();
        } else if (args[i] == u"--screenshot") {
            screenshot = args[i + 1];
        }
    }

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/photo.jpg");
    if (!makePhoto().save(path, "JPEG", 90)) {
        std::fprintf(stderr, "cannot write the photo\n");
        return 1;
    }
    QWidget window;
    window.resize(1280, 800);
    window.show();

    // Every wait blocks in the event loop as the application does: a loop that polls
    // would take a core from the worker that decodes.
    QList<double> firstPaint;
    for (int i = 0; i < openings; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto *preview = new ImagePreview(QString(), path, MediaViewerServices{}, &window);
        bool shown = false;
        QObject::connect(preview->view(), &ZoomableImageView::imageShown, preview, [&] { shown = true; });
        preview->show();
        while (!shown) {
            app.processEvents(QEventLoop::WaitForMoreEvents);
        }
        firstPaint.append(double(timer.nsecsElapsed()) / 1e6);
        // Let the full decode finish before the next opening, so openings do not overlap.
        while (!preview->view()->isFullyLoaded()) {
            app.processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (i + 1 < openings) {
            delete preview;
        } else {
            // The zoom and pan steps on the last one.
            ZoomableImageView *view = preview->view();
            QList<double> stepTimes;
            const QPointF centre = QRectF(view->rect()).center();
            for (int s = 0; s < steps; ++s) {
                const int phase = s % 40;
                if (phase < 10) {
                    view->zoomBy(1.25, centre + QPointF(120, -60));
                } else if (phase < 20) {
                    view->panBy(QPointF(phase % 2 ? 35 : -20, 25));
                } else if (phase < 30) {
                    view->panBy(QPointF(-30, phase % 2 ? -25 : 10));
                } else {
                    view->zoomBy(0.8, centre);
                }
                QElapsedTimer step;
                step.start();
                view->repaint();
                stepTimes.append(double(step.nsecsElapsed()) / 1e6);
            }
            std::printf(
                "zoom/pan step paint over %d steps at %dx%d: median %.2f ms, p99 %.2f ms, max %.2f ms "
                "(target p99 16 ms)\n",
                steps, view->width(), view->height(), percentile(stepTimes, 0.5), percentile(stepTimes, 0.99),
                percentile(stepTimes, 1.0));
            auto settle = [&] {
                while (!view->isSettled()) {
                    app.processEvents(QEventLoop::WaitForMoreEvents);
                }
            };
            if (!screenshot.isEmpty()) {
                view->zoomBy(1.6, centre);
                settle();
                preview->grab().save(screenshot);
            }
            // The smooth paint at rest, at several zooms, and short pans at rest after each.
            QList<double> settleTimes;
            QList<double> restPanTimes;
            view->resetZoom();
            for (int s = 0; s < 12; ++s) {
                view->zoomBy(s % 6 == 5 ? 1 / (1.25 * 1.25 * 1.25 * 1.25) : 1.25, centre + QPointF(80, 40));
                view->repaint();  // the fast frame of the step
                QThread::msleep(ZoomableImageView::kSettleMs + 20);
                // The view settles and paints smoothly; a worker renders the cached picture.
                QElapsedTimer step;
                step.start();
                settle();
                app.processEvents();
                settleTimes.append(double(step.nsecsElapsed()) / 1e6);
                while (!view->hasCachedPicture()) {
                    app.processEvents(QEventLoop::WaitForMoreEvents);
                }
                for (int p = 0; p < 10; ++p) {
                    view->panBy(QPointF(p % 2 ? 12 : -9, p % 3 ? -7 : 10));
                    step.restart();
                    view->repaint();
                    restPanTimes.append(double(step.nsecsElapsed()) / 1e6);
                }
            }
            std::printf("smooth paint as the view settles over %lld zooms: median %.2f ms, max %.2f ms\n",
                        settleTimes.size(), percentile(settleTimes, 0.5), percentile(settleTimes, 1.0));
            std::printf("pan step at rest over %lld steps: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                        restPanTimes.size(), percentile(restPanTimes, 0.5), percentile(restPanTimes, 0.99),
                        percentile(restPanTimes, 1.0));

            delete preview;
        }
    }
    std::printf(
        "open 4000x3000 JPEG to first paint over %d openings: median %.1f ms, max %.1f ms "
        "(target 150 ms)\n",
        openings, percentile(firstPaint, 0.5), percentile(firstPaint, 1.0));
    // The floor of the opening: the decode at the screen's size on its own (every byte of
    // the file is still entropy-decoded).
    QList<double> decodes;
    const QSize screenBox = window.size() * window.devicePixelRatioF();
    for (int i = 0; i < openings; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QImage first = ImageLevels::decodeForScreen(path, ImageLevels::shownSize(path), screenBox);
        decodes.append(double(timer.nsecsElapsed()) / 1e6);
        if (i == 0) {
            std::printf("decode at the screen's size (%dx%d) alone: ", first.width(), first.height());
        }
    }
    std::printf("median %.1f ms, max %.1f ms\n", percentile(decodes, 0.5), percentile(decodes, 1.0));
    return 0;
}
