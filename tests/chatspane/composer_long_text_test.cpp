// A long text in the composer: the text read back and sent exactly as pasted, and the strips
// above the field holding only its start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "ui/chats/message_input_bar.h"
#include "ui/chats/one_line_snippet.h"
#include "ui/chats/reply_preview.h"

namespace {

const QString kFlag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
const QString kWave = QString::fromUtf8("\U0001F44B\U0001F3FD");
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

}  // namespace
