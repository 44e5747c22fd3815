// The clipboard and drop readers against the real QClipboard of the running platform.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include "platform/clipboard/clipboard_files.h"

namespace {

// Saves the image into an in-memory buffer in the named Qt format and returns those bytes. The
// tests use it to get real PNG, JPEG or BMP data without touching the disk.
QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The 7×5 size is unusual, so comparing decoded sizes shows that the bytes are this image and not
// some other one.
QImage sample() {
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// The two temporary folders keep written images apart from the user's files. A test can then check
// exactly what the code wrote into its own folder.
class ClipboardFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If either folder could not be created, the test stops here, before any file is written
        // to an unknown place.
        ASSERT_TRUE(temp.isValid() && files.isValid());
        ClipboardFiles::setTemporaryDirectoryForTesting(temp.path());
        // Clearing the clipboard keeps one test's payload from showing up in the next test's
        // paste.
        QGuiApplication::clipboard()->clear();
    }
    // The folder override is reset because the QTemporaryDir is removed when the fixture is
    // destroyed, and no later code should keep writing there.
    void TearDown() override { ClipboardFiles::setTemporaryDirectoryForTesting({}); }

    // The byte counts that the tests expect come from the bytes written here. For example,
    // "%PDF-1.4" is 8 bytes and "hello" is 5.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // QClipboard::setMimeData takes ownership of the data, which is why each test hands over a raw
    // new QMimeData and never deletes it.
    void put(QMimeData *mime) { QGuiApplication::clipboard()->setMimeData(mime); }

    QTemporaryDir temp;   // where pasted images go
    QTemporaryDir files;  // the user's files
};

// An image on the clipboard comes back as one file and no text. Its name is "clipboard-" plus 36
// characters of hex digits and dashes, which is the length of a UUID in text form. The file sits
// in the fixture's private folder, and its recorded size matches its size on disk.
TEST_F(ClipboardFilesTest, aPastedScreenshotBecomesAUniquelyNamedPngInThePrivateFolder) {
    QGuiApplication::clipboard()->setImage(sample());
    const ClipboardPasteResult result = ClipboardFiles::readPaste();
    ASSERT_EQ(result.files.size(), 1);
    EXPECT_FALSE(result.text);
    const PickedFile &file = result.files.first();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^clipboard-[0-9a-f-]{36}\\.png$")).match(file.name).hasMatch())
        << file.name.toStdString();
    EXPECT_EQ(file.path, QDir(temp.path()).filePath(file.name));
    EXPECT_EQ(file.size, QFileInfo(file.path).size());
    EXPECT_EQ(QImage(file.path).size(), sample().size());
}

// File URLs win over the text and the image stored beside them. The files come back in URL order
// with their own names and their sizes on disk.
TEST_F(ClipboardFilesTest, copiedFilesArePastedAsThoseFilesInOrderAndTheirTextIsNotReturned) {
    const QString first = writeFile(QStringLiteral("report.pdf"), "%PDF-1.4");
    const QString second = writeFile(QStringLiteral("notes.txt"), "hello");
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    mime->setText(QStringLiteral("report.pdf notes.txt"));
    mime->setImageData(sample());  // an icon beside the references does not count
    put(mime);

    const ClipboardPasteResult result = ClipboardFiles::readPaste();
    EXPECT_EQ(result.files,
              (QList<PickedFile>{{first, QStringLiteral("report.pdf"), 8}, {second, QStringLiteral("notes.txt"), 5}}));
    EXPECT_FALSE(result.text);
    // An empty private folder shows that the image beside the URLs was never saved.
    EXPECT_TRUE(QDir(temp.path()).isEmpty()) << "no image was written";
}

// The payload builder gets the path of a file that is never created. The expected text of nullopt
// means no text should come back at all.
struct TextFallbackCase {
    const char *name;
    std::function<QMimeData *(const QString &missingFile)> payload;
    std::optional<QString> text;
};

class ClipboardTextFallbackTest : public ClipboardFilesTest, public ::testing::WithParamInterface<TextFallbackCase> {};

