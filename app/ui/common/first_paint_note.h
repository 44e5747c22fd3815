#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Writes one log line ("start-up: <what> on screen") the first time a widget is painted in
// this process: start-up's milestones show in the log, where the start-up benchmark reads
// the moment the sign-in page became visible.
class FirstPaintNote : public QObject {
public:
    // Does nothing when `what` was noted before in this process.
    static void watch(QWidget *widget, const QString &what);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstPaintNote(QWidget *widget, QString what);

    QString what_;
};
