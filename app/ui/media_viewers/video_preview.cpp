/*
 * Builds the full-screen video dialog and decides where its video comes from. The constructor
 * creates the hidden video surface, spinner, error box with retry, control strip and top bar, then
 * starts `loadVideo` detached. `loadVideo` plays a local path as it is; otherwise it awaits
 * `cachedDownload`, holds and plays the cached file, and when that fails shows the error and
 * streams the address if it is fetchable. `play` replaces the player and routes its status, error
 * and timing signals into `setLoading` and the controls, while `refresh` derives every overlay's
 * visibility from `loading_`, `error_` and `player_`. A generation counter makes a run superseded
 * by a retry stop after its await.
 */
#include "ui/media_viewers/video_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QResizeEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "core/detached.h"
#include "data/downloads/media_downloader.h"
#include "data/downloads/video_cache_name.h"
#include "engine/debug_print.h"
#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "ui/common/video_player.h"
#include "ui/loading/desktop_loading_screen.h"
#include "ui/media_viewers/media_save.h"
#include "ui/media_viewers/viewer_bar.h"

namespace {

const QString kCouldNotLoad = QStringLiteral("Could not load video.");

// Minutes are not capped at 59: 75500 ms gives 75 s, "01:15", and 3723000 ms gives "62:03".
QString clock(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

VideoPreview::VideoPreview(QString url, std::optional<QString> localPath, MediaViewerServices services,
                           QWidget *context)
    : FullWindowDialog(context),
      url_(std::move(url)),
      localPath_(std::move(localPath)),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("videoPreview"));
    // Stays hidden until `refresh` finds a player that is neither loading nor failed.
    video_ = new QVideoWidget(this);
    video_->setObjectName(QStringLiteral("videoSurface"));
    video_->hide();

    spinner_ = new LoadingSpinner(this);
    spinner_->setColour(Qt::white);
    spinner_->setFixedSize(40, 40);

    errorBox_ = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(errorBox_);
    errorLayout->setSpacing(12);
    auto *errorIcon = new QLabel(errorBox_);
    errorIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("error_outline"), 48, Qt::white));
    errorIcon->setAlignment(Qt::AlignCenter);
    errorLabel_ = new QLabel(errorBox_);
    errorLabel_->setObjectName(QStringLiteral("videoErrorText"));
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); font-size: 15px;"));
    retry_ = new QToolButton(errorBox_);
    retry_->setObjectName(QStringLiteral("videoRetryButton"));
    retry_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    retry_->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), QColor(Qt::white)));
    retry_->setText(t(this, QStringLiteral("retry")));
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setStyleSheet(
        QStringLiteral("QToolButton { color: white; border: none; padding: 6px 12px; }"
                       "QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,30);"
                       " border-radius: 6px; }"));
    // Each retry starts a new generation, so an earlier run still waiting on its download throws
    // its result away.
    connect(retry_, &QToolButton::clicked, this, [this] { Detached::run(loadVideo(), QStringLiteral("Video")); });
    errorLayout->addWidget(errorIcon);
    errorLayout->addWidget(errorLabel_);
    errorLayout->addWidget(retry_, 0, Qt::AlignHCenter);
    errorBox_->hide();

    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("videoControls"));
    controls_->setStyleSheet(
        QStringLiteral("#videoControls { background: rgba(0,0,0,140); }"
                       "QLabel { color: white; }"));
    auto *controlsLayout = new QHBoxLayout(controls_);
    controlsLayout->setContentsMargins(12, 6, 16, 6);
    playPause_ = ViewerBar::whiteIconButton(QStringLiteral("play_arrow"), QStringLiteral("videoPlayPause"), controls_);
    seek_ = new QSlider(Qt::Horizontal, controls_);
    seek_->setObjectName(QStringLiteral("videoSeek"));
    time_ = new QLabel(QStringLiteral("00:00 / 00:00"), controls_);
    controlsLayout->addWidget(playPause_);
    controlsLayout->addWidget(seek_, 1);
    controlsLayout->addWidget(time_);
    controls_->hide();
    // Does nothing until `play` has created a player; otherwise it flips between pause and play by
    // the current state.
    connect(playPause_, &QToolButton::clicked, this, [this] {
        if (player_) {
            player_->playbackState() == QMediaPlayer::PlayingState ? player_->pause() : player_->play();
        }
    });
    // Only a user drag emits `sliderMoved`, so the `setValue` calls from `positionChanged` never
    // feed back into `setPosition`.
    connect(seek_, &QSlider::sliderMoved, this, [this](int position) {
        if (player_) {
            player_->setPosition(position);
        }
    });

    // A save button exists only for a remote video. Saving passes `cachedPath_`, which stays empty
    // until a download has finished.
    auto *bar = new ViewerBar(!localPath_.has_value(), this);
    bar_ = bar;
    save_ = bar->saveButton();
    connect(bar, &ViewerBar::closeRequested, this, &QDialog::reject);
    connect(bar, &ViewerBar::saveRequested, this, [this] {
        Detached::run(saveMediaToDownloads(this, services_, url_, cachedPath_, QStringLiteral(".mp4")),
                      QStringLiteral("Video save"));
    });
    // `loading_` starts true, so the first `refresh` shows only the spinner and the bar.
    layoutOverlays();
    refresh();
    Detached::run(loadVideo(), QStringLiteral("Video"));
}

