// Forwarding, reacting, deleting and copying from the conversation screen, against the
// fake backend.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "data/downloads/media_downloader.h"
#include "records.h"
#include "screen_fixture.h"
#include "ui/common/dialog_keyboard_return.h"
#include "ui/message_actions/forward_dialog.h"
#include "ui/message_actions/message_context_menu.h"
#include "ui/message_actions/message_copier.h"

namespace {

using namespace message_actions_test;

// Adds nothing to ScreenTest: every test starts with the "Support" thread open, and "Billing" and
// the group "Sales desk" are the other conversations.
class MessageActionsTest : public ScreenTest {};

TEST_F(MessageActionsTest, theForwardDialogOffersEveryOtherConversationAndFiltersByName) {
    openScreen();
    // The picker is opened for the newest loaded message, which lives in the "Support"
    // conversation.
    ForwardDialog *dialog = screen->messageActions()->showForwardPicker(loaded(ids.last()));
    ASSERT_NE(dialog, nullptr);
    // The unfiltered list is kept so that clearing the search can be compared against it. QList
    // equality also compares order.
    const QList<qint64> all = dialog->filteredIds();
    EXPECT_FALSE(all.contains(conversation)) << "never back into the conversation the message is in";
    EXPECT_TRUE(all.contains(billing));
    EXPECT_TRUE(all.contains(sales));

    // The query has surrounding spaces and a different case, and only "Sales desk" may match, so
    // the filter has to trim the text and ignore case.
    dialog->searchField()->setText(QStringLiteral("  SALES "));
    EXPECT_EQ(dialog->filteredIds(), QList<qint64>{sales});
    dialog->searchField()->setText(QStringLiteral("nobody"));
    EXPECT_TRUE(dialog->filteredIds().isEmpty());
    EXPECT_EQ(dialog->emptyText(), QStringLiteral("No results"));
    dialog->searchField()->clear();
    EXPECT_EQ(dialog->filteredIds(), all);
    EXPECT_TRUE(dialog->emptyText().isEmpty());
    dialog->close();
}

// A chip shows the conversation's name as it is: an "&" in it is no shortcut mark.
TEST_F(MessageActionsTest, aForwardChipShowsAnAmpersandInTheNameAsItIs) {
    // The conversation is created after SetUp, so the next line reloads the list. Otherwise the
    // picker would not offer it.
    const qint64 parts = addConversation(QStringLiteral("Parts & Service"), true);  // a group shows its own name
    await(cubit->loadConversations(false));
    openScreen();
    QPointer<ForwardDialog> dialog = screen->messageActions()->showForwardPicker(loaded(ids.last()));
    ASSERT_TRUE(dialog);
    // Selecting a conversation adds a chip whose object name is "forwardChip_" followed by the
    // conversation id, and the test finds the chip by that name.
    dialog->toggle(parts);
    auto *chip = dialog->findChild<QPushButton *>(QStringLiteral("forwardChip_%1").arg(parts));
    ASSERT_NE(chip, nullptr);
    // A QPushButton whose text holds a single "&" turns the next letter into an Alt shortcut. An
    // empty shortcut shows that the ampersand was escaped.
    EXPECT_TRUE(chip->shortcut().isEmpty()) << chip->shortcut().toString().toStdString();
    // The text may be stored escaped as "Parts && Service"; undoing the doubling must give the
    // name exactly.
    EXPECT_EQ(QString(chip->text()).replace(QStringLiteral("&&"), QStringLiteral("&")),
              QStringLiteral("Parts & Service"));
    dialog->close();
}

// Conversations of one name are told apart by their last message and its time.
TEST_F(MessageActionsTest, theForwardListShowsEachConversationsLastMessageAndWhen) {
    openScreen();
    const GetChatItem *billingNow = cubit->state().conversations.find(billing);
    const GetChatItem *salesNow = cubit->state().conversations.find(sales);
    ASSERT_TRUE(billingNow && salesNow);
    const GetChatMessagesItem message = loaded(ids.last());
    // Copies a conversation under a new id and gives it a last message derived from the loaded
    // one. The media is cleared so the subtitle uses only the text, and createdAt is set
    // minutesAgo before now, so 44 reads as "44 minutes ago".
    const auto withLast = [&](const GetChatItem &conversation, qint64 id, const QString &text, int minutesAgo) {
        return conversation.with([&](GetChatItemFields &f) {
            f.id = id;
            f.lastMessage = message.with([&](GetChatMessagesItemFields &m) {
                m.content = text;
                m.media.reset();
                m.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
            });
        });
    };
    const GetChatItem older = withLast(*billingNow, 901, QStringLiteral("Your invoice\nis ready"), 44);
    const GetChatItem newer = withLast(*billingNow, 902, QStringLiteral("Refund sent"), 3);
    const GetChatItem group = withLast(*salesNow, 903, QStringLiteral("Welcome"), 44);
    const GetChatItem quiet = billingNow->with([](GetChatItemFields &f) {
        f.id = 904;
        f.lastMessage.reset();
    });
    // The dialog is built directly from four hand-made candidates, without the screen, so each
    // subtitle can be checked by id.
    ForwardDialog dialog({older, newer, group, quiet}, message, {});
    EXPECT_EQ(dialog.subtitleOf(901), QStringLiteral("Your invoice is ready · 44 minutes ago"));
    EXPECT_EQ(dialog.subtitleOf(902), QStringLiteral("Refund sent · 3 minutes ago"));
    // Built from "Sales desk", which is a group, so "Group · " comes before the text and the time.
    EXPECT_EQ(dialog.subtitleOf(903), QStringLiteral("Group · Welcome · 44 minutes ago"));
    EXPECT_EQ(dialog.subtitleOf(904), QString()) << "nothing to say: the name stands alone";
}

TEST_F(MessageActionsTest, forwardingToTwoConversationsSendsThemInSelectionOrderAndSaysHowMany) {
    openScreen();
    QStringList notices;
    QObject::connect(screen->messageActions(), &MessageActions::notified,
                     [&](const QString &text) { notices << text; });
    QPointer<ForwardDialog> dialog = screen->messageActions()->showForwardPicker(loaded(ids.last()));
    ASSERT_TRUE(dialog);
    // The button only becomes visible after something is selected.
    EXPECT_FALSE(dialog->sendButton()->isVisible()) << "no send button before a choice";
    // Trace of the four toggles: sales gives [sales], billing gives [sales, billing], sales again
    // gives [billing], and sales once more gives [billing, sales]. Choosing a conversation again
    // places it last.
    dialog->toggle(sales);
    dialog->toggle(billing);
    dialog->toggle(sales);
    dialog->toggle(sales);  // chosen again: now after billing
    EXPECT_EQ(dialog->selected(), (QList<qint64>{billing, sales}));
    // The label counts the chosen conversations, here 2.
    EXPECT_EQ(dialog->sendButton()->text(), QStringLiteral("Forward  ·  2"));

    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    // The dialog either hides or deletes itself; the QPointer becomes null when it is deleted, so
    // both outcomes count.
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    const QList<LoggedRequest> sent = backend.requestsTo(QStringLiteral("/forwardClientChatMessage"));
    // Forwarding to two conversations makes one request carrying both targets, not one request per
    // conversation.
    ASSERT_EQ(sent.size(), 1);
    // JSON numbers are doubles, so the ids are compared as doubles, in selection order.
    EXPECT_EQ(sent.first().jsonObject().value(QStringLiteral("targetConversationIds")).toArray(),
              (QJsonArray{double(billing), double(sales)}));
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices.first(), QStringLiteral("Message forwarded (2)"));
}

