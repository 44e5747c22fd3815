#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QWidget>

#include "router/app_router.h"
#include "router/screen_registry.h"

class QStackedWidget;
class UiNotificationCubit;

// Shows an AppRouter: the outermost host holds the pages of the outermost shell and one
// frame per shell in use; each frame holds a stack of its own pages. A page lives while
// its entry is in the router's stack, and a shell's frame while any of its pages does,
// so moving between the pages of one shell keeps its frame (and the frame's state).
//
// The view is the outermost shell: UI notifications show over its window, and the
// global navigator's context is this widget.
//
// A page covered by another keeps the widget that held the keyboard in it; when the page
// on top leaves, the uncovered page gets the keyboard back there (or, that widget gone,
// the page itself takes it, which its focus proxy may pass on).
class RouterView : public QWidget {
    Q_OBJECT
public:
    RouterView(AppRouter &router, const ScreenRegistry &screens = ScreenRegistry::instance(),
               UiNotificationCubit *notifications = nullptr, QWidget *parent = nullptr);
    ~RouterView() override;

    AppRouter &router() const { return *router_; }
    // The page of a stack entry, or null when it is not (or no longer) in the stack.
    QWidget *page(quint64 pageKey) const;
    QWidget *currentPage() const;
    // The frame of a shell while any of its pages is in the stack.
    QWidget *shellFrame(ShellKind shell) const;

    // The router view that `widget` stands in, or null.
    static RouterView *of(const QWidget *widget);

private:
    struct Shell {
        QPointer<QWidget> frame;
        QPointer<QStackedWidget> pages;
    };

    // What the router's stack holds: its pages and the shells they stand in.
    struct InUse {
        QSet<quint64> pageKeys;
        QSet<int> shells;
    };
    // The pictures a slide between the old and the new top is drawn from.
    struct Slide {
        bool pushes = false;
        QPixmap before;  // the whole view before a push
        QPixmap popped;  // the page a pop takes away
        QRect poppedRect;
    };

    void reconcile();
    void reconcileOnce();
    InUse inUseBy(const QList<RouteState> &stack) const;
    Slide pictureBeforeChange(const QList<RouteState> &stack, const InUse &inUse);
    void dropWhatLeft(const InUse &inUse);
    void showStack(const QList<RouteState> &stack);
    void startSlide(const Slide &slide);
    // The widget of `page` that holds (or last held) the keyboard in this window, or null.
    QWidget *keyboardIn(QWidget *page) const;
    void giveKeyboardBack(quint64 pageKey);
    Shell &shellFor(ShellKind kind);
    QStackedWidget *containerOf(ShellKind kind);
    void discard(QWidget *widget);
    bool slides(const RouteState &state) const;

    QPointer<AppRouter> router_;
    const ScreenRegistry &screens_;
    QStackedWidget *outer_ = nullptr;
    QHash<quint64, QPointer<QWidget>> pages_;
    QHash<quint64, RouteState> shown_;                // the state each page was last given
    QHash<quint64, QPointer<QWidget>> coveredFocus_;  // where the keyboard was in a covered page
    QHash<int, Shell> shells_;
    quint64 topKey_ = 0;  // the page on top after the last reconciliation
    bool reconciling_ = false;
    bool again_ = false;
};
