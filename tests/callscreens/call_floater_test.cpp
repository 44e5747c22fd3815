// The floating call bubble over a page: shown while connected, clamped when dropped, and
// its menu running the call's actions.
#include "ui/call/call_floater.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "engine_fixture.h"
#include "localization/translations.h"
#include "ui/call/floating_call_bubble.h"

namespace {

using namespace std::chrono_literals;

TEST(FloatingCallBubbleClamp, KeepsTheDroppedBubbleInsideTheArea) {
    const QSize area(800, 600);
    struct Case {
        const char *name;
        QPoint drop, landed;
    };
    const Case cases[] = {
        {"inside", {300, 200}, {300, 200}},
        {"beyond the right edge", {900, 200}, {640, 200}},
        {"beyond the bottom", {100, 700}, {100, 544}},
        {"above and left", {-30, -10}, {0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FloatingCallBubble::clampedPosition(c.drop, area), c.landed) << c.name;
    }
}

class CallFloaterTest : public calls_test::EngineTest {
protected:
    void SetUp() override {
        FallbackTranslations::preload();
        EngineTest::SetUp();
        CallFloater::Services services;
        services.calls = calls.get();
        services.engine = engine.get();
        services.goToCall = [this] { ++wentToCall; };
        floater = std::make_unique<CallFloater>(new QWidget, services);
        floater->resize(800, 600);
        floater->show();
    }
    void TearDown() override {
        floater.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<CallFloater> floater;
    int wentToCall = 0;
};

TEST_F(CallFloaterTest, TheBubbleShowsOnlyWhileConnectedAndItsMenuRunsAnItemAndCollapses) {
    floater->refreshNow();
    EXPECT_FALSE(floater->bubble()->isVisible());
    connect();
    floater->refreshNow();
    FloatingCallBubble *bubble = floater->bubble();
    ASSERT_TRUE(bubble->isVisible());

    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(bubble->isExpanded());
    const QList<QToolButton *> items = bubble->menuItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(1)->text(), FallbackTranslations::translate(QStringLiteral("mute")));
    items.at(0)->click();
    EXPECT_EQ(wentToCall, 1);
    EXPECT_FALSE(bubble->isExpanded());

    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(20, 20));
    bubble->menuItems().at(1)->click();  // mute
    EXPECT_TRUE(testing_support::waitUntil([&] { return !voice.mutes.isEmpty(); }, 5s));
    EXPECT_FALSE(bubble->isExpanded());
}

}  // namespace
