/*
 * Drives a GStreamer playbin through the private Output states. setSource builds the playbin with
 * a fake sink and pauses it so that it prerolls. poll, run every 50 ms by `poll_`, drains the bus;
 * on the probe's async-done it reads the duration and stops the pipeline. play sets the real sink
 * and starts it, through a paused preroll and a seek when `resumeAt_` is past zero. pause keeps
 * the pipeline paused until `releaseTimer_` stops it and saves the position to resume from.
 * release destroys the playbin, while releaseOutput only sets it to the null state so that it can
 * be opened again.
 */
#include "platform/voice_notes/voice_note_player.h"

#include <gst/gst.h>

#include "engine/debug_print.h"

namespace {

// Negative values count as 0 and the division truncates: 1,999,999 ns gives 1 ms.
std::chrono::milliseconds toMilliseconds(gint64 nanoseconds) {
    return std::chrono::milliseconds(nanoseconds < 0 ? 0 : nanoseconds / GST_MSECOND);
}

gint64 toNanoseconds(std::chrono::milliseconds position) {
    return std::max<qint64>(0, position.count()) * GST_MSECOND;
}

// A sink that takes the decoded note as fast as it comes and touches no sound device.
GstElement *probeSink() {
    // Without clock sync the fake sink does not hold the preroll to playback speed.
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (sink != nullptr) {
        g_object_set(sink, "sync", FALSE, nullptr);
    }
    return sink;
}

// The sink of `description`, or none for the desktop's default output.
GstElement *outputSink(const QString &description) {
    if (description.isEmpty()) {
        return nullptr;
    }
    GError *error = nullptr;
    // TRUE ghosts the bin's unlinked pads so the bin can stand as one sink. A bin that came with
    // an error is dropped and none is returned, which leaves playbin to its own default sink.
    GstElement *sink = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (sink != nullptr && error != nullptr) {
        gst_object_unref(sink);
        sink = nullptr;
    }
    g_clear_error(&error);
    return sink;
}

}  // namespace

VoiceNotePlayer::VoiceNotePlayer(QString audioSink, QObject *parent)
    : QObject(parent), audioSink_(std::move(audioSink)) {
    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, &VoiceNotePlayer::poll);
    releaseTimer_.setSingleShot(true);
    // Acts only if the player is still paused with the output open; a play or a release since the
    // pause has moved the state elsewhere.
    connect(&releaseTimer_, &QTimer::timeout, this, [this] {
        if (output_ == Output::held) {
            resumeAt_ = position_;  // the last position read, or the last seek
            releaseOutput();
        }
    });
}

VoiceNotePlayer::~VoiceNotePlayer() {
    release();
}

void VoiceNotePlayer::setSource(const QUrl &source) {
    // The previous pipeline is destroyed first, so no message or timer of the old note reaches the
    // new one.
    release();
    source_ = source;
    error_.clear();
    position_ = std::chrono::milliseconds(0);
    duration_ = std::chrono::milliseconds(0);
    resumeAt_ = std::chrono::milliseconds(0);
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
    // Only the audio stream is decoded. The uri property needs a URI, so a local file must come as
    // a file URL.
    gst_util_set_object_arg(G_OBJECT(playbin_), "flags", "audio");
    g_object_set(playbin_, "uri", source.toEncoded().constData(), "audio-sink", probeSink(), nullptr);
    setProcessing(Processing::loading, false);
    output_ = Output::probing;
    // The paused state makes the pipeline preroll into the fake sink. When the change fails
    // outright, one poll takes any error it left on the bus.
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        error_ = QStringLiteral("the note cannot be loaded");
        poll();
        return;
    }
    poll_.start();
}

// The pipeline is stopped here: the sink is set anew, then it plays from `resumeAt_`.
bool VoiceNotePlayer::openOutput() {
    // The sink is set while the pipeline is stopped. With `resumeAt_` at zero the note simply
    // starts from the beginning.
    g_object_set(playbin_, "audio-sink", outputSink(audioSink_), nullptr);
    if (resumeAt_.count() > 0) {
        // Mid-note: preroll, seek (on the preroll's end, in poll), then play.
        output_ = Output::prerolling;
        return gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
    }
    output_ = Output::playing;
    return gst_element_set_state(playbin_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

// Stopping the pipeline closes its stream on the sound server.
void VoiceNotePlayer::releaseOutput() {
    releaseTimer_.stop();
    if (playbin_ != nullptr) {
        gst_element_set_state(playbin_, GST_STATE_NULL);
    }
    output_ = Output::released;
}

bool VoiceNotePlayer::play() {
    if (playbin_ == nullptr) {
        return false;
    }
    releaseTimer_.stop();
    // A finished note plays again from its start.
    if (processing_ == Processing::completed) {
        resumeAt_ = std::chrono::milliseconds(0);
        processing_ = Processing::ready;
    }
    switch (output_) {
        case Output::playing:
        case Output::prerolling:
            break;
        case Output::held:
            if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
                return false;
            }
            output_ = Output::playing;
            break;
        case Output::probing:
            // Asked before the duration is known: the probe gives way, the playing pipeline
            // reports the duration itself.
            releaseOutput();
            [[fallthrough]];
        case Output::released:
            if (!openOutput()) {
                releaseOutput();
                return false;
            }
            break;
    }
    // The processing state is kept, so a note still loading stays loading while the flag turns on.
    // Polling restarts because it stopped when the output was held or released.
    setProcessing(processing_, true);
    poll_.start();
    return true;
}

void VoiceNotePlayer::pause() {
    switch (output_) {
        case Output::playing: {
            gst_element_set_state(playbin_, GST_STATE_PAUSED);
            gint64 at = 0;
            // The position is read once on pausing, so the release timer and the next resume start
            // from where the sound stopped.
            if (gst_element_query_position(playbin_, GST_FORMAT_TIME, &at) && toMilliseconds(at) != position_) {
                position_ = toMilliseconds(at);
                Q_EMIT positionChanged(position_);
            }
            output_ = Output::held;
            // With the default of 5000 ms the sound stream stays open five seconds after a pause;
            // a play before then resumes without reopening it.
            releaseTimer_.start(releaseAfterPause_);
            break;
        }
        case Output::prerolling:
            releaseOutput();  // it had not sounded yet; the next play resumes at the same place
            break;
        case Output::held:
        case Output::probing:
        case Output::released:
            break;
    }
    setProcessing(processing_, false);
}

void VoiceNotePlayer::seek(std::chrono::milliseconds position) {
    if (playbin_ == nullptr) {
        return;
    }
    // Only a running or held pipeline can seek; otherwise the position waits in `resumeAt_`.
    if (output_ == Output::playing || output_ == Output::held) {
        gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                toNanoseconds(position));
    } else {
        resumeAt_ = position;  // taken up by the next opening of the output
    }
    // Leaving the completed state matters: play would otherwise reset `resumeAt_` to zero and lose
    // this seek.
    if (processing_ == Processing::completed) {
        processing_ = Processing::ready;
    }
    // The position is reported at once, before the pipeline confirms it.
    position_ = std::chrono::milliseconds(position);
    Q_EMIT positionChanged(position_);
}