// Parameters for one failure case: name becomes the test-name suffix, and status and message are
// what the fake backend answers.
struct ForwardFailure {
    const char *name;
    int status;
    const char *message;
};

class ForwardFailureTest : public ScreenTest, public ::testing::WithParamInterface<ForwardFailure> {};

TEST_P(ForwardFailureTest, aFailedForwardKeepsTheDialogOpenAndNeverReadsAsForwarded) {
    openScreen();
    backend.failWithMessage(QStringLiteral("/forwardClientChatMessage"), GetParam().status,
                            QString::fromLatin1(GetParam().message));
    QStringList notices;
    QObject::connect(screen->messageActions(), &MessageActions::notified,
                     [&](const QString &text) { notices << text; });
    QPointer<ForwardDialog> dialog = screen->messageActions()->showForwardPicker(loaded(ids.last()));
    ASSERT_TRUE(dialog);
    dialog->toggle(billing);
    bool forwarded = false;
    QObject::connect(dialog, &ForwardDialog::forwarded, [&] { forwarded = true; });
    // Awaiting send() directly, instead of clicking, lets the checks run only once the failure has
    // come back.
    await(dialog->send());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // Once the failure has come back, the sending state is cleared and the button is enabled
    // again, so the user can retry.
    EXPECT_FALSE(dialog->isSending());
    EXPECT_TRUE(dialog->sendButton()->isEnabled()) << "the user may try again";
    EXPECT_FALSE(forwarded);
    // The short wait gives a late notice time to arrive before checking that none came.
    QTest::qWait(50);
    EXPECT_TRUE(notices.isEmpty());
    dialog->close();
}

