#include "utils/graphemes.h"

#include <QChar>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace Graphemes {

namespace {

// The grapheme cluster break classes, with the extended pictographs (all of class Other)
// apart, since the joiner rule looks for them, and the two classes the conjunct rule reads:
// the viramas that link two consonants (of class Extend) and the consonants they link (of
// class Other).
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
    Linker,
    Consonant,
};

bool isExtending(Kind k) {
    return k == Kind::Extend || k == Kind::Linker;
}

// The script of a conjunct's consonant or virama: each of the scripts below is one block of 128.
constexpr char32_t scriptOf(char32_t c) {
    return c >> 7;
}

// The six scripts whose viramas join the consonants on either side into one character
// (Unicode 15.1's Indic_Conjunct_Break). The blocks between them (Gurmukhi, Tamil, Kannada)
// are not among them.
bool isConjunctScript(char32_t c) {
    switch (scriptOf(c)) {
        case scriptOf(0x0900):  // Devanagari
        case scriptOf(0x0980):  // Bengali
        case scriptOf(0x0A80):  // Gujarati
        case scriptOf(0x0B00):  // Oriya
        case scriptOf(0x0C00):  // Telugu
        case scriptOf(0x0D00):  // Malayalam
            return true;
        default:
            return false;
    }
}

bool isLinker(char32_t c) {
    return c == 0x094D || c == 0x09CD || c == 0x0ACD || c == 0x0B4D || c == 0x0C4D || c == 0x0D4D;
}

Kind kindLookedUp(char32_t c);

// The classes of the basic plane and of the pictographs' plane, looked up once each (a
// millisecond): most text reads little else, and a table is faster than ICU's lookup.
template <char32_t First, char32_t End>
Kind kindInPlane(char32_t c) {
    static const std::array<Kind, End - First> kinds = [] {
        std::array<Kind, End - First> made{};
        for (char32_t at = First; at < End; ++at) {
            made[at - First] = kindLookedUp(at);
        }
        return made;
    }();
    return kinds[c - First];
}

Kind kindOf(char32_t c) {
    if (c < 0x10000) {
        return kindInPlane<0, 0x10000>(c);
    }
    if (c >= 0x1F000 && c < 0x20000) {
        return kindInPlane<0x1F000, 0x20000>(c);
    }
    return kindLookedUp(c);
}

