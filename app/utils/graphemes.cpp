#include "utils/graphemes.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace Graphemes {

namespace {

// The grapheme cluster break classes, with the extended pictographs (all of class Other)
// apart, since the joiner rule looks for them.
enum class Kind : quint8 {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT,
    Pictographic,
};

struct Range {
    char32_t first;
    char32_t last;
};

// Whether `c` lies in one of `ranges`, sorted and apart.
template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c) {
    const Range *found =
        std::partition_point(std::begin(ranges), std::end(ranges), [c](const Range &range) { return range.last < c; });
    return found != std::end(ranges) && found->first <= c;
}

// Extended_Pictographic (Unicode's emoji data): what the joiner rule joins, and what a text
// shows as an emoji. Unassigned code points in the emoji blocks belong to it, so that
// emoji newer than this table still hold together.
constexpr Range kPictographic[] = {
    {0xA9, 0xA9},       {0xAE, 0xAE},       {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x231A, 0x231B},   {0x2328, 0x2328},
    {0x2388, 0x2388},   {0x23CF, 0x23CF},   {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},
    {0x25AA, 0x25AB},   {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x2605},
    {0x2607, 0x2612},   {0x2614, 0x2685},   {0x2690, 0x2705},   {0x2708, 0x2712},   {0x2714, 0x2714},
    {0x2716, 0x2716},   {0x271D, 0x271D},   {0x2721, 0x2721},   {0x2728, 0x2728},   {0x2733, 0x2734},
    {0x2744, 0x2744},   {0x2747, 0x2747},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2763, 0x2767},   {0x2795, 0x2797},   {0x27A1, 0x27A1},   {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},
    {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F}, {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA}, {0x1F400, 0x1F53D},
    {0x1F546, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F}, {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F},
    {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F}, {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

// Characters that join the one after them (prepended concatenation marks, Indic
// consonants written before the syllable they belong to).
constexpr Range kPrepend[] = {
    {0x0600, 0x0605},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x0D4E, 0x0D4E},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x111C2, 0x111C3}, {0x1193F, 0x1193F},
    {0x11941, 0x11941}, {0x11A3A, 0x11A3A}, {0x11A84, 0x11A89}, {0x11D46, 0x11D46}, {0x11F02, 0x11F02},
};

// Spacing marks that extend like non-spacing ones (vowel lengths, Hangul tone marks),
// besides the other characters not of a mark's category that do.
constexpr Range kExtendBeyondMarks[] = {
    {0x09BE, 0x09BE},   {0x09D7, 0x09D7},   {0x0B3E, 0x0B3E},   {0x0B57, 0x0B57},
    {0x0BBE, 0x0BBE},   {0x0BD7, 0x0BD7},   {0x0CC2, 0x0CC2},   {0x0CD5, 0x0CD6},
    {0x0D3E, 0x0D3E},   {0x0D57, 0x0D57},   {0x0DCF, 0x0DCF},   {0x0DDF, 0x0DDF},
    {0x1B35, 0x1B35},   {0x200C, 0x200C},   {0x302E, 0x302F},   {0xFF9E, 0xFF9F},
    {0x1133E, 0x1133E}, {0x11357, 0x11357}, {0x114B0, 0x114B0}, {0x114BD, 0x114BD},
    {0x115AF, 0x115AF}, {0x11930, 0x11930}, {0x1D165, 0x1D165}, {0x1D16E, 0x1D172},
    {0x1F3FB, 0x1F3FF},  // emoji modifiers (skin tones)
    {0xE0020, 0xE007F},  // tags (subdivision flags)
};

// Spacing marks (Myanmar, Tai Tham and others) that start a cluster of their own.
constexpr Range kSpacingMarksApart[] = {
    {0x102B, 0x102C}, {0x1038, 0x1038}, {0x1062, 0x1064},   {0x1067, 0x106D}, {0x1083, 0x1083},
    {0x1087, 0x108C}, {0x108F, 0x108F}, {0x109A, 0x109C},   {0x1A61, 0x1A61}, {0x1A63, 0x1A64},
    {0xAA7B, 0xAA7B}, {0xAA7D, 0xAA7D}, {0x11720, 0x11721},
};

