#pragma once
// The settings records one camera object keeps for the client: per frame
// configuration the timing word, flags and values that go into every frame
// configuration the object builds; the two frame settings; the linearity
// values; the averaging presets and the index of the one that runs; the scan
// filter entries; the test-image dump settings and counter; the frame header
// extension; the image-processing parameter list of each configuration; the
// buffer and test-image flags; the sequence progress callback; the readout
// channels and the line calibration read from the camera. The dispatch codes
// that only store or read one of them are answered here.
//
// Threads: the client thread writes them (Dispatch, and the camera object as
// a start or an attach sets them up; the client serialises its calls into
// one camera). During a run the frame worker reads the presets, the
// test-image settings and the header extension, and moves the working preset
// and the dump counter on. Nothing here is locked: the client is to change
// the records between runs; the camera object does not guard a change made
// while a run goes.
#include "camera/FeatureTable.h"
#include "engine/ProcessingEngine.h"
#include "services/BVParameterList.h"
#include "services/ImageStatistics.h"

#include <devcore/DvcRecords.h>

#include <array>
#include <cstdint>

namespace devcore {

// {2, 14, 6, 48, strength, 1, 9, frame limit}
struct AveragingPreset {
    int32_t values[8];
};
constexpr int kPresetStrength = 4;
constexpr int kPresetFrameLimit = 7;

constexpr int kConfigurations = kFrameConfigurations;

// What the camera-level codes keep for one frame configuration.
struct FrameConfigSettings {
    uint16_t gain = 0;
    uint8_t flag1 = 0;
    uint8_t flag2 = 1;
    uint16_t value16 = 256;
    uint16_t second16 = 0;
    uint8_t flag3 = 0;
    uint8_t byteValue = 0;
};

class CCameraSettings {
public:
    // Dispatch's answer for a code that is not one of the stored settings.
    static constexpr int32_t kNotASetting = -1;
    // Presets 0..3 serve averaged runs, 4..7 online averaged runs; 8 is the
    // working copy the frame worker averages with.
    static constexpr int kPresets = 9;
    static constexpr int kWorkingPreset = 8;

    CCameraSettings();

    // The dispatch codes that store or read a setting: 0, 2 for a record
    // missing or out of range, kNotASetting for any other code.
    int32_t Dispatch(int32_t code, void* record);
    // An attach starts every configuration with its second flag set.
    void ResetForAttach();
    // The preset a run of `runKind` averages with (by the preset index).
    const AveragingPreset& RunPreset(int32_t runKind) const;
    // Copies the run's preset into the working one, its strength lowered by
    // the analogue gain (a raised gain needs less averaging for the same
    // noise), and gives the engine's record of it. Frame worker.
    AveragingRecord PrepareWorkingAveraging(int32_t runKind, double gainFactor);
    // Calls the callback dispatch code 19 stored, if any.
    void CallSequenceProgress() const;

    std::array<FrameConfigSettings, kConfigurations> config{};
    std::array<CBVParameterList, kConfigurations> bvLists;
    int32_t frameSetting1 = 0;
    int32_t frameSetting2 = 0;
    int32_t linearity[3] = {};
    bool keepBuffers = false;
    bool testImageFlag = false;
    uint8_t headerExtension[64] = {};
    AveragingPreset presets[kPresets] = {};
    ScanFilterEntry scanFilters[4][3] = {};
    int32_t presetIndex = 0;
    TestImageSettings testImage{};
    int32_t dumpCounter = 0;
    ReferenceRows readoutChannels;
    int32_t sensorCalibration[2] = {};   // sensor type 20

private:
    uintptr_t sequenceProgress_ = 0;   // the callback as the caller gave it
    uintptr_t sequenceContext_ = 0;
};

} // namespace devcore