// Each case is named after its name field, so a failure report reads
// "Failures/ForwardFailureTest.…/ServerError".
INSTANTIATE_TEST_SUITE_P(Failures, ForwardFailureTest,
                         ::testing::Values(ForwardFailure{"ServerError", 500, "Forwarding is down"},
                                           // the engine handles a refused session, and still reports it
                                           ForwardFailure{"UnauthorizedHandledByTheEngine", 401, "Unauthorized"}),
                         [](const auto &c) { return std::string(c.param.name); });

// No screen is opened: the engine's forwardMessage is called directly to check that a 401 still
// fails the returned future.
TEST_F(MessageActionsTest, theEngineReportsAForwardItsSessionGuardAbsorbed) {
    backend.failWithMessage(QStringLiteral("/forwardClientChatMessage"), 401, QStringLiteral("Unauthorized"));
    bool threw = false;
    try {
        await(cubit->forwardMessage(ids.last(), {billing}));
    } catch (...) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    // The log line shows that the 401 also went through the session handling, even though the
    // caller still saw the error.
    EXPECT_FALSE(logLines.filter(QStringLiteral("Chat: 401 unauthorized")).isEmpty()) << "still handled and logged";
}

TEST_F(MessageActionsTest, aReactionIsSentOnlyForAMessageTheServerNumbered) {
    openScreen();
    // Built from text rather than from a server number, this message has no server id, so reacting
    // to it should send nothing.
    screen->messageActions()->react(message_records::message(MessageId::fromText(QStringLiteral("1767000000001"))),
                                    QStringLiteral("👍"));
    screen->messageActions()->react(loaded(ids.last()), QStringLiteral("👍"));
    // Waits for exactly one reaction request, which can only be the one for the loaded message.
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/reactOnClientChatMessage")) == 1; }));
    // The first reaction asked for, had it gone out, would have been the first to arrive.
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/reactOnClientChatMessage"))
                  .first()
                  .jsonObject()
                  .value("messageId")
                  .toInteger(),
              ids.last());
}

TEST_F(MessageActionsTest, deleteAsksFirstAndSendsNothingWhenCancelled) {
    openScreen();
    const GetChatMessagesItem target = loaded(ids.last());
    // confirmDelete returns the question without answering it. The QPointer turns null if the box
    // deletes itself on close.
    QPointer<QDialog> box = screen->messageActions()->confirmDelete(target);
    ASSERT_TRUE(box);
    QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("cancelDelete")), Qt::LeftButton);
    // The pause leaves time for a request that should not have been sent to reach the backend log.
    QTest::qWait(100);
    EXPECT_EQ(backend.countOf(QStringLiteral("/deleteChatMessage")), 0);

    // Escape is its Cancel.
    box = screen->messageActions()->confirmDelete(target);
    ASSERT_TRUE(box && box->isVisible());
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return box.isNull() || !box->isVisible(); })) << "Escape left the question open";
    QTest::qWait(100);
    EXPECT_EQ(backend.countOf(QStringLiteral("/deleteChatMessage")), 0);

    box = screen->messageActions()->confirmDelete(target);
    ASSERT_TRUE(box);
    QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("confirmDelete")), Qt::LeftButton);
    // Only this answer sends a delete, and exactly one request is expected.
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/deleteChatMessage")) == 1; }));
}

