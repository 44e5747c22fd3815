#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class UiNotificationCubit;

// Turns the states of the application's UiNotificationCubit into snack bars on the
// window of `context` (the outermost shell). States are read once per event-loop turn:
// of two messages posted in the same turn only the later one shows, as a state holder
// delivers its latest state. A state with an empty type or message shows nothing.
class UiNotificationListener : public QObject {
    Q_OBJECT
public:
    UiNotificationListener(QWidget *context, UiNotificationCubit *cubit);

private:
    void deliver();

    QPointer<QWidget> context_;
    QPointer<UiNotificationCubit> cubit_;
};

// Wraps `child` so that UI notifications show over its window; the listener lives as
// long as the child. Returns the child.
QWidget *wrapNotification(QWidget *child, UiNotificationCubit *cubit);
