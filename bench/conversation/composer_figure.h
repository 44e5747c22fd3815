#pragma once

#include <QString>

// A long text reaching the composer: pasted into it, taken into it by Edit, quoted above
// it by Reply, and one character typed into it afterwards. Prints the longest event-loop
// turn of each (prose with emoji in paragraphs and in one paragraph, dense emoji, one
// endless word, many short lines, plain prose; 64K and 400K characters; 60,000 emoji of which
// 6,000 differ, and 12,000 emoji joined by zero-width joiners); then the memory one paragraph
// of 2.4M characters takes. `only`: the texts whose name holds it ("memory": the memory
// alone), all when empty.
void printComposerFigures(const QString &only = QString());
