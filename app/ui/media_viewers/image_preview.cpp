/*
 * Shows one image full window: a zoomable view fills the dialog, and a bar and a centred spinner
 * are raised above it. A local file goes to the view at once. Otherwise a detached coroutine
 * fetches the url, and the fetched path is kept so that saving copies it instead of fetching
 * again. The overlays are laid out again on every resize.
 */
#include "ui/media_viewers/image_preview.h"

#include <QResizeEvent>
#include <QToolButton>

#include "core/detached.h"
#include "data/downloads/media_downloader.h"
#include "ui/loading/desktop_loading_screen.h"
#include "ui/media_viewers/media_save.h"
#include "ui/media_viewers/viewer_bar.h"
#include "ui/media_viewers/zoomable_image_view.h"

ImagePreview::ImagePreview(QString url, std::optional<QString> localPath, MediaViewerServices services,
                           QWidget *context)
    : FullWindowDialog(context),
      url_(std::move(url)),
      localPath_(std::move(localPath)),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("imagePreview"));
    view_ = new ZoomableImageView(this);
    spinner_ = new LoadingSpinner(this);
    spinner_->setColour(Qt::white);
    spinner_->setFixedSize(40, 40);
    spinner_->hide();
    // The bar offers saving only when there is no local file.
    auto *bar = new ViewerBar(!localPath_.has_value(), this);
    bar_ = bar;
    save_ = bar->saveButton();
    connect(bar, &ViewerBar::closeRequested, this, &QDialog::reject);
    connect(bar, &ViewerBar::saveRequested, this, [this] {
        Detached::run(saveMediaToDownloads(this, services_, url_, downloaded_, QStringLiteral(".jpg")),
                      QStringLiteral("Image save"));
    });
    layoutOverlays();
    Detached::run(load(), QStringLiteral("Image preview"));
}

void ImagePreview::showEvent(QShowEvent *event) {
    FullWindowDialog::showEvent(event);
    view_->setFocus();  // the keys zoom and pan at once
}

QCoro::Task<void> ImagePreview::load() {
    if (localPath_) {
        view_->setFile(*localPath_);
        co_return;
    }
    // The dialog may be closed and deleted while the download waits, so the guard is checked
    // before any member is touched again.
    QPointer<ImagePreview> self(this);
    spinner_->show();
    QString path;
    try {
        path = co_await services_.download().fetch(url_, QString());
    } catch (const std::exception &) {
        // Any fetch error leaves the path empty, which is shown as a broken image below.
        path.clear();
    }
    if (!self) {
        co_return;
    }
    spinner_->hide();
    downloaded_ = path;
    if (path.isEmpty()) {
        view_->setImage(QImage());  // the broken-image icon
    } else {
        view_->setFile(path);
    }
}

void ImagePreview::layoutOverlays() {
    view_->setGeometry(rect());
    bar_->setGeometry(0, 0, width(), 56);
    bar_->raise();
    // Centred from the dialog's current size, which is why it runs again on each resize.
    spinner_->move(width() / 2 - spinner_->width() / 2, height() / 2 - spinner_->height() / 2);
    spinner_->raise();
}

void ImagePreview::resizeEvent(QResizeEvent *event) {
    FullWindowDialog::resizeEvent(event);
    layoutOverlays();
}
