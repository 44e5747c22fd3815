// The incoming-call dialog over a real call engine with fakes behind it.
#include "ui/call/incoming_call_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "engine_fixture.h"
#include "localization/translations.h"
#include "ui/call/call_action_button.h"
#include "ui/call/caller_avatar.h"
#include "ui/call/incoming_call_dialog_host.h"

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// Runs the dialog through IncomingCallDialogHost over EngineTest's engine, with a shown top-level
// window as the dialog's parent.
class IncomingCallDialogTest : public calls_test::EngineTest {
protected:
    void SetUp() override {
        // Translations are loaded before the engine is set up, so every text the dialog builds
        // uses them.
        FallbackTranslations::preload();
        EngineTest::SetUp();
        window.resize(900, 640);
        window.show();
        // The host reaches the engine through an accessor. Navigation reads and writes `path`, and
        // the dialog is parented to `window`.
        host = std::make_unique<IncomingCallDialogHost>(
            [this]() -> VoipCubit & { return *engine; },
            CallNavigation{[this] { return path; }, [this](const QString &to) { path = to; }},
            [this]() -> QWidget * { return &window; });
        // Starting on "/chats" lets the tests see navigation to "/call" and, after a decline, back
        // again.
        path = QStringLiteral("/chats");
    }
    void TearDown() override {
        // The host, and with it any dialog, goes before the engine it reads from is torn down.
        host.reset();
        EngineTest::TearDown();
    }

    IncomingCallDesktopDialog *showDialog() {
        // ring() brings the engine into the ringing phase first, because the dialog is shown for
        // the engine's current call.
        ring();
        host->showIncomingCallDialog(*engine->state().callState.call());
        return host->dialog();
    }
    bool closes(IncomingCallDesktopDialog *dialog) {
        // The dialog may be deleted on closing, so a QPointer watches it; a null pointer also
        // counts as closed.
        QPointer<IncomingCallDesktopDialog> watched(dialog);
        return waitUntil([&] { return watched.isNull() || !watched->isVisible(); }, 5s);
    }

    QWidget window;
    std::unique_ptr<IncomingCallDialogHost> host;
};

TEST(IncomingCallDialogName, FallsBackFromTheCallerToTheClientToCaller) {
    FallbackTranslations::preload();
    struct Case {
        const char *name;
        std::optional<QString> caller, client;
        QString shown;
    };
    // A call with no names gives the fallback caller text. The check that it is not empty keeps
    // the third case from passing on an empty string.
    const QString caller = IncomingCallDesktopDialog::displayName(AppCallData{}, nullptr);
    // Names are trimmed, and a caller name that is only spaces counts as missing, so " Ada" is
    // shown as "Ada".
    const Case cases[] = {
        {"caller name wins", QStringLiteral(" Agnes "), QStringLiteral("Ada"), QStringLiteral("Agnes")},
        {"blank caller falls back to the client", QStringLiteral("  "), QStringLiteral(" Ada"), QStringLiteral("Ada")},
        {"neither falls back to the caller text", std::nullopt, QStringLiteral(""), caller},
    };
    EXPECT_FALSE(caller.isEmpty());
    for (const Case &c : cases) {
        AppCallData call;
        call.caller_name = c.caller;
        call.clientName = c.client;
        EXPECT_EQ(IncomingCallDesktopDialog::displayName(call, nullptr), c.shown) << c.name;
    }
}

TEST_F(IncomingCallDialogTest, ShowsTheCallerAsPlainTextAndIgnoresEscape) {
    auto *dialog = showDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog->nameLabel()->text(), QStringLiteral("Agnes Agent"));

    // Escape where a user's key lands: the focused widget, else the active window.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
    // The key goes where a user's key would land: the focused widget, else the dialog itself.
    QWidget *keyboard = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog;
    ASSERT_EQ(keyboard->window(), dialog);
    QTest::keyClick(keyboard, Qt::Key_Escape);
    // Neither Escape nor close() may hide the dialog, and the call must stay ringing.
    dialog->close();
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(phase(), Phase::ringing);
}

