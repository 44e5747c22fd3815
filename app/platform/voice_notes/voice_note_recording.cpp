/*
 * Drives one composer voice note from click to upload. startRecording checks the call state and
 * the microphone permission, builds a timestamped path in the temporary folder and starts the
 * recorder, after which a 200 ms timer counts the running time. stopRecording stops the recorder,
 * then either deletes the file or checks its length and completeness and hands it to onVoiceNote.
 * The phase orders these calls, and after every wait a QPointer decides whether members may be
 * touched.
 */
#include "platform/voice_notes/voice_note_recording.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <exception>

#include "blocs/call/call_cubit.h"
#include "blocs/call/call_state.h"
#include "data/api/api_exceptions.h"
#include "engine/debug_print.h"
#include "globals/vars.h"
#include "platform/desktop/app_temporary_directory.h"
#include "platform/permissions/permissions_service.h"
#include "platform/voice_notes/voice_note_file.h"
#include "platform/voice_notes/voice_note_recorder.h"

VoiceNoteRecordingPorts VoiceNoteRecordingPorts::fromRegistry(
    std::function<QCoro::Task<void>(QString path, std::chrono::milliseconds duration)> onVoiceNote,
    std::function<void()> stopTyping) {
    VoiceNoteRecordingPorts ports;
    // Any exception from reading the call state counts as no call, so it never blocks a recording.
    ports.microphoneInUse = [] {
        try {
            return VoiceNoteRecording::callUsesMicrophone(Vars::callCubit().state());
        } catch (...) {
            return false;  // no call state to be had: no call holds the microphone
        }
    };
    ports.requestMicrophone = [] { return PermissionsService::requestMicrophone(); };
    ports.temporaryDirectory = [] { return applicationTemporaryDirectory(); };
    ports.stopTyping = std::move(stopTyping);
    ports.onVoiceNote = std::move(onVoiceNote);
    return ports;
}

VoiceNoteRecording::VoiceNoteRecording(std::unique_ptr<VoiceNoteRecorder> recorder, VoiceNoteRecordingPorts ports,
                                       QObject *parent)
    : QObject(parent), recorder_(std::move(recorder)), ports_(std::move(ports)) {
    tick_.setInterval(kTick);
    // The running time is a count of ticks, not a clock reading, so it is always a multiple of 200
    // ms: 7 ticks give 1400 ms.
    connect(&tick_, &QTimer::timeout, this, [this] {
        elapsed_ += kTick;
        Q_EMIT changed();
    });
}

VoiceNoteRecording::~VoiceNoteRecording() {
    tick_.stop();
    // dispose drops the pipeline without finalising, and the file at path_ stays on disk.
    if (recorder_) {
        recorder_->dispose();
    }
}

bool VoiceNoteRecording::callUsesMicrophone(const CallState &state) {
    return state.ongoingCall.has_value() || state.audioBridgeConnected;
}

