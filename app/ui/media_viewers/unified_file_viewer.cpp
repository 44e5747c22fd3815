/*
 * Draws and handles the media attached to chat messages. Images and videos are drawn as rounded
 * cover thumbnails that open a full-window viewer. Documents and audio are drawn as a
 * badge-and-name card that opens the file or fetches it, and audio goes to the voice-note delegate
 * when there is one. Thumbnails live in a bounded cache keyed by path or url, filled by decodes on
 * the worker pool and settled back on the app thread, each settle asking for a repaint. Document
 * state is written back through the chat cubit, and one 80 ms timer keeps repaints coming while
 * any spinner is drawn.
 */
#include "ui/media_viewers/unified_file_viewer.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <optional>

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "data/downloads/media_downloader.h"
#include "data/logger/logger_repository.h"
#include "engine/pool_jobs.h"
#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/snack_bar_host.h"
#include "ui/emoji/whole_emoji.h"
#include "ui/media_viewers/image_preview.h"
#include "ui/media_viewers/video_preview.h"

namespace {

// At most this many thumbnails are cached; the earliest inserted are evicted first.
constexpr int kThumbLimit = 150;

// One document of one message: the key of its single automatic fetch.
QString documentKey(const GetChatMessagesItem &message, int index) {
    // For example, message id "abc" and index 2 give "abc#2".
    return message->id.text() + u'#' + QString::number(index);
}
constexpr int kDocumentHeight = 64;
// Large thumbnails are decoded to about the cover fill of this box, twice the media cell in each
// dimension.
const QSize kThumbBox(2 * UnifiedFileViewer::kMediaWidth, 2 * UnifiedFileViewer::kMediaHeight);

QString nonEmpty(const std::optional<QString> &text) {
    // An unset optional and an empty string are treated alike by every caller.
    return text.value_or(QString());
}

constexpr std::chrono::seconds kCouldNotOpenDuration{4};

// Shows the file in its folder, else says so on the bar host the offer was made on: the
// viewer, and the conversation screen it served, may be gone by the time the user clicks
// (another conversation was chosen), while the window's bar host stays.
QCoro::Task<void> showInFolderOrSaySo(DocumentOpener opener, QString path, QPointer<SnackBarHost> host) {
    // The opener is a copy held by this coroutine, so it outlives the viewer that made the offer.
    const bool shown = co_await opener.showInFolder(path);
    // Nothing is said when the folder was shown or when the bar host has been destroyed.
    if (shown || !host) {
        co_return;
    }
    SnackBarOptions options = appSnackBar(
        t(host, QStringLiteral("couldNotShowFolder"), {{QStringLiteral("folder"), QFileInfo(path).absolutePath()}}));
    options.duration = kCouldNotOpenDuration;
    host->showSnackBar(options);
}

}  // namespace

UnifiedFileViewer::UnifiedFileViewer(UnifiedFileViewerServices services, QWidget *host)
    : QObject(host), services_(std::move(services)), host_(host) {
    // Each tick while a spinner is on screen asks for one repaint.
    spinTimer_.setInterval(80);
    connect(&spinTimer_, &QTimer::timeout, this, [this] {
        // Runs while a paint showed a spinner; the next paint without one stops it.
        if (!spinning_) {
            spinTimer_.stop();
            return;
        }
        // Cleared here and set again by paintSpinner during the repaint; a tick that finds it
        // still false means no spinner was drawn since.
        spinning_ = false;
        Q_EMIT repaintNeeded();
    });
}

UnifiedFileViewer::~UnifiedFileViewer() = default;

QString UnifiedFileViewer::documentName(const GetChatMessagesItemMedia &media) {
    const QString local = nonEmpty(media.localPath);
    // The local file's name wins over the name the message carries: "/tmp/a/report.pdf" gives
    // "report.pdf".
    return local.isEmpty() ? media.name : QFileInfo(local).fileName();
}

QString UnifiedFileViewer::badgeText(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // Text after the last dot, upper-cased: "notes.tar.gz" gives "GZ", "README" gives "FILE", and
    // "archive." gives an empty badge.
    return dot < 0 ? QStringLiteral("FILE") : name.mid(dot + 1).toUpper();
}

