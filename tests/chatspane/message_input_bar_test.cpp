// The composer's keys, buttons and typing notices, on its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/preferences/preferences_store.h"
#include "event_loop.h"
#include "painted_emoji.h"
#include "platform/clipboard/clipboard_files.h"
#include "ui/chats/message_input_bar.h"
#include "ui/chats/reply_preview.h"
#include "ui/emoji/emoji_catalog.h"
#include "ui/emoji/emoji_grid.h"
#include "ui/emoji/emoji_picker.h"
#include "ui/emoji/emoji_recents.h"
#include "utils/color_utils.h"

namespace {

// Builds a MessageInputBar with no parent window, 600x120, whose callbacks only record what the
// composer reports. `sent` gets each text handed to onSend, `typing` gets each onTyping flag in
// order, and `attached` counts attach clicks. Tests drive the bar with keys and clicks, then
// compare these fields with what they expect.
struct Composer {
    Composer() {
        MessageInputBar::Callbacks callbacks;
        callbacks.onSend = [this](const QString &text) { sent << text; };
        // The typing callback is a coroutine that records the flag and finishes at once, so a
        // notice never waits on anything outside the test.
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

// One row of the key table: the field's starting text with its caret or selection marks, the key
// and modifiers pressed, and whether the bar is in edit mode before the key. A case marks either a
// selection or a caret, never both. With neither, the caret goes to the end of the text.
struct KeyCase {
    const char *name;
    const char *before;  // the field's text; a '|' marks the caret, "[...]" a selection
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool editing;
    const char *sent;   // nullptr: nothing sent
    const char *after;  // the field's text afterwards
};

class ComposerKeyTest : public ::testing::TestWithParam<KeyCase> {};

// Parses the marks out of `before`, puts the plain text in the field, places the cursor, and sends
// one key click straight to the field. Only then does it compare what was sent and what the field
// holds.
TEST_P(ComposerKeyTest, handlesTheKeyAsTheComposerShould) {
    const KeyCase &c = GetParam();
    Composer composer;
    composer.bar->setEditing(c.editing);
    QString text = QString::fromUtf8(c.before);
    const int selStart = int(text.indexOf(u'['));
    int caret = int(text.indexOf(u'|'));
    QTextCursor cursor(composer.bar->field()->document());
    if (selStart >= 0) {
        // Both marks are still in the text at this point, and the '[' before ']' shifts it one
        // place right. For "a[bc]d", '[' is at 1 and ']' at 4, so the selection is [1, 3) of
        // "abcd", which is "bc".
        const int selEnd = int(text.indexOf(u']')) - 1;
        text.remove(u'[').remove(u']');
        composer.bar->setText(text);
        cursor.setPosition(selStart);
        cursor.setPosition(selEnd, QTextCursor::KeepAnchor);
    } else {
        text.remove(u'|');
        composer.bar->setText(text);
        // With no '|', indexOf gives -1 and the caret goes to the end. For "  hello  " that is
        // position 9.
        cursor.setPosition(caret < 0 ? int(text.size()) : caret);
    }
    composer.bar->field()->setTextCursor(cursor);
    QTest::keyClick(composer.bar->field(), c.key, c.modifiers);
    // At most one text may be sent per key, so the expected list has either that one text or
    // nothing.
    EXPECT_EQ(composer.sent, c.sent ? QStringList{QString::fromUtf8(c.sent)} : QStringList{});
    EXPECT_EQ(composer.bar->text(), QString::fromUtf8(c.after));
}

// The lambda names each generated test after its case's `name`. The Return cases cover several
// rules: the text sent is trimmed and the field empties; blanks send nothing and get no new line;
// in edit mode the text is sent but stays in the field.
INSTANTIATE_TEST_SUITE_P(
    Keys, ComposerKeyTest,
    ::testing::Values(
        KeyCase{"enterSendsTheTrimmedText", "  hello  ", Qt::Key_Return, Qt::NoModifier, false, "hello", ""},
        KeyCase{"keypadEnterSendsToo", "hi", Qt::Key_Enter, Qt::KeypadModifier, false, "hi", ""},
        KeyCase{"enterOnBlanksSendsNothingAndInsertsNothing", "   ", Qt::Key_Return, Qt::NoModifier, false, nullptr,
                "   "},
        KeyCase{"shiftEnterBreaksTheLineAtTheCaret", "ab|cd", Qt::Key_Return, Qt::ShiftModifier, false, nullptr,
                "ab\ncd"},
        KeyCase{"shiftEnterReplacesTheSelection", "a[bc]d", Qt::Key_Return, Qt::ShiftModifier, false, nullptr, "a\nd"},
        KeyCase{"enterWhileEditingSavesAndKeepsTheTextUntilTheEditIsDone", "fixed", Qt::Key_Return, Qt::NoModifier,
                true, "fixed", "fixed"},
        KeyCase{"otherKeysReachTheField", "ab", Qt::Key_X, Qt::NoModifier, false, nullptr, "abx"}),
    [](const auto &param) { return std::string(param.param.name); });

// Builds reply previews from hand-made messages. Each case shows which rule picks the sender
// label, the one-line snippet and the icon.
TEST(ReplyPreview, namesTheSenderAndQuotesTheMessageOnOneLine) {
    const auto message = [](QString type, QString content, std::optional<QString> client, std::optional<QString> user,
                            std::optional<QList<GetChatMessagesItemMedia>> media) {
        // Only the fields the preview reads are set; the rest keep their defaults.
        GetChatMessagesItemFields m;
        m.messageType = std::move(type);
        m.content = std::move(content);
        m.senderClientName = std::move(client);
        m.senderUserName = std::move(user);
        m.media = std::move(media);
        return GetChatMessagesItem(std::move(m));
    };
    const auto file = [](QString name, QString type) {
        GetChatMessagesItemMedia item;
        item.name = std::move(name);
        item.type = std::move(type);
        return item;
    };
    const struct {
        const char *name;
        GetChatMessagesItem message;
        bool own;
        QString sender, snippet, icon;
    } cases[] = {
        {"own text, white space collapsed", message("text", "  Hello\n\n  there\tfriend  ", "Ada", "Agnes", {}), true,
         "tr:you", "Hello there friend", "chat_bubble"},
        {"the client's name first", message("text", "hi", "Ada", "Agnes", {}), false, "Ada", "hi", "chat_bubble"},
        {"an empty client name: the user's", message("text", "hi", "", "Agnes", {}), false, "Agnes", "hi",
         "chat_bubble"},
        {"no names", message("text", "hi", {}, {}, {}), false, "tr:unknownCaller", "hi", "chat_bubble"},
        {"media: the first item's name",
         message("media", "ignored", {}, "Agnes",
                 QList{file("  Quarterly\n report.pdf ", "document"), file("b.png", "image")}),
         false, "Agnes", "Quarterly report.pdf", "insert_drive_file"},
        {"media without a name: its type", message("media", "", {}, "Agnes", QList{file("", "image")}), false, "Agnes",
         "image", "image"},
        {"no media: the message type", message("voice", "", {}, "Agnes", {}), false, "Agnes", "voice", "attach_file"},
    };
    // Every translated key comes back as "tr:" plus the key, so an expected "tr:you" proves the
    // own-message label came from the "you" key.
    const auto translate = [](const QString &key) { return QStringLiteral("tr:") + key; };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MessageInputBarReplyPreviewData preview = ReplyPreview::of(c.message, c.own, translate);
        EXPECT_EQ(preview.senderLabel, c.sender);
        EXPECT_EQ(preview.snippet, c.snippet);
        EXPECT_EQ(preview.icon, c.icon);
        // The accent colour comes from the label text itself, so even "tr:you" and
        // "tr:unknownCaller" get the colour of that exact string.
        EXPECT_EQ(preview.accentColor, ColorUtils::colorFromUsername(c.sender)) << "the label's own colour";
    }
}

// An empty field disables send. Edit mode enables it even when empty, yet clicking it still hands
// nothing to onSend.
TEST(MessageInputBar, editingHidesTheAttachButtonAndKeepsSaveAvailable) {
    Composer composer;
    EXPECT_TRUE(composer.bar->attachButton()->isVisible());
    EXPECT_FALSE(composer.bar->sendButton()->isEnabled()) << "nothing to send in an empty field";
    // Before editing, the attach button reaches the onAttach callback once per click.
    QTest::mouseClick(composer.bar->attachButton(), Qt::LeftButton);
    EXPECT_EQ(composer.attached, 1);
    composer.bar->setEditing(true);
    EXPECT_FALSE(composer.bar->attachButton()->isVisible());
    EXPECT_TRUE(composer.bar->sendButton()->isEnabled());
    QTest::mouseClick(composer.bar->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(composer.sent.isEmpty()) << "an empty edit still sends nothing";
}

// Three typed letters must raise exactly one "typing" notice. Sending then ends it with a final
// false.
TEST(MessageInputBar, typingStartsANoticeAndSendingEndsIt) {
    Composer composer;
    QTest::keyClicks(composer.bar->field(), QStringLiteral("hel"));
    // Waits until the notice has arrived instead of reading the list at once after the clicks.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !composer.typing.isEmpty(); }));
    EXPECT_EQ(composer.typing.first(), true);
    EXPECT_EQ(composer.typing.count(true), 1) << "one notice for a burst of keys";
    QTest::keyClick(composer.bar->field(), Qt::Key_Return);
    // The last flag must be false after Return, whatever came in between.
    ASSERT_TRUE(testing_support::waitUntil([&] { return composer.typing.last() == false; }));
    EXPECT_EQ(composer.sent, QStringList{QStringLiteral("hel")});
}

}  // namespace

// ---- paste, emoji panel and the voice-note slot ----

namespace {

// Writes `bytes` into `name` inside `dir` and returns the full path. The QFile closes when it goes
// out of scope at the return, so the bytes are on disk before the caller uses the path.
QString clipboardFolderFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

// One paste case. `fill` puts content on the clipboard and may create files in the folder it gets.
// A `pastedNames` of exactly "<image>" means one generated image file, whose name is checked by
// pattern rather than literally.
struct PasteCase {
    const char *name;
    // Fills the clipboard; files are made in the given folder.
    std::function<void(const QTemporaryDir &)> fill;
    Qt::KeyboardModifiers modifiers;
    const char *before;       // the field's text; "[...]" marks a selection
    QStringList pastedNames;  // names handed to the paste callback
    const char *after;        // the field's text afterwards
};

class ComposerPasteTest : public ::testing::TestWithParam<PasteCase> {};

// Uses two temporary folders. `userFiles` holds files the clipboard points at; `pasted` is where
// ClipboardFiles is told to write what it makes from clipboard data. The clipboard is cleared
// first so the previous case's content cannot be pasted again.
TEST_P(ComposerPasteTest, pastesFilesOrTextAsTheClipboardHolds) {
    const PasteCase &c = GetParam();
    QTemporaryDir userFiles;
    QTemporaryDir pasted;
    ClipboardFiles::setTemporaryDirectoryForTesting(pasted.path());
    QGuiApplication::clipboard()->clear();
    c.fill(userFiles);

    QList<PickedFile> received;
    MessageInputBar::Callbacks callbacks;
    callbacks.onPasteFiles = [&](const QList<PickedFile> &files) { received += files; };
    MessageInputBar bar(callbacks);
    bar.show();
    QString text = QString::fromUtf8(c.before);
    const int selectionStart = int(text.indexOf(u'['));
    // Here '[' is removed before ']' is looked up, so no correction is needed. For "a[bc]d", the
    // start is 1 and ']' is found at 3 in "abc]d", which selects "bc". Without '[', the start is
    // -1 and no selection is set.
    text.remove(u'[');
    const int selectionEnd = int(text.indexOf(u']'));
    text.remove(u']');
    bar.setText(text);
    if (selectionStart >= 0) {
        QTextCursor cursor(bar.field()->document());
        cursor.setPosition(selectionStart);
        cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
        bar.field()->setTextCursor(cursor);
    }
    // Ctrl+V goes straight to the field; the modifiers come from the case.
    QTest::keyClick(bar.field(), Qt::Key_V, c.modifiers);

    QStringList names;
    for (const PickedFile &file : received) {
        names << file.name;
        // Every received file must exist on disk, whether copied from the clipboard's addresses or
        // written from an image.
        EXPECT_TRUE(QFileInfo(file.path).isFile()) << file.path.toStdString();
    }
    // An image pasted from the clipboard becomes one PNG named "clipboard-…", written into the
    // folder given to ClipboardFiles.
    if (c.pastedNames == QStringList{QStringLiteral("<image>")}) {
        ASSERT_EQ(names.size(), 1);
        EXPECT_TRUE(names.first().startsWith(QStringLiteral("clipboard-")) && names.first().endsWith(u".png"));
        EXPECT_EQ(QFileInfo(received.first().path).absolutePath(), QFileInfo(pasted.path()).absoluteFilePath());
    } else {
        EXPECT_EQ(names, c.pastedNames);
    }
    EXPECT_EQ(bar.text(), QString::fromUtf8(c.after));
    // Clears the folder override so later tests use the default directory again.
    ClipboardFiles::setTemporaryDirectoryForTesting({});
}

// A 16x9 red image on the clipboard; this fill makes no files in the folder.
void putImage(const QTemporaryDir &) {
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
}

// Puts two local file addresses and a plain-text line on the clipboard together. The case expects
// only the files to reach the callback, with the field left empty. The QMimeData goes to the
// clipboard, which takes ownership of it.
void putFilesAndText(const QTemporaryDir &dir) {
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(clipboardFolderFile(dir, QStringLiteral("a.pdf"), "%PDF")),
                   QUrl::fromLocalFile(clipboardFolderFile(dir, QStringLiteral("b.txt"), "b"))});
    mime->setText(QStringLiteral("a.pdf b.txt"));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void putText(const QTemporaryDir &) {
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
}

// The last two cases check that only a plain Ctrl+V is taken over. With Ctrl+Shift, "x" stays "x"
// and nothing is pasted; with Ctrl+Alt, the field types the letter, giving "xv".
INSTANTIATE_TEST_SUITE_P(
    Paste, ComposerPasteTest,
    ::testing::Values(
        PasteCase{"anImageBecomesAFile", putImage, Qt::ControlModifier, "draft", {QStringLiteral("<image>")}, "draft"},
        PasteCase{"filesGoWithoutTheirText",
                  putFilesAndText,
                  Qt::ControlModifier,
                  "",
                  {QStringLiteral("a.pdf"), QStringLiteral("b.txt")},
                  ""},
        PasteCase{"textReplacesTheSelection", putText, Qt::ControlModifier, "a[bc]d", {}, "apastedd"},
        PasteCase{"textGoesAtTheEndWithoutASelection", putText, Qt::ControlModifier, "say ", {}, "say pasted"},
        PasteCase{"controlShiftVIsLeftToTheField", putImage, Qt::ControlModifier | Qt::ShiftModifier, "x", {}, "x"},
        // Control+Alt is AltGr on many layouts: the field types the letter.
        PasteCase{"controlAltVIsLeftToTheField", putImage, Qt::ControlModifier | Qt::AltModifier, "x", {}, "xv"}),
    [](const auto &param) { return std::string(param.param.name); });

// Sends the drag-enter, drag-move and drop events to the field's viewport in the order a real drag
// delivers them. The dropped file must arrive through onPasteFiles, and its address must not be
// written into the field.
TEST(MessageInputBar, filesDroppedOnTheFieldArriveAsFilesNotAsTheirAddresses) {
    QTemporaryDir dir;
    QList<PickedFile> received;
    MessageInputBar::Callbacks callbacks;
    callbacks.onPasteFiles = [&](const QList<PickedFile> &files) { received += files; };
    MessageInputBar bar(callbacks);
    bar.show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(clipboardFolderFile(dir, QStringLiteral("photo.jpg"), "jpeg"))});
    const QPoint at = bar.field()->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar.field()->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar.field()->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar.field()->viewport(), &drop);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().name, QStringLiteral("photo.jpg"));
    EXPECT_EQ(bar.text(), QString());
}

