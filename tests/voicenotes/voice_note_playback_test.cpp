#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "event_loop.h"
#include "mini_http_server.h"
#include "platform/voice_notes/voice_note_bubble.h"
#include "platform/voice_notes/voice_note_cache.h"
#include "platform/voice_notes/voice_note_player.h"
#include "private_sound_server.h"
#include "themes/theme_manager.h"
#include "ui/voice_notes/voice_note_cell.h"
#include "voice_note_fixture.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;
using namespace voice_note_test;

namespace {

struct CacheFixture {
    // The note is recorded here rather than inside the first fake download, so that a recording that
    // fails shows as the fixture's error instead of as a download the cache reports failed.
    CacheFixture()
        : cache([this](QUrl url, QString target) { return downloads.download(url, target); },
                [this] { return dir.path(); }) {
        recordedNote();
    }

    QString cachePathOf(const QString &url) const { return dir.filePath(VoiceNoteCache::cacheFileName(url)); }

    QTemporaryDir dir;
    FakeDownloads downloads;
    VoiceNoteCache cache;
};

const QString kRemote = QStringLiteral("https://media.example.test/notes/n1.m4a?sig=abc");

GetChatMessagesItem messageWithAudio(qint64 id, const QString &url, std::optional<QString> localPath) {
    GetChatMessagesItemMedia media;
    media.name = QStringLiteral("voice_note.m4a");
    media.type = QStringLiteral("audio");
    media.url = url;
    media.localPath = std::move(localPath);
    media.mimeType = QStringLiteral("audio/mp4");
    return GetChatMessagesItem().with([&](GetChatMessagesItemFields &f) {
        f.id = MessageId::fromNumber(id);
        f.media = QList<GetChatMessagesItemMedia>{media};
    });
}

}  // namespace

TEST(VoiceNoteCache, ConcurrentRequestsShareOneDownloadAndLaterOnesAreServedFromTheFile) {
    CacheFixture f;
    auto first = f.cache.prefetch(kRemote);
    auto second = f.cache.prefetch(kRemote);
    EXPECT_TRUE(f.cache.isDownloading(kRemote));
    const std::optional<QString> a = await(std::move(first));
    const std::optional<QString> b = await(std::move(second));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, f.cachePathOf(kRemote));
    EXPECT_EQ(QFileInfo(*a).fileName(),
              QStringLiteral("voice_cache_") +
                  QString::fromLatin1(QCryptographicHash::hash(kRemote.toUtf8(), QCryptographicHash::Sha256).toHex()) +
                  QStringLiteral(".m4a"));
    EXPECT_EQ(await(f.cache.prefetch(kRemote)), a);
    EXPECT_EQ(f.downloads.calls, 1);
    EXPECT_FALSE(f.cache.isDownloading(kRemote));
    EXPECT_EQ(await(f.cache.prefetch(QString())), std::nullopt);
}

TEST(VoiceNoteCache, AFileLeftFromAnEarlierRunIsReusedOnlyWhenItHasContent) {
    struct Case {
        const char *name;
        QByteArray leftover;
        int expectedDownloads;
    };
    const Case cases[] = {{"an empty leftover is fetched again", QByteArray(), 1},
                          {"a complete leftover is used without a request", QByteArray(500, 'a'), 0}};
    for (const Case &c : cases) {
        CacheFixture f;
        QFile leftover(f.cachePathOf(kRemote));
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write(c.leftover);
        leftover.close();
        const std::optional<QString> path = await(f.cache.prefetch(kRemote));
        EXPECT_EQ(path, f.cachePathOf(kRemote)) << c.name;
        EXPECT_GT(QFileInfo(*path).size(), 0) << c.name;
        EXPECT_EQ(f.downloads.calls, c.expectedDownloads) << c.name;
    }
}

TEST(VoiceNoteCache, AFailedDownloadGivesNoPathAndTheNextRequestTriesAgain) {
    CacheFixture f;
    f.downloads.fail = true;
    EXPECT_EQ(await(f.cache.prefetch(kRemote)), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(f.cachePathOf(kRemote)));
    f.downloads.fail = false;
    EXPECT_EQ(await(f.cache.prefetch(kRemote)), f.cachePathOf(kRemote));
    EXPECT_EQ(f.downloads.calls, 2);
}

