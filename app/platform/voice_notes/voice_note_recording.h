#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct CallState;
class VoiceNoteRecorder;

// What a recording works with besides its recorder.
struct VoiceNoteRecordingPorts {
    // Whether a call uses the microphone now; none counts as no call.
    std::function<bool()> microphoneInUse;
    // Asked when the recorder has no permission; its answer decides.
    std::function<QCoro::Task<bool>()> requestMicrophone;
    // The private temporary folder the file goes into.
    std::function<QString()> temporaryDirectory;
    // Ends the composer's typing state.
    std::function<void()> stopTyping;
    // Sends the finished note (path, recorded time); awaited, may throw.
    std::function<QCoro::Task<void>(QString path, std::chrono::milliseconds duration)> onVoiceNote;
    // The clock the file name is taken from (milliseconds since the epoch).
    std::function<qint64()> now;

    // The running application's: the registry's call state, the desktop microphone
    // request and the private temporary folder.
    static VoiceNoteRecordingPorts fromRegistry(
        std::function<QCoro::Task<void>(QString path, std::chrono::milliseconds duration)> onVoiceNote,
        std::function<void()> stopTyping = {});
};

// The composer's voice-note recording: start (refused during a call or without the
// microphone), the running time advanced by a 200 ms tick, send (checks the file and hands
// it on) and cancel (deletes the file). The phase moves before the first wait, so a second
// click while a start or a stop is under way is ignored: one recording, sent once.
class VoiceNoteRecording : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, starting, recording, stopping };

    static constexpr std::chrono::milliseconds kTick{200};
    static constexpr std::chrono::milliseconds kMinimumLength{600};

    VoiceNoteRecording(std::unique_ptr<VoiceNoteRecorder> recorder, VoiceNoteRecordingPorts ports,
                       QObject *parent = nullptr);
    // A running recording is dropped: its file is neither sent nor deleted.
    ~VoiceNoteRecording() override;

    QCoro::Task<void> startRecording();
    // Send: stops, checks the file and hands it to onVoiceNote. Cancel: stops and deletes it.
    QCoro::Task<void> stopRecording(bool send);
    QCoro::Task<void> sendRecording() { return stopRecording(true); }
    QCoro::Task<void> cancelRecording() { return stopRecording(false); }

    Phase phase() const { return phase_; }
    // Recording or stopping: what the composer shows as a recording.
    bool isRecording() const { return phase_ == Phase::recording || phase_ == Phase::stopping; }
    std::chrono::milliseconds elapsed() const { return elapsed_; }
    std::optional<QString> recordingPath() const { return path_; }

    // "mm:ss", each modulo 60.
    static QString formatDuration(std::chrono::milliseconds duration);
    // An ongoing call or a connected voice bridge uses the microphone.
    static bool callUsesMicrophone(const CallState &state);

Q_SIGNALS:
    // The phase or the running time changed.
    void changed();
    // A refusal or failure to show the user: a translation key and its parameters.
    void notice(const QString &key, const QVariantMap &params);
    // A recording started: the text field gives up the focus.
    void recordingStarted();
    // A send finished (sent or failed): the text field takes the focus again.
    void focusFieldRequested();

private:
    void setPhase(Phase phase);
    static void deleteFile(const std::optional<QString> &path);

    std::unique_ptr<VoiceNoteRecorder> recorder_;
    VoiceNoteRecordingPorts ports_;
    Phase phase_ = Phase::idle;
    std::chrono::milliseconds elapsed_{0};
    std::optional<QString> path_;
    QTimer tick_;
};
