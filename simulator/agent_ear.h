#pragma once

#include <QString>
#include <QTimer>

#include <functional>

typedef struct _GstElement GstElement;

// What the agent hears of the client: the call's received voice goes into an in-process
// audio channel, and a pipeline of its own measures it instead of playing it. The console
// then says the strongest frequency and its level, so a run shows that the client's
// microphone reaches the agent.
class AgentEar {
public:
    using Say = std::function<void(const QString &line)>;
    explicit AgentEar(Say say);
    ~AgentEar();
    AgentEar(const AgentEar &) = delete;
    AgentEar &operator=(const AgentEar &) = delete;

    // Starts listening; false (the agent then hears nothing) when the pipeline cannot run.
    bool start();
    void stop();
    // Measurements reach the console only from here on (before the client joins, the
    // channel carries only silence).
    void report() { reporting_ = true; }
    // The playout description for the call's received audio.
    QString playout() const;

    // One measurement: the strongest band's centre frequency and level, from a spectrum of
    // `bands` equal bands up to half of `rate`.
    struct Peak {
        double hertz = 0;
        double decibels = -1000;
    };
    static Peak strongest(const float *magnitudes, int bands, int rate);
    // The line the console gets for a measurement, or empty for one not worth a line.
    static QString describe(const Peak &peak);

private:
    void poll();
    void report(const Peak &peak);

    Say say_;
    QString channel_;
    GstElement *pipeline_ = nullptr;
    QTimer poll_;
    QString lastKind_;  // "sound" or "silence": a line when it changes, else every few seconds
    int sinceLine_ = 0;
    bool reporting_ = false;
};
