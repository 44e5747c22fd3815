#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "blocs/voip/voip_ports.h"
#include "relvane/webrtc/media.h"

class X11WindowList;

// What can be shared on this desktop: the screens (QScreen, with their place on the X root
// window) and the application windows, their thumbnails, and the capture of one of them as
// a GStreamer source for the gateway client. One shared instance; on the UI thread.
class DesktopCapturer : public QObject {
    Q_OBJECT
public:
    enum class SourceType { Screen, Window };

    struct Source {
        QString id;  // "screen:<index>" or "window:<X11 window id>"
        QString name;
        SourceType type = SourceType::Screen;
        QRect geometry;    // on the root window
        QImage thumbnail;  // null until one was made
        bool operator==(const Source &) const = default;
    };

    static constexpr QSize kThumbnailSize{320, 200};

    explicit DesktopCapturer(QObject *parent = nullptr);
    ~DesktopCapturer() override;
    static DesktopCapturer &instance();

    // The current sources of these types, with thumbnails.
    virtual QCoro::Task<QList<Source>> getSources(QList<SourceType> types);
    // Enumerates again: additions, removals and changed thumbnails or names arrive as notices.
    virtual void updateSources(QList<SourceType> types);

    // The GStreamer source description that captures `sourceId` (numbers only), or nothing
    // for an id that names no current screen or window.
    std::optional<QString> pipelineFor(const QString &sourceId) const;
    // What the share of a picked source shows, for mapping the agent's coordinates.
    std::optional<SharedSource> describe(const relvane::DesktopSource &source) const;

    static std::optional<int> screenIndexOf(const QString &sourceId);
    static std::optional<quint64> windowIdOf(const QString &sourceId);

Q_SIGNALS:
    void sourceAdded(const DesktopCapturer::Source &source);
    void sourceRemoved(const DesktopCapturer::Source &source);
    void sourceChanged(const DesktopCapturer::Source &source);  // name or thumbnail

private:
    QList<Source> enumerate(SourceType type, bool withThumbnails) const;
    QImage thumbnailOf(const Source &source) const;

    std::unique_ptr<X11WindowList> windows_;
    QMap<QString, Source> known_;
};

Q_DECLARE_METATYPE(DesktopCapturer::Source)
