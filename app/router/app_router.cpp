#include "router/app_router.h"

#include <QPointer>

#include "data/logger/logger_repository.h"

AppRouter::AppRouter(QList<RouteDefinition> table, QObject *parent) : QObject(parent), table_(std::move(table)) {
    // No initial location is configured: the router starts at "/".
    stack_.append(makeState(RoutePaths::root, {}));
}

AppRouter::~AppRouter() {
    // Whoever still awaits a push learns that the page is gone.
    const auto pending = completions_;
    completions_.clear();
    for (Completion<QVariant> completion : pending) {
        completion.complete(QVariant());
    }
}

std::optional<AppRouter::Target> AppRouter::target(const QString &location) const {
    QString current = location;
    bool redirected = false;
    for (int hop = 0; hop <= redirectLimit_; ++hop) {
        const RouteDefinition *route = definition(current);
        if (route == nullptr) {
            LoggerRepository::instance().warning(QStringLiteral("Router: no route for location ") + current);
            return std::nullopt;
        }
        std::optional<QString> next = redirect_ ? redirect_(current) : std::nullopt;
        if (!next && route->requiresSignIn && !isSignedIn()) {
            next = RoutePaths::login;
        }
        if (!next || *next == current) {
            return Target{current, redirected};
        }
        current = *next;
        redirected = true;
    }
    LoggerRepository::instance().warning(QStringLiteral("Router: redirect limit exceeded for ") + location);
    return std::nullopt;
}

std::optional<QString> AppRouter::resolve(const QString &location) const {
    const std::optional<Target> resolved = target(location);
    if (!resolved) {
        return std::nullopt;
    }
    return resolved->location;
}

RouteState AppRouter::makeState(const QString &location, const QVariant &extra) {
    RouteState state;
    state.pageKey = nextKey_++;
    state.location = location;
    state.fullPath = location;
    if (const RouteDefinition *route = definition(location)) {
        state.name = route->name;
    }
    state.extra = extra;
    return state;
}

void AppRouter::go(const QString &location, const QVariant &extra) {
    const std::optional<Target> resolved = target(location);
    if (!resolved) {
        return;
    }
    const QVariant kept = resolved->redirected ? QVariant() : extra;
    // The bottom page stays when it is the same location; only its extra value changes.
    RouteState bottom = !stack_.isEmpty() && stack_.first().location == resolved->location
                            ? stack_.first()
                            : makeState(resolved->location, kept);
    bottom.extra = kept;
    commit({bottom});
}

QCoro::Task<QVariant> AppRouter::push(const QString &location, const QVariant &extra) {
    const std::optional<Target> resolved = target(location);
    if (!resolved) {
        co_return QVariant();
    }
    if (resolved->redirected) {
        go(resolved->location);
        co_return QVariant();
    }
    RouteState page = makeState(resolved->location, extra);
    const Completion<QVariant> completion;
    completions_.insert(page.pageKey, completion);
    QList<RouteState> next = stack_;
    next.append(page);
    commit(std::move(next));
    QVariant result = co_await completion;
    co_return result;
}

void AppRouter::replace(const QString &location, const QVariant &extra) {
    const std::optional<Target> resolved = target(location);
    if (!resolved) {
        return;
    }
    if (resolved->redirected) {
        go(resolved->location);
        return;
    }
    QList<RouteState> next = stack_;
    next.removeLast();
    next.append(makeState(resolved->location, extra));
    commit(std::move(next));
}

void AppRouter::pop(const QVariant &result) {
    if (!canPop()) {
        LoggerRepository::instance().warning(QStringLiteral("Router: nothing to pop at ") + location());
        return;
    }
    QList<RouteState> next = stack_;
    const quint64 popped = next.takeLast().pageKey;
    commit(std::move(next), result, popped);
}

void AppRouter::popUntilFirst() {
    if (!canPop()) {
        return;
    }
    commit({stack_.first()});
}

QString AppRouter::location() const {
    return stack_.isEmpty() ? QString() : stack_.last().location;
}

QVariant AppRouter::currentExtra() const {
    return stack_.isEmpty() ? QVariant() : stack_.last().extra;
}

bool AppRouter::contains(quint64 pageKey) const {
    for (const RouteState &state : stack_) {
        if (state.pageKey == pageKey) {
            return true;
        }
    }
    return false;
}

void AppRouter::commit(QList<RouteState> next, const QVariant &popResult, quint64 poppedKey) {
    const QString before = location();
    const QList<RouteState> previous = std::exchange(stack_, std::move(next));
    // Listeners see the new stack first; the pages that left it finish afterwards, so an
    // awaiting caller that navigates again works on the current stack.
    QPointer<AppRouter> self(this);
    Q_EMIT stackChanged();
    if (!self) {
        return;
    }
    if (location() != before) {
        Q_EMIT locationChanged(location());
        if (!self) {
            return;
        }
    }
    completeRemoved(previous, popResult, poppedKey);
}

void AppRouter::completeRemoved(const QList<RouteState> &before, const QVariant &result, quint64 poppedKey) {
    for (const RouteState &state : before) {
        if (contains(state.pageKey)) {
            continue;
        }
        const auto it = completions_.find(state.pageKey);
        if (it == completions_.end()) {
            continue;
        }
        Completion<QVariant> completion = it.value();
        completions_.erase(it);
        completion.complete(state.pageKey == poppedKey ? result : QVariant());
    }
}

std::unique_ptr<AppRouter> createRouter(std::function<bool()> isSignedIn) {
    auto router = std::make_unique<AppRouter>(routes());
    router->setRedirectLimit(5);
    router->setSignedInQuery(std::move(isSignedIn));
    return router;
}
