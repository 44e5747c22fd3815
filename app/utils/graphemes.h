#pragma once

#include <QStringView>

// Where a text may be cut without parting a user-perceived character (an extended grapheme
// cluster): a letter with its marks, a Hangul syllable, a carriage return with its line
// feed, an emoji with its skin tone, variation selector, keycap mark, tags and joined
// parts, a flag's two letters. Qt's own boundary finder parts surrogate pairs and emoji
// sequences wherever the stretch it reads holds Thai, Devanagari, Khmer, Tibetan, Myanmar
// or Sinhala; these follow the same rules in every script. Characters are classed by ICU's
// data, newer than Qt's tables, and a consonant, a virama and the consonant after it (क्क) are
// one character, as Unicode 15.1 made them.
//
// Each reads the text in place, only as far as the rule at hand needs: around the position,
// and back over a run of marks before a joiner or over a run of flag letters.
namespace Graphemes {

// Whether a user-perceived character starts at `position`; both ends of the text do.
bool isBoundary(QStringView text, qsizetype position);

// The end of the user-perceived character that starts at `position` (which must start one):
// the next boundary after it. The text's size at its end.
qsizetype next(QStringView text, qsizetype position);

// The largest boundary at or before `position`. `knownStart`, a boundary at or before it,
// bounds how far back the text is read: it is the answer when none lies between.
qsizetype startAtOrBefore(QStringView text, qsizetype position, qsizetype knownStart = 0);

// The start of the user-perceived character that ends at `boundary` (which must end one):
// the boundary before it, `knownStart` at most. Stepping back character by character with it
// reads a run of flags once, where `startAtOrBefore(boundary - 1)` would count the letters
// back to the run's start at each step.
qsizetype previous(QStringView text, qsizetype boundary, qsizetype knownStart = 0);

// `position`, or the one before when it would part a surrogate pair.
qsizetype codePointStartAtOrBefore(QStringView text, qsizetype position);

// The code point at `position` (a lone surrogate as itself) and how many units it takes.
struct CodePoint {
    char32_t value = 0;
    qsizetype size = 0;
};
CodePoint codePointAt(QStringView text, qsizetype position);

// The emoji-related character classes the rules use.
bool isExtendedPictographic(char32_t c);
inline bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}
inline bool isEmojiModifier(char32_t c) {
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

}  // namespace Graphemes
