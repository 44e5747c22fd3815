/*
 * Tests the developer options page and its endpoint picker. ApiEndpoints::checkCustomUrl is
 * checked against a table of inputs, and the predefined endpoints are read from the shipped .env
 * file. On the SettingsTest fixture, the tests drive the page through button clicks. They check
 * that choosing a new endpoint signs out against the old backend before switching, and that
 * refused input keeps the picker open with an error. They also check that saving the current
 * endpoint again changes nothing, that token corruption and credential clearing ask for
 * confirmation, and that Escape behaves like Cancel. The helpers open the picker and submit a
 * custom address without waiting for the result.
 */
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include "core/detached.h"
#include "screens/developer_options/api_endpoints.h"
#include "screens/developer_options/endpoint_picker_dialog.h"
#include "settings_fixture.h"

using testing_support::waitUntil;

namespace {

class DeveloperOptionsTest : public SettingsTest {
protected:
    DeveloperOptionsScreen *screen() const { return page<DeveloperOptionsScreen>(); }

    // Opens the picker from the page's button.
    EndpointPickerDialog *openPicker() {
        click(screen(), QStringLiteral("selectEndpointButton"));
        // The dialog is looked up by object name, and the cast assumes that the dialog registered
        // under "endpointPicker" is an EndpointPickerDialog.
        return static_cast<EndpointPickerDialog *>(waitForDialog(QStringLiteral("endpointPicker")));
    }

    // Selects the combo entry whose data is kCustom, fills in the text and presses Save. Callers
    // must wait for the outcome themselves.
    void chooseCustom(EndpointPickerDialog *picker, const QString &text) {
        picker->choose(picker->choices()->findData(EndpointPickerDialog::kCustom));
        picker->customField()->setText(text);
        click(picker, QStringLiteral("saveButton"));
    }
};

TEST(ApiEndpointsTest, ACustomBaseUrlNeedsAHostAndHttpsUnlessItIsThisMachine) {
    using ApiEndpoints::CustomUrlError;
    struct Case {
        const char *name;
        QString text;
        CustomUrlError expected;
    };
    const Case cases[] = {
        {"https with a host", QStringLiteral("https://api.example.test/api/public"), CustomUrlError::none},
        {"trimmed", QStringLiteral("  https://api.example.test/api/public "), CustomUrlError::none},
        {"loopback over http", QStringLiteral("http://127.0.0.1:8080/api/public"), CustomUrlError::none},
        {"localhost over http", QStringLiteral("http://localhost:8080/api/public"), CustomUrlError::none},
        {"IPv6 loopback over http", QStringLiteral("http://[::1]:8080/api/public"), CustomUrlError::none},
        {"another host over http", QStringLiteral("http://api.example.test/api/public"), CustomUrlError::insecure},
        {"a host named like loopback", QStringLiteral("http://127.0.0.1.example.test/"), CustomUrlError::insecure},
        {"another scheme", QStringLiteral("ftp://api.example.test/"), CustomUrlError::insecure},
        {"host and port without //", QStringLiteral("localhost:8080"), CustomUrlError::invalid},
        {"empty", QStringLiteral("   "), CustomUrlError::invalid},
        {"no host", QStringLiteral("https:///api/public"), CustomUrlError::invalid},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ApiEndpoints::checkCustomUrl(c.text), c.expected) << c.name;
    }
}