TEST(VoiceNoteCache, TheFileExtensionComesFromTheUrlPath) {
    struct Case {
        const char *url;
        const char *extension;
    };
    const Case cases[] = {
        {"https://h.test/a/NOTE.OGG", ".ogg"},
        {"https://h.test/a/n.mp3?x=.wav", ".mp3"},
        {"https://h.test/a/n.opus", ".opus"},
        {"https://h.test/a/n.webm#t=1", ".webm"},
        {"https://h.test/a/download", ".m4a"},
        {"http://[::1", ".m4a"},
        {"", ".m4a"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VoiceNoteCache::extensionFor(QString::fromLatin1(c.url)), QString::fromLatin1(c.extension)) << c.url;
    }
}

TEST(VoiceNoteBubble, ALocalNotePlaysPausesAndReturnsToTheStartAtItsEnd) {
    CacheFixture f;
    VoiceNoteBubble bubble(QString(), recordedNote(), f.cache, silentPlayers());
    ASSERT_TRUE(waitUntil([&] { return bubble.duration() > 0ms; }));
    EXPECT_NEAR(double(bubble.duration().count()), 1500.0, 300.0);
    EXPECT_EQ(f.downloads.calls, 0);

    await(bubble.togglePlayback());
    EXPECT_TRUE(bubble.effectivePlaying());
    ASSERT_TRUE(waitUntil([&] { return bubble.position() >= 300ms; }));
    await(bubble.togglePlayback());  // a tap while playing pauses
    EXPECT_FALSE(bubble.effectivePlaying());
    const auto pausedAt = bubble.position();
    // Another note playing 300 ms of its own is the clock: the paused one stands still.
    VoiceNoteBubble other(QString(), recordedNote(), f.cache, silentPlayers());
    await(other.togglePlayback());
    ASSERT_TRUE(waitUntil([&] { return other.position() >= 300ms; }));
    EXPECT_EQ(bubble.position(), pausedAt);

    await(bubble.togglePlayback());
    ASSERT_TRUE(waitUntil([&] { return bubble.position() > pausedAt + 100ms; }));
    ASSERT_TRUE(waitUntil([&] { return !bubble.effectivePlaying(); }, 5s)) << "playback did not end";
    EXPECT_EQ(bubble.position(), 0ms);
    EXPECT_DOUBLE_EQ(bubble.progress(), 0.0);
}

TEST(VoiceNoteBubble, TwoBubblesOfOneRemoteNoteDownloadItOnceAndPlayTheCachedFile) {
    CacheFixture f;
    VoiceNoteBubble first(kRemote, std::nullopt, f.cache, silentPlayers());
    VoiceNoteBubble second(kRemote, std::nullopt, f.cache, silentPlayers());
    ASSERT_TRUE(waitUntil([&] { return first.duration() > 0ms && second.duration() > 0ms; }));
    EXPECT_EQ(f.downloads.calls, 1);
    const QUrl cached = QUrl::fromLocalFile(f.cachePathOf(kRemote));
    EXPECT_EQ(first.player().source(), cached);
    EXPECT_EQ(second.player().source(), cached);
    await(second.togglePlayback());
    ASSERT_TRUE(waitUntil([&] { return second.position() >= 200ms; }));
    EXPECT_EQ(first.position(), 0ms) << "each bubble has its own player";
}

TEST(VoiceNoteBubble, WhenTheDownloadFailsTheNoteIsStreamedFromItsAddress) {
    QFile note(recordedNote());
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const QByteArray bytes = note.readAll();
    int served = 0;
    MiniHttpServer server([&](const HttpRequest &request, HttpResponder responder) {
        if (request.path() == "/notes/n2.m4a") {
            ++served;
            responder.respond(200, "audio/mp4", bytes);
        } else {
            responder.respond(404, "text/plain", "missing");
        }
    });
    ASSERT_TRUE(server.listen());
    const QString url = QStringLiteral("http://127.0.0.1:%1/notes/n2.m4a").arg(server.port());

    CacheFixture f;
    f.downloads.fail = true;
    VoiceNoteBubble bubble(url, std::nullopt, f.cache, silentPlayers());
    await(bubble.togglePlayback());
    EXPECT_EQ(bubble.player().source(), QUrl(url));
    ASSERT_TRUE(waitUntil([&] { return bubble.position() >= 200ms; })) << "the stream did not play";
    EXPECT_EQ(f.downloads.calls, 1);
    EXPECT_GE(served, 1);
}

