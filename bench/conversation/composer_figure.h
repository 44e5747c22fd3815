#pragma once

#include <QString>

// A long text reaching the composer of the conversation screen, in a window of the display
// the application runs on: pasted into it, keys typed after and before it (through the window
// system, as a user's), sent; taken into
// it by Edit (also as the first Edit of a process of its own), quoted above it by Reply.
// Prints the longest event-loop turn of each and the processor time of all its turns, each
// checked against its target (prose with emoji in paragraphs and in one
// paragraph, dense emoji, Hebrew and Thai prose with emoji, prose with narrow no-break
// spaces, one endless word, many short lines, plain prose; 64K and 400K characters; 60,000
// emoji of which 6,000 differ, 12,000 emoji joined by zero-width joiners, and one paragraph
// of 2.4M characters); then the processor time of ten idle seconds with that paragraph in the
// focused composer, its caret blinking ("idle"); then the memory one paragraph of 2.4M
// characters takes ("memory"). `only`: the texts whose name holds it ("idle", "memory": that
// figure alone), all when empty.
void printComposerFigures(const QString &only = QString());

// Prints the wall-clock and processor milliseconds of the longest turn of an Edit of the
// text named `name`, and the processor milliseconds of all its turns, for printComposerFigures
// to run as the first of a process.
void printComposerFirstEdit(const QString &name);
