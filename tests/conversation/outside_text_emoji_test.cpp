// Text a person or an agent wrote, on every surface that draws it as a line of its own (names,
// a conversation's last message, file names, a window's title, initials): each emoji is the
// colour font's one picture of it, after Latin, Thai or Devanagari alike. Drawn as plain text,
// a keycap showed as "1" beside an empty keycap, a heart on fire as a grey heart beside a fire
// and a rainbow flag as an outline flag beside a rainbow, whatever script came before; and an
// emoji laid out in the colour font after Thai or Devanagari takes that script, which the font
// has no tables for, and shows as a box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFontInfo>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTextLayout>

#include <functional>
#include <string>

#include "blocs/call/call_state.h"
#include "blocs/chat/chat_state.h"
#include "blocs/chat/message_list_model.h"
#include "layouts/active_call_bar.h"
#include "layouts/desktop_header.h"
#include "layouts/desktop_sidebar.h"
#include "localization/translations.h"
#include "painted_emoji.h"
#include "screens/call/call_panels.h"
#include "themes/app_theme.h"
#include "ui/attachments/caption_file_preview.h"
#include "ui/call/floating_call_bubble.h"
#include "ui/chats/chat_list_delegate.h"
#include "ui/chats/conversation_filter_model.h"
#include "ui/chats/conversation_rows_model.h"
#include "ui/common/elided_label.h"
#include "ui/conversation/attachment_cell.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/conversation/conversation_app_bar.h"
#include "ui/conversation/message_bubble.h"
#include "ui/conversation/message_list_view.h"
#include "ui/emoji/emoji_font.h"
#include "ui/emoji/whole_emoji.h"
#include "ui/media_viewers/unified_file_viewer.h"
#include "ui/message_actions/forward_dialog.h"
#include "ui/message_details/circle_avatar.h"
#include "ui/screen_select/screen_select_thumbnail.h"
#include "utils/assets.h"

