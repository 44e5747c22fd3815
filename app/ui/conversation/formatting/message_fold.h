#pragma once

#include <QList>
#include <QString>

#include "ui/conversation/formatting/message_markup.h"

// A long message is shown folded to its start, so that laying it out and painting it
// cost the same whatever the whole text's length (a pasted log may run to megabytes).
// An ordinary answer, a few hundred lines of it, is shown whole. The whole text stays
// in the message: copy, forward and the viewers take it from there.
//
// The fold works on segments: the start is split into text and code blocks as the whole
// text would be, so a code block that reaches past the fold stays a code block, its
// language kept, cut at a line end where it has one and closed.
namespace MessageFold {

constexpr qsizetype kMaxCharacters = 40'000;
constexpr int kMaxLines = 500;
// A text dense with markup or emoji is folded after this many marks (backticks, emphasis
// markers where one may open, emoji): each may start a format of its own, and laying out
// a format costs far more than plain text.
constexpr int kMaxFormatMarks = 1'000;

// Whether text[i] is such a mark.
bool isFormatMark(QStringView text, qsizetype i);
// "Show more" shows a text up to this long formatted; a longer one as plain text.
constexpr qsizetype kMaxFormattedCharacters = 400'000;

struct Folded {
    QList<MessageMarkup::Segment> segments;  // what a bubble lays out
    bool folded = false;                     // something was left out
    bool cutInCode = false;                  // the last segment is a code block the fold cut
    qsizetype shownLength = 0;               // how much of the text the segments come from
};

// How much of `text` a fold shows: all of it when it fits the limits, else the start up to
// where `fold` cuts it.
qsizetype shownLength(const QString &text, qsizetype maxCharacters = kMaxCharacters, int maxLines = kMaxLines);

// The segments of the whole text when it fits the limits; else those of its start,
// cut at the last line end or space before the limits where one is near, never inside
// a character, and marked with "…" at the end of the last segment.
Folded fold(const QString &text, qsizetype maxCharacters = kMaxCharacters, int maxLines = kMaxLines);

}  // namespace MessageFold
