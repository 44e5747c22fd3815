// A long text in the composer: emoji laid out as cells of the text font and painted in colour,
// the text read back and sent exactly as pasted, the strips above the field holding only its
// start, only long words breaking anywhere, and a text of many lines going in a slice per turn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "event_loop.h"
#include "painted_emoji.h"
#include "ui/chats/composer_document_layout.h"
#include "ui/chats/message_input_bar.h"
#include "ui/chats/one_line_snippet.h"
#include "ui/chats/reply_preview.h"
#include "ui/chats/sliced_insertion.h"
#include "ui/emoji/emoji_font.h"
#include "utils/large_block_reuse.h"

namespace {

using testing_support::waitUntil;

const QString kThumb = QString::fromUtf8("\U0001F44D");
const QString kFlag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
const QString kCoder = QString::fromUtf8("\U0001F469\u200D\U0001F4BB");
const QString kWave = QString::fromUtf8("\U0001F44B\U0001F3FD");
const QString kHeart = QString::fromUtf8("\u2764\uFE0F");
const QString kFamily = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

// The composer at the foot of a window 800 pixels wide, as on the conversation screen.
struct ComposerWindow {
    ComposerWindow() {
        MessageInputBar::Callbacks callbacks;
        callbacks.onSend = [this](const QString &text) { sent << text; };
        callbacks.onTyping = [](bool) -> QCoro::Task<void> { co_return; };
        auto *column = new QVBoxLayout(&window);
        column->addStretch(1);
        bar = new MessageInputBar(callbacks, &window);
        column->addWidget(bar);
        window.resize(800, 400);
        window.show();
        window.activateWindow();
        bar->field()->setFocus();
    }
    QPlainTextEdit *field() const { return bar->field(); }
    void paste(const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
    }

    QWidget window;
    MessageInputBar *bar = nullptr;
    QStringList sent;
};

// The thumb's yellow, which neither the text, the field nor the selection has.
int yellowPixels(const QImage &image, const QRect &area) {
    int count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += pixel.hsvHue() >= 30 && pixel.hsvHue() <= 60 && pixel.hsvSaturation() > 100 ? 1 : 0;
        }
    }
    return count;
}

// Where the characters [from, to) of the field's text are, in its viewport.
QRect areaOf(QPlainTextEdit *field, int from, int to) {
    QTextCursor cursor(field->document());
    cursor.setPosition(from);
    const QRect start = field->cursorRect(cursor);
    cursor.setPosition(to);
    return QRect(QPoint(start.left(), start.top()), QPoint(field->cursorRect(cursor).left(), start.bottom()));
}

QList<int> graphemeBoundaries(const QString &text) {
    QList<int> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        boundaries << int(at);
    }
    return boundaries;
}