namespace {

struct Emoji {
    const char *name;
    QString text;
};

const Emoji kEmoji[] = {
    {"keycap", QString::fromUtf8("1\uFE0F\u20E3")},
    {"flag", QString::fromUtf8("\U0001F1EB\U0001F1F7")},
    {"tag flag", QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F")},
    {"heart on fire", QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525")},
    {"rainbow flag", QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308")},
    {"skin tone", QString::fromUtf8("\U0001F44D\U0001F3FD")},
};

struct Script {
    const char *name;
    QString words;
};

const Script kScripts[] = {
    {"Latin", QStringLiteral("Hello")},
    {"Thai", QString::fromUtf8("สวัสดีครับ")},
    {"Devanagari", QString::fromUtf8("नमस्ते")},
};

// What a surface painted, and the pixel size its text is drawn at.
struct Shot {
    QImage image;
    int pixelSize = 0;
};

QImage filled(const QSize &size, const QColor &ground) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    return image;
}

// `widget` at `size` as it looks once every picture in sight is drawn, over `ground`.
QImage shown(QWidget &widget, const QSize &size, const QColor &ground = Qt::white) {
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    const QImage drawn = PaintedEmoji::drawnWhole(&widget);
    QImage image = filled(drawn.size(), ground);
    QPainter(&image).drawImage(0, 0, drawn);
    return image;
}

int pixelSizeOf(const QFont &font) {
    return QFontInfo(font).pixelSize();
}

GetChatMessagesItem message(const QString &content) {
    GetChatMessagesItemFields m;
    m.id = MessageId::fromNumber(700);
    m.conversationId = 7;
    m.content = content;
    m.messageType = QStringLiteral("text");
    m.createdAt = QDateTime::currentDateTimeUtc().addSecs(-120);
    return GetChatMessagesItem(std::move(m));
}

GetChatItem conversation(const QString &name, const QString &last) {
    GetChatItemFields f;
    f.id = 7;
    f.name = name;
    f.isGroup = true;
    f.lastMessage = message(last);
    return GetChatItem(std::move(f));
}

AppCallData call(const QString &caller, CallStatus status) {
    AppCallData data;
    data.state = QStringLiteral("incoming");
    data.uuid = QStringLiteral("call-1");
    data.caller_name = caller;
    data.callStatus = status;
    return data;
}

GetChatMessagesItemMedia document(const QString &name) {
    GetChatMessagesItemMedia media;
    media.type = QStringLiteral("document");
    media.name = name;
    return media;
}

// A row of the conversation list, as the chats pane shows it.
QImage listRow(const GetChatItem &item) {
    ConversationRowsModel model;
    ConversationFilterModel filter(&model);
    ChatListDelegate delegate(&filter);
    QListView view;
    view.setModel(&filter);
    view.setItemDelegate(&delegate);
    model.setConversations(ConversationMap::fromList({item}));
    return shown(view, QSize(420, 2 * ChatListDelegate::rowHeight));
}

QImage forwardTile(const GetChatItem &item) {
    ForwardDialog dialog({item}, message(QStringLiteral("forwarded")), {});
    dialog.resize(520, 640);
    dialog.show();
    QApplication::processEvents();
    auto *tile = dialog.findChild<QWidget *>(QStringLiteral("forwardTile_7"));
    return tile != nullptr ? PaintedEmoji::drawnWhole(tile) : QImage();
}

struct Surface {
    const char *name;
    std::function<Shot(const QString &text)> paint;
    bool startsWithTheEmoji = false;  // an initial: the text's first character is drawn
};

const Surface kSurfaces[] = {
    {"forward dialog: name",
     [](const QString &text) {
         return Shot{forwardTile(conversation(text, QStringLiteral("ok"))), 15};
     }},
    {"forward dialog: last message",
     [](const QString &text) {
         return Shot{forwardTile(conversation(QStringLiteral("Support"), text)), 12};
     }},
    {"conversation list: name",
     [](const QString &text) {
         return Shot{listRow(conversation(text, QStringLiteral("ok"))), 14};
     }},
    {"conversation list: last message",
     [](const QString &text) {
         return Shot{listRow(conversation(QStringLiteral("Support"), text)), 12};
     }},
    {"conversation list: initial",
     [](const QString &text) {
         // The avatar alone: the name beside it holds the emoji too.
         const QImage row = listRow(conversation(text, QStringLiteral("ok")));
         return Shot{row.copy(0, 0, 12 + 2 * ChatListDelegate::avatarRadius + 2, ChatListDelegate::rowHeight), 18};
     },
     true},
    {"conversation header",
     [](const QString &text) {
         ConversationAppBar bar;
         bar.setConversation(text, QStringLiteral("online"), false);
         return Shot{shown(bar, QSize(640, 64)), pixelSizeOf(ConversationAppBar::nameFont(bar.font()))};
     }},
    {"initials on a circle",
     [](const QString &text) {
         CircleAvatar avatar(44);
         avatar.setLetters(AvatarInitials::firstLetter(text), QColor(0xDD, 0xDD, 0xDD), Qt::black, 17, 700);
         return Shot{shown(avatar, QSize(44, 44)), 17};
     },
     true},
    {"own avatar in the header",
     [](const QString &text) {
         UserAvatarButton button;
         button.setClient(text, QString());
         return Shot{shown(button, QSize(36, 36)), 14};
     },
     true},
    {"floating call bubble",
     [](const QString &text) {
         QWidget area;
         auto *bubble = new FloatingCallBubble({}, &area);
         bubble->setCall(text, false, false);
         area.resize(800, 400);
         area.show();
         QApplication::processEvents();
         return Shot{PaintedEmoji::drawnWhole(bubble), 14};
     }},
    {"bar of the call in progress",
     [](const QString &text) {
         ActiveCallBar bar;
         bar.setCall(call(text, CallStatus::connected));
         return Shot{shown(bar, QSize(700, bar.sizeHint().height())), 14};
     }},
    {"sidebar's call card",
     [](const QString &text) {
         SidebarCallCard card;
         card.setCallerName(text);
         return Shot{shown(card, QSize(300, 60)), 13};
     }},
    {"call screen",
     [](const QString &text) {
         RingingPanel panel;
         CallState state;
         state.ongoingCall = call(text, CallStatus::ringing);
         panel.show(state);
         return Shot{shown(panel, QSize(520, 360), Qt::black), 28};
     }},
    {"two-line label (incoming call, profile)",
     [](const QString &text) {
         ElidedLabel label(text);
         label.setMaximumLines(2);
         QFont font = label.font();
         font.setPixelSize(22);
         font.setBold(true);
         label.setFont(font);
         return Shot{shown(label, QSize(324, 60)), 22};
     }},
    {"caption screen's file card",
     [](const QString &text) {
         CaptionFilePreview preview;
         preview.setFile(PickedFile{QStringLiteral("/nowhere/") + text + QStringLiteral(".pdf"),
                                    text + QStringLiteral(".pdf"), 1234});
         return Shot{shown(preview, QSize(480, 300), Qt::black), 16};
     }},
    {"attachment in a bubble",
     [](const QString &text) {
         QImage image = filled(QSize(420, 56), Qt::white);
         QPainter painter(&image);
         AttachmentCell().paint(painter, image.rect(), document(text + QStringLiteral(".pdf")), message(QString()), 0,
                                false, Qt::black);
         return Shot{image, 13};
     }},
    {"document card",
     [](const QString &text) {
         QWidget host;
         UnifiedFileViewer viewer({}, &host);
         QImage image = filled(QSize(460, 72), Qt::white);
         QPainter painter(&image);
         viewer.paint(painter, image.rect(), document(text + QStringLiteral(".pdf")), message(QString()), 0, false,
                      Qt::black);
         return Shot{image, 16};
     }},
    {"screen picker's window",
     [](const QString &text) {
         ScreenSelectThumbnail thumbnail(
             {QStringLiteral("window:1"), text, DesktopCapturer::SourceType::Window, {}, {}}, false, {});
         const Shot shot{shown(thumbnail, QSize(260, 220)), 0};
         return Shot{shot.image, pixelSizeOf(AppTheme::font(TextRole::bodySmall, thumbnail.font()))};
     }},
    {"typing line under the messages",
     [](const QString &text) {
         MessageBubblePainter bubbles;
         MessageListView view(bubbles);
         view.setFooterText(text + QStringLiteral(" is typing..."));
         QFont italic = view.font();
         italic.setItalic(true);
         return Shot{shown(view, QSize(480, 120)), pixelSizeOf(italic)};
     }},
};

TEST(EmojiInTextFromOutside, isOnePictureOnEverySurfaceAfterEveryScript) {
    ASSERT_FALSE(EmojiFont::family().isEmpty()) << "the colour emoji font is installed";
    // The bar of a call names the caller through its translation.
    Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
    FallbackTranslations::preload();
    for (const Surface &surface : kSurfaces) {
        for (const Script &script : kScripts) {
            for (const Emoji &emoji : kEmoji) {
                const QString text =
                    surface.startsWithTheEmoji ? emoji.text + u' ' + script.words : script.words + emoji.text;
                const Shot shot = surface.paint(text);
                const std::string what = std::string(surface.name) + ", " + emoji.name + " after " + script.name;
                ASSERT_FALSE(shot.image.isNull()) << what;
                const QImage picture = EmojiFont::textPicture(emoji.text, shot.pixelSize).toImage();
                // Whole, it matches to the pixel; a keycap without its digit misses 6 %.
                EXPECT_LT(PaintedEmoji::missingShare(shot.image, picture), 0.02) << what;
            }
        }
    }
}

// A name in a few lines (the incoming call's, a profile's): broken between words where it has
// them, anywhere in a word too long for a line, never inside an emoji; no line wider than its
// box; the last line it shows cut with "…" when text is left. A file name cut in the middle
// keeps its extension.
TEST(FittedText, wrapsANameIntoTheLinesItMayTakeAndCutsTheLast) {
    const QString heart = kEmoji[3].text;
    const QString keycap = kEmoji[0].text;
    const QChar ellipsis(0x2026);
    const struct {
        const char *name;
        QString text;
        int lines;
        bool cut;
    } cases[] = {
        {"fits", QStringLiteral("Agnes ") + heart, 2, false},
        {"words", (QStringLiteral("Agnes ") + heart + QStringLiteral(" Agent of Support ")).repeated(4), 2, true},
        {"one long word", QStringLiteral("Supercalifragilistic").repeated(6) + keycap, 2, true},
        {"Thai without spaces", (QString::fromUtf8("สวัสดีครับ") + heart).repeated(8), 3, true},
        {"Devanagari", (QString::fromUtf8("नमस्ते दुनिया") + keycap + u' ').repeated(6), 2, true},
    };
    QFont font;
    font.setPixelSize(22);
    constexpr qreal kWidth = 240;
    for (const auto &c : cases) {
        WholeEmoji::FittedText fitted;
        fitted.fit(c.text, font, kWidth, Qt::ElideRight, c.lines);
        const QStringList lines = WholeEmoji::wrapped(c.text, font, kWidth, c.lines);
        ASSERT_EQ(fitted.lines().size(), lines.size()) << c.name;
        EXPECT_EQ(lines.size(), c.cut ? c.lines : 1) << c.name;
        EXPECT_EQ(lines.last().endsWith(ellipsis), c.cut) << c.name;
        for (const WholeEmoji::Line &line : fitted.lines()) {
            EXPECT_LE(line.width(), kWidth + 0.5) << c.name;
        }
        // The lines read as the text's start, none ending inside an emoji.
        const QString unspaced = QString(c.text).remove(u' ');
        QString read;
        for (const QString &line : lines) {
            QString shown = line;
            if (shown.endsWith(ellipsis)) {
                shown.chop(1);
            }
            ASSERT_TRUE(unspaced.startsWith(read + QString(shown).remove(u' '))) << c.name;
            read += QString(shown).remove(u' ');
            for (const auto &[start, end] : EmojiFont::emojiClusters(unspaced)) {
                EXPECT_FALSE(start < read.size() && read.size() < end) << c.name << ": a line ends inside an emoji";
            }
        }
    }

    WholeEmoji::FittedText file;
    const QString name = QStringLiteral("quarterly report ") + heart + QStringLiteral(" final version.pdf");
    file.fit(name, font, 200, Qt::ElideMiddle);
    ASSERT_EQ(file.lines().size(), 1);
    const QString shown = WholeEmoji::elided(name, font, 200, Qt::ElideMiddle);
    EXPECT_TRUE(shown.contains(ellipsis));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf")));
    EXPECT_LE(file.width(), 200.5);
}

}  // namespace

namespace {

// A wrapped text's lines read in the paragraph's direction: a left-to-right paragraph whose
// second line starts in Arabic shows that line as the paragraph's own layout does, the Arabic
// on the left (and the other way round); each line laid out alone took the direction of its
// first letter.
TEST(FittedText, theLinesOfAWrappedTextKeepTheParagraphsDirection) {
    QFont font;
    font.setPixelSize(20);
    // At 300 pixels, the second line of each starts in the other direction's script.
    for (const auto &[paragraph, direction] :
         {std::pair{QStringLiteral("Latin first, then a line that ") + QString::fromUtf8("مرحبا بالعالم") +
                        QStringLiteral(" and Latin after it"),
                    Qt::LeftToRight},
          std::pair{QString::fromUtf8("مرحبا بالعالم كيف حالك اليوم يا ") + QStringLiteral("Latin words ") +
                        QString::fromUtf8("صديقي العزيز"),
                    Qt::RightToLeft}}) {
        SCOPED_TRACE(paragraph.toStdString());
        ASSERT_EQ(WholeEmoji::directionOf(paragraph), direction);
        // The paragraph laid out whole, as a bubble lays out a message; its lines' text, wrapped.
        QTextLayout whole(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(direction);
        whole.setTextOption(option);
        constexpr qreal kWidth = 300;
        whole.beginLayout();
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
            line.setLineWidth(kWidth);
        }
        whole.endLayout();
        ASSERT_GE(whole.lineCount(), 2);
        WholeEmoji::FittedText fitted;
        fitted.fit(paragraph, font, kWidth, Qt::ElideRight, whole.lineCount());
        ASSERT_EQ(fitted.lines().size(), whole.lineCount());
        // Each line of both, drawn alone from the left: the same pixels.
        for (int i = 0; i < whole.lineCount(); ++i) {
            const QTextLine line = whole.lineAt(i);
            QImage expected(int(kWidth) + 40, 40, QImage::Format_ARGB32_Premultiplied);
            QImage shown = expected;
            expected.fill(Qt::white);
            shown.fill(Qt::white);
            {
                QPainter painter(&expected);
                painter.setPen(Qt::black);
                line.draw(&painter, QPointF(10 - line.naturalTextRect().left(), 30 - line.ascent() - line.y()));
            }
            {
                QPainter painter(&shown);
                painter.setPen(Qt::black);
                fitted.lines().at(i).draw(painter, 10, 30);
            }
            EXPECT_EQ(shown, expected) << "line " << i + 1 << " reads otherwise than in the paragraph";
        }
    }
}

}  // namespace
