#include "private_sound_server.h"

#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <gst/gst.h>

#include <cstdlib>

namespace voice_note_test {

namespace {

// Runs pactl against the current PULSE_SERVER; its standard output, or nothing on failure.
std::optional<QString> pactl(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

PrivateSoundServer::PrivateSoundServer() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QString socket = dir_.filePath(QStringLiteral("pulse.sock"));
    for (const char *sub : {"home", "runtime", "state"}) {
        QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    daemon_.setProcessEnvironment(environment);
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.setStandardOutputFile(dir_.filePath(QStringLiteral("pulse.log")));
    testing_support::endWithThisProgram(daemon_);
    daemon_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("--load=module-null-sink sink_name=velmora_test_out"),
                   QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!daemon_.waitForStarted(10000)) {
        error_ = QStringLiteral("pulseaudio did not start: ") + daemon_.errorString();
        return;
    }
    if (qEnvironmentVariableIsSet("PULSE_SERVER")) {
        previousServer_ = qgetenv("PULSE_SERVER");
    }
    qputenv("PULSE_SERVER", QByteArray("unix:") + socket.toUtf8());
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (pactl({QStringLiteral("info")})) {
            pactl({QStringLiteral("set-default-sink"), QStringLiteral("velmora_test_out")});
            return;
        }
        if (daemon_.state() != QProcess::Running) {
            break;
        }
        QThread::msleep(100);
    }
    QFile log(dir_.filePath(QStringLiteral("pulse.log")));
    log.open(QIODevice::ReadOnly);
    error_ = QStringLiteral("pulseaudio did not answer: ") + QString::fromUtf8(log.readAll());
}

PrivateSoundServer::~PrivateSoundServer() {
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    if (previousServer_) {
        qputenv("PULSE_SERVER", *previousServer_);
    } else {
        qunsetenv("PULSE_SERVER");
    }
}

QStringList PrivateSoundServer::sinkInputs() const {
    const std::optional<QString> listing =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!listing) {
        return {QStringLiteral("(pactl failed)")};
    }
    return listing->split(u'\n', Qt::SkipEmptyParts);
}

SoundListener::SoundListener(const QString &source) {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    // Small capture buffers, so a sound is noticed within a few milliseconds of its arrival.
    const QByteArray description = QStringLiteral(
                                       "pulsesrc device=%1 buffer-time=20000 latency-time=5000 ! "
                                       "audio/x-raw,format=S16LE,rate=16000,channels=1 ! "
                                       "fakesink name=ear signal-handoffs=true sync=false")
                                       .arg(source)
                                       .toUtf8();
    GError *error = nullptr;
    pipeline_ = gst_parse_launch(description.constData(), &error);
    g_clear_error(&error);
    if (pipeline_ == nullptr) {
        return;
    }
    GstElement *ear = gst_bin_get_by_name(GST_BIN(pipeline_), "ear");
    g_signal_connect(ear, "handoff", G_CALLBACK(&SoundListener::onBuffer), this);
    gst_object_unref(ear);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

SoundListener::~SoundListener() {
    if (pipeline_ != nullptr) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

// On the capture's streaming thread.
void SoundListener::onBuffer(GstElement *, void *buffer, void *, SoundListener *self) {
    self->buffers_.fetch_add(1);
    if (self->heard()) {
        return;
    }
    GstMapInfo map;
    if (!gst_buffer_map(static_cast<GstBuffer *>(buffer), &map, GST_MAP_READ)) {
        return;
    }
    const auto *samples = reinterpret_cast<const gint16 *>(map.data);
    for (gsize i = 0; i < map.size / 2; ++i) {
        if (std::abs(samples[i]) > 1000) {
            self->heardAt_.store(Clock::now().time_since_epoch().count());
            break;
        }
    }
    gst_buffer_unmap(static_cast<GstBuffer *>(buffer), &map);
}

}  // namespace voice_note_test