Kind hangulSyllable(char32_t c) {
    return (c - 0xAC00) % 28 == 0 ? Kind::LV : Kind::LVT;
}

// Unassigned code points that are default-ignorable break like controls.
bool isIgnorableUnassigned(char32_t c) {
    return c == 0x2065 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// Egyptian hieroglyph format controls, some newer than Qt's Unicode tables.
bool isHieroglyphFormatControl(char32_t c) {
    return c >= 0x13430 && c <= 0x1343F;
}

Kind kindLookedUp(char32_t c);

// The plane of the pictographs, looked up once: text of emoji reads little else.
constexpr char32_t kPictographPlaneStart = 0x1F000;
constexpr char32_t kPictographPlaneEnd = 0x20000;

Kind kindOf(char32_t c) {
    if (c >= kPictographPlaneStart && c < kPictographPlaneEnd) {
        static const std::array<Kind, kPictographPlaneEnd - kPictographPlaneStart> kinds = [] {
            std::array<Kind, kPictographPlaneEnd - kPictographPlaneStart> made{};
            for (char32_t at = kPictographPlaneStart; at < kPictographPlaneEnd; ++at) {
                made[at - kPictographPlaneStart] = kindLookedUp(at);
            }
            return made;
        }();
        return kinds[c - kPictographPlaneStart];
    }
    return kindLookedUp(c);
}

Kind kindLookedUp(char32_t c) {
    if (c < 0x300) {  // no marks below the combining diacritics
        if (c == u'\r') {
            return Kind::CR;
        }
        if (c == u'\n') {
            return Kind::LF;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD) {
            return Kind::Control;
        }
        return c == 0xA9 || c == 0xAE ? Kind::Pictographic : Kind::Other;
    }
    if (c == 0x200D) {
        return Kind::ZWJ;
    }
    if (c >= 0x1100 && c <= 0x11FF) {
        return c < 0x1160 ? Kind::L : c < 0x11A8 ? Kind::V : Kind::T;
    }
    if (c >= 0xA960 && c <= 0xA97C) {
        return Kind::L;
    }
    if (c >= 0xAC00 && c <= 0xD7A3) {
        return hangulSyllable(c);
    }
    if (c >= 0xD7B0 && c <= 0xD7C6) {
        return Kind::V;
    }
    if (c >= 0xD7CB && c <= 0xD7FB) {
        return Kind::T;
    }
    if (isRegionalIndicator(c)) {
        return Kind::RegionalIndicator;
    }
    if (c >= 0x203C && isExtendedPictographic(c)) {  // the first past Latin-1
        return Kind::Pictographic;
    }
    if (isHieroglyphFormatControl(c)) {
        return Kind::Control;
    }
    if (inRanges(kPrepend, c)) {
        return Kind::Prepend;
    }
    if (inRanges(kExtendBeyondMarks, c)) {
        return Kind::Extend;
    }
    if (c == 0x0E33 || c == 0x0EB3) {  // Thai and Lao SARA AM
        return Kind::SpacingMark;
    }
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
            return Kind::Extend;
        case QChar::Mark_SpacingCombining:
            return inRanges(kSpacingMarksApart, c) ? Kind::Other : Kind::SpacingMark;
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Surrogate:
            return Kind::Control;
        case QChar::Other_NotAssigned:
            return isIgnorableUnassigned(c) ? Kind::Control : Kind::Other;
        default:
            return Kind::Other;
    }
}

// What the rules say of the place between two code points, by their classes alone.
enum class Rule : quint8 {
    Break,
    Join,
    JoinInEmojiSequence,  // a joiner then a pictograph: joined after a pictograph and its marks
    JoinOddFlagLetter,    // two flag letters: joined when the first is the odd one of its run
};

