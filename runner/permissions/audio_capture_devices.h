#pragma once

// Whether this machine has an audio capture device (a microphone or a line input; the
// monitors of outputs do not count). Probes the sound server: call it off the GUI thread.
bool hasAudioCaptureDevice();
