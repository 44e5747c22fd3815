/*
 * Draws a translucent overlay with a centred card over a target widget while an acceptable drag
 * hovers it, and emits filesDropped with the dropped files' paths. The overlay is a child of the
 * target and ignores the mouse. The target itself accepts drops, and the overlay handles them
 * through an event filter installed on it. acceptsDrop decides on drag enter and move; a drop
 * extracts paths through ClipboardFiles; a resize of the target is followed while the overlay
 * shows.
 */
#include "ui/conversation/drop_overlay.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "platform/clipboard/clipboard_files.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"

DropOverlay::DropOverlay(QWidget *target) : QWidget(target) {
    setObjectName(QStringLiteral("dropOverlay"));
    // Never takes input meant for the target; drags reach it only through the filter.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    hide();
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool DropOverlay::eventFilter(QObject *watched, QEvent *event) {
    // Only events of the target are handled here.
    if (watched != parent()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            // Accepted only for acceptable content whose source offers copying, and the action is
            // forced to copy.
            if (acceptsDrop(drag->mimeData()) && (drag->possibleActions() & Qt::CopyAction)) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
                // Only entering shows the overlay; a move merely re-accepts.
                if (event->type() == QEvent::DragEnter) {
                    setDragOver(true);
                }
            } else {
                drag->ignore();
            }
            // Consumed, so the target's own drag handlers never see enter or move.
            return true;
        }
        case QEvent::DragLeave:
            setDragOver(false);
            // Not consumed, so the target still receives the leave.
            return false;
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            setDragOver(false);
            QStringList files;
            for (const PickedFile &file :
                 ClipboardFiles::extractFilesFromReaders(ClipboardFiles::readersOf(drop->mimeData()))) {
                files.append(file.path);
            }
            // A drop yielding no paths is neither accepted nor signalled, though it is still
            // consumed.
            if (!files.isEmpty()) {
                drop->acceptProposedAction();
                Q_EMIT filesDropped(files);
            }
            return true;
        }
        case QEvent::Resize:
            // While shown, follows the target's size; a hidden overlay gets its geometry when
            // setDragOver shows it.
            if (isVisible()) {
                setGeometry(parentWidget()->rect());
            }
            return false;
        default:
            return false;
    }
}

void DropOverlay::setDragOver(bool over) {
    setVisible(over);
    if (over) {
        setGeometry(parentWidget()->rect());
        // Raised above siblings created after it.
        raise();
    }
}

bool DropOverlay::acceptsDrop(const QMimeData *mime) {
    if (!mime) {
        return false;
    }
    if (mime->hasUrls()) {
        for (const QUrl &url : mime->urls()) {
            // Any one local file is enough; drops carrying only remote URLs fall through to the
            // image checks.
            if (url.isLocalFile()) {
                return true;
            }
        }
    }
    for (const char *format : {"image/png", "image/jpeg", "image/gif", "image/webp", "image/tiff"}) {
        if (mime->hasFormat(QLatin1String(format))) {
            return true;
        }
    }
    return mime->hasImage();
}

void DropOverlay::paintEvent(QPaintEvent *) {
    const AppTheme &theme = currentTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = theme.colorScheme.primary;
    tint.setAlphaF(0.18f);
    painter.fillRect(rect(), tint);

    QFont title = font();
    title.setPixelSize(16);
    title.setWeight(QFont::DemiBold);
    QFont body = font();
    body.setPixelSize(13);
    const QString heading = QStringLiteral("Drop to send");
    const QString detail = QStringLiteral("Release to attach files to this conversation");
    const int textWidth =
        std::max(QFontMetrics(title).horizontalAdvance(heading), QFontMetrics(body).horizontalAdvance(detail));
    // Width is the wider text line plus 32 on each side. Height is 24 padding + 56 icon + 8 +
    // title + 4 + body + 24 padding. Text 200 wide gives a 264-pixel card.
    const QSize card(textWidth + 64, 24 + 56 + 8 + QFontMetrics(title).height() + 4 + QFontMetrics(body).height() + 24);
    const QRectF box(QPointF((width() - card.width()) / 2.0, (height() - card.height()) / 2.0), QSizeF(card));
    // Six rounded rects of alpha 8, each 2 px larger, offset 6 down, stack to a shadow darkest
    // near the card.
    for (int i = 6; i > 0; --i) {  // a soft shadow, 6 down
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 8));
        painter.drawRoundedRect(box.translated(0, 6).adjusted(-i * 2, -i * 2, i * 2, i * 2), 16 + i * 2, 16 + i * 2);
    }
    QColor surface = theme.colorScheme.surface;
    surface.setAlphaF(0.95f);
    painter.setBrush(surface);
    painter.setPen(QPen(theme.colorScheme.primary, 2));
    painter.drawRoundedRect(box, 16, 16);
    // y advances by the same steps as the card height above, so the icon and both lines fill the
    // card.
    qreal y = box.top() + 24;
    MaterialIcons::paint(painter, QRectF(box.center().x() - 28, y, 56, 56), QStringLiteral("upload_file"),
                         theme.colorScheme.primary);
    y += 56 + 8;
    painter.setPen(theme.colorScheme.onSurface);
    painter.setFont(title);
    painter.drawText(QRectF(box.left(), y, box.width(), QFontMetrics(title).height()), Qt::AlignCenter, heading);
    y += QFontMetrics(title).height() + 4;
    painter.setFont(body);
    painter.drawText(QRectF(box.left(), y, box.width(), QFontMetrics(body).height()), Qt::AlignCenter, detail);
}
