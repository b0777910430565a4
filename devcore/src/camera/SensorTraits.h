#pragma once
// What the camera object's read-out differs in from one sensor type to the
// next, one record per type. The model table derives the sensor type from the
// camera's id (ModelTable.h); every code path that behaves differently on
// some sensors asks the type's record for the trait it depends on instead of
// comparing type numbers, so a trait is found, and changed, in one row.
//
// The records are constant and may be read from any thread.
#include <cstdint>

namespace devcore {

// Sensor types 1 to 25 are driven; 0 is the type of a camera DevCore cannot
// drive, and every other number reads that record.
constexpr int32_t kSensorTypeNone = 0;
constexpr int32_t kLastSensorType = 25;

// How the camera bins with mode class 2 (a horizontal skip of parameter 3,
// a vertical one of parameter 4), which decides the feature table's check
// and how the frame configuration and the output window carry the factors.
enum class BinningFamily : uint8_t {
    kFactors,    // parameters 3 and 4 as one binning pair
    // Only parameter 4 (lines) is binned on the camera; the columns are
    // skipped afterwards, so the read-out width is a whole number of even
    // groups of parameter 3 columns.
    kLinesOnly,
    kTwoHalf,    // parameters 3, 1 and 4, split over the two halves of the sensor
    // Parameters 3, 1, 2 and 4: both factors split in two parts, the
    // vertical split carried by the frame configuration, the skipped output
    // width kept even on a colour sensor.
    kSplit,
};

// The group of sensor-specific read-out modes a type takes; a mode code of
// a group refuses every type outside it (the geometry is still computed).
enum class ModeGroup : uint8_t {
    kNone,
    kRowsBySix,     // 257, 258, 259: one row in six, the output reduced by six
    kRowsByEight,   // 273 to 276: one row in eight (273, 274) or in two (275, 276)
    kRowsByFour,    // 277, 278: one row in four
    kFixedWindows,  // 290 to 293, 308, 310: fixed windows 1536 wide, read in phases
    kMode289,       // 289: the whole window without decimation, the samples as they are
};

// The constants of the two-half window rule: the sensor reads two halves
// that meet at a seam.
struct TwoHalfGeometry {
    int32_t halfWidth = 0;       // H; the full width is 2H
    int32_t rightThreshold = 0;  // T: a window starting here starts in the right half
    int32_t heightCap = 0;       // C: the lowest row a window may reach
};

struct SensorTraits {
    bool drivable = false;   // the camera object can drive the type (every type but 0)

    // Read-out mode 512 reads the whole sensor as read-out kind 1 (the
    // sensor size, window option 0) or 2 (the alternative size).
    bool wholeSensorKinds = false;
    // A non-zero window option makes the alternative (full) size the
    // window limits.
    bool windowOptionFullLimits = false;
    // The two-half sensors: the two-half window rule with its constants,
    // read-out kind 3 for mode 512, the special output size of mode class 2,
    // the first frame-setting flag with a non-zero mode class, and the
    // sensor-shift measurement's swapped planes with 12-bit level limits.
    bool twoHalf = false;
    TwoHalfGeometry halves;
    BinningFamily binning = BinningFamily::kFactors;
    ModeGroup modes = ModeGroup::kNone;

    // Colour read in five phases: mode code 0 reads as 312; modes 311 and
    // 312 write one frame configuration per phase frame, each with the
    // sensor line settings; single and averaged runs take five phases and an
    // online set as many frames as the phase count; the image information
    // has its own table and leaves the output binning as given.
    bool phaseReadout = false;
    // The sensor register pair and the two line-grid calibration words are
    // read when the camera object gets its sensor fields.
    bool lineGridWords = false;
    // The whole sensor is the alternative size: data sizes, and the
    // calibration runs with the window option set.
    bool wholeSensorIsAlternative = false;
    // The second colour value handed over at connection; 0: the colour kind.
    int32_t secondColourKind = 0;

    bool dualReadout = false;       // readout variants selected by mode codes 768 to 771, 304 and 305
    // Image information of modes 304 and 305: a fixed strip of 1536 x 232
    // and 1536 x 50, nothing else computed.
    bool fixedStripModes = false;
    // Image information of mode 769 (readout variant 1): the width limit is
    // the sensor width less this many columns, and a window outside the
    // limits is moved to the origin and cut to them. 0: no such rule.
    int32_t variant1ColumnTrim = 0;
    bool neverMono = false;         // colour window rounding whatever the Bayer phase
    // How long a single or online acquisition is left to finish its frame
    // before the abort.
    uint32_t abortDelayMs = 0;

    bool gainFromRegisters = false;       // the averaging strength follows the gain the sensor registers give
    bool packedRegisterSelector = false;  // a register read's parameter byte is flags + 16 x index
    bool signedRegisterValue = false;     // a register value with bit 8 set is a negative 8-bit magnitude
    // A scan with output kind 1 and second kind word 2 delivers output kind 16.
    bool scanSecondKindSixteen = false;
};

// The record of a sensor type; any number outside 1..25 reads the record of
// type 0.
const SensorTraits& SensorTraitsOf(int32_t sensorType);

} // namespace devcore
