/*
 * Measures what the agent hears of the client. The call plays received audio into a private
 * interaudio channel (see playout), and a second pipeline reads that channel and takes a 2400-band
 * spectrum once a second. A 250 ms timer drains that pipeline's bus and turns each spectrum's
 * loudest band into a Peak. report sends Peaks to the console through the Say callback, but only
 * once report() has been called. It also limits them to one line per change between sound and
 * silence, or one every fifth like measurement.
 */
#include "agent_ear.h"

#include <QUuid>

#include <gst/gst.h>

#include "agent_pipeline.h"

#include <vector>

namespace {

constexpr int kRate = 48000;
// At a rate of 48000 the spectrum covers 0 to 24000 Hz, so 2400 bands are 10 Hz wide.
constexpr int kBands = 2400;          // 10 Hz each
constexpr double kHeardFrom = -60.0;  // dB: quieter than this counts as silence
constexpr int kRepeatEvery = 5;       // measurements (one a second) between two like lines

}  // namespace

AgentEar::AgentEar(Say say)
    : say_(std::move(say)), channel_(QStringLiteral("agent-ear-") + QUuid::createUuid().toString(QUuid::Id128)) {
    poll_.setInterval(250);
    QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
}

AgentEar::~AgentEar() {
    stop();
}

bool AgentEar::start() {
    // Releasing any earlier pipeline first lets start run again; the reset below makes the first
    // measurement give a line, and output waits for report() again.
    stop();
    const QByteArray description =
        QStringLiteral(
            "interaudiosrc channel=%1 ! audioconvert ! audioresample ! audio/x-raw,rate=%2,channels=1 ! "
            "spectrum bands=%3 threshold=-100 interval=1000000000 post-messages=true ! fakesink sync=false")
            .arg(channel_)
            .arg(kRate)
            .arg(kBands)
            .toUtf8();
    pipeline_ = startAgentPipeline(description);
    if (pipeline_ == nullptr) {
        return false;
    }
    lastKind_.clear();
    sinceLine_ = 0;
    reporting_ = false;
    poll_.start();
    return true;
}

void AgentEar::stop() {
    poll_.stop();
    stopAgentPipeline(pipeline_);
}

QString AgentEar::playout() const {
    return QStringLiteral("audio/x-raw,rate=%1,channels=1 ! interaudiosink channel=%2").arg(kRate).arg(channel_);
}

// Band i's centre is (i + 0.5) times the band width: with 2400 bands at 48000 Hz, band 43 is 435
// Hz. With zero bands the Peak stays at 0 Hz and −1000 dB, which reads as silence.
AgentEar::Peak AgentEar::strongest(const float *magnitudes, int bands, int rate) {
    Peak peak;
    for (int i = 0; i < bands; ++i) {
        if (magnitudes[i] > peak.decibels) {
            peak.decibels = magnitudes[i];
            peak.hertz = (i + 0.5) * (rate / 2.0) / bands;
        }
    }
    return peak;
}

QString AgentEar::describe(const Peak &peak) {
    // The spectrum's −100 dB threshold floors quiet bands, so a silent channel peaks below this
    // limit.
    if (peak.decibels < kHeardFrom) {
        return QStringLiteral("hears silence from the client");
    }
    return QStringLiteral("hears the client: strongest at %1 Hz, %2 dB")
        .arg(qRound(peak.hertz))
        .arg(qRound(peak.decibels));
}

void AgentEar::report(const Peak &peak) {
    if (!reporting_) {
        return;
    }
    const QString kind = peak.decibels < kHeardFrom ? QStringLiteral("silence") : QStringLiteral("sound");
    // Trace for six sound measurements in a row: the first gives a line, the next four are held
    // back (counter 1 to 4), and the fifth gives one. A switch to silence gives a line at once.
    ++sinceLine_;
    if (kind == lastKind_ && sinceLine_ < kRepeatEvery) {
        return;
    }
    lastKind_ = kind;
    sinceLine_ = 0;
    say_(describe(peak));
}

void AgentEar::poll() {
    GstBus *bus = gst_element_get_bus(pipeline_);
    while (GstMessage *message =
               gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ELEMENT | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            gst_message_unref(message);
            say_(QStringLiteral("cannot listen to the client any more"));
            // After an error, later messages stay on the bus and nothing is measured until start()
            // runs again.
            poll_.stop();
            break;
        }
        const GstStructure *structure = gst_message_get_structure(message);
        const GValue *list = structure != nullptr && gst_structure_has_name(structure, "spectrum")
                                 ? gst_structure_get_value(structure, "magnitude")
                                 : nullptr;
        // Only a spectrum message with exactly kBands magnitudes is used; any other message is
        // dropped.
        if (list != nullptr && GST_VALUE_HOLDS_LIST(list) && gst_value_list_get_size(list) == guint(kBands)) {
            std::vector<float> magnitudes(kBands);
            for (int i = 0; i < kBands; ++i) {
                magnitudes[size_t(i)] = g_value_get_float(gst_value_list_get_value(list, guint(i)));
            }
            report(strongest(magnitudes.data(), kBands, kRate));
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}