// Moving the generation on makes any run that is still suspended drop out when it resumes.
VideoPreview::~VideoPreview() {
    ++generation_;
    VideoPlayer::dispose(player_, this);
}

QCoro::Task<void> VideoPreview::loadVideo() {
    // The run keeps its own generation and a guarded pointer because the dialog can be retried or
    // deleted while the download is awaited.
    const quint64 generation = ++generation_;
    QPointer<VideoPreview> self(this);
    // Clears an earlier error, so a retry shows the spinner again.
    setLoading(true, std::nullopt);
    // A local file needs no download and no generation check.
    if (localPath_) {
        play(QUrl::fromLocalFile(*localPath_));
        co_return;
    }
    QString path;
    // A failed download is only logged; `path` stays empty, and the code below treats that as a
    // failure.
    try {
        path = co_await cachedDownload(services_, url_);
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("VideoPreview: download fallback failed – ") + QString::fromUtf8(error.what()));
    }
    // Stops when the dialog is gone or a newer `loadVideo` has started since this one.
    if (!self || generation != generation_) {
        co_return;
    }
    if (!path.isEmpty()) {
        cachedPath_ = path;
        // Replacing the hold keeps the cache from dropping the file while this dialog shows it.
        cachedHold_ = services_.download().cache().hold(path);
        play(QUrl::fromLocalFile(path));
        co_return;
    }
    // The error is shown before streaming is tried; if the stream reaches `LoadedMedia`, the
    // handler in `play` clears it again.
    setLoading(false, kCouldNotLoad);
    // Only addresses `MediaDownloader::isFetchable` accepts are streamed; any other address keeps
    // the error.
    if (!MediaDownloader::isFetchable(url_)) {
        debugPrint(QStringLiteral("VideoPreview: network playback failed – not an http or https address"));
        co_return;
    }
    play(QUrl(url_));
}

// The content type is probed first so the cache file name can carry it. The limits are a 300 s
// receive timeout, the video user agent and at most 2 GiB (2147483648 bytes). A fetch failure is
// logged and rethrown as a `DownloadError` with one fixed message, which `loadVideo` catches.
QCoro::Task<QString> VideoPreview::cachedDownload(MediaViewerServices services, QString url) {
    MediaDownloader &downloader = services.download();
    const QString contentType = co_await downloader.probeContentType(url, VideoCacheName::userAgent());
    DownloadLimits limits;
    limits.receiveTimeout = kDownloadTimeout;
    limits.userAgent = VideoCacheName::userAgent();
    limits.maxBytes = 2LL * 1024 * 1024 * 1024;
    QString path;
    try {
        path = co_await downloader.fetch(url, VideoCacheName::fileName(url, contentType), limits);
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("VideoPreview: download failed – ") + QString::fromUtf8(error.what()));
        throw DownloadError("Downloaded video file is empty or missing.");
    }
    co_return path;
}

