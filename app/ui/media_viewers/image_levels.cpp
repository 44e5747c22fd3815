#include "ui/media_viewers/image_levels.h"

#include <QImageReader>

namespace ImageLevels {

namespace {

constexpr int kSmallestLevel = 512;

bool turnsSideways(const QImageReader &reader) {
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

}  // namespace

QImage screenReady(QImage image) {
    if (image.isNull() || image.format() == QImage::Format_RGB32 ||
        image.format() == QImage::Format_ARGB32_Premultiplied) {
        return image;
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QSize shownSize(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && turnsSideways(reader)) {
        size.transpose();
    }
    return size;
}

QImage decodeForScreen(const QString &path, const QSize &full, const QSize &box) {
    if (!full.isValid() || box.isEmpty() || (full.width() <= box.width() && full.height() <= box.height())) {
        return {};
    }
    const QSize fitted = full.scaled(box, Qt::KeepAspectRatio);
    QSize wanted = full;
    while (wanted.width() / 2 >= fitted.width() * 3 / 4 && wanted.height() / 2 >= fitted.height() * 3 / 4 &&
           wanted.width() / 2 > 0) {
        wanted = QSize(wanted.width() / 2, wanted.height() / 2);
    }
    if (wanted == full) {
        return {};  // no halving is large enough: the full decode is as quick
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The scaled size is that of the stored pixels, before the orientation tag turns them.
    reader.setScaledSize(turnsSideways(reader) ? wanted.transposed() : wanted);
    // The decoder's fast mode (a quicker inverse transform, plain chroma upsampling): this
    // copy is on screen only until the full decode replaces it.
    reader.setQuality(49);
    return screenReady(reader.read());
}

QList<ImageLevel> decodePyramid(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = screenReady(reader.read());
    if (image.isNull()) {
        return {};
    }
    QList<ImageLevel> levels{ImageLevel{image, 1.0}};
    while (levels.last().image.width() > kSmallestLevel && levels.last().image.height() > kSmallestLevel) {
        const QImage &previous = levels.last().image;
        QImage half = previous.scaled(previous.width() / 2, previous.height() / 2, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
        levels.append(ImageLevel{screenReady(std::move(half)), qreal(previous.width() / 2) / image.width()});
    }
    return levels;
}

}  // namespace ImageLevels