void VoiceNotePlayer::stop() {
    // Unlike setSource with an empty URL, this also forgets the source.
    release();
    source_.clear();
    position_ = std::chrono::milliseconds(0);
    resumeAt_ = std::chrono::milliseconds(0);
    setProcessing(Processing::idle, false);
}

void VoiceNotePlayer::fail(const QString &error) {
    error_ = error;
    debugPrint(QStringLiteral("VoiceNotePlayer: ") + error_);
    // The playbin is kept, so a later play opens the output again from `resumeAt_`.
    releaseOutput();
    setProcessing(Processing::idle, false);
}

void VoiceNotePlayer::poll() {
    if (playbin_ == nullptr) {
        poll_.stop();
        return;
    }
    // The bus is read here on the Qt loop; each message is handled and then freed.
    GstBus *bus = gst_element_get_bus(playbin_);
    while (GstMessage *message = gst_bus_pop(bus)) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ASYNC_DONE:
                queryDuration();
                if (output_ == Output::probing) {
                    // The duration is known: the probe's pipeline goes, nothing stays open.
                    releaseOutput();
                    setProcessing(Processing::ready, playing_);
                } else if (output_ == Output::prerolling) {
                    // The preroll with the real sink is done, so the deferred seek is applied
                    // before any sound starts.
                    gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                            toNanoseconds(resumeAt_));
                    output_ = Output::playing;
                    gst_element_set_state(playbin_, GST_STATE_PLAYING);
                } else if (processing_ == Processing::loading) {
                    setProcessing(Processing::ready, playing_);
                }
                break;
            case GST_MESSAGE_DURATION_CHANGED:
                queryDuration();
                break;
            case GST_MESSAGE_EOS:
                // The position is pinned to the duration so that progress shows full. The next
                // play starts from zero.
                if (duration_ > std::chrono::milliseconds(0)) {
                    position_ = duration_;
                    Q_EMIT positionChanged(position_);
                }
                resumeAt_ = std::chrono::milliseconds(0);
                releaseOutput();
                setProcessing(Processing::completed, false);
                break;
            case GST_MESSAGE_ERROR: {
                GError *error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                const QString text = QString::fromUtf8(error != nullptr ? error->message : "unknown error");
                g_clear_error(&error);
                fail(text);
                break;
            }
            default:
                break;
        }
        gst_message_unref(message);
        if (output_ == Output::released) {
            break;  // a stopped pipeline's older messages say nothing more
        }
    }
    gst_object_unref(bus);
    // Positions are read only while sound plays. A duration still unknown is asked for again on
    // each round.
    if (playing_ && output_ == Output::playing) {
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
    } else if (output_ == Output::released || output_ == Output::held) {
        poll_.stop();  // nothing moves until the next play or load
    }
}

void VoiceNotePlayer::queryDuration() {
    gint64 length = 0;
    // Only a positive length counts; otherwise the last value stays.
    if (playbin_ != nullptr && gst_element_query_duration(playbin_, GST_FORMAT_TIME, &length) && length > 0) {
        const std::chrono::milliseconds duration = toMilliseconds(length);
        if (duration != duration_) {
            duration_ = duration;
            Q_EMIT durationChanged(duration_);
        }
    }
}

// One signal covers both fields, and it fires only when one of them changes.
void VoiceNotePlayer::setProcessing(Processing processing, bool playing) {
    if (processing == processing_ && playing == playing_) {
        return;
    }
    processing_ = processing;
    playing_ = playing;
    Q_EMIT stateChanged();
}

// Both timers stop as well, so neither a poll nor the release lambda touches a destroyed playbin.
void VoiceNotePlayer::release() {
    poll_.stop();
    releaseTimer_.stop();
    if (playbin_ != nullptr) {
        gst_element_set_state(playbin_, GST_STATE_NULL);
        gst_object_unref(playbin_);
        playbin_ = nullptr;
    }
    output_ = Output::released;
}