TEST_F(IncomingCallDialogTest, OnlyOneDialogIsShownAtATime) {
    auto *first = showDialog();
    // A second show for the same call reuses the first dialog rather than creating another.
    host->showIncomingCallDialog(*engine->state().callState.call());
    EXPECT_EQ(host->dialog(), first);
    EXPECT_EQ(window.findChildren<IncomingCallDesktopDialog *>().size(), 1);
}

TEST_F(IncomingCallDialogTest, AcceptAddsTheAcceptGoesToTheCallAndClosesWhenTheCallConnects) {
    auto *dialog = showDialog();
    // A real mouse press on the button, 30 pixels down from its top edge, rather than click().
    QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton, {}, QPoint(dialog->acceptButton()->width() / 2, 30));
    EXPECT_EQ(path, QStringLiteral("/call"));
    EXPECT_TRUE(closes(dialog));
    EXPECT_TRUE(settleIn(Phase::inCall));
}

TEST_F(IncomingCallDialogTest, EnterOnTheFocusedAcceptButtonAccepts) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *dialog = showDialog();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->acceptButton(); }));
        // Key_Enter is sent with KeypadModifier, as the keypad key arrives.
        QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(path, QStringLiteral("/call")) << key;
        EXPECT_TRUE(closes(dialog)) << key;
        ASSERT_TRUE(settleIn(Phase::inCall)) << key;
        // The call is ended and the path reset, so the next key starts from an idle engine on
        // "/chats".
        engine->add(VoipEvents::CallEnded{.isLocal = true});
        ASSERT_TRUE(settleIn(Phase::idle)) << key;
        path = QStringLiteral("/chats");
    }
}

TEST_F(IncomingCallDialogTest, DeclineRejectsAndLeavesTheCallScreenOnlyWhenOnIt) {
    for (const QString &from : {QStringLiteral("/call"), QStringLiteral("/settings")}) {
        auto *dialog = showDialog();
        path = from;
        dialog->declineButton()->click();
        EXPECT_TRUE(closes(dialog)) << from.toStdString();
        EXPECT_TRUE(settleIn(Phase::idle)) << from.toStdString();
        // Declining leaves "/call" for "/chats" but does not navigate away from any other page.
        EXPECT_EQ(path, from == u"/call" ? QStringLiteral("/chats") : from);
    }
}

TEST_F(IncomingCallDialogTest, ClosesWhenTheCallEndsElsewhereAndAHostDismissWithoutDialogDoesNothing) {
    // With no dialog shown, the host's dismiss must do nothing.
    host->dismissIncomingCallDialog();  // nothing shown: nothing happens
    auto *dialog = showDialog();
    engine->add(VoipEvents::CallEnded{false, false});
    EXPECT_TRUE(closes(dialog));
}

// The agent cancels while it rings and calls straight back: the first dialog goes at once,
// and the call-back's own dialog answers its call.
TEST_F(IncomingCallDialogTest, ACancelledCallsDialogClosesAtOnceAndTheCallBacksDialogAnswers) {
    // The delay is set before build(), so the rebuilt engine uses it. At 30 s it outlasts every 5
    // s wait below, so the dialogs react to the events the test sends.
    reconcileDelay = 30s;
    build();
    auto *first = showDialog();
    // The end names call c-1, so it is tied to the first dialog's call.
    engine->add(VoipEvents::CallEnded{false, false, QStringLiteral("c-1")});
    EXPECT_TRUE(closes(first));
    engine->add(VoipEvents::IncomingCall{calls_test::callRecord("c-2")});
    ASSERT_TRUE(
        waitUntil([&] { return phase() == Phase::ringing && engine->state().callState.call()->uuid == "c-2"; }));
    host->showIncomingCallDialog(*engine->state().callState.call());
    auto *second = host->dialog();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    second->acceptButton()->click();
    EXPECT_TRUE(waitUntil([&] { return phase() == Phase::inCall; }, 5s));
    // The accept on the second dialog must answer c-2, not the cancelled c-1.
    EXPECT_EQ(calls->state().ongoingCall->uuid, QStringLiteral("c-2"));
}

}  // namespace
