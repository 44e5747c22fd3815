#pragma once

#include <QLabel>

#include "ui/emoji/whole_emoji.h"

// A one-line label that ends its text with "…" where the text is wider than the label, as
// a strip naming a message does; text() keeps the whole text. Only painting reads the text:
// a strip may name a message of hundreds of emoji, each costly to measure.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // One line high, and no wider than it is given: the text is not measured for it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What was shown for which text, width and font: the window repaints a strip far more
    // often than its text changes, and eliding measures each emoji by its bitmap.
    struct Shown {
        QString text;
        int width = -1;
        QFont font;
        WholeEmoji::Line line;
    };
    Shown shown_;
};
