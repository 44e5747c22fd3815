#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include "event_loop.h"
#include "router/app_navigation.h"
#include "router/app_router.h"

using testing_support::waitUntil;

namespace {

QStringList paths(const AppRouter &router) {
    QStringList out;
    for (const RouteState &state : router.stack()) {
        out << state.location;
    }
    return out;
}

// Where a push of `location` ends, and with what value it completes.
struct PushOutcome {
    bool done = false;
    QVariant value;
};

QCoro::Task<void> recordPush(AppRouter &router, QString location, PushOutcome *out) {
    out->value = co_await router.push(location);
    out->done = true;
}

class RouterTest : public ::testing::Test {
protected:
    RouterTest() {
        router.setSignedInQuery([this] { return signedIn; });
    }

    bool signedIn = false;
    AppRouter router;
};

}  // namespace

TEST(RouteTable, HasEveryRouteInTreeOrderWithItsShellNameAndGuard) {
    struct Row {
        QString path;
        std::optional<QString> name;
        ShellKind shell;
        PageTransition transition;
        bool requiresSignIn;
    };
    const QList<Row> expected = {
        {"/", "root", ShellKind::outermost, PageTransition::none, false},
        {"/reset-password", "Reset Password", ShellKind::signIn, PageTransition::slide, false},
        {"/login", "Login", ShellKind::signIn, PageTransition::slide, false},
        {"/register", "Register", ShellKind::signIn, PageTransition::slide, false},
        {"/email-verification", std::nullopt, ShellKind::signIn, PageTransition::slide, false},
        {"/chats", "chats", ShellKind::desktop, PageTransition::none, true},
        {"/settings", "Settings", ShellKind::desktop, PageTransition::slide, false},
        {"/call", "call", ShellKind::desktop, PageTransition::none, true},
        {"/developer-options", std::nullopt, ShellKind::desktop, PageTransition::slide, false},
        {"/conversation", "conversation", ShellKind::outermost, PageTransition::slide, true},
    };
    ASSERT_EQ(routes().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path.toStdString());
        EXPECT_EQ(routes()[i].path, expected[i].path);
        EXPECT_EQ(routes()[i].name, expected[i].name);
        EXPECT_EQ(routes()[i].shell, expected[i].shell);
        EXPECT_EQ(routes()[i].transition, expected[i].transition);
        EXPECT_EQ(routes()[i].requiresSignIn, expected[i].requiresSignIn);
    }
    EXPECT_EQ(findRoute("/chats/"), nullptr);  // paths are exact
}

TEST_F(RouterTest, StartsAtTheSplash) {
    EXPECT_EQ(paths(router), QStringList{"/"});
    EXPECT_EQ(router.stack().first().name, QStringLiteral("root"));
    EXPECT_FALSE(router.canPop());
}

TEST_F(RouterTest, GoLandsWhereTheSignInStateAllows) {
    struct Case {
        bool signedIn;
        QString location;
        QString lands;
    };
    const QList<Case> cases = {
        {false, "/chats", "/login"},
        {false, "/call", "/login"},
        {false, "/conversation", "/login"},
        {false, "/settings", "/settings"},  // the sign-in screens' settings dialog leads here
        {false, "/developer-options", "/developer-options"},
        {false, "/login", "/login"},
        {false, "/register", "/register"},
        {false, "/reset-password", "/reset-password"},
        {false, "/email-verification", "/email-verification"},
        {true, "/chats", "/chats"},
        {true, "/call", "/call"},
        {true, "/conversation", "/conversation"},
        {true, "/settings", "/settings"},
        {true, "/login", "/login"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.location + (c.signedIn ? " signed in" : " signed out")).toStdString());
        signedIn = c.signedIn;
        router.go(c.location);
        EXPECT_EQ(paths(router), QStringList{c.lands});
        EXPECT_EQ(router.location(), c.lands);
    }
}

TEST_F(RouterTest, PushAndReplaceOfASignedInPageWhileSignedOutGoToLogin) {
    router.go("/settings");
    PushOutcome pushed;
    recordPush(router, "/call", &pushed);
    EXPECT_TRUE(pushed.done);
    EXPECT_FALSE(pushed.value.isValid());
    EXPECT_EQ(paths(router), QStringList{"/login"});

    router.go("/settings");
    router.replace("/chats");
    EXPECT_EQ(paths(router), QStringList{"/login"});
}

TEST_F(RouterTest, UnverifiedUserStacksVerificationOverLogin) {
    signedIn = true;
    router.replace("/login");
    PushOutcome pushed;
    recordPush(router, "/email-verification", &pushed);
    EXPECT_EQ(paths(router), (QStringList{"/login", "/email-verification"}));
    EXPECT_FALSE(pushed.done);
    router.go("/chats");  // the verified user goes on; the verification page is gone
    EXPECT_EQ(paths(router), QStringList{"/chats"});
    EXPECT_TRUE(waitUntil([&] { return pushed.done; }));
    EXPECT_FALSE(pushed.value.isValid());
}

