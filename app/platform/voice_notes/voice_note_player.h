#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

typedef struct _GstElement GstElement;

// Plays one voice note (a local file or a URL) through a GStreamer playbin and reports
// its processing state, playing flag, position and duration. Setting a source prerolls
// it paused, so the duration is known before the first play. The bus and the position
// are read from the Qt loop while the player loads or plays.
class VoiceNotePlayer : public QObject {
    Q_OBJECT
public:
    enum class Processing { idle, loading, ready, completed };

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

Q_SIGNALS:
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    // The processing state or the playing flag changed.
    void stateChanged();

private:
    void poll();
    void queryDuration();
    void setProcessing(Processing processing, bool playing);
    void release();

    QString audioSink_;
    QUrl source_;
    GstElement *playbin_ = nullptr;
    Processing processing_ = Processing::idle;
    bool playing_ = false;
    std::chrono::milliseconds position_{0};
    std::chrono::milliseconds duration_{0};
    QString error_;
    QTimer poll_;
};
