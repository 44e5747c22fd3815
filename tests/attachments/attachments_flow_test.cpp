// Files in a conversation against the fake backend and the fake real-time server: the
// caption screen between choosing and sending, the upload, and each attachment's viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

#include "chat_fixture.h"
#include "data/downloads/media_downloader.h"
#include "localization/translations.h"
#include "platform/clipboard/clipboard_files.h"
#include "screens/conversation/conversation_screen.h"
#include "themes/theme_manager.h"
#include "ui/attachments/attachment_size_limit.h"
#include "ui/attachments/caption_file_preview.h"
#include "ui/attachments/media_caption_screen.h"
#include "ui/common/snack_bar_host.h"
#include "ui/media_viewers/image_preview.h"
#include "ui/media_viewers/unified_file_viewer.h"
#include "ui/media_viewers/video_preview.h"
#include "ui/media_viewers/zoomable_image_view.h"

namespace {

using namespace chat_test;

void screenshot(QWidget *widget, const QString &name) {
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        widget->grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }
}

// A cell standing in for the voice-note player.
class FakeVoiceCell : public AttachmentCell {
public:
    bool click(const QPoint &, const QRect &, const GetChatMessagesItemMedia &, const GetChatMessagesItem &,
               int) const override {
        ++clicks;
        return true;
    }
    mutable int clicks = 0;
};

class AttachmentsFlowTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        FallbackTranslations::preload();
        ASSERT_TRUE(files.isValid() && cache.isValid() && saves.isValid());
        downloader = std::make_unique<MediaDownloader>(cache.path());
        conversation = addConversation(QStringLiteral("Support"));
        activate();
        select(conversation);

        QImage photo(1600, 1000, QImage::Format_RGB32);
        photo.fill(QColor(40, 110, 170));
        for (int x = 0; x < photo.width(); x += 100) {
            for (int y = 0; y < photo.height(); ++y) {
                photo.setPixelColor(x, y, Qt::white);
            }
        }
        ASSERT_TRUE(photo.save(path(QStringLiteral("harbour.png"))));
        write(QStringLiteral("clip.webm"), QByteArray(3000, 'v'));
        write(QStringLiteral("voice.m4a"), QByteArray(2000, 'a'));
        write(QStringLiteral("report.pdf"), "%PDF-1.4\n" + QByteArray(5000, 'p'));
        write(QStringLiteral("archive.zip"), "PK\x03\x04" + QByteArray(100, 'z'));
    }

    void TearDown() override {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget)) {
                widget->close();
            }
        }
        screen.reset();
        ChatTest::TearDown();
    }

    QString path(const QString &name) const { return files.path() + u'/' + name; }
    void write(const QString &name, const QByteArray &bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The screen on a window of its own, or inside `window` as the conversations pane holds it.
    void openScreen(QWidget *window = nullptr) {
        ConversationServices services;
        services.chat = cubit.get();
        services.clientId = [this]() -> std::optional<qint64> { return clientId; };
        services.logger = &LoggerRepository::instance();
        services.media.downloader = downloader.get();
        services.maxAttachmentBytes = attachmentLimit;
        services.media.downloadsFolder = [this] { return saves.path(); };
        services.opener.openUrl = [this](const QUrl &url) {
            opened << url.toLocalFile();
            if (desktop == Desktop::throwsOnOpen) {
                throw std::runtime_error("the launcher crashed");
            }
            return desktop == Desktop::opensFiles;
        };
        services.opener.showInFileManager = [this](QString where) -> QCoro::Task<bool> {
            revealed << where;
            co_return folderShows;
        };
        screen = std::make_unique<ConversationScreen>(services, 0, window);
        screen->resize(1000, 720);
        screen->show();
        QTest::qWait(100);
    }

    MediaCaptionScreen *captionScreen() const { return screen ? screen->findChild<MediaCaptionScreen *>() : nullptr; }

    // Chooses the files, captions them and sends; returns the server's message.
    GetChatMessagesItem sendThroughCaptionScreen(const QStringList &names, const QString &caption) {
        QStringList paths;
        for (const QString &name : names) {
            paths << path(name);
        }
        screen->handleFiles(paths);
        EXPECT_TRUE(waitUntil([&] { return captionScreen() != nullptr; }));
        MediaCaptionScreen *review = captionScreen();
        if (!review) {
            return {};
        }
        QTest::keyClicks(review->captionField(), caption);
        QTest::mouseClick(review->sendButton(), Qt::LeftButton);
        std::optional<GetChatMessagesItem> sent;
        EXPECT_TRUE(waitUntil([&] {
            for (const GetChatMessagesItem &message : cubit->state().selectedConversationMessages.toList()) {
                if (message->id.number() && message->media && !message->media->isEmpty()) {
                    sent = message;
                }
            }
            return sent.has_value();
        }));
        return sent.value_or(GetChatMessagesItem());
    }

    // An agent's message carrying the given attachments, as the channel delivers it.
    GetChatMessagesItem agentSendsMedia(const QJsonArray &media) {
        const qint64 id = backend.addAgentMessage(conversation, agentId, QString());
        QJsonObject event = backend.store().messageJson(backend.store().messages.value(id));
        event.insert(QStringLiteral("media"), media);
        event.insert(QStringLiteral("messageType"), QStringLiteral("media"));
        event.insert(QStringLiteral("messageId"), id);
        event.insert(QStringLiteral("messagesStatus"), QJsonArray());
        publish(conversation, QStringLiteral("message_sent"), event);
        EXPECT_TRUE(waitUntil([&] { return threadHas(id); }));
        return live(MessageId::fromNumber(id));
    }

    GetChatMessagesItem live(const MessageId &id) const {
        return cubit->state().selectedConversationMessages.findById(id).value_or(GetChatMessagesItem());
    }
    GetChatMessagesItemMedia liveMedia(const GetChatMessagesItem &message, int index) const {
        return live(message->id)->media->at(index);
    }

    static QJsonObject documentMedia(const QString &name, const QString &url) {
        return {{QStringLiteral("name"), name},
                {QStringLiteral("size"), 10},
                {QStringLiteral("type"), QStringLiteral("document")},
                {QStringLiteral("fileUrl"), url},
                {QStringLiteral("url"), url},
                {QStringLiteral("mimeType"), QStringLiteral("text/plain")},
                {QStringLiteral("uploadName"), name}};
    }

    template <typename T>
    T *openViewer(const GetChatMessagesItem &message, int index) {
        QWidget *opened = nullptr;
        QObject::connect(
            screen->fileViewer(), &UnifiedFileViewer::viewerOpened, screen.get(),
            [&opened](QWidget *viewer) { opened = viewer; }, Qt::SingleShotConnection);
        screen->fileViewer()->click(QPoint(), QRect(), message->media->at(index), message, index);
        return qobject_cast<T *>(opened);
    }

    QTemporaryDir files;
    QTemporaryDir cache;
    QTemporaryDir saves;
    std::unique_ptr<MediaDownloader> downloader;
    qint64 attachmentLimit = AttachmentSizeLimit::kDefaultBytes;
    qint64 conversation = 0;
    std::unique_ptr<ConversationScreen> screen;
    QStringList opened;
    QStringList revealed;
    // What the desktop does with a file handed to it, and whether it can show a folder.
    enum class Desktop { opensFiles, hasNoApplication, throwsOnOpen };
    Desktop desktop = Desktop::opensFiles;
    bool folderShows = true;
};

