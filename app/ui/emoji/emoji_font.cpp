#include "ui/emoji/emoji_font.h"

#include <QCache>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QRawFont>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "ui/emoji/emoji_shaper.h"
#include "utils/graphemes.h"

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

namespace {

// The colour font's tables, to ask which characters it has.
const QRawFont &colourTables() {
    static const QRawFont raw = QRawFont::fromFont(font(64));
    return raw;
}

}  // namespace

bool hasAllOf(const QString &emoji) {
    const QRawFont &raw = colourTables();
    if (!raw.isValid()) {
        return false;
    }
    for (const char32_t c : QStringView(emoji).toUcs4()) {
        // The font has no variation selectors: shaping passes them over.
        if (c != 0xFE0E && c != 0xFE0F && !raw.supportsCharacter(c)) {
            return false;
        }
    }
    return true;
}

QFont fontFor(const QString &emoji, int pixelSize) {
    QFont result = font(pixelSize);
    if (hasAllOf(emoji)) {
        // Else the font for the selector Qt finds elsewhere parts the sequence in two pictures.
        result.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    }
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

bool isPictograph(char32_t c) {
    return Graphemes::isExtendedPictographic(c) || Graphemes::isRegionalIndicator(c) || Graphemes::isEmojiModifier(c);
}

namespace {

// The characters a keycap is made of ("1️⃣", "#️⃣").
bool isKeycapBase(char32_t c) {
    return (c >= u'0' && c <= u'9') || c == u'#' || c == u'*';
}

// One user-perceived character: a pictograph (with its modifiers and joined parts), a flag,
// or a keycap. The emoji presentation selector makes an emoji only of a character that has
// an emoji form, all of which are pictographs: after a letter it draws nothing.
bool isEmojiGrapheme(QStringView grapheme) {
    if (grapheme.isEmpty()) {
        return false;
    }
    const Graphemes::CodePoint base = Graphemes::codePointAt(grapheme, 0);
    if (isPictograph(base.value)) {
        return true;
    }
    if (!isKeycapBase(base.value)) {
        return false;
    }
    qsizetype at = base.size;
    if (at < grapheme.size() && grapheme[at].unicode() == 0xFE0F) {
        ++at;
    }
    return at < grapheme.size() && grapheme[at].unicode() == 0x20E3;
}

// Every emoji holds a code unit past Latin-1's symbols: a text without one has none.
bool mayHoldEmoji(QStringView text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x00A9; });
}

// The longest emoji, in code points: a kiss of two people with their skin tones. The
// longest flag (a region's, spelt with tags) is seven.
constexpr int kLongestEmoji = 10;

// Adds the cells of the emoji [start, end) of `text`. A sequence longer than any emoji
// (thousands of joined pictographs, a flag of thousands of tags) is no one picture: it is
// a cell per pictograph, each with what follows it up to the next (its joiner among
// them), as long as an emoji at most; the rest draws nothing and stays text. A skin tone
// after a skin tone modifies nothing and has a picture of its own: a cell too (left as
// text, each would be laid out in the colour font, decoding its bitmap).
void addCells(QList<std::pair<int, int>> &cells, QStringView text, qsizetype start, qsizetype end) {
    int codePoints = 0;
    for (qsizetype at = start; at < end && codePoints <= kLongestEmoji; at += Graphemes::codePointAt(text, at).size) {
        ++codePoints;
    }
    if (codePoints <= kLongestEmoji) {
        cells.append({int(start), int(end)});
        return;
    }
    qsizetype cellStart = start;
    qsizetype cellEnd = start;
    codePoints = 0;
    char32_t previous = 0;
    for (qsizetype at = start; at < end;) {
        const Graphemes::CodePoint c = Graphemes::codePointAt(text, at);
        const bool startsCell = Graphemes::isExtendedPictographic(c.value) ||
                                (Graphemes::isEmojiModifier(c.value) && Graphemes::isEmojiModifier(previous));
        if (at > cellStart && startsCell) {
            cells.append({int(cellStart), int(cellEnd)});
            cellStart = cellEnd = at;
            codePoints = 0;
        }
        previous = c.value;
        at += c.size;
        if (++codePoints <= kLongestEmoji) {
            cellEnd = at;
        }
    }
    cells.append({int(cellStart), int(cellEnd)});
}

