// The media downloader: where files land, what is kept, and that a URL is fetched once.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "cut_answer.h"
#include "data/downloads/media_downloader.h"
#include "data/downloads/safe_file_name.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "hostile_media_server.h"
#include "raw_answer_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

// One name as it might come from outside (given) and the base name safeFileName must turn it into
// (safe); name labels the test instance.
struct NameCase {
    const char *name;
    QString given;
    QString safe;
};

class SafeFileName : public ::testing::TestWithParam<NameCase> {};

// Calls safeFileName on its own, apart from any downloader, so each case checks only how the name
// is reduced.
TEST_P(SafeFileName, reducesANameFromOutsideToAPlainBaseName) {
    EXPECT_EQ(safeFileName(GetParam().given), GetParam().safe);
}

// Both slashes and backslashes split a path, and only the last part is kept; leading dots go
// ("../../.bashrc" gives "bashrc"); control characters, NUL and the right-to-left override are
// dropped; a name with nothing left becomes "download". In the last case, 300 x's plus ".pdf" (304
// characters) come back as 176 x's plus ".pdf", 180 characters, with the extension kept.
INSTANTIATE_TEST_SUITE_P(
    Downloads, SafeFileName,
    ::testing::Values(
        NameCase{"plain", QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        NameCase{"unicode_kept", QStringLiteral("Bericht über.pdf"), QStringLiteral("Bericht über.pdf")},
        NameCase{"parent_folders", QStringLiteral("../../.bashrc"), QStringLiteral("bashrc")},
        NameCase{"absolute_path", QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        NameCase{"windows_path", QStringLiteral("C:\\temp\\..\\x.exe"), QStringLiteral("x.exe")},
        NameCase{"only_dots", QStringLiteral(".."), QStringLiteral("download")},
        NameCase{"trailing_slash", QStringLiteral("folder/"), QStringLiteral("download")},
        NameCase{"empty", QString(), QStringLiteral("download")},
        NameCase{"control_characters", QStringLiteral("a\nb\tc\x01.txt"), QStringLiteral("abc.txt")},
        NameCase{"nul_character", QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), QStringLiteral("ab")},
        NameCase{"right_to_left_override", QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("invoicefdp.exe")},
        NameCase{"long_name_keeps_extension", QString(300, u'x') + QStringLiteral(".pdf"),
                 QString(176, u'x') + QStringLiteral(".pdf")}),
    [](const ::testing::TestParamInfo<NameCase> &param) { return std::string(param.param.name); });

// Every file under a folder, relative to it.
QStringList filesUnder(const QString &folder) {
    QStringList found;
    // Hidden and System are both listed so that dot files and special files left behind are
    // counted too, not only plain ones.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found.append(QDir(folder).relativeFilePath(it.next()));
    }
    return found;
}

// Each test gets a fresh temporary root with a "private" folder made under it, and a running
// FakeBackend. Downloaders work in folder(), so the root above it is where an escaping name would
// land.
class MediaDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT that fails in SetUp stops the test before its body runs.
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(backend_.start());
    }
    QString folder() const { return root_.path() + QStringLiteral("/private"); }

    QTemporaryDir root_;
    FakeBackend backend_;
};

// The saved path must be the one targetPath predicts, under folder()/downloads/ and ending in the
// given name. Exactly one file under the folder means no partial or side file stayed.
TEST_F(MediaDownloaderTest, savesTheBodyUnderTheUrlsFolderAndReusesItFromDisk) {
    const QByteArray body = QByteArray(100000, 'd');
    const QString url = backend_.serveFile(QStringLiteral("doc-1"), "application/pdf", body);
    MediaDownloader first(folder());
    const QString path = await(first.fetch(url, QStringLiteral("Quarterly report.pdf")));
    EXPECT_EQ(path, first.targetPath(url, QStringLiteral("Quarterly report.pdf")));
    EXPECT_TRUE(path.startsWith(folder() + QStringLiteral("/downloads/")));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Quarterly report.pdf")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    EXPECT_EQ(filesUnder(folder()).size(), 1) << filesUnder(folder()).join(u',').toStdString();

    // Asked again, and by a downloader of a later run: served from the file.
    EXPECT_EQ(await(first.fetch(url, QStringLiteral("Quarterly report.pdf"))), path);
    // A new downloader over the same folder starts with nothing in memory, so the single request
    // counted below shows that the file on disk alone answered it.
    MediaDownloader later(folder());
    EXPECT_EQ(await(later.fetch(url, QStringLiteral("Quarterly report.pdf"))), path);
    EXPECT_EQ(backend_.fileRequestCount(QStringLiteral("doc-1")), 1);
}

