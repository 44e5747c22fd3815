#include "ui/chats/one_line_snippet.h"

#include <algorithm>

#include "utils/text_start.h"

namespace OneLineSnippet {

QString of(QStringView text, qsizetype length) {
    // Read past the cut by as much as a user-perceived character may take, to find where
    // the one at the cut starts.
    constexpr qsizetype kClusterReach = 64;
    QString line;
    line.reserve(std::min(text.size(), length + kClusterReach));
    bool blank = false;
    qsizetype read = 0;
    for (; read < text.size() && line.size() < length + kClusterReach; ++read) {
        const QChar c = text[read];
        if (c.isSpace()) {
            blank = !line.isEmpty();
            continue;
        }
        if (blank) {
            line += u' ';
            blank = false;
        }
        line += c;
    }
    while (read < text.size() && text[read].isSpace()) {
        ++read;
    }
    if (read == text.size() && line.size() <= length) {
        return line;
    }
    line.truncate(TextStart::cutAtOrBefore(line, length));
    if (line.endsWith(u' ')) {
        line.chop(1);
    }
    return line + QChar(0x2026);
}

}  // namespace OneLineSnippet
