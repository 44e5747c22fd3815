#include "ui/common/elided_label.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>

#include "ui/emoji/emoji_font.h"
#include "utils/text_start.h"

namespace {

// `text` as it shows in `width`: all of it, or its start and "…". Emoji are measured by their
// kept advances (EmojiFont::textAdvance): measured as text, each decoded its picture in the
// colour font, and a strip naming a message of thousands of different emoji took a third of
// a second to paint. Only the start that may show is read.
QString elided(const QString &text, const QFont &font, qreal width) {
    const QFontMetricsF metrics(font);
    const int pixelSize = QFontInfo(font).pixelSize();
    const QString ellipsis(QChar(0x2026));
    const qreal room = width - metrics.horizontalAdvance(ellipsis);  // for the start before "…"
    // A character shows at least a pixel wide, but for a few marks and joiners.
    const QString start = text.left(TextStart::cutAtOrBefore(text, std::max<qsizetype>(64, qsizetype(width) + 64)));
    qreal used = 0;
    qsizetype fits = 0;  // the longest start that fits with "…" after it
    qsizetype at = 0;
    const auto add = [&](qsizetype end, qreal advance) {
        used += advance;
        if (used <= room) {
            fits = end;
        }
        at = end;
    };
    // The text runs past `width` within `run`, the text from `at` on.
    const auto cutIn = [&](const QString &run) {
        if (used > room) {
            return start.left(fits) + ellipsis;
        }
        return start.left(at) + metrics.elidedText(run + ellipsis, Qt::ElideRight, width - used);
    };
    for (const auto &[cellStart, cellEnd] : EmojiFont::emojiClusters(start)) {
        if (cellStart > at) {
            const QString run = start.sliced(at, cellStart - at);
            const qreal advance = metrics.horizontalAdvance(run);
            if (used + advance > width) {
                return cutIn(run);
            }
            add(cellStart, advance);
        }
        add(cellEnd, EmojiFont::textAdvance(start.sliced(cellStart, cellEnd - cellStart), pixelSize));
        if (used > width) {
            return start.left(fits) + ellipsis;
        }
    }
    if (at < start.size()) {
        const QString run = start.sliced(at);
        const qreal advance = metrics.horizontalAdvance(run);
        if (used + advance > width) {
            return cutIn(run);
        }
        add(start.size(), advance);
    }
    // All of the start fits: the text too, unless it goes on (marks and joiners only).
    return start.size() < text.size() ? start.left(fits) + ellipsis : text;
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