TEST_P(ClipboardTextFallbackTest, givesTheTextOfTheFirstItemWhenNoFileComesOut) {
    const QString missing = files.filePath(QStringLiteral("deleted.png"));
    put(GetParam().payload(missing));
    const ClipboardPasteResult result = ClipboardFiles::readPaste();
    EXPECT_TRUE(result.files.isEmpty());
    // The text comes back exactly as it was set. The leading and trailing blanks and the newline
    // of the first case are kept.
    EXPECT_EQ(result.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Paste, ClipboardTextFallbackTest,
    ::testing::Values(TextFallbackCase{"plainText",
                                       [](const QString &) {
                                           auto *mime = new QMimeData;
                                           mime->setText(QStringLiteral("  two words \n"));
                                           return mime;
                                       },
                                       QStringLiteral("  two words \n")},
                      TextFallbackCase{"aDeletedFileFallsBackToTheText",
                                       [](const QString &missing) {
                                           auto *mime = new QMimeData;
                                           // This URL points to a file that does not exist, so no
                                           // file comes out and the item's text is used instead.
                                           mime->setUrls({QUrl::fromLocalFile(missing)});
                                           mime->setText(QStringLiteral("deleted.png"));
                                           return mime;
                                       },
                                       QStringLiteral("deleted.png")},
                      TextFallbackCase{"aWebLinkIsText",
                                       [](const QString &) {
                                           auto *mime = new QMimeData;
                                           // A web URL gives no file, only its text.
                                           mime->setUrls({QUrl(QStringLiteral("https://example.org/a.png"))});
                                           mime->setText(QStringLiteral("https://example.org/a.png"));
                                           return mime;
                                       },
                                       QStringLiteral("https://example.org/a.png")},
                      TextFallbackCase{"anEmptyTextIsNothing",
                                       [](const QString &) {
                                           auto *mime = new QMimeData;
                                           // An empty string counts as no text at all, so the
                                           // result is nullopt rather than an empty QString.
                                           mime->setText(QString());
                                           return mime;
                                       },
                                       std::nullopt},
                      TextFallbackCase{"anEmptyClipboardIsNothing", [](const QString &) { return new QMimeData; },
                                       std::nullopt},
                      TextFallbackCase{"undecodableFormatsAreNothing",
                                       [](const QString &) {
                                           auto *mime = new QMimeData;
                                           mime->setData(QStringLiteral("application/x-unknown"), "x");
                                           return mime;
                                       },
                                       std::nullopt}),
    [](const auto &param) { return std::string(param.param.name); });

struct NameCase {
    const char *name;
    const char *suggested;
    const char *extension;
    const char *expected;
};

class TemporaryNameTest : public ::testing::TestWithParam<NameCase> {};

// Each case fixes the exact name. The last two checks also show that the name cannot move out of
// the folder it is joined to.
TEST_P(TemporaryNameTest, keepsTheNameInsideTheFolder) {
    const NameCase &c = GetParam();
    const QString name =
        ClipboardFiles::temporaryFileName(QString::fromUtf8(c.suggested), QString::fromUtf8(c.extension));
    EXPECT_EQ(name, QString::fromUtf8(c.expected));
    EXPECT_FALSE(name.contains(u'/'));
    // "/private" is only a base path for the test. Joining the name to it must leave "/private" as
    // the parent, so no ".." or separator can climb out.
    EXPECT_EQ(QFileInfo(QDir(QStringLiteral("/private")).filePath(name)).absolutePath(), QStringLiteral("/private"));
}

// Worked examples of the expected names: "My photo (1).jpeg" with ".png" gives "My_photo__1_.png",
// where the extension is replaced and the blank and both brackets each become '_'. "Größe" gives
// "Gr__e", with one '_' for each of its two non-ASCII letters.
INSTANTIATE_TEST_SUITE_P(Names, TemporaryNameTest,
                         ::testing::Values(NameCase{"theFormatsExtensionReplacesTheNames", "My photo (1).jpeg", ".png",
                                                    "My_photo__1_.png"},
                                           NameCase{"pathsAreFlattened", "../../etc/passwd", ".png", ".._..png"},
                                           NameCase{"separatorsAreReplaced", "a/b\\c.png", ".png", "a_b_c.png"},
                                           NameCase{"dotsAloneStayAName", "..", ".gif", "..gif"},
                                           NameCase{"nonAsciiIsReplaced", "Größe.webp", ".webp", "Gr__e.webp"},
                                           NameCase{"aHiddenNameKeepsItsDot", ".hidden", ".tiff", ".hidden.tiff"}),
                         [](const auto &param) { return std::string(param.param.name); });

// The first call saves one file from bytes that are no image, under a suggested name. The second
// call, with the same name and real PNG bytes, must leave a single file with the name flattened,
// the ".png" extension and the PNG's exact byte size.
TEST_F(ClipboardFilesTest, aNamedImageIsStoredUnderItsNameInItsOwnFormatAndReplacesAnEarlierOne) {
    const QByteArray png = encoded(sample(), "PNG");
    const QList<PickedFile> first = ClipboardFiles::extractFilesFromReaders(
        {ClipboardItemReader::image(QStringLiteral("image/png"), "old bytes", QStringLiteral("My photo (1).jpeg")),
         ClipboardItemReader::plainText(QStringLiteral("no file here")),
         ClipboardItemReader::image(QStringLiteral("image/gif"), QByteArray(), QStringLiteral("empty.gif"))});
    // The plain-text item and the gif with no bytes add nothing to the list.
    ASSERT_EQ(first.size(), 1) << "items that give nothing are left out";
    const QList<PickedFile> second = ClipboardFiles::extractFilesFromReaders(
        {ClipboardItemReader::image(QStringLiteral("image/png"), png, QStringLiteral("My photo (1).jpeg"))});
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.first().name, QStringLiteral("My_photo__1_.png"));
    EXPECT_EQ(second.first().size, png.size());
    // A single entry shows that the second write replaced the first file, which had the same name.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList{QStringLiteral("My_photo__1_.png")});
    EXPECT_FALSE(QImage(second.first().path).isNull());
}

