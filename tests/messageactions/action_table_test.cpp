// Which actions a message offers, the menu built from them, the reaction picker's place
// and the names attachments get in the temporary folder.
#include <gtest/gtest.h>

#include "data/downloads/safe_file_name.h"
#include "records.h"
#include "ui/message_actions/message_action_table.h"
#include "ui/message_actions/message_context_menu.h"
#include "ui/message_actions/reaction_picker.h"

namespace {

using namespace message_records;
using A = MessageAction;

// One row of the action table. own makes kMe the sender, reactions adds a single thumbs-up
// reaction, and attachments is the number of PDF attachments, used only for media messages.
struct ActionCase {
    const char *name;
    MessageId id;
    QString type;
    bool own;
    bool reactions;
    int attachments;
    QList<MessageAction> expected;
};

class ActionTable : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionTable, offersTheActionsOfItsSenderKindAndStatus) {
    const ActionCase &c = GetParam();
    // A non-own message has no sender id, and the own flag is passed to actionList again
    // separately.
    GetChatMessagesItem m = message(c.id, c.type, c.own ? std::optional<qint64>(kMe) : std::nullopt)
                                .with([&](GetChatMessagesItemFields &f) {
                                    if (c.reactions) {
                                        f.reactionsMap.insert(QStringLiteral("👍"), MessageReactionData{1, {}});
                                    }
                                    // Media messages always get a media list, empty when
                                    // attachments is zero, so the "no attachments" cases test an
                                    // empty list and not a missing one.
                                    if (c.type == u"media") {
                                        f.media = QList<GetChatMessagesItemMedia>();
                                        for (int i = 0; i < c.attachments; ++i) {
                                            f.media->append(attachment(QStringLiteral("a.pdf")));
                                        }
                                    }
                                });
    EXPECT_EQ(MessageActionTable::actionList(m, c.own), c.expected);
}

// Every message with a numeric id starts with reply, react and forward. Copy is added for text,
// and for media only when there are attachments. Info comes when the message is own or has
// reactions. Edit is only for own text or media, and remove for any own message. Voice notes get
// neither copy nor edit. An id made from text restricts the list to copy, or to nothing for media
// without attachments.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionTable,
    ::testing::Values(ActionCase{"OthersTextWithoutReactions",
                                 MessageId::fromNumber(5),
                                 "text",
                                 false,
                                 false,
                                 0,
                                 {A::reply, A::react, A::forward, A::copy}},
                      ActionCase{"OthersTextWithReactionsHasInfo",
                                 MessageId::fromNumber(5),
                                 "text",
                                 false,
                                 true,
                                 0,
                                 {A::reply, A::react, A::forward, A::copy, A::info}},
                      ActionCase{"OwnText",
                                 MessageId::fromNumber(5),
                                 "text",
                                 true,
                                 false,
                                 0,
                                 {A::reply, A::react, A::forward, A::copy, A::info, A::edit, A::remove}},
                      ActionCase{"OwnMediaWithAttachment",
                                 MessageId::fromNumber(5),
                                 "media",
                                 true,
                                 false,
                                 1,
                                 {A::reply, A::react, A::forward, A::copy, A::info, A::edit, A::remove}},
                      ActionCase{"MediaWithoutAttachmentsIsNotCopied",
                                 MessageId::fromNumber(5),
                                 "media",
                                 false,
                                 false,
                                 0,
                                 {A::reply, A::react, A::forward}},
                      ActionCase{"OwnVoiceNoteHasDeleteButNoEditOrCopy",
                                 MessageId::fromNumber(5),
                                 "voice",
                                 true,
                                 false,
                                 0,
                                 {A::reply, A::react, A::forward, A::info, A::remove}},
                      ActionCase{"OwnTextWithATemporaryIdIsOnlyCopied",
                                 MessageId::fromText(QStringLiteral("1767000000123")),
                                 "text",
                                 true,
                                 false,
                                 0,
                                 {A::copy}},
                      ActionCase{"TemporaryMediaWithoutAttachmentsOffersNothing",
                                 MessageId::fromText(QStringLiteral("tmp-1")),
                                 "media",
                                 true,
                                 false,
                                 0,
                                 {}}),
    [](const ::testing::TestParamInfo<ActionCase> &c) { return std::string(c.param.name); });