TEST(ComposerEmoji, areCellsOfTheTextFontAsWideAsTheColourEmojiPaintedInColourSelectedOrNot) {
    ASSERT_FALSE(EmojiFont::family().isEmpty()) << "the colour emoji font is installed";
    ComposerWindow composer;
    QPlainTextEdit *field = composer.field();
    const QString text = QStringLiteral("ok ") + kThumb + kThumb + QStringLiteral(" ") + kFlag + kCoder + kWave +
                         QStringLiteral(" ") + kHeart + kFamily + QStringLiteral(" end");
    composer.paste(text);
    field->viewport()->repaint();

    // Laid out without the colour font: its glyphs cost a decoded bitmap each, every layout.
    const QTextLayout *layout = field->document()->firstBlock().layout();
    ASSERT_EQ(layout->lineCount(), 1);
    const QTextLine line = layout->lineAt(0);
    ASSERT_FALSE(line.glyphRuns().isEmpty());
    for (const QGlyphRun &run : line.glyphRuns()) {
        EXPECT_NE(run.rawFont().familyName(), EmojiFont::family());
    }
    const int pixelSize = field->font().pixelSize();
    for (const auto &[start, end] : EmojiFont::emojiClusters(text)) {
        const QString emoji = text.mid(start, end - start);
        EXPECT_NEAR(line.cursorToX(end) - line.cursorToX(start), EmojiFont::textAdvance(emoji, pixelSize), 0.05)
            << emoji.toStdString();
    }

    // In colour, and still over a selection.
    const QRect thumbs = areaOf(field, 3, 7);
    EXPECT_GT(yellowPixels(PaintedEmoji::drawnWhole(field->viewport()), thumbs), 40);
    field->selectAll();
    field->viewport()->repaint();
    EXPECT_GT(yellowPixels(PaintedEmoji::drawnWhole(field->viewport()), thumbs), 40);

    // Edited as characters: the caret steps over whole emoji and Delete takes a whole one.
    field->moveCursor(QTextCursor::Start);
    QList<int> caret;
    for (int i = 0; i < graphemeBoundaries(text).size(); ++i) {
        QTest::keyClick(field, Qt::Key_Right);
        caret << field->textCursor().position();
    }
    EXPECT_EQ(caret, graphemeBoundaries(text));
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(int(text.indexOf(kFlag)));
    field->setTextCursor(cursor);
    QTest::keyClick(field, Qt::Key_Delete);

    // An input method composes before the thumbs: they move along, cells and pictures.
    cursor.setPosition(3);
    field->setTextCursor(cursor);
    const QString composed = QStringLiteral("xxxxxxxx");
    QTextCharFormat underlined;  // as input methods mark what they compose
    underlined.setFontUnderline(true);
    QInputMethodEvent composing(composed, {{QInputMethodEvent::TextFormat, 0, int(composed.size()), underlined}});
    QApplication::sendEvent(field, &composing);
    QApplication::processEvents();
    field->viewport()->repaint();
    ASSERT_EQ(field->document()->firstBlock().layout()->lineCount(), 1);
    const QTextLine composingLine = field->document()->firstBlock().layout()->lineAt(0);
    const QRect lineStart = field->cursorRect(QTextCursor(field->document()));
    const auto inLayout = [&](int from, int to) {  // layout positions, the composed text among them
        const int left = lineStart.left() - qRound(composingLine.cursorToX(0));
        return QRect(QPoint(left + qRound(composingLine.cursorToX(from)), lineStart.top()),
                     QPoint(left + qRound(composingLine.cursorToX(to)), lineStart.bottom()));
    };
    const int shift = int(composed.size());
    const QList<QTextLayout::FormatRange> formats = field->document()->firstBlock().layout()->formats();
    EXPECT_TRUE(std::any_of(formats.cbegin(), formats.cend(), [&](const QTextLayout::FormatRange &range) {
        return range.start == 3 && range.length == shift && range.format.fontUnderline();
    })) << "the input method's own format stays with the cells";
    EXPECT_NEAR(composingLine.cursorToX(7 + shift) - composingLine.cursorToX(3 + shift),
                2 * EmojiFont::textAdvance(kThumb, pixelSize), 0.05);
    const QImage composingImage = field->viewport()->grab().toImage();
    EXPECT_GT(yellowPixels(composingImage, inLayout(3 + shift, 7 + shift)), 40);
    EXPECT_EQ(yellowPixels(composingImage, inLayout(3, 3 + shift)), 0) << "no picture left where they were";
    QInputMethodEvent typed;
    typed.setCommitString(kWave);
    QApplication::sendEvent(field, &typed);
    QString expected = text;
    expected.remove(kFlag).insert(3, kWave);
    EXPECT_EQ(composer.bar->text(), expected);
}

TEST(ComposerEmoji, cellsTakeTheWidthsOfANewFontOfTheField) {
    ComposerWindow composer;
    QPlainTextEdit *field = composer.field();
    const QString text = QStringLiteral("ok ") + kThumb + QStringLiteral(" ") + kFlag + kFamily + kWave + kHeart;
    composer.paste(text);
    field->viewport()->repaint();
    QFont larger = field->font();
    larger.setPixelSize(field->font().pixelSize() * 2);
    field->setFont(larger);
    field->viewport()->repaint();

    const QTextLayout *layout = field->document()->firstBlock().layout();
    ASSERT_EQ(layout->lineCount(), 1);
    const QTextLine line = layout->lineAt(0);
    for (const auto &[start, end] : EmojiFont::emojiClusters(text)) {
        const QString emoji = text.mid(start, end - start);
        EXPECT_NEAR(line.cursorToX(end) - line.cursorToX(start), EmojiFont::textAdvance(emoji, larger.pixelSize()),
                    0.05)
            << emoji.toStdString();
    }
}

