#pragma once

// Whether the sound server offers a microphone (an audio source that is not the monitor
// of an output). Calls need one: without it a call ends with a message instead of
// joining without a voice.
bool hasAudioCaptureDevice();
