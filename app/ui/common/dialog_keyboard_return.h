#pragma once

#include <QObject>

// Gives the keyboard back to the window under a dialog that closes while it has the
// keyboard: a question answered (Escape, Cancel or its own button), a dialog the call
// closed by itself. Qt leaves activating the next window to the window manager, and where
// none does it (no window manager, or one that leaves it), typed keys went nowhere; the
// window activated again, its focus widget (the composer the question was asked from)
// has them. One per application: it watches every dialog's closing.
class DialogKeyboardReturn : public QObject {
    Q_OBJECT
public:
    explicit DialogKeyboardReturn(QObject *parent = nullptr);
    ~DialogKeyboardReturn() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
