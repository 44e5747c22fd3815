#pragma once

#include <QCheckBox>

// A check box in the application's colours: a rounded box (accent fill and a white tick
// when checked, a muted outline otherwise) in a 24 by 24 area, its text beside it, a hover
// change and a focus ring.
class AppCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit AppCheckBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kArea = 24;
    static constexpr int kBox = 18;
    static constexpr int kGap = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