// One preferences store is shared by two composers in turn, so the second sees what the first
// remembered. The inner block destroys the first composer before the store is read again.
TEST(MessageInputBar, theEmojiPanelTakesAndGivesBackTheFocusAndPicksAreRemembered) {
    auto store = std::make_shared<MemoryPreferencesStore>();
    QStringList typed;
    {
        Composer composer;
        composer.bar->setEmojiRecents(std::make_shared<EmojiRecents>(store));
        composer.bar->activateWindow();
        composer.bar->field()->setFocus();
        ASSERT_TRUE(testing_support::waitUntil([&] { return composer.bar->field()->hasFocus(); }));
        composer.bar->setText(QStringLiteral("hi "));

        // Opening the panel moves the focus out of the field. The panel opens on tab 0, the
        // recents, whose "no recents" label is visible because the store starts empty.
        QTest::mouseClick(composer.bar->emojiButton(), Qt::LeftButton);
        ASSERT_TRUE(composer.bar->isEmojiPanelOpen());
        EmojiPicker *picker = composer.bar->emojiPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->height(), EmojiPicker::panelHeight);
        EXPECT_FALSE(composer.bar->field()->hasFocus());
        EXPECT_EQ(picker->currentTab(), 0) << "opens on the recents";
        EXPECT_TRUE(picker->noRecentsLabel()->isVisibleTo(picker));

        // Tab 1 is the first catalogue category. Clicking its first cell and picking 👍🏽 both
        // insert at the caret after "hi ".
        picker->showTab(1);
        ASSERT_FALSE(picker->grid()->entries().isEmpty());
        const QString first = picker->grid()->entries().first().text;
        QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, picker->grid()->cellRect(0).center());
        picker->pick(QStringLiteral("👍🏽"));
        EXPECT_EQ(composer.bar->text(), QStringLiteral("hi ") + first + QStringLiteral("👍🏽"));
        EXPECT_TRUE(composer.bar->sendButton()->isEnabled());

        // The focus back in the field closes the panel.
        composer.bar->field()->setFocus();
        ASSERT_TRUE(testing_support::waitUntil([&] { return !composer.bar->isEmojiPanelOpen(); }));
        // A second click on the button closes the panel, and the focus goes back to the field.
        QTest::mouseClick(composer.bar->emojiButton(), Qt::LeftButton);
        QTest::mouseClick(composer.bar->emojiButton(), Qt::LeftButton);
        EXPECT_FALSE(composer.bar->isEmojiPanelOpen());
        EXPECT_TRUE(testing_support::waitUntil([&] { return composer.bar->field()->hasFocus(); }));
        // Recents are newest first: 👍🏽 was picked after the clicked cell, so it leads.
        typed = {QStringLiteral("👍🏽"), first};
    }
    // A new composer (after a restart) shows the same recents, newest first.
    EmojiRecents reread(store);
    EXPECT_EQ(reread.emojis(), typed);
    Composer again;
    again.bar->setEmojiRecents(std::make_shared<EmojiRecents>(store));
    // Opening the panel of the new composer shows the recents tab, and its grid holds the two
    // remembered picks in the same order.
    again.bar->toggleEmojiPanel();
    QStringList shown;
    for (const EmojiEntry &entry : again.bar->emojiPicker()->grid()->entries()) {
        shown << entry.text;
    }
    EXPECT_EQ(shown, typed);
    EXPECT_FALSE(again.bar->emojiPicker()->noRecentsLabel()->isVisibleTo(again.bar->emojiPicker()));
}

