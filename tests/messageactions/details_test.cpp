// Who read a message, who only received it, and the conversation's profile.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPixmapCache>

#include "records.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/participants_dialog.h"
#include "ui/message_details/chat_profile_dialog.h"
#include "ui/message_details/circle_avatar.h"
#include "ui/message_details/message_info_sheet.h"
#include "ui/message_details/message_preview_text.h"
#include "ui/message_details/message_receipts.h"
#include "utils/graphemes.h"

#include <QListWidget>
#include <QToolButton>

namespace {

using namespace message_records;

// A group with two agents (5 and 6) and two clients (kMe and 8), four participants in all. The
// subtitle and profile tests count these four.
GetChatItem group() {
    return conversation(7, QStringLiteral("Team"), true).with([](GetChatItemFields &f) {
        f.userParticipantsInfo = {participant(5, QStringLiteral("Agnes Agent")), participant(6, QStringLiteral("Bo"))};
        f.clientParticipantsInfo = {participant(kMe, QStringLiteral("Me Myself")),
                                    participant(8, QStringLiteral("Cleo Client Third"))};
    });
}

QStringList names(const QList<ParticipantStatus> &list) {
    QStringList out;
    for (const ParticipantStatus &status : list) {
        out << status.name;
    }
    return out;
}

// Agent 6 has only delivered. Client 8 has neither read nor received, so it appears nowhere. Id
// 42, which the expectation treats as the client's own, is dropped from both maps. Client 7 is not
// a participant, so it is named "Client #7" and keyed "client_7". Readers list agents before
// clients.
TEST(MessageReceipts, listReadersThenDeliveredOnlyByNameWithoutTheClientsOwnEntries) {
    const GetChatMessagesItem m =
        message(MessageId::fromNumber(1), QStringLiteral("text"), kMe).with([](GetChatMessagesItemFields &f) {
            f.agentsReadDeliveredMap = {{QStringLiteral("5"), receipt(true, true)},
                                        {QStringLiteral("6"), receipt(false, true)},
                                        {QStringLiteral("42"), receipt(true, true)}};
            f.clientsReadDeliveredMap = {{QStringLiteral("42"), receipt(false, true)},
                                         {QStringLiteral("7"), receipt(true, true)},
                                         {QStringLiteral("8"), receipt(false, false)}};
        });
    const MessageReceipts receipts = MessageReceipts::resolve(m, group(), kMe);
    EXPECT_EQ(names(receipts.readers), (QStringList{QStringLiteral("Agnes Agent"), QStringLiteral("Client #7")}))
        << "an agent entry under the client's own id is left out too; an unknown client gets a number";
    EXPECT_EQ(names(receipts.deliveredOnly), QStringList{QStringLiteral("Bo")});
    EXPECT_EQ(receipts.readers[1].key, QStringLiteral("client_7"));
    EXPECT_EQ(receipts.readers[1].type, QStringLiteral("client"));

    // The ids are ordered as numbers: 7, 12, 100. As text they would sort as 100, 12, 7.
    const GetChatMessagesItem many =
        message(MessageId::fromNumber(2), QStringLiteral("text"), kMe).with([](GetChatMessagesItemFields &f) {
            f.clientsReadDeliveredMap = {{QStringLiteral("12"), receipt(true, true)},
                                         {QStringLiteral("7"), receipt(true, true)},
                                         {QStringLiteral("100"), receipt(true, true)}};
        });
    EXPECT_EQ(names(MessageReceipts::resolve(many, group(), kMe).readers),
              (QStringList{QStringLiteral("Client #7"), QStringLiteral("Client #12"), QStringLiteral("Client #100")}))
        << "ids in their order as numbers, not as text";
}

// Each row's avatar letter is the upper-cased first letter of the name, so "agnes" gives "A". An
// empty name gets "?". The close button hides the dialog with a Rejected result.
TEST(ParticipantsDialog, countsTheMembersAndShowsEachWithItsLetterNameAndType) {
    QList<UserPresenceInfo> members;
    for (const auto &[name, type] : {std::pair{"agnes", "agent"}, std::pair{"Bo", "client"}, std::pair{"", "client"}}) {
        UserPresenceInfo info;
        info.username = QString::fromUtf8(name);
        info.type = QString::fromUtf8(type);
        members << info;
    }
    ParticipantsDialog dialog(members);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("participantsTitle"))->text(),
              QStringLiteral("3 Participants"));
    ASSERT_EQ(dialog.list()->count(), 3);
    const struct {
        const char *letter, *name, *type;
    } rows[] = {{"A", "agnes", "agent"}, {"B", "Bo", "client"}, {"?", "", "client"}};
    for (int i = 0; i < 3; ++i) {
        QWidget *row = dialog.list()->itemWidget(dialog.list()->item(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<CircleAvatar *>()->accessibleName(), QString::fromUtf8(rows[i].letter)) << i;
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("participantName"))->text(), QString::fromUtf8(rows[i].name));
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("participantType"))->text(), QString::fromUtf8(rows[i].type));
    }
    dialog.show();
    dialog.findChild<QToolButton *>(QStringLiteral("participantsClose"))->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Counts are pluralised only for values other than 1. A group's subtitle adds user and client