TEST_F(AttachmentsFlowTest, filesOfEachKindAreReviewedCaptionedAndSentTogether) {
    openScreen();
    screen->handleFiles({path(QStringLiteral("harbour.png")), path(QStringLiteral("clip.webm")),
                         path(QStringLiteral("voice.m4a")), path(QStringLiteral("report.pdf")),
                         path(QStringLiteral("archive.zip"))});
    ASSERT_TRUE(waitUntil([&] { return captionScreen() != nullptr; }));
    MediaCaptionScreen *review = captionScreen();
    EXPECT_EQ(review->title(), QStringLiteral("1 / 5"));
    EXPECT_EQ(review->preview()->kind(), CaptionFilePreview::Kind::image);
    ASSERT_TRUE(waitUntil([&] { return review->preview()->imageView()->hasImage(); }));
    QTest::keyClicks(review->captionField(), QStringLiteral("  The harbour, a clip and the report  "));
    QTest::qWait(100);
    screenshot(review->window(), QStringLiteral("caption_screen"));

    const QList<CaptionFilePreview::Kind> kinds{CaptionFilePreview::Kind::video, CaptionFilePreview::Kind::audio,
                                                CaptionFilePreview::Kind::other, CaptionFilePreview::Kind::other};
    for (int i = 1; i < 5; ++i) {
        review->showFile(i);
        EXPECT_EQ(review->preview()->kind(), kinds[i - 1]) << i;
    }
    review->removeFile(4);  // the archive goes; the report is shown
    EXPECT_EQ(review->title(), QStringLiteral("4 / 4"));
    QTest::mouseClick(review->sendButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/sendChatMessage")) == 1; }));
    const LoggedRequest request = backend.requestsTo(QStringLiteral("/sendChatMessage")).first();
    QStringList names;
    QStringList types;
    for (const FormPart &part : request.formFiles()) {
        names << part.fileName.value_or(QString());
        types << QString::fromUtf8(part.contentType);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("harbour.png"), QStringLiteral("clip.webm"),
                                  QStringLiteral("voice.m4a"), QStringLiteral("report.pdf")}));
    EXPECT_EQ(types, (QStringList{QStringLiteral("image/png"), QStringLiteral("video/webm"),
                                  QStringLiteral("audio/mp4"), QStringLiteral("application/pdf")}));
    EXPECT_TRUE(request.formFields().contains(
        {QStringLiteral("caption"), QStringLiteral("The harbour, a clip and the report")}));
    EXPECT_FALSE(captionScreen() && captionScreen()->isVisible());

    // The server's message replaces the one shown at once, with its attachments' kinds.
    ASSERT_TRUE(waitUntil([&] {
        const QList<GetChatMessagesItem> thread = cubit->state().selectedConversationMessages.toList();
        return !thread.isEmpty() && thread.last()->id.number() && thread.last()->media &&
               thread.last()->media->size() == 4;
    }));
    QStringList stored;
    for (const GetChatMessagesItemMedia &media : *cubit->state().selectedConversationMessages.toList().last()->media) {
        stored << media.type;
    }
    EXPECT_EQ(stored, (QStringList{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("audio"),
                                   QStringLiteral("document")}));
}

// As in the composer: Enter sends, Shift+Enter breaks the line, and every line stays in view.
TEST_F(AttachmentsFlowTest, enterSendsTheCaptionAndShiftEnterBreaksItsLineInView) {
    openScreen();
    screen->handleFiles({path(QStringLiteral("harbour.png"))});
    ASSERT_TRUE(waitUntil([&] { return captionScreen() != nullptr; }));
    QPlainTextEdit *field = captionScreen()->captionField();
    QTest::keyClicks(field, QStringLiteral("The harbour"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("at noon"));
    EXPECT_EQ(captionScreen()->caption(), QStringLiteral("The harbour\nat noon"));
    QTest::qWait(50);  // the field grows on the next layout pass
    QTextCursor first(field->document());
    QTextCursor last(field->document());
    last.movePosition(QTextCursor::End);
    EXPECT_GE(field->cursorRect(first).top(), 0) << "the first line is in view";
    EXPECT_LE(field->cursorRect(last).bottom(), field->viewport()->height()) << "so is the last, whole";
    EXPECT_EQ(field->verticalScrollBar()->value(), 0);
    EXPECT_EQ(backend.countOf(QStringLiteral("/sendChatMessage")), 0);

    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/sendChatMessage")) == 1; }));
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/sendChatMessage"))
                    .first()
                    .formFields()
                    .contains({QStringLiteral("caption"), QStringLiteral("The harbour\nat noon")}));
}

