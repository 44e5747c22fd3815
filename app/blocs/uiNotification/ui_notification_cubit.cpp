#include "blocs/uiNotification/ui_notification_cubit.h"

#include <QMetaMethod>

#include "data/logger/logger_repository.h"

UiNotificationCubit::UiNotificationCubit(QObject *parent) : Cubit<UiNotificationState>(UiNotificationState{}, parent) {}

void UiNotificationCubit::notify(const QString &type, const QString &message) {
    emit(UiNotificationState{type, message});
}

QColor UiNotificationCubit::backgroundForType(const QString &type) {
    if (type == u"error") {
        return QColor(0xF4, 0x43, 0x36);
    }
    if (type == u"success") {
        return QColor(0x4C, 0xAF, 0x50);
    }
    if (type == u"info") {
        return QColor(0x21, 0x96, 0xF3);
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

void UiNotificationCubit::showSnackbar(QWidget *context, const QString &type, const QString &message) {
    static const QMetaMethod request = QMetaMethod::fromSignal(&UiNotificationCubit::snackbarRequested);
    if (context != nullptr && isSignalConnected(request)) {
        Q_EMIT snackbarRequested(context, type, message);
    } else {
        LoggerRepository::instance().warning(QStringLiteral("[Notif] no window to show a snack bar in"));
    }
    emit(UiNotificationState{});
}