// Adds 30 distinct characters, U+2600 to U+261D. With a limit of 28, the two oldest drop out and
// U+260A is still held. Adding U+260A again moves it to the front without a second copy, and the
// size stays at 28.
TEST(EmojiRecents, keepsTheNewest28WithoutRepeatsAndSurvivesABrokenStore) {
    auto store = std::make_shared<MemoryPreferencesStore>();
    EmojiRecents recents(store);
    for (int i = 0; i < 30; ++i) {
        recents.add(QString(QChar(0x2600 + i)));
    }
    recents.add(QString(QChar(0x2600 + 10)));
    ASSERT_EQ(recents.emojis().size(), EmojiRecents::limit);
    EXPECT_EQ(recents.emojis().first(), QString(QChar(0x2600 + 10)));
    EXPECT_EQ(recents.emojis().count(QString(QChar(0x2600 + 10))), 1);
    // A fresh reader of the same store sees the same list, so each add is written through to the
    // store.
    EXPECT_EQ(EmojiRecents(store).emojis(), recents.emojis());

    // While the store fails, an add still updates the list in memory. A new reader then finds
    // nothing, so a failing store reads as an empty list.
    store->failing = true;
    recents.add(QStringLiteral("🎉"));
    EXPECT_EQ(recents.emojis().first(), QStringLiteral("🎉")) << "kept in memory when the store fails";
    EXPECT_TRUE(EmojiRecents(store).emojis().isEmpty());

    auto garbage = std::make_shared<MemoryPreferencesStore>();
    // A stored value that is not valid JSON also reads as an empty list.
    garbage->setString(QString::fromLatin1(EmojiRecents::preferenceKey), QStringLiteral("{not json"));
    EXPECT_TRUE(EmojiRecents(garbage).emojis().isEmpty());
}