// Asks for the picture of every one of `emoji` on each paint, as a view of them all in sight.
// The glyphs `layout` draws for the characters [from, from + length), in the order drawn.
QList<quint32> glyphsOf(const QTextLayout &layout, int from, int length) {
    QList<quint32> glyphs;
    for (const QGlyphRun &run : layout.glyphRuns(from, length)) {
        glyphs += run.glyphIndexes();
    }
    return glyphs;
}

// A paragraph too long to shape on each key may go without shaping only where its text looks
// the same either way: letters that join, stack or reorder keep their forms in it.
TEST(ComposerEmoji, aLongParagraphKeepsTheShapesOfEveryScriptAndItsEmojiCellsTheirWidth) {
    const struct {
        const char *name;
        QString word;
    } cases[] = {
        {"Arabic", QString::fromUtf8("\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645")},
        {"Hebrew with points", QString::fromUtf8("\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD")},
        // Brackets between Hebrew words run right to left, and only the shaper mirrors them.
        {"Hebrew with brackets", QString::fromUtf8("\u05D0 (\u05E9\u05DC\u05D5\u05DD) \u05D1")},
        {"Hebrew", QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD \u05D7\u05D1\u05E8")},
        {"Thai", QString::fromUtf8("\u0E17\u0E35\u0E48\u0E19\u0E35\u0E48")},
        {"Devanagari", QString::fromUtf8("\u0928\u092E\u0938\u094D\u0924\u0947")},
        {"Latin with a combining accent", QString::fromUtf8("Cafe\u0301 A\u0301")},
    };
    const QString filler = QStringLiteral("the parcel left the depot on time ").repeated(600);
    for (const auto &c : cases) {
        ComposerWindow composer;
        QPlainTextEdit *field = composer.field();
        const QString text = filler + c.word + QStringLiteral(" ") + kWave + QStringLiteral(" end");
        composer.paste(text);
        field->viewport()->repaint();
        const QTextBlock block = field->document()->firstBlock();
        ASSERT_EQ(block.text(), text) << c.name;
        const int at = int(filler.size());

        // As the word is shaped in a short paragraph of the same direction.
        QTextLayout shaped(QStringLiteral("x ") + c.word, field->document()->defaultFont());
        shaped.beginLayout();
        shaped.createLine();
        shaped.endLayout();
        const QList<quint32> expected = glyphsOf(shaped, 2, int(c.word.size()));
        ASSERT_FALSE(expected.isEmpty()) << c.name;
        EXPECT_EQ(glyphsOf(*block.layout(), at, int(c.word.size())), expected) << c.name;

        const int wave = int(text.indexOf(kWave));
        const QTextLine line = block.layout()->lineForTextPosition(wave);
        EXPECT_NEAR(line.cursorToX(wave + int(kWave.size())) - line.cursorToX(wave),
                    EmojiFont::textAdvance(kWave, field->font().pixelSize()), 0.05)
            << c.name;
    }
}

class ManyPictures : public QWidget {
public:
    explicit ManyPictures(QStringList emoji) : emoji_(std::move(emoji)) { resize(400, 300); }

protected:
    void paintEvent(QPaintEvent *) override {
        for (const QString &one : emoji_) {
            EmojiFont::textPicture(one, 20, 1.0, this);
        }
    }

private:
    QStringList emoji_;
};

// Counts the paints an object is sent.
struct PaintCounter : QObject {
    bool eventFilter(QObject *, QEvent *event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

TEST(ComposerEmoji, aViewOfMorePicturesThanTheCacheHoldsGoesQuietOnceItDrewWhatItCould) {
    QStringList emoji;
    for (char32_t base = 0x1F400; base < 0x1F4FF; ++base) {
        for (const char32_t tone : {char32_t(0), char32_t(0x1F3FB), char32_t(0x1F3FC), char32_t(0x1F3FD),
                                    char32_t(0x1F3FE), char32_t(0x1F3FF)}) {
            emoji << QString::fromUcs4(&base, 1) + (tone != 0 ? QString::fromUcs4(&tone, 1) : QString());
        }
    }
    const int limit = QPixmapCache::cacheLimit();
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(2048);  // kilobytes: half the pictures asked for
    ManyPictures view(emoji);
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.show();
    // Quiet: the event loop went round many times without a paint; or still painting after
    // many more rounds than it takes to draw them all.
    int sincePaint = 0;
    int painted = counter.paints;
    for (int round = 0; round < 1'000 && sincePaint < 50; ++round) {
        QCoreApplication::processEvents();
        sincePaint = counter.paints == painted ? sincePaint + 1 : 0;
        painted = counter.paints;
    }
    QPixmapCache::setCacheLimit(limit);
    EXPECT_GT(counter.paints, 1) << "the pictures take more than one turn";
    EXPECT_GE(sincePaint, 50) << "still repainting after " << counter.paints << " paints";
}

TEST(MessageInputBar, readsBackAndSendsExactlyWhatWasPasted) {
    ComposerWindow composer;
    const QString pasted = QStringLiteral("Flags ") + kFlag + QString::fromUtf8("\U0001F1EB\U0001F1F7, a family ") +
                           kFamily + QString::fromUtf8(", a keycap 1\uFE0F\u20E3, a wave ") + kWave +
                           QString::fromUtf8(",\u00A0no-break\u00A0spaces, a line\u2028separator\nand a new line");
    composer.paste(pasted);
    EXPECT_EQ(composer.bar->text(), pasted);
    QTest::keyClick(composer.field(), Qt::Key_Return);
    EXPECT_EQ(composer.sent, QStringList{pasted});
}

// What is copied, and what the system's selection holds after Select All, is the text as typed.
TEST(MessageInputBar, aCopyOfTheSelectionIsExactlyTheSelectedText) {
    ComposerWindow composer;
    const QString text = QString::fromUtf8("first\u00A0line ") + kFamily +
                         QString::fromUtf8("\nsecond line\u2028still the second\n\nlast ") + kFlag;
    composer.paste(text);
    QTextCursor selection(composer.field()->document());
    selection.setPosition(6);
    selection.setPosition(int(text.size()) - 3, QTextCursor::KeepAnchor);
    composer.field()->setTextCursor(selection);
    composer.field()->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text.mid(6, text.size() - 9));

    composer.field()->selectAll();
    composer.field()->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), text);
    }
}

