#include "ui/emoji/emoji_font.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmapCache>
#include <QTextBoundaryFinder>

#include <algorithm>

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

QFont colourFirst(QFont font) {
    const QString emoji = family();
    if (!emoji.isEmpty()) {
        QStringList families = font.families();
        if (families.isEmpty()) {
            families.append(font.family());
        }
        families.removeAll(emoji);
        families.prepend(emoji);
        font.setFamilies(families);
    }
    return font;
}

namespace {

// Code points drawn as emoji on their own: pictographs, dingbats, flags' letters.
bool isPictograph(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
           (c >= 0x2300 && c <= 0x23FF) || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 ||
           c == 0x2139 || (c >= 0x2194 && c <= 0x21AA) || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// One user-perceived character: a pictograph (with its modifiers and joined parts), or
// anything followed by the emoji presentation selector or the keycap mark ("1️⃣").
bool isEmojiGrapheme(const QList<uint> &codePoints) {
    if (codePoints.isEmpty()) {
        return false;
    }
    if (codePoints.contains(0xFE0F) || codePoints.contains(0x20E3)) {
        return true;
    }
    return isPictograph(codePoints.first());
}

}  // namespace

bool isEmojiOnly(const QString &text) {
    // A message of emoji alone is a few of them; a long text is never one, and reading it
    // whole for graphemes would cost a pasted log its size again.
    constexpr qsizetype kLongest = 256;
    if (text.size() > kLongest) {
        return false;
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QString grapheme = trimmed.mid(start, end - start);
        start = end;
        if (grapheme.trimmed().isEmpty()) {
            continue;
        }
        if (!isEmojiGrapheme(grapheme.toUcs4())) {
            return false;
        }
    }
    return true;
}

QList<std::pair<int, int>> emojiSpans(const QString &text) {
    QList<std::pair<int, int>> spans;
    // Every emoji holds a code unit past Latin-1's symbols: a text without one has none.
    const bool mayHoldEmoji = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x00A9; });
    if (!mayHoldEmoji) {
        return spans;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (isEmojiGrapheme(QStringView(text).mid(start, end - start).toUcs4())) {
            if (!spans.isEmpty() && spans.last().second == start) {
                spans.last().second = int(end);  // one run for emoji side by side
            } else {
                spans.append({start, int(end)});
            }
        }
        start = int(end);
    }
    return spans;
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