// Saves the caption screen with a two-line caption in both themes, for a look by eye.
TEST_F(AttachmentsFlowTest, rendersATwoLineCaptionInBothThemes) {
    openScreen();
    for (const bool dark : {false, true}) {
        ThemeManager::instance().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::instance().apply();
        screen->handleFiles({path(QStringLiteral("harbour.png")), path(QStringLiteral("report.pdf"))});
        ASSERT_TRUE(waitUntil([&] { return captionScreen() != nullptr; }));
        MediaCaptionScreen *review = captionScreen();
        ASSERT_TRUE(waitUntil([&] { return review->preview()->imageView()->hasImage(); }));
        QTest::keyClicks(review->captionField(), QStringLiteral("The harbour at noon, seen from the old pier"));
        QTest::keyClick(review->captionField(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(review->captionField(), QStringLiteral("and the report"));
        QTest::qWait(100);
        screenshot(review->window(),
                   dark ? QStringLiteral("caption_screen_dark") : QStringLiteral("caption_screen_light"));
        review->closeScreen();
        ASSERT_TRUE(waitUntil([&] { return captionScreen() == nullptr; }));
    }
    ThemeManager::instance().setThemeMode(ThemeMode::light);
    ThemeManager::instance().apply();
}

TEST_F(AttachmentsFlowTest, closingTheCaptionScreenSendsNothing) {
    openScreen();
    screen->handleFiles({path(QStringLiteral("harbour.png")), path(QStringLiteral("report.pdf"))});
    ASSERT_TRUE(waitUntil([&] { return captionScreen() != nullptr; }));
    QTest::mouseClick(captionScreen()->closeButton(), Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_EQ(backend.countOf(QStringLiteral("/sendChatMessage")), 0);
    EXPECT_TRUE(cubit->state().selectedConversationMessages.toList().isEmpty());
}

// The service would refuse the upload only after the whole body went out; the user is
// told at once which file is too large and what the limit is.
TEST_F(AttachmentsFlowTest, filesOverTheSizeLimitAreRefusedBeforeUploadingWithTheLimitNamed) {
    attachmentLimit = 4096;  // report.pdf has 5009 bytes, voice.m4a 2000, clip.webm 3000
    openScreen();
    SnackBarHost *host = SnackBarHost::of(screen.get());
    QStringList told;
    QObject::connect(host, &SnackBarHost::snackBarShown, screen.get(), [&](const QString &text) { told << text; });

    screen->handleFiles({path(QStringLiteral("report.pdf")), path(QStringLiteral("voice.m4a"))});
    ASSERT_TRUE(waitUntil([&] { return captionScreen() != nullptr; }));
    EXPECT_EQ(captionScreen()->title(), QStringLiteral("1 / 1")) << "only the file within the limit is reviewed";
    EXPECT_EQ(captionScreen()->files().first().name, QStringLiteral("voice.m4a"));
    EXPECT_EQ(
        told,
        QStringList{QStringLiteral("\"report.pdf\" is too large to send (4.9 KB). Files up to 4.0 KB can be sent.")});
    QTest::mouseClick(captionScreen()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return captionScreen() == nullptr; }));
    host->clearSnackBars();
    told.clear();

    // Each fits, both together do not: nothing is uploaded.
    screen->handleFiles({path(QStringLiteral("voice.m4a")), path(QStringLiteral("clip.webm"))});
    ASSERT_TRUE(waitUntil([&] { return captionScreen() != nullptr; }));
    QTest::mouseClick(captionScreen()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList{QStringLiteral("These files are too large to send together (4.9 KB). Up to 4.0 KB "
                                               "can be sent in one message.")});
    host->clearSnackBars();
    told.clear();

    // A file alone over the limit opens no review at all.
    screen->handleFiles({path(QStringLiteral("report.pdf"))});
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    QTest::qWait(100);
    EXPECT_EQ(captionScreen(), nullptr);
    EXPECT_EQ(backend.countOf(QStringLiteral("/sendChatMessage")), 0);
    EXPECT_TRUE(cubit->state().selectedConversationMessages.toList().isEmpty());
}

TEST_F(AttachmentsFlowTest, aPastedFileGoesOnceSentOrGivenUpAndTheUsersOwnFilesStay) {
    QTemporaryDir pastedFolder;
    ClipboardFiles::setTemporaryDirectoryForTesting(pastedFolder.path());
    const auto restore = qScopeGuard([] { ClipboardFiles::setTemporaryDirectoryForTesting({}); });
    openScreen();
    auto shownCaptionScreen = [&]() -> MediaCaptionScreen * {
        for (MediaCaptionScreen *review : screen->findChildren<MediaCaptionScreen *>()) {
            if (review->isVisible()) {
                return review;
            }
        }
        return nullptr;
    };
    for (const bool send : {false, true}) {
        SCOPED_TRACE(send ? "sent" : "closed");
        const QString pasted = pastedFolder.filePath(QStringLiteral("clipboard-1.png"));
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("harbour.png")), pasted));
        screen->handleFiles({pasted, path(QStringLiteral("report.pdf"))});
        ASSERT_TRUE(waitUntil([&] { return shownCaptionScreen() != nullptr; }));
        MediaCaptionScreen *review = shownCaptionScreen();
        QTest::mouseClick(send ? review->sendButton() : review->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(pasted); }));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("report.pdf"))));
    }
    EXPECT_EQ(backend.countOf(QStringLiteral("/sendChatMessage")), 1);
}

