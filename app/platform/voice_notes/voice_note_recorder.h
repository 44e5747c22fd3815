#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

typedef struct _GstElement GstElement;

// What a voice note is encoded as: AAC-LC in an MPEG-4 container.
struct VoiceNoteEncoderSettings {
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 1;
};

// Records the microphone into an AAC file through a GStreamer pipeline:
// source → convert/resample to the settings' rate and channels → AAC encoder → MP4 muxer
// → file. The source is a GStreamer bin description; the default is the desktop's default
// capture device, tests give a live audiotestsrc. No gain control, echo cancellation or
// noise suppression is added. One recording at a time.
class VoiceNoteRecorder : public QObject {
    Q_OBJECT
public:
    static inline const QString kDefaultSource = QStringLiteral("autoaudiosrc");

    explicit VoiceNoteRecorder(QString sourceDescription = kDefaultSource, QObject *parent = nullptr);
    ~VoiceNoteRecorder() override;

    // Whether a capture device can be used (always true for a source other than the default).
    QCoro::Task<bool> hasPermission();
    // Starts writing `path`; throws std::runtime_error when the pipeline cannot be built or
    // does not reach the playing state (no encoder, no device, unwritable path).
    QCoro::Task<void> start(VoiceNoteEncoderSettings settings, QString path);
    // Ends the stream so the muxer writes the file's index, and waits for that. The path
    // when the file was finalised; none when the recording failed on the way or the end
    // of the stream did not arrive in time (the file is then not playable).
    QCoro::Task<std::optional<QString>> stop();
    // Drops the pipeline at once without finalising the file.
    void dispose();

    bool isRecording() const { return pipeline_ != nullptr; }
    // The first AAC encoder this machine has, or an empty text.
    static QString availableEncoder();

    // How long stop waits for the end of the stream.
    void setStopTimeout(std::chrono::milliseconds timeout) { stopTimeout_ = timeout; }

private:
    // Reads the bus: true when an end of stream arrived; records errors.
    bool drainBus();
    void release();

    QString source_;
    GstElement *pipeline_ = nullptr;
    QString path_;
    QString error_;
    bool failed_ = false;
    bool eos_ = false;
    QTimer busPoll_;
    std::chrono::milliseconds stopTimeout_{5000};
};
