#pragma once

#include <QList>
#include <QString>

#include <optional>

// The frame a route's page stands in. The outermost shell shows UI notifications and
// owns the global navigator; the sign-in shell shows its pages as they are; the desktop
// shell puts the signed-in layout around them.
enum class ShellKind { outermost, signIn, desktop };

// How a page enters: at once, or sliding in from the side (kept for when the views animate).
enum class PageTransition { none, slide };

struct RouteDefinition {
    QString path;
    std::optional<QString> name;
    ShellKind shell = ShellKind::outermost;
    PageTransition transition = PageTransition::none;
    bool requiresSignIn = false;  // signed out, the router goes to "/login" instead
};

namespace RoutePaths {
inline const QString root = QStringLiteral("/");
inline const QString resetPassword = QStringLiteral("/reset-password");
inline const QString login = QStringLiteral("/login");
inline const QString registration = QStringLiteral("/register");
inline const QString emailVerification = QStringLiteral("/email-verification");
inline const QString chats = QStringLiteral("/chats");
inline const QString settings = QStringLiteral("/settings");
inline const QString call = QStringLiteral("/call");
inline const QString developerOptions = QStringLiteral("/developer-options");
inline const QString conversation = QStringLiteral("/conversation");
}  // namespace RoutePaths

// The application's fixed route table, in the order of the tree: "/", the sign-in
// shell's pages, the desktop shell's pages, "/conversation".
const QList<RouteDefinition> &routes();

// The route of an exact path, or null.
const RouteDefinition *findRoute(const QString &path, const QList<RouteDefinition> &table = routes());
