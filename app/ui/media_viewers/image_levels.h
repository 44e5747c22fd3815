#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// One copy of an image at some scale of the full image.
struct ImageLevel {
    QImage image;
    qreal scale = 1.0;  // this copy's size over the full image's size
};

// Decoding an image file for a zoomable view. Run on a worker thread; every image handed
// out is in the format the screen draws without a conversion (RGB32, or premultiplied
// ARGB32 when it has transparency).
namespace ImageLevels {

// The full size of the image in `path` as shown (after its orientation tag), or invalid.
QSize shownSize(const QString &path);

// The image decoded at about the size it fills in `box` (device pixels): the largest
// halving of `full` that still covers three quarters of its fitted size, which a JPEG
// decoder produces while decoding, with no scaling pass. Null when the file is no larger
// than the box or no halving of it is large enough (the full decode is as quick then),
// or when the file cannot be read.
QImage decodeForScreen(const QString &path, const QSize &full, const QSize &box);

// The whole image and its halvings down to about 512 pixels, largest first; empty when
// the file cannot be decoded.
QList<ImageLevel> decodePyramid(const QString &path);

// `image` in a format drawn without a conversion.
QImage screenReady(QImage image);

}  // namespace ImageLevels
