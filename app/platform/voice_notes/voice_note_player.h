#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

typedef struct _GstElement GstElement;

// Plays one voice note (a local file or a URL) through a GStreamer playbin and reports
// its processing state, playing flag, position and duration. The bus and the position
// are read from the Qt loop while the player loads or plays.
//
// The sound output is held only while it is needed. Setting a source prerolls the note
// into a fake sink, so the duration is known before the first play without opening a
// stream on the sound server; play opens the output afresh. The output is released at
// the end of the note and after a pause of `releaseAfterPause`; the next play opens it
// again at the position reached. (An output prerolled long before its play also started
// late: the first sound came about as long after the play as the stream had sat paused.)
class VoiceNotePlayer : public QObject {
    Q_OBJECT
public:
    enum class Processing { idle, loading, ready, completed };

    static constexpr std::chrono::milliseconds kReleaseAfterPause{5000};

    // `audioSink`: a GStreamer sink description; empty for the desktop's default output.
    explicit VoiceNotePlayer(QString audioSink = {}, QObject *parent = nullptr);
    ~VoiceNotePlayer() override;

    void setSource(const QUrl &source);
    QUrl source() const { return source_; }
    // Starts or resumes playback; false when there is no source or the pipeline refused.
    bool play();
    void pause();
    void seek(std::chrono::milliseconds position);
    // Back to no source.
    void stop();

    Processing processing() const { return processing_; }
    bool playing() const { return playing_; }
    std::chrono::milliseconds position() const { return position_; }
    std::chrono::milliseconds duration() const { return duration_; }
    QString lastError() const { return error_; }
    // Whether the pipeline holds the sound output now (playing, or paused lately).
    bool holdsOutput() const { return output_ == Output::playing || output_ == Output::held; }

    void setReleaseAfterPause(std::chrono::milliseconds delay) { releaseAfterPause_ = delay; }

Q_SIGNALS:
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    // The processing state or the playing flag changed.
    void stateChanged();

private:
    // Where the pipeline stands towards the sound output.
    enum class Output {
        released,    // no output: the pipeline is stopped (also while the duration is probed)
        probing,     // prerolling into the fake sink for the duration
        prerolling,  // opening the output to resume mid-note: seeks, then plays
        playing,
        held,  // paused with the output open, until the release timer fires
    };

    void poll();
    void queryDuration();
    void setProcessing(Processing processing, bool playing);
    bool openOutput();
    void releaseOutput();
    void fail(const QString &error);
    void release();

    QString audioSink_;
    QUrl source_;
    GstElement *playbin_ = nullptr;
    Output output_ = Output::released;
    Processing processing_ = Processing::idle;
    bool playing_ = false;
    std::chrono::milliseconds position_{0};
    std::chrono::milliseconds duration_{0};
    std::chrono::milliseconds resumeAt_{0};  // where the next opening of the output starts
    std::chrono::milliseconds releaseAfterPause_{kReleaseAfterPause};
    QString error_;
    QTimer poll_;
    QTimer releaseTimer_;
};
