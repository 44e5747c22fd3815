#pragma once

#include <QWidget>

#include <functional>

// A dimmed layer over a window while a dialog of it is open: it keeps the pointer away from
// the page underneath, and a press on it dismisses the dialog (the callback). It covers
// the window as long as it lives, following its size.
class DismissBarrier : public QWidget {
    Q_OBJECT
public:
    DismissBarrier(QWidget *window, std::function<void()> dismiss);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void()> dismiss_;
};
