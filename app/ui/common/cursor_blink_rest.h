#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// The text cursor stops blinking a while after the last key press or click, as the
// desktop's own toolkits do, and blinks again at the next one: a sign-in page or a
// conversation left open on screen wakes the processor for nothing. Install one per
// application.
class CursorBlinkRest : public QObject {
public:
    static constexpr std::chrono::milliseconds kRestAfter{10000};

    explicit CursorBlinkRest(std::chrono::milliseconds restAfter = kRestAfter, QObject *parent = nullptr);
    ~CursorBlinkRest() override;

    bool isResting() const { return resting_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rest();
    void wake();

    QTimer timer_;
    int flashTime_ = 0;  // the blink period to return to
    bool resting_ = false;
};
