#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// Icons drawn from the Material Design icon font of the system
// (fonts-material-design-icons-iconfont), by name through the font's ligatures. Screens
// name icons by the code points of the UI framework's icon set; one table maps those
// code points to icon names. Outlined and rounded variants are drawn with the font's
// filled glyph.
namespace MaterialIcons {

struct Entry {
    char32_t codePoint;  // the framework's code point
    const char *name;    // the icon's name, as the font knows it
    bool mirrorsInRtl;   // drawn mirrored in right-to-left layouts
};

// Every code point the application uses.
const QList<Entry> &table();
// The icon name of a framework code point; empty when the table has none.
QString nameFor(char32_t codePoint);
bool mirrorsInRtl(char32_t codePoint);

// Loads the font once; false when the system has none (icons then draw nothing).
bool ensureFontLoaded();
QString fontFamily();
QFont font(qreal pixelSize);

// Paints an icon centred in `rect`.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, bool mirrored = false);
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0, bool mirrored = false);
QIcon icon(const QString &name, const QColor &color, int size = 24);
QIcon icon(char32_t codePoint, const QColor &color, int size = 24, Qt::LayoutDirection direction = Qt::LeftToRight);

}  // namespace MaterialIcons
