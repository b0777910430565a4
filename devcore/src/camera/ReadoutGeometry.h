#pragma once
// Readout geometry of one camera: how a readout mode code and a processing
// region become the camera's readout window, decimation, output reduction,
// frames per image and colour-interpolation mode, and the size of the image
// an acquisition will deliver. Pure functions over the camera's sensor
// fields, so the camera object and its tests share one implementation.
//
// Results are DVC_ statuses: 0, or 2 for a mode that does not fit the
// sensor, a window outside the sensor, a refused binning or step list, or a
// zero divisor among the caller's mode parameters and output binning.
#include "camera/SensorTraits.h"

#include <devcore/DvcRecords.h>

#include <cstdint>

namespace devcore {

class CFeatureTable;

// The sensor fields of a camera model as the camera object keeps them.
struct SensorGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t altWidth = 0;      // full sensor including margins / two-field size
    int32_t altHeight = 0;
    int32_t modelBitDepth = 0;
    int32_t bitDepth = 0;
    int32_t bayerPhase = 0;    // current phase; 1..4 colour mosaic
    int32_t altBayerPhase = 0;
    int32_t framesPerImage = 1;
    int32_t sensorType = 0;
    bool mono = false;         // window values are not rounded to even

    // What the read-out of this sensor type differs in.
    const SensorTraits& traits() const { return SensorTraitsOf(sensorType); }
};

// Which binning factors the camera supports; the camera object answers from
// its feature table. Each returns 0 when everything asked is supported.
class BinningSupport {
public:
    virtual ~BinningSupport() = default;
    virtual int32_t CheckBinning(int32_t first, int32_t second, int32_t which) const = 0;
    virtual int32_t CheckSplitBinning(int32_t first, int32_t part, int32_t second) const = 0;
    virtual int32_t CheckSplitBinning(int32_t first, int32_t part1, int32_t part2, int32_t second) const = 0;
};

class FeatureTableBinning final : public BinningSupport {
public:
    explicit FeatureTableBinning(const CFeatureTable& table) : table_(table) {}
    int32_t CheckBinning(int32_t first, int32_t second, int32_t which) const override;
    int32_t CheckSplitBinning(int32_t first, int32_t part, int32_t second) const override;
    int32_t CheckSplitBinning(int32_t first, int32_t part1, int32_t part2, int32_t second) const override;

private:
    const CFeatureTable& table_;
};

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What the mode table leaves for an acquisition.
struct ReadoutSetup {
    Rect window;                 // readout window
    int32_t decimationH = 1;
    int32_t decimationV = 1;
    int32_t reductionH = 1;      // output reduction
    int32_t reductionV = 1;
    int32_t extraFrames = 0;     // frames per image beyond the first
    int32_t colourMode = 0;      // 0 none, -1 binned, 1..14 per mode
    int32_t colourOption1 = 0;
    int32_t colourOption2 = 0;
    int32_t skipH = 1;
    int32_t skipV = 1;
    int32_t specialWidth = 0;    // special output size of two-half sensors
    int32_t specialHeight = 0;
};

// Mode codes 768..771, 304 and 305 select a readout variant and become 0;
// other codes keep the variant on dual-readout sensors and set it to 0 on
// the rest. A mode of 0 on a sensor read in phases becomes 312.
void TranslateModeCode(const SensorGeometry& sensor, bool dualReadout, int32_t& mode, int32_t& variant);

// Readout kind of a start (0..3); mode code 512 becomes 0.
int32_t ComputeReadoutKind(const SensorGeometry& sensor, int32_t& mode, int32_t windowOption,
                           const DvcProcessParams& region);

// The two-half window rule: `region` is moved onto the sensor's pixel pairs
// on each side of the seam. 2 for parameter 3 or 4 below 1, and for a sensor
// type that does not read two halves (it has no seam to place).
int32_t ApplyTwoHalfWindow(int32_t sensorType, const int32_t modeParam[4], Rect& region);
// Output size of a two-half window (from the adjusted region); 2 as above.
int32_t SpecialOutputSize(int32_t sensorType, const int32_t modeParam[4], const Rect& region, int32_t& width,
                          int32_t& height);

// Region adjustment before the mode table and the image information.
int32_t AdjustRegion(const SensorGeometry& sensor, int32_t modeClass, const int32_t modeParam[4],
                     DvcProcessParams& process);

// The mode table. `process` receives the adjusted region; readout kinds 1
// and 2 skip the table.
int32_t ConfigureGeometry(const SensorGeometry& sensor, const DvcAcquisParams& acq, int32_t readoutKind,
                          const BinningSupport& binning, DvcProcessParams& process, ReadoutSetup& setup);

// What an acquisition with these records would deliver. The output size is
// filled even when a bound fails.
int32_t GetImageInfo(const SensorGeometry& sensor, const DvcAcquisParams& acq, const DvcProcessParams& process,
                     DvcImageInfo& info);

} // namespace devcore
