#pragma once

#include <QDateTime>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/call_status/call_status.h"

// The live call timer: a pill with a pulsing green dot and the elapsed time since the call
// first became connected. While hanging up (disconnecting) it freezes, grey and without
// pulse; any status other than connected or disconnecting hides it and forgets the start.
class CallDurationCounter : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit CallDurationCounter(QWidget *parent = nullptr, Clock clock = {});

    // The counter keeps its own start (the first connected status it is given) and end.
    void setCallStatus(CallStatus status);
    // The call's own moments, when known, in place of the counter's: a counter built
    // later in the call (the call page opened again) shows the time since the call
    // connected, frozen where its hang-up began.
    void setCallStatus(CallStatus status, const std::optional<QDateTime> &connectedAt,
                       const std::optional<QDateTime> &hangingUpAt);

    qint64 elapsedSeconds() const;
    bool isLive() const { return status_ == CallStatus::connected; }
    // "mm:ss", or "h:mm:ss" from one hour on; every field at least two digits.
    static QString formatElapsed(qint64 seconds);
    // "Call duration 1 hour 1 minute 1 second".
    static QString accessibilityLabel(qint64 seconds);
    QString text() const { return formatElapsed(elapsedSeconds()); }

    // Lighter text for a dark page behind the pill.
    void setOnDarkBackground(bool onDark) {
        onDark_ = onDark;
        update();
    }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    Clock clock_;
    CallStatus status_ = CallStatus::idle;
    std::optional<QDateTime> start_;
    std::optional<QDateTime> end_;
    QTimer ticker_;
    QVariantAnimation pulse_;
    bool onDark_ = false;
};
