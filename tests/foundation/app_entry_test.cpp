// What the application's entry does before start-up has run.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QWidget>

#include "core/hydrated_storage.h"
#include "data/logger/logger_repository.h"
#include "engine/engine.h"
#include "velmora_app_entry.h"

// State holders read the persisted state when they are built; one built before start-up
// has opened the store starts from its defaults and the last session's state is lost.
TEST(AppEntry, BuildsNoPersistedStateHolderBeforeStartUpHasOpenedTheStore) {
    QStringList lines;
    LoggerRepository::instance().setSink([&lines](const QString &line) { lines.append(line); }, false);
    HydratedStorage::setInstance(nullptr);
    engine::Engine engine;
    QMainWindow window;
    auto *view = new QWidget(&window);
    window.setCentralWidget(view);
    engine.setView(view);

    velmoraAppMain(engine);

    EXPECT_EQ(lines.filter(QStringLiteral("no persisted-state store")).join(QLatin1Char('\n')).toStdString(), "");
    LoggerRepository::instance().resetSink();
}
