#include "platform/call_alert/gst_ringtone_player.h"

#include <QFileInfo>
#include <QUrl>

#include <gst/gst.h>

#include <stdexcept>

GstRingtonePlayer::GstRingtonePlayer(std::function<void(const QString &)> warn, QObject *parent)
    : QObject(parent), warn_(std::move(warn)) {
    // The bus is read from the Qt loop, so no GLib main loop is needed.
    busPoll_.setInterval(100);
    connect(&busPoll_, &QTimer::timeout, this, &GstRingtonePlayer::pollBus);
}

GstRingtonePlayer::~GstRingtonePlayer() {
    release();
}

QCoro::Task<void> GstRingtonePlayer::start(QString file) {
    release();
    if (!QFileInfo(file).isFile()) {
        throw std::runtime_error("ringtone file not found: " + file.toStdString());
    }
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (pipeline_ == nullptr) {
        throw std::runtime_error("GStreamer playbin is not available");
    }
    // Audio only: no video sink, no subtitle.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded();
    g_object_set(pipeline_, "uri", uri.constData(), nullptr);
    if (GstElement *fakeVideo = gst_element_factory_make("fakesink", nullptr)) {
        g_object_set(pipeline_, "video-sink", fakeVideo, nullptr);
    }
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        release();
        throw std::runtime_error("the ringtone could not be played");
    }
    busPoll_.start();
    co_return;
}

QCoro::Task<void> GstRingtonePlayer::stop() {
    release();
    co_return;
}

void GstRingtonePlayer::pollBus() {
    if (pipeline_ == nullptr) {
        return;
    }
    GstBus *bus = gst_element_get_bus(pipeline_);
    while (GstMessage *message =
               gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
        } else {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            if (warn_) {
                warn_(QStringLiteral("[CallNotifier] Failed to play ringtone: ") +
                      QString::fromUtf8(error != nullptr ? error->message : "unknown error"));
            }
            g_clear_error(&error);
            gst_message_unref(message);
            gst_object_unref(bus);
            release();
            return;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

void GstRingtonePlayer::release() {
    busPoll_.stop();
    if (pipeline_ != nullptr) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
}
