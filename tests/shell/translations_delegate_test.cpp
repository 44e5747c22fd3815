#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "locales_http_server.h"
#include "localization/locales_store.h"
#include "localization/localizations.h"
#include "localization/translations_delegate.h"

using namespace std::chrono_literals;

namespace {

QString q(const char *text) {
    return QString::fromUtf8(text);
}

const QByteArray kGermanReply = R"({"data": {"de": {"settings": "Einstellungen"}, "fr": {"settings": "Paramètres"}}})";

class TranslationsDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        FallbackTranslations::preload();
        LocalesStore::instance().resetForTesting();
        LocalesStore::instance().setCacheDirectory(cacheRoot.filePath(q("locales_cache")));
        Localizations::instance().resetForTesting();
    }
    void TearDown() override {
        LocalesStore::instance().resetForTesting();
        Localizations::instance().resetForTesting();
    }

    QString cacheFile() const { return LocalesStore::instance().cacheFilePath(); }

    void writeCache(const QByteArray &content, std::chrono::hours age) const {
        QDir().mkpath(QFileInfo(cacheFile()).path());
        QFile file(cacheFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-std::chrono::seconds(age).count());
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    Translations load(TranslationsDelegate &delegate, const Locale &locale) {
        return QCoro::waitFor(delegate.load(locale));
    }

    QTemporaryDir cacheRoot;
    LocalesHttpServer server;
};