QString VoiceNoteRecording::formatDuration(std::chrono::milliseconds duration) {
    // Hours are dropped: 3725000 ms is 3725 s, minutes 62 % 60 = 2, seconds 5, giving 02:05;
    // negative durations show 00:00.
    const qint64 seconds = std::max<qint64>(0, duration.count() / 1000);
    return QStringLiteral("%1:%2")
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void VoiceNoteRecording::setPhase(Phase phase) {
    if (phase_ != phase) {
        phase_ = phase;
        Q_EMIT changed();
    }
}

QCoro::Task<void> VoiceNoteRecording::startRecording() {
    if (phase_ != Phase::idle) {
        co_return;
    }
    if (ports_.microphoneInUse && ports_.microphoneInUse()) {
        Q_EMIT notice(QStringLiteral("endCallBeforeVoiceNote"), {});
        co_return;
    }
    // Taken before the first wait: a second click meanwhile finds the phase busy.
    setPhase(Phase::starting);
    QPointer<VoiceNoteRecording> self(this);
    bool granted = false;
    try {
        // The recorder is asked first; the port's request runs only on a refusal, and an exception
        // from either counts as refused.
        const bool recorderPermission = co_await recorder_->hasPermission();
        granted = recorderPermission;
        if (!granted && self && ports_.requestMicrophone) {
            const bool asked = co_await ports_.requestMicrophone();
            granted = asked;
        }
    } catch (...) {
        granted = false;
    }
    // After any wait the object may have been destroyed; nothing of it, not even the phase, is
    // touched then.
    if (!self) {
        co_return;
    }
    if (!granted) {
        setPhase(Phase::idle);
        Q_EMIT notice(QStringLiteral("microphonePermissionRequired"), {});
        co_return;
    }
    std::exception_ptr failure;
    QString path;
    try {
        const QString directory = ports_.temporaryDirectory();
        const qint64 now = ports_.now ? ports_.now() : QDateTime::currentMSecsSinceEpoch();
        path = VoiceNoteFile::recordingPath(directory, now);
        co_await recorder_->start(VoiceNoteEncoderSettings{}, path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        debugPrint(QStringLiteral("MessageInputBar: failed to start recording: ") + describeError(failure));
        setPhase(Phase::idle);
        Q_EMIT notice(QStringLiteral("unableToStartRecording"), {});
        co_return;
    }
    // Reached only after the recorder started, so a failed start leaves path_ empty and the phase
    // idle; resetting elapsed_ after starting the timer is harmless because no tick fires before
    // control returns to the event loop.
    tick_.start();
    if (ports_.stopTyping) {
        ports_.stopTyping();
    }
    elapsed_ = std::chrono::milliseconds(0);
    path_ = path;
    setPhase(Phase::recording);
    Q_EMIT recordingStarted();
}

QCoro::Task<void> VoiceNoteRecording::stopRecording(bool send) {
    if (phase_ != Phase::recording) {
        co_return;
    }
    // Taken before the first wait: a second send meanwhile is ignored.
    setPhase(Phase::stopping);
    tick_.stop();
    QPointer<VoiceNoteRecording> self(this);
    std::optional<QString> written;
    try {
        written = co_await recorder_->stop();
    } catch (...) {
        debugPrint(QStringLiteral("MessageInputBar: failed to stop recording: ") +
                   describeError(std::current_exception()));
    }
    if (!self) {
        co_return;
    }
    // When the recorder did not confirm a finalised file, the path from start is still used, so a
    // leftover file is deleted or refused by the checks below.
    const std::optional<QString> path = written ? written : path_;
    const std::chrono::milliseconds duration = elapsed_;
    elapsed_ = std::chrono::milliseconds(0);
    path_.reset();
    setPhase(Phase::idle);

    if (!send) {
        deleteFile(path);
        co_return;
    }
    // At 200 ms a tick, under 600 ms means at most two ticks: a note stopped after 500 ms counts
    // 400 ms and is refused.
    if (duration < kMinimumLength) {
        deleteFile(path);
        Q_EMIT notice(QStringLiteral("voiceNoteTooShort"), {});
        co_return;
    }
    // A missing, empty or unfinished file is never sent; the user hears about it.
    if (!path || !QFileInfo(*path).isFile() || QFileInfo(*path).size() == 0 || !VoiceNoteFile::isCompleteMp4(*path)) {
        deleteFile(path);
        Q_EMIT notice(QStringLiteral("recordingFailedTryAgain"), {});
        co_return;
    }
    if (ports_.onVoiceNote) {
        std::exception_ptr failure;
        try {
            co_await ports_.onVoiceNote(*path, duration);
        } catch (...) {
            failure = std::current_exception();
        }
        // Uploaded, or refused (a refused note is not kept for a retry): the file's use is over.
        deleteFile(path);
        // deleteFile above is static and works on a local path, so it runs even when the object
        // was destroyed during the upload; only the notice below needs the object.
        if (!self) {
            co_return;
        }
        if (failure) {
            debugPrint(QStringLiteral("MessageInputBar: failed to send voice note: ") + describeError(failure));
            Q_EMIT notice(QStringLiteral("failedToSendVoiceNote"), {{QStringLiteral("error"), errorMessage(failure)}});
        }
    }
    // Reached after a successful send, after a send failure, or when no onVoiceNote port is set;
    // the refusals above return without it.
    Q_EMIT focusFieldRequested();
}

void VoiceNoteRecording::deleteFile(const std::optional<QString> &path) {
    if (!path) {
        return;
    }
    QFile file(*path);
    // A file that is already gone is not an error; only a failed removal of an existing one is
    // logged.
    if (file.exists() && !file.remove()) {
        debugPrint(QStringLiteral("MessageInputBar: failed to delete recording file: ") + file.errorString());
    }
}
