#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace relvane {

// One audio source of the sound server.
struct AudioCaptureDevice {
    QString name;            // the sound server's own name for it ("device" of its capture element)
    QString description;     // what the desktop calls it
    bool monitor = false;    // it carries what an output plays, not a microphone
    bool isDefault = false;  // the sound server's default source
};

// The sound server's audio sources, in the order it lists them. Probes the server.
QList<AudioCaptureDevice> audioCaptureDevices();

// The source a call captures: a microphone (or line input) when there is one, the default
// source first; else the monitor of an output (what headless and virtual machines often
// have), the default first; else nothing.
std::optional<AudioCaptureDevice> preferredAudioCaptureDevice(const QList<AudioCaptureDevice> &devices);
std::optional<AudioCaptureDevice> preferredAudioCaptureDevice();

// The capture element's description for `device`: the sound server's source of that name,
// or its default source when the name is empty or not one that can be written into a
// description safely.
QString audioCaptureSource(const AudioCaptureDevice &device);

}  // namespace relvane