// However the question is answered, the keys go back to the composer it was asked from:
// Qt leaves activating the window under a closed dialog to the window manager, and the
// offscreen platform, like a session without one, does not.
TEST_F(MessageActionsTest, afterTheDeleteQuestionTypingGoesOnInTheComposer) {
    // The object only has to live for the whole test; nothing calls it directly.
    DialogKeyboardReturn keyboardReturn;  // as the application installs it
    openScreen();
    screen->activateWindow();
    // The screen must be the active window first, or there would be no earlier focus for the keys
    // to return to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    // The composer is expected to be a QLineEdit; if the cast returns null, the assertion stops
    // the test.
    auto *field = qobject_cast<QLineEdit *>(screen->composer());
    ASSERT_NE(field, nullptr);
    const GetChatMessagesItem target = loaded(ids.last());
    struct Case {
        const char *name;
        const char *button;  // null: the key
        Qt::Key key;
        const char *answer;  // the button that answers
    };
    // Enter is expected to answer "cancelDelete", so Cancel is the box's default button and Enter
    // never deletes.
    const Case cases[] = {
        {"Escape", nullptr, Qt::Key_Escape, "cancelDelete"},
        {"Enter, which keeps the message", nullptr, Qt::Key_Return, "cancelDelete"},
        {"Cancel", "cancelDelete", Qt::Key_unknown, "cancelDelete"},
        {"Delete", "confirmDelete", Qt::Key_unknown, "confirmDelete"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the field lets each case check for exactly "pdf" afterwards.
        field->clear();
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(screen->messageActions()->confirmDelete(target));
        ASSERT_TRUE(box);
        QString answer;
        // Records the object name of whichever button answered, whether it was clicked or reached
        // through a key.
        QObject::connect(box, &QMessageBox::buttonClicked, [&](QAbstractButton *b) { answer = b->objectName(); });
        // The key is sent only once the box is the active window, so it reaches the box and not
        // the screen.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == box.data(); }));
        if (c.button == nullptr) {
            QTest::keyClick(QApplication::focusWidget(), c.key);
        } else {
            QTest::mouseClick(box->findChild<QPushButton *>(QString::fromLatin1(c.button)), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return box.isNull() || !box->isVisible(); }));
        EXPECT_EQ(answer.toStdString(), c.answer);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }))
            << "the keys went to " << (QApplication::focusWidget() ? "another widget" : "nowhere");
        // Typing goes to whatever widget has focus now, so the text only lands in the composer if
        // focus really went back.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pdf"));
        EXPECT_EQ(field->text(), QStringLiteral("pdf"));
    }
    // Of the four cases only "Delete" confirms, so exactly one delete request is expected across
    // the whole loop.
    EXPECT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/deleteChatMessage")) == 1; }));
}

TEST_F(MessageActionsTest, theMenuReplyAndEditSetTheComposerTargets) {
    openScreen();
    int changes = 0;
    QObject::connect(screen.get(), &ConversationScreen::composerTargetChanged, [&] { ++changes; });
    const GetChatMessagesItem target = loaded(ids.last());
    // The empty third argument gives the action no extra context.
    screen->messageActions()->perform(MessageAction::edit, target, {});
    ASSERT_TRUE(screen->editingMessage().has_value());
    screen->messageActions()->perform(MessageAction::reply, target, {});
    EXPECT_TRUE(screen->replyingTo().has_value());
    EXPECT_FALSE(screen->editingMessage().has_value()) << "a reply ends an edit";
    // Each perform call emits one change. The reply that ends the edit still counts as a single
    // change.
    EXPECT_EQ(changes, 2);

    // Chosen from the menu itself.
    screen->cancelReply();
    // The point is in screen coordinates, mapped to global ones because the menu is a top-level
    // popup.
    MessageContextMenu *menu = screen->messageActions()->showContextMenu(target, screen->mapToGlobal(QPoint(300, 300)));
    ASSERT_NE(menu, nullptr);
    // The newest message was sent by an agent, not by this client, so edit and delete are expected
    // to be absent from its menu.
    EXPECT_EQ(menu->actionsShown(), (QList<MessageAction>{MessageAction::reply, MessageAction::react,
                                                          MessageAction::forward, MessageAction::copy}));
    // Emitting activated on the reply row does what a click on that row would do.
    Q_EMIT menu->rowFor(MessageAction::reply)->activated();
    ASSERT_TRUE(waitUntil([&] { return screen->replyingTo().has_value(); }));
}