// participants, 2+2=4. A direct chat says "Direct chat" whatever its participants. The reaction
// total sums the counts, 2+1=3, not the number of emoji.
TEST(MessageDetailsTexts, countsAndSubtitles) {
    EXPECT_EQ(MessageDetailsText::attachmentCount(1), QStringLiteral("1 attachment"));
    EXPECT_EQ(MessageDetailsText::attachmentCount(3), QStringLiteral("3 attachments"));
    EXPECT_EQ(MessageDetailsText::profileSubtitle(conversation(1, QStringLiteral("Ada"), false)),
              QStringLiteral("Direct chat"));
    EXPECT_EQ(MessageDetailsText::profileSubtitle(group()), QStringLiteral("4 participants"));
    const GetChatItem single = conversation(2, QStringLiteral("Solo"), true).with([](GetChatItemFields &f) {
        f.userParticipantsInfo = {participant(5, QStringLiteral("Agnes"))};
    });
    EXPECT_EQ(MessageDetailsText::profileSubtitle(single), QStringLiteral("1 participant"));
    const GetChatMessagesItem reacted = message(MessageId::fromNumber(1)).with([](GetChatMessagesItemFields &f) {
        f.reactionsMap = {{QStringLiteral("👍"), MessageReactionData{2, {}}},
                          {QStringLiteral("😂"), MessageReactionData{1, {}}}};
    });
    EXPECT_EQ(MessageDetailsText::reactionTotal(reacted), 3);
}

// Collects the text of every descendant label with this object name, in findChildren order.
QStringList labelTexts(const QWidget *root, const QString &name) {
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>(name)) {
        texts << label->text();
    }
    return texts;
}

TEST(MessageInfoSheet, withNobodyReadShowsZeroAndTheHintAndLeavesTheDeliveredSectionOut) {
    // A direct-chat message without receipts or reactions shows the read section with "(0)" and
    // the hint. The delivered and reactions sections are not created at all.
    const GetChatMessagesItem m = message(MessageId::fromNumber(1), QStringLiteral("text"), kMe);
    MessageInfoSheet sheet(m, conversation(1, QStringLiteral("Ada"), false), kMe);
    const QWidget *read = sheet.findChild<QWidget *>(QStringLiteral("readBySection"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(labelTexts(read, QStringLiteral("sectionTitle")), QStringList{QStringLiteral("Read by")});
    EXPECT_EQ(labelTexts(read, QStringLiteral("sectionCount")), QStringList{QStringLiteral("(0)")});
    EXPECT_EQ(labelTexts(read, QStringLiteral("sectionEmpty")), QStringList{QStringLiteral("Not read yet")});
    EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("deliveredToSection")), nullptr);
    EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("reactionsSection")), nullptr);
}

