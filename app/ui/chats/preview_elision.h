#pragma once

#include <QFontMetricsF>

#include "ui/conversation/formatting/formatted_message.h"

// A conversation's last message cut to the one line of its row.
namespace PreviewElision {

// Cuts `text` to `width`, ending in an ellipsis when it is cut, its formats with it. Only
// what may show is measured: measuring an emoji decodes the colour font's picture of it,
// and a preview of hundreds of different emoji held the list for a quarter of a second. No
// emoji is narrower than `narrowestEmoji`.
void elide(FormattedText &text, const QFontMetricsF &metrics, qreal width, qreal narrowestEmoji);

}  // namespace PreviewElision