// The thread from the keyboard: the arrow keys go from message to message, Shift+F10 or
// the Menu key opens the message menu of the one the keyboard is on, and the menu's keys
// choose an action.
TEST_F(MessageActionsTest, theKeyboardWalksTheMessagesAndOpensTheirMenu) {
    openScreen();
    MessageListView *list = screen->listView();
    list->setFocus();
    QList<MessageId> menuFor;
    QObject::connect(screen.get(), &ConversationScreen::messageMenuRequested,
                     [&](const GetChatMessagesItem &message, const QPoint &) { menuFor << message->id; });
    // The model holds the newest message in its last row, which is why the row count minus one is
    // used.
    const int newest = screen->model()->rowCount() - 1;

    // Trace of the keys: the first Up selects the newest row, the next two move up to newest - 2,
    // and Down comes back to newest - 1.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), newest) << "the first key starts at the newest message on screen";
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), newest - 1);

    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    // Row newest - 1 holds the second-newest message, ids[size - 2], because ids runs oldest
    // first. The request is emitted during the key press itself.
    ASSERT_EQ(menuFor, QList<MessageId>{MessageId::fromNumber(ids[ids.size() - 2])});
    MessageContextMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = screen->findChild<MessageContextMenu *>();
        return menu && menu->isVisible();
    }));
    // Down moves to the first row and Return chooses it. That row is reply, as the next check
    // confirms.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen->replyingTo().has_value(); }));
    EXPECT_EQ((*screen->replyingTo())->id, MessageId::fromNumber(ids[ids.size() - 2]));

    list->setFocus();
    // The Menu key opens the same menu for the same message, so a second request is recorded.
    QTest::keyClick(list, Qt::Key_Menu);
    EXPECT_EQ(menuFor.size(), 2);
}

class CopyTest : public MessageActionsTest {
protected:
    void SetUp() override {
        MessageActionsTest::SetUp();
        // Both temporary folders are checked before any test writes into them.
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(temp.isValid());
    }
    // Uses EXPECT instead of ASSERT because gtest's ASSERT macros only work in functions that
    // return void. The path is returned so a call can be assigned directly to a media field.
    QString write(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir folder;  // where downloads and local files lie
    QTemporaryDir temp;    // the application's temporary folder
};

TEST_F(CopyTest, textGoesToTheClipboardAsPlainText) {
    openScreen();
    QStringList notices;
    QObject::connect(screen->messageActions(), &MessageActions::notified,
                     [&](const QString &text) { notices << text; });
    screen->messageActions()->copy(loaded(ids.last()));
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    // The newest of the 45 messages has the text "message 44", and only that text is expected on
    // the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("message 44"));
    EXPECT_EQ(notices.first(), QStringLiteral("Message copied to clipboard"));
}

TEST_F(CopyTest, anAttachmentFallsBackFromItsDeletedDownloadToItsLocalFileThenToTheTemporaryCopy) {
    // The copier is used on its own, without the screen, so every fallback can be driven directly.
    MessageCopier copier(&LoggerRepository::instance());
    copier.setTemporaryDirectory(temp.path());
    QStringList copied;
    // The copy step is replaced by a recorder that reports success. Each entry is the source path
    // and the display name, joined by "|".
    copier.setCopyFile([&](const QString &path, const QString &name) {
        copied << path + u'|' + name;
        return true;
    });
    GetChatMessagesItemMedia media = message_records::attachment(QStringLiteral("Q3 report ü.pdf"));
    media.downloadedFilePath = folder.filePath(QStringLiteral("gone.pdf"));  // deleted since
    media.localPath = write(folder.filePath(QStringLiteral("local.pdf")), "local");
    // The downloaded file no longer exists, so the existing local file is expected to be chosen.
    EXPECT_EQ(await(copier.resolveMediaLocalPath(media)), media.localPath);

    QFile::remove(*media.localPath);
    // The expected temporary copy replaces the space and "ü" of "Q3 report ü.pdf" with
    // underscores: "Q3_report__.pdf".
    const QString earlier = write(QDir(temp.path()).filePath(QStringLiteral("Q3_report__.pdf")), "earlier copy");
    EXPECT_EQ(await(copier.resolveMediaLocalPath(media)), earlier);

    const GetChatMessagesItem m = message_records::message(MessageId::fromNumber(3), QStringLiteral("media"))
                                      .with([&](GetChatMessagesItemFields &f) { f.media = QList{media}; });
    EXPECT_EQ(await(copier.copy(m)), MessageCopier::Outcome::fileCopied);
    // The file is copied from the temporary copy but still carries the attachment's original name.
    EXPECT_EQ(copied, QStringList{earlier + QStringLiteral("|Q3 report ü.pdf")});
}

TEST_F(CopyTest, anImageGoesAsBytesAndARefusingClipboardIsReported) {
    MessageCopier copier(&LoggerRepository::instance());
    copier.setTemporaryDirectory(temp.path());
    GetChatMessagesItemMedia image = message_records::attachment(QStringLiteral("cat.png"), QStringLiteral("image"));
    image.localPath = write(folder.filePath(QStringLiteral("cat.png")), "PNGDATA");
    const GetChatMessagesItem m = message_records::message(MessageId::fromNumber(3), QStringLiteral("media"))
                                      .with([&](GetChatMessagesItemFields &f) { f.media = QList{image}; });
    // A clipboard that refuses is reported as clipboardRefused, not as a copied image.
    copier.setCopyImageBytes([](const QByteArray &, const QString &, const QString &) { return false; });
    EXPECT_EQ(await(copier.copy(m)), MessageCopier::Outcome::clipboardRefused);
    QByteArray bytes;
    QString mime;
    copier.setCopyImageBytes([&](const QByteArray &b, const QString &type, const QString &) {
        bytes = b;
        mime = type;
        return true;
    });
    EXPECT_EQ(await(copier.copy(m)), MessageCopier::Outcome::imageCopied);
    EXPECT_EQ(bytes, QByteArray("PNGDATA"));
    // The mime type comes from the attachment, which records.h sets to image/png for the type
    // "image".
    EXPECT_EQ(mime, QStringLiteral("image/png"));
}

TEST_F(CopyTest, anAttachmentWithoutAFileIsFetchedOnceIntoThePrivateDownloadsFolder) {
    // The downloader is rooted at the temporary folder, so downloads are expected under its
    // "downloads" subfolder.
    MediaDownloader downloader(temp.path());
    MessageCopier copier(&LoggerRepository::instance());
    copier.setTemporaryDirectory(temp.path());
    copier.setDownloader(&downloader);
    QStringList copied;
    copier.setCopyFile([&](const QString &path, const QString &name) {
        copied << path + u'|' + name;
        return true;
    });
    // The name contains a parent-directory step, which must not escape the downloads folder.
    GetChatMessagesItemMedia media = message_records::attachment(QStringLiteral("../minutes.pdf"));
    media.url = backend.serveFile(QStringLiteral("minutes"), "application/pdf", "minutes body");
    const GetChatMessagesItem m = message_records::message(MessageId::fromNumber(3), QStringLiteral("media"))
                                      .with([&](GetChatMessagesItemFields &f) { f.media = QList{media}; });
    EXPECT_EQ(await(copier.copy(m)), MessageCopier::Outcome::fileCopied);
    EXPECT_EQ(await(copier.copy(m)), MessageCopier::Outcome::fileCopied);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied.first(), copied.last());
    const QString path = copied.first().section(u'|', 0, 0);
    EXPECT_TRUE(path.startsWith(temp.path() + QStringLiteral("/downloads/"))) << path.toStdString();
    // Only the base name of "../minutes.pdf" is kept, so the file is written as "minutes.pdf".
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("minutes.pdf")) << "a name from outside stays a base name";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("minutes body"));
    EXPECT_EQ(backend.fileRequestCount(QStringLiteral("minutes")), 1);
}

