/*
 * Sets up one camera's settings with their defaults and lets numbered codes read or replace them
 * through an untyped record. Most codes treat the record as 32-bit words, often with an index
 * first, while others copy whole blocks or pointer-sized values. The caller must therefore supply
 * a record large enough for the code it sends. For an averaged run, a stored preset is copied into
 * the working slot and adjusted there, so the client's presets stay unchanged.
 */
#include "camera/CameraSettings.h"

#include "image/TestImageDump.h"

#include <devcore/DvcReports.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace devcore {

namespace {

// Scan filter defaults (b, c) of each set for 9, 16 and 36 scan frames.
constexpr int32_t kScanFilterDefaults[4][3][2] = {
    {{4, 4}, {4, 4}, {4, 4}},
    {{3, 3}, {3, 3}, {3, 3}},
    {{2, 2}, {2, 2}, {3, 3}},
    {{1, 1}, {2, 2}, {3, 3}},
};

// The callback dispatch code 19 stores: it is told only its context.
typedef void(DVC_CALL* SequenceProgressProc)(uintptr_t context);

int32_t* Words(void* record) { return static_cast<int32_t*>(record); }

bool ValidConfig(int32_t index) { return index >= 0 && index < kConfigurations; }

} // namespace

CCameraSettings::CCameraSettings() {
    // Strength runs from 6 to 9 within each group of four; the first group has a frame limit of
    // 10, the second -1.
    for (int i = 0; i < 8; ++i) presets[i] = AveragingPreset{{2, 14, 6, 48, 6 + (i % 4), 1, 9, i < 4 ? 10 : -1}};
    // The loop fills slots 0 to 7 only, so the working slot needs its own valid start.
    presets[kWorkingPreset] = presets[0];
    for (int s = 0; s < 4; ++s)
        for (int e = 0; e < 3; ++e)
            scanFilters[s][e] = ScanFilterEntry{e, kScanFilterDefaults[s][e][0], kScanFilterDefaults[s][e][1]};
    // No dump until code 51 sets the settings: the negated frame limit of preset 0.
    testImage.frameCount = -presets[0].values[kPresetFrameLimit];
    // The sensor's readout channels, 6 left out.
    static const int16_t kChannels[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 11; ++i) readoutChannels.rows[i] = kChannels[i];
    readoutChannels.count1 = 11;
    readoutChannels.count2 = 0;
    readoutChannels.window = 1;
}

void CCameraSettings::ResetForAttach() {
    // Only this flag returns to its default; the other settings survive an attach, including the
    // gain words.
    for (FrameConfigSettings& c : config) c.flag2 = 1;
}

const AveragingPreset& CCameraSettings::RunPreset(int32_t runKind) const {
    // An online averaged run uses the same index four places higher: index 2 means preset 2 or
    // preset 6. The clamp is needed because presetIndex is a public field.
    return presets[std::clamp(presetIndex, 0, 3) + (runKind == DVC_RUN_ONLINE_AVERAGED ? 4 : 0)];
}

AveragingRecord CCameraSettings::PrepareWorkingAveraging(int32_t runKind, double gainFactor) {
    AveragingPreset& working = presets[kWorkingPreset];
    working = RunPreset(runKind);
    // The base-2 logarithm of the gain is rounded to the nearest whole step. Gain 4 gives 2, so
    // strength 6 becomes 4; gain 0.5 gives -1 and raises it to 7. Zero or negative gain has no
    // logarithm and changes nothing.
    const int32_t lower = gainFactor > 0 ? int32_t(std::floor(std::log2(gainFactor) + 0.5)) : 0;
    // Strength never drops below 1, however high the gain.
    working.values[kPresetStrength] = std::max(1, working.values[kPresetStrength] - lower);
    AveragingRecord averaging{};
    std::copy(working.values, working.values + 7, averaging.settings);
    averaging.frameLimit = working.values[kPresetFrameLimit];
    return averaging;
}

void CCameraSettings::CallSequenceProgress() const {
    const uintptr_t cb = sequenceProgress_;
    if (cb) reinterpret_cast<SequenceProgressProc>(cb)(sequenceContext_);
}