// Two URLs given the same display name must not overwrite each other; reading back pathA proves
// the second download left the first file's contents intact.
TEST_F(MediaDownloaderTest, sameNameFromDifferentUrlsGivesDifferentFiles) {
    const QString a = backend_.serveFile(QStringLiteral("a"), "text/plain", "first");
    const QString b = backend_.serveFile(QStringLiteral("b"), "text/plain", "second");
    MediaDownloader downloader(folder());
    const QString pathA = await(downloader.fetch(a, QStringLiteral("notes.txt")));
    const QString pathB = await(downloader.fetch(b, QStringLiteral("notes.txt")));
    EXPECT_NE(pathA, pathB);
    QFile fileA(pathA);
    ASSERT_TRUE(fileA.open(QIODevice::ReadOnly));
    EXPECT_EQ(fileA.readAll(), QByteArray("first"));
}

// The 300 ms delay keeps the first fetch in flight while the second starts, so the second can only
// finish on one request if it joins the running download.
TEST_F(MediaDownloaderTest, concurrentRequestsForOneUrlShareOneDownload) {
    const QString url = backend_.serveFile(QStringLiteral("slow"), "video/mp4", QByteArray(5000, 'v'));
    backend_.delayReplies(QStringLiteral("/files/slow"), 300ms);
    MediaDownloader downloader(folder());
    auto first = std::make_shared<QString>();
    auto second = std::make_shared<QString>();
    // The results go into shared_ptrs, and both tasks are held in named variables so that they
    // stay alive while waitUntil turns the event loop.
    auto run = [&downloader, url](std::shared_ptr<QString> out) -> QCoro::Task<void> {
        *out = co_await downloader.fetch(url, QStringLiteral("clip.mp4"));
    };
    QCoro::Task<void> a = run(first);
    QCoro::Task<void> b = run(second);
    // A finished fetch gives a non-empty path, so two non-empty strings mean both coroutines have
    // finished.
    ASSERT_TRUE(waitUntil([&] { return !first->isEmpty() && !second->isEmpty(); }));
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(backend_.fileRequestCount(QStringLiteral("slow")), 1);
}

// targetPath is checked first without the network, for Unix, absolute, Windows and bare-dots
// names; the fetch that follows checks the file really written.
TEST_F(MediaDownloaderTest, hostileNamesStayInsideTheirFolder) {
    const QString url = backend_.serveFile(QStringLiteral("evil"), "text/plain", "payload");
    MediaDownloader downloader(folder());
    for (const QString &name : {QStringLiteral("../../../escaped.txt"), QStringLiteral("/tmp/escaped.txt"),
                                QStringLiteral("..\\..\\escaped.txt"), QStringLiteral("..")}) {
        const QString path = downloader.targetPath(url, name);
        EXPECT_TRUE(QFileInfo(path).absoluteFilePath().startsWith(folder() + QStringLiteral("/downloads/")))
            << path.toStdString();
    }
    const QString path = await(downloader.fetch(url, QStringLiteral("../../../escaped.txt")));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("escaped.txt"));
    // targetPath with an empty name still gives the URL's folder, so this shows the hostile name
    // changed only the file name and not the folder.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(downloader.targetPath(url, QString())).absolutePath());
    // Neither the temporary root nor the private folder may have gained the file that
    // "../../../escaped.txt" would reach if it were used as a path.
    EXPECT_FALSE(QFile::exists(root_.path() + QStringLiteral("/escaped.txt")));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/escaped.txt")));
}

