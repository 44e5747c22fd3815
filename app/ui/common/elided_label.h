#pragma once

#include <QLabel>

// A one-line label that ends its text with "…" where the text is wider than the label, as
// a strip naming a message does; text() keeps the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
};
