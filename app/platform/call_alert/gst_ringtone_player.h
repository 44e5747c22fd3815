#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

#include "platform/call_alert/ringtone_player.h"

typedef struct _GstElement GstElement;

// Plays the ringtone on the desktop's default output through a GStreamer playbin,
// starting over at each end of stream.
class GstRingtonePlayer : public QObject, public RingtonePlayer {
    Q_OBJECT
public:
    explicit GstRingtonePlayer(std::function<void(const QString &)> warn = {}, QObject *parent = nullptr);
    ~GstRingtonePlayer() override;

    QCoro::Task<void> start(QString file) override;
    QCoro::Task<void> stop() override;

private:
    void pollBus();
    void release();

    std::function<void(const QString &)> warn_;
    GstElement *pipeline_ = nullptr;
    QTimer busPoll_;
};