TEST(VoiceNoteBubble, ANoteWithNothingToPlayShowsTheSpinnerForFiveSecondsThenThePlayIcon) {
    CacheFixture f;
    VoiceNoteBubble bubble(QString(), std::nullopt, f.cache, silentPlayers());
    auto tap = bubble.togglePlayback();
    EXPECT_TRUE(bubble.busy());
    EXPECT_FALSE(bubble.effectivePlaying());
    auto ignored = bubble.togglePlayback();  // a tap while busy does nothing
    await(std::move(ignored));
    EXPECT_TRUE(bubble.busy());
    await(std::move(tap), 8s);
    EXPECT_FALSE(bubble.busy());
    EXPECT_FALSE(bubble.effectivePlaying());
}

TEST(VoiceNoteBubble, TheWaveformHasThirteenBarsFixedByTheNote) {
    const QList<double> a = VoiceNoteBubble::waveformFor(QStringLiteral("/tmp/a.m4a"));
    ASSERT_EQ(a.size(), 13);
    for (double bar : a) {
        EXPECT_GE(bar, 6.0);
        EXPECT_LT(bar, 24.0);
    }
    EXPECT_EQ(VoiceNoteBubble::waveformFor(QStringLiteral("/tmp/a.m4a")), a);
    EXPECT_NE(VoiceNoteBubble::waveformFor(QStringLiteral("/tmp/b.m4a")), a);
}

