// The small rules of attachments: kinds by MIME type, sizes, video cache names, which
// downloaded files are never opened, and the caption screen's paging and removal.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "blocs/chat/resolve_file_type.h"
#include "data/downloads/video_cache_name.h"
#include "event_loop.h"
#include "ui/attachments/caption_file_preview.h"
#include "ui/attachments/media_caption_screen.h"
#include "ui/media_viewers/document_opener.h"
#include "ui/media_viewers/unified_file_viewer.h"

namespace {

struct KindCase {
    const char *name;
    QString mimeType;
    QString kind;
};

class FileKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKind, followsTheMimeType) {
    EXPECT_EQ(resolveFileType(GetParam().mimeType), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Attachments, FileKind,
    ::testing::Values(
        KindCase{"png", QStringLiteral("image/png"), QStringLiteral("image")},
        KindCase{"svg", QStringLiteral("image/svg+xml"), QStringLiteral("image")},
        KindCase{"mp4", QStringLiteral("video/mp4"), QStringLiteral("video")},
        KindCase{"m4a", QStringLiteral("audio/mp4"), QStringLiteral("audio")},
        KindCase{"pdf", QStringLiteral("application/pdf"), QStringLiteral("document")},
        KindCase{"docx", QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
                 QStringLiteral("document")},
        KindCase{"plain_text", QStringLiteral("text/plain"), QStringLiteral("document")},
        KindCase{"upper_case_pdf", QStringLiteral("APPLICATION/PDF"), QStringLiteral("other")},
        KindCase{"zip", QStringLiteral("application/zip"), QStringLiteral("other")},
        KindCase{"csv", QStringLiteral("text/csv"), QStringLiteral("other")},
        KindCase{"octet_stream", QStringLiteral("application/octet-stream"), QStringLiteral("other")}),
    [](const ::testing::TestParamInfo<KindCase> &param) { return std::string(param.param.name); });

TEST(FileSize, usesBytesThenOneDecimalKilobytesAndMegabytes) {
    EXPECT_EQ(formatFileSize(0), QStringLiteral("0 B"));
    EXPECT_EQ(formatFileSize(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatFileSize(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(formatFileSize(1048575), QStringLiteral("1024.0 KB"));
    EXPECT_EQ(formatFileSize(1048576), QStringLiteral("1.0 MB"));
    EXPECT_EQ(formatFileSize(5LL * 1024 * 1024 * 1024), QStringLiteral("5120.0 MB"));
}

struct CacheCase {
    const char *name;
    QString contentType;
    QString url;
    QString extension;
};

class VideoCacheExtension : public ::testing::TestWithParam<CacheCase> {};

TEST_P(VideoCacheExtension, comesFromTheContentTypeElseThePath) {
    EXPECT_EQ(VideoCacheName::extensionFor(GetParam().contentType, GetParam().url), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(
    Attachments, VideoCacheExtension,
    ::testing::Values(
        CacheCase{"quicktime_with_charset", QStringLiteral("video/quicktime; charset=binary"),
                  QStringLiteral("https://h/v"), QStringLiteral(".mov")},
        CacheCase{"webm", QStringLiteral("video/webm"), QStringLiteral("https://h/v.mp4"), QStringLiteral(".webm")},
        CacheCase{"m4v_type", QStringLiteral("video/x-m4v"), QStringLiteral("https://h/v"), QStringLiteral(".mp4")},
        CacheCase{"matroska", QStringLiteral(" Video/X-Matroska "), QStringLiteral("https://h/v"),
                  QStringLiteral(".mkv")},
        CacheCase{"failed_head_capital_mov", QString(), QStringLiteral("https://h/clip.MOV"), QStringLiteral(".mov")},
        CacheCase{"failed_head_avi_path", QString(), QStringLiteral("https://h/clip.avi"), QStringLiteral(".mp4")},
        CacheCase{"unknown_type_m4v_path", QStringLiteral("application/octet-stream"),
                  QStringLiteral("https://h/a.m4v?x=1"), QStringLiteral(".m4v")},
        CacheCase{"nothing_known", QString(), QStringLiteral("https://h/stream"), QStringLiteral(".mp4")}),
    [](const ::testing::TestParamInfo<CacheCase> &param) { return std::string(param.param.name); });

TEST(VideoCacheName, isTheUrlsDigestWithTheExtension) {
    const QString name = VideoCacheName::fileName(QStringLiteral("https://h/v"), QStringLiteral("video/webm"));
    EXPECT_TRUE(name.startsWith(QStringLiteral("video_cache_")));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".webm")));
    EXPECT_EQ(name.size(), 12 + 64 + 5);
}

struct RunnableCase {
    const char *name;
    QString fileName;
    QByteArray content;
    bool executableBit;
    bool runnable;
};

class RunnableFile : public ::testing::TestWithParam<RunnableCase> {};

TEST_P(RunnableFile, isShownInItsFolderInsteadOfOpened) {
    QTemporaryDir dir;
    const QString path = dir.path() + u'/' + GetParam().fileName;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().content);
    file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    (GetParam().executableBit ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
    QStringList opened;
    QStringList shown;
    DocumentOpener opener;
    opener.openUrl = [&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    };
    opener.showInFileManager = [&](QString where) -> QCoro::Task<bool> {
        shown << where;
        co_return true;
    };
    EXPECT_EQ(DocumentOpener::isRunnable(path), GetParam().runnable);
    testing_support::await(opener.open(path));
    EXPECT_EQ(opened, GetParam().runnable ? QStringList() : QStringList{path});
    EXPECT_EQ(shown, GetParam().runnable ? QStringList{path} : QStringList());
}

// The start of a real program of this machine.
QByteArray programBytes() {
    QFile program(QStringLiteral("/bin/true"));
    return program.open(QIODevice::ReadOnly) ? program.read(4096) : QByteArray();
}

const QByteArray kDesktopEntry = "[Desktop Entry]\nType=Application\nName=Invoice\nExec=sh -c 'echo x'\n";

INSTANTIATE_TEST_SUITE_P(
    Attachments, RunnableFile,
    ::testing::Values(
        RunnableCase{"pdf", QStringLiteral("report.pdf"), "%PDF-1.4\n%\xe2\xe3\n", false, false},
        RunnableCase{"text", QStringLiteral("notes.txt"), "hello\n", false, false},
        RunnableCase{"desktop_entry", QStringLiteral("invoice.desktop"), kDesktopEntry, false, true},
        RunnableCase{"desktop_entry_named_upper", QStringLiteral("INVOICE.DESKTOP"), kDesktopEntry, false, true},
        RunnableCase{"desktop_entry_named_as_text", QStringLiteral("invoice.txt"), kDesktopEntry, false, true},
        RunnableCase{"shell_script", QStringLiteral("setup.sh"), "echo hi\n", false, true},
        RunnableCase{"script_without_extension", QStringLiteral("README"), "#!/bin/sh\necho hi\n", false, true},
        RunnableCase{"python", QStringLiteral("tool.py"), "print(1)\n", false, true},
        RunnableCase{"windows_program", QStringLiteral("setup.exe"), "MZ\x90\x00", false, true},
        RunnableCase{"app_image", QStringLiteral("App.AppImage"),
                     "\x7f"
                     "ELF",
                     false, true},
        RunnableCase{"program_named_as_pdf", QStringLiteral("report.pdf"), programBytes(), false, true},
        RunnableCase{"executable_bit", QStringLiteral("data.bin2"), "plain", true, true}),
    [](const ::testing::TestParamInfo<RunnableCase> &param) { return std::string(param.param.name); });

TEST(DocumentCard, namesTheFileAndBadgesItsExtension) {
    GetChatMessagesItemMedia media;
    media.name = QStringLiteral("Quarterly report.pdf");
    EXPECT_EQ(UnifiedFileViewer::documentName(media), QStringLiteral("Quarterly report.pdf"));
    media.localPath = QStringLiteral("/home/ada/Documents/final.docx");
    EXPECT_EQ(UnifiedFileViewer::documentName(media), QStringLiteral("final.docx"));
    EXPECT_EQ(UnifiedFileViewer::badgeText(QStringLiteral("final.docx")), QStringLiteral("DOCX"));
    EXPECT_EQ(UnifiedFileViewer::badgeText(QStringLiteral("Makefile")), QStringLiteral("FILE"));
}

class CaptionScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}) {
            ASSERT_TRUE(image.save(dir.path() + u'/' + name));
            files.append(PickedFile::fromPath(dir.path() + u'/' + name));
        }
    }
    QTemporaryDir dir;
    QList<PickedFile> files;
};

