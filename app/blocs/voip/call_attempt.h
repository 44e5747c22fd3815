#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

#include "blocs/voip/voip_services.h"
#include "models/call/app_call_data.h"

class VoipPauses;

// One call, from its ring to its end. It owns the work the call starts: the accept (the
// backend's accept, then the voice set-up), the rebuilds of the voice, and the release of
// the call's media. Ending the attempt cancels that work: every step checks after its
// await whether the attempt still runs, and stops when it does not.
//
// The voice has exactly one owner at a time. Each set-up takes a turn; a rebuild takes
// the voice from a set-up still running (the accept's included), and a set-up whose turn
// has passed reports that it was superseded, whatever it returned or threw. Whichever
// set-up joins first reports the connection, once.
class CallAttempt : public QObject {
    Q_OBJECT
public:
    // What an accept came to.
    struct AcceptResult {
        enum class Kind {
            connected,  // joined: the engine reports the connection
            stopped,    // ended, or its voice was taken over by a rebuild (which reports)
            endCall,    // cannot go on: the engine ends the call and tells the user
        };
        Kind kind = Kind::stopped;
        QString messageKey;
        bool notifyBackend = false;
        bool reconcile = true;

        static AcceptResult stopped() { return {}; }
        static AcceptResult connected() { return {Kind::connected, {}, false, true}; }
        static AcceptResult endCall(QString key, bool notifyBackend, bool reconcile = true) {
            return {Kind::endCall, std::move(key), notifyBackend, reconcile};
        }
    };
    enum class VoiceResult { joined, superseded, stopped };

    CallAttempt(AppCallData call, VoipServices services, VoipTiming timing, std::shared_ptr<VoipPauses> pauses,
                QObject *parent = nullptr);

    // The call as it rang (with its gateway secrets, kept in memory only).
    const AppCallData &call() const { return call_; }
    const QString &uuid() const { return call_.uuid; }

    // The end began: running work stops at its next step.
    void end() { ended_ = true; }
    bool isEnded() const { return ended_; }
    // The engine has let go of the call's phase: a call waiting for it may ring.
    void release();
    QCoro::Task<void> untilReleased();

    // The backend's accept for this device, then the voice. Never throws for the call's own
    // failures: they come back as `endCall`.
    QCoro::Task<AcceptResult> accept();
    // Rebuilds the voice from scratch (after a failed connection or a network change) and
    // starts a share again that ran before. Throws VoiceSetupError when the voice cannot
    // come back.
    QCoro::Task<VoiceResult> rebuildVoice();
    bool voiceStarted() const { return voiceTurn_ > 0; }
    bool isRebuilding() const { return rebuilding_; }
    // True for the first caller only: the connection is reported once.
    bool takeConnectionReport();

    // Stops the share and the voice; a voice set-up still running is superseded.
    QCoro::Task<void> releaseMedia();
    // Returns once a release of the media that began has ended (at once when none runs).
    QCoro::Task<void> untilMediaReleased();
    QCoro::Task<void> releaseShare();
    QCoro::Task<void> releaseVoice();

    // Closes the voice, and clears the call screen's bridge flag when there was one.
    static QCoro::Task<void> disposeVoice(const VoipServices &services);

Q_SIGNALS:
    void released();
    void mediaReleased();

private:
    QCoro::Task<bool> markCallAsAnswered();
    QCoro::Task<AcceptResult> acceptRefused();
    QCoro::Task<AcceptResult> acceptVoice();
    QCoro::Task<VoiceResult> setUpVoice(quint64 turn);
    // Ended, or the call screen no longer holds this call.
    bool shouldStop() const;
    bool holdsVoice(quint64 turn) const { return turn == voiceTurn_; }
    void logError(const QString &message, const QString &tag) const;

    AppCallData call_;
    VoipServices services_;
    VoipTiming timing_;
    std::shared_ptr<VoipPauses> pauses_;  // the engine's: its close ends a rebuild's pause
    bool ended_ = false;
    bool released_ = false;
    bool releasingMedia_ = false;
    bool rebuilding_ = false;
    bool connectionReported_ = false;
    quint64 voiceTurn_ = 0;  // 0: no voice set-up began
};
