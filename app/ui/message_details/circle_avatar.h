#pragma once

#include <QPixmap>
#include <QWidget>

#include "ui/profile_photo/profile_image_cache.h"

// A round avatar: a picture fetched from the web when one is given and loads, else the
// name's initials on a fill colour. Pictures come through the shared profile picture
// cache, without the application's credentials, and only from http(s) addresses.
class CircleAvatar : public QWidget {
    Q_OBJECT
public:
    CircleAvatar(int diameter, QWidget *parent = nullptr);

    void setLetters(const QString &letters, const QColor &fill, const QColor &text, int pixelSize, int weight);
    void setPictureUrl(const QString &url);
    bool hasPicture() const { return !picture_.isNull(); }
    const QPixmap &picture() const { return picture_.pixmap(); }
    void setShadow(const QColor &shadow) {
        shadow_ = shadow;
        update();
    }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int diameter_;
    QString letters_;
    QColor fill_, text_, shadow_;
    int pixelSize_ = 13;
    int weight_ = 600;
    CachedPicture picture_;
};
