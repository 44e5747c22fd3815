#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

#include "ui/common/cursor_blink_rest.h"

namespace {

using namespace std::chrono_literals;

// An untouched window stops waking the processor for the cursor; the next key brings the
// blink back at the user's period.
TEST(CursorBlinkRest, theCursorRestsWhenUntouchedAndBlinksAgainOnTheNextKey) {
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    ASSERT_GT(period, 0);
    QLineEdit field;
    field.show();
    field.setFocus();
    {
        CursorBlinkRest rest(150ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rest.isResting(); }, 3000));
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);

        QTest::keyClick(&field, Qt::Key_A);
        EXPECT_FALSE(rest.isResting());
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), period);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rest.isResting(); }, 3000)) << "and rests again";
    }
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), period) << "gone, it leaves the blink as it was";
}

}  // namespace
