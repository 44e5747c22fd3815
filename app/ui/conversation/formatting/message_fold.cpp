#include "ui/conversation/formatting/message_fold.h"

#include <algorithm>

namespace MessageFold {

Folded fold(const QString &text) {
    qsizetype cut = -1;
    int lines = 1;
    const qsizetype scan = std::min(text.size(), kMaxCharacters + 1);
    for (qsizetype i = 0; i < scan; ++i) {
        if (text.at(i) == u'\n' && ++lines > kMaxLines) {
            cut = i;
            break;
        }
    }
    if (cut < 0) {
        if (text.size() <= kMaxCharacters) {
            return {text, false};
        }
        cut = kMaxCharacters;
        // Back to a line end or a space when one is near, so no word is split.
        const qsizetype lookBack = 200;
        for (qsizetype i = cut - 1; i > cut - lookBack && i > 0; --i) {
            if (text.at(i) == u'\n' || text.at(i) == u' ') {
                cut = i;
                break;
            }
        }
        if (text.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
    }
    QString shown = text.left(cut);
    while (shown.endsWith(u'\n') || shown.endsWith(u' ')) {
        shown.chop(1);
    }
    shown += QChar(0x2026);  // …
    return {shown, true};
}

}  // namespace MessageFold
