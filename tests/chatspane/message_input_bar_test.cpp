// The composer's keys, buttons and typing notices, on its own.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "event_loop.h"
#include "ui/chats/message_input_bar.h"

namespace {

struct Composer {
    Composer() {
        MessageInputBar::Callbacks callbacks;
        callbacks.onSend = [this](const QString &text) { sent << text; };
        callbacks.onTyping = [this](bool isTyping) -> QCoro::Task<void> {
            typing << isTyping;
            co_return;
        };
        callbacks.onAttach = [this] { ++attached; };
        bar = std::make_unique<MessageInputBar>(callbacks);
        bar->resize(600, 120);
        bar->show();
    }
    QStringList sent;
    QList<bool> typing;
    int attached = 0;
    std::unique_ptr<MessageInputBar> bar;
};

struct KeyCase {
    const char *name;
    const char *before;       // the field's text; a '|' marks the caret, "[...]" a selection
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool editing;
    const char *sent;         // nullptr: nothing sent
    const char *after;        // the field's text afterwards
};

class ComposerKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ComposerKeyTest, handlesTheKeyAsTheComposerShould) {
    const KeyCase &c = GetParam();
    Composer composer;
    composer.bar->setEditing(c.editing);
    QString text = QString::fromUtf8(c.before);
    const int selStart = int(text.indexOf(u'['));
    int caret = int(text.indexOf(u'|'));
    QTextCursor cursor(composer.bar->field()->document());
    if (selStart >= 0) {
        const int selEnd = int(text.indexOf(u']')) - 1;
        text.remove(u'[').remove(u']');
        composer.bar->setText(text);
        cursor.setPosition(selStart);
        cursor.setPosition(selEnd, QTextCursor::KeepAnchor);
    } else {
        text.remove(u'|');
        composer.bar->setText(text);
        cursor.setPosition(caret < 0 ? int(text.size()) : caret);
    }
    composer.bar->field()->setTextCursor(cursor);
    QTest::keyClick(composer.bar->field(), c.key, c.modifiers);
    EXPECT_EQ(composer.sent, c.sent ? QStringList{QString::fromUtf8(c.sent)} : QStringList{});
    EXPECT_EQ(composer.bar->text(), QString::fromUtf8(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ComposerKeyTest,
    ::testing::Values(
        KeyCase{"enterSendsTheTrimmedText", "  hello  ", Qt::Key_Return, Qt::NoModifier, false, "hello", ""},
        KeyCase{"keypadEnterSendsToo", "hi", Qt::Key_Enter, Qt::KeypadModifier, false, "hi", ""},
        KeyCase{"enterOnBlanksSendsNothingAndInsertsNothing", "   ", Qt::Key_Return, Qt::NoModifier, false, nullptr,
                "   "},
        KeyCase{"shiftEnterBreaksTheLineAtTheCaret", "ab|cd", Qt::Key_Return, Qt::ShiftModifier, false, nullptr,
                "ab\ncd"},
        KeyCase{"shiftEnterReplacesTheSelection", "a[bc]d", Qt::Key_Return, Qt::ShiftModifier, false, nullptr,
                "a\nd"},
        KeyCase{"enterWhileEditingSavesAndKeepsTheTextUntilTheEditIsDone", "fixed", Qt::Key_Return,
                Qt::NoModifier, true, "fixed", "fixed"},
        KeyCase{"otherKeysReachTheField", "ab", Qt::Key_X, Qt::NoModifier, false, nullptr, "abx"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(MessageInputBar, editingHidesTheAttachButtonAndKeepsSaveAvailable) {
    Composer composer;
    EXPECT_TRUE(composer.bar->attachButton()->isVisible());
    EXPECT_FALSE(composer.bar->sendButton()->isEnabled()) << "nothing to send in an empty field";
    QTest::mouseClick(composer.bar->attachButton(), Qt::LeftButton);
    EXPECT_EQ(composer.attached, 1);
    composer.bar->setEditing(true);
    EXPECT_FALSE(composer.bar->attachButton()->isVisible());
    EXPECT_TRUE(composer.bar->sendButton()->isEnabled());
    QTest::mouseClick(composer.bar->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(composer.sent.isEmpty()) << "an empty edit still sends nothing";
}

TEST(MessageInputBar, typingStartsANoticeAndSendingEndsIt) {
    Composer composer;
    QTest::keyClicks(composer.bar->field(), QStringLiteral("hel"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !composer.typing.isEmpty(); }));
    EXPECT_EQ(composer.typing.first(), true);
    EXPECT_EQ(composer.typing.count(true), 1) << "one notice for a burst of keys";
    QTest::keyClick(composer.bar->field(), Qt::Key_Return);
    ASSERT_TRUE(testing_support::waitUntil([&] { return composer.typing.last() == false; }));
    EXPECT_EQ(composer.sent, QStringList{QStringLiteral("hel")});
}

}  // namespace
