#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <optional>

typedef struct _GstElement GstElement;

namespace voice_note_test {

// A PulseAudio daemon of the test's own: one null sink as its only output, reached through
// a socket in a temporary folder, with no idle exit. While it lives, this process's sound
// (and the pactl it runs) goes there; the user's own sound server is never touched.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    bool started() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // The monitor of the null sink: what was played, as a capture source.
    static QString monitor() { return QStringLiteral("velmora_test_out.monitor"); }
    // The playback streams open on the server, one `pactl list short sink-inputs` line each.
    QStringList sinkInputs() const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    std::optional<QByteArray> previousServer_;
    QString error_;
};

// Listens to a capture source and notes when the first sound (a sample above a small
// threshold) arrives.
class SoundListener {
public:
    using Clock = std::chrono::steady_clock;

    explicit SoundListener(const QString &source);
    ~SoundListener();
    SoundListener(const SoundListener &) = delete;
    SoundListener &operator=(const SoundListener &) = delete;

    // Whether the capture runs (it delivers buffers, silent or not).
    bool listening() const { return buffers_.load() > 0; }
    bool heard() const { return heardAt_.load() != 0; }
    Clock::time_point heardAt() const { return Clock::time_point(Clock::duration(heardAt_.load())); }

private:
    static void onBuffer(GstElement *sink, void *buffer, void *pad, SoundListener *self);

    GstElement *pipeline_ = nullptr;
    std::atomic<long long> buffers_{0};
    std::atomic<Clock::rep> heardAt_{0};
};

}  // namespace voice_note_test