// serve gets the downloader as well as the backend so that a case can warm a connection through
// the same client before the failing fetch; limits goes to that fetch.
struct FailureCase {
    const char *name;
    // The address to fetch; the downloader is the one that then fetches it.
    std::function<QString(FakeBackend &, MediaDownloader &)> serve;
    DownloadLimits limits;
};

class DownloadFailure : public ::testing::TestWithParam<FailureCase> {};

// A case passes only if the fetch throws DownloadError, no file at all is left under the root, and
// knownPath has not recorded the URL, so a later fetch would try again.
TEST_P(DownloadFailure, leavesNoFileBehind) {
    QTemporaryDir root;
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    MediaDownloader downloader(root.path());
    const QString url = GetParam().serve(backend, downloader);
    EXPECT_THROW(await(downloader.fetch(url, QStringLiteral("file.bin"), GetParam().limits)), DownloadError);
    EXPECT_EQ(filesUnder(root.path()), QStringList());
    EXPECT_TRUE(downloader.knownPath(url).isEmpty());
}

// A 1000-byte cap against the 5000-byte file served in larger_than_the_cap.
DownloadLimits smallCap() {
    DownloadLimits limits;
    limits.maxBytes = 1000;
    return limits;
}

// The cases cover a missing file, a server error, two timings of a cut body, a body over the cap,
// an empty body, and the file and ftp schemes, which must fail without a file being written.
INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadFailure,
    ::testing::Values(
        FailureCase{"not_found",
                    [](FakeBackend &b, MediaDownloader &) { return b.origin() + QStringLiteral("/files/missing"); },
                    {}},
        FailureCase{
            "server_error",
            [](FakeBackend &b, MediaDownloader &) { return b.origin() + QStringLiteral("/api/public/unknown"); },
            {}},
        FailureCase{"truncated_body",
                    [](FakeBackend &b, MediaDownloader &) {
                        // 200000 bytes are registered, but the answer is cut to its first 70000
                        // bytes, so the body stops short of the whole file.
                        const QString url = b.serveFile(QStringLiteral("cut"), "video/mp4", QByteArray(200000, 'c'));
                        b.truncateFile(QStringLiteral("cut"), 70000);
                        return url;
                    },
                    {}},
        // The same cut, in the timing where Qt takes the close for the end of the body.
        FailureCase{"truncated_body_answered_ahead",
                    [](FakeBackend &b, MediaDownloader &d) {
                        const QString url = b.serveFile(QStringLiteral("cut"), "video/mp4", QByteArray(200000, 'c'));
                        // The HEAD probe opens the connection; the cut answer then waits on it,
                        // and the fetch that follows meets it.
                        answerCutAhead(b, QStringLiteral("cut"), 70000, [&] {
                            // A HEAD request keeps the connection open and leaves no file.
                            EXPECT_EQ(testing_support::await(d.probeContentType(url)), QStringLiteral("video/mp4"));
                        });
                        return url;
                    },
                    {}},
        FailureCase{"larger_than_the_cap",
                    [](FakeBackend &b, MediaDownloader &) {
                        return b.serveFile(QStringLiteral("big"), "application/pdf", QByteArray(5000, 'b'));
                    },
                    smallCap()},
        FailureCase{"empty_body",
                    [](FakeBackend &b, MediaDownloader &) {
                        // A zero-length body counts as a failure: no empty file is kept for it.
                        return b.serveFile(QStringLiteral("empty"), "text/plain", QByteArray(""));
                    },
                    {}},
        FailureCase{
            "file_scheme", [](FakeBackend &, MediaDownloader &) { return QStringLiteral("file:///etc/passwd"); }, {}},
        FailureCase{
            "ftp_scheme", [](FakeBackend &, MediaDownloader &) { return QStringLiteral("ftp://127.0.0.1/x"); }, {}}),
    [](const ::testing::TestParamInfo<FailureCase> &param) { return std::string(param.param.name); });