// Adds a cell for each skin tone of the grapheme [start, end) of `text`, which is no emoji (a
// letter or a symbol without an emoji form, then the tones): each tone has a picture of its
// own, and left as text it would be laid out in the colour font, decoding its bitmap.
void addLoneSkinTones(QList<std::pair<int, int>> &cells, QStringView text, qsizetype start, qsizetype end) {
    for (qsizetype at = start; at < end;) {
        const Graphemes::CodePoint c = Graphemes::codePointAt(text, at);
        if (Graphemes::isEmojiModifier(c.value)) {
            cells.append({int(at), int(at + c.size)});
        }
        at += c.size;
    }
}

}  // namespace

QList<std::pair<int, int>> emojiClusters(QStringView text) {
    QList<std::pair<int, int>> clusters;
    if (!mayHoldEmoji(text)) {
        return clusters;
    }
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = Graphemes::next(text, start);
        if (isEmojiGrapheme(text.sliced(start, end - start))) {
            addCells(clusters, text, start, end);
        } else {
            addLoneSkinTones(clusters, text, start, end);
        }
        start = end;
    }
    return clusters;
}

namespace {

// An emoji's advance at a pixel size: its advance in the font's design units, found by
// shaping, at the pixels per unit Qt gives one emoji. Where the colour font lacks some of
// its characters (a pictograph it has no picture for, with a skin tone it has), the picture
// draws those in another font: they are measured as that font lays them out, and the rest
// shaped still, as measuring the whole would decode the colour font's bitmaps of the rest.
qreal shapedAdvance(const QString &emoji, int pixelSize) {
    static const EmojiShaper shaper(font(64));  // design units do not depend on the size
    static QHash<int, std::optional<qreal>> pixelsPerUnit;
    auto scale = pixelsPerUnit.constFind(pixelSize);
    if (scale == pixelsPerUnit.cend()) {
        const QString reference = QString::fromUtf8("\U0001F600");
        const std::optional<qint64> units = shaper.advanceInUnits(reference);
        std::optional<qreal> perUnit;
        if (units && *units > 0) {
            perUnit = QFontMetricsF(font(pixelSize)).horizontalAdvance(reference) / qreal(*units);
        }
        scale = pixelsPerUnit.insert(pixelSize, perUnit);
    }
    if (!*scale) {
        return QFontMetricsF(fontFor(emoji, pixelSize)).horizontalAdvance(emoji);
    }
    if (hasAllOf(emoji)) {
        if (const std::optional<qint64> units = shaper.advanceInUnits(emoji)) {
            return qreal(*units) * **scale;
        }
        return QFontMetricsF(fontFor(emoji, pixelSize)).horizontalAdvance(emoji);
    }
    // Runs of characters the colour font has and lacks; selectors and joiners stay in theirs.
    const QStringView text(emoji);
    qreal advance = 0;
    qsizetype runStart = 0;
    bool runHas = true;
    const auto addRun = [&](qsizetype end) {
        const QStringView run = text.sliced(runStart, end - runStart);
        if (run.isEmpty()) {
            return;
        }
        const std::optional<qint64> units = runHas ? shaper.advanceInUnits(run) : std::nullopt;
        advance += units ? qreal(*units) * **scale : QFontMetricsF(font(pixelSize)).horizontalAdvance(run.toString());
    };
    for (qsizetype at = 0; at < text.size();) {
        const Graphemes::CodePoint c = Graphemes::codePointAt(text, at);
        if (c.value != 0x200D && c.value != 0xFE0E && c.value != 0xFE0F) {
            const bool has = colourTables().supportsCharacter(c.value);
            if (at == 0) {
                runHas = has;
            } else if (has != runHas) {
                addRun(at);
                runStart = at;
                runHas = has;
            }
        }
        at += c.size;
    }
    addRun(text.size());
    return advance;
}

}  // namespace