TEST_F(CopyTest, anAttachmentThatCannotBeDownloadedIsLoggedAndReportedAsNotCopied) {
    MediaDownloader downloader(temp.path());
    MessageCopier copier(&LoggerRepository::instance());
    copier.setTemporaryDirectory(temp.path());
    copier.setDownloader(&downloader);
    GetChatMessagesItemMedia media = message_records::attachment(QStringLiteral("lost.pdf"));
    // The fake backend serves nothing at this path, so the download fails.
    media.url = backend.origin() + QStringLiteral("/no-such-file/lost.pdf");
    const GetChatMessagesItem m = message_records::message(MessageId::fromNumber(3), QStringLiteral("media"))
                                      .with([&](GetChatMessagesItemFields &f) { f.media = QList{media}; });
    EXPECT_EQ(await(copier.copy(m)), MessageCopier::Outcome::noLocalFile);
    EXPECT_FALSE(logLines.filter(QStringLiteral("Copy: failed to materialise media lost.pdf")).isEmpty());
    // The null second argument still gives the generic failure text.
    EXPECT_EQ(MessageCopier::outcomeText(MessageCopier::Outcome::noLocalFile, nullptr),
              QStringLiteral("Failed to copy file"));

    media.url = QStringLiteral("file:///etc/hostname");  // never read from a server-sent local path
    // The same message, now pointing at a local file URL, must also end as noLocalFile.
    const GetChatMessagesItem local = m.with([&](GetChatMessagesItemFields &f) { f.media = QList{media}; });
    EXPECT_EQ(await(copier.copy(local)), MessageCopier::Outcome::noLocalFile);
}

}  // namespace