TEST_F(AttachmentsFlowTest, chosenFilesAreSentAsAReplyToTheMessageBeingAnswered) {
    const qint64 asked = agentSends(conversation, QStringLiteral("Can you send the report?"));
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return threadHas(asked); }));
    screen->startReply(live(MessageId::fromNumber(asked)));
    // A drop, a paste or the picker hands the files over here.
    screen->handleFiles({path(QStringLiteral("report.pdf")), path(QStringLiteral("harbour.png"))});
    ASSERT_TRUE(waitUntil([&] { return captionScreen() != nullptr; }));
    EXPECT_EQ(captionScreen()->title(), QStringLiteral("1 / 2"));
    QTest::mouseClick(captionScreen()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/sendChatMessage")) == 1; }));
    const LoggedRequest request = backend.requestsTo(QStringLiteral("/sendChatMessage")).first();
    EXPECT_EQ(request.formFiles().size(), 2);
    EXPECT_TRUE(request.formFields().contains({QStringLiteral("replyToMessageId"), QString::number(asked)}));
    bool hasCaption = false;
    for (const auto &[key, value] : request.formFields()) {
        hasCaption = hasCaption || key == u"caption";
    }
    EXPECT_FALSE(hasCaption) << "an empty caption is not sent";
}

TEST_F(AttachmentsFlowTest, eachAttachmentOpensInTheViewerOfItsKind) {
    openScreen();
    const GetChatMessagesItem message =
        sendThroughCaptionScreen({QStringLiteral("harbour.png"), QStringLiteral("clip.webm"),
                                  QStringLiteral("voice.m4a"), QStringLiteral("report.pdf")},
                                 QStringLiteral("all of them"));
    ASSERT_TRUE(message->media && message->media->size() == 4);

    // Image: the full-screen zoomable viewer of the downloaded picture; it can be saved.
    ImagePreview *image = openViewer<ImagePreview>(message, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(waitUntil([&] { return image->view()->isFullyLoaded(); }));
    EXPECT_EQ(image->view()->imageSize(), QSize(1600, 1000));
    ASSERT_NE(image->saveButton(), nullptr);
    QTest::mouseClick(image->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !QDir(saves.path()).entryList({QStringLiteral("*.jpg")}).isEmpty(); }));
    const QString saved = saves.path() + u'/' + QDir(saves.path()).entryList({QStringLiteral("*.jpg")}).first();
    ASSERT_TRUE(waitUntil([&] { return SnackBarHost::of(image)->currentSnackBar() != nullptr; }));
    EXPECT_EQ(SnackBarHost::of(image)->currentSnackBar()->text(), QStringLiteral("Saved to ") + saved);
    image->view()->zoomBy(2.0, QPointF(300, 200));
    QTest::qWait(50);
    screenshot(image, QStringLiteral("image_viewer"));
    image->close();

    // Video: downloaded once into its cache file, played from there.
    const QString upload = message->media->at(1).uploadName;
    VideoPreview *video = openViewer<VideoPreview>(message, 1);
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !video->cachedPath().isEmpty(); }));
    EXPECT_TRUE(QFileInfo(video->cachedPath()).fileName().startsWith(QStringLiteral("video_cache_")));
    EXPECT_TRUE(video->cachedPath().endsWith(QStringLiteral(".webm")));
    EXPECT_EQ(video->playingSource(), QUrl::fromLocalFile(video->cachedPath()));
    video->close();
    VideoPreview *again = openViewer<VideoPreview>(message, 1);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !again->cachedPath().isEmpty(); }));
    EXPECT_EQ(backend.fileRequestCount(upload), 1) << "the second opening plays the cached file";
    again->close();

    // Audio without a voice-note player: the document card; with one, the player's.
    screen->fileViewer()->setVoiceNoteCell(nullptr);
    screen->fileViewer()->click(QPoint(), QRect(), message->media->at(2), message, 2);
    ASSERT_TRUE(waitUntil([&] { return liveMedia(message, 2).downloadedFilePath.has_value(); }));
    FakeVoiceCell voice;
    screen->fileViewer()->setVoiceNoteCell(&voice);
    screen->fileViewer()->click(QPoint(), QRect(), message->media->at(2), message, 2);
    EXPECT_EQ(voice.clicks, 1);
    screen->fileViewer()->setVoiceNoteCell(nullptr);

    // Document: downloaded once into the private folder, then opened by the desktop.
    await(screen->fileViewer()->downloadDocument(live(message->id), 3));
    const GetChatMessagesItemMedia document = liveMedia(message, 3);
    ASSERT_TRUE(document.downloadedFilePath.has_value());
    EXPECT_TRUE(document.downloadedFilePath->startsWith(cache.path()));
    EXPECT_FALSE(document.isLoadingDownloadedFilePath);
    screen->fileViewer()->click(QPoint(), QRect(), document, live(message->id), 3);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{*document.downloadedFilePath});
    QTest::qWait(300);
    screenshot(screen.get(), QStringLiteral("conversation_attachments"));
}

