/*
 * Names recording files and checks whether a recorded MP4 is whole. The check walks the top-level
 * boxes from offset 0, each box's size field giving the next offset, and the walk must land
 * exactly on the file's end.
 */
#include "platform/voice_notes/voice_note_file.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace VoiceNoteFile {

QString recordingPath(const QString &directory, qint64 epochMilliseconds) {
    return QDir(directory).filePath(QStringLiteral("voice_note_%1.m4a").arg(epochMilliseconds));
}

bool isCompleteMp4(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 total = file.size();
    qint64 offset = 0;
    bool hasType = false;
    bool hasIndex = false;
    while (offset < total) {
        if (!file.seek(offset)) {
            return false;
        }
        // Sixteen bytes cover the 4-byte size, the 4-byte type and a possible 64-bit size. Fewer
        // than eight bytes means a truncated header.
        const QByteArray header = file.read(16);
        if (header.size() < 8) {
            return false;
        }
        quint64 size = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4, 4);
        if (size == 1) {  // a 64-bit size follows the type
            if (header.size() < 16) {
                return false;
            }
            size = qFromBigEndian<quint64>(header.constData() + 8);
        } else if (size == 0) {  // the box runs to the end of the file
            size = quint64(total - offset);
        }
        // A box smaller than its own header, or one reaching past the end, fails the walk: with 76
        // bytes left, a declared size of 80 returns false. An empty file never enters the loop and
        // fails on the flags.
        if (size < 8 || size > quint64(total - offset)) {
            return false;
        }
        hasType = hasType || type == "ftyp";
        hasIndex = hasIndex || type == "moov";
        offset += qint64(size);
    }
    return hasType && hasIndex;
}

}  // namespace VoiceNoteFile
