#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>

// What a test reads back from a painted surface to tell how its emoji were drawn.
namespace PaintedEmoji {

// `widget` as it looks once every emoji in sight has its picture: a turn of the event loop
// makes new pictures for a while only and leaves the rest for the next turns (a slow build or
// a busy machine may make a single one a turn). Painted until a paint draws nothing new.
// `capture` takes the picture (by default the widget's grab).
inline QImage drawnWhole(QWidget *widget, const std::function<QImage()> &capture = {}) {
    QImage last;
    for (int round = 0; round < 100; ++round) {
        widget->repaint();
        QCoreApplication::processEvents();  // the turn ends: the widget is asked to paint again
        QImage now = capture ? capture() : widget->grab().toImage();
        if (round > 0 && now == last) {
            return now;
        }
        last = std::move(now);
    }
    return last;
}

// Sequences that, laid out as plain text, fall apart in two pictures: Qt takes the variation
// selector from another font than the rest ("1" beside a blank keycap, a white flag beside
// a rainbow, a heart beside a fire).
struct Sequence {
    const char *name;
    QString text;
};
inline QList<Sequence> sequences() {
    return {
        {"keycap one", QString::fromUtf8("1\uFE0F\u20E3")},
        {"keycap hash", QString::fromUtf8("#\uFE0F\u20E3")},
        {"rainbow flag", QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308")},
        {"trans flag", QString::fromUtf8("\U0001F3F3\uFE0F\u200D\u26A7\uFE0F")},
        {"heart on fire", QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525")},
    };
}

// Two emoji of their own colours, so that each is found by its hue.
inline const QString kYellow = QString::fromUtf8("\U0001F7E1");
inline const QString kBlue = QString::fromUtf8("\U0001F535");
constexpr int kYellowHue = 50;
constexpr int kBlueHue = 210;

// Texts holding both, in either direction and in lines that mix both.
inline QList<Sequence> bothDirections() {
    return {
        {"Hebrew",
         QString::fromUtf8("שלום ") + kYellow + QString::fromUtf8(" עולם ") + kBlue + QString::fromUtf8(" סוף")},
        {"Hebrew with a Latin word",
         QString::fromUtf8("שלום ") + kYellow + QStringLiteral(" abc ") + kBlue + QString::fromUtf8(" עולם")},
        {"Arabic with digits",
         QString::fromUtf8("مرحبا ") + kYellow + QStringLiteral(" 123 ") + kBlue + QString::fromUtf8(" عالم ٤٥٦")},
        {"Latin", QStringLiteral("hello ") + kYellow + QStringLiteral(" world ") + kBlue + QStringLiteral(" end")},
    };
}

// The columns of `area` that hold a pixel `isInk` takes: from `left` to `right` (exclusive),
// in `runs` separate stretches.
struct Ink {
    int left = -1;
    int right = -1;
    int runs = 0;
    int width() const { return right - left; }
};
inline Ink columns(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &isInk) {
    Ink ink;
    bool inRun = false;
    const QRect inside = area.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x) {
        bool any = false;
        for (int y = inside.top(); y <= inside.bottom() && !any; ++y) {
            any = isInk(image.pixelColor(x, y));
        }
        if (any) {
            if (!inRun) {
                ++ink.runs;
                ink.left = ink.left < 0 ? x : ink.left;
            }
            ink.right = x + 1;
        }
        inRun = any;
    }
    return ink;
}

// Any pixel clearly unlike `background`.
inline std::function<bool(const QColor &)> unlike(const QColor &background) {
    return [background](const QColor &c) {
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue()) >
               90;
    };
}

// A pixel of a hue (degrees, within 20) strong enough not to be text or a surface's tint.
inline std::function<bool(const QColor &)> ofHue(int hue) {
    return [hue](const QColor &c) {
        const int distance = std::abs(c.hsvHue() - hue);
        return c.hsvSaturation() > 120 && c.value() > 120 && std::min(distance, 360 - distance) <= 20;
    };
}

// How much of `picture` (an emoji's picture as the colour font draws it, on a clear ground)
// is missing from `image` where it shows best: the share of its opaque pixels that differ
// clearly from those under them (0 to 1). 0 where the picture is drawn whole; a keycap's
// missing digit, a joined sequence drawn in two pieces, a picture without its colour or a box
// leave much of it unmatched. Places are given up as soon as they match worse than the best.
inline double missingShare(const QImage &image, const QImage &picture) {
    const QImage ground = image.convertToFormat(QImage::Format_ARGB32);
    const QImage alone = picture.convertToFormat(QImage::Format_ARGB32);
    struct Pixel {
        int x;
        int y;
        QRgb rgb;
    };
    QList<Pixel> opaque;
    QRect bounds;
    for (int y = 0; y < alone.height(); ++y) {
        for (int x = 0; x < alone.width(); ++x) {
            const QRgb rgb = alone.pixel(x, y);
            if (qAlpha(rgb) == 255) {
                opaque.append({x, y, rgb});
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    if (opaque.isEmpty()) {
        return 1;
    }
    // Pixels far apart come first: a wrong place is given up after a few.
    std::stable_sort(opaque.begin(), opaque.end(), [](const Pixel &a, const Pixel &b) {
        return (a.x * 7 + a.y * 13) % 11 < (b.x * 7 + b.y * 13) % 11;
    });
    const auto unlike = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 96;
    };
    // Where the picture lies, hardly any pixel differs: a place where a quarter of the first
    // spread out ones do is given up at once.
    const qsizetype first = std::min<qsizetype>(16, opaque.size());
    qsizetype best = opaque.size();
    for (int dy = -bounds.top(); dy + bounds.bottom() < ground.height(); ++dy) {
        for (int dx = -bounds.left(); dx + bounds.right() < ground.width(); ++dx) {
            qsizetype missing = 0;
            for (qsizetype i = 0; i < opaque.size(); ++i) {
                const Pixel &pixel = opaque[i];
                const auto *row = reinterpret_cast<const QRgb *>(ground.constScanLine(pixel.y + dy));
                missing += unlike(pixel.rgb, row[pixel.x + dx]) ? 1 : 0;
                if (missing >= best || (i + 1 == first && missing > first / 4)) {
                    missing = best;
                    break;
                }
            }
            best = std::min(best, missing);
        }
    }
    return double(best) / double(opaque.size());
}

}  // namespace PaintedEmoji