// The classes as ICU's character data gives them (the Unicode version of the ICU that Qt
// loads, newer than Qt's own tables: Qt 6.4 lacks the marks Unicode 15.0 added).
Kind kindLookedUp(char32_t c) {
    if (c < 0x80) {  // ASCII, most text: no lookup
        if (c == u'\r') {
            return Kind::CR;
        }
        if (c == u'\n') {
            return Kind::LF;
        }
        return c < 0x20 || c == 0x7F ? Kind::Control : Kind::Other;
    }
    const UChar32 code = UChar32(c);
    switch (u_getIntPropertyValue(code, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_CR:
            return Kind::CR;
        case U_GCB_LF:
            return Kind::LF;
        case U_GCB_CONTROL:
            return Kind::Control;
        case U_GCB_EXTEND:
            return isLinker(c) ? Kind::Linker : Kind::Extend;
        case U_GCB_ZWJ:
            return Kind::ZWJ;
        case U_GCB_REGIONAL_INDICATOR:
            return Kind::RegionalIndicator;
        case U_GCB_PREPEND:
            return Kind::Prepend;
        case U_GCB_SPACING_MARK:
            return Kind::SpacingMark;
        case U_GCB_L:
            return Kind::L;
        case U_GCB_V:
            return Kind::V;
        case U_GCB_T:
            return Kind::T;
        case U_GCB_LV:
            return Kind::LV;
        case U_GCB_LVT:
            return Kind::LVT;
        default:
            break;
    }
    if (u_hasBinaryProperty(code, UCHAR_EXTENDED_PICTOGRAPHIC)) {
        return Kind::Pictographic;
    }
    if (isConjunctScript(c) && u_getIntPropertyValue(code, UCHAR_INDIC_SYLLABIC_CATEGORY) == U_INSC_CONSONANT) {
        return Kind::Consonant;
    }
    return Kind::Other;
}

// What the rules say of the place between two code points, by their classes alone.
enum class Rule : quint8 {
    Break,
    Join,
    JoinInEmojiSequence,  // a joiner then a pictograph: joined after a pictograph and its marks
    JoinOddFlagLetter,    // two flag letters: joined when the first is the odd one of its run
    JoinInConjunct,       // a mark then a consonant: joined after a consonant, a virama and marks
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
    if (isExtending(after) || after == Kind::ZWJ || after == Kind::SpacingMark || before == Kind::Prepend) {
        return Rule::Join;
    }
    if (after == Kind::Consonant && (isExtending(before) || before == Kind::ZWJ)) {
        return Rule::JoinInConjunct;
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
        if (!isExtending(kind)) {
            return false;
        }
        at -= before.size;
    }
    return false;
}

// The marks a conjunct's consonants and viramas may carry between them (a nukta, a joiner):
// the extending ones that combine with a class of their own.
bool extendsConjunct(Kind kind, char32_t c) {
    return kind == Kind::ZWJ || (kind == Kind::Extend && u_getCombiningClass(UChar32(c)) != 0);
}

// Whether the marks that end before `end` are a virama and marks after a consonant, read back
// no further than `floor`. As in Unicode's rule, the consonants and viramas of the six scripts
// link whichever script each is of.
bool linkerFollowsConsonant(QStringView text, qsizetype end, qsizetype floor) {
    bool linked = false;
    for (qsizetype at = end; at > floor;) {
        const CodePoint before = codePointBefore(text, at);
        const Kind kind = kindOf(before.value);
        if (kind == Kind::Consonant) {
            return linked;
        }
        if (kind == Kind::Linker) {
            linked = true;
        } else if (!extendsConjunct(kind, before.value)) {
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
    return c >= 0xA9 && u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC);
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
        case Rule::JoinInConjunct:
            return !linkerFollowsConsonant(text, position, 0);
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
    // What the joiner, flag and conjunct rules need of the cluster read so far.
    enum class Emoji : quint8 { None, Pictograph, PictographJoiner } emoji = Emoji::None;
    enum class Conjunct : quint8 { None, Consonant, ConsonantLinker } conjunct = Conjunct::None;
    qsizetype flagLetters = 0;
    const auto follow = [&](Kind kind, char32_t c) {
        if (kind == Kind::Consonant) {
            conjunct = Conjunct::Consonant;
        } else if (conjunct != Conjunct::None && kind == Kind::Linker) {
            conjunct = Conjunct::ConsonantLinker;
        } else if (conjunct != Conjunct::None && !extendsConjunct(kind, c)) {
            conjunct = Conjunct::None;
        }
        switch (kind) {
            case Kind::Pictographic:
                emoji = Emoji::Pictograph;
                break;
            case Kind::Extend:
            case Kind::Linker:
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
    follow(previous, first.value);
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
            case Rule::JoinInConjunct:
                joined = conjunct == Conjunct::ConsonantLinker;
                break;
        }
        if (!joined) {
            return at;
        }
        follow(kind, current.value);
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
            case Rule::JoinInConjunct:
                if (!linkerFollowsConsonant(text, position, knownStart)) {
                    return position;
                }
                break;
        }
        position -= before.size;
        after = kind;
    }
    return knownStart;
}

qsizetype previous(QStringView text, qsizetype boundary, qsizetype knownStart) {
    boundary = std::clamp<qsizetype>(boundary, 0, text.size());
    knownStart = std::clamp<qsizetype>(knownStart, 0, boundary);
    // A boundary with flag letters on both sides has an even count of them before it in their
    // run: the two before it are one flag, and when the run goes on before them, a boundary
    // lies there too. Only a run's last flag needs the run counted.
    const qsizetype pairStart = boundary - 4;  // a flag letter is a surrogate pair
    if (boundary < text.size() && pairStart >= knownStart && isRegionalIndicator(codePointAt(text, boundary).value) &&
        isRegionalIndicator(codePointBefore(text, boundary).value) &&
        isRegionalIndicator(codePointBefore(text, boundary - 2).value)) {
        if (pairStart == knownStart ||
            (pairStart >= 2 && isRegionalIndicator(codePointBefore(text, pairStart).value))) {
            return pairStart;
        }
        return startAtOrBefore(text, pairStart, knownStart);
    }
    return boundary > knownStart ? startAtOrBefore(text, boundary - 1, knownStart) : knownStart;
}

}  // namespace Graphemes