// The video viewer deletes itself when closed; a download it started goes on without it.
// (A read of the deleted viewer shows only under the address sanitizer.)
TEST_F(AttachmentsFlowTest, aVideoViewerClosedWhileItsDownloadWaitsIsLeftAlone) {
    openScreen();
    const GetChatMessagesItem message =
        sendThroughCaptionScreen({QStringLiteral("clip.webm")}, QStringLiteral("slow video"));
    ASSERT_TRUE(message->media && message->media->size() == 1);
    const QString upload = message->media->at(0).uploadName;
    const QString url = message->media->at(0).url.value_or(message->media->at(0).fileUrl);
    backend.delayReplies(QUrl(url).path(QUrl::FullyEncoded), 400ms);

    QPointer<VideoPreview> video = openViewer<VideoPreview>(message, 0);
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->isLoading());
    video->close();
    ASSERT_TRUE(waitUntil([&] { return video.isNull(); }));
    // The probe ended after the viewer went and the download it leads to ran.
    ASSERT_TRUE(waitUntil([&] { return backend.fileRequestCount(upload) == 1; }));
    QTest::qWait(600);
}

TEST_F(AttachmentsFlowTest, aDesktopEntryIsShownInItsFolderAndNeverOpened) {
    openScreen();
    const QString url =
        backend.serveFile(QStringLiteral("entry"), "text/plain",
                          "[Desktop Entry]\nType=Application\nName=Invoice\nExec=sh -c 'touch /tmp/should-not-run'\n");
    const GetChatMessagesItem message = agentSendsMedia({documentMedia(QStringLiteral("invoice.desktop"), url)});
    await(screen->fileViewer()->downloadDocument(message, 0));
    ASSERT_TRUE(liveMedia(message, 0).downloadedFilePath.has_value());
    screen->fileViewer()->click(QPoint(), QRect(), liveMedia(message, 0), live(message->id), 0);
    ASSERT_TRUE(waitUntil([&] { return !revealed.isEmpty(); }));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(revealed, QStringList{*liveMedia(message, 0).downloadedFilePath});

    // Nothing can show the folder either: the user hears of it.
    folderShows = false;
    screen->fileViewer()->click(QPoint(), QRect(), liveMedia(message, 0), live(message->id), 0);
    SnackBarHost *host = SnackBarHost::of(screen.get());
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackBar() != nullptr; }));
    EXPECT_EQ(host->currentSnackBar()->text(),
              QStringLiteral("Could not open the file: its folder could not be shown either (%1)")
                  .arg(QFileInfo(*liveMedia(message, 0).downloadedFilePath).absolutePath()));
    EXPECT_EQ(host->currentSnackBar()->actionButton(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

// The desktop refuses the file (no application for it) or fails while opening it: both
// say so and offer the file's folder, and a folder that cannot be shown says so too.
TEST_F(AttachmentsFlowTest, aDocumentTheDesktopCannotOpenSaysSoAndOffersItsFolder) {
    openScreen();
    const QString url =
        backend.serveFile(QStringLiteral("manual"), "application/pdf", "%PDF-1.4\n" + QByteArray(500, 'p'));
    const GetChatMessagesItem message = agentSendsMedia({documentMedia(QStringLiteral("manual.pdf"), url)});
    await(screen->fileViewer()->downloadDocument(message, 0));
    ASSERT_TRUE(liveMedia(message, 0).downloadedFilePath.has_value());
    const QString file = *liveMedia(message, 0).downloadedFilePath;
    SnackBarHost *host = SnackBarHost::of(screen.get());
    const auto openDocument = [&] {
        host->clearSnackBars();
        screen->fileViewer()->click(QPoint(), QRect(), liveMedia(message, 0), live(message->id), 0);
        return waitUntil([&] { return host->currentSnackBar() != nullptr; });
    };

    struct Case {
        const char *name;
        Desktop desktop;
        QString reason;
    };
    const Case cases[] = {
        {"no application", Desktop::hasNoApplication,
         QStringLiteral("no application on this computer opens this kind of file")},
        {"the open throws", Desktop::throwsOnOpen, QStringLiteral("the launcher crashed")},
    };
    for (const Case &c : cases) {
        desktop = c.desktop;
        opened.clear();
        revealed.clear();
        ASSERT_TRUE(openDocument()) << c.name << ": nothing was said";
        EXPECT_EQ(opened, QStringList{file}) << c.name;
        EXPECT_EQ(host->currentSnackBar()->text(), QStringLiteral("Could not open the file: ") + c.reason) << c.name;
        QPushButton *showFolder = host->currentSnackBar()->actionButton();
        ASSERT_NE(showFolder, nullptr) << c.name;
        EXPECT_EQ(showFolder->text(), QStringLiteral("Show in folder")) << c.name;
        QTest::mouseClick(showFolder, Qt::LeftButton);
        EXPECT_EQ(revealed, QStringList{file}) << c.name;
        EXPECT_EQ(host->currentSnackBar(), nullptr) << c.name << ": the bar ends with its action";
    }

    folderShows = false;
    ASSERT_TRUE(openDocument());
    QTest::mouseClick(host->currentSnackBar()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackBar() != nullptr; })) << "a failed folder says nothing";
    EXPECT_EQ(host->currentSnackBar()->text(),
              QStringLiteral("Could not show the folder: %1").arg(QFileInfo(file).absolutePath()));
    EXPECT_EQ(host->currentSnackBar()->actionButton(), nullptr);
}

