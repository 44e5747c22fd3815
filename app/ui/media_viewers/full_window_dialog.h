#pragma once

#include <QDialog>

// A dialog without a frame or inset that covers the window it was opened from and
// follows its size; Escape closes it. The full-screen viewers and the caption screen
// live in one.
class FullWindowDialog : public QDialog {
    Q_OBJECT
public:
    explicit FullWindowDialog(QWidget *context);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void cover();
    QWidget *host_ = nullptr;
};
