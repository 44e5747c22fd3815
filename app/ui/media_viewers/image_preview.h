#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "ui/media_viewers/full_window_dialog.h"
#include "ui/media_viewers/media_viewer_services.h"

class LoadingSpinner;
class QToolButton;
class ZoomableImageView;

// The full-screen image viewer: a black page, a transparent bar with a close button and,
// for a remote image, a save button; the body is a zoomable view of the local file or of
// the downloaded image.
class ImagePreview : public FullWindowDialog {
    Q_OBJECT
public:
    ImagePreview(QString url, std::optional<QString> localPath, MediaViewerServices services,
                 QWidget *context = nullptr);

    ZoomableImageView *view() const { return view_; }
    QToolButton *saveButton() const { return save_; }

private:
    QCoro::Task<void> load();
    void layoutOverlays();
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QString url_;
    std::optional<QString> localPath_;
    MediaViewerServices services_;
    ZoomableImageView *view_ = nullptr;
    LoadingSpinner *spinner_ = nullptr;
    QWidget *bar_ = nullptr;
    QToolButton *save_ = nullptr;
    QString downloaded_;
};
