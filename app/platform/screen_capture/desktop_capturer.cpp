/*
 * Lists the screens and X11 windows that can be shared, makes thumbnails, and turns a picked
 * source id into a GStreamer ximagesrc description or a SharedSource. Ids are strings,
 * "screen:<index>" or "window:<xid>", parsed back by screenIndexOf and windowIdOf. getSources
 * records what it finds in known_. updateSources enumerates again and compares against known_ to
 * emit added, changed and removed notices, so it only reports changes relative to an earlier call.
 * All window data and pixel grabs go through the owned X11WindowList.
 */
#include "platform/screen_capture/desktop_capturer.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include "platform/screen_capture/x11_window_list.h"

DesktopCapturer::DesktopCapturer(QObject *parent) : QObject(parent), windows_(std::make_unique<X11WindowList>()) {}

DesktopCapturer::~DesktopCapturer() = default;

DesktopCapturer &DesktopCapturer::instance() {
    // Allocated once and never deleted, so the instance lives until the process exits.
    static auto *capturer = new DesktopCapturer();
    return *capturer;
}

std::optional<int> DesktopCapturer::screenIndexOf(const QString &sourceId) {
    // One to three digits: "screen:2" gives 2, while "screen:-1" or "screen:1234" give nothing.
    static const QRegularExpression screen(QStringLiteral("^screen:(\\d{1,3})$"));
    const auto m = screen.match(sourceId);
    return m.hasMatch() ? std::optional(m.captured(1).toInt()) : std::nullopt;
}

std::optional<quint64> DesktopCapturer::windowIdOf(const QString &sourceId) {
    static const QRegularExpression window(QStringLiteral("^window:(\\d{1,12})$"));
    const auto m = window.match(sourceId);
    return m.hasMatch() ? std::optional(m.captured(1).toULongLong()) : std::nullopt;
}

namespace {

// A screen's place on the X root window: Qt's geometry is in device-independent pixels.
QRect rootGeometry(const QScreen *screen) {
    // For example, a ratio of 2 turns (1920, 0, 1920x1080) into (3840, 0, 3840x2160).
    const qreal ratio = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    return QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio), qRound(g.height() * ratio));
}

}  // namespace

QList<DesktopCapturer::Source> DesktopCapturer::enumerate(SourceType type, bool withThumbnails) const {
    QList<Source> out;
    if (type == SourceType::Screen) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (qsizetype i = 0; i < screens.size(); ++i) {
            Source s;
            // A screen's id is its position in QGuiApplication::screens(), so it refers to a
            // different screen if that list changes order.
            s.id = QStringLiteral("screen:%1").arg(i);
            s.name = screens.size() == 1 ? QStringLiteral("Entire screen") : QStringLiteral("Screen %1").arg(i + 1);
            s.type = SourceType::Screen;
            s.geometry = rootGeometry(screens[i]);
            out.append(s);
        }
    } else {
        // Uses the list's default, which leaves out this process's own windows.
        for (const X11WindowList::Window &w : windows_->windows()) {
            out.append({QStringLiteral("window:%1").arg(w.id), w.name, SourceType::Window, w.geometry, {}});
        }
    }
    if (withThumbnails) {
        for (Source &s : out) {
            s.thumbnail = thumbnailOf(s);
        }
    }
    return out;
}

QImage DesktopCapturer::thumbnailOf(const Source &source) const {
    if (source.type == SourceType::Screen) {
        return windows_->grabRoot(source.geometry, kThumbnailSize);
    }
    const std::optional<quint64> id = windowIdOf(source.id);
    return id ? windows_->grab(*id, kThumbnailSize) : QImage();
}

QCoro::Task<QList<DesktopCapturer::Source>> DesktopCapturer::getSources(QList<SourceType> types) {
    QList<Source> out;
    for (SourceType type : types) {
        const QList<Source> found = enumerate(type, true);
        for (const Source &s : found) {
            // A later entry with the same id replaces the earlier one.
            known_.insert(s.id, s);
        }
        out.append(found);
    }
    co_return out;
}

void DesktopCapturer::updateSources(QList<SourceType> types) {
    for (SourceType type : types) {
        const QList<Source> found = enumerate(type, true);
        QSet<QString> seen;
        for (const Source &s : found) {
            seen.insert(s.id);
            const auto it = known_.constFind(s.id);
            if (it == known_.constEnd()) {
                known_.insert(s.id, s);
                Q_EMIT sourceAdded(s);
            } else if (!(*it == s)) {
                known_.insert(s.id, s);
                Q_EMIT sourceChanged(s);
            }
        }
        // Walks a copy, because entries are removed from known_ inside the loop.
        const QList<Source> before = known_.values();
        for (const Source &s : before) {
            // Only sources of the type being refreshed can be removed, so refreshing windows never
            // drops screens.
            if (s.type == type && !seen.contains(s.id)) {
                known_.remove(s.id);
                Q_EMIT sourceRemoved(s);
            }
        }
    }
}

std::optional<QString> DesktopCapturer::pipelineFor(const QString &sourceId) const {
    if (const std::optional<int> index = screenIndexOf(sourceId)) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        // Stops an index that matched the pattern but names no current screen, for example
        // "screen:5" with two screens.
        if (*index < 0 || *index >= screens.size()) {
            return std::nullopt;
        }
        const QRect r = rootGeometry(screens[*index]);
        // ximagesrc's end coordinates are inclusive.
        return QStringLiteral("ximagesrc startx=%1 starty=%2 endx=%3 endy=%4 use-damage=false show-pointer=true")
            .arg(r.left())
            .arg(r.top())
            .arg(r.right())
            .arg(r.bottom());
    }
    if (const std::optional<quint64> id = windowIdOf(sourceId)) {
        // An empty geometry is what X11WindowList returns for a window that is gone.
        if (windows_->geometry(*id).isEmpty()) {
            return std::nullopt;
        }
        // Captured by id, the window is followed wherever it moves.
        return QStringLiteral("ximagesrc xid=%1 use-damage=false show-pointer=true").arg(*id);
    }
    return std::nullopt;
}

std::optional<SharedSource> DesktopCapturer::describe(const relvane::DesktopSource &source) const {
    if (const std::optional<int> index = screenIndexOf(source.id)) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (*index >= screens.size()) {
            return std::nullopt;
        }
        SharedSource shared;
        shared.kind = SharedSource::Kind::Screen;
        shared.screenRegion = rootGeometry(screens[*index]);
        return shared;
    }
    // Unlike pipelineFor, a window id is accepted here without checking that the window still
    // exists.
    if (const std::optional<quint64> id = windowIdOf(source.id)) {
        SharedSource shared;
        shared.kind = SharedSource::Kind::Window;
        shared.windowId = *id;
        return shared;
    }
    return std::nullopt;
}