// Parses a short list in the Unicode emoji-test text format. It keeps the group headers,
// fully-qualified lines and single skin-tone variants, and drops the unqualified smiling face, the
// two-tone handshake and the Component group.
TEST(EmojiCatalog, foldsSingleSkinTonesIntoTheirEmojiAndLeavesOutComponentsAndPartialForms) {
    const QString list = QStringLiteral(
        "# group: Smileys & Emotion\n"
        "1F600 ; fully-qualified # \U0001F600 E1.0 grinning face\n"
        "263A FE0F ; fully-qualified # \u263A\uFE0F E0.6 smiling face\n"
        "263A ; unqualified # \u263A E0.6 smiling face\n"
        "# group: People & Body\n"
        "1F44B ; fully-qualified # \U0001F44B E0.6 waving hand\n"
        "1F44B 1F3FB ; fully-qualified # x E1.0 waving hand: light skin tone\n"
        "1F44B 1F3FC ; fully-qualified # x E1.0 waving hand: medium-light skin tone\n"
        "1F44B 1F3FD ; fully-qualified # x E1.0 waving hand: medium skin tone\n"
        "1F44B 1F3FE ; fully-qualified # x E1.0 waving hand: medium-dark skin tone\n"
        "1F44B 1F3FF ; fully-qualified # x E1.0 waving hand: dark skin tone\n"
        "1F91D 1F3FB 200D 1FAF1 1F3FC ; fully-qualified # x E14.0 handshake: light skin tone, medium-light skin tone\n"
        "# group: Component\n"
        "1F3FB ; fully-qualified # x E1.0 light skin tone\n"
        "# group: Flags\n"
        "1F1FA 1F1F3 ; fully-qualified # x E4.0 flag: United Nations\n");
    // Entries whose text the predicate rejects are left out. This one rejects text starting with
    // U+1F1FA, so the flag goes and the Flags group is left empty and dropped.
    const EmojiCatalog catalog = EmojiCatalog::fromText(
        list, [](const QString &text) { return !text.startsWith(QStringLiteral("\U0001F1FA")); });
    ASSERT_EQ(catalog.categories().size(), 2) << "components and categories left empty are left out";
    EXPECT_EQ(catalog.categories()[0].name, QStringLiteral("Smileys & Emotion"));
    ASSERT_EQ(catalog.categories()[0].emojis.size(), 2);
    EXPECT_EQ(catalog.categories()[0].emojis[1].text, QStringLiteral("\u263A\uFE0F"));
    ASSERT_EQ(catalog.categories()[1].emojis.size(), 1);
    const EmojiEntry &wave = catalog.categories()[1].emojis[0];
    EXPECT_EQ(wave.name, QStringLiteral("waving hand"));
    // The five single-tone waving hands fold into the base entry's `skinTones` in file order, so
    // index 2 is the medium tone.
    EXPECT_EQ(wave.skinTones.size(), 5);
    EXPECT_EQ(wave.skinTones[2], QStringLiteral("\U0001F44B\U0001F3FD"));
    // The query's words match "waving hand" in another order and case.
    EXPECT_EQ(catalog.search(QStringLiteral("Hand WAV")).size(), 1);

    const EmojiCatalog &system = EmojiCatalog::system();
    // The system catalogue depends on the machine: the test expects 9 categories where the data
    // list and the colour font are installed.
    EXPECT_EQ(system.categories().size(), 9) << "the unicode-data list and the colour emoji font are installed";
}

