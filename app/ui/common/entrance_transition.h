#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// Shows its child fading in while it slides from 30 % of its width to the right into
// place, once, over 600 ms. Hiding the page ends the animation at its final state, and
// so does being drawn into a picture (the page then arrives by a slide of its own).
class EntranceTransition : public QWidget {
    Q_OBJECT
public:
    explicit EntranceTransition(QWidget *child, QWidget *parent = nullptr);

    // Progress of the two curves, 0 to 1.
    double opacity() const { return opacity_; }
    double slideOffset() const { return offset_; }  // fraction of the width still to travel
    bool isRunning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    static constexpr int kDurationMs = 600;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void apply(double t);
    void finish();

    QWidget *child_ = nullptr;
    QGraphicsOpacityEffect *effect_ = nullptr;
    QVariantAnimation *animation_ = nullptr;
    double opacity_ = 0.0;
    double offset_ = 0.3;
    bool started_ = false;
};