TEST(ApiEndpointsTest, TheShippedEnvironmentFileNamesOnlyThisMachine) {
    QFile file(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR "/.env"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // DotEnv is a process-wide singleton. The values loaded here are cleared by reset() at the end
    // so that they do not leak into later tests.
    DotEnv::instance().loadFromText(file.readAll());
    const QList<ApiEndpoints::Predefined> endpoints = ApiEndpoints::predefined();
    // There are exactly three predefined endpoints, the first labelled production, and each must
    // be a loopback URL ending in /api/public.
    ASSERT_EQ(endpoints.size(), 3);
    EXPECT_EQ(endpoints[0].labelKey, QStringLiteral("developerProduction"));
    for (const ApiEndpoints::Predefined &endpoint : endpoints) {
        EXPECT_TRUE(ApiEndpoints::isLoopbackHost(QUrl(endpoint.url).host())) << endpoint.url.toStdString();
        EXPECT_TRUE(endpoint.url.endsWith(QStringLiteral("/api/public")));
    }
    DotEnv::instance().reset();
}

TEST_F(DeveloperOptionsTest, AnEndpointChangeSignsOutAgainstTheOldBackendThenSwitches) {
    // A second fake backend provides the new address; the fixture's backend stays the old one that
    // the session signed in against.
    FakeBackend other;
    ASSERT_TRUE(other.start());
    signIn();
    // The session's reachability token: sign-out asks the old backend to drop it.
    PushMessageToken token;
    token.token = QStringLiteral("device-token-1");
    token.type = QStringLiteral("fcm");
    // A push token is registered so that signing out has something to ask the old backend to drop.
    testing_support::await(auth->syncPushMessageTokens({token}));
    ASSERT_FALSE(auth->state().localPushMessageTokens.isEmpty());
    // The log is cleared so the counts below cover only the endpoint switch.
    backend.clearLog();

    open(RoutePaths::developerOptions);
    ASSERT_NE(screen(), nullptr);
    EndpointPickerDialog *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    chooseCustom(picker, other.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return router.location() == RoutePaths::login; }));

    // One token call reaches the old backend and none reaches the new one, which shows that
    // sign-out ran before the base URL changed.
    EXPECT_EQ(backend.countOf(QStringLiteral("/setPushMessageTokens")), 1);
    EXPECT_EQ(other.countOf(QStringLiteral("/setPushMessageTokens")), 0);
    EXPECT_FALSE(auth->state().isLoggedIn);
    EXPECT_EQ(configuration->state().apiUrl, other.baseUrl());
    EXPECT_EQ(http->baseUrl(), other.baseUrl());
    // The switch removes the saved password but keeps the saved email.
    EXPECT_FALSE(secure.values.contains(QStringLiteral("saved_password")));
    EXPECT_EQ(secure.values.value(QStringLiteral("saved_email")), kEmail);
    EXPECT_TRUE(shown.contains(QStringLiteral("success: ") +
                               FallbackTranslations::translate(QStringLiteral("developerApiEndpointUpdated"))));
}

TEST_F(DeveloperOptionsTest, APlainHttpAddressOfAnotherHostIsRefusedAndNothingIsStored) {
    signIn();
    open(RoutePaths::developerOptions);
    EndpointPickerDialog *picker = openPicker();
    chooseCustom(picker, QStringLiteral("http://api.example.test/api/public"));
    // A short spin gives any close that was scheduled asynchronously time to happen, so the
    // open-dialog check means the dialog really stayed open.
    testing_support::spin(std::chrono::milliseconds(20));
    ASSERT_TRUE(dialogOpen(QStringLiteral("endpointPicker")));
    EXPECT_EQ(picker->errorLabel()->text(), FallbackTranslations::translate(QStringLiteral("developerHttpsRequired")));
    // A host and port without a scheme is invalid rather than insecure, so the error text changes.
    picker->customField()->setText(QStringLiteral("api.example.test:443"));
    click(picker, QStringLiteral("saveButton"));
    EXPECT_EQ(picker->errorLabel()->text(), FallbackTranslations::translate(QStringLiteral("developerInvalidUrl")));

    // Back to a listed endpoint: the custom text is gone, also when custom mode returns.
    picker->choose(0);
    // Switching back to custom mode after choosing a listed endpoint must show an empty field.
    picker->choose(picker->choices()->findData(EndpointPickerDialog::kCustom));
    EXPECT_TRUE(picker->customField()->text().isEmpty());
    click(picker, QStringLiteral("cancelButton"));
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("endpointPicker")); }));
    // apiUrl stays unset because nothing was saved, and the session is kept.
    EXPECT_FALSE(configuration->state().apiUrl.has_value());
    EXPECT_TRUE(auth->state().isLoggedIn);
}

TEST_F(DeveloperOptionsTest, SavingTheDefaultStoresItOnceAndThenReportsNoChange) {
    signIn();
    open(RoutePaths::developerOptions);
    EndpointPickerDialog *picker = openPicker();
    EXPECT_FALSE(picker->customMode());
    // The picker opens in list mode on the entry matching the current backend.
    EXPECT_EQ(picker->choices()->currentData().toString(), backend.baseUrl());
    click(picker, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitUntil([&] { return router.location() == RoutePaths::login; }));
    // Saving the default stores it explicitly and signs out, as any change does.
    EXPECT_EQ(configuration->state().apiUrl, backend.baseUrl());  // explicit, not absent

    signIn();
    open(RoutePaths::developerOptions);
    shown.clear();
    // Saving the same address a second time only reports that nothing changed. It neither signs
    // out nor shows a success message.
    click(openPicker(), QStringLiteral("saveButton"));
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("info: ") +
                                 FallbackTranslations::translate(QStringLiteral("developerApiEndpointUnchanged"))});
    EXPECT_TRUE(auth->state().isLoggedIn);
    // Once an address is stored explicitly, the summary shows it together with the custom-endpoint
    // note, even though it equals the default.
    EXPECT_TRUE(screen()->endpointSummaryText().contains(backend.baseUrl()));
    EXPECT_TRUE(screen()->endpointSummaryText().contains(
        FallbackTranslations::translate(QStringLiteral("developerUsingCustomEndpoint"))));
}

