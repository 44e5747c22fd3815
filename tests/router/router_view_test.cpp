#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "blocs/uiNotification/ui_notification_cubit.h"
#include "event_loop.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "router/router_view.h"
#include "router/screen_registry.h"
#include "router/slide_transition.h"
#include "ui/common/app_snack_bar.h"
#include "ui/common/snack_bar_host.h"

using testing_support::waitUntil;

namespace {

// A page that remembers the route states it was given.
class RecordingPage : public QLabel, public RoutedPage {
public:
    explicit RecordingPage(const RouteState &route) : QLabel(route.location) { states.append(route); }
    void routeUpdated(const RouteState &route) override { states.append(route); }
    QList<RouteState> states;
};

// The desktop shell's frame: a sidebar stand-in above the shell's pages.
class DesktopFrame : public QWidget {
public:
    explicit DesktopFrame(QWidget *child) {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("sidebar")));
        layout->addWidget(child);
    }
};

// A page with two fields; whoever gives the page the keyboard means its first.
class FormPage : public QWidget {
public:
    FormPage() {
        auto *layout = new QVBoxLayout(this);
        first = new QLineEdit(this);
        first->setObjectName(QStringLiteral("first"));
        second = new QLineEdit(this);
        second->setObjectName(QStringLiteral("second"));
        layout->addWidget(first);
        layout->addWidget(second);
        setFocusProxy(first);
    }
    QLineEdit *first;
    QLineEdit *second;
};

class RouterViewTest : public ::testing::Test {
protected:
    RouterViewTest() {
        router.setSignedInQuery([] { return true; });
        for (const char *path : {"/", "/login", "/register", "/chats", "/settings", "/conversation"}) {
            screens.registerScreen(QString::fromLatin1(path),
                                   [](const RouteState &route) { return new RecordingPage(route); });
        }
        screens.registerShellFrame(ShellKind::desktop, [](QWidget *child) { return new DesktopFrame(child); });
        view = std::make_unique<RouterView>(router, screens, &notifications);
        view->resize(800, 600);
        view->show();
    }

    // Lets the pages removed by the last navigation be deleted.
    static void settle() {
        testing_support::spin(std::chrono::milliseconds(20));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    RecordingPage *current() const { return dynamic_cast<RecordingPage *>(view->currentPage()); }

    AppRouter router;
    ScreenRegistry screens;
    UiNotificationCubit notifications;
    std::unique_ptr<RouterView> view;
};

}  // namespace

TEST_F(RouterViewTest, ShowsTheTopPageInsideItsShell) {
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->text(), "/");
    EXPECT_EQ(view->shellFrame(ShellKind::desktop), nullptr);

    router.go("/chats");
    QPointer<QWidget> frame = view->shellFrame(ShellKind::desktop);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(dynamic_cast<DesktopFrame *>(frame.data()), nullptr);
    EXPECT_TRUE(frame->isAncestorOf(view->currentPage()));
    EXPECT_TRUE(view->currentPage()->isVisible());
}

TEST_F(RouterViewTest, MovingInsideTheDesktopShellKeepsItsFrame) {
    router.go("/chats");
    QPointer<QWidget> frame = view->shellFrame(ShellKind::desktop);
    QPointer<QWidget> chats = view->currentPage();
    router.go("/settings");
    settle();
    EXPECT_EQ(view->shellFrame(ShellKind::desktop), frame.data());
    EXPECT_TRUE(chats.isNull());  // the page left the stack
    EXPECT_EQ(current()->text(), "/settings");

    // The conversation covers the whole layout; the frame stays underneath.
    router.push("/conversation");
    EXPECT_EQ(current()->text(), "/conversation");
    EXPECT_FALSE(frame->isVisible());
    router.pop();
    EXPECT_EQ(view->shellFrame(ShellKind::desktop), frame.data());
    EXPECT_TRUE(frame->isVisible());

    router.go("/login");
    settle();
    EXPECT_TRUE(frame.isNull());
    EXPECT_NE(view->shellFrame(ShellKind::signIn), nullptr);
}

TEST_F(RouterViewTest, PagesUnderAPushedPageKeepTheirState) {
    router.go("/login");
    QPointer<RecordingPage> login = current();
    router.push("/register");
    EXPECT_EQ(current()->text(), "/register");
    router.go("/login", QVariantMap{{"autoLogin", true}});
    settle();
    ASSERT_FALSE(login.isNull());
    EXPECT_EQ(current(), login.data());
    ASSERT_EQ(login->states.size(), 2);
    EXPECT_TRUE(autoLoginFromExtra(login->states.last().extra));
}

TEST_F(RouterViewTest, AnUncoveredPageGetsTheKeyboardBackWhereItWas) {
    screens.registerScreen("/login", [](const RouteState &) { return new FormPage; });
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const struct {
        const char *name;
        bool fieldGone;  // the field that had the keyboard is deleted while covered
        const char *focused;
    } cases[] = {{"the field that had it", false, "second"}, {"that field gone: the page passes it on", true, "first"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        router.go("/login");
        settle();
        auto *form = dynamic_cast<FormPage *>(view->currentPage());
        ASSERT_NE(form, nullptr);
        form->second->setFocus();
        router.push("/register");
        ASSERT_EQ(current()->text(), "/register");
        if (c.fieldGone) {
            delete form->second;
        }
        router.pop();
        settle();
        ASSERT_EQ(view->currentPage(), form);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focused);
        router.go("/");
    }
}

