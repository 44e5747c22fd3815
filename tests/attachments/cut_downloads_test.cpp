// The downloads besides media and voice notes that keep or use a body (profile pictures,
// link previews, the translations), each served a body cut short: each fails, and keeps and
// shows nothing of it. (Media and voice notes: the downloader's own failure table.)
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "blocs/chat/link_preview.h"
#include "cut_answer.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "localization/locales_store.h"
#include "ui/profile_photo/profile_image_cache.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;

// A picture that a decoder still shows when only its first part arrives: noise, so that
// half of the file is a good part of the picture.
QByteArray noisyJpeg() {
    QImage image(160, 120, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, random.generate());
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

QByteArray page(const QByteArray &title, const QByteArray &image) {
    return "<html><head><title>" + title + "</title><meta property=\"og:image\" content=\"" + image +
           "\"></head><body>" + QByteArray(20000, 'p') + "</body></html>";
}

QStringList filesUnder(const QString &folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found.append(QDir(folder).relativeFilePath(it.next()));
    }
    return found;
}

QPixmap loadPicture(ProfileImageCache &cache, const QString &url) {
    QObject receiver;
    std::optional<QPixmap> loaded;
    cache.load(url, &receiver, [&](const QPixmap &picture) { loaded = picture; });
    EXPECT_TRUE(testing_support::waitUntil([&] { return loaded.has_value(); }));
    return loaded.value_or(QPixmap());
}

LinkPreviewPolicy loopbackAllowed() {
    LinkPreviewPolicy policy;
    policy.allowLoopback = true;
    policy.timeout = 20s;
    return policy;
}

struct CutCase {
    const char *name;
    // Serves a file cut short and fetches it through one download path; what the path kept
    // or showed of it (empty: nothing).
    std::function<QStringList(FakeBackend &, const QString &folder)> run;
};

class CutDownload : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutDownload, failsAndKeepsNothing) {
    QTemporaryDir folder;
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    const QStringList kept = GetParam().run(backend, folder.path());
    EXPECT_TRUE(kept.isEmpty()) << kept.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, CutDownload,
    ::testing::Values(
        CutCase{"profile_picture",
                [](FakeBackend &backend, const QString &folder) {
                    // Pictures in memory are kept process-wide by address, and a later backend may
                    // get an earlier one's port: none of them may answer for the network here.
                    QPixmapCache::clear();
                    ProfileImageCache cache(folder + QStringLiteral("/pictures"));
                    const QByteArray picture = noisyJpeg();
                    const QString warm = backend.serveFile(QStringLiteral("warm.jpg"), "image/jpeg", picture);
                    const QString face = backend.serveFile(QStringLiteral("face.jpg"), "image/jpeg", picture);
                    answerCutAhead(backend, QStringLiteral("face.jpg"), picture.size() / 2,
                                   [&] { EXPECT_FALSE(loadPicture(cache, warm).isNull()); });
                    QStringList kept;
                    if (!loadPicture(cache, face).isNull()) {
                        kept << QStringLiteral("shown");
                    }
                    if (!cache.cached(face).isNull()) {
                        kept << QStringLiteral("in memory");
                    }
                    if (filesUnder(folder).size() != 1) {  // the warm-up picture's file alone
                        kept << QStringLiteral("on disk");
                    }
                    return kept;
                }},
        CutCase{"link_preview_page",
                [](FakeBackend &backend, const QString &) {
                    LinkPreviewFetcher fetcher(loopbackAllowed());
                    const QByteArray html = page("Cut page", "none.jpg");
                    const QString warm = backend.serveFile(QStringLiteral("warm.html"), "text/html", html);
                    const QString cut = backend.serveFile(QStringLiteral("cut.html"), "text/html", html);
                    // Cut inside the body: the head alone would make a preview.
                    answerCutAhead(backend, QStringLiteral("cut.html"), html.size() / 2,
                                   [&] { EXPECT_TRUE(await(fetcher.fetch(QUrl(warm))).has_value()); });
                    const std::optional<LinkPreviewData> preview = await(fetcher.fetch(QUrl(cut)));
                    return preview ? QStringList{QStringLiteral("preview: ") + preview->title} : QStringList();
                }},
        CutCase{"link_preview_image",
                [](FakeBackend &backend, const QString &) {
                    LinkPreviewFetcher fetcher(loopbackAllowed());
                    const QByteArray picture = noisyJpeg();
                    backend.serveFile(QStringLiteral("picture.jpg"), "image/jpeg", picture);
                    const QString url =
                        backend.serveFile(QStringLiteral("page.html"), "text/html", page("Whole page", "picture.jpg"));
                    backend.truncateFile(QStringLiteral("picture.jpg"), picture.size() / 2);
                    const std::optional<LinkPreviewData> preview = await(fetcher.fetch(QUrl(url)));
                    EXPECT_TRUE(preview.has_value()) << "the page came whole";
                    return preview && !preview->image.isNull() ? QStringList{QStringLiteral("picture shown")}
                                                               : QStringList();
                }},
        CutCase{"translations",
                [](FakeBackend &backend, const QString &) {
                    const QByteArray tables = R"({"data": {"de": {"settings": "Einstellungen"}}})";
                    const QString url = backend.serveFile(QStringLiteral("locales.json"), "application/json", tables);
                    backend.truncateFile(QStringLiteral("locales.json"), tables.size() - 2);
                    try {
                        return QStringList{QStringLiteral("body: ") +
                                           QString::fromUtf8(await(fetchLocalesBody(url, 20000ms)))};
                    } catch (const LocalesFetchError &) {
                        return QStringList();
                    }
                }}),
    [](const ::testing::TestParamInfo<CutCase> &param) { return std::string(param.param.name); });

}  // namespace