QSize UnifiedFileViewer::sizeFor(const GetChatMessagesItemMedia &media, const GetChatMessagesItem &message, int index,
                                 int width) const {
    if (media.type == u"image" || media.type == u"video") {
        // Keeps the media cell's aspect ratio, shrunk when the width is narrower: a width of half
        // kMediaWidth gives half kMediaHeight, with integer division rounding down.
        const int w = std::min(kMediaWidth, width);
        return {w, kMediaHeight * w / kMediaWidth};
    }
    // Audio is sized by the voice-note delegate when one is set, otherwise as a document card.
    if (media.type == u"audio" && voiceNote_) {
        return voiceNote_->sizeFor(media, message, index, width);
    }
    if (media.type == u"audio" || media.type == u"document") {
        return {width, kDocumentHeight};
    }
    // Any other type gets a 40-pixel row for the unsupported-type text.
    return {width, 40};
}

void UnifiedFileViewer::paint(QPainter &painter, const QRect &rect, const GetChatMessagesItemMedia &media,
                              const GetChatMessagesItem &message, int index, bool isOwn,
                              const QColor &textColor) const {
    // While a document download runs, only the spinner is drawn, whatever the media type.
    if (media.isLoadingDownloadedFilePath) {
        paintSpinner(painter, rect, textColor);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (media.type == u"image") {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect), 8, 8);
        painter.setClipPath(clip);
        // The first lookup starts the decode or fetch, so painting is what triggers loading.
        const Thumb &thumb = thumbnail(nonEmpty(media.localPath), nonEmpty(media.url));
        if (thumb.state == ThumbState::ready) {
            paintCover(painter, rect, thumb.image);
        } else {
            QColor fill = textColor;
            fill.setAlphaF(0.08f);
            painter.fillRect(rect, fill);
            if (thumb.state == ThumbState::loading) {
                paintSpinner(painter, rect, textColor);
            } else {
                QColor icon = textColor;
                icon.setAlphaF(0.6f);
                MaterialIcons::paint(painter, QRectF(rect.center() - QPoint(24, 24), QSizeF(48, 48)),
                                     QStringLiteral("broken_image"), icon);
            }
        }
    } else if (media.type == u"video") {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect), 12, 12);
        painter.setClipPath(clip);
        const QString poster = nonEmpty(media.thumbnailUrl);
        // Without a poster url no thumbnail is looked up, and the dark fill is drawn instead.
        const Thumb *thumb = poster.isEmpty() ? nullptr : &thumbnail(QString(), poster);
        if (thumb && thumb->state == ThumbState::ready) {
            paintCover(painter, rect, thumb->image);
        } else {
            painter.fillRect(rect, QColor(0, 0, 0, 138));
        }
        MaterialIcons::paint(painter, QRectF(rect.center() - QPoint(24, 24), QSizeF(48, 48)),
                             QStringLiteral("play_circle_filled"), Qt::white);
    } else if (media.type == u"audio" && voiceNote_) {
        // The delegate gets the painter in its original state, so the save is undone before
        // handing over.
        painter.restore();
        voiceNote_->paint(painter, rect, media, message, index, isOwn, textColor);
        return;
    } else if (media.type == u"audio" || media.type == u"document") {
        paintDocument(painter, rect, media, textColor);
        const QString key = documentKey(message, index);
        // Only documents with a url, no downloaded path and no earlier attempt under this key are
        // fetched; audio is never fetched automatically.
        if (media.type == u"document" && !nonEmpty(media.url).isEmpty() && !media.downloadedFilePath &&
            !autoDownloads_.contains(key)) {
            // Fetched once after it is first shown, so that a tap opens it at once.
            autoDownloads_.insert(key);
            // Deferred to the event loop so that the fetch, which may update the chat's messages
            // before its first wait, starts after this paint returns. The message is captured by
            // value.
            QTimer::singleShot(0, this, [this, message, index] {
                Detached::run(const_cast<UnifiedFileViewer *>(this)->downloadDocument(message, index),
                              QStringLiteral("Document download"));
            });
        }
    } else {
        QFont font = painter.font();
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(textColor);
        painter.drawText(rect, Qt::AlignCenter, t(host_, QStringLiteral("unsupportedFileType")));
    }
    painter.restore();
}

