#include "camera/CameraSettings.h"

#include <devcore/DvcReports.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace devcore;

// The presets as the camera starts with them: {2, 14, 6, 48, strength, 1, 9,
// frame limit}, strength 6..9 for presets 0..3 and again for 4..7, frame
// limit 10 for the averaged presets and -1 for the online ones.
AveragingPreset StartingPreset(int i) { return AveragingPreset{{2, 14, 6, 48, 6 + i % 4, 1, 9, i < 4 ? 10 : -1}}; }

// The working copy of the run's preset loses floor(log2(gain) + 0.5) of its
// strength, never below 1; the run's own preset keeps its strength, so a
// run of many frames does not lower it further each frame.
TEST(CameraSettings, WorkingAveragingTakesTheRunsPresetLoweredByTheGain) {
    struct Case {
        const char* name;
        int32_t runKind;
        int32_t presetIndex;
        double gain;
        int preset;         // the preset the run averages with
        int32_t strength;   // the working copy's
    } cases[] = {
        {"averaged, unity gain", DVC_RUN_AVERAGED, 1, 1.0, 1, 7},
        {"online averaged takes presets 4..7", DVC_RUN_ONLINE_AVERAGED, 1, 1.0, 5, 7},
        {"an index beyond 3 is preset 3", DVC_RUN_AVERAGED, 9, 4.0, 3, 9 - 2},
        {"log2 of 2.9 rounds to 2", DVC_RUN_AVERAGED, 0, 2.9, 0, 6 - 2},
        {"log2 of 1.3 rounds to 0", DVC_RUN_AVERAGED, 0, 1.3, 0, 6},
        {"a high gain stops at 1", DVC_RUN_ONLINE_AVERAGED, 2, 1000.0, 6, 1},
        {"a gain below one averages more", DVC_RUN_AVERAGED, 0, 0.25, 0, 6 + 2},
    };
    for (const Case& c : cases) {
        CCameraSettings s;
        s.presetIndex = c.presetIndex;
        for (int pass = 0; pass < 2; ++pass) {
            const AveragingRecord r = s.PrepareWorkingAveraging(c.runKind, c.gain);
            const AveragingPreset used = StartingPreset(c.preset);
            for (int k = 0; k < 7; ++k)
                EXPECT_EQ(r.settings[k], k == kPresetStrength ? c.strength : used.values[k]) << c.name << " " << k;
            EXPECT_EQ(r.frameLimit, used.values[kPresetFrameLimit]) << c.name;
            const AveragingPreset& working = s.presets[CCameraSettings::kWorkingPreset];
            EXPECT_EQ(working.values[kPresetStrength], c.strength) << c.name;
            EXPECT_EQ(working.values[kPresetFrameLimit], used.values[kPresetFrameLimit]) << c.name;
            for (int i = 0; i < 8; ++i) {
                const AveragingPreset start = StartingPreset(i);
                EXPECT_EQ(std::memcmp(&s.presets[i], &start, sizeof start), 0) << c.name << " preset " << i;
            }
        }
    }
}

} // namespace