TEST_F(TranslationsDelegateTest, FetchesOnceWithItsOwnClientAndCachesTheTables) {
    server.reply(200, kGermanReply);
    TranslationsDelegate delegate(server.url());
    EXPECT_EQ(load(delegate, Locale(q("de"), q("DE"))).translate(q("settings")), q("Einstellungen"));
    ASSERT_EQ(server.requestCount(), 1);
    const LocalesHttpServer::Request &request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/public/getLocales");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_TRUE(request.header("Authorization").isEmpty());

    QFile cached(cacheFile());
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(LocalesDecoding::decodeLocalesRoot(QJsonValue(QString::fromUtf8(cached.readAll())))
                  .value(q("fr"))
                  .value(q("settings")),
              q("Paramètres"));

    // A locale change within the lifetime only resolves again: no new request.
    TranslationsDelegate other(server.url());
    EXPECT_EQ(load(other, Locale(q("fr"), q("CH"))).translate(q("settings")), q("Paramètres"));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(TranslationsDelegateTest, FreshFileCacheIsUsedWithoutTheNetwork) {
    writeCache(R"({"de": {"settings": "Aus der Datei"}})", 1h);
    server.reply(200, kGermanReply);
    TranslationsDelegate delegate(server.url());
    EXPECT_EQ(load(delegate, Locale(q("de"))).translate(q("settings")), q("Aus der Datei"));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TranslationsDelegateTest, StaleFileCacheServesWhenTheFetchFailsAndCountsAsFresh) {
    writeCache(R"({"de": {"settings": "Alt"}})", 5h);
    server.reply(503, "{}");
    TranslationsDelegate delegate(server.url());
    EXPECT_EQ(load(delegate, Locale(q("de"))).translate(q("settings")), q("Alt"));
    EXPECT_EQ(server.requestCount(), 1);
    // In memory the stale tables count as fresh for the next lifetime.
    EXPECT_EQ(load(delegate, Locale(q("de"))).translate(q("settings")), q("Alt"));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(TranslationsDelegateTest, WithoutNetworkOrCacheTheBundledTableShowsAndTheNextLoadRetries) {
    server.reply(500, R"({"message": "down"})");
    TranslationsDelegate delegate(server.url());
    EXPECT_EQ(load(delegate, Locale(q("de"))).translate(q("settings")), q("Settings"));
    EXPECT_FALSE(LocalesStore::instance().root().has_value());
    EXPECT_EQ(load(delegate, Locale(q("fr"))).translate(q("settings")), q("Settings"));
    EXPECT_EQ(server.requestCount(), 2);

    server.reply(200, kGermanReply);
    EXPECT_EQ(load(delegate, Locale(q("de"))).translate(q("settings")), q("Einstellungen"));
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(TranslationsDelegateTest, ConcurrentLoadsShareOneRequest) {
    server.reply(200, kGermanReply);
    server.setDelay(200ms);
    TranslationsDelegate first(server.url());
    TranslationsDelegate second(server.url());
    auto both = [&]() -> QCoro::Task<QStringList> {
        auto a = first.load(Locale(q("de")));
        auto b = second.load(Locale(q("fr")));
        auto c = first.load(Locale(q("de"), q("AT")));
        QStringList texts;
        texts << (co_await std::move(a)).translate(q("settings"));
        texts << (co_await std::move(b)).translate(q("settings"));
        texts << (co_await std::move(c)).translate(q("settings"));
        co_return texts;
    };
    EXPECT_EQ(QCoro::waitFor(both()), (QStringList{q("Einstellungen"), q("Paramètres"), q("Einstellungen")}));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(TranslationsDelegateTest, CorruptCacheFileIsReplaced) {
    writeCache("{\"de\": {\"settings\": ", 1h);
    server.reply(200, kGermanReply);
    TranslationsDelegate delegate(server.url());
    EXPECT_EQ(load(delegate, Locale(q("de"))).translate(q("settings")), q("Einstellungen"));
    EXPECT_EQ(server.requestCount(), 1);
    QFile cached(cacheFile());
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_NO_THROW(LocalesDecoding::decodeLocalesRoot(QJsonValue(QString::fromUtf8(cached.readAll()))));
}

TEST_F(TranslationsDelegateTest, AMalformedReplyKeepsTheBundledTableAndWritesNoCache) {
    server.reply(200, R"({"data": [1, 2, 3]})");
    TranslationsDelegate delegate(server.url());
    EXPECT_EQ(load(delegate, Locale(q("de"))).translate(q("settings")), q("Settings"));
    EXPECT_FALSE(QFile::exists(cacheFile()));
}

TEST_F(TranslationsDelegateTest, AStalledFetchIsAbandonedAtItsCap) {
    server.reply(200, kGermanReply);
    server.setDelay(5s);
    TranslationsDelegate delegate(server.url());
    delegate.setFetchCap(300ms);
    // The bundled table: the German one would have come had the fetch waited for the server.
    EXPECT_EQ(load(delegate, Locale(q("de"))).translate(q("settings")), q("Settings"));
}

TEST_F(TranslationsDelegateTest, MemoryTablesExpireAfterTheirLifetime) {
    server.reply(200, kGermanReply);
    QDateTime now = QDateTime::currentDateTimeUtc();
    LocalesStore::instance().setClock([&now] { return now; });
    TranslationsDelegate delegate(server.url());
    load(delegate, Locale(q("de")));
    now = now.addSecs(3 * 60 * 60 - 60);
    load(delegate, Locale(q("de")));
    EXPECT_EQ(server.requestCount(), 1);
    now = now.addSecs(120);  // past three hours: the file is now too old as well
    server.reply(200, R"({"de": {"settings": "Neu"}})");
    EXPECT_EQ(load(delegate, Locale(q("de"))).translate(q("settings")), q("Neu"));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(TranslationsDelegateTest, WidgetsRetranslateWhenTheTablesArrive) {
    server.reply(200, kGermanReply);
    server.setDelay(100ms);
    Localizations &scope = Localizations::instance();
    scope.setDelegate(std::make_shared<TranslationsDelegate>(server.url()));
    QObject owner;
    QStringList shown;
    retranslate(&owner, [&] { shown << t(nullptr, q("settings")); });
    QSignalSpy changed(&scope, &Localizations::changed);
    scope.setLocale(Locale(q("fr")));
    scope.setLocale(Locale(q("de")));  // the later choice wins
    ASSERT_TRUE(changed.wait(10000));
    QTest::qWait(200);  // the earlier load must not land after the later one
    EXPECT_EQ(shown, (QStringList{q("Settings"), q("Einstellungen")}));
    EXPECT_EQ(tr(q("settings")), q("Einstellungen"));
}

}  // namespace
