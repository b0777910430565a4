#pragma once
// The engine's sensor-shift measurement: the displacement between two
// shifted raw frames, through the piezo-scan calibration interface made on
// the engine's processing facade for the call.
#include <devcore/DvcCalibration.h>

#include <cstdint>
#include <vector>

class PavetInterpolationsInterface;

namespace devcore {

// Red-phase word of the image-processing library for a Bayer phase 1..4
// (1, 0, 2, 3); other phases give 1.
int RedPhaseCode(int bayerPhase);

// One sensor-shift calibration step: the grid of scan positions with one
// frame per position, the per-position values the calibration stage
// exchanges, the measuring region and the channel means of the frames.
class CPiezoStepData {
public:
    // Zeroes everything and frees the arrays; both level limits 255.
    void Reset();
    // Sizes every per-position array for columns x rows positions
    // (reallocated only when the count changes) and stores the grid. 0, or
    // 1 when memory is short (the arrays are then freed).
    int Allocate(int columns, int rows);
    void Free();
    // Per Bayer channel of every frame over the region (first column and
    // row rounded up to even, end row down to even): the mean, left as the
    // total when the channel has no sample. 2 without frames or a region.
    int MeasureChannelMeans();

    int columns = 0;
    int rows = 0;
    std::vector<int32_t> ints[4];
    std::vector<double> doubles[4];
    std::vector<const uint16_t*> frames;   // one per position, `stride` samples a row
    int stride = 0;
    int firstColumn = 0;
    int firstRow = 0;
    int endColumn = 0;
    int endRow = 0;
    double channelMeans[4] = {};
    int64_t channelCounts[4] = {};
    int32_t (*statusReport)(int32_t, int32_t, uintptr_t) = nullptr;
    uintptr_t statusContext = 0;
    int statusInterval = 0;
    bool swapPlanes = false;
    int lowLimit = 255;
    int highLimit = 255;
    int phaseCode = 1;
};

// Fills the record's two shift values. 0; 1 when the measurement fails or
// the interface cannot be had; 2 for missing images or a region outside
// them (nothing measured).
int SetupPiezoCalibration(PavetInterpolationsInterface* facade, DvcPiezoCalibrationRecord& record);

// One sensor-shift calibration step over the step data's frames (each
// `stride` x `endRow` samples): measures the channel means, then runs a
// DPSC_Piezo stage made on `facade` over the positions (int arrays 0 and 1
// the piezo values, doubles 0 and 1 the nominal positions; the stage
// writes the corrected values into int arrays 2 and 3 and the measured
// positions into doubles 2 and 3). The stage's result (0, 2, 5, 9, -1), or
// 2 for step data without frames.
int PiezoCalibrationStep(PavetInterpolationsInterface* facade, CPiezoStepData& step);

} // namespace devcore
