#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CallBackend;
class CallCubit;

// Mirrors a ringing call to the backend: once per ringing call of the call screen's state
// it reports "Ringing" and then opens the call's own channel, so that the agent's hang-up
// or another device's accept reach this device while it still rings.
class RingingStatusMirror : public QObject {
    Q_OBJECT
public:
    struct Services {
        CallCubit &callCubit;
        CallBackend &backend;
        std::function<QCoro::Task<void>(QString uuid)> openCallEvents;
        std::function<void(const QString &)> log;
    };

    explicit RingingStatusMirror(Services services, QObject *parent = nullptr);

    // Starts listening; repeated calls add nothing.
    void start();

private:
    void onCallStateChanged();
    QCoro::Task<void> mirror(QString uuid);

    Services services_;
    bool started_ = false;
    std::optional<QString> lastMirrored_;
};
