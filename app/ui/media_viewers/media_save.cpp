/*
 * Supplies the viewers' default services and the save routine. A save reuses the given local copy
 * when it is an existing file, else fetches the url. It then creates the downloads folder and
 * copies the file under a millisecond-timestamp name. Each outcome ends in one snack bar on the
 * context's host, shown only while the widget still lives.
 */
#include "ui/media_viewers/media_save.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include "data/downloads/media_downloader.h"
#include "localization/localizations.h"
#include "ui/common/snack_bar_host.h"

MediaViewerServices MediaViewerServices::defaults() {
    MediaViewerServices services;
    services.downloader = &MediaDownloader::instance();
    services.downloadsFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
    return services;
}

MediaDownloader &MediaViewerServices::download() const {
    // Falls back to the process-wide downloader when none was set, so default-constructed services
    // still download.
    return downloader ? *downloader : MediaDownloader::instance();
}

namespace {

void notify(const QPointer<QWidget> &context, const QString &message) {
    if (context) {
        if (SnackBarHost *host = SnackBarHost::of(context)) {
            host->showSnackBar(appSnackBar(message));
        }
    }
}

}  // namespace

QCoro::Task<void> saveMediaToDownloads(QWidget *context, MediaViewerServices services, QString url, QString localCopy,
                                       QString extension) {
    QPointer<QWidget> guard(context);
    // Read before any wait, while the context is known to live; the catch uses it after the widget
    // may be gone.
    const QString failed = t(context, QStringLiteral("downloadFailed"));
    const QString folder = services.downloadsFolder ? services.downloadsFolder() : QString();
    if (folder.isEmpty()) {
        notify(guard, t(context, QStringLiteral("storagePermissionDenied")));
        co_return;
    }
    try {
        QString source = localCopy;
        if (source.isEmpty() || !QFileInfo(source).isFile()) {
            source = co_await services.download().fetch(url, QString());
        }
        if (!QDir().mkpath(folder)) {
            throw DownloadError("no downloads folder");
        }
        const QString target = folder + u'/' + QString::number(QDateTime::currentMSecsSinceEpoch()) + extension;
        if (!QFile::copy(source, target)) {
            throw DownloadError("cannot copy");
        }
        // The success text is built only while the widget lives; notify drops the message
        // otherwise.
        notify(guard,
               guard ? t(guard, QStringLiteral("downloadedTo"), {{QStringLiteral("filePath"), target}}) : QString());
    } catch (const std::exception &) {
        notify(guard, failed);
    }
}