void UnifiedFileViewer::paintCover(QPainter &painter, const QRect &rect, const QImage &image) const {
    // Cover fill scales the image to cover the rect and cuts out its centre. For example, a
    // 400x200 image in a 100x100 rect scales to 200x100, so sx = sy = 2 and the source rect is x
    // 100, y 0, 200 by 200.
    const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(rect.size()), Qt::KeepAspectRatioByExpanding);
    const qreal sx = image.width() / scaled.width();
    const qreal sy = image.height() / scaled.height();
    const QRectF source((scaled.width() - rect.width()) / 2 * sx, (scaled.height() - rect.height()) / 2 * sy,
                        rect.width() * sx, rect.height() * sy);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect), image, source);
}

void UnifiedFileViewer::paintSpinner(QPainter &painter, const QRect &rect, const QColor &color) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 3);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The angle grows one degree every 4 ms, so the spinner makes one turn every 1.44 seconds.
    const int angle = int((QDateTime::currentMSecsSinceEpoch() / 4) % 360);
    const QRectF circle(rect.center().x() - 12, rect.center().y() - 12, 24, 24);
    // Qt arc angles are in sixteenths of a degree; the decreasing start turns the 270-degree arc
    // clockwise as time passes.
    painter.drawArc(circle, -angle * 16, 270 * 16);
    painter.restore();
    // Drawing a spinner is what keeps the timer running.
    keepSpinning();
}

void UnifiedFileViewer::keepSpinning() const {
    spinning_ = true;
    // Starting an active QTimer restarts its interval, which repeated paints would keep
    // postponing.
    if (!spinTimer_.isActive()) {
        spinTimer_.start();
    }
}

void UnifiedFileViewer::paintDocument(QPainter &painter, const QRect &rect, const GetChatMessagesItemMedia &media,
                                      const QColor &) const {
    const AppTheme &theme = currentTheme(host_);
    const AppColorsExtension &colors = theme.appColors();
    const QRectF box = QRectF(rect).adjusted(5, 0, -5, 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.pageBackground);
    painter.drawRoundedRect(box, 12, 12);

    const QString name = documentName(media);
    const QString badge = badgeText(name);
    QFont badgeFont = painter.font();
    badgeFont.setPixelSize(12);
    badgeFont.setBold(true);
    // At most six characters are shown. The badge is the text width plus 8 pixels each side, but
    // never narrower than 40.
    const int badgeWidth = std::max(40, QFontMetrics(badgeFont).horizontalAdvance(badge.left(6)) + 16);
    const QRectF badgeRect(box.left() + 12, box.center().y() - 20, badgeWidth, 40);
    painter.setBrush(theme.colorScheme.primary);
    painter.drawRoundedRect(badgeRect, 8, 8);
    painter.setFont(badgeFont);
    painter.setPen(theme.colorScheme.onPrimary);
    painter.drawText(badgeRect, Qt::AlignCenter, badge.left(6));

    // The icon offers opening once a local or downloaded path is known, else downloading; whether
    // the file exists is not checked here.
    const bool known = !nonEmpty(media.localPath).isEmpty() || !nonEmpty(media.downloadedFilePath).isEmpty();
    const QRectF iconRect(box.right() - 12 - 32, box.center().y() - 16, 32, 32);
    MaterialIcons::paint(painter, iconRect, known ? QStringLiteral("open_in_new") : QStringLiteral("download"),
                         colors.textPrimary);

    QFont nameFont = painter.font();
    nameFont.setPixelSize(16);
    nameFont.setBold(false);
    painter.setFont(nameFont);
    painter.setPen(colors.textPrimary);
    // The name fills the space between the badge and the icon, with 12-pixel gaps on both sides.
    const QRectF nameRect(badgeRect.right() + 12, box.top(), iconRect.left() - 12 - badgeRect.right() - 12,
                          box.height());
    WholeEmoji::FittedText().draw(painter, nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);  // each emoji one picture
}