TEST_F(CaptionScreenTest, removingTheShownLastFileShowsTheNewLastAndKeepsTheCaption) {
    MediaCaptionScreen screen(files);
    screen.setCaption(QStringLiteral("  for you  "));
    screen.showFile(2);
    EXPECT_EQ(screen.title(), QStringLiteral("3 / 3"));
    screen.removeFile(2);
    EXPECT_EQ(screen.shownIndex(), 1);
    EXPECT_EQ(screen.title(), QStringLiteral("2 / 2"));
    EXPECT_EQ(screen.preview()->file().name, QStringLiteral("b.png"));
    screen.showFile(7);  // out of range: ignored
    EXPECT_EQ(screen.shownIndex(), 1);
    QSignalSpy finished(&screen, &MediaCaptionScreen::finished);
    screen.send();
    ASSERT_EQ(finished.size(), 1);
    const auto result = finished.first().first().value<std::optional<MediaCaptionResult>>();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->files, (QList<PickedFile>{files[0], files[1]}));
    EXPECT_EQ(result->caption, QStringLiteral("for you"));
}

TEST_F(CaptionScreenTest, removingTheOnlyFileClosesWithNothing) {
    MediaCaptionScreen screen({files[0]});
    QSignalSpy finished(&screen, &MediaCaptionScreen::finished);
    screen.removeFile(0);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().first().value<std::optional<MediaCaptionResult>>().has_value());
    screen.send();  // ends once
    EXPECT_EQ(finished.size(), 1);
}

TEST(CaptionPreview, choosesItsFormByTheExtension) {
    EXPECT_EQ(CaptionFilePreview::kindOf(QStringLiteral("/x/photo.JPG")), CaptionFilePreview::Kind::image);
    EXPECT_EQ(CaptionFilePreview::kindOf(QStringLiteral("/x/clip.webm")), CaptionFilePreview::Kind::video);
    EXPECT_EQ(CaptionFilePreview::kindOf(QStringLiteral("/x/voice.m4a")), CaptionFilePreview::Kind::audio);
    EXPECT_EQ(CaptionFilePreview::kindOf(QStringLiteral("/x/report.pdf")), CaptionFilePreview::Kind::other);
    EXPECT_EQ(CaptionFilePreview::kindOf(QStringLiteral("/x/no-extension")), CaptionFilePreview::Kind::other);
}

}  // namespace
