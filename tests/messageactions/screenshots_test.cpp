// With VELMORA_SCREENSHOT_DIR set: pictures of the message menu, the hover bar, the
// reaction picker, the forward dialog, the search bar and the details views in both
// themes, for a person to judge. Without it the same views are built and shown once.
#include <gtest/gtest.h>

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include "screen_fixture.h"
#include "themes/theme_manager.h"
#include "ui/conversation_search/conversation_search_bar.h"
#include "ui/message_actions/forward_dialog.h"
#include "ui/message_actions/hover_action_bar.h"
#include "ui/message_actions/message_context_menu.h"
#include "ui/message_actions/reaction_picker.h"
#include "ui/message_details/chat_profile_dialog.h"

namespace {

using namespace message_actions_test;

class Screenshots : public ScreenTest {
protected:
    // Pending events are processed first, so layout and painting are up to date before the grab.
    // The null check applies even when nothing is saved, and a saved file is named, for example,
    // "forward-dialog-dark.png".
    void save(QWidget *widget, const QString &name) {
        QApplication::processEvents();
        const QPixmap picture = widget->grab();
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        if (!folder.isEmpty()) {
            picture.save(QDir(folder).filePath(name + u'-' + theme + QStringLiteral(".png")));
        }
    }
    // An empty value, from an unset variable, turns saving off while the views are still built and
    // grabbed.
    QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    QString theme;
};

TEST_F(Screenshots, ofEveryMessageActionViewInBothThemes) {
    openScreen();
    // Each view below is built again after the theme changes, so it picks up that theme's colours.
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        ThemeManager::instance().setThemeMode(mode);
        ThemeManager::instance().apply();
        theme = mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        QApplication::processEvents();

        // The own message with a reaction: every row of the menu.
        GetChatMessagesItem own = loaded(ids.last()).with([&](GetChatMessagesItemFields &f) {
            f.senderClientId = clientId;
            f.senderAgentId.reset();
        });
        MessageContextMenu menu(MessageActionTable::actionsFor(own, true), screen.get());
        menu.adjustSize();
        save(&menu, QStringLiteral("message-menu"));

        // The hover bar belongs to the screen and lives across both themes, so its theme is
        // applied again in each pass.
        HoverActionBar *bar = screen->messageActions()->hoverBar();
        bar->applyTheme();
        MessageListView *list = screen->listView();
        // The second-to-last visible row is used, and the pointer is placed 40 by 20 pixels into
        // its rectangle.
        const int row = list->visibleRows().at(list->visibleRows().size() - 2);
        QTest::mouseMove(list->viewport(), list->rowRect(row).topLeft() + QPoint(40, 20));
        ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
        // Shot once the bar has faded in.
        const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(bar->graphicsEffect());
        ASSERT_NE(fade, nullptr);
        // The shot waits until the fade effect is fully opaque, so the bar is not captured half
        // faded in.
        ASSERT_TRUE(waitUntil([&] { return fade->opacity() >= 1.0; }));
        save(screen.get(), QStringLiteral("hover-bar"));
        // Hidden so that it does not appear in the later screen shots.
        bar->hide();

        ReactionPicker picker({QStringLiteral("❤️")});
        save(&picker, QStringLiteral("reaction-picker"));

        ForwardDialog forward(ForwardDialog::candidatesFrom(cubit->state()), own, {}, screen.get());
        forward.toggle(billing);
        forward.toggle(sales);
        save(&forward, QStringLiteral("forward-dialog"));

        cubit->openMessageSearch();
        ASSERT_TRUE(waitUntil([&] { return screen->searchBar()->isVisible(); }));
        screen->searchBar()->field()->setText(QStringLiteral("message 4"));
        // "message 4" appears in the texts "message 4" and "message 40" to "message 44". The
        // counter is waited for so the bar is shot with its count shown.
        ASSERT_TRUE(waitUntil([&] { return !screen->searchBar()->counterText().isEmpty(); }));
        save(screen.get(), QStringLiteral("search-bar"));
        cubit->closeMessageSearch();

        // Adds one read and one delivered receipt, one reaction and the edited flag, so the info
        // view has something in each section.
        const GetChatMessagesItem detailed = own.with([&](GetChatMessagesItemFields &f) {
            GetChatMessagesItemReadDeliveryInfo read;
            read.isRead = read.isDelivered = true;
            GetChatMessagesItemReadDeliveryInfo delivered;
            delivered.isDelivered = true;
            f.agentsReadDeliveredMap = {{QString::number(agentId), read}};
            f.clientsReadDeliveredMap = {{QStringLiteral("77"), delivered}};
            MessageReactor reactor;
            reactor.agentId = agentId;
            reactor.name = QStringLiteral("Agnes Agent");
            f.reactionsMap = {{QStringLiteral("👍"), MessageReactionData{1, {reactor}}}};
            f.isEdited = true;
        });
        // Puts the detailed copy into the engine state in place of the message with the same id,
        // so the info dialog and the list see the same data.
        cubit->emit(cubit->state().with([&](ChatState &s) {
            s.selectedConversationMessages = s.selectedConversationMessages.updatedWhereId(
                detailed->id, [&](const GetChatMessagesItem &) { return detailed; });
        }));
        QPointer<QDialog> info = screen->messageActions()->showMessageInfo(detailed);
        ASSERT_TRUE(info);
        save(info, QStringLiteral("message-info"));
        info->close();

        QPointer<QDialog> profile = showChatProfilePreview(screen.get(), *cubit->state().conversations.find(sales),
                                                           QStringLiteral("Sales desk"));
        save(profile, QStringLiteral("chat-profile"));
        profile->close();
    }
    // Switches back to the light theme so later tests in the same process do not start in dark
    // mode.
    ThemeManager::instance().setThemeMode(ThemeMode::light);
    ThemeManager::instance().apply();
}

}  // namespace
