#pragma once

#include <QFile>
#include <QString>

#include <cmath>
#include <vector>

namespace calls_test {

// What a playout sink wrote: 16 kHz mono signed 16-bit samples, appended as they play.
// The sink description that produces it for a file.
inline QString pcmSinkFor(const QString &path) {
    return QStringLiteral(
               "capsfilter caps=audio/x-raw,format=S16LE,channels=1,rate=16000 ! "
               "filesink buffer-mode=unbuffered sync=false async=false location=%1")
        .arg(path);
}

// The strength of one frequency in the last `seconds` of the file (Goertzel), as an
// amplitude between 0 and about 1; 0 when the file is shorter than that.
inline double toneLevel(const QString &path, double hz, double seconds = 0.4) {
    constexpr int kRate = 16000;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const qint64 wanted = static_cast<qint64>(seconds * kRate) * 2;
    if (file.size() < wanted) {
        return 0;
    }
    file.seek((file.size() - wanted) & ~qint64(1));
    const QByteArray bytes = file.read(wanted);
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const int n = static_cast<int>(bytes.size() / 2);
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    double s1 = 0;
    double s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = samples[i] / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / n;
}

// The share of the 20 ms blocks in the last `seconds` of the file that carry `hz` at
// `minLevel` or above: 1 for audio that flows without gaps, about a third when only one
// 20 ms frame of every 60 ms is played.
inline double toneCoverage(const QString &path, double hz, double seconds, double minLevel) {
    constexpr int kRate = 16000;
    constexpr int kBlock = kRate / 50;
    QFile file(path);
    const qint64 wanted = static_cast<qint64>(seconds * kRate) * 2;
    if (!file.open(QIODevice::ReadOnly) || file.size() < wanted) {
        return 0;
    }
    file.seek((file.size() - wanted) & ~qint64(1));
    const QByteArray bytes = file.read(wanted);
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const int blocks = static_cast<int>(bytes.size() / 2) / kBlock;
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    int heard = 0;
    for (int b = 0; b < blocks; ++b) {
        double s1 = 0;
        double s2 = 0;
        for (int i = b * kBlock; i < (b + 1) * kBlock; ++i) {
            const double s0 = samples[i] / 32768.0 + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        heard += 2 * std::sqrt(std::max(power, 0.0)) / kBlock >= minLevel ? 1 : 0;
    }
    return blocks > 0 ? static_cast<double>(heard) / blocks : 0;
}

// Whether the file's recent audio carries `hz` clearly and `other` not above a trace.
inline bool hears(const QString &path, double hz, double other) {
    const double level = toneLevel(path, hz);
    return level > 0.02 && level > 4 * toneLevel(path, other);
}

}  // namespace calls_test
