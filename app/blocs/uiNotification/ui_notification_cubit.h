#pragma once

#include <QColor>

#include "blocs/uiNotification/ui_notification_state.h"
#include "core/cubit.h"

class QWidget;

// Lets any part of the application show a short message without a widget: it posts
// here, and the listener around the outermost window (UiNotificationListener) turns
// the state into a snack bar. One instance for the process (the registry's).
class UiNotificationCubit : public Cubit<UiNotificationState> {
    Q_OBJECT
public:
    explicit UiNotificationCubit(QObject *parent = nullptr);

    void notify(const QString &type, const QString &message);

    // Asks for the snack bar of a message on the window of `context` (the UI's presenter,
    // which wrapNotification installs, shows it), then returns to the empty state so the
    // same message can be posted again. This class builds no widget.
    void showSnackbar(QWidget *context, const QString &type, const QString &message);

    // Red for "error", green for "success", blue for "info", grey for anything else.
    static QColor backgroundForType(const QString &type);

Q_SIGNALS:
    void snackbarRequested(QWidget *context, const QString &type, const QString &message);
};