TEST(VoiceNoteCell, EachNoteGetsItsOwnPlayerAButtonThatPlaysAndATrackThatSeeks) {
    CacheFixture f;
    VoiceNoteCell cell(f.cache);
    cell.setPlayerFactory(silentPlayers());
    int repaints = 0;
    QObject::connect(&cell, &VoiceNoteCell::repaintNeeded, [&] { ++repaints; });
    const GetChatMessagesItem one = messageWithAudio(1, QString(), recordedNote());
    const GetChatMessagesItem two = messageWithAudio(2, QString(), recordedNote());
    const GetChatMessagesItemMedia &media = one->media->first();

    EXPECT_EQ(cell.sizeFor(media, one, 0, 200), QSize(260, VoiceNoteCell::kHeight)) << "at least 260 wide";
    EXPECT_EQ(cell.sizeFor(media, one, 0, 300).width(), 300);
    GetChatMessagesItemMedia document = media;
    document.type = QStringLiteral("document");
    EXPECT_EQ(cell.sizeFor(document, one, 0, 300), AttachmentCell().sizeFor(document, one, 0, 300));

    QImage image(320, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QRect rect(10, 10, 280, VoiceNoteCell::kHeight);
    cell.paint(painter, rect, media, one, 0, true, Qt::black);
    cell.paint(painter, rect.translated(0, 80), two->media->first(), two, 0, false, Qt::black);
    painter.end();
    EXPECT_EQ(cell.bubbleCount(), 2);

    VoiceNoteBubble *bubble = cell.bubbleFor(media, one, 0);
    ASSERT_TRUE(waitUntil([&] { return bubble->duration() > 0ms; }));
    // The repaint the duration asks for comes at the next turn of the event loop, not at once.
    EXPECT_TRUE(waitUntil([&] { return repaints > 0; }));
    EXPECT_TRUE(cell.click(VoiceNoteCell::buttonRect(rect).center().toPoint(), rect, media, one, 0));
    ASSERT_TRUE(waitUntil([&] { return bubble->effectivePlaying(); }));
    EXPECT_FALSE(cell.bubbleFor(two->media->first(), two, 0)->effectivePlaying());

    const QRectF track = VoiceNoteCell::trackRect(rect);
    EXPECT_TRUE(
        cell.click(QPointF(track.left() + track.width() * 0.5, track.center().y()).toPoint(), rect, media, one, 0));
    EXPECT_NEAR(double(bubble->position().count()), bubble->duration().count() * 0.5, 120.0);
    EXPECT_FALSE(cell.click(QPoint(rect.left() + 20, rect.top() + 1), rect, media, one, 0))
        << "above the button is not a control";
}

TEST(VoiceNoteCell, DraggingTheThumbMovesTheTimeWithThePointerAndSeeksOnRelease) {
    CacheFixture f;
    VoiceNoteCell cell(f.cache);
    cell.setPlayerFactory(silentPlayers());
    const GetChatMessagesItem note = messageWithAudio(1, QString(), recordedNote());
    const GetChatMessagesItemMedia &media = note->media->first();
    const QRect rect(10, 10, 280, VoiceNoteCell::kHeight);
    VoiceNoteBubble *bubble = cell.bubbleFor(media, note, 0);
    const QRectF track = VoiceNoteCell::trackRect(rect);
    const auto at = [&](double fraction) {
        return QPointF(track.left() + track.width() * fraction, track.center().y()).toPoint();
    };
    EXPECT_FALSE(cell.beginDrag(at(0.5), rect, media, note, 0)) << "nothing to seek in before the duration is known";
    ASSERT_TRUE(waitUntil([&] { return bubble->duration() > 0ms; }));
    const double duration = double(bubble->duration().count());
    EXPECT_FALSE(cell.beginDrag(VoiceNoteCell::buttonRect(rect).center().toPoint(), rect, media, note, 0))
        << "the button is no thumb";

    cell.click(VoiceNoteCell::buttonRect(rect).center().toPoint(), rect, media, note, 0);
    ASSERT_TRUE(waitUntil([&] { return bubble->effectivePlaying(); }));
    ASSERT_TRUE(cell.beginDrag(at(0.1), rect, media, note, 0));
    EXPECT_TRUE(bubble->isDragging());
    cell.dragTo(at(0.8));
    const std::chrono::milliseconds dragged = bubble->position();
    EXPECT_NEAR(double(dragged.count()), duration * 0.8, 20.0) << "the time follows the pointer";
    // The player plays on meanwhile, but the drag owns the shown time.
    const std::chrono::milliseconds playedFrom = bubble->player().position();
    ASSERT_TRUE(waitUntil([&] { return bubble->player().position() > playedFrom + 100ms; }));
    EXPECT_EQ(bubble->position(), dragged);
    EXPECT_LT(bubble->player().position().count(), duration * 0.5) << "no seek while dragging";

    cell.endDrag(at(0.6));
    EXPECT_FALSE(bubble->isDragging());
    EXPECT_NEAR(double(bubble->player().position().count()), duration * 0.6, 20.0)
        << "the release seeks to where the pointer let go";
    EXPECT_EQ(bubble->position(), bubble->player().position());
}

TEST(VoiceNoteBubble, AnAddressThatIsNotAWebAddressIsNeitherDownloadedNorPlayed) {
    for (const char *address : {"file:///etc/passwd", "fd://0", "/etc/passwd", "https:///no-host.m4a"}) {
        CacheFixture f;
        const QString url = QString::fromLatin1(address);
        EXPECT_EQ(await(f.cache.prefetch(url)), std::nullopt) << address;
        VoiceNoteBubble bubble(url, std::nullopt, f.cache, silentPlayers());
        ASSERT_TRUE(waitUntil([&] { return bubble.configured().isCompleted(); })) << address;
        EXPECT_TRUE(bubble.player().source().isEmpty()) << address;
        EXPECT_EQ(f.downloads.calls, 0) << address;
    }
}

TEST(VoiceNoteCell, NotesPaintedLongAgoAreDroppedSoIdlePlayersStayFew) {
    CacheFixture f;
    VoiceNoteCell cell(f.cache);
    cell.setPlayerFactory(silentPlayers());
    QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int i = 0; i < VoiceNoteCell::kMaxIdleBubbles + 6; ++i) {
        const GetChatMessagesItem message = messageWithAudio(100 + i, QString(), std::nullopt);
        cell.paint(painter, QRect(0, 0, 280, VoiceNoteCell::kHeight), message->media->first(), message, 0, false,
                   Qt::black);
    }
    painter.end();
    EXPECT_EQ(cell.bubbleCount(), VoiceNoteCell::kMaxIdleBubbles);
}

