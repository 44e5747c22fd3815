#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

#include "relvane/stats/network_quality.h"

class VoiceQualityWatch;
class VoipCubit;

// One voice-quality badge of the call screen: the direction, a signal icon and the label
// in the quality's colour, and the measured bitrate. It measures only while it is on
// screen (its watch is active between show and hide).
class NetworkQualityBadge : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString iconName;
        QColor color;
        QString label;
    };
    // What a badge shows for the shown snapshot (none: nothing measured yet).
    static Look lookOf(const std::optional<relvane::NetworkQualitySnapshot> &snapshot);

    explicit NetworkQualityBadge(relvane::RtpStreamDirection direction, QWidget *parent = nullptr);

    void setEngine(VoipCubit *engine);
    VoiceQualityWatch *watch() const { return watch_; }
    Look look() const;
    QString bitrateText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void onChanged();

    VoiceQualityWatch *watch_;
};
