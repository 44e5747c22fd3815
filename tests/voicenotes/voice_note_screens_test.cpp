// The recording pill in a window and the conversation screen's voice-note send against
// the fake backend.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "chat_fixture.h"
#include "event_loop.h"
#include "localization/translations.h"
#include "platform/voice_notes/voice_note_cache.h"
#include "platform/voice_notes/voice_note_recorder.h"
#include "platform/voice_notes/voice_note_recording.h"
#include "screens/conversation/conversation_screen.h"
#include "themes/theme_manager.h"
#include "ui/common/snack_bar_host.h"
#include "ui/voice_notes/voice_note_cell.h"
#include "ui/voice_notes/voice_note_recorder_button.h"
#include "voice_note_fixture.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Holds a VoiceNoteRecording over a live sine source, shown through a VoiceNoteRecorderButton in a
// small window. Sent paths and every recordingChanged value are collected for the assertions.
struct PillFixture {
    PillFixture() {
        // Loads the fallback strings so the snack bar's text can be compared against
        // FallbackTranslations::translate.
        FallbackTranslations::preload();
        VoiceNoteRecordingPorts ports;
        ports.microphoneInUse = [this] { return callActive; };
        ports.temporaryDirectory = [this] { return dir.path(); };
        ports.onVoiceNote = [this](QString path, std::chrono::milliseconds) -> QCoro::Task<void> {
            sent << path;
            co_return;
        };
        recording = std::make_unique<VoiceNoteRecording>(
            std::make_unique<VoiceNoteRecorder>(QStringLiteral("audiotestsrc is-live=true wave=sine")),
            std::move(ports));
        window.resize(640, 120);
        auto *layout = new QVBoxLayout(&window);
        pill = new VoiceNoteRecorderButton(*recording, &window);
        layout->addWidget(pill);
        QObject::connect(pill, &VoiceNoteRecorderButton::recordingChanged, [this](bool on) { changes << on; });
        window.show();
    }
    // The tests switch the theme mode of the ThemeManager singleton, so it is put back to light
    // for whatever runs next.
    ~PillFixture() { ThemeManager::instance().setThemeMode(ThemeMode::light); }

    QTemporaryDir dir;
    bool callActive = false;
    QStringList sent;
    QList<bool> changes;
    // Declared before window, so the window and its pill child are destroyed first while the
    // recording they refer to still exists.
    std::unique_ptr<VoiceNoteRecording> recording;
    QWidget window;
    VoiceNoteRecorderButton *pill = nullptr;
};

// Saves a picture of `widget` when VELMORA_SCREENSHOT_DIR is set.
void saveShot(QWidget &widget, const QString &name) {
    // Screenshots are optional: with the variable unset nothing is written. mkpath creates any
    // missing parent directories.
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
}

}  // namespace

TEST(VoiceNoteRecorderButton, TheMicrophoneTurnsIntoThePillWithCancelAndSendAndADoubleSendSendsOnce) {
    PillFixture f;
    EXPECT_TRUE(f.pill->microphoneButton()->isVisible());
    EXPECT_FALSE(f.pill->indicator()->isVisible());
    QTest::mouseClick(f.pill->microphoneButton(), Qt::LeftButton);
    // A double click on the microphone must start one recording, shown by exactly one file in the
    // directory.
    QTest::mouseClick(f.pill->microphoneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.recording->isRecording(); }));
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(f.pill->microphoneButton()->isVisible());
    EXPECT_TRUE(f.pill->indicator()->isVisible());
    EXPECT_TRUE(f.pill->cancelButton()->isVisible());
    EXPECT_TRUE(f.pill->sendButton()->isVisible());
    EXPECT_EQ(f.pill->indicator()->objectName(), QStringLiteral("recording-indicator"));
    // Waits up to 3 s for the running time to reach 00:01, proving the indicator is fed by ticks.
    ASSERT_TRUE(waitUntil([&] { return f.pill->indicator()->elapsedText() == QStringLiteral("00:01"); }, 3s));
    for (bool dark : {false, true}) {
        ThemeManager::instance().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        // Lets the theme change repaint the window before it is grabbed.
        QCoreApplication::processEvents();
        saveShot(f.window, dark ? QStringLiteral("voice_note_pill_dark") : QStringLiteral("voice_note_pill_light"));
    }

    QTest::mouseClick(f.pill->sendButton(), Qt::LeftButton);
    QTest::mouseClick(f.pill->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return !f.recording->isRecording() && f.recording->phase() == VoiceNoteRecording::Phase::idle; }));
    // Gives a stray second send time to arrive before the count is checked.
    spin(100ms);
    EXPECT_EQ(f.sent.size(), 1);
    EXPECT_TRUE(f.pill->microphoneButton()->isVisible());
    // Exactly one on and one off, with no repeat from the double clicks.
    EXPECT_EQ(f.changes, (QList<bool>{true, false}));
}