void VideoPreview::play(const QUrl &source) {
    // Disposing the old player first leaves one player wired to this dialog; `streaming` only
    // picks the wording of the log lines.
    VideoPlayer::dispose(player_, this);
    source_ = source;
    player_ = VideoPlayer::create(this, video_);
    const bool streaming = !source.isLocalFile();
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this, streaming](QMediaPlayer::MediaStatus status) {
        // A loaded source clears both the spinner and any error, then starts playing. Invalid
        // media and a player error both end in the same message.
        if (status == QMediaPlayer::LoadedMedia) {
            setLoading(false, std::nullopt);  // a stream that plays clears the earlier failure
            player_->play();
        } else if (status == QMediaPlayer::InvalidMedia) {
            debugPrint(streaming ? QStringLiteral("VideoPreview: network playback failed – invalid media")
                                 : QStringLiteral("VideoPreview: controller init failed – invalid media"));
            setLoading(false, kCouldNotLoad);
        }
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this, streaming](QMediaPlayer::Error, const QString &text) {
        debugPrint((streaming ? QStringLiteral("VideoPreview: network playback failed – ")
                              : QStringLiteral("VideoPreview: controller init failed – ")) +
                   text);
        setLoading(false, kCouldNotLoad);
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        playPause_->setIcon(MaterialIcons::icon(
            state == QMediaPlayer::PlayingState ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
            QColor(Qt::white)));
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // The slider range is the duration in milliseconds, so slider values and player positions
        // share one unit.
        seek_->setRange(0, int(duration));
        time_->setText(clock(player_->position()) + QStringLiteral(" / ") + clock(duration));
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user holds the slider its thumb is left alone, so it does not jump back under
        // the pointer; the time label still updates.
        if (!seek_->isSliderDown()) {
            seek_->setValue(int(position));
        }
        time_->setText(clock(position) + QStringLiteral(" / ") + clock(player_->duration()));
    });
    player_->setSource(source);
}

// Each state change relays out the overlays and tells observers through `stateChanged`.
void VideoPreview::setLoading(bool loading, std::optional<QString> error) {
    loading_ = loading;
    error_ = std::move(error);
    refresh();
    Q_EMIT stateChanged();
}

// The spinner shows only while loading without an error; video and controls need no loading, no
// error and a player. After a failed download and stream the error box alone shows; once a stream
// loads, video and controls replace it.
void VideoPreview::refresh() {
    spinner_->setVisible(loading_ && !error_);
    errorBox_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    const bool playing = !loading_ && !error_ && player_;
    video_->setVisible(playing);
    controls_->setVisible(playing);
    layoutOverlays();
}

void VideoPreview::layoutOverlays() {
    const int controlsHeight = 52;
    // The bar takes the top 56 px and the controls the bottom 52 px, with the video between. At
    // 800×600 the video is 492 px high at y 56 and the controls sit at y 548; the height is
    // clamped at 0 for tiny windows.
    video_->setGeometry(0, 56, width(), std::max(0, height() - 56 - controlsHeight));
    controls_->setGeometry(0, height() - controlsHeight, width(), controlsHeight);
    bar_->setGeometry(0, 0, width(), 56);
    spinner_->move(width() / 2 - spinner_->width() / 2, height() / 2 - spinner_->height() / 2);
    // Sized before centring, so a longer or shorter error text stays centred.
    errorBox_->adjustSize();
    errorBox_->move(width() / 2 - errorBox_->width() / 2, height() / 2 - errorBox_->height() / 2);
    // Raised last so the bar stays above the video surface and the other overlays.
    bar_->raise();
}

void VideoPreview::resizeEvent(QResizeEvent *event) {
    FullWindowDialog::resizeEvent(event);
    layoutOverlays();
}
