#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

// The image with a square crop rectangle the user moves (drag inside) and resizes (drag
// a corner): a scrim outside the rectangle, a grid of thirds and corner handles inside.
class CropArea : public QWidget {
    Q_OBJECT
public:
    explicit CropArea(QImage image, QWidget *parent = nullptr);

    const QImage &image() const { return image_; }
    // In image pixels.
    QRectF cropRect() const { return crop_; }
    void setCropRect(const QRectF &rect);
    // The part of the image inside the rectangle.
    QImage croppedImage() const;

    static constexpr qreal kMinimumSide = 100;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Drag { none, move, topLeft, topRight, bottomLeft, bottomRight };

    QRectF imageArea() const;  // where the image is drawn, in widget pixels
    qreal scale() const;
    QRectF toWidget(const QRectF &imageRect) const;
    QPointF toImage(const QPointF &widgetPoint) const;
    qreal minimumSide() const;

    QImage image_;
    QRectF crop_;
    Drag drag_ = Drag::none;
    QPointF dragStart_;
    QRectF cropAtStart_;
};