TEST(VoiceNoteRecorderButton, ARecordingRefusedDuringACallIsExplainedInASnackBar) {
    PillFixture f;
    f.callActive = true;
    QTest::mouseClick(f.pill->microphoneButton(), Qt::LeftButton);
    // The host is found from the window, so the refusal must surface there without being raised by
    // the test.
    SnackBarHost *host = SnackBarHost::of(&f.window);
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackBar() != nullptr; }));
    EXPECT_EQ(host->currentSnackBar()->text(),
              FallbackTranslations::translate(QStringLiteral("endCallBeforeVoiceNote")));
    EXPECT_FALSE(f.recording->isRecording());
    // A refused start never shows the pill, so recordingChanged is not emitted.
    EXPECT_TRUE(f.changes.isEmpty());
}

TEST(VoiceNoteRecorderButton, ThePillIsAtMostTheWindowLessItsButtonsButNeverNarrowerThan140) {
    struct Case {
        const char *name;
        int window;
        int widest;
    };
    // From these cases, a 1000 px window gives 1000 − 168 = 832 px. Results below 140 are raised
    // to 140 unless the window itself is narrower (100 gives 100), and width 0 gives 240.
    const Case cases[] = {{"a wide window", 1000, 832},
                          {"a narrow window", 200, 140},
                          {"a window narrower than 140", 100, 100},
                          {"no window width", 0, 240}};
    for (const Case &c : cases) {
        EXPECT_EQ(VoiceNoteRecordingIndicator::maxWidthFor(c.window), c.widest) << c.name;
    }
}

TEST(VoiceNoteCellPicture, ThePlayedPartOfTheWaveformTakesTheAccentInBothThemes) {
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    QTemporaryDir cacheDir;
    // The cache's directory provider points at a temporary directory that lives for the whole
    // test.
    VoiceNoteCache cache({}, [&] { return cacheDir.path(); });
    VoiceNoteCell cell(cache);
    cell.setPlayerFactory(voice_note_test::silentPlayers());
    GetChatMessagesItemMedia media;
    media.type = QStringLiteral("audio");
    media.localPath = voice_note_test::recordedNote();
    const GetChatMessagesItem message = GetChatMessagesItem().with([&](GetChatMessagesItemFields &m) {
        m.id = MessageId::fromNumber(7);
        m.media = QList<GetChatMessagesItemMedia>{media};
    });
    VoiceNoteBubble *bubble = cell.bubbleFor(media, message, 0);
    // The seek is made only once the bubble reports a duration.
    ASSERT_TRUE(waitUntil([&] { return bubble->duration() > 0ms; }));
    // 40% played, so a point at 10% of the waveform lies in the played part and one at 90% does
    // not.
    bubble->seekToFraction(0.4);
    for (bool dark : {false, true}) {
        ThemeManager::instance().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        const AppTheme &theme = currentTheme();
        QImage image(330, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(theme.scaffoldBackground);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // An own bubble and an agent's bubble, each with a note inside.
        const QColor own = theme.colorScheme.primary.lighter(dark ? 60 : 185);
        const QColor other = dark ? QColor(50, 50, 56) : QColor(240, 240, 244);
        painter.setPen(Qt::NoPen);
        painter.setBrush(own);
        painter.drawRoundedRect(QRectF(10, 10, 310, 88), 16, 16);
        painter.setBrush(other);
        painter.drawRoundedRect(QRectF(10, 106, 310, 88), 16, 16);
        const QColor text = dark ? Qt::white : Qt::black;
        // The note rectangles sit 12 px in and 8 px down from their bubbles.
        const QRect mine(22, 18, 286, VoiceNoteCell::kHeight);
        const QRect theirs(22, 114, 286, VoiceNoteCell::kHeight);
        cell.paint(painter, mine, media, message, 0, true, text);
        cell.paint(painter, theirs, media, message, 0, false, text);
        painter.end();

        struct Case {
            const char *name;
            QRect cell;
            QColor accent;
        };
        for (const Case &c :
             {Case{"own", mine, theme.colorScheme.primary}, Case{"agent's", theirs, theme.colorScheme.secondary}}) {
            const QRectF wave = VoiceNoteCell::waveformRect(c.cell);
            const int y = int(wave.center().y());
            // Sampled on the waveform's vertical centre, where the bars are drawn.
            EXPECT_EQ(image.pixelColor(int(wave.left() + wave.width() * 0.1), y).rgb(), c.accent.rgb())
                << c.name << (dark ? " dark" : " light");
            EXPECT_NE(image.pixelColor(int(wave.left() + wave.width() * 0.9), y).rgb(), c.accent.rgb())
                << c.name << (dark ? " dark" : " light");
        }
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(QDir(dir).filePath(dark ? QStringLiteral("voice_note_cell_dark.png")
                                               : QStringLiteral("voice_note_cell_light.png")));
        }
    }
    // Restores the light theme left dark by the loop.
    ThemeManager::instance().setThemeMode(ThemeMode::light);
}

