// How the sign-in pages look in both themes: contrast of what they show over what it
// stands on, and (with VELMORA_SCREENSHOT_DIR set) a PNG of every page for a person to judge.
#include <QDir>
#include <QEnterEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>

#include "blocs/uiNotification/ui_notification_cubit.h"
#include "contrast.h"
#include "sign_in_fixture.h"
#include "themes/app_theme.h"
#include "themes/theme_manager.h"
#include "ui/common/app_snack_bar.h"
#include "ui/common/link_text.h"

using testing_support::waitUntil;

namespace {

struct ThemeCase {
    const char *name;
    ThemeMode mode;
};

void PrintTo(const ThemeCase &value, std::ostream *out) {
    *out << value.name;  // readable, stable test names
}

class SignInLook : public SignInTest, public ::testing::WithParamInterface<ThemeCase> {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        ThemeManager::instance().setThemeMode(GetParam().mode);
        ThemeManager::instance().apply();  // the application's style sheet, as the root widget installs it
    }
    void TearDown() override {
        ThemeManager::instance().setThemeMode(ThemeMode::light);
        SignInTest::TearDown();
    }

    void shoot(const QString &name) {
        const QByteArray folder = qgetenv("VELMORA_SCREENSHOT_DIR");
        if (folder.isEmpty()) {
            return;
        }
        testing_support::spin(std::chrono::milliseconds(700));  // entrance animations end
        QDir().mkpath(QString::fromLocal8Bit(folder));
        view->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/%1-%2.png").arg(name, GetParam().name));
    }
};

TEST_P(SignInLook, WhatTheFramesShowReadsOverWhatItStandsOn) {
    const AppTheme &theme = ThemeManager::instance().theme();
    const QColor card = theme.colorScheme.surface;
    const QColor ring = theme.colorScheme.onSurface;
    // Non-text marks (focus ring, progress ring) need 3:1, text 4.5:1.
    EXPECT_GE(contrastRatio(ring, card), 3.0) << "focus ring on the card";
    EXPECT_GE(contrastRatio(ring, theme.elevatedButtonBackground), 3.0) << "focus ring on a filled button";
    EXPECT_GE(contrastRatio(Qt::white, theme.elevatedButtonBackground), 3.0) << "progress ring on a busy button";
    EXPECT_GE(contrastRatio(theme.elevatedButtonForeground, theme.elevatedButtonBackground), 4.5) << "button label";
    for (const char *type : {"error", "success", "info", "other"}) {
        const SnackBarOptions bar =
            appSnackBar(QStringLiteral("message"), UiNotificationCubit::backgroundForType(QString::fromLatin1(type)));
        EXPECT_GE(contrastRatio(bar.textColor, bar.background), 4.5) << type;
    }
    const SnackBarOptions plain = appSnackBar(QStringLiteral("message"), theme.snackBarBackground);
    EXPECT_GE(contrastRatio(theme.snackBarContentColor, plain.background), 4.5);
}

TEST_P(SignInLook, EveryPageFitsTheDefaultWindowWithoutAScrollBar) {
    for (const QString &location : {RoutePaths::login, RoutePaths::registration, RoutePaths::resetPassword}) {
        SCOPED_TRACE(location.toStdString());
        open(location);
        testing_support::spin(std::chrono::milliseconds(100));
        for (QScrollBar *bar : view->findChildren<QScrollBar *>()) {
            EXPECT_FALSE(bar->isVisible() && bar->orientation() == Qt::Vertical && bar->maximum() > 0);
        }
        shoot(location.mid(1));
    }
    // The second step of the reset, and a small window where the form scrolls.
    open(RoutePaths::resetPassword);
    auto *reset = page<ResetPasswordScreen>();
    type(reset->emailField(), kEmail);
    reset->continueButton()->click();
    ASSERT_TRUE(waitUntil([&] { return reset->currentStep() == 1 && !reset->isLoading(); }));
    shoot(QStringLiteral("reset-password-step-2"));
    reset->codeField()->validate();
    view->resize(1024, 560);
    shoot(QStringLiteral("reset-password-small"));
    view->resize(1280, 800);
    client().isEmailVerified = false;
    testing_support::await(auth->login(kEmail, kPassword));
    open(RoutePaths::emailVerification);
    shoot(QStringLiteral("email-verification"));
}

TEST(SignInLinks, LeadAndLinkAreSeparatedByASpaceAndTheLinkAnswersThePointer) {
    FallbackTranslations::preload();
    LinkText link(QStringLiteral("alreadyHaveAnAccount"), QStringLiteral("signIn"), {});
    QTextDocument document;
    document.setHtml(link.text());
    EXPECT_TRUE(document.toPlainText().contains(QRegularExpression(QStringLiteral("account\\?[\\s\\x{00A0}]Sign in"))))
        << document.toPlainText().toStdString();
    EXPECT_FALSE(link.text().contains(QStringLiteral("underline")));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.text().contains(QStringLiteral("underline"))) << "no hover change";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.text().contains(QStringLiteral("underline")));
}

INSTANTIATE_TEST_SUITE_P(Themes, SignInLook,
                         ::testing::Values(ThemeCase{"light", ThemeMode::light}, ThemeCase{"dark", ThemeMode::dark}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

}  // namespace