// The offer outlives the conversation it was made in: choosing another conversation
// replaces the screen, and the window's bar still says when the folder cannot be shown.
TEST_F(AttachmentsFlowTest, aFolderThatCannotBeShownSaysSoAfterItsConversationIsGone) {
    QWidget window;
    window.resize(1000, 720);
    openScreen(&window);
    window.show();
    const QString url =
        backend.serveFile(QStringLiteral("manual"), "application/pdf", "%PDF-1.4\n" + QByteArray(500, 'p'));
    const GetChatMessagesItem message = agentSendsMedia({documentMedia(QStringLiteral("manual.pdf"), url)});
    await(screen->fileViewer()->downloadDocument(message, 0));
    ASSERT_TRUE(liveMedia(message, 0).downloadedFilePath.has_value());
    const QString folder = QFileInfo(*liveMedia(message, 0).downloadedFilePath).absolutePath();
    desktop = Desktop::hasNoApplication;
    folderShows = false;
    SnackBarHost *host = SnackBarHost::of(&window);
    screen->fileViewer()->click(QPoint(), QRect(), liveMedia(message, 0), live(message->id), 0);
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackBar() != nullptr; }));
    QPushButton *showFolder = host->currentSnackBar()->actionButton();
    ASSERT_NE(showFolder, nullptr);

    screen.reset();
    QTest::mouseClick(showFolder, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackBar() != nullptr; })) << "a failed folder says nothing";
    EXPECT_EQ(host->currentSnackBar()->text(), QStringLiteral("Could not show the folder: %1").arg(folder));
}

