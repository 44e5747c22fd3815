#include <gtest/gtest.h>

#include <map>

#include "blocs/chat/typing_session_controller.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Virtual time: timers fire only when the test advances the clock.
class VirtualClock : public TypingClock {
public:
    struct Entry {
        milliseconds due;
        milliseconds interval;
        bool repeating;
        std::function<void()> fire;
    };
    class Handle : public Timer {
    public:
        Handle(VirtualClock *clock, int id) : clock_(clock), id_(id) {}
        ~Handle() override { clock_->timers_.erase(id_); }

    private:
        VirtualClock *clock_;
        int id_;
    };

    milliseconds now() const override { return now_; }
    std::unique_ptr<Timer> start(milliseconds interval, bool repeating, std::function<void()> fire) override {
        const int id = ++lastId_;
        timers_[id] = Entry{now_ + interval, interval, repeating, std::move(fire)};
        return std::make_unique<Handle>(this, id);
    }

    void advanceTo(milliseconds target) {
        while (true) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) {
                    next = it;
                }
            }
            if (next == timers_.end()) {
                break;
            }
            now_ = next->second.due;
            std::function<void()> fire = next->second.fire;
            if (next->second.repeating) {
                next->second.due += next->second.interval;
            } else {
                timers_.erase(next);
            }
            fire();  // may cancel or start timers
        }
        now_ = target;
    }

private:
    milliseconds now_{0};
    int lastId_ = 0;
    std::map<int, Entry> timers_;
};

struct Notice {
    milliseconds at;
    bool isTyping;
};

class TypingControllerTest : public ::testing::Test {
protected:
    TypingControllerTest()
        : clock(std::make_shared<VirtualClock>()),
          controller([this](bool isTyping) { return record(isTyping); }, clock) {}

    QCoro::Task<void> record(bool isTyping) {
        notices.push_back({clock->now(), isTyping});
        if (failing) {
            throw std::runtime_error("offline");
        }
        co_return;
    }

    std::vector<milliseconds> timesOf(bool isTyping) const {
        std::vector<milliseconds> times;
        for (const Notice &notice : notices) {
            if (notice.isTyping == isTyping) {
                times.push_back(notice.at);
            }
        }
        return times;
    }

    std::shared_ptr<VirtualClock> clock;
    std::vector<Notice> notices;
    bool failing = false;
    TypingSessionController controller;
};

TEST_F(TypingControllerTest, ContinuousTypingRefreshesEveryFourSecondsThenStopsWhenIdle) {
    for (milliseconds t = 0ms; t <= 10000ms; t += 500ms) {
        clock->advanceTo(t);
        controller.onTextChanged(true);
    }
    clock->advanceTo(20000ms);
    // While typing lasts the heartbeat keeps refreshing, once more before the idle stop.
    EXPECT_EQ(timesOf(true), (std::vector<milliseconds>{0ms, 4000ms, 8000ms, 14000ms}));
    ASSERT_FALSE(timesOf(false).empty());
    EXPECT_EQ(timesOf(false).front(), 15000ms) << "five seconds after the last keystroke";
    EXPECT_FALSE(controller.isTyping());
}

TEST_F(TypingControllerTest, ClearingTheComposerSendsFalseTwiceAndNoMoreTrue) {
    controller.onTextChanged(true);
    clock->advanceTo(1000ms);
    controller.onTextChanged(false);
    clock->advanceTo(30000ms);
    EXPECT_EQ(timesOf(true), (std::vector<milliseconds>{0ms}));
    EXPECT_EQ(timesOf(false), (std::vector<milliseconds>{1000ms, 1000ms}));
}

TEST_F(TypingControllerTest, RestartWithinTheMinimumGapWaitsForTheRefresh) {
    controller.onTextChanged(true);
    clock->advanceTo(300ms);
    controller.stop();
    clock->advanceTo(500ms);
    controller.onTextChanged(true);
    clock->advanceTo(5000ms);
    EXPECT_EQ(timesOf(true), (std::vector<milliseconds>{0ms, 4500ms}));
}

TEST_F(TypingControllerTest, FailuresDoNotStopItAndDisposeEndsEverything) {
    failing = true;
    controller.onTextChanged(true);
    clock->advanceTo(4500ms);
    controller.onTextChanged(true);
    EXPECT_EQ(timesOf(true).size(), 2u) << "a failed notice does not stop later ones";
    controller.dispose();
    EXPECT_FALSE(timesOf(false).empty()) << "disposal tells the other side typing ended";
    const size_t before = notices.size();
    controller.onTextChanged(true);
    clock->advanceTo(60000ms);
    EXPECT_EQ(notices.size(), before);
}

}  // namespace
