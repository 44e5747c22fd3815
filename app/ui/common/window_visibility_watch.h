#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Tells a widget when the top-level window it sits in is shown, hidden, minimised or
// restored. The window is looked up again on each `follow()` (call it from showEvent),
// since a widget can be moved into another window. `changed` arrives on the next turn,
// after the window has applied the change.
class WindowVisibilityWatch : public QObject {
    Q_OBJECT
public:
    explicit WindowVisibilityWatch(QWidget *widget);

    void follow();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *widget_;
    QPointer<QWidget> window_;
};
