#include "ui/common/ui_notification_listener.h"

#include <QTimer>
#include <QWidget>

#include "blocs/uiNotification/ui_notification_cubit.h"

UiNotificationListener::UiNotificationListener(QWidget *context, UiNotificationCubit *cubit)
    : QObject(context), context_(context), cubit_(cubit) {
    if (cubit != nullptr) {
        connect(cubit, &CubitBase::stateChanged, this, &UiNotificationListener::schedule);
    }
}

void UiNotificationListener::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    QTimer::singleShot(0, this, &UiNotificationListener::deliver);
}

void UiNotificationListener::deliver() {
    scheduled_ = false;
    if (!cubit_ || !context_) {
        return;
    }
    const UiNotificationState state = cubit_->state();
    if (!state.isShowable()) {
        return;
    }
    cubit_->showSnackbar(context_, state.type, state.message);
}

QWidget *wrapNotification(QWidget *child, UiNotificationCubit *cubit) {
    if (child != nullptr) {
        new UiNotificationListener(child, cubit);
    }
    return child;
}