const UnifiedFileViewer::Thumb &UnifiedFileViewer::thumbnail(const QString &localPath, const QString &url) const {
    // The prefixes keep a path and a url with the same text apart. A non-empty local path wins
    // over the url.
    const QString key = localPath.isEmpty() ? QStringLiteral("u:") + url : QStringLiteral("f:") + localPath;
    auto found = thumbs_.find(key);
    if (found != thumbs_.end()) {
        return found.value();
    }
    // Evicts in insertion order until there is room. A cache hit does not move an entry, so this
    // is first in, first out.
    while (thumbs_.size() >= kThumbLimit && !thumbOrder_.isEmpty()) {
        thumbs_.remove(thumbOrder_.takeFirst());
    }
    // The entry exists before its load starts, so later paints find it and start no second load.
    Thumb &thumb = thumbs_[key];
    thumbOrder_.append(key);
    if (!localPath.isEmpty()) {
        decode(key, localPath);
    } else if (MediaDownloader::isFetchable(url)) {
        Detached::run(fetchThumbnail(key, url), QStringLiteral("Thumbnail"));
    } else {
        thumb.state = ThumbState::failed;
    }
    // The reference points into the hash and stays valid only until the hash next changes, so
    // callers use it at once.
    return thumbs_[key];
}

QCoro::Task<void> UnifiedFileViewer::fetchThumbnail(QString key, QString url) const {
    // The viewer may be destroyed during the fetch; the guard is checked before settle or decode.
    QPointer<UnifiedFileViewer> self(const_cast<UnifiedFileViewer *>(this));
    QString path;
    try {
        path = co_await services_.media.download().fetch(url, QString());
    } catch (const std::exception &) {
        path.clear();
    }
    if (!self) {
        co_return;
    }
    if (path.isEmpty()) {
        // A failed fetch settles the entry as failed, so it shows the broken-image icon and is not
        // retried while cached.
        settle(key, QImage());
    } else {
        decode(key, path);
    }
}

void UnifiedFileViewer::decode(const QString &key, const QString &path) const {
    // The job runs on a worker thread holding only copies and a guard; the cache is touched only
    // back on the app thread, and only while the guard holds.
    QPointer<UnifiedFileViewer> self(const_cast<UnifiedFileViewer *>(this));
    engine::runOnPool([self, key, path] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Large images are read at a reduced size that covers kThumbBox. For example, with a 600
        // by 400 box, a 3000 by 1000 image is read at 1200 by 400. Smaller images are read at full
        // size.
        if (full.isValid() && (full.width() > kThumbBox.width() || full.height() > kThumbBox.height())) {
            reader.setScaledSize(full.scaled(kThumbBox, Qt::KeepAspectRatioByExpanding));
        }
        QImage image = reader.read();
        engine::runOnAppThread([self, key, image] {
            if (self) {
                self->settle(key, image);
            }
        });
    });
}

void UnifiedFileViewer::settle(const QString &key, QImage image) const {
    auto found = thumbs_.find(key);
    if (found == thumbs_.end()) {
        return;  // evicted meanwhile
    }
    // A null image, from a failed fetch or an unreadable file, marks the entry failed.
    found->state = image.isNull() ? ThumbState::failed : ThumbState::ready;
    found->image = std::move(image);
    Q_EMIT const_cast<UnifiedFileViewer *>(this)->repaintNeeded();
}

