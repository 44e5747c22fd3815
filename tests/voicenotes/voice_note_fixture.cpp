#include "voice_note_fixture.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include "event_loop.h"
#include "platform/voice_notes/voice_note_player.h"
#include "platform/voice_notes/voice_note_recorder.h"

using namespace std::chrono_literals;

namespace voice_note_test {

const QString &recordedNote() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("voice_note_fixture.m4a"));
        // A loaded machine can hold the encoder's first start past the recorder's 3 s limit: try again.
        std::string lastError;
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                VoiceNoteRecorder recorder(QStringLiteral("audiotestsrc is-live=true wave=sine freq=330"));
                testing_support::await(recorder.start(VoiceNoteEncoderSettings{}, file));
                testing_support::spin(1500ms);
                if (testing_support::await(recorder.stop())) {
                    return file;
                }
                lastError = "the recording was not finalised";
            } catch (const std::exception &e) {
                lastError = e.what();
            }
        }
        throw std::runtime_error("the fixture note could not be recorded: " + lastError);
    }();
    return path;
}

VoiceNoteBubble::PlayerFactory silentPlayers() {
    return [](QObject *parent) { return new VoiceNotePlayer(QStringLiteral("fakesink sync=true"), parent); };
}

QCoro::Task<std::optional<QString>> FakeDownloads::download(QUrl, QString targetPath) {
    ++calls;
    co_await QCoro::sleepFor(100ms);
    if (fail) {
        co_return std::nullopt;
    }
    QFile::remove(targetPath);
    if (!QFile::copy(recordedNote(), targetPath)) {
        co_return std::nullopt;
    }
    co_return targetPath;
}

}  // namespace voice_note_test
