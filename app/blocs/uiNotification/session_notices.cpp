#include "blocs/uiNotification/session_notices.h"

#include <QTimer>

#include "blocs/uiNotification/ui_notification_cubit.h"

SessionNotices::SessionNotices(UiNotificationCubit &cubit, Translate translate, QObject *parent)
    : QObject(parent), cubit_(cubit), translate_(std::move(translate)) {
    connect(&cubit_, &CubitBase::stateChanged, this, &SessionNotices::schedulePump);
}

void SessionNotices::post(const QString &key) {
    if (posted_.contains(key)) {
        return;
    }
    posted_.insert(key);
    queue_.enqueue(key);
    schedulePump();
}

void SessionNotices::startDelivery() {
    delivering_ = true;
    schedulePump();
}

// From the event loop: the listener coalesces what is emitted within one turn, so a
// notice is emitted only once the previous one has been shown (the state is empty again).
void SessionNotices::schedulePump() {
    if (pumpScheduled_ || !delivering_ || queue_.isEmpty()) {
        return;
    }
    pumpScheduled_ = true;
    QTimer::singleShot(0, this, &SessionNotices::pump);
}

void SessionNotices::pump() {
    pumpScheduled_ = false;
    if (!delivering_ || queue_.isEmpty() || cubit_.state().isShowable()) {
        return;  // a message is still waiting to be shown; its reset brings us back
    }
    const QString key = queue_.dequeue();
    cubit_.notify(QStringLiteral("error"), translate_ ? translate_(key) : key);
}
