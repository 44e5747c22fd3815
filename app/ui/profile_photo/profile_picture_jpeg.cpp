/*
 * Turns any QImage into JPEG bytes with transparency flattened onto white. encode converts the
 * image to straight RGBA and copies its rows into an unpadded buffer. compositeOverWhite blends
 * each pixel into an RGB image, which is saved through a QBuffer at kQuality.
 */
#include "ui/profile_photo/profile_picture_jpeg.h"

#include <QBuffer>

namespace ProfilePictureJpeg {

std::optional<QImage> compositeOverWhite(const QByteArray &rgba, int width, int height) {
    // The expected length is computed in qint64, so large dimensions do not overflow int before
    // the comparison.
    if (width <= 0 || height <= 0 || rgba.size() != qint64(width) * height * 4) {
        return std::nullopt;
    }
    QImage rgb(width, height, QImage::Format_RGB888);
    const auto *in = reinterpret_cast<const uchar *>(rgba.constData());
    for (int y = 0; y < height; ++y) {
        uchar *out = rgb.scanLine(y);
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            const int a = in[3];
            for (int c = 0; c < 3; ++c) {
                // Each channel is blended with rounding: (c·a + 255·(255−a) + 127) / 255. For
                // example, black at a = 128 gives (0 + 32385 + 127) / 255 = 127. Fully opaque
                // pixels are copied unchanged.
                out[c] = a == 255 ? in[c] : static_cast<uchar>((in[c] * a + (255 - a) * 255 + 127) / 255);
            }
        }
    }
    return rgb;
}

QByteArray encode(const QImage &image) {
    if (image.isNull()) {
        return {};
    }
    // Format_RGBA8888 is straight alpha: a premultiplied source is divided back first, so
    // the white blend above weighs each colour once.
    const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray rgba;
    rgba.reserve(qsizetype(straight.width()) * straight.height() * 4);
    for (int y = 0; y < straight.height(); ++y) {
        // Exactly width × 4 bytes are copied per row, whatever the image's line stride. The buffer
        // length is therefore the width × height × 4 that compositeOverWhite requires.
        rgba.append(reinterpret_cast<const char *>(straight.constScanLine(y)), qsizetype(straight.width()) * 4);
    }
    const std::optional<QImage> rgb = compositeOverWhite(rgba, straight.width(), straight.height());
    if (!rgb) {
        return {};
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!rgb->save(&buffer, "JPEG", kQuality)) {
        return {};
    }
    return jpeg;
}

}  // namespace ProfilePictureJpeg
