#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

#include "platform/voice_notes/voice_note_bubble.h"

namespace voice_note_test {

// A voice note of about 1.5 s recorded once per test run from a live test tone.
const QString &recordedNote();

// Players that keep real time but play into no sound card.
VoiceNoteBubble::PlayerFactory silentPlayers();

// A download stand-in: copies the recorded note to the target (after a short pause, so
// concurrent requests overlap), or fails when `fail` is set. Counts its calls.
struct FakeDownloads {
    int calls = 0;
    bool fail = false;
    QCoro::Task<std::optional<QString>> download(QUrl url, QString targetPath);
};

}  // namespace voice_note_test