// Answers whose body ends otherwise than at an announced length, or is not the file itself.
// (A chunked body cut before its last chunk is Qt's to catch: the reply shows no chunks. Qt
// does, except in the timing where it also misses a cut at an announced length.)
struct AnswerCase {
    // The name labels the test instance.
    const char *name;
    // The raw bytes RawAnswerServer sends back as they stand, status line and headers included.
    QByteArray answer;  // to GET /file
    // True if the download must succeed with kBody as the file, false if it must throw and keep
    // nothing.
    bool kept;          // then with this body
};

// 60000 bytes in two different halves, so a body that lost or repeated a part does not compare
// equal to it.
const QByteArray kBody = QByteArray(30000, 'b') + QByteArray(30000, 'e');

// Builds a chunked answer of 16384-byte chunks, each after its size in hex: 60000 bytes give three
// chunks of size 4000 and one of 2a60 (10848), then the zero-size chunk that ends the body.
QByteArray chunked(const QByteArray &body) {
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 16384) {
        const QByteArray part = body.mid(at, 16384);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

class DownloadAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Each answer is fetched directly and through /moved; the redirect's own 11-byte body must not be
// taken as the end or the length of the file.
TEST_P(DownloadAnswer, keepsTheBodyOnlyWhenItEndedWhereItShould) {
    QTemporaryDir root;
    RawAnswerServer server;
    ASSERT_TRUE(server.start());
    server.setAnswer("/file", GetParam().answer);
    // Moved, with a body of its own: the length that counts is the final answer's.
    server.setAnswer("/moved",
                     "HTTP/1.1 302 Found\r\nLocation: /file\r\nContent-Type: text/plain\r\n"
                     "Content-Length: 11\r\n\r\nit moved on");
    MediaDownloader downloader(root.path());
    // One downloader serves both fetches, so each path is checked separately, with its own
    // knownPath and its own message.
    for (const char *path : {"/file", "/moved"}) {
        const QString url = server.url(path);
        if (GetParam().kept) {
            QFile file(await(downloader.fetch(url, QStringLiteral("file.pdf"))));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
            EXPECT_EQ(file.readAll(), kBody) << path;
        } else {
            EXPECT_THROW(await(downloader.fetch(url, QStringLiteral("file.pdf"))), DownloadError) << path;
            EXPECT_TRUE(downloader.knownPath(url).isEmpty()) << path;
        }
    }
    // Only cases that must fail expect an empty root, because a kept case leaves its saved file
    // there.
    if (!GetParam().kept) {
        EXPECT_EQ(filesUnder(root.path()), QStringList());
    }
    // Every request the server saw must ask for the identity coding, redirected ones included, so
    // a coded answer is never expected.
    for (const QByteArray &request : server.requests()) {
        EXPECT_TRUE(request.contains("\r\nAccept-Encoding: identity")) << "the body is asked for as stored";
    }
}

// A body ended by the closed connection, with no length and no chunks, is kept. The gzip case
// announces the right length, yet it must still fail.
INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadAnswer,
    ::testing::Values(AnswerCase{"announced_length", "HTTP/1.1 200 OK\r\nContent-Length: 60000\r\n\r\n" + kBody, true},
                      AnswerCase{"chunked", chunked(kBody), true},
                      AnswerCase{"ended_by_the_close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kBody, true},
                      // Nobody asked for a coding: the bytes that came are not the file.
                      AnswerCase{"coded_all_the_same",
                                 "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 60000\r\n\r\n" + kBody,
                                 false}),
    [](const ::testing::TestParamInfo<AnswerCase> &param) { return std::string(param.param.name); });

// Expects the first fetch to fail on the 100-byte cut and the second to get all 50000 bytes; two
// requests show the failure was not remembered in place of a file.
TEST_F(MediaDownloaderTest, aFailedDownloadIsTriedAgainOnTheNextRequest) {
    const QString url = backend_.serveFile(QStringLiteral("flaky"), "image/png", QByteArray(50000, 'p'));
    backend_.truncateFile(QStringLiteral("flaky"), 100);
    MediaDownloader downloader(folder());
    EXPECT_THROW(await(downloader.fetch(url, QStringLiteral("p.png"))), DownloadError);
    const QString path = await(downloader.fetch(url, QStringLiteral("p.png")));
    EXPECT_EQ(QFileInfo(path).size(), 50000);
    EXPECT_EQ(backend_.fileRequestCount(QStringLiteral("flaky")), 2);
}

// What a download threw, or empty when it gave a file.
QString failureOf(MediaDownloader &downloader, const QString &url, DownloadLimits limits = {}) {
    try {
        await(downloader.fetch(url, QStringLiteral("file.bin"), limits), 20s);
    } catch (const DownloadError &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The exact 404 message, and fewer bytes sent than the server's 64 MiB limit, show the downloader
// dropped the error page as it came and closed the transfer instead of reading it to the end.
TEST_F(MediaDownloaderTest, anEndlessErrorPageIsDroppedAsItComesAndEndsTheDownload) {
    HostileMediaServer server(HostileMediaServer::Mode::endlessErrorPage);
    ASSERT_TRUE(server.start());
    MediaDownloader downloader(folder());
    EXPECT_EQ(failureOf(downloader, server.url()), QStringLiteral("The server answered 404"));
    EXPECT_LT(server.bytesSent(), HostileMediaServer::kErrorPageBytes);
    EXPECT_EQ(filesUnder(folder()), QStringList());
}

// The drip gives one byte every 50 ms, about 20 bytes a second against a floor of 1000; the 300 ms
// grace lets the transfer start before the rate counts. At that pace the announced 100000 bytes
// would take well over an hour.
TEST_F(MediaDownloaderTest, aBodyThatDripsEndsOnceItFallsBelowTheMinimumRate) {
    HostileMediaServer server(HostileMediaServer::Mode::drip);
    ASSERT_TRUE(server.start());
    MediaDownloader downloader(folder());
    DownloadLimits limits;
    limits.minimumBytesPerSecond = 1000;
    limits.rateGrace = 300ms;
    EXPECT_TRUE(failureOf(downloader, server.url(), limits).startsWith(QStringLiteral("The download is too slow")));
    EXPECT_EQ(filesUnder(folder()), QStringList());
}

// A downloader that goes while a transfer runs (the session ends, the window closes) ends
// that download as cancelled: whoever waits for it hears so, and no partial file stays.
TEST_F(MediaDownloaderTest, aDownloadRunningWhenTheDownloaderGoesEndsAsCancelledAndLeavesNoFile) {
    // The drip keeps the transfer running for as long as the test needs, so the downloader can be
    // destroyed while a download is still going.
    HostileMediaServer server(HostileMediaServer::Mode::drip);
    ASSERT_TRUE(server.start());
    auto downloader = std::make_unique<MediaDownloader>(folder());
    // capture records the end of the fetch in outcome, so the test can check it without awaiting.
    auto outcome = std::make_shared<testing_support::detail::Outcome<QString>>();
    testing_support::detail::capture<QString>(downloader->fetch(server.url(), QStringLiteral("slow.bin")), outcome);
    // Bytes already sent mean the request is under way, and the ASSERT on done below shows the
    // download has not yet ended.
    ASSERT_TRUE(waitUntil([&] { return server.bytesSent() > 0; }));
    ASSERT_FALSE(outcome->done);
    // The checks right after reset run without turning the event loop, so the download must
    // already have ended, with an error, inside the downloader's destruction.
    downloader.reset();
    EXPECT_TRUE(outcome->done) << "the waiting download ended with its downloader";
    EXPECT_TRUE(outcome->error != nullptr);
    EXPECT_EQ(filesUnder(folder()), QStringList());
}

// Writes `size` bytes at `path`, last used `age` ago.
void placeCached(const QString &path, qint64 size, std::chrono::minutes age) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'c'));
    ASSERT_TRUE(file.flush());  // written now, so that closing it leaves the time alone
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * age.count()), QFileDevice::FileModificationTime));
}