TEST_F(AttachmentsFlowTest, aHostileDocumentNameStaysInsideThePrivateFolder) {
    openScreen();
    const QString url = backend.serveFile(QStringLiteral("hostile"), "text/plain", "contents");
    const GetChatMessagesItem message =
        agentSendsMedia({documentMedia(QStringLiteral("../../../../../tmp/planted.txt"), url)});
    await(screen->fileViewer()->downloadDocument(message, 0));
    const std::optional<QString> saved = liveMedia(message, 0).downloadedFilePath;
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(QFileInfo(*saved).absoluteFilePath().startsWith(cache.path() + QStringLiteral("/downloads/")));
    EXPECT_EQ(QFileInfo(*saved).fileName(), QStringLiteral("planted.txt"));
}

TEST_F(AttachmentsFlowTest, aDocumentThatCannotBeFetchedStopsItsSpinnerAndLeavesNoFile) {
    openScreen();
    const GetChatMessagesItem message =
        agentSendsMedia({documentMedia(QStringLiteral("gone.pdf"), backend.origin() + QStringLiteral("/files/gone"))});
    await(screen->fileViewer()->downloadDocument(message, 0));
    const GetChatMessagesItemMedia media = liveMedia(message, 0);
    EXPECT_FALSE(media.downloadedFilePath.has_value());
    EXPECT_FALSE(media.isLoadingDownloadedFilePath);
    EXPECT_TRUE(QDir(cache.path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(logLines.filter(QStringLiteral("Document download failed: ")).isEmpty());
}

}  // namespace
