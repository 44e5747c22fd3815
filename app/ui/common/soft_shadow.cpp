#include "ui/common/soft_shadow.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

// One box-blur pass over the alpha channel along rows (step 1) or columns (step = width).
void boxBlurAlpha(std::vector<int> &alpha, int lines, int length, int lineStride, int step, int radius) {
    std::vector<int> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const int base = l * lineStride;
        for (int i = 0; i < length; ++i) {
            line[static_cast<size_t>(i)] = alpha[static_cast<size_t>(base + i * step)];
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += line[static_cast<size_t>(std::clamp(i, 0, length - 1))];
        }
        for (int i = 0; i < length; ++i) {
            alpha[static_cast<size_t>(base + i * step)] = sum / window;
            sum += line[static_cast<size_t>(std::min(i + radius + 1, length - 1))];
            sum -= line[static_cast<size_t>(std::max(i - radius, 0))];
        }
    }
}

}  // namespace

SoftShadow::SoftShadow(qreal cornerRadius, int blur, QColor colour)
    : radius_(cornerRadius), blur_(blur), colour_(colour) {}

const QImage &SoftShadow::imageFor(const QSize &shape) {
    if (shape == cachedSize_ && !cached_.isNull()) {
        return cached_;
    }
    cachedSize_ = shape;
    // The blur is worked out at half size and scaled up: a soft edge loses nothing by it,
    // and the first paint of a sign-in page costs a quarter of the work.
    constexpr int kScale = 2;
    const int m = margin();
    const int width = (shape.width() + 2 * m + kScale - 1) / kScale;
    const int height = (shape.height() + 2 * m + kScale - 1) / kScale;
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.scale(1.0 / kScale, 1.0 / kScale);
        painter.drawRoundedRect(QRectF(m, m, shape.width(), shape.height()), radius_, radius_);
    }
    std::vector<int> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            alpha[static_cast<size_t>(y * width + x)] = qAlpha(row[x]);
        }
    }
    // Three box passes each way come close to a Gaussian of about half the blur.
    const int radius = std::max(1, blur_ / (2 * kScale));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(alpha, height, width, width, 1, radius);
        boxBlurAlpha(alpha, width, height, 1, width, radius);
    }
    QImage small(width, height, QImage::Format_ARGB32_Premultiplied);
    const double opacity = colour_.alphaF();
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(small.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = qRound(alpha[static_cast<size_t>(y * width + x)] * opacity);
            row[x] = qPremultiply(qRgba(colour_.red(), colour_.green(), colour_.blue(), a));
        }
    }
    cached_ =
        small.scaled(shape.width() + 2 * m, shape.height() + 2 * m, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return cached_;
}
