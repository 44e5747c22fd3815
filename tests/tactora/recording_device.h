#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

#include "gesture_clock.h"
#include "input_device.h"

// A clock that only pretends to wait: pauses advance its time.
class VirtualClock final : public tactora_native::GestureClock {
public:
    void sleepFor(qint64 milliseconds) override {
        if (milliseconds > 0) {
            now += milliseconds;
        }
        sleeps.append(milliseconds);
    }
    qint64 nowMs() override { return now; }

    qint64 now = 1'000'000;
    QList<qint64> sleeps;
};

// Writes every primitive event as one line ("move 10,20", "down left", "wheel down 3",
// "key+ 0xff0d", "type 0xe9") stamped with the virtual time since the start.
class RecordingDevice final : public tactora_native::InputDevice {
public:
    explicit RecordingDevice(VirtualClock &clock) : clock_(clock), start_(clock.now) {}

    bool available() const override { return isAvailable; }
    std::optional<tactora_native::ScreenGeometry> primaryScreen() override { return screen; }

    void movePointer(double x, double y) override { log(QStringLiteral("move %1,%2").arg(x).arg(y)); }
    void setButton(tactora_native::MouseButton button, bool down) override {
        log(QStringLiteral("%1 %2").arg(down ? "down" : "up", buttonName(button)));
    }
    void clickWheel(tactora_native::WheelDirection direction, int clicks) override {
        static const char *names[] = {"up", "down", "left", "right"};
        log(QStringLiteral("wheel %1 %2").arg(names[static_cast<int>(direction)]).arg(clicks));
    }
    bool setKey(quint32 keysym, bool down) override {
        log(QStringLiteral("key%1 0x%2").arg(down ? '+' : '-').arg(keysym, 0, 16));
        return true;
    }
    bool typeKeysym(quint32 keysym) override {
        log(QStringLiteral("type 0x%1").arg(keysym, 0, 16));
        return true;
    }
    bool switchWorkspace(int delta) override {
        log(QStringLiteral("workspace %1").arg(delta));
        return workspaces;
    }
    void sync() override {}

    // Events without their time stamps.
    QStringList plain() const {
        QStringList lines;
        for (const QString &line : events) {
            lines.append(line.section(QLatin1Char(' '), 1));
        }
        return lines;
    }
    QStringList matching(const QString &prefix) const { return plain().filter(QRegularExpression("^" + prefix)); }

    bool isAvailable = true;
    bool workspaces = true;
    std::optional<tactora_native::ScreenGeometry> screen = tactora_native::ScreenGeometry{0, 0, 1920, 1080, 1.0};
    QStringList events;

private:
    static QString buttonName(tactora_native::MouseButton button) {
        switch (button) {
            case tactora_native::MouseButton::left:
                return QStringLiteral("left");
            case tactora_native::MouseButton::middle:
                return QStringLiteral("middle");
            case tactora_native::MouseButton::right:
                return QStringLiteral("right");
        }
        return {};
    }
    void log(const QString &line) { events.append(QStringLiteral("@%1 %2").arg(clock_.now - start_).arg(line)); }

    VirtualClock &clock_;
    qint64 start_;
};
