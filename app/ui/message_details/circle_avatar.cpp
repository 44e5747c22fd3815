#include "ui/message_details/circle_avatar.h"

#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "data/downloads/media_downloader.h"

namespace {
constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;
}

CircleAvatar::CircleAvatar(int diameter, QWidget *parent) : QWidget(parent), diameter_(diameter) {
    setFixedSize(diameter, diameter);
}

void CircleAvatar::setLetters(const QString &letters, const QColor &fill, const QColor &text, int pixelSize,
                              int weight) {
    letters_ = letters;
    fill_ = fill;
    text_ = text;
    pixelSize_ = pixelSize;
    weight_ = weight;
    update();
}

void CircleAvatar::setPictureUrl(const QString &url) {
    if (url == url_) {
        return;
    }
    url_ = url;
    picture_ = QPixmap();
    if (pending_) {
        pending_->abort();
    }
    const QUrl address(url);
    if (!MediaDownloader::isFetchable(address)) {
        update();
        return;
    }
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = network_->get(request);
    pending_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError || url != url_) {
            return;  // the initials stay
        }
        QPixmap image;
        if (image.loadFromData(reply->read(kMaxPictureBytes))) {
            picture_ = image;
            update();
        }
    });
    update();
}

void CircleAvatar::mouseReleaseEvent(QMouseEvent *event) {
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

void CircleAvatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal inset = shadow_.isValid() ? diameter_ * 0.06 : 0.5;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset * 0.6, -inset, -inset * 1.4);
    if (shadow_.isValid()) {
        for (int i = 4; i >= 1; --i) {
            QColor ring = shadow_;
            ring.setAlphaF(shadow_.alphaF() / 4.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ring);
            painter.drawEllipse(circle.translated(0, 2).adjusted(-i, -i, i, i));
        }
    }
    QPainterPath shape;
    shape.addEllipse(circle);
    if (!picture_.isNull()) {
        painter.setClipPath(shape);
        const QSizeF target = circle.size() * devicePixelRatioF();
        const QPixmap scaled =
            picture_.scaled(target.toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QRectF source(QPointF(0, 0), target);
        source.moveCenter(QRectF(scaled.rect()).center());
        painter.drawPixmap(circle, scaled, source);
        return;
    }
    painter.fillPath(shape, fill_);
    QFont font = this->font();
    font.setPixelSize(pixelSize_);
    font.setWeight(QFont::Weight(weight_));
    painter.setFont(font);
    painter.setPen(text_);
    painter.drawText(circle, Qt::AlignCenter, letters_);
}