bool isControlLike(Kind k) {
    return k == Kind::CR || k == Kind::LF || k == Kind::Control;
}

Rule ruleBetween(Kind before, Kind after) {
    if (before == Kind::CR && after == Kind::LF) {
        return Rule::Join;
    }
    if (isControlLike(before) || isControlLike(after)) {
        return Rule::Break;
    }
    switch (before) {  // Hangul syllables
        case Kind::L:
            if (after == Kind::L || after == Kind::V || after == Kind::LV || after == Kind::LVT) {
                return Rule::Join;
            }
            break;
        case Kind::LV:
        case Kind::V:
            if (after == Kind::V || after == Kind::T) {
                return Rule::Join;
            }
            break;
        case Kind::LVT:
        case Kind::T:
            if (after == Kind::T) {
                return Rule::Join;
            }
            break;
        default:
            break;
    }
    if (after == Kind::Extend || after == Kind::ZWJ || after == Kind::SpacingMark || before == Kind::Prepend) {
        return Rule::Join;
    }
    if (before == Kind::ZWJ && after == Kind::Pictographic) {
        return Rule::JoinInEmojiSequence;
    }
    if (before == Kind::RegionalIndicator && after == Kind::RegionalIndicator) {
        return Rule::JoinOddFlagLetter;
    }
    return Rule::Break;
}

CodePoint codePointBefore(QStringView text, qsizetype position) {
    if (position >= 2 && text[position - 1].isLowSurrogate() && text[position - 2].isHighSurrogate()) {
        return {QChar::surrogateToUcs4(text[position - 2], text[position - 1]), 2};
    }
    return {text[position - 1].unicode(), 1};
}

// Between two ASCII characters but a carriage return and its line feed there always is a
// boundary: most text is read no further.
bool isAsciiBoundary(QStringView text, qsizetype position) {
    const char16_t before = text[position - 1].unicode();
    const char16_t after = text[position].unicode();
    return before < 0x80 && after < 0x80 && !(before == u'\r' && after == u'\n');
}

bool partsSurrogatePair(QStringView text, qsizetype position) {
    return position > 0 && position < text.size() && text[position].isLowSurrogate() &&
           text[position - 1].isHighSurrogate();
}

// Whether the joiner that ends before `joinerEnd` follows a pictograph and its marks, read
// back no further than `floor`.
bool joinerFollowsPictograph(QStringView text, qsizetype joinerEnd, qsizetype floor) {
    qsizetype at = joinerEnd - 1;  // the joiner is one unit
    while (at > floor) {
        const CodePoint before = codePointBefore(text, at);
        const Kind kind = kindOf(before.value);
        if (kind == Kind::Pictographic) {
            return true;
        }
        if (kind != Kind::Extend) {
            return false;
        }
        at -= before.size;
    }
    return false;
}

// How many flag letters run back from `end` to `floor` at most.
qsizetype flagLettersBefore(QStringView text, qsizetype end, qsizetype floor) {
    qsizetype count = 0;
    while (end - 2 >= floor) {
        const CodePoint before = codePointBefore(text, end);
        if (!isRegionalIndicator(before.value)) {
            break;
        }
        ++count;
        end -= 2;
    }
    return count;
}

}  // namespace

bool isExtendedPictographic(char32_t c) {
    return c >= 0xA9 && inRanges(kPictographic, c);
}

CodePoint codePointAt(QStringView text, qsizetype position) {
    const QChar c = text[position];
    if (c.isHighSurrogate() && position + 1 < text.size() && text[position + 1].isLowSurrogate()) {
        return {QChar::surrogateToUcs4(c, text[position + 1]), 2};
    }
    return {c.unicode(), 1};
}

qsizetype codePointStartAtOrBefore(QStringView text, qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    return partsSurrogatePair(text, position) ? position - 1 : position;
}

