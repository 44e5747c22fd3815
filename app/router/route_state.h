#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// One page of the router's stack as its screen sees it.
struct RouteState {
    quint64 pageKey = 0;  // unique per page for the life of the process
    QString location;     // the path navigated to
    QString fullPath;     // the matched route's path (the same: routes take no parameters)
    std::optional<QString> name;
    QVariant extra;  // the value handed along with the navigation, if any

    bool operator==(const RouteState &) const = default;
};

// The login screen signs in by itself exactly when the navigation's extra value is a
// map whose "autoLogin" entry is the boolean true.
bool autoLoginFromExtra(const QVariant &extra);

// A screen that wants to hear when its route is navigated to again with another extra
// value (the page itself is kept) implements this.
class RoutedPage {
public:
    virtual ~RoutedPage() = default;
    virtual void routeUpdated(const RouteState &state) = 0;
};
