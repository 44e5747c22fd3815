#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace relvane {

// Where a local track's media comes from. `pipeline` is a GStreamer source description
// that this library composes itself from fixed element names and numeric ids; it never
// contains text from outside.
struct CaptureSource {
    QString kind;  // "audio" or "video"
    QString label;
    QString pipeline;
};

// A local or remote media track, shared by its stream and the senders that carry it.
class MediaStreamTrack {
public:
    MediaStreamTrack(QString id, QString kind, QString label, std::optional<CaptureSource> source);

    const QString &id() const { return id_; }
    const QString &kind() const { return kind_; }
    const QString &label() const { return label_; }
    // The capture behind a local track; nothing for a remote one.
    const std::optional<CaptureSource> &source() const { return source_; }
    bool isEnded() const { return ended_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Ends the track; senders that carry it stop sending.
    void stop();
    // Called on stop and on enable changes; returns an id for removeListener.
    int addListener(std::function<void()> listener);
    void removeListener(int id);
    QString toString() const;

private:
    void notify();

    QString id_;
    QString kind_;
    QString label_;
    std::optional<CaptureSource> source_;
    bool ended_ = false;
    bool enabled_ = true;
    int nextListener_ = 0;
    QList<QPair<int, std::function<void()>>> listeners_;
};

using MediaStreamTrackPtr = std::shared_ptr<MediaStreamTrack>;

class MediaStream {
public:
    explicit MediaStream(QString id) : id_(std::move(id)) {}
    const QString &id() const { return id_; }
    QList<MediaStreamTrackPtr> getTracks() const { return tracks_; }
    QList<MediaStreamTrackPtr> getAudioTracks() const;
    QList<MediaStreamTrackPtr> getVideoTracks() const;
    void addTrack(MediaStreamTrackPtr track) { tracks_.append(std::move(track)); }
    // Stops every track and forgets them.
    void dispose();

private:
    QString id_;
    QList<MediaStreamTrackPtr> tracks_;
};

using MediaStreamPtr = std::shared_ptr<MediaStream>;

// What a desktop capture may share: one display or one window.
struct DesktopSource {
    QString id;  // "screen:<index>" or "window:<X11 window id>"
    QString name;
};

// The application's screen-source picker: completes with the chosen source, or nothing when
// the user cancelled. `context` is the widget the picker opens over.
using ScreenSourceChooser = std::function<QCoro::Task<std::optional<DesktopSource>>(QObject *context)>;

// The capture devices: which GStreamer source each kind of capture uses. The product uses
// the microphone ("pulsesrc") and the X11 screen ("ximagesrc"); tests use test sources.
struct CaptureSettings {
    // The sound server's default source (the product picks one: relvane/capture).
    QString microphone = QStringLiteral("pulsesrc latency-time=20000");
    QString camera = QStringLiteral("v4l2src");
    // Pattern for a display source; "%1" is replaced by "xid=<id>" or "screen-num=<n>".
    QString display = QStringLiteral("ximagesrc use-damage=false show-pointer=true %1");
    // When set, display captures use this source in place of the X11 screen (tests).
    QString displayOverride;
};

// Turns capture constraints ({"audio": true, "video": {...}}) into local tracks.
class MediaDevices {
public:
    explicit MediaDevices(CaptureSettings settings = {}) : settings_(std::move(settings)) {}

    const CaptureSettings &settings() const { return settings_; }
    void setSettings(CaptureSettings settings) { settings_ = std::move(settings); }

    // Composes the source of a desktop source id (from numbers only) in place of the
    // built-in X11 screen mapping: the application's desktop capturer, which knows each
    // screen's region of the X root window. Nothing means an unknown source.
    using DisplaySourceResolver = std::function<std::optional<QString>(const QString &sourceId)>;
    void setDisplaySourceResolver(DisplaySourceResolver resolver) { displaySource_ = std::move(resolver); }
    // Composes the microphone's source each time a capture starts (the sound server's
    // sources come and go while the program runs) in place of `settings().microphone`.
    using MicrophoneSourceResolver = std::function<QString()>;
    void setMicrophoneSourceResolver(MicrophoneSourceResolver resolver) { microphoneSource_ = std::move(resolver); }

    // Fails with std::runtime_error when a constraint cannot be met.
    MediaStreamPtr getUserMedia(const QJsonObject &constraints) const;
    // "video"."deviceId"."exact" names the DesktopSource id to capture.
    MediaStreamPtr getDisplayMedia(const QJsonObject &constraints) const;

private:
    static bool wants(const QJsonValue &constraint);
    static std::optional<int> frameRateOf(const QJsonValue &video);
    QString microphoneSource() const;
    CaptureSettings settings_;
    DisplaySourceResolver displaySource_;
    MicrophoneSourceResolver microphoneSource_;
};

}  // namespace relvane
