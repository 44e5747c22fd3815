#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// One looped playback of the ringtone. A player is used for one alert and then dropped.
class RingtonePlayer {
public:
    virtual ~RingtonePlayer() = default;
    // Loads `file` and starts playing it in a loop; completes once playback has started.
    // Throws when the file cannot be played.
    virtual QCoro::Task<void> start(QString file) = 0;
    // Stops playback and releases the output; never throws.
    virtual QCoro::Task<void> stop() = 0;
};
