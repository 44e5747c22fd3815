#pragma once

#include <QLabel>

#include "ui/emoji/whole_emoji.h"

// A label of text a person or an agent wrote, its emoji whole pictures (WholeEmoji): one line
// that ends with "…" where the text is wider than the label, as a strip naming a message
// does, or up to a few lines, the last so cut; text() keeps the whole text. Only painting
// reads the text of a one-line label: a strip may name a message of hundreds of emoji.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    // Plain text always: the text comes from outside.
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    // Lines the text may take, broken between words; 1 (the default) keeps it on one.
    void setMaximumLines(int lines);

    // One line high (as many as the text takes at the width given, up to the maximum). As wide
    // as the text up to the label's maximum width when one is set (a name), else no wider than
    // it is given: a strip's text is not measured for it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int maximumLines_ = 1;
    WholeEmoji::FittedText shown_;
    mutable WholeEmoji::FittedText measured_;  // at the maximum width
};
