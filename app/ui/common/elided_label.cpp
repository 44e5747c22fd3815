#include "ui/common/elided_label.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include "utils/elided_text.h"

namespace {

// `text` as it shows in `width`: all of it, or its start and "…". Emoji are measured by their
// kept advances (EmojiFont::textAdvance): measured as text, each decoded its picture in the
// colour font, and a strip naming a message of thousands of different emoji took a third of
// a second to paint. Only the start that may show is read.
QString elided(const QString &text, const QFont &font, qreal width) {
    const QFontMetricsF metrics(font);
    const int pixelSize = QFontInfo(font).pixelSize();
    return ElidedText::of(text, Qt::ElideRight, width,
                          [&](QStringView stretch) { return WholeEmoji::advance(stretch, metrics, pixelSize); });
}

}  // namespace

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
    return sizeHint();
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect area = contentsRect();
    if (shown_.width != area.width() || shown_.text != text() || shown_.font != font()) {
        // Drawn with each emoji as one picture: as plain text a keycap or a joined sequence
        // falls apart in two.
        shown_ = {text(), area.width(), font(), WholeEmoji::Line(elided(text(), font(), area.width()), font())};
    }
    const WholeEmoji::Line &line = shown_.line;
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal left = area.left();
    if (align & Qt::AlignRight) {
        left = area.right() + 1 - line.width();
    } else if (align & Qt::AlignHCenter) {
        left = area.left() + (area.width() - line.width()) / 2;
    }
    const QFontMetricsF metrics(font());
    qreal top = area.top();
    if (align & Qt::AlignBottom) {
        top = area.bottom() + 1 - metrics.height();
    } else if (!(align & Qt::AlignTop)) {
        top = area.top() + (area.height() - metrics.height()) / 2;
    }
    painter.setPen(isEnabled() ? palette().color(foregroundRole())
                               : palette().color(QPalette::Disabled, foregroundRole()));
    line.draw(painter, left, top + metrics.ascent());
}
