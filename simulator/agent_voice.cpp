/*
 * Plays the phrase file as the agent's voice. start builds a pipeline that decodes the file and,
 * paced to real time by clocksync, writes it into a private interaudio channel. microphone gives
 * the call a capture description that reads that channel, or a test tone when nothing plays. A 200
 * ms timer loops the file at end of stream and stops watching on an error.
 */
#include "agent_voice.h"

#include <QFileInfo>
#include <QUuid>

#include <gst/gst.h>

#include "agent_pipeline.h"

// A fresh id for each voice keeps the voices of several calls in one process apart.
AgentVoice::AgentVoice() : channel_(QStringLiteral("agent-voice-") + QUuid::createUuid().toString(QUuid::Id128)) {
    loop_.setInterval(200);
    QObject::connect(&loop_, &QTimer::timeout, [this] { poll(); });
}

AgentVoice::~AgentVoice() {
    stop();
}

bool AgentVoice::start(const QString &phrase) {
    stop();
    // The path goes into a pipeline description: only a plain readable file is taken.
    if (phrase.isEmpty() || !QFileInfo(phrase).isReadable() || phrase.contains(u'"') || phrase.contains(u'\\')) {
        return false;
    }
    const QByteArray description = QStringLiteral(
                                       "filesrc location=\"%1\" ! oggdemux ! opusdec ! audioconvert ! audioresample ! "
                                       "audio/x-raw,rate=48000,channels=1 ! clocksync ! interaudiosink channel=%2")
                                       .arg(phrase, channel_)
                                       .toUtf8();
    pipeline_ = startAgentPipeline(description);
    if (pipeline_ == nullptr) {
        return false;
    }
    loop_.start();
    return true;
}

void AgentVoice::stop() {
    loop_.stop();
    stopAgentPipeline(pipeline_);
}

QString AgentVoice::microphone() const {
    if (pipeline_ == nullptr) {
        // Called before start, or after a failed start, this gives the tone; the channel is used
        // only once a pipeline runs.
        return QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.2");
    }
    return QStringLiteral("interaudiosrc channel=") + channel_;
}

void AgentVoice::poll() {
    GstBus *bus = gst_element_get_bus(pipeline_);
    while (GstMessage *message =
               gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        gst_message_unref(message);
        if (ended) {
            // From the start again: the agent keeps talking while the call lasts.
            gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
        } else {
            loop_.stop();  // a broken file: the call goes on silent
        }
    }
    gst_object_unref(bus);
}