namespace {

// Opens a conversation named Support, selects it, and shows a ConversationScreen wired to the
// fixture's chat cubit and logger.
class VoiceNoteSendTest : public chat_test::ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        conversation = addConversation(QStringLiteral("Support"));
        activate();
        select(conversation);
        ConversationServices services;
        services.chat = cubit.get();
        // clientId is read at call time, not copied into the screen.
        services.clientId = [this]() -> std::optional<qint64> { return clientId; };
        services.logger = &LoggerRepository::instance();
        screen = std::make_unique<ConversationScreen>(services);
        screen->resize(800, 600);
        screen->show();
    }
    void TearDown() override {
        // The screen holds the raw cubit pointer, so it must go before the base fixture tears the
        // cubit down.
        screen.reset();
        ChatTest::TearDown();
    }

    qint64 conversation = 0;
    std::unique_ptr<ConversationScreen> screen;
};

TEST_F(VoiceNoteSendTest, ARecordedNoteIsUploadedAsAFileOfTheOpenConversation) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("voice_note_1700000000000.m4a"));
    // A copy named like a recorder file, so the upload's file part and the log line can be matched
    // by that name.
    ASSERT_TRUE(QFile::copy(voice_note_test::recordedNote(), path));
    await(screen->handleVoiceNote(path, 1400ms));
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/sendChatMessage")) == 1; }));
    const LoggedRequest request = backend.requestsTo(QStringLiteral("/sendChatMessage")).first();
    bool hasFile = false;
    // Scans every form part, because the file part's position in the request is not fixed.
    for (const FormPart &part : request.form) {
        hasFile = hasFile || part.fileName == QStringLiteral("voice_note_1700000000000.m4a");
    }
    EXPECT_TRUE(hasFile) << "no file part named after the recording";
    EXPECT_FALSE(
        logLines.filter(QStringLiteral("Sending voice note: voice_note_1700000000000.m4a (1400 ms)")).isEmpty());
}

// The recorder tells the user "failedToSendVoiceNote" when the send throws; the general
// error of a failed send is not shown on top of it.
TEST_F(VoiceNoteSendTest, AnUploadTheBackendRefusesReachesTheRecorderAsAFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("voice_note_1700000000001.m4a"));
    ASSERT_TRUE(QFile::copy(voice_note_test::recordedNote(), path));
    // The backend answers the send with a 500, which must reach the caller as an exception.
    backend.scriptReply(QStringLiteral("/sendChatMessage"), FakeReply::error(500, QStringLiteral("down")));
    EXPECT_ANY_THROW(await(screen->handleVoiceNote(path, 1400ms)));
    EXPECT_EQ(backend.countOf(QStringLiteral("/sendChatMessage")), 1);
    // Only the recorder's own notice is shown to the user, so no general notification may appear.
    EXPECT_TRUE(session.notified.isEmpty());
    // The message added optimistically for the note must be gone from the thread after the
    // failure.
    EXPECT_TRUE(cubit->state().selectedConversationMessages.isEmpty()) << "the note left the thread again";
}

TEST_F(VoiceNoteSendTest, AMissingFileIsLoggedAndNothingIsSent) {
    // A path that cannot exist: handleVoiceNote returns without throwing.
    await(screen->handleVoiceNote(QStringLiteral("/nonexistent/voice_note_1.m4a"), 900ms));
    // Gives a wrongly queued request time to reach the backend before the count is checked.
    spin(200ms);
    EXPECT_EQ(backend.countOf(QStringLiteral("/sendChatMessage")), 0);
    EXPECT_FALSE(logLines.filter(QStringLiteral("Voice note file missing at /nonexistent/voice_note_1.m4a")).isEmpty());
}

}  // namespace