// Sets a stand-alone widget as the voice-note button and checks when it takes send's place. It
// shows while the field is empty and not in edit mode. Typing swaps it for send, and edit mode
// keeps it hidden. Recording shows it while hiding both the field and attach.
TEST(MessageInputBar, theVoiceNoteButtonStandsInForSendWhileThereIsNothingToSend) {
    Composer composer;
    auto *voice = new QWidget;
    voice->setObjectName(QStringLiteral("voice"));
    composer.bar->setVoiceNoteButton(voice);
    EXPECT_TRUE(voice->isVisible());
    EXPECT_FALSE(composer.bar->sendButton()->isVisible());
    QTest::keyClicks(composer.bar->field(), QStringLiteral("a"));
    EXPECT_FALSE(voice->isVisible());
    EXPECT_TRUE(composer.bar->sendButton()->isVisible());
    composer.bar->clear();
    composer.bar->setEditing(true);
    EXPECT_FALSE(voice->isVisible()) << "an edit always offers save";
    composer.bar->setEditing(false);
    composer.bar->setRecording(true);
    EXPECT_TRUE(voice->isVisible());
    EXPECT_FALSE(composer.bar->field()->isVisible());
    EXPECT_FALSE(composer.bar->attachButton()->isVisible());
    composer.bar->setRecording(false);
    EXPECT_TRUE(composer.bar->field()->isVisible());
}

