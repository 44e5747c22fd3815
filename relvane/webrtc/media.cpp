/*
 * Implements the track and stream model and the factory that turns getUserMedia and
 * getDisplayMedia constraint objects into streams. A track carries a kind, a label and an optional
 * capture source, and it notifies its listeners whenever its enabled or ended state actually
 * changes. A stream groups tracks and can stop them all. MediaDevices builds capture descriptions
 * from its settings or from injected callbacks, and each new stream and track gets a fresh UUID as
 * its id.
 */
#include "relvane/webrtc/media.h"

#include <QRegularExpression>
#include <QUuid>

#include <stdexcept>

namespace relvane {
namespace {

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

MediaStreamTrack::MediaStreamTrack(QString id, QString kind, QString label, std::optional<CaptureSource> source)
    : id_(std::move(id)), kind_(std::move(kind)), label_(std::move(label)), source_(std::move(source)) {}

// Listeners run only on a real change, so setting the same value twice notifies once.
void MediaStreamTrack::setEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    notify();
}

// A second call returns without notifying.
void MediaStreamTrack::stop() {
    if (ended_) {
        return;
    }
    ended_ = true;
    notify();
}

// Each call takes the next counter value as its id, so removeListener can find the right entry
// even after earlier ones were removed.
int MediaStreamTrack::addListener(std::function<void()> listener) {
    const int id = ++nextListener_;
    listeners_.append({id, std::move(listener)});
    return id;
}

// Removes the first entry with this id; an unknown or already removed id is ignored.
void MediaStreamTrack::removeListener(int id) {
    for (qsizetype i = 0; i < listeners_.size(); ++i) {
        if (listeners_[i].first == id) {
            listeners_.removeAt(i);
            return;
        }
    }
}

// Iterates a copy, so a listener may add or remove listeners, itself included, without breaking
// the loop. A listener removed during this round is still called in it, and one added is first
// called on the next change.
void MediaStreamTrack::notify() {
    const auto listeners = listeners_;
    for (const auto &entry : listeners) {
        entry.second();
    }
}

QString MediaStreamTrack::toString() const {
    return QStringLiteral("MediaStreamTrack{id: %1, kind: %2, label: %3, enabled: %4, ended: %5}")
        .arg(id_, kind_, label_, enabled_ ? QStringLiteral("true") : QStringLiteral("false"),
             ended_ ? QStringLiteral("true") : QStringLiteral("false"));
}

// Filters by the kind string; a track of any other kind appears in neither list.
QList<MediaStreamTrackPtr> MediaStream::getAudioTracks() const {
    QList<MediaStreamTrackPtr> out;
    for (const auto &t : tracks_) {
        if (t->kind() == QLatin1String("audio")) {
            out.append(t);
        }
    }
    return out;
}

QList<MediaStreamTrackPtr> MediaStream::getVideoTracks() const {
    QList<MediaStreamTrackPtr> out;
    for (const auto &t : tracks_) {
        if (t->kind() == QLatin1String("video")) {
            out.append(t);
        }
    }
    return out;
}

// Each stop notifies that track's listeners before the stream drops all its tracks.
void MediaStream::dispose() {
    for (const auto &t : tracks_) {
        t->stop();
    }
    tracks_.clear();
}

// A constraint is wanted when it is true or any object, even {}; false, a missing value, null or a
// string all mean no.
bool MediaDevices::wants(const QJsonValue &constraint) {
    if (constraint.isBool()) {
        return constraint.toBool();
    }
    return constraint.isObject();
}

// Reads mandatory.maxFrameRate, then mandatory.frameRate, and takes the first that is a number or
// numeric string from 1 to 120, truncated: 29.97 gives 29 and "30" gives 30, while 0.5 or 240 are
// passed over. A non-object constraint yields nothing.
std::optional<int> MediaDevices::frameRateOf(const QJsonValue &video) {
    const QJsonObject mandatory = video.toObject().value(QStringLiteral("mandatory")).toObject();
    for (const char *key : {"maxFrameRate", "frameRate"}) {
        const QJsonValue v = mandatory.value(QLatin1String(key));
        bool ok = false;
        const double rate = v.isString() ? v.toString().toDouble(&ok) : v.toDouble();
        if ((ok || v.isDouble()) && rate >= 1 && rate <= 120) {
            return static_cast<int>(rate);
        }
    }
    return std::nullopt;
}

// An injected callback, when set, wins over the configured microphone.
QString MediaDevices::microphoneSource() const {
    return microphoneSource_ ? microphoneSource_() : settings_.microphone;
}

// Audio is added before video; asking for neither throws.
MediaStreamPtr MediaDevices::getUserMedia(const QJsonObject &constraints) const {
    auto stream = std::make_shared<MediaStream>(newId());
    if (wants(constraints.value(QStringLiteral("audio")))) {
        stream->addTrack(std::make_shared<MediaStreamTrack>(
            newId(), QStringLiteral("audio"), QStringLiteral("microphone"),
            CaptureSource{QStringLiteral("audio"), QStringLiteral("microphone"), microphoneSource()}));
    }
    if (wants(constraints.value(QStringLiteral("video")))) {
        stream->addTrack(std::make_shared<MediaStreamTrack>(
            newId(), QStringLiteral("video"), QStringLiteral("camera"),
            CaptureSource{QStringLiteral("video"), QStringLiteral("camera"), settings_.camera}));
    }
    if (stream->getTracks().isEmpty()) {
        throw std::runtime_error("getUserMedia: the constraints ask for no media");
    }
    return stream;
}

MediaStreamPtr MediaDevices::getDisplayMedia(const QJsonObject &constraints) const {
    const QJsonValue video = constraints.value(QStringLiteral("video"));
    // The source id comes from video.deviceId.exact and is empty when any level is missing.
    const QString sourceId =
        video.toObject().value(QStringLiteral("deviceId")).toObject().value(QStringLiteral("exact")).toString();
    // Precedence: a configured override, then the injected callback, then the built-in screen and
    // window ids.
    QString pipeline;
    if (!settings_.displayOverride.isEmpty()) {
        pipeline = settings_.displayOverride;
    } else if (displaySource_) {
        const std::optional<QString> composed = displaySource_(sourceId);
        if (!composed) {
            throw std::runtime_error("getDisplayMedia: unknown desktop source");
        }
        pipeline = *composed;
    } else {
        // Only numeric ids reach the source description.
        static const QRegularExpression screen(QStringLiteral("^screen:(\\d{1,3})$"));
        static const QRegularExpression window(QStringLiteral("^window:(\\d{1,12})$"));
        if (auto m = screen.match(sourceId); m.hasMatch()) {
            // The display template's lowest %-placeholder receives the property: "screen:1" gives
            // screen-num=1, and "window:4194305" gives xid=4194305.
            pipeline = settings_.display.arg(QStringLiteral("screen-num=") + m.captured(1));
        } else if (auto w = window.match(sourceId); w.hasMatch()) {
            pipeline = settings_.display.arg(QStringLiteral("xid=") + w.captured(1));
        } else {
            throw std::runtime_error("getDisplayMedia: unknown desktop source");
        }
    }
    // Applies to every branch, the override included: a maxFrameRate of 15 appends " ! videorate
    // drop-only=true max-rate=15".
    if (auto rate = frameRateOf(video)) {
        pipeline += QStringLiteral(" ! videorate drop-only=true max-rate=%1").arg(*rate);
    }
    auto stream = std::make_shared<MediaStream>(newId());
    // The requested source id is stored in the capture source where camera tracks store "camera".
    stream->addTrack(std::make_shared<MediaStreamTrack>(newId(), QStringLiteral("video"), QStringLiteral("screen"),
                                                        CaptureSource{QStringLiteral("video"), sourceId, pipeline}));
    // Audio for a display stream is the microphone, added after the video track.
    if (wants(constraints.value(QStringLiteral("audio")))) {
        stream->addTrack(std::make_shared<MediaStreamTrack>(
            newId(), QStringLiteral("audio"), QStringLiteral("microphone"),
            CaptureSource{QStringLiteral("audio"), QStringLiteral("microphone"), microphoneSource()}));
    }
    return stream;
}

}  // namespace relvane
