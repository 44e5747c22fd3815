#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "router/route_state.h"
#include "router/route_table.h"

class QWidget;

// Who builds what the routes show. Screens, shell frames and a few shared pieces (the
// logo, the call-routing watcher) come from the folders that own them, whose builders
// `registerAppScreens` (router/app_screens.h) puts here at start; a route whose screen is
// not registered shows an empty page.
class ScreenRegistry {
public:
    using ScreenBuilder = std::function<QWidget *(const RouteState &route)>;
    // Builds the frame of a shell around `child` (the shell's stack of pages).
    using FrameBuilder = std::function<QWidget *(QWidget *child)>;
    using ComponentBuilder = std::function<QWidget *(const QVariantMap &arguments, QWidget *parent)>;

    // The application's table.
    static ScreenRegistry &instance();

    void registerScreen(const QString &path, ScreenBuilder builder);
    void registerShellFrame(ShellKind shell, FrameBuilder builder);
    void registerComponent(const QString &name, ComponentBuilder builder);

    bool hasScreen(const QString &path) const { return screens_.contains(path); }
    bool hasShellFrame(ShellKind shell) const { return frames_.contains(static_cast<int>(shell)); }
    bool hasComponent(const QString &name) const { return components_.contains(name); }

    // The route's screen, or an empty page named "emptyPage:<path>".
    QWidget *buildScreen(const RouteState &route) const;
    // The shell's frame holding `child`; without a registered frame, a plain container.
    QWidget *buildShellFrame(ShellKind shell, QWidget *child) const;
    // A registered component, or null.
    QWidget *buildComponent(const QString &name, const QVariantMap &arguments, QWidget *parent) const;

    // Names of the shared components.
    static inline const QString appLogo = QStringLiteral("AppLogo");                    // {width, height, forceDark}
    static inline const QString callInAppRouting = QStringLiteral("CallInAppRouting");  // {}

private:
    QHash<QString, ScreenBuilder> screens_;
    QHash<int, FrameBuilder> frames_;
    QHash<QString, ComponentBuilder> components_;
};