// Pixels of a clear hue: emoji in colour, never the field's black or white text.
int colouredPixels(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Both HSV measures run from 0 to 255. Pure red (255,0,0) has saturation 255 and value
            // 255, so it counts. Black has value 0, and white or any grey of antialiased text has
            // saturation 0, so none of them count.
            count += pixel.hsvSaturation() > 100 && pixel.value() > 100 ? 1 : 0;
        }
    }
    return count;
}

// Checks that plain words paint no coloured pixels. It then adds one emoji through an input-method
// commit and one through the picker, and expects more than 80 coloured pixels once the field is
// drawn.
TEST(MessageInputBar, typedAndPickedEmojiShowInColourAndTheTextKeepsTheFieldsFont) {
    Composer composer;
    QPlainTextEdit *field = composer.bar->field();
    QTest::keyClicks(field, QStringLiteral("plain words "));
    EXPECT_EQ(colouredPixels(field->viewport()->grab().toImage()), 0);
    QInputMethodEvent typed;  // how an input method types an emoji
    typed.setCommitString(QStringLiteral("😂"));
    QApplication::sendEvent(field, &typed);
    composer.bar->toggleEmojiPanel();
    composer.bar->emojiPicker()->pick(QStringLiteral("❤️"));
    ASSERT_EQ(composer.bar->text(), QStringLiteral("plain words 😂❤️"));
    EXPECT_GT(colouredPixels(PaintedEmoji::drawnWhole(field->viewport())), 80);

    // Only the emoji take the colour font: the words are drawn as before.
    const QTextLayout *layout = field->document()->firstBlock().layout();
    // The format ranges must all start at or after 12, the length of "plain words ", so only the
    // emoji runs carry a format of their own.
    ASSERT_FALSE(layout->formats().isEmpty());
    for (const QTextLayout::FormatRange &range : layout->formats()) {
        EXPECT_GE(range.start, int(QStringLiteral("plain words ").size())) << "a word took the emoji font";
    }
}

