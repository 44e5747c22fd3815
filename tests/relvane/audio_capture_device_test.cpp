/*
 * Tests two capture helpers against fixed inputs: preferredAudioCaptureDevice, which picks one
 * device from a list, and audioCaptureSource, which turns a chosen device into a pipeline
 * description. The preference cases run as one parameterized suite, and each case is named after
 * its row's label, so a failing row is reported by that label.
 */
#include <gtest/gtest.h>

#include "relvane/capture/audio_capture_device.h"

using relvane::AudioCaptureDevice;

namespace {

// Gives both string fields the same text; the checks below compare only name.
AudioCaptureDevice device(const char *name, bool monitor, bool isDefault = false) {
    return AudioCaptureDevice{QString::fromLatin1(name), QString::fromLatin1(name), monitor, isDefault};
}

struct PreferenceCase {
    const char *label;
    QList<AudioCaptureDevice> devices;
    const char *expected;  // nullptr: none
};

class AudioCapturePreference : public testing::TestWithParam<PreferenceCase> {};

TEST_P(AudioCapturePreference, PicksAMicrophoneOverAMonitorAndTheDefaultAmongEquals) {
    const PreferenceCase &c = GetParam();
    const auto chosen = relvane::preferredAudioCaptureDevice(c.devices);
    // A null expectation means the list offers nothing to choose, so no device may come back.
    if (c.expected == nullptr) {
        EXPECT_FALSE(chosen.has_value());
    } else {
        // ASSERT ends the case here when nothing was chosen, so chosen is never dereferenced while
        // empty.
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->name, QString::fromLatin1(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioCapturePreference,
    testing::Values(PreferenceCase{"nothing", {}, nullptr},
                    PreferenceCase{"only_a_monitor", {device("out.monitor", true)}, "out.monitor"},
                    PreferenceCase{"the_default_monitor",
                                   {device("out.monitor", true), device("feed.monitor", true, true)},
                                   "feed.monitor"},
                    PreferenceCase{"a_microphone_over_the_default_monitor",
                                   {device("out.monitor", true, true), device("mic", false)},
                                   "mic"},
                    PreferenceCase{"the_default_microphone",
                                   {device("usb", false), device("builtin", false, true), device("m", true)},
                                   "builtin"},
                    PreferenceCase{"the_first_microphone", {device("a", false), device("b", false)}, "a"}),
    [](const testing::TestParamInfo<PreferenceCase> &param) { return std::string(param.param.label); });

TEST(AudioCaptureSource, NamesTheChosenSourceAndFallsBackToTheDefaultForANameThatCouldChangeTheDescription) {
    EXPECT_EQ(relvane::audioCaptureSource(device("alsa_input.pci-0000_00_1f.3.analog-stereo", false)),
              QStringLiteral("pulsesrc latency-time=20000 device=alsa_input.pci-0000_00_1f.3.analog-stereo"));
    // Each of these names falls back to the bare source with no device property: the empty one and
    // those carrying a pipeline separator, a quote or a second device= setting.
    for (const char *unsafe : {"", "mic ! filesink location=/tmp/x", "a\"b", "mic device=other"}) {
        EXPECT_EQ(relvane::audioCaptureSource(device(unsafe, false)), QStringLiteral("pulsesrc latency-time=20000"))
            << unsafe;
    }
}

}  // namespace