// Against a sound server of the test's own, through the desktop's default output.
TEST(VoiceNoteSoundOutput, ANoteHoldsAPlaybackStreamOnlyWhileItPlays) {
    PrivateSoundServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    CacheFixture f;
    VoiceNoteBubble bubble(kRemote, std::nullopt, f.cache);
    ASSERT_TRUE(waitUntil([&] { return bubble.duration() > 0ms; }));
    spin(500ms);  // a note on screen, not yet clicked
    EXPECT_EQ(server.sinkInputs(), QStringList()) << "a note that was not played holds no stream";

    for (int play = 1; play <= 2; ++play) {
        SoundListener ear(PrivateSoundServer::monitor());
        ASSERT_TRUE(waitUntil([&] { return ear.listening(); })) << "the capture of the sink did not start";
        const SoundListener::Clock::time_point clicked = SoundListener::Clock::now();
        await(bubble.togglePlayback());
        qsizetype mostStreams = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                mostStreams = std::max(mostStreams, server.sinkInputs().size());
                return !bubble.effectivePlaying();
            },
            10s))
            << "play " << play << " did not end";
        ASSERT_TRUE(ear.heard()) << "play " << play << " was not heard";
        const auto toSound = std::chrono::duration_cast<std::chrono::milliseconds>(ear.heardAt() - clicked);
        std::printf("[ figure   ] click to first sound of a cached note (play %d): %lld ms\n", play,
                    static_cast<long long>(toSound.count()));
        EXPECT_EQ(mostStreams, 1) << "one stream while it plays";
        EXPECT_TRUE(waitUntil([&] { return server.sinkInputs().isEmpty(); }))
            << "after play " << play << ": " << server.sinkInputs().join(u'\n').toStdString();
    }
}

TEST(VoiceNoteSoundOutput, APauseReleasesTheStreamAfterAWhileAndPlayResumesWhereItStopped) {
    PrivateSoundServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    CacheFixture f;
    VoiceNoteBubble bubble(QString(), recordedNote(), f.cache, [](QObject *parent) {
        auto *player = new VoiceNotePlayer({}, parent);
        player->setReleaseAfterPause(300ms);
        return player;
    });
    ASSERT_TRUE(waitUntil([&] { return bubble.duration() > 0ms; }));
    await(bubble.togglePlayback());
    ASSERT_TRUE(waitUntil([&] { return bubble.position() >= 400ms; }));
    await(bubble.togglePlayback());
    const std::chrono::milliseconds pausedAt = bubble.position();
    EXPECT_TRUE(bubble.player().holdsOutput()) << "a short pause keeps the stream for a quick resume";
    EXPECT_TRUE(waitUntil([&] { return server.sinkInputs().isEmpty(); })) << "the paused stream stays open";
    EXPECT_FALSE(bubble.player().holdsOutput());

    std::chrono::milliseconds earliest = bubble.duration();
    QObject::connect(&bubble.player(), &VoiceNotePlayer::positionChanged,
                     [&](std::chrono::milliseconds at) { earliest = std::min(earliest, at); });
    await(bubble.togglePlayback());
    ASSERT_TRUE(waitUntil([&] { return bubble.player().position() > pausedAt + 200ms; }));
    EXPECT_GE(earliest, pausedAt - 20ms) << "the resumed note started over";
    ASSERT_TRUE(waitUntil([&] { return !bubble.effectivePlaying(); }, 5s));
    EXPECT_EQ(bubble.position(), 0ms);
    EXPECT_TRUE(waitUntil([&] { return server.sinkInputs().isEmpty(); }));
}
