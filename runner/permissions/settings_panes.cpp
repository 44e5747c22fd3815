#include "settings_panes.h"

#include <QProcess>
#include <QStandardPaths>

#include "permissions_channel.h"

namespace SettingsPanes {

namespace {

struct DesktopPages {
    const char *desktop;  // as XDG_CURRENT_DESKTOP names it
    const char *program;
    const char *microphone;
    const char *accessibility;
    const char *screenCapture;  // null: the desktop has no page for it
};

constexpr DesktopPages kDesktops[] = {
    {"GNOME", "gnome-control-center", "sound", "universal-access", "privacy"},
    {"Unity", "gnome-control-center", "sound", "universal-access", "privacy"},
    {"KDE", "systemsettings", "kcm_pulseaudio", "kcm_access", nullptr},
    {"XFCE", "xfce4-settings-manager", nullptr, nullptr, nullptr},
};

const char *pageOf(const DesktopPages &pages, const QString &pane) {
    if (pane == QLatin1String(PermissionsChannel::Pane::microphone)) {
        return pages.microphone;
    }
    if (pane == QLatin1String(PermissionsChannel::Pane::accessibility)) {
        return pages.accessibility;
    }
    if (pane == QLatin1String(PermissionsChannel::Pane::screenCapture)) {
        return pages.screenCapture;
    }
    return nullptr;
}

}  // namespace

std::optional<QStringList> commandFor(const QString &pane, const QString &currentDesktop) {
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        for (const DesktopPages &pages : kDesktops) {
            if (name.compare(QLatin1String(pages.desktop), Qt::CaseInsensitive) != 0) {
                continue;
            }
            const char *page = pageOf(pages, pane);
            if (page == nullptr) {
                return std::nullopt;
            }
            return QStringList{QLatin1String(pages.program), QLatin1String(page)};
        }
    }
    return std::nullopt;
}

void open(const QString &pane) {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const std::optional<QStringList> command = commandFor(pane, desktop);
    if (!command) {
        qInfo("[Permissions] no settings page for %s on this desktop (%s); nothing opened", qUtf8Printable(pane),
              qUtf8Printable(desktop.isEmpty() ? QStringLiteral("unknown") : desktop));
        return;
    }
    const QString program = QStandardPaths::findExecutable(command->first());
    if (program.isEmpty() || !QProcess::startDetached(program, command->mid(1))) {
        qInfo("[Permissions] %s is not available; %s not opened", qUtf8Printable(command->first()),
              qUtf8Printable(pane));
    }
}

}  // namespace SettingsPanes
