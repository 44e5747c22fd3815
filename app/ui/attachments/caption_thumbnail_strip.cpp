/*
 * Shows a sideways-scrolling row of square thumbnails for the picked files and turns clicks on
 * them into `selected` or `removeRequested` signals. The strip owns one row widget. `setFiles`
 * hands the list and the shown index to the row, which sizes itself to fit, and then scrolls the
 * shown tile into view. The row caches one image per path, decodes image files on the pool, and
 * stores each result back on the app thread before repainting. Painting and hit testing both use
 * the static `thumbRect` and `removeRect`, so what is drawn and what can be clicked always line
 * up.
 */
#include "ui/attachments/caption_thumbnail_strip.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

#include "engine/pool_jobs.h"
#include "themes/material_icons.h"
#include "ui/attachments/caption_file_preview.h"

namespace {
// Tile side, gap between neighbours and outer padding in pixels. `thumbRect`, `removeRect` and the
// row's width are all derived from these three.
constexpr int kThumb = 60;
constexpr int kGap = 8;
constexpr int kPad = 12;
}  // namespace

CaptionThumbnailStrip::CaptionThumbnailStrip(QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("captionThumbnailStrip"));
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row sets its own size in `setFiles`. A row wider than the viewport therefore keeps its
    // width and brings up the horizontal scroll bar instead of being squeezed.
    setWidgetResizable(false);
    // Black like the page under it, whatever the application's style sheet says.
    setStyleSheet(
        QStringLiteral("QScrollArea { background: black; border: none; }"
                       "QScrollBar:horizontal { height: 4px; background: black; }"
                       "QScrollBar::handle:horizontal { background: rgba(255,255,255,90); }"));
    viewport()->setStyleSheet(QStringLiteral("background: black;"));
    // The row is parented to the strip and installed as its scrolled widget. `row()` and
    // `setFiles` reach it through `widget()`.
    auto *row = new CaptionThumbnailRow(this);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("background: black;"));
    setWidget(row);
}

QWidget *CaptionThumbnailStrip::row() const {
    return widget();
}

// Tiles sit side by side, vertically centred in the 72-pixel strip. For example, index 2 gives x =
// 12 + 2 × 68 = 148, y = (72 − 60) / 2 = 6, and a 60 by 60 rectangle.
QRect CaptionThumbnailStrip::thumbRect(int index) {
    return {kPad + index * (kThumb + kGap), (kHeight - kThumb) / 2, kThumb, kThumb};
}

// An 18-pixel square inset 2 pixels from the tile's top-right corner. For index 0 the tile's
// `right()` is 71, so the button spans x 52 to 69 and y 8 to 25.
QRect CaptionThumbnailStrip::removeRect(int index) {
    const QRect thumb = thumbRect(index);
    return {thumb.right() - 2 - 18 + 1, thumb.top() + 2, 18, 18};
}

// The shown tile's centre, for example x 245 for index 3, is scrolled into view with a 60-pixel
// horizontal margin. This keeps a tile's width of room around it when paging.
void CaptionThumbnailStrip::setFiles(const QList<PickedFile> &files, int shown) {
    static_cast<CaptionThumbnailRow *>(widget())->setFiles(files, shown);
    ensureVisible(thumbRect(shown).center().x(), kHeight / 2, kThumb, 0);
}

CaptionThumbnailRow::CaptionThumbnailRow(CaptionThumbnailStrip *strip) : QWidget(strip), strip_(strip) {
    setObjectName(QStringLiteral("captionThumbnailRow"));
    setCursor(Qt::PointingHandCursor);
}

// A path gets an empty image before any decode starts. A path seen again therefore never starts a
// second decode, and the decode callback finds the key it expects. Non-image paths keep the empty
// image and are painted with an icon. Entries stay in the cache when a file leaves the list.
void CaptionThumbnailRow::setFiles(const QList<PickedFile> &files, int shown) {
    files_ = files;
    shown_ = shown;
    for (const PickedFile &file : files_) {
        if (!images_.contains(file.path)) {
            images_.insert(file.path, QImage());
            if (CaptionFilePreview::kindOf(file.path) == CaptionFilePreview::Kind::image) {
                decode(file.path);
            }
        }
    }
    // The width is the padding on both sides plus n tiles and n − 1 gaps. For 3 files: 24 + 204 −
    // 8 = 220.
    resize(2 * kPad + int(files_.size()) * (kThumb + kGap) - kGap, CaptionThumbnailStrip::kHeight);
    update();
}

