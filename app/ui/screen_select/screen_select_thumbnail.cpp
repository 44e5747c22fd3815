/*
 * Draws and drives one tile of the source picker: a rounded picture box sized from the widget's
 * width, an optional hover shadow, the selection ring or a Tab focus line, and the name beneath.
 * setSource, setSelected, hover and focus events each store their state and call update(), so
 * paintEvent reads all of it and redraws the tile from scratch. A left click released inside the
 * tile, or Space, calls the tap callback, and what a pick means is left to that callback.
 */
#include "ui/screen_select/screen_select_thumbnail.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"

// Gives the qualified name of the single enumerator; the empty string after the switch is returned
// only for a value outside the enum.
QString toString(ScreenSelectionStyle style) {
    switch (style) {
        case ScreenSelectionStyle::ring:
            return QStringLiteral("ScreenSelectionStyle.ring");
    }
    return {};
}

ScreenSelectThumbnail::ScreenSelectThumbnail(DesktopCapturer::Source source, bool selected, std::function<void()> onTap,
                                             QWidget *parent)
    : QWidget(parent), source_(std::move(source)), selected_(selected), onTap_(std::move(onTap)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(source_.name));
    setAccessibleName(source_.name);
}

void ScreenSelectThumbnail::setSource(const DesktopCapturer::Source &source) {
    source_ = source;
    setToolTip(plainToolTip(source_.name));
    setAccessibleName(source_.name);
    update();
}

void ScreenSelectThumbnail::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

QRectF ScreenSelectThumbnail::pictureRect() const {
    // The box takes the full width less 2 on each side, and its height follows the 1.6 ratio: a
    // 200-wide tile gets a 196 by 122.5 box at (2, 2).
    const double w = width() - 4;  // room for the ring and the hover shadow
    return QRectF(2, 2, w, w / kAspectRatio);
}

void ScreenSelectThumbnail::paintEvent(QPaintEvent *) {
    const AppTheme &theme = currentTheme(this);
    const AppColorScheme &scheme = theme.colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = pictureRect();
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);

    if (elevation() > 0) {
        QColor shadow = scheme.shadow();
        shadow.setAlphaF(0.2);
        // Elevation 2 gives four layers, i from 4 down to 1. Each is the box widened by i/2 on
        // both sides and pushed down by i, at alpha 0.2/(i+1). The widest layer (0.04) is painted
        // first and the nearest (0.1) last, so the layers stack into a soft edge below the
        // picture.
        for (int i = elevation() * 2; i > 0; --i) {
            QColor layer = shadow;
            layer.setAlphaF(shadow.alphaF() / (i + 1));
            QPainterPath blur;
            blur.addRoundedRect(box.adjusted(-i / 2.0, 0, i / 2.0, i), kRadius + i / 2.0, kRadius + i / 2.0);
            p.fillPath(blur, layer);
        }
    }
    // The themes set no container tone: a faint tint of the text colour stands in for it.
    const QColor base = scheme.surfaceContainerHighest();
    const QColor tint = scheme.onSurface;
    const double mix = 0.07;
    // Each channel is 93% container tone and 7% text colour, and the result is opaque.
    p.fillPath(shape, QColor::fromRgbF(base.redF() * (1 - mix) + tint.redF() * mix,
                                       base.greenF() * (1 - mix) + tint.greenF() * mix,
                                       base.blueF() * (1 - mix) + tint.blueF() * mix));
    if (!source_.thumbnail.isNull()) {
        // The picture covers the box, cut to its corners.
        const QSizeF image = source_.thumbnail.size();
        // The larger ratio makes the image fill the box on both axes and spill over on one. For a
        // 1920x1080 thumbnail in a 196x122.5 box, the scale is max(0.102, 0.113) = 0.113, so it is
        // drawn 217.8 wide and about 10.9 hangs off each side, cut by the clip.
        const double scale = std::max(box.width() / image.width(), box.height() / image.height());
        const QSizeF drawn = image * scale;
        const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                            drawn.height());
        // save and restore keep the clip from cutting the ring and the name drawn afterwards.
        p.save();
        p.setClipPath(shape);
        p.drawImage(target, source_.thumbnail);
        p.restore();
    } else {
        const QColor outline = scheme.outline();
        const QIcon placeholder = MaterialIcons::icon(QStringLiteral("image"), outline, 32);
        const QRect iconRect(QPoint(0, 0), QSize(32, 32));
        // The 32-pixel placeholder is centred on the box by shifting its rect by the gap between
        // the two centres.
        p.drawPixmap(iconRect.translated(box.center().toPoint() - iconRect.center()), placeholder.pixmap(32, 32));
    }
    if (selected_) {
        QPen ring(scheme.primary, kSelectedBorderWidth);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so insetting by half its width keeps the whole 2.5 stroke
        // inside the box.
        const double inset = kSelectedBorderWidth / 2;
        p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    } else if (keyboardFocus_ && hasFocus()) {
        // The outline shows only for an unselected tile that Tab or Backtab focused. It sits 1.5
        // outside the box, and its radius grows by the same amount so the corners stay concentric.
        p.setPen(QPen(scheme.outline(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), kRadius + 1.5, kRadius + 1.5);
    }

    // The name: centred, at most two lines, the rest cut with an ellipsis.
    QFont font = AppTheme::font(TextRole::bodySmall, this->font());
    if (selected_) {
        font.setWeight(QFont::DemiBold);
    }
    p.setFont(font);
    // An unselected name uses the muted variant colour, so the chosen tile's name stands out
    // together with its heavier weight.
    p.setPen(selected_ ? scheme.onSurface : scheme.onSurfaceVariant());
    // A window's title is anyone's text: each emoji one picture.
    name_.draw(p, QRectF(0, box.bottom() + 6, width(), height() - box.bottom() - 6), Qt::AlignHCenter | Qt::AlignTop,
               source_.name, Qt::ElideRight, 2);
}

void ScreenSelectThumbnail::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void ScreenSelectThumbnail::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ScreenSelectThumbnail::mouseReleaseEvent(QMouseEvent *event) {
    // The release must land inside the tile, so pressing and then dragging off cancels the tap,
    // and other buttons never tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        onTap_();
    }
}

void ScreenSelectThumbnail::focusInEvent(QFocusEvent *event) {
    // Focus that comes from a click or from setFocus leaves this false, so the first tile, which
    // the dialog focuses itself, draws no outline.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void ScreenSelectThumbnail::focusOutEvent(QFocusEvent *event) {
    keyboardFocus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

void ScreenSelectThumbnail::keyPressEvent(QKeyEvent *event) {
    // Enter goes on to the dialog's default button (share).
    if (event->key() == Qt::Key_Space && onTap_) {
        // Space taps and consumes the key. Every other key goes to QWidget's handler.
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}
