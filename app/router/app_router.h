#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "completion/completion.h"
#include "router/route_state.h"
#include "router/route_table.h"

// The application's router: a stack of pages over the fixed route table. It starts at
// "/". go() replaces the whole stack, push() stacks a page and completes when that page
// leaves the stack, replace() swaps the top page, pop() removes it. Before any of them
// takes effect the redirects run: the router-wide one (none by default), then the
// routes' own rule that signed-in pages need a signed-in user, at most `redirectLimit`
// times. A navigation that ends on another location becomes a go() there.
//
// This is the model only; RouterView shows it with nested stacks of widgets.
class AppRouter : public QObject {
    Q_OBJECT
public:
    using Redirect = std::function<std::optional<QString>(const QString &location)>;

    explicit AppRouter(QList<RouteDefinition> table = routes(), QObject *parent = nullptr);
    ~AppRouter() override;

    void setRedirect(Redirect redirect) { redirect_ = std::move(redirect); }
    void setRedirectLimit(int limit) { redirectLimit_ = limit; }
    // Whether a user is signed in; unset counts as signed out.
    void setSignedInQuery(std::function<bool()> query) { signedIn_ = std::move(query); }
    bool isSignedIn() const { return signedIn_ && signedIn_(); }

    void go(const QString &location, const QVariant &extra = {});
    // Completes with the value the page was popped with; with nothing when it left the
    // stack otherwise or the navigation was refused or redirected.
    QCoro::Task<QVariant> push(const QString &location, const QVariant &extra = {});
    void replace(const QString &location, const QVariant &extra = {});
    bool canPop() const { return stack_.size() > 1; }
    // Removes the top page; the last page stays.
    void pop(const QVariant &result = {});
    // Pops every page above the first one.
    void popUntilFirst();

    // The current full path (the top page's route path); empty before the first page.
    QString location() const;
    QVariant currentExtra() const;
    const QList<RouteState> &stack() const { return stack_; }
    bool contains(quint64 pageKey) const;
    const RouteDefinition *definition(const QString &path) const { return findRoute(path, table_); }

    // Where a navigation to `location` ends after the redirects; nothing when the
    // location is unknown or the redirects loop.
    std::optional<QString> resolve(const QString &location) const;

Q_SIGNALS:
    // After every change of the stack, with the new top location.
    void stackChanged();
    void locationChanged(const QString &location);

private:
    struct Target {
        QString location;
        bool redirected = false;
    };
    std::optional<Target> target(const QString &location) const;
    RouteState makeState(const QString &location, const QVariant &extra);
    void completeRemoved(const QList<RouteState> &before, const QVariant &result = {}, quint64 poppedKey = 0);
    void commit(QList<RouteState> next, const QVariant &popResult = {}, quint64 poppedKey = 0);

    QList<RouteDefinition> table_;
    QList<RouteState> stack_;
    QHash<quint64, Completion<QVariant>> completions_;  // a pushed page's end: the value it was popped with
    Redirect redirect_;
    std::function<bool()> signedIn_;
    int redirectLimit_ = 5;
    quint64 nextKey_ = 1;
};

// The application's router: the route table, no router-wide redirect, a redirect limit
// of 5, starting at "/". `isSignedIn` answers whether a user is signed in.
std::unique_ptr<AppRouter> createRouter(std::function<bool()> isSignedIn);