// Where the composer sits in a window, as on the conversation screen.
struct ComposerInWindow {
    // Lays the bar out at the foot of a shown, activated 600x500 window, with a stretch above it.
    // Keys sent to the window handle then go to whichever widget has the focus, as a keyboard's
    // do. Only onSend is recorded.
    ComposerInWindow() {
        MessageInputBar::Callbacks callbacks;
        callbacks.onSend = [this](const QString &text) { sent << text; };
        auto *column = new QVBoxLayout(&window);
        column->addStretch(1);
        bar = new MessageInputBar(callbacks, &window);
        column->addWidget(bar);
        window.resize(600, 500);
        window.show();
        window.activateWindow();
    }
    QWidget window;
    MessageInputBar *bar = nullptr;
    QStringList sent;
};

// Checks where Enter goes while the emoji panel is open. Shift+Enter, and Enter in the panel's
// search field, send nothing. Enter elsewhere in the panel sends the field's text and empties it,
// as with the panel closed.
TEST(MessageInputBar, enterSendsWithTheEmojiPanelOpenAsItDoesWithThePanelClosed) {
    ComposerInWindow composer;
    composer.bar->setEmojiRecents(std::make_shared<EmojiRecents>(std::make_shared<MemoryPreferencesStore>()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return composer.window.isActiveWindow(); }));
    composer.bar->field()->setFocus();
    QTest::keyClicks(composer.bar->field(), QStringLiteral("hi "));
    QTest::mouseClick(composer.bar->emojiButton(), Qt::LeftButton);
    ASSERT_TRUE(composer.bar->isEmojiPanelOpen());
    EmojiPicker *picker = composer.bar->emojiPicker();
    picker->showTab(1);
    const QString first = picker->grid()->entries().first().text;
    QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, picker->grid()->cellRect(0).center());
    ASSERT_EQ(composer.bar->text(), QStringLiteral("hi ") + first);

    // Shift+Enter and Enter in the panel's search field send nothing.
    QTest::keyClick(composer.window.windowHandle(), Qt::Key_Return, Qt::ShiftModifier);
    picker->searchField()->setFocus();
    QTest::keyClick(composer.window.windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(composer.sent.isEmpty());

    QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, picker->grid()->cellRect(0).center());
    QTest::keyClick(composer.window.windowHandle(), Qt::Key_Return);
    // The cell was clicked twice, so its emoji appears twice after "hi ".
    EXPECT_EQ(composer.sent, QStringList{QStringLiteral("hi ") + first + first});
    EXPECT_EQ(composer.bar->text(), QString());

    // Straight after opening the panel, too.
    QTest::keyClicks(composer.bar->field(), QStringLiteral("again"));
    QTest::mouseClick(composer.bar->emojiButton(), Qt::LeftButton);
    ASSERT_TRUE(composer.bar->isEmojiPanelOpen());
    // Enter pressed right after the panel opens still sends "again", making two sends in all.
    QTest::keyClick(composer.window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(composer.sent.size(), 2);
}

