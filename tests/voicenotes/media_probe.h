#pragma once

#include <QString>

#include <chrono>
#include <optional>

// What GStreamer's discoverer finds in a media file.
struct MediaProbe {
    std::chrono::milliseconds duration{0};
    QString container;  // caps name of the container, e.g. "video/quicktime"
    QString audioCaps;  // caps of the first audio stream
    int sampleRate = 0;
    int channels = 0;

    static std::optional<MediaProbe> of(const QString &path);
};