void CaptionThumbnailRow::decode(const QString &path) {
    // The guarded pointer turns into null if the row is destroyed while decoding. The app-thread
    // step then does nothing.
    QPointer<CaptionThumbnailRow> self(this);
    engine::runOnPool([self, path] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Only images larger than 120 by 120 are scaled down, and they are scaled so that they
        // still cover the box. For example, 4000 by 3000 is read as 160 by 120.
        const QSize box(2 * kThumb, 2 * kThumb);
        if (full.isValid() && (full.width() > box.width() || full.height() > box.height())) {
            reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatioByExpanding));
        }
        // The image is read on the pool thread. A failed read gives a null image, which is painted
        // like a non-image.
        const QImage image = reader.read();
        engine::runOnAppThread([self, path, image] {
            if (self && self->images_.contains(path)) {
                self->images_.insert(path, image);
                self->update();
            }
        });
    });
}

void CaptionThumbnailRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < files_.size(); ++i) {
        const QRectF thumb = CaptionThumbnailStrip::thumbRect(i);
        QPainterPath clip;
        // Images are clipped to a rounded rectangle inset by 2 pixels. `save` and `restore` keep
        // that clip from cutting off the border and remove button drawn later.
        clip.addRoundedRect(thumb.adjusted(2, 2, -2, -2), 6, 6);
        painter.save();
        painter.setClipPath(clip);
        const QImage image = images_.value(files_[i].path);
        if (!image.isNull()) {
            // Cover fit, centred in the tile. For example, a 160 by 120 image becomes 80 by 60 and
            // overflows 10 pixels on each side into the clip.
            const QSizeF cover = QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(thumb.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), image);
        } else {
            // The placeholder stands for non-images, undecodable files, and images still being
            // decoded. Image files show the image icon until their decode lands.
            painter.fillRect(thumb, QColor(255, 255, 255, 31));
            QString icon = QStringLiteral("insert_drive_file");
            switch (CaptionFilePreview::kindOf(files_[i].path)) {
                case CaptionFilePreview::Kind::video:
                    icon = QStringLiteral("videocam");
                    break;
                case CaptionFilePreview::Kind::audio:
                    icon = QStringLiteral("audiotrack");
                    break;
                case CaptionFilePreview::Kind::image:
                    icon = QStringLiteral("image");
                    break;
                default:
                    break;
            }
            MaterialIcons::paint(painter, QRectF(thumb.center() - QPointF(14, 14), QSizeF(28, 28)), icon,
                                 QColor(255, 255, 255, 138));
        }
        painter.restore();
        const bool current = i == shown_;
        const qreal border = current ? 2.5 : 1.5;
        painter.setPen(QPen(current ? QColor(Qt::white) : QColor(255, 255, 255, 77), border));
        painter.setBrush(Qt::NoBrush);
        // The outline is inset by half the pen width so the whole stroke stays inside the tile.
        // The current tile gets a thicker white pen.
        painter.drawRoundedRect(thumb.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
        const QRectF remove = CaptionThumbnailStrip::removeRect(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 138));
        painter.drawEllipse(remove);
        MaterialIcons::paint(painter, QRectF(remove.center() - QPointF(6, 6), QSizeF(12, 12)), QStringLiteral("close"),
                             Qt::white);
    }
}

void CaptionThumbnailRow::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < files_.size(); ++i) {
        // The remove button lies inside its tile, so it is tested first. Its hit area grows by 3
        // pixels on each side, to 24 by 24. A release in the gaps or the padding emits nothing.
        if (CaptionThumbnailStrip::removeRect(i).adjusted(-3, -3, 3, 3).contains(at)) {
            Q_EMIT strip_->removeRequested(i);
            return;
        }
        if (CaptionThumbnailStrip::thumbRect(i).contains(at)) {
            Q_EMIT strip_->selected(i);
            return;
        }
    }
}