bool UnifiedFileViewer::click(const QPoint &pos, const QRect &rect, const GetChatMessagesItemMedia &media,
                              const GetChatMessagesItem &message, int index) const {
    auto *self = const_cast<UnifiedFileViewer *>(this);
    // Each click makes a new viewer. It sits on the host's window and deletes itself on close.
    if (media.type == u"image" || media.type == u"video") {
        const QString url = nonEmpty(media.url);
        // An empty local path counts as none, so the viewer downloads the url.
        const std::optional<QString> local =
            nonEmpty(media.localPath).isEmpty() ? std::nullopt : std::optional<QString>(*media.localPath);
        FullWindowDialog *viewer = nullptr;
        if (media.type == u"image") {
            viewer = new ImagePreview(url, local, services_.media, host_);
        } else {
            viewer = new VideoPreview(url, local, services_.media, host_);
        }
        // open() returns at once without a nested event loop; viewerOpened hands the dialog to
        // listeners.
        viewer->open();
        Q_EMIT self->viewerOpened(viewer);
        return true;
    }
    if (media.type == u"audio" && voiceNote_) {
        return voiceNote_->click(pos, rect, media, message, index);
    }
    if (media.type == u"audio" || media.type == u"document") {
        // The click is taken at once, though the open or download finishes later.
        Detached::run(self->openOrDownload(message, index), QStringLiteral("Open document"));
        return true;
    }
    return false;
}

bool UnifiedFileViewer::beginDrag(const QPoint &pos, const QRect &rect, const GetChatMessagesItemMedia &media,
                                  const GetChatMessagesItem &message, int index) const {
    // Only audio with a delegate can start a drag. Moves and the drag's end go to the delegate
    // whenever one is set.
    return media.type == u"audio" && voiceNote_ && voiceNote_->beginDrag(pos, rect, media, message, index);
}

void UnifiedFileViewer::dragTo(const QPoint &pos) const {
    if (voiceNote_) {
        voiceNote_->dragTo(pos);
    }
}

void UnifiedFileViewer::endDrag(const QPoint &pos) const {
    if (voiceNote_) {
        voiceNote_->endDrag(pos);
    }
}

void UnifiedFileViewer::update(const GetChatMessagesItem &message, int index,
                               const std::function<void(GetChatMessagesItemMedia &)> &change) const {
    // Without a chat cubit, changes are dropped, so the loading flag and the downloaded path never
    // change.
    if (!services_.chat) {
        return;
    }
    // The change is captured by reference, so it has to be applied before this call returns.
    services_.chat->updateMessageMedia(
        index,
        [&change](const GetChatMessagesItemMedia &media) {
            GetChatMessagesItemMedia next = media;
            change(next);
            return next;
        },
        message->id);
}