TEST_F(RouterTest, PushCompletesWithThePopValue) {
    signedIn = true;
    router.go("/chats");
    PushOutcome pushed;
    recordPush(router, "/settings", &pushed);
    EXPECT_EQ(router.location(), "/settings");
    EXPECT_TRUE(router.canPop());
    router.pop(QStringLiteral("developer-options"));
    EXPECT_TRUE(waitUntil([&] { return pushed.done; }));
    EXPECT_EQ(pushed.value.toString(), "developer-options");
    EXPECT_EQ(paths(router), QStringList{"/chats"});
    router.pop();  // the last page stays
    EXPECT_EQ(paths(router), QStringList{"/chats"});
}

TEST_F(RouterTest, GoToTheBottomPageKeepsItAndDropsThePagesAbove) {
    signedIn = true;
    router.go("/chats");
    const quint64 chatsKey = router.stack().first().pageKey;
    router.push("/call");
    router.push("/conversation");
    EXPECT_EQ(paths(router), (QStringList{"/chats", "/call", "/conversation"}));
    router.popUntilFirst();
    EXPECT_EQ(paths(router), QStringList{"/chats"});
    router.push("/call");
    router.go("/chats");
    EXPECT_EQ(paths(router), QStringList{"/chats"});
    EXPECT_EQ(router.stack().first().pageKey, chatsKey);
    router.go("/call");
    EXPECT_NE(router.stack().first().pageKey, chatsKey);
}

TEST_F(RouterTest, UnknownLocationsAndRedirectLoopsChangeNothing) {
    signedIn = true;
    router.go("/chats");
    router.go("/nowhere");
    EXPECT_EQ(paths(router), QStringList{"/chats"});

    router.setRedirect([](const QString &location) -> std::optional<QString> {
        if (location == "/settings") {
            return QStringLiteral("/developer-options");
        }
        if (location == "/developer-options") {
            return QStringLiteral("/settings");
        }
        return std::nullopt;
    });
    router.go("/settings");
    EXPECT_EQ(paths(router), QStringList{"/chats"});
    EXPECT_FALSE(router.resolve("/settings").has_value());
}

TEST_F(RouterTest, RouterWideRedirectRunsBeforeTheGuard) {
    router.setRedirect([](const QString &location) -> std::optional<QString> {
        return location == "/register" ? std::optional<QString>("/chats") : std::nullopt;
    });
    router.go("/register");  // -> "/chats", which needs a signed-in user -> "/login"
    EXPECT_EQ(paths(router), QStringList{"/login"});
}

TEST_F(RouterTest, CarriesTheExtraValueAndLocationChanges) {
    QStringList seen;
    QObject::connect(&router, &AppRouter::locationChanged, [&](const QString &location) { seen << location; });
    const QVariantMap extra{{"autoLogin", true}};
    router.go("/login", extra);
    EXPECT_EQ(router.currentExtra().toMap(), extra);
    EXPECT_TRUE(autoLoginFromExtra(router.currentExtra()));
    router.go("/login");  // same page, new extra value, no location change
    EXPECT_FALSE(router.currentExtra().isValid());
    EXPECT_EQ(seen, QStringList{"/login"});
}

TEST(AutoLoginExtra, OnlyAMapWithTheBooleanTrue) {
    EXPECT_TRUE(autoLoginFromExtra(QVariantMap{{"autoLogin", true}}));
    EXPECT_TRUE(autoLoginFromExtra(QVariantHash{{"autoLogin", true}}));
    EXPECT_FALSE(autoLoginFromExtra(QVariant()));
    EXPECT_FALSE(autoLoginFromExtra(QVariantList{true}));
    EXPECT_FALSE(autoLoginFromExtra(QVariantMap{{"autoLogin", "true"}}));
    EXPECT_FALSE(autoLoginFromExtra(QVariantMap{{"autoLogin", 1}}));
    EXPECT_FALSE(autoLoginFromExtra(QVariantMap{{"autoLogin", false}}));
}

TEST_F(RouterTest, InCallScreenComesForwardOverChats) {
    signedIn = true;
    router.go("/settings");
    navigateToInCallScreen(router);
    EXPECT_EQ(paths(router), (QStringList{"/chats", "/call"}));
    navigateToInCallScreen(router);  // already there
    EXPECT_EQ(paths(router), (QStringList{"/chats", "/call"}));
    router.go("/chats");
    navigateToInCallScreen(router);
    EXPECT_EQ(paths(router), (QStringList{"/chats", "/call"}));
}

TEST_F(RouterTest, SignInPageAfterSignOutLeavesNothingOfTheSessionBelow) {
    signedIn = true;
    router.go("/chats");
    router.push("/call");
    signedIn = false;
    showSignInPage(router);
    EXPECT_EQ(paths(router), QStringList{"/login"});
    const quint64 key = router.stack().last().pageKey;
    showSignInPage(router);
    EXPECT_EQ(router.stack().last().pageKey, key);
}

TEST_F(RouterTest, DestroyingTheRouterEndsPendingPushes) {
    auto owned = std::make_unique<AppRouter>();
    owned->setSignedInQuery([] { return true; });
    PushOutcome pushed;
    recordPush(*owned, "/settings", &pushed);
    EXPECT_FALSE(pushed.done);
    owned.reset();
    EXPECT_TRUE(waitUntil([&] { return pushed.done; }));
}