namespace {

QFont aloneSpaced(QFont font, qreal spacing) {
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

}  // namespace

AloneMeasure::AloneMeasure(const QFont &font) : plain_(aloneSpaced(font, 0)), spaced_(aloneSpaced(font, 1)) {}

AloneWidth AloneMeasure::of(const QString &text) const {
    AloneWidth width;
    width.advance = plain_.horizontalAdvance(text);
    width.spacings = std::round(spaced_.horizontalAdvance(text) - width.advance);
    return width;
}

AloneWidth aloneWidth(const QFont &font, const QString &text) {
    return AloneMeasure(font).of(text);
}

qreal textAdvance(const QString &emoji, int pixelSize) {
    // Text from outside may hold any number of different sequences: the least recently used
    // go first, and far more than there are standard emoji (with their skin tones) stay.
    static QCache<std::pair<QString, int>, qreal> advances(kAdvancesKept);
    const auto key = std::make_pair(emoji, pixelSize);
    if (const qreal *found = advances.object(key)) {
        return *found;
    }
    const qreal advance = shapedAdvance(emoji, pixelSize);
    advances.insert(key, new qreal(advance));
    return advance;
}

qreal textAscent(int pixelSize) {
    static QHash<int, qreal> ascents;
    if (const auto found = ascents.constFind(pixelSize); found != ascents.cend()) {
        return *found;
    }
    const qreal ascent = QFontMetricsF(font(pixelSize)).ascent();
    ascents.insert(pixelSize, ascent);
    return ascent;
}

namespace {

// The picture kept in the pixmap cache under `key`; `make` makes it the first time and
// whenever the cache let it go, so a hit costs only the lookup.
template <typename Make>
QPixmap cachedPicture(const QString &key, const Make &make) {
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    const QPixmap made = make();
    QPixmapCache::insert(key, made);
    return made;
}

// A transparent picture of `logicalSize` at `devicePixelRatio`, painted by `draw`.
template <typename Draw>
QPixmap drawnPicture(QSizeF logicalSize, qreal devicePixelRatio, const Draw &draw) {
    QPixmap drawn((logicalSize * devicePixelRatio).toSize().expandedTo(QSize(1, 1)));
    drawn.setDevicePixelRatio(devicePixelRatio);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    draw(painter);
    painter.end();
    return drawn;
}

}  // namespace

namespace {

// Making a picture decodes the colour font's bitmap, some hundred microseconds: a view of a
// thousand different emoji would hold the window for a long while. Painting into a widget
// makes new pictures for so long each turn of the event loop, leaves the rest blank and has
// the widget painted again at the next turn. Until the pictures it made since it last
// painted everything would fill the pixmap cache: more emoji in sight than the cache holds
// would push each other out for ever, the widget repainted turn after turn. It then keeps
// what it could draw until something else repaints it.
class PictureBudget {
public:
    static PictureBudget &instance() {
        static PictureBudget budget;
        return budget;
    }
    bool allows() const { return spent_ < kPerTurn; }
    void spend(QWidget *widget, std::chrono::nanoseconds time, const QPixmap &made) {
        spent_ += time;
        if (widget) {
            made_[widget] += qint64(made.width()) * made.height() * std::max(1, made.depth()) / 8;
        }
        endTurnLater();
    }
    void repaintLater(QWidget *widget) {
        if (givenUp_.contains(widget)) {
            return;
        }
        if (made_.value(widget) >= qint64(QPixmapCache::cacheLimit()) * 1024) {
            // Drawn what it can: a paint after this turn starts anew.
            made_.remove(widget);
            givenUp_.insert(widget);
            endTurnLater();
            return;
        }
        if (!waiting_.contains(widget)) {
            waiting_.append(widget);
        }
        endTurnLater();
    }

private:
    static constexpr std::chrono::milliseconds kPerTurn{40};