bool isBoundary(QStringView text, qsizetype position) {
    if (position <= 0 || position >= text.size()) {
        return true;
    }
    if (partsSurrogatePair(text, position)) {
        return false;
    }
    const CodePoint before = codePointBefore(text, position);
    switch (ruleBetween(kindOf(before.value), kindOf(codePointAt(text, position).value))) {
        case Rule::Break:
            return true;
        case Rule::Join:
            return false;
        case Rule::JoinInEmojiSequence:
            return !joinerFollowsPictograph(text, position, 0);
        case Rule::JoinOddFlagLetter:
            return flagLettersBefore(text, position, 0) % 2 == 0;
    }
    return true;
}

qsizetype next(QStringView text, qsizetype position) {
    position = std::max<qsizetype>(position, 0);
    if (position >= text.size()) {
        return text.size();
    }
    if (position + 1 < text.size() && isAsciiBoundary(text, position + 1)) {
        return position + 1;
    }
    // What the joiner and flag rules need of the cluster read so far.
    enum class Emoji : quint8 { None, Pictograph, PictographJoiner } emoji = Emoji::None;
    qsizetype flagLetters = 0;
    const auto follow = [&](Kind kind) {
        switch (kind) {
            case Kind::Pictographic:
                emoji = Emoji::Pictograph;
                break;
            case Kind::Extend:
                emoji = emoji == Emoji::Pictograph ? Emoji::Pictograph : Emoji::None;
                break;
            case Kind::ZWJ:
                emoji = emoji == Emoji::Pictograph ? Emoji::PictographJoiner : Emoji::None;
                break;
            default:
                emoji = Emoji::None;
                break;
        }
        flagLetters = kind == Kind::RegionalIndicator ? flagLetters + 1 : 0;
    };
    const CodePoint first = codePointAt(text, position);
    Kind previous = kindOf(first.value);
    follow(previous);
    for (qsizetype at = position + first.size; at < text.size();) {
        const CodePoint current = codePointAt(text, at);
        const Kind kind = kindOf(current.value);
        bool joined = false;
        switch (ruleBetween(previous, kind)) {
            case Rule::Break:
                break;
            case Rule::Join:
                joined = true;
                break;
            case Rule::JoinInEmojiSequence:
                joined = emoji == Emoji::PictographJoiner;
                break;
            case Rule::JoinOddFlagLetter:
                joined = flagLetters % 2 == 1;
                break;
        }
        if (!joined) {
            return at;
        }
        follow(kind);
        previous = kind;
        at += current.size;
    }
    return text.size();
}

qsizetype startAtOrBefore(QStringView text, qsizetype position, qsizetype knownStart) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    knownStart = std::clamp<qsizetype>(knownStart, 0, position);
    if (position == text.size() || (position > knownStart && isAsciiBoundary(text, position))) {
        return position;
    }
    if (partsSurrogatePair(text, position) && --position == knownStart) {
        return position;
    }
    // Each step reads the code point before; the one after is the step before's.
    Kind after = kindOf(codePointAt(text, position).value);
    while (position > knownStart) {
        const CodePoint before = codePointBefore(text, position);
        const Kind kind = kindOf(before.value);
        switch (ruleBetween(kind, after)) {
            case Rule::Break:
                return position;
            case Rule::Join:
                break;
            case Rule::JoinInEmojiSequence:
                if (!joinerFollowsPictograph(text, position, knownStart)) {
                    return position;
                }
                break;
            case Rule::JoinOddFlagLetter: {
                // Flags pair from the start of the run: an even count before is a boundary,
                // and an odd one has one a letter back (or the run's start, ruled as usual).
                const qsizetype letters = flagLettersBefore(text, position, knownStart);
                if (letters % 2 == 0) {
                    return position;
                }
                if (letters > 1) {
                    return position - before.size;
                }
                break;
            }
        }
        position -= before.size;
        after = kind;
    }
    return knownStart;
}

}  // namespace Graphemes
