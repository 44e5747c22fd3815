#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <functional>

#include "single_instance_bus.h"

// One running program per desktop session. The first start owns the session-bus name of
// the application id and serves "org.freedesktop.Application" on its object; a later
// start asks it to show its window and then ends. This is how a hidden window comes
// back on a desktop without a tray.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr const char *kApplicationId = SingleInstanceBus::kApplicationId;
    static constexpr const char *kObjectPath = SingleInstanceBus::kObjectPath;
    static constexpr const char *kInterface = SingleInstanceBus::kInterface;

    enum class Role {
        primary,     // this process owns the name and answers activations
        handedOver,  // another process owns it and has been asked to show its window
        unanswered,  // another process owns it but did not answer
        alone,       // no session bus: nothing to coordinate with
    };

    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Blocking (it runs before the event loop): claims the name or activates its owner.
    Role claim();

    // What an activation does in the primary process (the host shows its window).
    void setOnActivate(std::function<void()> onActivate) { onActivate_ = std::move(onActivate); }

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);

private:
    QDBusConnection bus_;
    std::function<void()> onActivate_;
    bool ownsName_ = false;
};