// Letters typed while the panel holds the keys search it instead of vanishing; Escape closes
// the panel and the field has the keys again.
TEST(MessageInputBar, typingWithTheEmojiPanelOpenSearchesItAndEscapeClosesIt) {
    // After a grid click gives the panel the keys, each letter is sent to the window one by one.
    // The letters must fill the panel's search field, and the panel must stay open.
    ComposerInWindow composer;
    composer.bar->setEmojiRecents(std::make_shared<EmojiRecents>(std::make_shared<MemoryPreferencesStore>()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return composer.window.isActiveWindow(); }));
    QTest::mouseClick(composer.bar->emojiButton(), Qt::LeftButton);
    ASSERT_TRUE(composer.bar->isEmojiPanelOpen());
    EmojiPicker *picker = composer.bar->emojiPicker();
    picker->showTab(1);
    QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, picker->grid()->cellRect(0).center());
    // Typed at the window, as the keyboard does: to whatever has the focus.
    const auto type = [&](const char *text) {
        for (const char *c = text; *c != 0; ++c) {
            QTest::keyClick(composer.window.windowHandle(), *c);
        }
    };
    type("heart");
    EXPECT_EQ(picker->searchField()->text(), QStringLiteral("heart"));
    EXPECT_TRUE(composer.bar->isEmojiPanelOpen());

    // Escape closes the panel and returns the focus to the field, where the next letters are
    // typed.
    QTest::keyClick(composer.window.windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !composer.bar->isEmojiPanelOpen(); }));
    EXPECT_TRUE(composer.bar->field()->hasFocus());
    type("ok");
    EXPECT_TRUE(composer.bar->text().endsWith(QStringLiteral("ok")));
}

}  // namespace
