#include "platform/voice_notes/voice_note_player.h"

#include <gst/gst.h>

#include "engine/debug_print.h"

namespace {

std::chrono::milliseconds toMilliseconds(gint64 nanoseconds) {
    return std::chrono::milliseconds(nanoseconds < 0 ? 0 : nanoseconds / GST_MSECOND);
}

}  // namespace

VoiceNotePlayer::VoiceNotePlayer(QString audioSink, QObject *parent)
    : QObject(parent), audioSink_(std::move(audioSink)) {
    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, &VoiceNotePlayer::poll);
}

VoiceNotePlayer::~VoiceNotePlayer() {
    release();
}

void VoiceNotePlayer::setSource(const QUrl &source) {
    release();
    source_ = source;
    error_.clear();
    position_ = std::chrono::milliseconds(0);
    duration_ = std::chrono::milliseconds(0);
    if (source.isEmpty()) {
        setProcessing(Processing::idle, false);
        return;
    }
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    playbin_ = gst_element_factory_make("playbin", nullptr);
    if (playbin_ == nullptr) {
        error_ = QStringLiteral("GStreamer playbin is not available");
        setProcessing(Processing::idle, false);
        return;
    }
    gst_util_set_object_arg(G_OBJECT(playbin_), "flags", "audio");
    if (!audioSink_.isEmpty()) {
        GError *error = nullptr;
        GstElement *sink = gst_parse_bin_from_description(audioSink_.toUtf8().constData(), TRUE, &error);
        if (sink != nullptr && error == nullptr) {
            g_object_set(playbin_, "audio-sink", sink, nullptr);
        } else if (sink != nullptr) {
            gst_object_unref(sink);
        }
        g_clear_error(&error);
    }
    g_object_set(playbin_, "uri", source.toEncoded().constData(), nullptr);
    setProcessing(Processing::loading, false);
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        error_ = QStringLiteral("the note cannot be loaded");
        poll();
        return;
    }
    poll_.start();
}

bool VoiceNotePlayer::play() {
    if (playbin_ == nullptr) {
        return false;
    }
    if (processing_ == Processing::completed) {
        gst_element_seek_simple(playbin_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
        processing_ = Processing::ready;
    }
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return false;
    }
    setProcessing(processing_, true);
    poll_.start();
    return true;
}

void VoiceNotePlayer::pause() {
    if (playbin_ != nullptr) {
        gst_element_set_state(playbin_, GST_STATE_PAUSED);
    }
    setProcessing(processing_, false);
}

void VoiceNotePlayer::seek(std::chrono::milliseconds position) {
    if (playbin_ == nullptr) {
        return;
    }
    const gint64 at = std::max<qint64>(0, position.count()) * GST_MSECOND;
    gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at);
    if (processing_ == Processing::completed) {
        processing_ = Processing::ready;
    }
    position_ = std::chrono::milliseconds(position);
    Q_EMIT positionChanged(position_);
}

void VoiceNotePlayer::stop() {
    release();
    source_.clear();
    position_ = std::chrono::milliseconds(0);
    setProcessing(Processing::idle, false);
}

void VoiceNotePlayer::poll() {
    if (playbin_ == nullptr) {
        poll_.stop();
        return;
    }
    GstBus *bus = gst_element_get_bus(playbin_);
    while (GstMessage *message = gst_bus_pop(bus)) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ASYNC_DONE:
                queryDuration();
                if (processing_ == Processing::loading) {
                    setProcessing(Processing::ready, playing_);
                }
                break;
            case GST_MESSAGE_DURATION_CHANGED:
                queryDuration();
                break;
            case GST_MESSAGE_EOS:
                if (duration_ > std::chrono::milliseconds(0)) {
                    position_ = duration_;
                    Q_EMIT positionChanged(position_);
                }
                setProcessing(Processing::completed, false);
                break;
            case GST_MESSAGE_ERROR: {
                GError *error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                error_ = QString::fromUtf8(error != nullptr ? error->message : "unknown error");
                g_clear_error(&error);
                debugPrint(QStringLiteral("VoiceNotePlayer: ") + error_);
                gst_element_set_state(playbin_, GST_STATE_NULL);
                setProcessing(Processing::idle, false);
                break;
            }
            default:
                break;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    if (playing_ && processing_ != Processing::completed) {
        gint64 at = 0;
        if (gst_element_query_position(playbin_, GST_FORMAT_TIME, &at)) {
            const std::chrono::milliseconds position = toMilliseconds(at);
            if (position != position_) {
                position_ = position;
                Q_EMIT positionChanged(position_);
            }
        }
        if (duration_.count() == 0) {
            queryDuration();
        }
    } else if (processing_ != Processing::loading) {
        poll_.stop();  // nothing moves until the next play or load
    }
}

void VoiceNotePlayer::queryDuration() {
    gint64 length = 0;
    if (playbin_ != nullptr && gst_element_query_duration(playbin_, GST_FORMAT_TIME, &length) && length > 0) {
        const std::chrono::milliseconds duration = toMilliseconds(length);
        if (duration != duration_) {
            duration_ = duration;
            Q_EMIT durationChanged(duration_);
        }
    }
}

void VoiceNotePlayer::setProcessing(Processing processing, bool playing) {
    if (processing == processing_ && playing == playing_) {
        return;
    }
    processing_ = processing;
    playing_ = playing;
    Q_EMIT stateChanged();
}

void VoiceNotePlayer::release() {
    poll_.stop();
    if (playbin_ != nullptr) {
        gst_element_set_state(playbin_, GST_STATE_NULL);
        gst_object_unref(playbin_);
        playbin_ = nullptr;
    }
}
