#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QTextLayout>

#include "ui/emoji/emoji_cells.h"

// A paragraph laid out whole by Qt, as a message's paragraph wraps without pieces (its emoji
// as cells, as a message shows them): its height at `width`, and the height of one of its lines.
struct WholeParagraph {
    qreal height = 0;
    qreal lineHeight = 0;

    static WholeParagraph of(const QString &text, const QFont &font, qreal width) {
        const qreal leading = QFontMetricsF(font).leading();
        QString shown = text;
        QList<QTextLayout::FormatRange> formats;
        EmojiCells cells;
        cells.mark(shown, font, formats);
        QTextLayout whole(shown, font);
        whole.setFormats(formats);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        whole.setTextOption(wrap);
        whole.beginLayout();
        WholeParagraph out;
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
            line.setLineWidth(width);
            out.lineHeight = line.height() + leading;
            out.height += out.lineHeight;
        }
        whole.endLayout();
        return out;
    }
};
