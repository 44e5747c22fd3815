#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QWidget>

// The backdrop behind the thread: a vertical gradient with two soft glows beyond the left
// and right edges that drift over a 90-second cycle and shift as the thread scrolls (a
// full cycle per 2800 pixels), plus a top and bottom shade in dark themes. It is drawn
// into a small cached image a few times a second and scaled up once per frame; a
// repaint between frames copies the cached pixels. It stops while the window is hidden
// or minimised.
class WindowVisibilityWatch;

class ChatBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFramesPerSecond = 12;
    static constexpr double kCycleSeconds = 90.0;
    static constexpr double kCyclePixels = 2800.0;

    explicit ChatBackground(QWidget *parent = nullptr);

    void setDark(bool dark);
    bool isDark() const { return dark_; }
    // Adds to the running sum of scroll deltas.
    void addScroll(double delta);
    double scroll() const { return scroll_; }
    // The cycle position in [0, 1); set by tests and the benchmark.
    void setProgress(double progress);
    double progress() const;
    bool isAnimating() const { return frameTimer_.isActive(); }
    int renderedFrames() const { return renderedFrames_; }

    struct Glow {
        QPointF centre;
        QColor color;  // with its alpha
        double radius = 0;
    };
    struct Geometry {
        Glow left, right;
    };
    static Geometry geometry(double width, double height, double progress, double scroll, bool dark);
    // Paints the backdrop at full detail.
    static void paintBackdrop(QPainter &painter, const QSizeF &size, double progress, double scroll, bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateRunning();
    void render();

    bool dark_ = false;
    double scroll_ = 0;
    double progressOffset_ = 0;
    bool fixedProgress_ = false;
    QElapsedTimer clock_;
    QTimer frameTimer_;
    QImage cache_;   // the backdrop at a quarter of the size
    QImage scaled_;  // and at full size
    bool cacheValid_ = false;
    int renderedFrames_ = 0;
    WindowVisibilityWatch *windowWatch_;
};
