/*
 * Tests recording against a real GStreamer pipeline fed by a live sine tone. The first three tests
 * use VoiceNoteRecorder directly: they check the encoded file's format and length, a start that
 * fails, and VoiceNoteFile::isCompleteMp4 on whole and damaged files. The flow tests wrap the
 * recorder in VoiceNoteRecording through RecordingFixture, whose ports are lambdas that record
 * calls and feed a fake clock. Each flow test calls startRecording and then sendRecording or
 * cancelRecording. It then checks the handed-on notes, the notice keys, the focus requests and any
 * files left in the temporary directory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

#include "blocs/call/call_state.h"
#include "event_loop.h"
#include "media_probe.h"
#include "platform/voice_notes/voice_note_file.h"
#include "platform/voice_notes/voice_note_recorder.h"
#include "platform/voice_notes/voice_note_recording.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// is-live=true makes audiotestsrc produce buffers at real-time pace, so the length of a recording
// follows wall-clock time spent spinning or waiting.
const QString kLiveTone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440");

// One entry per onVoiceNote call. complete is read at hand-off time because the flow deletes the
// file afterwards, so it cannot be checked later.
struct SentNote {
    QString path;
    std::chrono::milliseconds duration;
    bool complete;  // a whole MP4 file when handed on
};

// A recording flow over a real GStreamer recorder fed by a live test tone.
struct RecordingFixture {
    // Tests pass a source description: an unknown element name to make the start fail, or a
    // stalled pipeline to make the stop fail.
    explicit RecordingFixture(QString source = kLiveTone) {
        // A raw pointer is kept before ownership moves to VoiceNoteRecording, so tests can reach
        // the recorder (setStopTimeout). It is valid only while recording lives.
        auto owned = std::make_unique<VoiceNoteRecorder>(std::move(source));
        recorder = owned.get();
        VoiceNoteRecordingPorts ports;
        // The flag is read on each call, so a test can set callUsesMicrophone after construction
        // and before startRecording.
        ports.microphoneInUse = [this] { return callUsesMicrophone; };
        ports.requestMicrophone = []() -> QCoro::Task<bool> { co_return false; };
        ports.temporaryDirectory = [this] { return dir.path(); };
        ports.stopTyping = [this] { ++typingStops; };
        // Each read returns a new value and counts itself. The first read is 1700000000000, which
        // names the file voice_note_1700000000000.m4a, and clockReads shows how many paths were
        // made.
        ports.now = [this] { return 1700000000000 + clockReads++; };
        // The note is recorded before the optional throw, so a failed send still shows up in sent
        // with its completeness.
        ports.onVoiceNote = [this](QString path, std::chrono::milliseconds duration) -> QCoro::Task<void> {
            sent.push_back({path, duration, VoiceNoteFile::isCompleteMp4(path)});
            if (!sendError.isEmpty()) {
                throw std::runtime_error(sendError.toStdString());
            }
            co_return;
        };
        recording = std::make_unique<VoiceNoteRecording>(std::move(owned), std::move(ports));
        // Every notice key is appended, but lastParams keeps only the parameters of the latest
        // notice.
        QObject::connect(recording.get(), &VoiceNoteRecording::notice,
                         [this](const QString &key, const QVariantMap &params) {
                             notices << key;
                             lastParams = params;
                         });
        QObject::connect(recording.get(), &VoiceNoteRecording::focusFieldRequested, [this] { ++focusRequests; });
    }

    // QDir::Files lists regular files only, so "." and ".." never count as leftovers.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files); }

    // Declared first, so it is destroyed last, after the recording whose temporaryDirectory port
    // points at it.
    QTemporaryDir dir;
    VoiceNoteRecorder *recorder = nullptr;
    std::unique_ptr<VoiceNoteRecording> recording;
    bool callUsesMicrophone = false;
    int typingStops = 0;
    int clockReads = 0;
    int focusRequests = 0;
    QString sendError;
    std::vector<SentNote> sent;
    QStringList notices;
    QVariantMap lastParams;
};

}  // namespace

TEST(VoiceNoteRecorder, RecordsTwoSecondsOfMonoAacInAnMp4FileThatPlaysForAboutTwoSeconds) {
    // Fails with a readable reason rather than an obscure pipeline error when the machine lacks an
    // AAC encoder.
    ASSERT_FALSE(VoiceNoteRecorder::availableEncoder().isEmpty()) << "no AAC encoder plug-in is installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("voice_note_1.m4a"));
    VoiceNoteRecorder recorder(kLiveTone);
    await(recorder.start(VoiceNoteEncoderSettings{}, path));
    // With a live source this yields about two seconds of audio. The 1700–2500 ms bounds below
    // allow for start and stop latency.
    spin(2000ms);
    const std::optional<QString> written = await(recorder.stop());
    // stop() yields the path it finalised, which must be the one given to start().
    ASSERT_EQ(written, path);
    EXPECT_TRUE(VoiceNoteFile::isCompleteMp4(path));

    const std::optional<MediaProbe> probe = MediaProbe::of(path);
    ASSERT_TRUE(probe.has_value()) << "GStreamer cannot read the file";
    // GStreamer type-finding reports MP4/M4A containers as video/quicktime caps.
    EXPECT_TRUE(probe->container.startsWith(QStringLiteral("video/quicktime"))) << probe->container.toStdString();
    EXPECT_TRUE(probe->audioCaps.startsWith(QStringLiteral("audio/mpeg"))) << probe->audioCaps.toStdString();
    // mpegversion 4 marks AAC, where MP3 would show audio/mpeg with mpegversion 1.
    EXPECT_TRUE(probe->audioCaps.contains(QStringLiteral("mpegversion=(int)4"))) << probe->audioCaps.toStdString();
    EXPECT_EQ(probe->sampleRate, 44100);
    EXPECT_EQ(probe->channels, 1);
    EXPECT_GE(probe->duration, 1700ms);
    EXPECT_LE(probe->duration, 2500ms);
}

TEST(VoiceNoteRecorder, AnUnknownSourceFailsToStartAndLeavesNoPipeline) {
    QTemporaryDir dir;
    VoiceNoteRecorder recorder(QStringLiteral("nosuchsourceelement"));
    // An unknown element makes start() throw, and afterwards isRecording() must be false.
    EXPECT_THROW(await(recorder.start(VoiceNoteEncoderSettings{}, dir.filePath(QStringLiteral("x.m4a")))),
                 std::runtime_error);
    EXPECT_FALSE(recorder.isRecording());
}

TEST(VoiceNoteFileCheck, OnlyACompleteMp4FileCounts) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.m4a"));
    VoiceNoteRecorder recorder(kLiveTone);
    // A real finished recording supplies the bytes from which the damaged variants are cut.
    await(recorder.start(VoiceNoteEncoderSettings{}, good));
    spin(500ms);
    ASSERT_TRUE(await(recorder.stop()).has_value());
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    struct Case {
        const char *name;
        QByteArray content;
        bool complete;
    };
    // Dropping the last 40 bytes or half of the file both lose the end of the MP4. The empty file
    // and 300 'x' bytes have no MP4 structure at all.
    const Case cases[] = {
        {"the finished recording", bytes, true},
        {"cut before its end", bytes.left(bytes.size() - 40), false},
        {"only the first half", bytes.left(bytes.size() / 2), false},
        {"empty", QByteArray(), false},
        {"not MPEG-4 at all", QByteArray(300, 'x'), false},
    };
    for (const Case &c : cases) {
        // The case name, spaces included, becomes the file name, so each case writes its own file.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(VoiceNoteFile::isCompleteMp4(path), c.complete) << c.name;
    }
    // A path that does not exist gives false rather than throwing.
    EXPECT_FALSE(VoiceNoteFile::isCompleteMp4(dir.filePath(QStringLiteral("missing"))));
}

TEST(VoiceNoteRecordingFlow, ASentRecordingIsHandedOnOnceWithItsFileAndATickMultipleDuration) {
    RecordingFixture f;
    await(f.recording->startRecording());
    ASSERT_EQ(f.recording->phase(), VoiceNoteRecording::Phase::recording);
    EXPECT_EQ(f.typingStops, 1);
    // Built from the first fake clock read (1700000000000).
    const QString expected = QDir(f.dir.path()).filePath(QStringLiteral("voice_note_1700000000000.m4a"));
    EXPECT_EQ(f.recording->recordingPath(), expected);
    // The running time advances by ticks, which a loaded machine delays: wait for them, not for the clock.
    ASSERT_TRUE(waitUntil([&] { return f.recording->elapsed() >= 1200ms; }));
    // A double click on send: the second click finds the stop already under way.
    auto first = f.recording->sendRecording();
    auto second = f.recording->sendRecording();
    await(std::move(first));
    await(std::move(second));

    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0].path, expected);
    // The duration comes from whole ticks of 200 ms, e.g. 1200 or 1400 but never 1234.
    EXPECT_EQ(f.sent[0].duration.count() % 200, 0);
    EXPECT_GE(f.sent[0].duration, 1000ms);
    EXPECT_TRUE(f.sent[0].complete);
    // After a successful hand-off the recording file is deleted.
    EXPECT_TRUE(f.filesInDir().isEmpty()) << "a sent recording is not kept";
    EXPECT_EQ(f.focusRequests, 1);
    EXPECT_TRUE(f.notices.isEmpty()) << f.notices.join(u',').toStdString();
    EXPECT_EQ(f.recording->phase(), VoiceNoteRecording::Phase::idle);
}

TEST(VoiceNoteRecordingFlow, ADoubleClickOnTheMicrophoneStartsOneRecording) {
    RecordingFixture f;
    auto first = f.recording->startRecording();
    auto second = f.recording->startRecording();
    await(std::move(first));
    await(std::move(second));
    // A single clock read proves that the second start made no path of its own.
    EXPECT_EQ(f.clockReads, 1);
    EXPECT_EQ(f.typingStops, 1);
    EXPECT_EQ(f.filesInDir().size(), 1);
    // Stops the live pipeline and removes its file before the fixture is destroyed.
    await(f.recording->cancelRecording());
}

TEST(VoiceNoteRecordingFlow, CancelDeletesTheFileSendsNothingAndLeavesTheFocusAlone) {
    RecordingFixture f;
    await(f.recording->startRecording());
    spin(800ms);
    await(f.recording->cancelRecording());
    EXPECT_TRUE(f.filesInDir().isEmpty()) << f.filesInDir().join(u',').toStdString();
    EXPECT_TRUE(f.sent.empty());
    EXPECT_EQ(f.focusRequests, 0);
    EXPECT_TRUE(f.notices.isEmpty());
}

TEST(VoiceNoteRecordingFlow, ARecordingUnderSixHundredMillisecondsIsTooShortAndDeleted) {
    RecordingFixture f;
    await(f.recording->startRecording());
    // 300 ms is under the 600 ms minimum, so the send ends in voiceNoteTooShort and the file is
    // deleted.
    spin(300ms);
    await(f.recording->sendRecording());
    EXPECT_EQ(f.notices, QStringList{QStringLiteral("voiceNoteTooShort")});
    EXPECT_TRUE(f.sent.empty());
    EXPECT_TRUE(f.filesInDir().isEmpty());
}

// The stream stalls before the encoder (each buffer waits 0.3 s behind a queue of a second's buffers),
// so the end of the stream cannot reach the muxer before the recording is released: the
// file is never finalised, however loaded the machine. (A healthy stream with no wait for
// its end is no such case: the muxer may finish the file in the moment before the release.)
TEST(VoiceNoteRecordingFlow, ARecordingThatWasNotFinalisedIsNotSentAndTheUserIsTold) {
    // identity's sleep-time is in microseconds, so 300000 delays each buffer by 0.3 s while the
    // queue holds the backlog.
    RecordingFixture f(kLiveTone + QStringLiteral(" ! queue ! identity sleep-time=300000"));
    // With no wait for end-of-stream, the stalled muxer never writes the file's end, and
    // isCompleteMp4 rejects it.
    f.recorder->setStopTimeout(0ms);  // the end of the stream is not waited for
    await(f.recording->startRecording());
    // Waits on the recording's own running time, since ticks lag the clock on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return f.recording->elapsed() >= 800ms; }));
    await(f.recording->sendRecording());
    EXPECT_TRUE(f.sent.empty());
    EXPECT_EQ(f.notices, QStringList{QStringLiteral("recordingFailedTryAgain")});
    EXPECT_TRUE(f.filesInDir().isEmpty());
}

// Each case gets its own scoped fixture, so one pipeline and directory are gone before the next is
// built.
TEST(VoiceNoteRecordingFlow, RefusalsLeaveTheComposerIdleWithTheirMessage) {
    {
        RecordingFixture f;
        f.callUsesMicrophone = true;
        await(f.recording->startRecording());
        EXPECT_EQ(f.notices, QStringList{QStringLiteral("endCallBeforeVoiceNote")});
        EXPECT_EQ(f.recording->phase(), VoiceNoteRecording::Phase::idle);
        EXPECT_TRUE(f.filesInDir().isEmpty());
    }
    {
        RecordingFixture f(QStringLiteral("nosuchsourceelement"));
        await(f.recording->startRecording());
        EXPECT_EQ(f.notices, QStringList{QStringLiteral("unableToStartRecording")});
        EXPECT_EQ(f.recording->phase(), VoiceNoteRecording::Phase::idle);
        // A start that fails at the pipeline leaves typing alone, since stopTyping was never
        // called.
        EXPECT_EQ(f.typingStops, 0);
    }
}

TEST(VoiceNoteRecordingFlow, AFailedSendIsReportedWithItsErrorAndTheFieldTakesTheFocusBack) {
    RecordingFixture f;
    f.sendError = QStringLiteral("upload refused");
    await(f.recording->startRecording());
    ASSERT_TRUE(waitUntil([&] { return f.recording->elapsed() >= 800ms; }));
    await(f.recording->sendRecording());
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.notices, QStringList{QStringLiteral("failedToSendVoiceNote")});
    // The exception text from onVoiceNote reaches the notice as its "error" parameter.
    EXPECT_EQ(f.lastParams.value(QStringLiteral("error")).toString(), QStringLiteral("upload refused"));
    EXPECT_EQ(f.focusRequests, 1);
    EXPECT_TRUE(f.filesInDir().isEmpty());
}

TEST(VoiceNoteRecordingFlow, TheRunningTimeShowsMinutesAndSecondsEachModuloSixty) {
    struct Case {
        const char *name;
        std::chrono::milliseconds elapsed;
        const char *shown;
    };
    const Case cases[] = {
        {"zero", 0ms, "00:00"},
        {"just under a minute", 59999ms, "00:59"},
        {"sixty-one minutes five seconds", 61min + 5s, "01:05"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VoiceNoteRecording::formatDuration(c.elapsed), QString::fromLatin1(c.shown)) << c.name;
    }
}

TEST(VoiceNoteRecordingFlow, OnlyAnOngoingCallOrAConnectedVoiceBridgeHoldsTheMicrophone) {
    // A default CallState has no ongoing call and no connected bridge.
    CallState ringing;  // a ringing call has no ongoing call yet
    EXPECT_FALSE(VoiceNoteRecording::callUsesMicrophone(ringing));
    CallState bridged;
    bridged.audioBridgeConnected = true;
    EXPECT_TRUE(VoiceNoteRecording::callUsesMicrophone(bridged));
    CallState ongoing;
    ongoing.ongoingCall = AppCallData{};
    EXPECT_TRUE(VoiceNoteRecording::callUsesMicrophone(ongoing));
}
