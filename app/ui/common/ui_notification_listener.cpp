/*
 * Connects the application's UiNotificationCubit to snack bars on the window of a given widget. A
 * listener follows the cubit through a RepaintScheduler, and each time it runs it passes the
 * cubit's current showable state back to the cubit's showSnackbar with its context widget. A
 * presenter object, kept once per cubit as the cubit's child, turns the cubit's snackbarRequested
 * signals into bars on that widget's SnackBarHost.
 */
#include "ui/common/ui_notification_listener.h"

#include <QWidget>

#include "blocs/uiNotification/ui_notification_cubit.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/common/snack_bar_host.h"

namespace {

// Shows the snack bars a UiNotificationCubit asks for; one per cubit, owned by it.
class SnackBarPresenter final : public QObject {
public:
    explicit SnackBarPresenter(UiNotificationCubit *cubit) : QObject(cubit) {
        setObjectName(QStringLiteral("snackBarPresenter"));
        connect(cubit, &UiNotificationCubit::snackbarRequested, this, &SnackBarPresenter::present);
    }

    // The presenter is looked up by its object name among the cubit's direct children, so any
    // number of listeners on one cubit share a single presenter and each request shows only one
    // bar.
    static void ensureFor(UiNotificationCubit *cubit) {
        if (cubit->findChild<SnackBarPresenter *>(QStringLiteral("snackBarPresenter"), Qt::FindDirectChildrenOnly) ==
            nullptr) {
            new SnackBarPresenter(cubit);
        }
    }

private:
    static void present(QWidget *context, const QString &type, const QString &message) {
        // SnackBarHost::of gives null only for a null context; otherwise the bar is queued on the
        // host of the context's window, created on first use.
        if (SnackBarHost *host = SnackBarHost::of(context)) {
            host->showSnackBar(appSnackBar(message, UiNotificationCubit::backgroundForType(type)));
        }
    }
};

}  // namespace

UiNotificationListener::UiNotificationListener(QWidget *context, UiNotificationCubit *cubit)
    : QObject(context), context_(context), cubit_(cubit) {
    // A null cubit gets no presenter, and deliver then returns at once because cubit_ is null.
    if (cubit != nullptr) {
        SnackBarPresenter::ensureFor(cubit);
    }
    (new RepaintScheduler(this, [this] { deliver(); }))->follow(cubit);
}

void UiNotificationListener::deliver() {
    // Both are QPointers, so nothing is delivered once the context widget or the cubit has been
    // destroyed.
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
