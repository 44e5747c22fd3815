// The consent dialog and the disclosure page over a window: the consent question blocks
// nothing and any close of it refuses; only the disclosure's buttons answer it, Escape
// keeps it open; the agent's cancel closes both with "no", the privacy link opens
// web addresses only; with VELMORA_SCREENSHOT_DIR set, a PNG of each in both themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include "event_loop.h"
#include "localization/translations.h"
#include "themes/theme_manager.h"
#include "ui/remote_control/accessibility_disclosure_screen.h"
#include "ui/remote_control/remote_control_consent_dialog.h"
#include "ui/remote_control/remote_control_prompts_host.h"

namespace {

using namespace std::chrono_literals;

// Starts a prompt task and returns its shared outcome, so the test can click or close before
// waiting for done.
template <typename T>
std::shared_ptr<testing_support::detail::Outcome<T>> begin(QCoro::Task<T> &&task) {
    auto outcome = std::make_shared<testing_support::detail::Outcome<T>>();
    testing_support::detail::capture<T>(std::move(task), outcome);
    return outcome;
}

struct ThemeCase {
    const char *name;
    ThemeMode mode;
};

// Lets gtest print a theme case by name in failure messages.
void PrintTo(const ThemeCase &value, std::ostream *out) {
    *out << value.name;
}

class Prompts : public ::testing::TestWithParam<ThemeCase> {
protected:
    // Each case loads fallback texts and applies its theme before the window is sized and shown,
    // so widgets and shots use that theme.
    void SetUp() override {
        FallbackTranslations::preload();
        ThemeManager::instance().setThemeMode(GetParam().mode);
        ThemeManager::instance().apply();
        window.resize(1100, 760);
        window.show();
    }
    // Resets to light so later tests start from one theme.
    void TearDown() override { ThemeManager::instance().setThemeMode(ThemeMode::light); }

    // Does nothing unless VELMORA_SCREENSHOT_DIR is set; files are named by shot and theme, for
    // example remote-control-consent-dark.png.
    void shoot(QWidget *widget, const QString &name) {
        const QByteArray folder = qgetenv("VELMORA_SCREENSHOT_DIR");
        if (folder.isEmpty()) {
            return;
        }
        // Lets layout and painting settle before grabbing.
        testing_support::spin(100ms);
        QDir().mkpath(QString::fromLocal8Bit(folder));
        widget->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/%1-%2.png").arg(name, GetParam().name));
    }
    static void pressEscape(QWidget *widget) {
        QTest::keyClick(widget, Qt::Key_Escape);
        testing_support::spin(50ms);
    }

    QWidget window;
    // The host is given the test window as the parent for its prompts.
    RemoteControlPromptsHost host{[this] { return &window; }};
};

TEST_P(Prompts, TheConsentDialogAnswersThroughItsButtonsTheAgentsCancelOrAnyClose) {
    EXPECT_TRUE(host.hasWindow());
    // The name carries markup so the check below can tell it is shown as plain text, not rendered.
    auto first = begin(host.askConsent(QStringLiteral("Agnes <b>Agent</b>")));
    RemoteControlConsentDialog *dialog = host.consentDialog();
    ASSERT_NE(dialog, nullptr);
    auto *body = dialog->findChild<QLabel *>(QStringLiteral("remoteControlConsentBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    EXPECT_TRUE(body->text().contains(QStringLiteral("Agnes <b>Agent</b>")));
    shoot(dialog, QStringLiteral("remote-control-consent"));
    dialog->proceedButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return first->done; }, 5s));
    EXPECT_TRUE(*first->value);

    // Closing the question in any way is a refusal.
    auto escaped = begin(host.askConsent(QStringLiteral("Agnes")));
    // Escape on the dialog must resolve the question as false.
    pressEscape(host.consentDialog());
    ASSERT_TRUE(testing_support::waitUntil([&] { return escaped->done; }, 5s));
    EXPECT_FALSE(*escaped->value);
    auto closed = begin(host.askConsent(QStringLiteral("Agnes")));
    // QPointer turns null once the dialog is deleted, which the test waits for after close.
    QPointer<RemoteControlConsentDialog> closing = host.consentDialog();
    EXPECT_TRUE(closing->close());
    ASSERT_TRUE(testing_support::waitUntil([&] { return closed->done; }, 5s));
    EXPECT_FALSE(*closed->value);
    EXPECT_TRUE(testing_support::waitUntil([&] { return closing.isNull(); }, 5s));

    auto second = begin(host.askConsent(QStringLiteral("Agnes")));
    ASSERT_NE(host.consentDialog(), nullptr);
    host.consentDialog()->rejectButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return second->done; }, 5s));
    EXPECT_FALSE(*second->value);

    auto third = begin(host.askConsent(QStringLiteral("Agnes")));
    // The agent's cancel path: dismissConsent answers no.
    host.dismissConsent();
    ASSERT_TRUE(testing_support::waitUntil([&] { return third->done; }, 5s));
    EXPECT_FALSE(*third->value);
}

