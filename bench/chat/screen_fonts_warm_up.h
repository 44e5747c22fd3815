// What a running application has loaded before the screen a benchmark opens: the
// system's sans-serif and monospace fonts at the screen's text size, and the icon font.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include "themes/material_icons.h"

inline void warmUpScreenFonts(int pixelSize) {
    MaterialIcons::ensureFontLoaded();
    QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    for (const char *family : {"sans-serif", "monospace"}) {
        QFont font(QString::fromLatin1(family));
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.drawText(QPointF(0, 20), QStringLiteral("Warm-up 👍 *"));
    }
    MaterialIcons::paint(painter, QRectF(0, 0, 20, 20), QStringLiteral("done_all"), Qt::black);
}
