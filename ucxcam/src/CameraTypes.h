#pragma once
// Camera types: the key of the type catalogue, of the exposure units and of
// the FPGA and firmware resources, and the traits record of each type that
// the camera API's code asks instead of comparing type ids.
#include <cstdint>

namespace ucx {

enum CameraType : int32_t {
    kTypeR4plus = 0,
    kTypeR8plus = 1,
    kTypeR26plus = 2,      // the R26plus, RJ and VXC400 family
    kTypeNJ = 3,           // the monochrome NJ family
    kTypeRX4 = 4,
    kTypeR1 = 5,
    kTypeFirstUsb = 6,     // 6 to 16: pseudo ids of the USB cameras
    kTypeLastUsb = 16,
    kTypeGorvane22R = 17,
    kTypeGorvane22N = 18,
    kTypeVXC410 = 19,      // the brand's camera
    kTypeUnknown = 20,
};

// The brand's company id shifted into the high half of a camGUID, model byte 0.
constexpr uint32_t kBrandGuidHigh = 0x72B4D300u;
// The camera maker's company id, and shifted into the high half.
constexpr uint32_t kMakerCompanyId = 0x52E7A9u;
constexpr uint32_t kBrandCompanyId = 0x72B4D3u;
constexpr uint32_t kMakerGuidHigh = 0x52E7A900u;

// 19 for the brand's camera (its company id, model byte 0, model number 1),
// else 20. Types every camera that is not open.
int32_t IsBrandCamera(uint32_t guidLo, uint32_t guidHi);

// The full classification the camera searches use: the maker's models by
// model code, the brand's camera, the USB pseudo ids (high half 6 to 19);
// 20 for anything else, so the maker's USB cameras (model byte F0 to FF) too.
int32_t ClassifyCamera(uint32_t guidLo, uint32_t guidHi);

// 1 for the types with a catalogue entry and resources (0 to 5, 17 to 19).
int32_t IsKnownType(int32_t type);

// How a type counts exposure in ticks, named by the tick.
enum class ExposureUnit : uint8_t {
    kNone,          // no conversion: the USB pseudo ids and unknown types
    kTick2288,      // 2288 clocks a tick after 3351 (R4plus)
    kTick2894,      // 2894 clocks a tick after the mode's line offset (R8plus)
    kTick1791,      // 1791-clock lines after 2303 clocks, the Tt form (R26plus, NJ, VXC410)
    kLinePeriod,    // lines of a period the image width sets (RX4)
    kLineGrid,      // single clocks placed on the sensor's line grid (R1)
    kSensorLines,   // sensor lines of a binning-dependent period (the Gorvane modules)
};

// Whether a camera has the newer sensor: the fine exposure form (Tt), the
// gain as one fine code of 0.0358 dB steps, and FPGA slot 4.
enum class FineSensor : uint8_t {
    kNever,
    kWithIdBit15,   // when bit 15 of the camGUID's low half is set (R26plus, NJ)
    kAlways,        // the VXC410
};

// The read-out frequency index a camera's transfer code selects.
enum class ReadOutChoice : uint8_t {
    kByTransferCode,   // the alternative read-out for a non-zero transfer code
    kNormalOnly,       // R4plus
    kAlternativeOnly,  // RX4
};

// The rows of the acquisition feature descriptor a type fills.
enum class FeatureRows : uint8_t {
    kNone,
    kSingle,     // row 0 with the notify mask and run kind; row 1 for shading
    kByTrigger,  // row 0 without, row 1 with an input trigger (the Gorvane modules)
};

// How the gain reaches the camera.
enum class GainPath : uint8_t {
    kSensorCommand,  // coarse and fine codes with an offset, by camera command
    kPerChannel,     // a fine-step code and an offset per channel, through the control core (R1)
    kFactorWord,     // the factor times 256, through the control core (RX4)
};

// The positions of red, green and blue in a white-balance quadruple.
enum class QuadrupleOrder : uint8_t { kRggb, kGrbg, kGbrg };

// The extra processing steps of the Gorvane modules' bit selection.
enum class ModuleSteps : uint8_t { kNone, kColour, kMonochrome };

// What the code of the camera API asks about a camera type. One record per
// type 0 to 20; any other value reads the record of type 20 (not
// recognised). The defaults are the answers of a type that has none of it.
struct CameraTypeTraits {
    const char* awbCode = "UNK";    // the type's code in the white-balance debug image names
    bool known = false;             // a catalogue entry and resources (IsKnownType)
    ExposureUnit exposure = ExposureUnit::kNone;
    FineSensor fineSensor = FineSensor::kNever;
    ReadOutChoice readOut = ReadOutChoice::kByTransferCode;
    // Offset of the type's positive mode indexes in the global mode numbering:
    // 0 where the indexes are the global ids, -1 for a type without a range.
    int32_t modeOffset = -1;
    int32_t defaultMode = 1;        // the mode that fresh acquisition parameters take
    uint32_t liveModes = 0;         // a bit per mode that runs live; 0: every mode of one shot
    bool monochromeSensor = false;  // the NJ family: no colour matrix, one gamma table
    bool forcedMonochrome = false;  // a colour sensor delivered monochrome (the Gorvane 22N)
    bool oldSensor = false;         // the old-sensor shading sizes and doubled durations (R4plus, R8plus)
    bool sensorWords = false;       // the sensor's line start and offset words, read at open (R1)
    bool phaseSensor = false;       // colour read in phases: mode code 312, five frames in mode 2 (R1)
    bool runKinds = false;          // takes the trigger run kinds 5 to 8 and the run-kind word
    bool coolerControl = false;     // switching the cooler also writes control field 2
    bool gainQuery = false;         // answers the GAIN value query
    bool fixedResolution = false;   // a fixed-resolution single shot reads only the whole sensor
    bool refinedByCode = false;     // the registration's camera code chooses between 17 and 18
    bool unityShadingBinned = false;  // shading of modes 5 and 6 without the white balance
    FeatureRows featureRows = FeatureRows::kNone;
    GainPath gain = GainPath::kSensorCommand;
    uint16_t fineGainMax = 512;     // largest fine code of the coarse and fine gain scheme
    QuadrupleOrder quadrupleOrder = QuadrupleOrder::kRggb;
    ModuleSteps moduleSteps = ModuleSteps::kNone;
    int32_t vgaModeCode = 273;      // read-out mode code of global mode 1; global mode 2 the next
    uint32_t blackRefMicroSeconds = 10000;  // exposure of a black reference
    uint32_t blackRefExpectedMs = 20000;    // the progress duration of a black reference
    bool opens = false;             // a camera object of the type opens
    uint32_t openMaxTicks[2] = {0, 0};  // the largest ticks per read-out an open camera takes
    bool checksVariant = false;     // the feature variant is checked at open
    double exposureTickOffset = 1.0;    // added to the ticks before the brightness scaling
    bool powerWord = false;         // the summary's power word follows the camera's UPWR answer (Velotra)
    // Two sensor read-out frequencies: the multi-frequency feature, and two
    // read-out frequencies in a 1394 type's summary.
    bool multiFrequency = false;
    // The stored subtypes (bit n for subtype n) whose summary has the
    // sensor-shift features: micro scanning, scanner calibration, equalizer.
    uint32_t sensorShiftSubtypes = 0;
};

const CameraTypeTraits& TraitsOf(int32_t type);

// Whether a camera of that type and camGUID low half has the newer sensor.
bool HasFineSensor(int32_t type, uint32_t guidLo);

// The read-out frequency index (0 or 1) of an acquisition's transfer code.
int32_t ReadOutIndex(int32_t type, int32_t transferCode);

} // namespace ucx