TEST(MessageInfoSheet, inAGroupListsReadersDeliveredReactionsAndAttachments) {
    // Agent 5 has read and agent 6 has only received. The reaction has count 2 with one named
    // reactor and one default reactor, which is shown as "Unknown".
    const GetChatMessagesItem m =
        message(MessageId::fromNumber(1), QStringLiteral("media"), kMe).with([](GetChatMessagesItemFields &f) {
            f.media = QList{attachment(QStringLiteral("a.pdf")), attachment(QStringLiteral("b.pdf")),
                            attachment(QStringLiteral("c.pdf"))};
            f.agentsReadDeliveredMap = {{QStringLiteral("5"), receipt(true, true)},
                                        {QStringLiteral("6"), receipt(false, true)}};
            MessageReactor reactor;
            reactor.agentId = 5;
            reactor.name = QStringLiteral("Agnes Agent");
            f.reactionsMap = {{QStringLiteral("👍"), MessageReactionData{2, {reactor, MessageReactor{}}}}};
        });
    MessageInfoSheet sheet(m, group(), kMe);
    EXPECT_EQ(labelTexts(sheet.findChild<QWidget *>(QStringLiteral("readBySection")), QStringLiteral("personName")),
              QStringList{QStringLiteral("Agnes Agent")});
    const QWidget *delivered = sheet.findChild<QWidget *>(QStringLiteral("deliveredToSection"));
    ASSERT_NE(delivered, nullptr);
    EXPECT_EQ(labelTexts(delivered, QStringLiteral("personName")), QStringList{QStringLiteral("Bo")});
    const QWidget *reactions = sheet.findChild<QWidget *>(QStringLiteral("reactionsSection"));
    ASSERT_NE(reactions, nullptr);
    // The reactions section count is the reaction's count, 2.
    EXPECT_EQ(labelTexts(reactions, QStringLiteral("sectionCount")), QStringList{QStringLiteral("(2)")});
    EXPECT_EQ(labelTexts(reactions, QStringLiteral("personName")),
              (QStringList{QStringLiteral("Agnes Agent"), QStringLiteral("Unknown")}));
    EXPECT_EQ(labelTexts(&sheet, QStringLiteral("previewAttachments")), QStringList{QStringLiteral("3 attachments")});
}

// The preview shows a short text whole and a long one folded to its start, as its bubble
// does, never cut inside a character: a label would lay out all of a text of hundreds of
// thousands of characters, emoji in the colour font, on every measure. A screen reader
// reads what is shown, as it read the label.
TEST(MessageInfoSheet, previewsALongTextFoldedToItsStart) {
    // Each escape here is above U+FFFF and takes two UTF-16 units, so the flag is one visible
    // character made of four units. A cut by size alone could land inside it.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const struct {
        const char *name;
        QString content;
        bool folded;
    } cases[] = {
        {"short", QStringLiteral("See you at *nine* \U0001F44D"), false},
        {"prose with emoji",
         (QStringLiteral("Some words of a long answer ") + QString::fromUtf8("\U0001F600 ")).repeated(14000), true},
        {"flags", QStringLiteral("a") + flag.repeated(100000), true},
    };
    // Each sheet is shown at 420x560 so the preview is laid out. The accessible name must equal
    // the shown text, folded or not. A short text is shown unchanged.
    for (const auto &c : cases) {
        const GetChatMessagesItem m =
            message(MessageId::fromNumber(1), QStringLiteral("text"), kMe).with([&](GetChatMessagesItemFields &f) {
                f.content = c.content;
            });
        MessageInfoSheet sheet(m, conversation(1, QStringLiteral("Ada"), false), kMe);
        sheet.resize(420, 560);
        sheet.show();
        const auto *preview = sheet.findChild<MessagePreviewText *>(QStringLiteral("previewContent"));
        ASSERT_NE(preview, nullptr) << c.name;
        EXPECT_EQ(preview->isFolded(), c.folded) << c.name;
        const QString &shown = preview->shownText();
        QAccessibleInterface *accessible =
            QAccessible::queryAccessibleInterface(const_cast<MessagePreviewText *>(preview));
        ASSERT_NE(accessible, nullptr) << c.name;
        EXPECT_EQ(accessible->role(), QAccessible::StaticText) << c.name;
        EXPECT_EQ(accessible->text(QAccessible::Name), shown) << c.name;
        if (!c.folded) {
            EXPECT_EQ(shown, c.content);
            continue;
        }
        // A folded text is at most kMaxCharacters plus the closing ellipsis. What comes before the
        // ellipsis is a prefix of the content, ending where startAtOrBefore finds a character
        // start, so no character is split. A height above 100 at width 278 shows the folded text
        // still wraps over several lines.
        EXPECT_LE(shown.size(), MessageFold::kMaxCharacters + 1) << c.name;
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.name;
        const QString start = shown.chopped(1);
        EXPECT_TRUE(c.content.startsWith(start)) << c.name;
        EXPECT_EQ(Graphemes::startAtOrBefore(c.content, start.size()), start.size()) << c.name;
        EXPECT_GT(preview->heightForWidth(278), 100) << c.name;
    }
}

