#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>

#include "themes/app_theme.h"

// The desktop's light or dark preference, read from the desktop portal's setting
// "org.freedesktop.appearance" "color-scheme" over the session bus (1 prefers dark,
// 2 light, 0 none). Without a portal, a preference or an answer, the desktop counts as
// light. Changes arrive as the portal's SettingChanged signal, from the portal only.
class AppearancePortal : public QObject {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString kKey = QStringLiteral("color-scheme");

    explicit AppearancePortal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~AppearancePortal() override;

    // Asks the portal; never fails. Remembers the answer as brightness().
    QCoro::Task<Brightness> readBrightness();
    // Starts following the portal's changes; false when the bus refused the match.
    bool watch();

    Brightness brightness() const { return brightness_; }
    void setCallTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // A color-scheme value as the portal sends it (possibly wrapped in variants).
    static Brightness brightnessFromColorScheme(const QVariant &value);

Q_SIGNALS:
    void brightnessChanged(Brightness brightness);

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &message);

private:
    QCoro::Task<std::optional<QVariant>> call(QString method);
    void update(Brightness brightness);

    QDBusConnection bus_;
    Brightness brightness_ = Brightness::light;
    std::chrono::milliseconds timeout_{2000};
    bool watching_ = false;
};
