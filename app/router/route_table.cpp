#include "router/route_table.h"

namespace {

RouteDefinition route(const QString &path, std::optional<QString> name, ShellKind shell, PageTransition transition,
                      bool requiresSignIn = false) {
    return RouteDefinition{path, std::move(name), shell, transition, requiresSignIn};
}

}  // namespace

const QList<RouteDefinition> &routes() {
    // "/settings" and "/developer-options" stay open while signed out: the sign-in
    // screens' settings dialog leads there.
    static const QList<RouteDefinition> table = {
        route(RoutePaths::root, QStringLiteral("root"), ShellKind::outermost, PageTransition::none),
        route(RoutePaths::resetPassword, QStringLiteral("Reset Password"), ShellKind::signIn, PageTransition::slide),
        route(RoutePaths::login, QStringLiteral("Login"), ShellKind::signIn, PageTransition::slide),
        route(RoutePaths::registration, QStringLiteral("Register"), ShellKind::signIn, PageTransition::slide),
        route(RoutePaths::emailVerification, std::nullopt, ShellKind::signIn, PageTransition::slide),
        route(RoutePaths::chats, QStringLiteral("chats"), ShellKind::desktop, PageTransition::none, true),
        route(RoutePaths::settings, QStringLiteral("Settings"), ShellKind::desktop, PageTransition::slide),
        route(RoutePaths::call, QStringLiteral("call"), ShellKind::desktop, PageTransition::none, true),
        route(RoutePaths::developerOptions, std::nullopt, ShellKind::desktop, PageTransition::slide),
        route(RoutePaths::conversation, QStringLiteral("conversation"), ShellKind::outermost, PageTransition::slide,
              true),
    };
    return table;
}

const RouteDefinition *findRoute(const QString &path, const QList<RouteDefinition> &table) {
    for (const RouteDefinition &definition : table) {
        if (definition.path == path) {
            return &definition;
        }
    }
    return nullptr;
}