// Five 1000-byte files against a 3000-byte limit. By time of use the order is oldest, playing
// (held), older, newest, reused (marked just now), so trimming drops oldest, skips playing and
// drops older, leaving the 3000 bytes trim returns. The voice file outside downloads/ is part of
// the cache too.
TEST_F(MediaDownloaderTest, theCacheDropsTheLeastRecentlyUsedFilesButNeverOneInUse) {
    MediaCache cache(folder(), 3000);
    const QString oldest = folder() + QStringLiteral("/downloads/a/oldest.bin");
    const QString playing = folder() + QStringLiteral("/downloads/b/playing.m4a");
    const QString reused = folder() + QStringLiteral("/downloads/c/reused.bin");
    const QString older = folder() + QStringLiteral("/voice.m4a");
    const QString newest = folder() + QStringLiteral("/downloads/d/newest.bin");
    placeCached(oldest, 1000, 50min);
    placeCached(playing, 1000, 40min);
    placeCached(reused, 1000, 30min);
    placeCached(older, 1000, 20min);
    placeCached(newest, 1000, 10min);
    MediaCache::markUsed(reused);
    // The Hold has to stay alive through trim, which is why it is kept in a named local.
    const MediaCache::Hold inUse = cache.hold(playing);

    EXPECT_EQ(cache.trim(), 3000);
    QStringList left = filesUnder(folder());
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("downloads/b/playing.m4a"), QStringLiteral("downloads/c/reused.bin"),
                                 QStringLiteral("downloads/d/newest.bin")}));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/downloads/a")));  // its folder went with it
}

