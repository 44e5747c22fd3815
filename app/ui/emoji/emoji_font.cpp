#include "ui/emoji/emoji_font.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmapCache>

namespace EmojiFont {

QString family() {
    static const QString name = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString &candidate : {QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Emoji")}) {
            if (families.contains(candidate)) {
                return candidate;
            }
        }
        return QString();
    }();
    return name;
}

QFont font(int pixelSize) {
    QFont result(family());
    result.setPixelSize(pixelSize);
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

QPixmap pixmap(const QString &emoji, int size, qreal devicePixelRatio) {
    const QString key = QStringLiteral("emoji:%1:%2:%3").arg(emoji).arg(size).arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    const int side = qRound(size * devicePixelRatio);
    QPixmap drawn(side, side);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // Drawn a little smaller than the cell: the glyphs fill their em square.
        painter.setFont(font(qRound(side * 0.92)));
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, emoji);
    }
    drawn.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, drawn);
    return drawn;
}

}  // namespace EmojiFont