// The dialog must not be modal, so a click on the window's button reaches it while the question is
// open.
TEST_P(Prompts, TheConsentDialogLeavesTheWindowUsableSoTheCallCanEnd) {
    // The window's "End call": the hang-up closes the question as the call engine does.
    auto *layout = new QVBoxLayout(&window);
    auto *endCall = new QPushButton(QStringLiteral("End call"), &window);
    layout->addWidget(endCall);
    int hangUps = 0;
    QObject::connect(endCall, &QPushButton::clicked, [&] {
        ++hangUps;
        host.dismissConsent();
    });
    window.activateWindow();

    auto asked = begin(host.askConsent(QStringLiteral("Agnes")));
    QPointer<RemoteControlConsentDialog> dialog = host.consentDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // No active modal widget means the open dialog does not block the window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(endCall, Qt::LeftButton);
    EXPECT_EQ(hangUps, 1) << "the window did not take the click while the question was open";
    ASSERT_TRUE(testing_support::waitUntil([&] { return asked->done; }, 5s));
    EXPECT_FALSE(*asked->value);
    // After the hang-up the dialog may be deleted or only hidden; either passes.
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

TEST_P(Prompts, TheDisclosureAnswersOnlyThroughItsButtonsOrTheAgentsCancel) {
    auto first = begin(host.showDisclosure());
    AccessibilityDisclosureScreen *page = host.disclosure();
    ASSERT_NE(page, nullptr);
    // The disclosure fills the window rather than appearing over part of it.
    EXPECT_EQ(page->size(), window.size());
    shoot(page, QStringLiteral("accessibility-disclosure"));
    // When the page scrolls, also shoots its end.
    if (auto *scroll = page->findChild<QScrollArea *>()) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(page, QStringLiteral("accessibility-disclosure-end"));
    }
    // Neither Escape nor close may answer the disclosure; first must still be pending afterwards.
    pressEscape(page);
    page->close();
    testing_support::spin(50ms);
    EXPECT_FALSE(first->done);
    page->acceptButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return first->done; }, 5s));
    EXPECT_TRUE(*first->value);

    auto second = begin(host.showDisclosure());
    host.disclosure()->declineButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return second->done; }, 5s));
    EXPECT_FALSE(*second->value);

    auto third = begin(host.showDisclosure());
    host.dismissDisclosure();
    ASSERT_TRUE(testing_support::waitUntil([&] { return third->done; }, 5s));
    EXPECT_FALSE(*third->value);
}

// Every prompt test runs once per theme.
INSTANTIATE_TEST_SUITE_P(Themes, Prompts,
                         ::testing::Values(ThemeCase{"light", ThemeMode::light}, ThemeCase{"dark", ThemeMode::dark}),
                         [](const auto &row) { return std::string(row.param.name); });

// Receives what the page hands to the desktop.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Records each URL that would have been handed to the desktop.
    void open(const QUrl &url) { opened.append(url); }
};

// Handlers for all four schemes catch anything the page would open, so the expectation below
// proves that only the https address got through and the others were dropped.
TEST(DisclosurePrivacyLink, OpensWebAddressesOnly) {
    FallbackTranslations::preload();
    UrlSink sink;
    for (const char *scheme : {"https", "http", "file", "javascript"}) {
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &sink, "open");
    }
    for (const char *address :
         {"file:///etc/passwd", "javascript:alert(1)", "not a url", "", "https://privacy.example/policy"}) {
        // Each page gets one address, and its link is clicked whatever that address is, including
        // empty and non-URL text.
        AccessibilityDisclosureScreen page{QString::fromLatin1(address)};
        auto *link = page.findChild<QPushButton *>(QStringLiteral("accessibilityDisclosurePrivacyLink"));
        ASSERT_NE(link, nullptr);
        link->click();
    }
    // Unregisters the handlers so later tests hand addresses to the desktop again.
    for (const char *scheme : {"https", "http", "file", "javascript"}) {
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    EXPECT_EQ(sink.opened, QList<QUrl>{QUrl(QStringLiteral("https://privacy.example/policy"))});
}

// Checks that the Mac variant of the marked keys is chosen and that every label shows a
// translation, not its key.
TEST(DisclosureTexts, UseThePlatformVariantOfTheMarkedKeys) {
    FallbackTranslations::preload();
    AccessibilityDisclosureScreen page{QString()};
    QStringList shown;
    for (QLabel *label : page.findChildren<QLabel *>()) {
        shown.append(label->text());
    }
    // The expected text is looked up from the Mac key, the same key the page is expected to use.
    const QString choice = FallbackTranslations::translate(QStringLiteral("accessibilityDisclosureChoiceMac"));
    EXPECT_TRUE(shown.contains(choice));
    EXPECT_EQ(AccessibilityDisclosureScreen::platformKey(QStringLiteral("accessibilityDisclosureBody")),
              QStringLiteral("accessibilityDisclosureBodyMac"));
    // No key is shown raw: every key of the page has a text.
    for (const QString &text : shown) {
        // A label starting with the key prefix would mean a key had no text and was shown raw.
        EXPECT_FALSE(text.startsWith(QStringLiteral("accessibilityDisclosure"))) << text.toStdString();
    }
}

}  // namespace

#include "prompts_test.moc"