// 4000 old bytes plus the 3000 new ones make 7000, over the 5000 limit, so the old file goes and
// the new one stays. Then the 8000-byte file is over the limit on its own: the 3000-byte one is
// dropped and the new file stays.
TEST_F(MediaDownloaderTest, aDownloadTrimsTheCacheAndKeepsTheNewFile) {
    placeCached(folder() + QStringLiteral("/downloads/x/old.bin"), 4000, 60min);
    const QString url = backend_.serveFile(QStringLiteral("fresh"), "image/png", QByteArray(3000, 'p'));
    MediaDownloader downloader(folder());
    downloader.cache().setLimitBytes(5000);
    const QString path = await(downloader.fetch(url, QStringLiteral("fresh.png")));
    EXPECT_EQ(filesUnder(folder()), QStringList{QDir(folder()).relativeFilePath(path)});

    // Alone over the limit, a new file stays for whoever asked for it.
    const QString huge = backend_.serveFile(QStringLiteral("huge"), "video/mp4", QByteArray(8000, 'v'));
    const QString hugePath = await(downloader.fetch(huge, QStringLiteral("huge.mp4")));
    EXPECT_EQ(filesUnder(folder()), QStringList{QDir(folder()).relativeFilePath(hugePath)});
}

// The type comes back in lower case without its parameter. A request count of zero shows the probe
// did not fetch the file, and a file URL gives an empty string.
TEST_F(MediaDownloaderTest, probesTheContentTypeWithAHeadRequest) {
    const QString url = backend_.serveFile(QStringLiteral("movie"), "video/QuickTime; charset=binary", "mov");
    MediaDownloader downloader(folder());
    EXPECT_EQ(await(downloader.probeContentType(url)), QStringLiteral("video/quicktime"));
    EXPECT_EQ(backend_.fileRequestCount(QStringLiteral("movie")), 0);
    EXPECT_EQ(await(downloader.probeContentType(backend_.origin() + QStringLiteral("/files/none"))),
              QStringLiteral("text/plain"));  // a 404 below 500 still counts
    EXPECT_EQ(await(downloader.probeContentType(QStringLiteral("file:///etc/passwd"))), QString());
}

}  // namespace
