#pragma once

#include <QWidget>

#include "platform/clipboard/picked_file.h"
#include "ui/emoji/whole_emoji.h"

class QMediaPlayer;
class QStackedLayout;
class QVideoWidget;
class PlayBadge;
class ZoomableImageView;

// The large preview of the shown file on the caption screen, by the MIME type of its
// extension: an image fitted and zoomable; a video that starts when ready, toggled by a
// tap, with a play badge while paused; audio and other files as a card with icon, name
// and size. The video player is made for each shown video and disposed when the file
// changes.
class CaptionFilePreview : public QWidget {
    Q_OBJECT
public:
    enum class Kind { none, image, video, audio, other };

    explicit CaptionFilePreview(QWidget *parent = nullptr);
    ~CaptionFilePreview() override;

    void setFile(const PickedFile &file);
    Kind kind() const { return kind_; }
    const PickedFile &file() const { return file_; }
    ZoomableImageView *imageView() const { return image_; }
    QMediaPlayer *player() const { return player_; }

    static Kind kindOf(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void togglePlay();
    void placeVideo();

    PickedFile file_;
    WholeEmoji::FittedText nameLine_;
    Kind kind_ = Kind::none;
    ZoomableImageView *image_ = nullptr;
    QVideoWidget *video_ = nullptr;
    PlayBadge *badge_ = nullptr;
    QWidget *videoSpinner_ = nullptr;
    QMediaPlayer *player_ = nullptr;
};