TEST_F(DeveloperOptionsTest, TokenCorruptionAsksWhenSignedInAndOnlyInformsWhenNot) {
    // When signed out, corrupting tokens only shows an info message and opens no confirmation
    // dialog.
    open(RoutePaths::developerOptions);
    click(screen(), QStringLiteral("corruptTokensButton"));
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("info: Not logged in — nothing to corrupt.")});
    EXPECT_TRUE(GlobalNavigator::instance().openDialogs().isEmpty());

    signIn();
    open(RoutePaths::developerOptions);
    click(screen(), QStringLiteral("corruptTokensButton"));
    click(waitForDialog(QStringLiteral("developerConfirmation")), QStringLiteral("confirmButton"));
    // After confirmation the tokens become the screen's fixed corrupt values, but the session
    // still counts as logged in.
    ASSERT_TRUE(waitUntil([&] { return auth->state().accessToken == DeveloperOptionsScreen::kCorruptAccessToken; }));
    EXPECT_EQ(auth->state().refreshToken, DeveloperOptionsScreen::kCorruptRefreshToken);
    EXPECT_TRUE(auth->state().isLoggedIn);
}

TEST_F(DeveloperOptionsTest, ClearingCredentialsRemovesAllThreeOrReportsTheFailure) {
    signIn();
    open(RoutePaths::developerOptions);
    click(screen(), QStringLiteral("clearCredentialsButton"));
    click(waitForDialog(QStringLiteral("developerConfirmation")), QStringLiteral("confirmButton"));
    // One confirmation removes saved_password, remember_me and saved_email.
    ASSERT_TRUE(waitUntil([&] { return !secure.values.contains(QStringLiteral("saved_password")); }));
    EXPECT_FALSE(secure.values.contains(QStringLiteral("remember_me")));
    EXPECT_FALSE(secure.values.contains(QStringLiteral("saved_email")));

    // With the secure store failing, the same action reports an error whose text begins with a
    // fixed prefix.
    secure.failing = true;
    shown.clear();
    click(screen(), QStringLiteral("clearCredentialsButton"));
    click(waitForDialog(QStringLiteral("developerConfirmation")), QStringLiteral("confirmButton"));
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("error: Failed to clear saved credentials: ")));
    // secure belongs to the fixture, so its failing flag is switched back off before the test
    // ends.
    secure.failing = false;
}

// Escape ends the picker and both confirmations as their Cancel does: nothing is stored,
// corrupted or cleared, and the session stays.
TEST_F(DeveloperOptionsTest, EscapeCancelsThePickerAndTheConfirmations) {
    signIn();
    // The access token is saved so that the end of the test can show that nothing replaced it.
    const std::optional<QString> token = auth->state().accessToken;
    open(RoutePaths::developerOptions);
    ASSERT_NE(screen(), nullptr);
    EndpointPickerDialog *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    picker->choose(picker->choices()->findData(EndpointPickerDialog::kCustom));
    picker->customField()->setText(QStringLiteral("https://api.example.test/api/public"));
    // Escape is pressed while the line edit has focus, and it must still close the picker.
    ASSERT_TRUE(picker->customField()->hasFocus());
    pressEscapeIn(picker);
    EXPECT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("endpointPicker")); }));

    for (const QString &button : {QStringLiteral("corruptTokensButton"), QStringLiteral("clearCredentialsButton")}) {
        SCOPED_TRACE(button.toStdString());
        click(screen(), button);
        pressEscapeIn(waitForDialog(QStringLiteral("developerConfirmation")));
        EXPECT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("developerConfirmation")); }));
    }
    // A short spin lets any effect scheduled by the cancelled dialogs land before the checks.
    testing_support::spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(configuration->state().apiUrl.has_value());
    EXPECT_TRUE(auth->state().isLoggedIn);
    EXPECT_EQ(auth->state().accessToken, token);
    EXPECT_EQ(secure.values.value(QStringLiteral("saved_password")), kPassword);
    // shown must stay empty: a cancel produces no message of any kind.
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
}

}  // namespace