int32_t CCameraSettings::Dispatch(int32_t code, void* record) {
    int32_t* w = Words(record);
    auto need = [record]() { return record != nullptr; };
    switch (code) {
    case 1: {
        if (!need()) return 2;
        const int32_t index = w[0], flag = w[1], a = w[2], b = w[3];
        // With both values at most 16, a stays inside the low six bits and b << 6 stays below bit
        // 15, so neither the fields nor the flag bit overlap.
        if (a < 0 || a > 16 || b < 0 || b > 16) return 2;
        if (flag && !ValidConfig(index)) return 2;
        // The word goes to configuration 0 whatever the index: a = 3 and b = 2 give 131. The index
        // matters only with the flag, which sets the top bit in that configuration's own word.
        config[0].gain = uint16_t((b << 6) | a);
        if (flag) config[index].gain = uint16_t(config[index].gain | 0x8000);
        return 0;
    }
    case 5: case 12: case 32: {
        if (!need() || !ValidConfig(w[0])) return 2;
        const uint8_t v = w[1] != 0 ? 1 : 0;
        FrameConfigSettings& c = config[w[0]];
        (code == 5 ? c.flag1 : code == 12 ? c.flag3 : c.flag2) = v;
        return 0;
    }
    case 15:
        if (!need() || !ValidConfig(w[0])) return 2;
        config[w[0]].byteValue = uint8_t(w[1]);
        return 0;
    case 16:
        if (!need()) return 2;
        std::memcpy(record, headerExtension, sizeof headerExtension);
        return 0;
    case 19:
        // The record holds two pointer-sized values, the context first and then the callback. A
        // null record removes both.
        if (record) {
            const auto* p = static_cast<const uintptr_t*>(record);
            sequenceContext_ = p[0];
            sequenceProgress_ = p[1];
        } else {
            sequenceContext_ = sequenceProgress_ = 0;
        }
        return 0;
    case 21: case 26:
        if (!need() || !ValidConfig(w[0])) return 2;
        w[1] = code == 21 ? config[w[0]].value16 : config[w[0]].second16;
        return 0;
    case 22:
        if (!need()) return 2;
        frameSetting1 = w[0];
        return 0;
    case 28:
        if (!need()) return 2;
        frameSetting2 = w[0];
        return 0;
    case 31:
        if (!need()) return 2;
        keepBuffers = w[0] != 0;
        return 0;
    case 33:
        if (!need()) return 2;
        testImageFlag = w[0] != 0;
        return 0;
    case 35: case 36: case 37: case 38: case 39: case 40: case 41: case 42:
        if (!need()) return 2;
        // Codes 35 to 38 read presets 0 to 3 and 39 to 42 read 4 to 7, so code 41 gives preset 6.
        // The working slot cannot be reached by these codes.
        std::memcpy(record, presets[code <= 38 ? code - 35 : code - 39 + 4].values, sizeof(AveragingPreset));
        return 0;
    case 43: case 44: case 45: case 46: case 47: case 48: case 49: case 50:
        if (!need()) return 2;
        std::memcpy(presets[code <= 46 ? code - 43 : code - 47 + 4].values, record, sizeof(AveragingPreset));
        return 0;
    case 51:
        // A null record restarts the counter alone and keeps the dump settings.
        dumpCounter = 0;
        if (record) {
            std::memcpy(&testImage, record, sizeof testImage);
            // The names arrive as raw bytes, so they are terminated before the number at the end
            // of the file name is read as the counter's start.
            testImage.fileName[sizeof testImage.fileName - 1] = '\0';
            testImage.folder[sizeof testImage.folder - 1] = '\0';
            dumpCounter = ParseTrailingNumber(testImage.fileName);
        }
        return 0;
    case 52: case 53: case 54: case 55: {
        if (!need() || w[0] < 0 || w[0] > 2) return 2;
        // The code picks the set and the first word the entry: code 54 with 1 reads
        // scanFilters[2][1].
        const ScanFilterEntry& e = scanFilters[code - 52][w[0]];
        w[1] = e.b;
        w[2] = e.c;
        return 0;
    }
    case 56: case 57: case 58: case 59: {
        if (!need() || w[0] < 0 || w[0] > 2) return 2;
        ScanFilterEntry& e = scanFilters[code - 56][w[0]];
        e.b = w[1];
        e.c = w[2];
        return 0;
    }
    case 60:
        if (!need()) return 2;
        // An index out of range is pulled to the nearest valid one, not refused.
        presetIndex = std::clamp(w[0], 0, 3);
        return 0;
    case 61:
        if (!need()) return 2;
        w[0] = presetIndex;
        return 0;
    default: return kNotASetting;
    }
}

} // namespace devcore
