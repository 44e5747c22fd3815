#include "router/navigator.h"

#include <QDialog>

#include <memory>

#include "core/time_cap.h"

#include "completion/signal_wait.h"
#include "router/router_view.h"

GlobalNavigator &GlobalNavigator::instance() {
    static GlobalNavigator *navigator = new GlobalNavigator();  // lives as long as the process
    return *navigator;
}

void GlobalNavigator::attach(RouterView *view) {
    view_ = view;
    Q_EMIT contextChanged();
}

void GlobalNavigator::detach(RouterView *view) {
    if (view_ == view) {
        view_ = nullptr;
        Q_EMIT contextChanged();
    }
}

QWidget *GlobalNavigator::currentContext() const {
    return view_.data();
}

AppRouter *GlobalNavigator::router() const {
    return view_ ? &view_->router() : nullptr;
}

QList<QDialog *> GlobalNavigator::openDialogs() const {
    QList<QDialog *> open;
    for (const QPointer<QDialog> &dialog : dialogs_) {
        if (dialog) {
            open.append(dialog.data());
        }
    }
    return open;
}

void GlobalNavigator::forget(QDialog *dialog) {
    dialogs_.removeIf([dialog](const QPointer<QDialog> &d) { return d.isNull() || d.data() == dialog; });
}

QCoro::Task<QVariant> GlobalNavigator::showDialog(QDialog *dialog) {
    if (dialog == nullptr) {
        co_return QVariant();
    }
    QWidget *context = currentContext();
    if (context == nullptr) {
        dialog->deleteLater();
        co_return QVariant();
    }
    dialog->setParent(context->window(), dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QDialog> guard(dialog);
    dialogs_.append(guard);
    dialog->open();
    if (guard && guard->isVisible()) {
        // Closed or destroyed with its window: either way the route has ended.
        auto ended = std::make_shared<TimeCap::Settled>();
        connect(dialog, &QDialog::finished, ended.get(), &TimeCap::Settled::settled);
        connect(dialog, &QObject::destroyed, ended.get(), &TimeCap::Settled::settled);
        co_await nextSignal(ended.get(), &TimeCap::Settled::settled);
    }
    QVariant result;
    if (guard) {
        result = guard->property(kResultProperty);
        forget(guard);
        guard->deleteLater();
    } else {
        forget(nullptr);
    }
    co_return result;
}

void GlobalNavigator::closeDialog(QDialog *dialog, const QVariant &result) {
    if (dialog == nullptr) {
        return;
    }
    dialog->setProperty(kResultProperty, result);
    dialog->done(result.isValid() ? QDialog::Accepted : QDialog::Rejected);
}

bool GlobalNavigator::canPop() const {
    if (!openDialogs().isEmpty()) {
        return true;
    }
    AppRouter *r = router();
    return r != nullptr && r->canPop();
}

void GlobalNavigator::pop(const QVariant &result) {
    const QList<QDialog *> open = openDialogs();
    if (!open.isEmpty()) {
        closeDialog(open.last(), result);
        return;
    }
    if (AppRouter *r = router()) {
        r->pop(result);
    }
}

void GlobalNavigator::popUntilFirst() {
    const QList<QDialog *> open = openDialogs();
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        closeDialog(*it);
    }
    if (AppRouter *r = router()) {
        r->popUntilFirst();
    }
}
