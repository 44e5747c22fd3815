#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

#include "models/call/app_call_data.h"
#include "ui/emoji/whole_emoji.h"

// The strip above the routed screen while a call rings, connects or runs: its colour
// and text follow the call's status; a click leads to the call screen.
class ActiveCallBar : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor background;
        QString label;
    };
    // Nothing for no call and for the statuses the bar does not show.
    static std::optional<Look> lookFor(const std::optional<AppCallData> &call, const QWidget *context = nullptr);

    explicit ActiveCallBar(QWidget *parent = nullptr);

    void setCall(const std::optional<AppCallData> &call);
    QString label() const { return look_ ? look_->label : QString(); }
    QColor background() const { return look_ ? look_->background : QColor(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AppCallData> call_;
    std::optional<Look> look_;
    WholeEmoji::FittedText label_;
};