    void endTurnLater() {
        if (!turnEnding_) {
            turnEnding_ = true;
            QTimer::singleShot(0, [this] { endTurn(); });
        }
    }
    void endTurn() {
        turnEnding_ = false;
        spent_ = {};
        givenUp_.clear();
        const QList<QPointer<QWidget>> waiting = std::exchange(waiting_, {});
        // A widget not waiting painted all it had in sight: its tally starts again.
        QHash<QWidget *, qint64> stillMaking;
        for (const QPointer<QWidget> &widget : waiting) {
            if (widget) {
                stillMaking.insert(widget, made_.value(widget));
                widget->update();
            }
        }
        made_ = std::move(stillMaking);
    }

    std::chrono::nanoseconds spent_{0};
    bool turnEnding_ = false;
    QList<QPointer<QWidget>> waiting_;
    QHash<QWidget *, qint64> made_;  // bytes of pictures made for it since it last painted all
    QSet<QWidget *> givenUp_;        // this turn
};

// A picture at most this many device pixels wide: a cell is one emoji, and a picture of
// thousands of them (text from outside may join any number with zero-width joiners) would
// take seconds to draw and more than the pixmap cache holds, drawn anew on every paint.
constexpr qreal kWidestPicture = 4096;

// The pixmap cache's key of a picture: made for each emoji painted, so without formatting
// the ratio as a decimal.
QString pictureKey(QStringView kind, const QString &emoji, int size, qreal devicePixelRatio) {
    QString key;
    key.reserve(kind.size() + emoji.size() + 24);
    key += kind;
    key += emoji;
    key += u':';
    key += QString::number(size);
    key += u':';
    key += QString::number(qRound64(devicePixelRatio * 1000));
    return key;
}

}  // namespace

QPixmap textPicture(const QString &emoji, int pixelSize, qreal devicePixelRatio, QPaintDevice *device) {
    QPixmap cached;
    if (QPixmapCache::find(pictureKey(u"emojitext:", emoji, pixelSize, devicePixelRatio), &cached)) {
        return cached;
    }
    auto *widget = dynamic_cast<QWidget *>(device);
    PictureBudget &budget = PictureBudget::instance();
    if (widget && !budget.allows()) {
        budget.repaintLater(widget);
        return QPixmap();
    }
    QElapsedTimer making;
    making.start();
    const QPixmap made = textPicture(emoji, pixelSize, devicePixelRatio);
    budget.spend(widget, std::chrono::nanoseconds(making.nsecsElapsed()), made);
    return made;
}

QPixmap textPicture(const QString &emoji, int pixelSize, qreal devicePixelRatio) {
    return cachedPicture(pictureKey(u"emojitext:", emoji, pixelSize, devicePixelRatio), [&] {
        const QFontMetricsF metrics(font(pixelSize));
        const qreal advance = std::max<qreal>(1, textAdvance(emoji, pixelSize));
        const qreal widest = kWidestPicture / std::max<qreal>(devicePixelRatio, 0.01);
        QString drawn = emoji;
        if (advance > widest) {
            // Only the start that shows, cut between code points, a little past the edge.
            drawn = emoji.left(Graphemes::codePointStartAtOrBefore(
                emoji, std::min(emoji.size(), qsizetype(emoji.size() * (widest / advance)) + 16)));
        }
        const QSizeF size(std::min(advance, widest), std::max<qreal>(1, metrics.height()));
        return drawnPicture(size, devicePixelRatio, [&](QPainter &painter) {
            painter.setFont(fontFor(drawn, pixelSize));
            painter.drawText(QPointF(0, metrics.ascent()), drawn);
        });
    });
}

QPixmap pixmap(const QString &emoji, int size, qreal devicePixelRatio) {
    return cachedPicture(pictureKey(u"emoji:", emoji, size, devicePixelRatio), [&] {
        return drawnPicture(QSizeF(size, size), devicePixelRatio, [&](QPainter &painter) {
            // In device pixels, a little smaller than the cell: the glyphs fill their em square.
            const int side = qRound(size * devicePixelRatio);
            painter.scale(1 / devicePixelRatio, 1 / devicePixelRatio);
            painter.setFont(fontFor(emoji, qRound(side * 0.92)));
            painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, emoji);
        });
    });
}

}  // namespace EmojiFont
