#pragma once

#include <QFont>

#include "ui/conversation/formatting/formatted_message.h"

// A conversation's last message cut to the one line of its row.
namespace PreviewElision {

// Cuts `text` to `width` in `font`, ending in an ellipsis when it is cut (ElidedText), its
// formats with it. Only what may show is measured, each emoji by its kept advance: measuring
// an emoji as text decodes the colour font's picture of it, and a preview of hundreds of
// different emoji held the list for a quarter of a second.
void elide(FormattedText &text, const QFont &font, qreal width);

}  // namespace PreviewElision
