#include "router/screen_registry.h"

#include <QVBoxLayout>
#include <QWidget>

#include "globals/vars.h"

ScreenRegistry &ScreenRegistry::instance() {
    return Vars::screenRegistry();
}

void ScreenRegistry::registerScreen(const QString &path, ScreenBuilder builder) {
    screens_.insert(path, std::move(builder));
}

void ScreenRegistry::registerShellFrame(ShellKind shell, FrameBuilder builder) {
    frames_.insert(static_cast<int>(shell), std::move(builder));
}

void ScreenRegistry::registerComponent(const QString &name, ComponentBuilder builder) {
    components_.insert(name, std::move(builder));
}

QWidget *ScreenRegistry::buildScreen(const RouteState &route) const {
    const auto it = screens_.constFind(route.fullPath);
    if (it != screens_.constEnd() && *it) {
        if (QWidget *screen = (*it)(route)) {
            return screen;
        }
    }
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyPage:") + route.fullPath);
    return empty;
}

QWidget *ScreenRegistry::buildShellFrame(ShellKind shell, QWidget *child) const {
    const auto it = frames_.constFind(static_cast<int>(shell));
    if (it != frames_.constEnd() && *it) {
        if (QWidget *frame = (*it)(child)) {
            return frame;
        }
    }
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    return frame;
}

QWidget *ScreenRegistry::buildComponent(const QString &name, const QVariantMap &arguments, QWidget *parent) const {
    const auto it = components_.constFind(name);
    if (it == components_.constEnd() || !*it) {
        return nullptr;
    }
    return (*it)(arguments, parent);
}
