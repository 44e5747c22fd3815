#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "ui/media_viewers/image_levels.h"

// A zoomable, pannable view of one image file, fitted inside at first. The file is
// decoded at the size of the screen first (quick for large photos), then in full and as
// a pyramid of halved copies on a worker thread. Paints draw only the visible part from
// the smallest copy that is still sharp: while the user zooms, pans or resizes, with a
// fast transform; once the view settles, smoothly, while a worker renders the visible
// part and a margin around it at that zoom into a cached picture, so later pans at the
// same zoom are plain copies. A file that cannot be decoded shows a broken-image icon.
class ZoomableImageView : public QWidget {
    Q_OBJECT
public:
    explicit ZoomableImageView(QWidget *parent = nullptr);
    ~ZoomableImageView() override;

    void setFile(const QString &path);
    void setImage(const QImage &image);
    void clear();

    bool hasImage() const { return !levels_.isEmpty(); }
    bool isBroken() const { return broken_; }
    bool isFullyLoaded() const { return fullLoaded_; }
    // No zoom, pan or resize step in the last moments: paints are smooth.
    bool isSettled() const { return !interacting_; }
    // The cached smooth picture for the current zoom has arrived.
    bool hasCachedPicture() const;
    QSize imageSize() const { return imageSize_; }

    // The zoom relative to the fitted size (1 = fitted), and the pan offset in pixels.
    qreal zoom() const { return zoom_; }
    QPointF offset() const { return offset_; }
    void zoomBy(qreal factor, QPointF anchor);
    void panBy(QPointF delta);
    void resetZoom();

    static constexpr qreal kMaxZoom = 8.0;
    // How long after the last step the view counts as settled.
    static constexpr int kSettleMs = 150;

Q_SIGNALS:
    void imageShown();  // the first paint with pixels of the current file
    void clicked();     // a click that did not drag

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    using Level = ImageLevel;
    // The smooth rendering of part of the image scaled by `scale` (device pixels per
    // image pixel); `region` is where it lies in the scaled image, in device pixels.
    struct Rendered {
        QImage pixels;
        qreal scale = 0;
        QRect region;
    };
    void acceptLevels(quint64 generation, QList<Level> levels, bool full);
    qreal fitScale() const;    // full-image pixels to view pixels at zoom 1
    QRectF imageRect() const;  // where the full image lies in the view
    void clampOffset();
    const Level &levelFor(qreal viewScale) const;
    void interacted();
    void settle();
    QSize decodeBox() const;
    qreal deviceScale() const;  // device pixels per image pixel now
    void requestRender(const QRect &region, qreal scale);

    QList<Level> levels_;  // largest first
    Rendered rendered_;
    QTimer settleTimer_;
    bool interacting_ = false;
    bool paintedFast_ = false;
    quint64 renderTicket_ = 0;  // the latest render asked for; older results are dropped
    QRect pendingRegion_;
    qreal pendingScale_ = 0;
    QSize imageSize_;
    quint64 generation_ = 0;
    bool broken_ = false;
    bool fullLoaded_ = false;
    bool announced_ = false;
    qreal zoom_ = 1.0;
    QPointF offset_;
    QPointF pressPos_;
    QPointF lastPos_;
    bool dragged_ = false;
};
