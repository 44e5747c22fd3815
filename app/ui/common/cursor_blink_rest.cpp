/*
 * Pauses cursor blinking for the whole application after a quiet spell. An application-wide event
 * filter restarts a single-shot timer on each key press, click, input-method event or focus-in.
 * The timeout saves the style hint's flash time and sets it to 0, and the next such event restores
 * it. The resting_ flag makes rest and wake harmless to repeat.
 */
#include "ui/common/cursor_blink_rest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

CursorBlinkRest::CursorBlinkRest(std::chrono::milliseconds restAfter, QObject *parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(restAfter);
    connect(&timer_, &QTimer::timeout, this, &CursorBlinkRest::rest);
    QCoreApplication::instance()->installEventFilter(this);
    // Started at construction, so an application left untouched from launch also rests after
    // restAfter.
    timer_.start();
}

CursorBlinkRest::~CursorBlinkRest() {
    // Restores the saved period if it was resting, so the blink does not stay at 0 after this
    // object dies.
    wake();
}

bool CursorBlinkRest::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::InputMethod:
        case QEvent::FocusIn:
            wake();
            timer_.start();
            break;
        default:
            break;
    }
    // Only observes and never consumes, so every event still reaches its target.
    return QObject::eventFilter(watched, event);
}

// Editors follow the style hint's changes at once: a period of 0 shows the cursor steadily.
void CursorBlinkRest::rest() {
    if (resting_) {
        return;
    }
    flashTime_ = QGuiApplication::styleHints()->cursorFlashTime();
    resting_ = true;
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CursorBlinkRest::wake() {
    if (!resting_) {
        return;
    }
    resting_ = false;
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
}