TEST_F(ClipboardFilesTest, anImageThatCannotBeWrittenGivesNoFile) {
    // With a folder that does not exist, writing fails, and the result is an empty list rather
    // than a path to nothing.
    ClipboardFiles::setTemporaryDirectoryForTesting(files.filePath(QStringLiteral("missing/folder")));
    EXPECT_TRUE(ClipboardFiles::extractFilesFromReaders(
                    {ClipboardItemReader::image(QStringLiteral("image/png"), encoded(sample(), "PNG"))})
                    .isEmpty());
}

// copyFile puts the given display name on the clipboard as text. A paste still returns the file
// under its name on disk, with 4 bytes from "%PDF".
TEST_F(ClipboardFilesTest, aCopiedFileComesBackFromAPasteWithItsNameAsText) {
    const QString path = writeFile(QStringLiteral("invoice.pdf"), "%PDF");
    ASSERT_TRUE(ClipboardFiles::copyFile(path, QStringLiteral("Invoice March.pdf")));
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(mime->text(), QStringLiteral("Invoice March.pdf"));
    EXPECT_EQ(ClipboardFiles::readPaste().files, (QList<PickedFile>{{path, QStringLiteral("invoice.pdf"), 4}}));

    // A file that does not exist and an empty path are both refused.
    EXPECT_FALSE(ClipboardFiles::copyFile(files.filePath(QStringLiteral("gone.pdf")), QStringLiteral("gone.pdf")));
    EXPECT_FALSE(ClipboardFiles::copyFile(QString(), QStringLiteral("nothing")));
}

struct CopyImageCase {
    const char *name;
    const char *mimeType;
    // clipboardFormat is the format under which the copied bytes are expected on the clipboard. It
    // goes unused when copied is false.
    const char *sourceFormat;  // nullptr: bytes that are no image
    bool copied;
    const char *clipboardFormat;
};

class CopyImageTest : public ClipboardFilesTest, public ::testing::WithParamInterface<CopyImageCase> {};

TEST_P(CopyImageTest, putsTheBytesOnTheClipboardInTheFormatTheTypeNames) {
    const CopyImageCase &c = GetParam();
    // Without a source format the bytes are plain text that no image reader can decode.
    const QByteArray bytes = c.sourceFormat ? encoded(sample(), c.sourceFormat) : QByteArray("not an image");
    EXPECT_EQ(ClipboardFiles::copyImageBytes(bytes, QString::fromLatin1(c.mimeType), QStringLiteral("pic.img")),
              c.copied);
    if (!c.copied) {
        return;
    }
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    const QByteArray held = mime->data(QString::fromLatin1(c.clipboardFormat));
    ASSERT_FALSE(held.isEmpty());
    // The held bytes must decode to the 7×5 sample, whatever format they were converted to.
    EXPECT_EQ(QImage::fromData(held).size(), sample().size());
    // A paste of it gives the file back under the suggested name.
    const ClipboardPasteResult pasted = ClipboardFiles::readPaste();
    ASSERT_EQ(pasted.files.size(), 1);
    // Only the "pic." prefix is checked, because the extension follows the format that was put on
    // the clipboard.
    EXPECT_TRUE(pasted.files.first().name.startsWith(QStringLiteral("pic.")));
}

// Case-insensitive "Image/JPG" is stored as image/jpeg, and a BMP is stored as image/png. Bytes
// that are no image, under a type that names no image format, are refused.
INSTANTIATE_TEST_SUITE_P(
    Copy, CopyImageTest,
    ::testing::Values(CopyImageCase{"pngAsItIs", "image/png", "PNG", true, "image/png"},
                      CopyImageCase{"jpgSpellingAndCaseAreJpeg", "Image/JPG", "JPEG", true, "image/jpeg"},
                      CopyImageCase{"anotherKindIsConvertedToPng", "image/bmp", "BMP", true, "image/png"},
                      CopyImageCase{"bytesOfNoImageUnderAnUnknownTypeAreRefused", "application/octet-stream", nullptr,
                                    false, ""}),
    [](const auto &param) { return std::string(param.param.name); });

// Empty bytes are refused even when the type names a valid image format.
TEST_F(ClipboardFilesTest, noBytesAreNeverCopied) {
    EXPECT_FALSE(ClipboardFiles::copyImageBytes(QByteArray(), QStringLiteral("image/png"), QStringLiteral("x.png")));
}

}  // namespace
