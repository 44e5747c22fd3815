// The list's pieces on their own: relative times and the search filter.
#include <gtest/gtest.h>

#include "ui/chats/chat_list_delegate.h"
#include "ui/chats/conversation_filter_model.h"
#include "ui/chats/conversation_rows_model.h"
#include "ui/chats/relative_time.h"

namespace {

// One case: name becomes the test's suffix, and elapsedSeconds is subtracted from a fixed now, so
// a negative value puts the time in the future.
struct AgoCase {
    const char *name;
    qint64 elapsedSeconds;
    const char *label;
};

class RelativeTimeTest : public ::testing::TestWithParam<AgoCase> {};

// Now is fixed, so the label depends only on the case's elapsed seconds.
TEST_P(RelativeTimeTest, readsAsTheRoundedPhrase) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-05-01T12:00:00Z"), Qt::ISODate);
    EXPECT_EQ(RelativeTime::label(now.addSecs(-GetParam().elapsedSeconds), now), QLatin1String(GetParam().label));
}

constexpr qint64 kMinute = 60, kHour = 3600, kDay = 86400;
// The cases sit on both sides of each boundary: 44 seconds is a moment and 45 a minute, 44 minutes
// 29 seconds still reads as minutes and 45 minutes as about an hour, 47 hours as a day, 59 days as
// about a month, 100 days as 3 months and 730 as 2 years; a time in the future reads as a moment
// ago. Each name must be unique, as gtest builds test names from it.
INSTANTIATE_TEST_SUITE_P(
    Ages, RelativeTimeTest,
    ::testing::Values(AgoCase{"future", -300, "a moment ago"}, AgoCase{"s44", 44, "a moment ago"},
                      AgoCase{"s45", 45, "a minute ago"}, AgoCase{"s89", 89, "a minute ago"},
                      AgoCase{"m44s29", 44 * kMinute + 29, "44 minutes ago"},
                      AgoCase{"m45", 45 * kMinute, "about an hour ago"}, AgoCase{"h23", 23 * kHour, "23 hours ago"},
                      AgoCase{"h47", 47 * kHour, "a day ago"}, AgoCase{"d29", 29 * kDay, "29 days ago"},
                      AgoCase{"d59", 59 * kDay, "about a month ago"}, AgoCase{"d100", 100 * kDay, "3 months ago"},
                      AgoCase{"d400", 400 * kDay, "about a year ago"}, AgoCase{"d730", 730 * kDay, "2 years ago"}),
    [](const auto &param) { return std::string(param.param.name); });

// A message with the given text; a media type adds one media entry of that type.
GetChatMessagesItem message(const QString &content, std::optional<QString> mediaType = std::nullopt) {
    GetChatMessagesItemFields fields;
    fields.content = content;
    if (mediaType) {
        GetChatMessagesItemMedia media;
        media.type = *mediaType;
        fields.media = QList<GetChatMessagesItemMedia>{media};
    }
    return GetChatMessagesItem(fields);
}

// One conversation with text in each place the filter searches: its name, its last message, one
// agent's name and one client's name.
GetChatItem conversation() {
    GetChatItemFields fields;
    fields.id = 7;
    fields.name = QStringLiteral("Billing Desk");
    fields.isGroup = true;
    fields.lastMessage = message(QStringLiteral("Your Invoice is ready"));
    fields.userParticipantsInfo = {GetChatParticipantInfo{1, QStringLiteral("Agnes Agent"), std::nullopt}};
    fields.clientParticipantsInfo = {GetChatParticipantInfo{2, QStringLiteral("Ada Client"), std::nullopt}};
    return GetChatItem(fields);
}

struct FilterCase {
    const char *name;
    const char *query;
    bool kept;
};

class ConversationFilterTest : public ::testing::TestWithParam<FilterCase> {};

// The query is set after the rows arrive, so the filter has to re-evaluate rows it already holds.
TEST_P(ConversationFilterTest, keepsAConversationWhenANameOrTheLastTextContainsTheQuery) {
    ConversationRowsModel source;
    ConversationFilterModel filter(&source);
    source.setConversations(ConversationMap::fromList({conversation()}));
    filter.setQuery(QString::fromUtf8(GetParam().query));
    EXPECT_EQ(filter.rowCount(), GetParam().kept ? 1 : 0);
}

// Matching ignores case and outer blanks, a query of blanks keeps everything as an empty one does,
// and "ada cl" shows a match can run across a space inside one name.
INSTANTIATE_TEST_SUITE_P(
    Queries, ConversationFilterTest,
    ::testing::Values(FilterCase{"empty", "", true}, FilterCase{"onlyBlanks", "   ", true},
                      FilterCase{"displayName", "billing", true}, FilterCase{"upperCase", "DESK", true},
                      FilterCase{"outerBlanks", "  desk ", true}, FilterCase{"lastMessage", "invoice", true},
                      FilterCase{"agentName", "agnes", true}, FilterCase{"clientName", "ada cl", true},
                      FilterCase{"noMatch", "refund", false}),
    [](const auto &param) { return std::string(param.param.name); });

// With no last message the preview is empty; a media entry's type wins over the caption; otherwise
// the content is shown.
TEST(ChatListPreview, showsTheFirstAttachmentsTypeElseTheText) {
    GetChatItemFields fields;
    EXPECT_EQ(ChatListDelegate::previewText(GetChatItem(fields)), QString());
    fields.lastMessage = message(QStringLiteral("caption"), QStringLiteral("image"));
    EXPECT_EQ(ChatListDelegate::previewText(GetChatItem(fields)), QStringLiteral("image"));
    fields.lastMessage = message(QStringLiteral("hello"));
    EXPECT_EQ(ChatListDelegate::previewText(GetChatItem(fields)), QStringLiteral("hello"));
}

}  // namespace