QString collapsed(const QString &text) {
    return text.simplified();
}

TEST(MessageInputBar, theStripsShowTheStartOfALongTextOnOneLineCutBetweenCharacters) {
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"joined emoji", kFamily.repeated(20'000)},
        {"flags after one letter", QStringLiteral("a") + kFlag.repeated(50'000)},
        {"skin tones", (kWave + QStringLiteral(" ")).repeated(40'000)},
        {"lines", QStringLiteral("line\n\n  after line\r\n").repeated(20'000)},
        {"a short text, whole", QStringLiteral("  Hello\n  there  ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposerWindow composer;
        MessageInputBarReplyPreviewData preview;
        preview.senderLabel = QStringLiteral("Agnes");
        preview.snippet = c.text;
        composer.bar->setReplyPreview(preview);
        composer.bar->setEditing(true, c.text);
        GetChatMessagesItemFields fields;
        fields.messageType = QStringLiteral("text");
        fields.content = c.text;
        const QString shownByReplies = ReplyPreview::snippet(GetChatMessagesItem(std::move(fields)));
        const QString whole = collapsed(c.text);
        for (QWidget *strip :
             {composer.bar->findChild<QWidget *>(QStringLiteral("replyStrip")), composer.bar->editStrip()}) {
            ASSERT_NE(strip, nullptr);
            const QLabel *snippet = strip->findChild<QLabel *>(QStringLiteral("snippet"));
            ASSERT_NE(snippet, nullptr);
            for (const QString &shown : {snippet->text(), shownByReplies}) {
                EXPECT_FALSE(shown.contains(u'\n'));
                if (whole.size() <= OneLineSnippet::kLength) {
                    EXPECT_EQ(shown, whole);
                    continue;
                }
                ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
                const QString start = shown.chopped(1);
                EXPECT_LE(start.size(), OneLineSnippet::kLength);
                EXPECT_GT(start.size(), OneLineSnippet::kLength - kFamily.size() - 1);
                EXPECT_TRUE(whole.startsWith(start));
                QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
                finder.setPosition(start.size());
                EXPECT_TRUE(finder.isAtBoundary()) << "cut inside a user-perceived character";
            }
        }
    }
}

// The start of each line of `block`, and of each line Qt lays out for the same text, font,
// cells and width breaking at word boundaries (anywhere only where a word fills a line).
std::pair<QList<int>, QList<int>> lineStartsAndWordBoundaryStarts(QPlainTextEdit *field, const QTextBlock &block) {
    field->viewport()->repaint();
    const QTextLayout *laid = block.layout();
    QList<int> starts;
    for (int i = 0; i < laid->lineCount(); ++i) {
        starts << laid->lineAt(i).textStart();
    }
    QTextLayout reference(block.text(), field->document()->defaultFont());
    reference.setFormats(laid->formats());
    QTextOption option = field->document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    reference.setTextOption(option);
    const qreal width = laid->lineAt(0).width();
    QList<int> expected;
    reference.beginLayout();
    for (QTextLine line = reference.createLine(); line.isValid(); line = reference.createLine()) {
        line.setLineWidth(width);
        expected << line.textStart();
    }
    reference.endLayout();
    return {starts, expected};
}

TEST(MessageInputBar, onlyAWordTooLongToWrapAtItsBoundariesBreaksAnywhere) {
    const QString words = QStringLiteral("ordinary words wrap at their boundaries ").repeated(12);
    const struct {
        const char *name;
        QString longWord;
    } cases[] = {
        {"letters", QStringLiteral("x").repeated(3000)},
        {"letters and punctuation", QStringLiteral("`a").repeated(1500)},
        {"letters and emoji", (QStringLiteral("ab") + kThumb).repeated(750)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposerWindow composer;
        QPlainTextEdit *field = composer.field();
        composer.paste(words + kWave + u' ' + c.longWord + u' ' + words);
        const int wordStart = int(words.size() + kWave.size() + 1);
        const int wordEnd = wordStart + int(c.longWord.size());
        const auto check = [&] {
            const auto [starts, expected] = lineStartsAndWordBoundaryStarts(field, field->document()->firstBlock());
            EXPECT_EQ(starts, expected) << "a line breaks where Qt's word wrapping would not";
            EXPECT_TRUE(std::any_of(starts.cbegin(), starts.cend(), [&](int start) {
                return start > wordStart && start < wordEnd;
            })) << "the long word is not broken";
        };
        check();
        // Keys typed into the paragraph lay it out anew.
        QTest::keyClicks(field, QStringLiteral(" and more typed words"));
        check();
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(3);
        field->setTextCursor(cursor);
        QTest::keyClicks(field, QStringLiteral("typed "));
        check();
    }
}

// 45,000 lines: more than one slice.
QString manyLines() {
    QString lines;
    for (int i = 0; i < 45'000; ++i) {
        lines += QStringLiteral("line %1 ").arg(i) + (i % 100 == 0 ? kThumb : QString()) + u'\n';
    }
    return lines;
}

TEST(MessageInputBar, aPasteOfManyLinesGoesInASliceATurnAsOneUndoStepAndNothingSeesHalfOfIt) {
    const QString lines = manyLines();
    const QString draft = QStringLiteral("draft ");
    const struct {
        const char *name;
        std::function<void(ComposerWindow &)> next;  // right after the paste, before any turn
        QString text;                                // the field's afterwards
        QStringList sent;
    } cases[] = {
        {"the rest follows turn by turn, and one undo takes all of it",
         [&](ComposerWindow &composer) {
             QTextDocument *document = composer.field()->document();
             EXPECT_LT(document->blockCount(), 45'001) << "one slice in the first turn";
             // As long as the lines take to go in: under the sanitizers on a busy machine, a minute.
             ASSERT_TRUE(waitUntil([&] { return document->blockCount() == 45'001; }, std::chrono::minutes(5)));
             EXPECT_EQ(composer.bar->text(), draft + lines);
             QTest::keyClick(composer.field(), Qt::Key_Z, Qt::ControlModifier);
         },
         draft,
         {}},
        {"a key goes after all of it",
         [](ComposerWindow &composer) { QTest::keyClick(composer.field(), Qt::Key_X); },
         draft + lines + u'x',
         {}},
        {"a send sends all of it",
         [](ComposerWindow &composer) { QTest::keyClick(composer.field(), Qt::Key_Return); },
         QString(),
         {(draft + lines).trimmed()}},
        {"a clear drops the rest", [](ComposerWindow &composer) { composer.bar->clear(); }, QString(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposerWindow composer;
        QTest::keyClicks(composer.field(), draft);
        composer.paste(lines);
        c.next(composer);
        EXPECT_EQ(composer.bar->text(), c.text);
        EXPECT_EQ(composer.sent, c.sent);
        ASSERT_TRUE(waitUntil([&] { return !composer.field()->findChild<SlicedInsertion *>()->isPending(); }));
        EXPECT_EQ(composer.bar->text(), c.text) << "nothing comes in afterwards";
    }

    // An edit's text goes in the same way, with no undo step.
    ComposerWindow composer;
    composer.bar->setText(lines);
    EXPECT_LT(composer.field()->document()->blockCount(), 45'001);
    EXPECT_EQ(composer.bar->text(), lines);
    EXPECT_FALSE(composer.field()->document()->isUndoAvailable());
}

TEST(SlicedInsertion, aSliceHoldsTheLinesThatGoInWithinATurnsTime) {
    // Each line takes at least this long to go in.
    constexpr std::chrono::microseconds kPerLine{100};
    QPlainTextEdit field;
    QList<int> slices;
    SlicedInsertion insertion(&field, [&](const std::function<void()> &edit) {
        const int before = field.document()->blockCount();
        edit();
        const int lines = field.document()->blockCount() - before;
        const auto until = std::chrono::steady_clock::now() + lines * kPerLine;
        while (std::chrono::steady_clock::now() < until) {
        }
        slices << lines;
    });
    const QString text = QStringLiteral("line\n").repeated(5'000);
    insertion.start(QTextCursor(field.document()), text, true);
    ASSERT_TRUE(waitUntil([&] { return !insertion.isPending(); }));
    EXPECT_EQ(field.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), text);
    ASSERT_GT(slices.size(), 2);
    EXPECT_EQ(slices.first(), SlicedInsertion::kFirstLines);
    for (const int lines : slices.mid(1)) {
        EXPECT_LE(lines, SlicedInsertion::kTimePerTurn / kPerLine) << "more lines than go in within a turn";
    }
}

TEST(MessageInputBar, theFieldGrowsToTheLinesItsTextTakesOnceLaidOut) {
    ComposerWindow composer;
    QPlainTextEdit *field = composer.field();
    // A paragraph that wraps only once it is laid out, after the text went in.
    composer.bar->setText(QStringLiteral("word ").repeated(40) + QStringLiteral("\nsecond"));
    const auto laidOutLines = [&] {
        field->viewport()->repaint();
        int lines = 0;
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
            lines += block.layout()->lineCount();
        }
        return lines;
    };
    const int lineSpacing = QFontMetrics(field->font()).lineSpacing();
    const auto fitsItsLines = [&] {
        const int lines = laidOutLines();
        return lines >= 3 && lines <= 6 && field->height() == lines * lineSpacing + 28;
    };
    EXPECT_TRUE(waitUntil(fitsItsLines)) << field->height() << " pixels for " << laidOutLines() << " lines";
}

// Lines of scripts whose fallback fonts stand taller than the field's own (Thai, Devanagari,
// Arabic) get their height: counted at the field's line spacing, three such lines showed as two,
// under a scroll bar.
TEST(MessageInputBar, theFieldGrowsToTheHeightOfLinesInTallerScripts) {
    ComposerWindow composer;
    QPlainTextEdit *field = composer.field();
    composer.bar->setText(QString::fromUtf8("สวัสดีครับ नमस्ते दुनिया مرحبا بالعالم ").repeated(3));
    const auto laidOut = [&] {
        field->viewport()->repaint();
        const QTextLayout *layout = field->document()->firstBlock().layout();
        qreal height = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            height += layout->lineAt(i).height();
        }
        return std::pair{layout->lineCount(), height};
    };
    const auto fitsItsLines = [&] {
        const auto [lines, height] = laidOut();
        return lines >= 2 && lines <= 6 && field->viewport()->height() >= height &&
               !field->verticalScrollBar()->isVisible();
    };
    EXPECT_TRUE(waitUntil(fitsItsLines)) << field->viewport()->height() << " pixels shown for " << laidOut().first
                                         << " lines of " << laidOut().second << " pixels";
}

// A paragraph keeps what its layout found up to 500,000 characters, its separator not counted.
TEST(ComposerDocumentLayout, keepsTheLayoutOfAParagraphOfUpTo500000Characters) {
    for (const auto &[length, kept] : {std::pair{500'000, true}, std::pair{500'001, false}}) {
        QTextDocument document;
        document.setDocumentLayout(new ComposerDocumentLayout(&document, [] { return 0.; }));
        document.setPlainText(QStringLiteral("a ").repeated(length / 2) + QStringLiteral("a").repeated(length % 2));
        const QTextBlock block = document.firstBlock();
        ASSERT_EQ(block.text().size(), length);
        EXPECT_EQ(ComposerDocumentLayout::tooLongToKeep(block), !kept) << length;
    }
}

// Bytes the allocator hands out at the moment.
qint64 heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// What the layout of a paragraph too long to keep it for good found (about 55 bytes a
// character) is seen in the heap: the caret's blink would find it all again if it were gone.
TEST(ComposerTextField, aParagraphTooLongToKeepItsFindingsKeepsThemWhileTheCaretBlinksInItAndNoLonger) {
    const auto restoreBlink =
        qScopeGuard([flashTime = QApplication::cursorFlashTime()] { QApplication::setCursorFlashTime(flashTime); });
    QApplication::setCursorFlashTime(200);  // a blink every 100 ms
    ComposerWindow composer;
    QLineEdit elsewhere(&composer.window);
    elsewhere.show();
    QPlainTextEdit *field = composer.field();
    const QString text = (QStringLiteral("the parcel left the depot on time ") + kThumb).repeated(16'700);
    composer.paste(text);
    ASSERT_TRUE(ComposerDocumentLayout::tooLongToKeep(field->document()->firstBlock()));
    ASSERT_TRUE(testing_support::drainEvents());
    ASSERT_TRUE(field->hasFocus());
    constexpr qint64 kFindings = 15'000'000;  // of some 24-33 MB

    // A second and a half of blinks, each placing and painting the caret: nothing let go and
    // found again.
    qint64 least = heapInUse();
    qint64 most = least;
    for (int blinks = 0; blinks < 15; ++blinks) {
        testing_support::spin(std::chrono::milliseconds(100));
        least = std::min(least, heapInUse());
        most = std::max(most, heapInUse());
    }
    EXPECT_LT(most - least, kFindings / 4) << "the findings went, and a blink found them again";
    EXPECT_TRUE(LargeBlockReuse::held()) << "the next key's layout would take fresh memory";

    // No caret blinks once the field loses the focus.
    elsewhere.setFocus();
    ASSERT_TRUE(testing_support::drainEvents());
    EXPECT_LT(heapInUse(), least - kFindings) << "the findings stay while nothing asks for them";
    EXPECT_FALSE(LargeBlockReuse::held()) << "the memory kept for the next layout stays";

    // Typed in again, then cleared (as a send does).
    field->setFocus();
    QTest::keyClick(field, Qt::Key_X);
    ASSERT_TRUE(testing_support::drainEvents());
    EXPECT_TRUE(LargeBlockReuse::held());
    field->clear();
    ASSERT_TRUE(testing_support::drainEvents());
    EXPECT_FALSE(LargeBlockReuse::held()) << "the memory kept for the next layout outlives the paragraph";
}

}  // namespace