TEST(ChatProfile, aOneToOneConversationIsADirectChatWithoutParticipantsOrATappableAvatar) {
    // Even with a user participant listed, a direct chat shows no participant names.
    const GetChatItem direct = conversation(3, QStringLiteral("Ada"), false).with([](GetChatItemFields &f) {
        f.isMuted = true;
        f.userParticipantsInfo = {participant(5, QStringLiteral("Agnes"))};
    });
    ChatProfilePreviewBody body(direct, QStringLiteral("Ada"));
    EXPECT_EQ(body.subtitle(), QStringLiteral("Direct chat"));
    EXPECT_TRUE(body.participantNames().isEmpty());
    EXPECT_EQ(body.metaTitles(),
              (QStringList{QStringLiteral("Conversation started"), QStringLiteral("Notifications")}));
    EXPECT_FALSE(body.largeAvatar()->hasPicture());
    // The large avatar's object name is the hero tag, "chat-profile-avatar-" followed by the
    // conversation id.
    EXPECT_EQ(body.largeAvatar()->objectName(), chatProfileHeroTag(3));
    EXPECT_EQ(chatProfileHeroTag(3), QStringLiteral("chat-profile-avatar-3"));
}

TEST(CircleAvatarPicture, comesFromTheSharedPictureCacheAndOnlyOverTheWeb) {
    const QString url = QStringLiteral("http://127.0.0.1:1/files/agnes.png");
    QPixmap picture(6, 6);
    picture.fill(Qt::blue);
    // The cache key is "profilePhoto:" followed by the address, the key the avatar looks up when
    // its address is set.
    QPixmapCache::insert(QStringLiteral("profilePhoto:") + url, picture);  // fetched before for another avatar
    CircleAvatar avatar(40);
    avatar.setPictureUrl(url);
    EXPECT_TRUE(avatar.hasPicture()) << "no second fetch for an address already loaded";
    // A file address never yields a picture, even though the earlier web address had one.
    avatar.setPictureUrl(QStringLiteral("file:///etc/hostname"));
    EXPECT_FALSE(avatar.hasPicture()) << "a local file is never read as a picture";
}

// A pinned group lists agents first, then clients, each in the order given, and shows a Pinned row
// in its meta titles.
TEST(ChatProfile, aGroupListsItsParticipantsAgentsFirst) {
    const GetChatItem team = group().with([](GetChatItemFields &f) { f.isPinned = true; });
    ChatProfilePreviewBody body(team, QStringLiteral("Team"));
    EXPECT_EQ(body.subtitle(), QStringLiteral("4 participants"));
    EXPECT_EQ(body.participantNames(), (QStringList{QStringLiteral("Agnes Agent"), QStringLiteral("Bo"),
                                                    QStringLiteral("Me Myself"), QStringLiteral("Cleo Client Third")}));
    EXPECT_EQ(body.metaTitles(), (QStringList{QStringLiteral("Conversation started"), QStringLiteral("Pinned")}));
    EXPECT_EQ(labelTexts(&body, QStringLiteral("participantsHeader")), QStringList{QStringLiteral("4 participants")});
}

}  // namespace
