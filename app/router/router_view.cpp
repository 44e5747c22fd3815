#include "router/router_view.h"

#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "router/navigator.h"
#include "router/slide_transition.h"
#include "ui/common/ui_notification_listener.h"

RouterView::RouterView(AppRouter &router, const ScreenRegistry &screens, UiNotificationCubit *notifications,
                       QWidget *parent)
    : QWidget(parent), router_(&router), screens_(screens) {
    setObjectName(QStringLiteral("routerView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outer_ = new QStackedWidget(this);
    layout->addWidget(outer_);
    if (notifications != nullptr) {
        wrapNotification(this, notifications);
    }
    connect(&router, &AppRouter::stackChanged, this, &RouterView::reconcile);
    reconcile();
    GlobalNavigator::instance().attach(this);
}

RouterView::~RouterView() {
    GlobalNavigator::instance().detach(this);
}

RouterView *RouterView::of(const QWidget *widget) {
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto *view = qobject_cast<RouterView *>(const_cast<QWidget *>(w))) {
            return view;
        }
    }
    return nullptr;
}

QWidget *RouterView::page(quint64 pageKey) const {
    return pages_.value(pageKey).data();
}

QWidget *RouterView::currentPage() const {
    if (!router_ || router_->stack().isEmpty()) {
        return nullptr;
    }
    return page(router_->stack().last().pageKey);
}

QWidget *RouterView::shellFrame(ShellKind shell) const {
    const auto it = shells_.constFind(static_cast<int>(shell));
    return it == shells_.constEnd() ? nullptr : it->frame.data();
}

void RouterView::reconcile() {
    // A screen built here may navigate; that change is applied after this one.
    if (reconciling_) {
        again_ = true;
        return;
    }
    reconciling_ = true;
    do {
        again_ = false;
        reconcileOnce();
    } while (again_);
    reconciling_ = false;
}

RouterView::Shell &RouterView::shellFor(ShellKind kind) {
    Shell &shell = shells_[static_cast<int>(kind)];
    if (!shell.frame) {
        auto *pages = new QStackedWidget;
        pages->setObjectName(QStringLiteral("shellPages"));
        shell.pages = pages;
        shell.frame = screens_.buildShellFrame(kind, pages);
        outer_->addWidget(shell.frame);
    }
    return shell;
}

QStackedWidget *RouterView::containerOf(ShellKind kind) {
    return kind == ShellKind::outermost ? outer_ : shellFor(kind).pages.data();
}

void RouterView::discard(QWidget *widget) {
    if (widget == nullptr) {
        return;
    }
    widget->hide();
    if (auto *stack = qobject_cast<QStackedWidget *>(widget->parentWidget())) {
        stack->removeWidget(widget);
    }
    // Later: the page may be the sender of the navigation that removed it.
    widget->deleteLater();
}

bool RouterView::slides(const RouteState &state) const {
    const RouteDefinition *route = router_ ? router_->definition(state.fullPath) : nullptr;
    return route != nullptr && route->transition == PageTransition::slide;
}

void RouterView::reconcileOnce() {
    if (!router_) {
        return;
    }
    const QList<RouteState> stack = router_->stack();
    QSet<quint64> keys;
    QSet<int> shellsInUse;
    for (const RouteState &state : stack) {
        keys.insert(state.pageKey);
        if (const RouteDefinition *route = router_->definition(state.fullPath)) {
            if (route->shell != ShellKind::outermost) {
                shellsInUse.insert(static_cast<int>(route->shell));
            }
        }
    }

    // Slides are drawn from pictures: take the one of what is shown before it changes.
    SlideTransition::finishAll(this);
    const quint64 previousTop = topKey_;
    const bool topChanges = isVisible() && !stack.isEmpty() && stack.last().pageKey != previousTop;
    const bool pushesSlide = topChanges && !shown_.contains(stack.last().pageKey) && slides(stack.last());
    // A pop uncovers a page that was already there; a page that replaces the top anew
    // comes in with its own transition.
    const bool popsSlide = topChanges && shown_.contains(stack.last().pageKey) && !keys.contains(previousTop) &&
                           shown_.contains(previousTop) && slides(shown_.value(previousTop));
    QPixmap before;
    QPixmap popped;
    QRect poppedRect;
    if (pushesSlide) {
        before = SlideTransition::opaquePicture(this);
    } else if (popsSlide) {
        if (QWidget *leaving = pages_.value(previousTop); leaving != nullptr && leaving->isVisible()) {
            popped = SlideTransition::opaquePicture(leaving);
            poppedRect = QRect(leaving->mapTo(this, QPoint(0, 0)), leaving->size());
        }
    }

    for (auto it = pages_.begin(); it != pages_.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        discard(it.value());
        shown_.remove(it.key());
        it = pages_.erase(it);
    }
    for (auto it = shells_.begin(); it != shells_.end();) {
        if (shellsInUse.contains(it.key())) {
            ++it;
            continue;
        }
        discard(it->frame);
        it = shells_.erase(it);
    }

    QHash<int, QWidget *> topOfShell;
    QWidget *top = nullptr;
    for (const RouteState &state : stack) {
        const RouteDefinition *route = router_->definition(state.fullPath);
        const ShellKind kind = route != nullptr ? route->shell : ShellKind::outermost;
        QPointer<QWidget> &page = pages_[state.pageKey];
        if (!page) {
            QWidget *built = screens_.buildScreen(state);
            containerOf(kind)->addWidget(built);
            page = built;
            shown_.insert(state.pageKey, state);
        } else if (shown_.value(state.pageKey) != state) {
            shown_.insert(state.pageKey, state);
            if (auto *routed = dynamic_cast<RoutedPage *>(page.data())) {
                routed->routeUpdated(state);
            }
        }
        if (!page) {
            continue;  // the update above may have removed it
        }
        if (kind == ShellKind::outermost) {
            top = page;
        } else {
            topOfShell.insert(static_cast<int>(kind), page);
            top = shellFor(kind).frame;
        }
    }
    for (auto it = topOfShell.constBegin(); it != topOfShell.constEnd(); ++it) {
        if (QStackedWidget *pages = shells_.value(it.key()).pages) {
            pages->setCurrentWidget(it.value());
        }
    }
    if (top != nullptr) {
        outer_->setCurrentWidget(top);
    }

    topKey_ = stack.isEmpty() ? 0 : stack.last().pageKey;
    if (pushesSlide) {
        if (QWidget *page = pages_.value(topKey_)) {
            const QPixmap arriving = SlideTransition::pictureOf(page, this);
            SlideTransition::start(this, before, arriving, QRect(page->mapTo(this, QPoint(0, 0)), page->size()),
                                   SlideTransition::Direction::in);
        }
    } else if (!popped.isNull()) {
        SlideTransition::start(this, SlideTransition::opaquePicture(this), popped, poppedRect,
                               SlideTransition::Direction::out);
    }
}
