/*
 * Records from a GStreamer source description into an AAC track in an MP4 file. start builds the
 * pipeline and sets the encoder's bit rate and the file location as properties. It then waits up
 * to 3 s for the pipeline to reach the playing state while reading the bus; after that, `busPoll_`
 * reads the bus every 100 ms. stop sends end-of-stream and waits for it to come back on the bus so
 * the muxer can write its index, and it gives the path only then. drainBus keeps the first error
 * and whether end-of-stream arrived; release tears the pipeline down.
 */
#include "platform/voice_notes/voice_note_recorder.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>

#include <gst/gst.h>

#include <stdexcept>

#include "engine/debug_print.h"
#include "relvane/capture/audio_capture_device.h"

using namespace std::chrono_literals;

namespace {

void ensureGstreamer() {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
}

// The text is copied into the QString before the GError is freed.
QString errorText(GstMessage *message) {
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = QString::fromUtf8(error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    return text;
}

}  // namespace

// An empty description records from `kDefaultSource`.
VoiceNoteRecorder::VoiceNoteRecorder(QString sourceDescription, QObject *parent)
    : QObject(parent), source_(sourceDescription.isEmpty() ? kDefaultSource : std::move(sourceDescription)) {
    // Errors during a recording are noticed from the Qt loop; no GLib main loop is needed.
    busPoll_.setInterval(100);
    connect(&busPoll_, &QTimer::timeout, this, [this] { drainBus(); });
}

VoiceNoteRecorder::~VoiceNoteRecorder() {
    release();
}

QString VoiceNoteRecorder::availableEncoder() {
    ensureGstreamer();
    // The first of these encoders whose factory is registered wins. When none is registered the
    // name is empty, which start turns into an error.
    for (const char *name : {"avenc_aac", "voaacenc", "fdkaacenc"}) {
        if (GstElementFactory *factory = gst_element_factory_find(name)) {
            gst_object_unref(factory);
            return QString::fromLatin1(name);
        }
    }
    return {};
}

QCoro::Task<bool> VoiceNoteRecorder::hasPermission() {
    // A custom source is not checked; only the default one depends on an audio capture device
    // being found.
    if (source_ != kDefaultSource) {
        co_return true;
    }
    co_return relvane::preferredAudioCaptureDevice().has_value();
}

QCoro::Task<void> VoiceNoteRecorder::start(VoiceNoteEncoderSettings settings, QString path) {
    // Any earlier recording is torn down first, unfinished.
    release();
    ensureGstreamer();
    const QString encoder = availableEncoder();
    if (encoder.isEmpty()) {
        throw std::runtime_error("no AAC encoder is installed (avenc_aac, voaacenc or fdkaacenc)");
    }
    // The file path never enters the description: it is set as a property below.
    const QString description =
        QStringLiteral(
            "%1 ! queue ! audioconvert ! audioresample ! audio/x-raw,rate=%2,channels=%3 ! %4 name=enc "
            "! aacparse ! mp4mux name=mux ! filesink name=sink")
            .arg(source_)
            .arg(settings.sampleRate)
            .arg(settings.channels)
            .arg(encoder);
    GError *error = nullptr;
    // For 48000 Hz mono the caps read "audio/x-raw,rate=48000,channels=1", so the encoder always
    // gets that format. A pipeline returned together with an error is treated as a failure and
    // freed.
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error != nullptr) {
        const std::string text = error->message;
        g_clear_error(&error);
        if (pipeline != nullptr) {
            gst_object_unref(pipeline);
        }
        throw std::runtime_error("the recording pipeline could not be built: " + text);
    }
    // Both lookups return new references, which are dropped once the properties are set.
    GstElement *enc = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // The property's own type decides how the text is read (int or int64 per encoder).
    gst_util_set_object_arg(G_OBJECT(enc), "bitrate", QByteArray::number(settings.bitRate).constData());
    g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(enc);
    gst_object_unref(sink);

    pipeline_ = pipeline;
    path_ = path;
    failed_ = false;
    eos_ = false;
    error_.clear();
    // After an immediate failure the bus may already hold the reason, which drainBus copies into
    // `error_`.
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        drainBus();
        const QString why = error_.isEmpty() ? QStringLiteral("the pipeline refused to start") : error_;
        release();
        throw std::runtime_error("the recording could not start: " + why.toStdString());
    }
    // A missing device or an unwritable file shows up on the bus shortly after.
    QPointer<VoiceNoteRecorder> self(this);
    QElapsedTimer waited;
    waited.start();
    while (true) {
        GstState state = GST_STATE_NULL;
        // A zero timeout reads the current state without blocking.
        gst_element_get_state(pipeline_, &state, nullptr, 0);
        drainBus();
        if (failed_) {
            const QString why = error_;
            release();
            throw std::runtime_error("the recording could not start: " + why.toStdString());
        }
        if (state == GST_STATE_PLAYING) {
            break;
        }
        // With 20 ms steps this allows about 150 checks before giving up.
        if (waited.elapsed() > 3000) {
            release();
            throw std::runtime_error("the recording did not start in time");
        }
        co_await QCoro::sleepFor(20ms);
        // During the sleep the object may have been destroyed, or dispose or another start may
        // have released the pipeline.
        if (!self || pipeline_ == nullptr) {
            throw std::runtime_error("the recording was dropped while starting");
        }
    }
    // Polling starts only once the pipeline plays; until then the loop above reads the bus.
    busPoll_.start();
}

QCoro::Task<std::optional<QString>> VoiceNoteRecorder::stop() {
    if (pipeline_ == nullptr) {
        co_return std::nullopt;
    }
    // With the timer stopped, this coroutine alone reads the bus until release.
    busPoll_.stop();
    GstElement *pipeline = pipeline_;
    const QString path = path_;
    drainBus();
    if (!failed_) {
        // After an error no end-of-stream is sent; the loop below ends at once and none is
        // returned.
        gst_element_send_event(pipeline, gst_event_new_eos());
    }
    QPointer<VoiceNoteRecorder> self(this);
    QElapsedTimer waited;
    waited.start();
    while (!failed_ && !eos_ && waited.elapsed() < stopTimeout_.count()) {
        co_await QCoro::sleepFor(20ms);
        // A different pipeline means dispose or a new start ran during the sleep.
        if (!self || pipeline_ != pipeline) {
            co_return std::nullopt;  // dropped meanwhile: the file was not finalised
        }
        drainBus();
    }
    const bool finalised = eos_ && !failed_;
    if (!finalised) {
        debugPrint(QStringLiteral("VoiceNoteRecorder: the recording was not finalised: ") +
                   (error_.isEmpty() ? QStringLiteral("no end of stream in time") : error_));
    }
    release();
    if (!finalised) {
        co_return std::nullopt;
    }
    co_return path;
}

void VoiceNoteRecorder::dispose() {
    release();
}

bool VoiceNoteRecorder::drainBus() {
    if (pipeline_ == nullptr) {
        return false;
    }
    GstBus *bus = gst_element_get_bus(pipeline_);
    // Only end-of-stream and error messages are taken. The first error is kept and later ones do
    // not replace it.
    while (GstMessage *message =
               gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            eos_ = true;
        } else if (!failed_) {
            failed_ = true;
            error_ = errorText(message);
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return eos_;
}

// Does nothing without a pipeline; `path_` and the flags stay until the next start.
void VoiceNoteRecorder::release() {
    busPoll_.stop();
    if (pipeline_ != nullptr) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
}
