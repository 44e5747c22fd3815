#include "utils/unshaped_text.h"

#include <QChar>

#include <algorithm>

namespace UnshapedText {

namespace {

struct Range {
    char16_t first;
    char16_t last;
};

// Sorted; UTF-16 units, so no surrogate is among them.
constexpr Range kUnshaped[] = {
    {0x0009, 0x0009},  // tab
    {0x0020, 0x007E},  // ASCII
    {0x00A0, 0x00AC},  // Latin-1, the soft hyphen apart
    {0x00AE, 0x02FF},  // Latin-1, Latin Extended-A and -B, IPA, spacing modifiers
    {0x0370, 0x0482},  // Greek and Coptic, Cyrillic
    {0x048A, 0x052F},  // Cyrillic, its combining signs apart
    {0x05BE, 0x05BE},  // Hebrew punctuation, its points apart
    {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05C6, 0x05C6}, {0x05D0, 0x05EA},  // Hebrew letters
    {0x05EF, 0x05F4}, {0x1E00, 0x1FFF},  // Latin Extended Additional, Greek Extended
    {0x2000, 0x200A},                    // spaces
    {0x2010, 0x2027},                    // punctuation
    {0x202F, 0x202F},                    // the narrow no-break space
    {0x2030, 0x205E},                    // punctuation
    {0x2070, 0x20CF},                    // super- and subscripts, currency signs
    {0x2100, 0x2BFF},                    // letterlike symbols, arrows, mathematical and technical signs, shapes
};

bool isUnshaped(char16_t c) {
    const Range *range = std::upper_bound(std::cbegin(kUnshaped), std::cend(kUnshaped), c,
                                          [](char16_t unit, const Range &r) { return unit < r.first; });
    return range != std::cbegin(kUnshaped) && c <= (range - 1)->last;
}

// Past the first plane: the pictographs' and symbols' plane (tiles, enclosed letters, the
// pictographs not drawn as emoji, the unassigned), and the mathematical letters.
bool isUnshapedBeyondPlane(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x1D400 && c <= 0x1D7FF);
}

constexpr QStringView kMirroredAscii = u"()<>[]{}";

// What a text read so far holds, one piece after another.
class Reading {
public:
    // Whether `text` holds only characters that look the same unshaped.
    bool read(QStringView text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c >= 0x20 && c < 0x7F) {
                mirrored_ = mirrored_ || kMirroredAscii.contains(QChar(c));
                continue;
            }
            if (isUnshaped(c)) {
                hebrew_ = hebrew_ || (c >= 0x05BE && c <= 0x05F4);
                mirrored_ = mirrored_ || QChar::hasMirrored(c);
                continue;
            }
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate() &&
                isUnshapedBeyondPlane(QChar::surrogateToUcs4(c, text[i + 1].unicode()))) {
                ++i;
                continue;
            }
            return false;
        }
        return true;
    }
    // Right-to-left letters with a character that mirrors there: only the shaper mirrors it.
    bool mirrorsRightToLeft() const { return hebrew_ && mirrored_; }

private:
    bool hebrew_ = false;
    bool mirrored_ = false;
};

}  // namespace

bool looksTheSame(QStringView text) {
    Reading reading;
    return reading.read(text) && !reading.mirrorsRightToLeft();
}

bool looksTheSameOutside(QStringView text, const QList<std::pair<int, int>> &apart) {
    Reading reading;
    qsizetype from = 0;
    for (const auto &[start, end] : apart) {
        if (!reading.read(text.sliced(from, start - from))) {
            return false;
        }
        from = end;
    }
    return reading.read(text.sliced(from)) && !reading.mirrorsRightToLeft();
}

}  // namespace UnshapedText
