// The caller's avatar: the picture of the call's conversation, else a person icon on the
// name's colour, following the chat engine as conversations arrive and change.
#include "ui/call/caller_avatar.h"

#include <gtest/gtest.h>

#include <QPixmapCache>

#include "chat_fixture.h"
#include "ui/common/repaint_scheduler.h"

namespace {

// The address is used only as a key: the second test seeds QPixmapCache under "profilePhoto:" plus
// this address, so the avatar has a picture to paint as if it had been fetched.
const QString kPicture = QStringLiteral("http://127.0.0.1:1/files/support.png");

// Builds a group conversation named "Group <id>". A nullopt pictureUrl leaves profilePicture
// unset, while any string, even an empty one, sets a payload with that address; the first test
// tells these two cases apart.
GetChatItem group(qint64 id, std::optional<QString> pictureUrl) {
    GetChatItemFields fields;
    fields.id = id;
    fields.name = QStringLiteral("Group %1").arg(id);
    fields.isGroup = true;
    if (pictureUrl) {
        fields.profilePicture = ProfilePicturePayload{QStringLiteral("p.png"), QStringLiteral("p.png"), *pictureUrl};
    }
    return GetChatItem(fields);
}

TEST(CallerAvatarPicture, IsTheCallConversationsPictureWhenItHasOne) {
    ChatState state;
    // Conversation 5 has a picture, 6 has a payload with an empty address and 7 has no payload, so
    // each way of lacking a picture is covered.
    state.conversations = ConversationMap::fromList({group(5, kPicture), group(6, QString()), group(7, std::nullopt)});
    const struct {
        const char *name;
        std::optional<QString> conversationId;
        std::optional<QString> picture;
    } cases[] = {
        {"the call's conversation with a picture", QStringLiteral("5"), kPicture},
        {"an empty picture address", QStringLiteral("6"), std::nullopt},
        {"no picture", QStringLiteral("7"), std::nullopt},
        {"a conversation not loaded", QStringLiteral("99"), std::nullopt},
        {"an id that is not a number", QStringLiteral("5a"), std::nullopt},
        {"no id", std::nullopt, std::nullopt},
    };
    // pictureUrlFor expects the id as text. Only "5" yields the address; an empty address, an
    // absent conversation, an id that does not parse as a number and no id all give nullopt.
    for (const auto &c : cases) {
        EXPECT_EQ(CallerAvatar::pictureUrlFor(state, c.conversationId), c.picture) << c.name;
    }
}

class CallerAvatarTest : public chat_test::ChatTest {};

TEST_F(CallerAvatarTest, FollowsTheConversationAsTheChatEngineLearnsIt) {
    QPixmap picture(8, 8);
    picture.fill(Qt::green);
    QPixmapCache::insert(QStringLiteral("profilePhoto:") + kPicture, picture);  // as if fetched before

    CallerAvatar avatar(QStringLiteral("Agnes"), 56, false);
    avatar.setConversation(cubit.get(), QStringLiteral("5"));
    // At this point the chat engine's state holds no conversation 5, so the avatar stays on the
    // person icon.
    EXPECT_FALSE(avatar.showsPicture()) << "the conversations are not loaded yet";

    cubit->emit(
        cubit->state().with([](ChatState &s) { s.conversations = ConversationMap::fromList({group(5, kPicture)}); }));
    // The avatar's changes go through its repaint scheduler, so the test flushes it before
    // checking; without the flush the new state may not be applied yet.
    avatar.repaintScheduler()->flush();
    EXPECT_EQ(avatar.pictureUrl(), kPicture);
    EXPECT_TRUE(avatar.showsPicture());
    avatar.resize(avatar.sizeHint());
    const QImage painted = avatar.grab().toImage();
    // The centre pixel is green only if the cached 8×8 pixmap was scaled to fill the circle.
    EXPECT_EQ(painted.pixelColor(painted.rect().center()), QColor(Qt::green)) << "the picture fills the circle";
    // The point at (1,1) lies outside the inscribed circle, so it must not carry the picture's
    // colour.
    EXPECT_NE(painted.pixelColor(1, 1), QColor(Qt::green)) << "cut to the circle";

    // `{}` for a std::optional<QString> is nullopt, so the conversation loses its picture payload
    // entirely.
    cubit->emit(cubit->state().with([](ChatState &s) { s.conversations = ConversationMap::fromList({group(5, {})}); }));
    avatar.repaintScheduler()->flush();
    EXPECT_FALSE(avatar.showsPicture()) << "a picture taken away gives the icon back";

    // Passing nullptr detaches the avatar from the chat engine. The emit that follows brings the
    // picture back, and the avatar must ignore it.
    avatar.setConversation(nullptr, QStringLiteral("5"));
    cubit->emit(
        cubit->state().with([](ChatState &s) { s.conversations = ConversationMap::fromList({group(5, kPicture)}); }));
    avatar.repaintScheduler()->flush();
    EXPECT_FALSE(avatar.showsPicture()) << "an avatar without a chat engine follows none";
}

}  // namespace
