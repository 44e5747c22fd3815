// A conversation's last message cut to its row's line: only the start that may show is
// measured, and the line is the one a measure of the whole text gives.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

#include "ui/chats/preview_elision.h"
#include "ui/emoji/emoji_font.h"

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

TEST(PreviewElision, endsWhereAMeasureOfTheWholeTextEndsAndKeepsItsFormats) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const qreal width = 200;
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"hundreds of different emoji", differentEmoji(600)},
        {"words, then emoji", QStringLiteral("Here is the list: ") + differentEmoji(300)},
        {"words alone", QStringLiteral("the parcel left the depot on time ").repeated(20)},
        {"emoji between words", (QStringLiteral("ok ") + differentEmoji(3)).repeated(60)},
    };
    for (const auto &c : cases) {
        FormattedText text = plain(c.text);
        QTextLayout::FormatRange bold{0, int(c.text.size()), QTextCharFormat()};
        bold.format.setFontWeight(QFont::Bold);
        text.formats = {bold};
        PreviewElision::elide(text, metrics, width, font.pixelSize() * 0.5);
        EXPECT_EQ(text.text, metrics.elidedText(c.text, Qt::ElideRight, width)) << c.name;
        ASSERT_EQ(text.formats.size(), 1) << c.name;
        EXPECT_EQ(text.formats[0].length, text.text.size() - 1) << c.name << ": the ellipsis unformatted";
    }

    FormattedText fits = plain(QStringLiteral("Thanks ") + differentEmoji(2));
    PreviewElision::elide(fits, metrics, width, font.pixelSize() * 0.5);
    EXPECT_EQ(fits.text, QStringLiteral("Thanks ") + differentEmoji(2));
}

// Emoji narrower than said still leave an ellipsis where the text goes on, within the width.
TEST(PreviewElision, aStartCutForMeasuringStillEndsInAnEllipsis) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const QString text = differentEmoji(50);
    FormattedText wide = plain(text);
    PreviewElision::elide(wide, metrics, 200, 1000);  // one emoji taken to fill the line
    ASSERT_TRUE(wide.text.endsWith(QChar(0x2026))) << wide.text.toStdString();
    EXPECT_TRUE(text.startsWith(wide.text.chopped(1)));
    EXPECT_LE(metrics.horizontalAdvance(wide.text), 200);
}
