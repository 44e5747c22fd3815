#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

// The platform call bridges. A desktop has no system call screen to hand a call to, so
// each operation completes at once and changes nothing.
class CallkeepWrapper {
public:
    QCoro::Task<void> displayIncomingCall(QJsonObject, QString, QString, QString, QString) { co_return; }
};

class TelecomChannel {
public:
    static TelecomChannel &instance() {
        static TelecomChannel channel;
        return channel;
    }
    bool isReady() const { return false; }
    bool hasPendingAction() const { return false; }
    QCoro::Task<void> setCallNotificationTheme() { co_return; }
    QCoro::Task<void> cancelIncomingCallFsi() { co_return; }

private:
    TelecomChannel() = default;
};
