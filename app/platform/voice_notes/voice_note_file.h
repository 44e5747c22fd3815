#pragma once

#include <QString>

// Checks on a recorded voice-note file.
namespace VoiceNoteFile {

// "voice_note_<milliseconds since the epoch>.m4a" inside `directory`.
QString recordingPath(const QString &directory, qint64 epochMilliseconds);

// Whether the file is a complete MPEG-4 file: its top-level boxes fill it exactly and
// include the file type and the movie index, which the muxer writes only when the
// stream ended properly. A recording cut off before that cannot be played.
bool isCompleteMp4(const QString &path);

}  // namespace VoiceNoteFile
