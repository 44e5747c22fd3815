#pragma once

#include <QFontMetricsF>
#include <QString>
#include <QStringView>
#include <Qt>

#include <functional>

// A text a person or an agent wrote, shortened to a width with "…" where it is cut, as
// QFontMetrics::elidedText does, but cut only where a user-perceived character starts
// (Graphemes): Qt's own boundaries part emoji sequences beside Thai, Devanagari, Myanmar or
// Tibetan, and a keycap or a joined emoji shows half of itself before the "…".
namespace ElidedText {

// How wide a stretch of text shows.
using Advance = std::function<qreal(QStringView)>;

// `text` when it is at most `width` wide; else what of it fits with "…", as `mode` says:
// its start then "…", "…" then its end, or its start, "…" and its end, measured whole as it
// is drawn. A letter parted from a letter it joined (Arabic, Syriac, N'Ko, Mongolian...)
// keeps its joined form: a joiner (U+200D) lies between it and the "…", as in Qt's. Empty
// when not even "…" fits, as Qt's.
QString of(const QString &text, Qt::TextElideMode mode, qreal width, const Advance &advance);
QString of(const QString &text, const QFontMetricsF &metrics, Qt::TextElideMode mode, qreal width);

}  // namespace ElidedText