// An own text menu has one divider before the own commands, and only remove is drawn as dangerous.
// A voice note has no edit but keeps that divider before delete. Another person's message has no
// divider and no remove row.
TEST(MessageMenu, separatesTheOwnCommandsAndDrawsDeleteAsDangerous) {
    const GetChatMessagesItem own = message(MessageId::fromNumber(9), QStringLiteral("text"), kMe);
    MessageContextMenu ownMenu(MessageActionTable::actionsFor(own, true));
    EXPECT_EQ(ownMenu.dividerCount(), 1);
    ASSERT_NE(ownMenu.rowFor(A::remove), nullptr);
    EXPECT_TRUE(ownMenu.rowFor(A::remove)->isDanger());
    EXPECT_FALSE(ownMenu.rowFor(A::edit)->isDanger());
    EXPECT_EQ(ownMenu.rowFor(A::info)->label(), QStringLiteral("Message info"));

    const GetChatMessagesItem voice = message(MessageId::fromNumber(9), QStringLiteral("voice"), kMe);
    MessageContextMenu voiceMenu(MessageActionTable::actionsFor(voice, true));
    EXPECT_EQ(voiceMenu.dividerCount(), 1) << "the divider stands before delete when there is no edit";

    MessageContextMenu othersMenu(MessageActionTable::actionsFor(message(MessageId::fromNumber(9)), false));
    EXPECT_EQ(othersMenu.dividerCount(), 0);
    EXPECT_EQ(othersMenu.rowFor(A::remove), nullptr);
}

// The picker is 280 wide and sits 4 pixels below the point, with an 8-pixel margin. Centred at
// x=500 gives 500-140=360. At x=990 it is clamped to 1000-280-8=712. Near the left edge, and in a
// window narrower than the picker, the left margin of 8 wins.
TEST(ReactionPickerPlacement, staysEightPixelsInsideTheWindow) {
    const QSize window(1000, 700);
    EXPECT_EQ(ReactionPicker::placement({20, 300}, window), QPoint(8, 304)) << "near the left edge";
    EXPECT_EQ(ReactionPicker::placement({990, 300}, window), QPoint(1000 - 288, 304)) << "near the right edge";
    EXPECT_EQ(ReactionPicker::placement({500, 300}, window), QPoint(360, 304)) << "centred under the point";
    EXPECT_EQ(ReactionPicker::placement({100, 10}, QSize(200, 100)), QPoint(8, 14)) << "a window narrower than it";
}

TEST(ReactionPickerMarks, tintsTheEmojiTheClientAlreadyUsed) {
    // The picker always shows six quick emoji, starting with thumbs-up. Only the emoji in the
    // passed list count as already reacted.
    ReactionPicker picker({QStringLiteral("😂")});
    ASSERT_EQ(picker.buttons().size(), 6);
    QStringList marked;
    for (const PickerEmojiButton *button : picker.buttons()) {
        if (button->reactedByMe()) {
            marked << button->emoji();
        }
    }
    EXPECT_EQ(marked, QStringList{QStringLiteral("😂")});
    EXPECT_EQ(picker.buttons().first()->emoji(), QStringLiteral("👍"));
}

// The text font has some of these emoji in black and white; the picker shows every one in
// colour, as the reaction pills under the messages do.
TEST(ReactionPickerLook, drawsEachQuickEmojiInColour) {
    // The picker is shown before grabbing, so each button is actually drawn.
    ReactionPicker picker({});
    picker.show();
    for (PickerEmojiButton *button : picker.buttons()) {
        const QImage drawn = button->grab().toImage();
        int coloured = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // A pixel counts as coloured only if it is nearly opaque and both saturated and
                // bright; black-and-white glyphs fail the saturation test.
                coloured += pixel.alpha() > 200 && pixel.hsvSaturation() > 100 && pixel.value() > 100 ? 1 : 0;
            }
        }
        EXPECT_GT(coloured, 40) << button->emoji().toStdString();
    }
}

// In portable mode each character outside the safe set becomes one underscore: spaces, slashes,
// and each of ü and ß. So "Grüße" becomes "Gr__e". Dots are kept, so "../../.bashrc" loses its
// path separators but keeps its dots. A bare ".." gets a leading underscore so it cannot name the
// parent folder, and an empty name becomes "_".
TEST(AttachmentFileName, keepsOnlySafeCharactersAndNeverLeavesTheFolder) {
    const auto portable = [](const QString &name) { return safeFileName(name, FileNameCharacters::portable); };
    EXPECT_EQ(portable(QStringLiteral("Quarterly report.pdf")), QStringLiteral("Quarterly_report.pdf"));
    EXPECT_EQ(portable(QStringLiteral("Grüße-2026_v1.txt")), QStringLiteral("Gr__e-2026_v1.txt"));
    EXPECT_EQ(portable(QStringLiteral("../../.bashrc")), QStringLiteral(".._.._.bashrc"));
    EXPECT_EQ(portable(QStringLiteral("..")), QStringLiteral("_.."));
    EXPECT_EQ(portable(QString()), QStringLiteral("_"));
}

}  // namespace
