#pragma once

#include <QString>
#include <QTimer>

typedef struct _GstElement GstElement;

// The agent's voice: the phrase file decoded and played in real time, over and over, into
// an in-process audio channel. The call's microphone reads that channel with a live source,
// so its timestamps follow the call's clock (a file source in the call's pipeline would not).
class AgentVoice {
public:
    AgentVoice();
    ~AgentVoice();
    AgentVoice(const AgentVoice &) = delete;
    AgentVoice &operator=(const AgentVoice &) = delete;

    // Starts speaking `phrase` (Ogg/Opus); false (and a soft tone in its place) when the
    // file is missing or cannot be played.
    bool start(const QString &phrase);
    void stop();
    // The capture description for the call's microphone.
    QString microphone() const;

private:
    void poll();

    QString channel_;
    GstElement *pipeline_ = nullptr;
    QTimer loop_;
};
