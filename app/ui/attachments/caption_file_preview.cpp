#include "ui/attachments/caption_file_preview.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVideoWidget>

#include "blocs/chat/resolve_file_type.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/attachments/media_caption_screen.h"
#include "ui/common/video_player.h"
#include "ui/emoji/whole_emoji.h"
#include "ui/loading/desktop_loading_screen.h"
#include "ui/media_viewers/zoomable_image_view.h"

// A black circle at 45 % with a play icon, shown over a paused video.
class PlayBadge : public QWidget {
public:
    explicit PlayBadge(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(76, 76);
        effect_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect_);
        fade_ = new QPropertyAnimation(effect_, "opacity", this);
        fade_->setDuration(200);
    }
    void setShown(bool shown) {
        fade_->stop();
        fade_->setStartValue(effect_->opacity());
        fade_->setEndValue(shown ? 1.0 : 0.0);
        fade_->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 115));
        painter.drawEllipse(rect());
        MaterialIcons::paint(painter, QRectF(14, 14, 48, 48), QStringLiteral("play_arrow"), Qt::white);
    }

private:
    QGraphicsOpacityEffect *effect_ = nullptr;
    QPropertyAnimation *fade_ = nullptr;
};

CaptionFilePreview::Kind CaptionFilePreview::kindOf(const QString &path) {
    const QString type = mimeTypeForPath(path);
    if (type.startsWith(u"image/")) {
        return Kind::image;
    }
    if (type.startsWith(u"video/")) {
        return Kind::video;
    }
    if (type.startsWith(u"audio/")) {
        return Kind::audio;
    }
    return Kind::other;
}

CaptionFilePreview::CaptionFilePreview(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("captionFilePreview"));
    image_ = new ZoomableImageView(this);
    image_->hide();
    video_ = new QVideoWidget(this);
    video_->setObjectName(QStringLiteral("captionVideo"));
    video_->installEventFilter(this);
    video_->hide();
    badge_ = new PlayBadge(this);
    badge_->hide();
    auto *spinner = new LoadingSpinner(this);
    spinner->setColour(Qt::white);
    spinner->setFixedSize(36, 36);
    spinner->hide();
    videoSpinner_ = spinner;
}

CaptionFilePreview::~CaptionFilePreview() {
    VideoPlayer::dispose(player_, this);
}

void CaptionFilePreview::setFile(const PickedFile &file) {
    if (file == file_ && kind_ != Kind::none) {
        return;
    }
    VideoPlayer::dispose(player_, this);
    file_ = file;
    kind_ = kindOf(file.path);
    image_->setVisible(kind_ == Kind::image);
    video_->setVisible(false);
    badge_->hide();
    videoSpinner_->setVisible(kind_ == Kind::video);
    if (kind_ == Kind::image) {
        image_->setGeometry(rect());
        image_->setFile(file.path);
    } else {
        image_->clear();
    }
    if (kind_ == Kind::video) {
        player_ = VideoPlayer::create(this, video_);
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia) {
                videoSpinner_->hide();
                video_->show();
                badge_->show();
                badge_->raise();
                placeVideo();
                player_->play();
            }
        });
        connect(player_, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState state) { badge_->setShown(state != QMediaPlayer::PlayingState); });
        connect(player_, &QMediaPlayer::errorOccurred, this, [this] { videoSpinner_->hide(); });
        player_->setSource(QUrl::fromLocalFile(file.path));
    }
    placeVideo();
    update();
}

void CaptionFilePreview::togglePlay() {
    if (player_) {
        player_->playbackState() == QMediaPlayer::PlayingState ? player_->pause() : player_->play();
    }
}

bool CaptionFilePreview::eventFilter(QObject *watched, QEvent *event) {
    if (watched == video_ && event->type() == QEvent::MouseButtonRelease) {
        togglePlay();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CaptionFilePreview::placeVideo() {
    image_->setGeometry(rect());
    QSize shown = size();
    if (player_) {
        const QSize natural = player_->metaData().value(QMediaMetaData::Resolution).toSize();
        if (natural.isValid()) {
            shown = natural.scaled(size(), Qt::KeepAspectRatio);
        }
    }
    video_->setGeometry(QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown));
    badge_->move(width() / 2 - badge_->width() / 2, height() / 2 - badge_->height() / 2);
    videoSpinner_->move(width() / 2 - videoSpinner_->width() / 2, height() / 2 - videoSpinner_->height() / 2);
}

void CaptionFilePreview::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeVideo();
}

void CaptionFilePreview::paintEvent(QPaintEvent *) {
    if (kind_ != Kind::audio && kind_ != Kind::other) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor white(Qt::white);
    auto alpha = [](QColor color, qreal a) {
        color.setAlphaF(float(a));
        return color;
    };
    QFont nameFont = font();
    nameFont.setPixelSize(16);
    QFont sizeFont = font();
    sizeFont.setPixelSize(13);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int sizeHeight = QFontMetrics(sizeFont).height();
    QRectF graphic;
    if (kind_ == Kind::audio) {
        graphic = QRectF(0, 0, 72 + 2 * 28, 72 + 2 * 28);
    } else {
        graphic = QRectF(0, 0, 140, 120);
    }
    const qreal total = graphic.height() + 16 + nameHeight + 6 + sizeHeight;
    graphic.moveTopLeft(QPointF((width() - graphic.width()) / 2, (height() - total) / 2));
    painter.setPen(Qt::NoPen);
    if (kind_ == Kind::audio) {
        painter.setBrush(alpha(white, 0.10));
        painter.drawEllipse(graphic);
        MaterialIcons::paint(painter, graphic.adjusted(28, 28, -28, -28), QStringLiteral("audiotrack"), white);
    } else {
        painter.setBrush(alpha(white, 0.12));
        painter.drawRoundedRect(graphic, 16, 16);
        const QRectF icon(graphic.center().x() - 40, graphic.center().y() - 40, 80, 80);
        MaterialIcons::paint(painter, icon, QStringLiteral("insert_drive_file"), white);
        const qsizetype dot = file_.name.lastIndexOf(u'.');
        if (dot >= 0 && dot + 1 < file_.name.size()) {
            const QString extension = file_.name.mid(dot + 1).toUpper().left(6);
            QFont badgeFont = font();
            badgeFont.setPixelSize(12);
            badgeFont.setBold(true);
            const QFontMetrics metrics(badgeFont);
            const QRectF badge(0, 0, metrics.horizontalAdvance(extension) + 20, metrics.height() + 8);
            const QRectF placed =
                badge.translated(graphic.center().x() - badge.width() / 2, icon.bottom() - badge.height() - 4);
            painter.setBrush(currentTheme(this).colorScheme.primary);
            painter.drawRoundedRect(placed, 6, 6);
            painter.setFont(badgeFont);
            painter.setPen(white);
            painter.drawText(placed, Qt::AlignCenter, extension);
        }
    }
    const QRectF nameRect(32, graphic.bottom() + 16, width() - 64, nameHeight);
    painter.setFont(nameFont);
    painter.setPen(kind_ == Kind::audio ? alpha(white, 0.70) : white);
    // Cut in the middle, so that the extension shows; each emoji one picture.
    nameLine_.draw(painter, nameRect, Qt::AlignCenter, file_.name, Qt::ElideMiddle);
    painter.setFont(sizeFont);
    painter.setPen(alpha(white, 0.38));
    painter.drawText(QRectF(32, nameRect.bottom() + 6, width() - 64, sizeHeight), Qt::AlignCenter,
                     formatFileSize(file_.size));
}
