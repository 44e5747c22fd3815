#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace ProfilePictureJpeg {

// Straight (not premultiplied) RGBA bytes, row after row without padding, composited
// over white into an RGB image. Nothing when the sizes are not positive or the buffer is
// not width x height x 4 bytes long.
std::optional<QImage> compositeOverWhite(const QByteArray &rgba, int width, int height);

// `image` (any format: premultiplied pixels are first made straight) over white as a
// JPEG of quality 92; empty when it cannot be encoded.
QByteArray encode(const QImage &image);

inline constexpr int kQuality = 92;

}  // namespace ProfilePictureJpeg
