#pragma once

#include <QLabel>

class QTextLayout;

// A plain-text label whose lines break between words, and inside a word too long for a
// line (a folder's path, a long link), so that no end of the text is cut off at its edge.
// A QLabel's word wrap leaves such a word whole, overflowing the label.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Any word can break, so one character's width is enough.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in lines of at most `width`; the height the lines take.
    qreal layOut(QTextLayout &layout, qreal width) const;
    int horizontalPadding() const;
    int verticalPadding() const;
};
