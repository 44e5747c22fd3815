#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

#include "data/downloads/media_cache.h"

#include "ui/media_viewers/full_window_dialog.h"
#include "ui/media_viewers/media_viewer_services.h"

class LoadingSpinner;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

// The full-screen video player: a local file plays as it is; a remote video is first
// downloaded once into the private temporary folder ("video_cache_<SHA-256>.<ext>") and
// played from there, and only when that fails streamed. A failure shows "Could not load
// video." with a retry button; a remote video can be saved to the downloads folder.
class VideoPreview : public FullWindowDialog {
    Q_OBJECT
public:
    VideoPreview(QString url, std::optional<QString> localPath, MediaViewerServices services,
                 QWidget *context = nullptr);
    ~VideoPreview() override;

    bool isLoading() const { return loading_; }
    std::optional<QString> errorText() const { return error_; }
    QString cachedPath() const { return cachedPath_; }
    QMediaPlayer *player() const { return player_; }
    QToolButton *saveButton() const { return save_; }
    QToolButton *retryButton() const { return retry_; }
    QUrl playingSource() const { return source_; }

    static constexpr std::chrono::seconds kDownloadTimeout{300};

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> loadVideo();
    // Takes what it needs by value: the viewer may be closed and deleted while it waits.
    static QCoro::Task<QString> cachedDownload(MediaViewerServices services, QString url);
    void play(const QUrl &source);
    void setLoading(bool loading, std::optional<QString> error);
    void refresh();
    void layoutOverlays();
    void resizeEvent(QResizeEvent *event) override;

    QString url_;
    std::optional<QString> localPath_;
    MediaViewerServices services_;
    bool loading_ = true;
    std::optional<QString> error_;
    QString cachedPath_;
    MediaCache::Hold cachedHold_;  // the cache keeps the file while it is shown
    QUrl source_;
    quint64 generation_ = 0;

    QMediaPlayer *player_ = nullptr;
    QVideoWidget *video_ = nullptr;
    LoadingSpinner *spinner_ = nullptr;
    QWidget *errorBox_ = nullptr;
    QLabel *errorLabel_ = nullptr;
    QToolButton *retry_ = nullptr;
    QWidget *controls_ = nullptr;
    QToolButton *playPause_ = nullptr;
    QSlider *seek_ = nullptr;
    QLabel *time_ = nullptr;
    QWidget *bar_ = nullptr;
    QToolButton *save_ = nullptr;
};
