#include "ui/common/ui_notification_listener.h"

#include <QWidget>

#include "blocs/uiNotification/ui_notification_cubit.h"
#include "ui/common/repaint_scheduler.h"

UiNotificationListener::UiNotificationListener(QWidget *context, UiNotificationCubit *cubit)
    : QObject(context), context_(context), cubit_(cubit) {
    (new RepaintScheduler(this, [this] { deliver(); }))->follow(cubit);
}

void UiNotificationListener::deliver() {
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