TEST_F(RouterViewTest, RouteWithoutARegisteredScreenShowsAnEmptyPage) {
    router.go("/call");
    ASSERT_NE(view->currentPage(), nullptr);
    EXPECT_EQ(view->currentPage()->objectName(), "emptyPage:/call");
    EXPECT_TRUE(view->shellFrame(ShellKind::desktop)->isAncestorOf(view->currentPage()));
}

TEST_F(RouterViewTest, ANavigationFromInsideAPageIsAppliedAfterTheCurrentOne) {
    screens.registerScreen("/register", [this](const RouteState &route) {
        router.go("/settings");  // a page that redirects while it is built
        return new RecordingPage(route);
    });
    router.go("/register");
    settle();
    EXPECT_EQ(router.location(), "/settings");
    EXPECT_EQ(current()->text(), "/settings");
}

TEST_F(RouterViewTest, GlobalNavigatorCountsDialogsAsRoutes) {
    GlobalNavigator &navigator = navigatorKey();
    EXPECT_EQ(navigator.currentContext(), view.get());
    router.go("/chats");
    router.push("/settings");

    QVariant result;
    bool closed = false;
    auto show = [&](QDialog *dialog) -> QCoro::Task<void> {
        result = co_await navigator.showDialog(dialog);
        closed = true;
    };
    QPointer<QDialog> dialog = new QDialog;
    show(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog && dialog->isVisible(); }));
    EXPECT_EQ(navigator.openDialogs().size(), 1);
    navigator.pop(QStringLiteral("developer-options"));  // the dialog first, not the page
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(result.toString(), "developer-options");
    EXPECT_EQ(router.location(), "/settings");
    settle();
    EXPECT_TRUE(dialog.isNull());

    closed = false;
    show(new QDialog);
    navigator.popUntilFirst();
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_TRUE(navigator.openDialogs().isEmpty());
    EXPECT_EQ(router.location(), "/chats");
    EXPECT_FALSE(navigator.canPop());
}

TEST_F(RouterViewTest, DialogWithoutARouterViewEndsAtOnce) {
    view.reset();
    EXPECT_EQ(navigatorKey().currentContext(), nullptr);
    QPointer<QDialog> dialog = new QDialog;
    bool closed = false;
    auto show = [&]() -> QCoro::Task<void> {
        co_await navigatorKey().showDialog(dialog);
        closed = true;
    };
    show();
    EXPECT_TRUE(closed);
    settle();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(RouterViewTest, OutermostShellShowsNotificationsOnlyWithTypeAndMessage) {
    SnackBarHost *host = SnackBarHost::of(view.get());
    ASSERT_NE(host, nullptr);
    QStringList shown;
    QObject::connect(host, &SnackBarHost::snackBarShown, [&](const QString &message) { shown << message; });
    notifications.notify("error", "");
    testing_support::spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(shown.isEmpty());
    notifications.notify("error", "Request timed out. Please try again.");
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{"Request timed out. Please try again."});
}

// Slide routes come in from the right and leave to the right; other routes just appear.
// The slide is drawn over the view from pictures while the pages stand in place.
TEST_F(RouterViewTest, SlideRoutesAnimateAndOthersDoNot) {
    // Ended slides are hidden at once and deleted later.
    const auto covers = [this] {
        QList<SlideTransition *> shown;
        for (SlideTransition *c : view->findChildren<SlideTransition *>()) {
            if (c->isVisible()) {
                shown.append(c);
            }
        }
        return shown;
    };
    const auto cover = [&]() -> SlideTransition * { return covers().isEmpty() ? nullptr : covers().first(); };
    const auto slideEnds = [&] { return waitUntil([&] { return cover() == nullptr; }, std::chrono::seconds(5)); };

    router.go("/login");  // a slide route replacing the splash
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->text(), "/login");
    ASSERT_NE(cover(), nullptr);
    EXPECT_EQ(cover()->geometry(), view->rect());
    EXPECT_TRUE(slideEnds());
    EXPECT_EQ(current()->pos(), QPoint(0, 0));

    router.go("/chats");  // no transition
    EXPECT_EQ(current()->text(), "/chats");
    EXPECT_EQ(cover(), nullptr);

    auto pushed = router.push("/conversation");  // a slide page over the desktop shell
    ASSERT_EQ(current()->text(), "/conversation");
    ASSERT_NE(cover(), nullptr);
    router.pop();  // a new navigation ends the running slide and starts its own
    EXPECT_EQ(current()->text(), "/chats");
    EXPECT_EQ(covers().size(), 1);
    EXPECT_TRUE(slideEnds());
}
