// A conversation's last message cut to its row's line: only the start that may show is
// measured, and the line is the one a measure of the whole text gives.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

#include "ui/chats/preview_elision.h"
#include "ui/emoji/whole_emoji.h"
#include "utils/elided_text.h"

namespace {

QString differentEmoji(int count) {
    QString text;
    for (char32_t c = 0x1F600; count > 0; ++c, --count) {
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

FormattedText plain(const QString &text) {
    FormattedText formatted;
    formatted.text = text;
    return formatted;
}

}  // namespace

// What shows is what the strips show for the same width: cut where the whole text, each
// emoji measured as its picture, no longer fits, and never inside an emoji.
TEST(PreviewElision, endsWhereAMeasureOfTheWholeTextEndsAndKeepsItsFormats) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const auto advance = [&](QStringView text) { return WholeEmoji::advance(text, metrics, font.pixelSize()); };
    const qreal width = 200;
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"hundreds of different emoji", differentEmoji(600)},
        {"words, then emoji", QStringLiteral("Here is the list: ") + differentEmoji(300)},
        {"words alone", QStringLiteral("the parcel left the depot on time ").repeated(20)},
        {"emoji between words", (QStringLiteral("ok ") + differentEmoji(3)).repeated(60)},
        {"Thai and keycaps", QString::fromUtf8("กกก 1\uFE0F\u20E3").repeated(40)},
    };
    for (const auto &c : cases) {
        FormattedText text = plain(c.text);
        QTextLayout::FormatRange bold{0, int(c.text.size()), QTextCharFormat()};
        bold.format.setFontWeight(QFont::Bold);
        text.formats = {bold};
        PreviewElision::elide(text, font, width);
        EXPECT_EQ(text.text, ElidedText::of(c.text, Qt::ElideRight, width, advance)) << c.name;
        EXPECT_LE(advance(text.text), width) << c.name;
        ASSERT_EQ(text.formats.size(), 1) << c.name;
        EXPECT_EQ(text.formats[0].length, text.text.size() - 1) << c.name << ": the ellipsis unformatted";
    }

    FormattedText fits = plain(QStringLiteral("Thanks ") + differentEmoji(2));
    PreviewElision::elide(fits, font, width);
    EXPECT_EQ(fits.text, QStringLiteral("Thanks ") + differentEmoji(2));
}
