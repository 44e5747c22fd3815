#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class AppRouter;
class QDialog;
class QWidget;
class RouterView;

// The navigator of the outermost shell, reachable without a widget: the tray's settings
// dialog, the incoming-call dialog and the consent dialogs open through it. Dialogs it
// shows count as routes above the router's pages: pop() closes the top dialog first, and
// popUntilFirst() closes every dialog and every page above the first one.
class GlobalNavigator : public QObject {
    Q_OBJECT
public:
    static GlobalNavigator &instance();

    // Set by the router view while it lives.
    void attach(RouterView *view);
    void detach(RouterView *view);

    // A widget inside the router, below the notification listener; null while no router
    // view is shown.
    QWidget *currentContext() const;
    AppRouter *router() const;

    // Shows `dialog` window-modal over the application window and completes when it
    // closes, with the value it was closed with (closeDialog or pop), else nothing. The
    // navigator owns the dialog and deletes it once closed. Without a context the dialog
    // is deleted and the result is nothing.
    QCoro::Task<QVariant> showDialog(QDialog *dialog);
    // Closes a dialog shown here with a value.
    static void closeDialog(QDialog *dialog, const QVariant &result = {});

    QList<QDialog *> openDialogs() const;
    bool canPop() const;
    void pop(const QVariant &result = {});
    void popUntilFirst();

    static constexpr const char *kResultProperty = "navigatorResult";

Q_SIGNALS:
    void contextChanged();

private:
    using QObject::QObject;
    void forget(QDialog *dialog);

    QPointer<RouterView> view_;
    QList<QPointer<QDialog>> dialogs_;
};

// The global navigator under the name the rest of the application uses.
inline GlobalNavigator &navigatorKey() {
    return GlobalNavigator::instance();
}