QCoro::Task<void> UnifiedFileViewer::openOrDownload(GetChatMessagesItem message, int index) {
    QPointer<UnifiedFileViewer> self(this);
    // The record as the chat holds it now.
    GetChatMessagesItemMedia live;
    // The message passed in may be a copy from paint time; the record the selected conversation
    // holds now is preferred when it is found there.
    const std::optional<GetChatMessagesItem> current =
        services_.chat ? services_.chat->state().selectedConversationMessages.findById(message->id) : std::nullopt;
    const GetChatMessagesItem &source = current ? *current : message;
    if (!source->media || index < 0 || index >= source->media->size()) {
        co_return;
    }
    live = source->media->at(index);
    const QString local = nonEmpty(live.localPath);
    const QString downloaded = nonEmpty(live.downloadedFilePath);
    QString opening;  // the file handed to the desktop, if any
    DocumentOpener::Outcome outcome = DocumentOpener::Outcome::opened;
    std::optional<QString> failure;
    try {
        // The local path is preferred over the downloaded one, and each is used only if it is an
        // existing file. When neither is, the document is downloaded instead.
        if (!local.isEmpty() && QFileInfo(local).isFile()) {
            opening = local;
        } else if (!downloaded.isEmpty() && QFileInfo(downloaded).isFile()) {
            opening = downloaded;
        }
        if (!opening.isEmpty()) {
            // A thrown error and the opener's refusal both end in the snack bar below.
            outcome = co_await services_.opener.open(opening);
        } else {
            // Downloading does not open the file; a further click opens it once the path is
            // recorded.
            co_await downloadDocument(source, index);
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The viewer may be gone after the wait; the snack bar needs its host and services.
    if (!self) {
        co_return;
    }
    // An open the desktop refused says so as an open that failed does, and offers the
    // file's folder instead.
    if (failure) {
        // The folder is offered only when a file was being opened; an error without one passes an
        // empty path.
        showCouldNotOpen(*failure, opening);
    } else if (outcome == DocumentOpener::Outcome::notOpened) {
        showCouldNotOpen(DocumentOpener::noApplicationReason(), opening);
    } else if (outcome == DocumentOpener::Outcome::folderNotShown) {
        // No folder is offered when the folder itself could not be shown.
        showCouldNotOpen(DocumentOpener::folderNotShownReason(opening), QString());
    }
}

QCoro::Task<void> UnifiedFileViewer::downloadDocument(GetChatMessagesItem message, int index) {
    // Counts as the one fetch after first showing: a later paint must not start another
    // (it would turn the spinner back on after this one ended).
    autoDownloads_.insert(documentKey(message, index));
    QPointer<UnifiedFileViewer> self(this);
    const std::optional<GetChatMessagesItem> current =
        services_.chat ? services_.chat->state().selectedConversationMessages.findById(message->id) : std::nullopt;
    const GetChatMessagesItem &source = current ? *current : message;
    if (!source->media || index < 0 || index >= source->media->size()) {
        co_return;
    }
    const GetChatMessagesItemMedia media = source->media->at(index);
    const QString url = nonEmpty(media.url);
    if (url.isEmpty()) {
        co_return;
    }
    MediaDownloader &downloader = services_.media.download();
    LoggerRepository *logger = services_.logger;
    // This is the path the downloader would write for this url and name; a non-empty file there
    // counts as a finished download, with no fetch.
    const QString target = downloader.targetPath(url, media.name);
    const QFileInfo existing(target);
    if (existing.isFile() && existing.size() > 0) {
        if (logger) {
            logger->debug(QStringLiteral("Document already exists at: ") + target);
        }
        update(source, index, [&](GetChatMessagesItemMedia &m) { m.downloadedFilePath = target; });
        co_return;
    }
    // Paint draws this flag as a spinner. Each outcome below clears it, but only while the viewer
    // still exists.
    update(source, index, [](GetChatMessagesItemMedia &m) { m.isLoadingDownloadedFilePath = true; });
    QString path;
    QString failure;
    try {
        DownloadLimits limits;
        limits.receiveTimeout = std::chrono::seconds(30);
        path = co_await downloader.fetch(url, media.name, limits);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Nothing below runs once the viewer is gone, since update needs its services.
    if (!self) {
        co_return;
    }
    if (failure.isEmpty()) {
        if (logger) {
            logger->debug(QStringLiteral("Document downloaded to: ") + path);
        }
        update(source, index, [&](GetChatMessagesItemMedia &m) {
            m.downloadedFilePath = path;
            m.isLoadingDownloadedFilePath = false;
        });
    } else {
        if (logger) {
            logger->error(QStringLiteral("Document download failed: ") + failure);
        }
        // A failure only clears the flag: no path is recorded, and the key stays in
        // autoDownloads_, so no later paint retries the download, though a click does.
        update(source, index, [](GetChatMessagesItemMedia &m) { m.isLoadingDownloadedFilePath = false; });
    }
}

void UnifiedFileViewer::showCouldNotOpen(const QString &error, const QString &path) const {
    // Nothing is shown when the host widget has no bar host.
    SnackBarHost *host = SnackBarHost::of(host_);
    if (host == nullptr) {
        return;
    }
    SnackBarOptions options =
        appSnackBar(t(host_, QStringLiteral("couldNotOpenFile"), {{QStringLiteral("error"), error}}));
    options.duration = kCouldNotOpenDuration;
    // The folder action is offered only with a path and with a file-manager action set in the
    // opener.
    if (!path.isEmpty() && services_.opener.showInFileManager) {
        options.actionLabel = t(host_, QStringLiteral("showInFolder"));
        // The bar outlives the viewer: it keeps its own copy of the opener and a guarded host.
        options.onAction = [opener = services_.opener, path, host = QPointer<SnackBarHost>(host)] {
            Detached::run(showInFolderOrSaySo(opener, path, host), QStringLiteral("Show in folder"));
        };
    }
    host->showSnackBar(options);
}
