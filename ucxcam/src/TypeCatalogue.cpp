/*
 * Builds the full description of a camera model from a type and subtype number, combining constant
 * tables with sensor data read from the control core. CatalogueEntry turns the two numbers into a
 * row index, and that index then selects the row of kEntries, the mode list, the branches in
 * FillModes and the 1394 or USB handling. FillTypeSummary empties the caller's record, copies the
 * row and settles sensor and colour. Only then can FillModes and SetFeatureDefaults run, because
 * both depend on the colour. The row's own feature bits are added last, on top of the defaults.
 */
#include "TypeCatalogue.h"

#include "CameraTypes.h"
#include "ControlCore.h"
#include "ExposureUnits.h"
#include "TypeSummary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ucx {
namespace {

// Each value serves twice, as an index into SupportedFeatures and as a bit number in
// Entry::features. Reordering the list would therefore change what callers read at a given index.
enum Feature {
    kFeatColorInterpolation, kFeatColorMatrixOperation, kFeatGrayBalance, kFeatBlackShading, kFeatWhiteShading,
    kFeatGammaProcessing, kFeatColorCalibration, kFeatSaturationControl, kFeatMicroScanning,
    kFeatScannerCalibration, kFeatEqualizer, kFeatBrightnessControl, kFeatBrightnessOptimization,
    kFeatFocusMeasuring, kFeatCooling, kFeatTemperatureMeasuring, kFeatHumidityMeasuring, kFeatInputTrigger,
    kFeatOutputTrigger, kFeatMultiCCDFrequency, kFeatHardwareGainControl, kFeatDibCreation,
    kFeatHighExposureResolution, kFeatOverlappingReadout, kFeatAutoGrayBalance, kFeatSmearCorrection,
    kFeatNoiseCorrection, kFeatQvoraProcessing, kFeatScanSharpFilter,
};
// Stops the build when this list and the record's constant drift apart. FillTypeSummary shifts 1u
// by every index below UCX_FEATURE_COUNT, so the count must also stay at 32 or less.
static_assert(kFeatScanSharpFilter + 1 == UCX_FEATURE_COUNT, "29 features");

// The mask of one feature: kFeatBlackShading is 3, so its mask is 8.
constexpr uint32_t F(Feature f) { return 1u << f; }
constexpr uint32_t kTrigger = F(kFeatInputTrigger) | F(kFeatOutputTrigger);
constexpr uint32_t kCool = F(kFeatCooling);
constexpr uint32_t kQvora = F(kFeatQvoraProcessing);
constexpr uint32_t kSharp = F(kFeatScanSharpFilter);
// Among the rows of types 2 and 3, only those that CatalogueEntry picks when both subtype flags
// are set carry these two features.
constexpr uint32_t kFine = F(kFeatHighExposureResolution) | F(kFeatOverlappingReadout);
constexpr uint32_t kTemp = F(kFeatTemperatureMeasuring);
constexpr uint32_t kGorvane = kTemp | kTrigger | F(kFeatSmearCorrection) | F(kFeatNoiseCorrection);

// Selects what FillTypeSummary writes to OptionWords: 0, 255, 1 for kWordsScan and 1, 100, 1 for
// kWordsVelotra. With kWordsNone the words stay as InitTypeSummary left them.
enum OptionWords { kWordsNone, kWordsScan, kWordsVelotra };

// One catalogue row. Several rows can share a type and even a name, so a row is identified by its
// position in kEntries and not by its fields.
struct Entry {
    int32_t type;
    const char* name;
    uint32_t company;     // 0 for a USB type
    uint32_t model;       // model number (1394) or the type (USB)
    // Final only for USB rows. For 1394 rows FillTypeSummary replaces it with 2 or 1 from the
    // type's multiFrequency trait, once the sensor has been read.
    uint32_t ofs;
    // The two places match the last argument, 0 or 1, of the pattern conversion calls in
    // FillTypeSummary. Rows 5 and 9 hold zeros because their limits are calculated there.
    uint32_t ticks[2];
    uint32_t time[2];
    // When true, FillTypeSummary converts the tick limits and does not read time; when false it
    // copies time as it stands.
    bool computedTime;    // from the ticks, by the pattern's exposure units
    double pixelX, pixelY;
    double gainMax;
    // Has to equal the length of the list ModesOf returns for the row. FillModes writes that
    // length over it, so this number stays in the record only when reading the sensor fails.
    uint32_t modes;
    // These bits can only switch a feature on; a default set by SetFeatureDefaults cannot be taken
    // away here.
    uint32_t features;    // beyond the defaults
    OptionWords words;
};

constexpr uint32_t M = kMakerCompanyId;
constexpr uint32_t B = kBrandCompanyId;
// The largest number that fits in 22 bits.
constexpr uint32_t kT22 = 4194303;

// The position of a row is its entry number, and those numbers are written out in CatalogueEntry,
// ModesOf, FillModes, the USB and 1394 tests and kStoredSubtype. Inserting or moving a row means
// changing all of them together; the USB rows must also stay contiguous, as the sensor tables are
// indexed by entry - 23.
const Entry kEntries[39] = {
    {0, "Lumatic R4plus", M, 0x14, 1, {1048575, 1048575}, {0, 0}, true, 3.45, 3.45, 16, 8, 0, kWordsNone},
    {1, "Lumatic R8plus", M, 0x15, 2, {1048575, 1048575}, {0, 0}, true, 3.4, 3.4, 16, 11, 0, kWordsNone},
    {2, "Lumatic R26plus", M, 0x18, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 8, 12, kCool | kTrigger | kQvora | kSharp, kWordsScan},
    {2, "Lumatic RJ", M, 0x18, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 8, 7, kTrigger | kQvora, kWordsNone},
    {2, "Lumatic RJcool", M, 0x18, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 8, 7, kCool | kTrigger | kQvora, kWordsScan},
    {2, "Lumatic RJscan", M, 0x18, 2, {0, 0}, {0, 0}, true, 6.45, 6.45, 8, 9, kCool | kTrigger | kQvora | kSharp, kWordsScan},
    {2, "Lumatic R26plus", M, 0x18, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 12, kCool | kTrigger | kQvora | kSharp | kFine, kWordsScan},
    {2, "Lumatic RJ", M, 0x18, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 7, kTrigger | kQvora | kFine, kWordsNone},
    {2, "Lumatic RJcool", M, 0x18, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 7, kCool | kTrigger | kQvora | kFine, kWordsScan},
    {2, "Lumatic RJscan", M, 0x18, 2, {0, 0}, {0, 0}, true, 6.45, 6.45, 20, 9, kCool | kTrigger | kQvora | kSharp | kFine, kWordsScan},
    {2, "VXC400", M, 0x18, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 8, 12, kCool | kTrigger, kWordsScan},
    {2, "VXC400", M, 0x18, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 12, kCool | kTrigger | kFine, kWordsScan},
    {3, "Lumatic NJscan", M, 0x17, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 8, 11, kCool | kTrigger | kQvora, kWordsScan},
    {3, "Lumatic NJcool", M, 0x17, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 8, 9, kCool | kTrigger | kQvora, kWordsScan},
    {3, "Lumatic NJ", M, 0x17, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 8, 9, kTrigger | kQvora, kWordsNone},
    {3, "Lumatic NJscan", M, 0x17, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 14, kCool | kTrigger | kQvora, kWordsScan},
    {3, "Lumatic NJcool", M, 0x17, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 12, kCool | kTrigger | kQvora, kWordsScan},
    {3, "Lumatic NJ", M, 0x17, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 12, kTrigger | kQvora, kWordsNone},
    {3, "Lumatic NJscan", M, 0x17, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 16, kCool | kTrigger | kQvora | kFine, kWordsScan},
    {3, "Lumatic NJcool", M, 0x17, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 14, kCool | kTrigger | kQvora | kFine, kWordsScan},
    {3, "Lumatic NJ", M, 0x17, 2, {kT22, kT22}, {0, 0}, true, 6.45, 6.45, 20, 14, kTrigger | kQvora | kFine, kWordsNone},
    {4, "Lumatic RX4", M, 0x29, 1, {16777215, 16777215}, {3000, 3000}, false, 3.2, 3.2, 20, 4, 0, kWordsNone},
    {5, "Lumatic R1", M, 0x2C, 1, {4194369535u, 4194369535u}, {128000, 128000}, false, 1.86, 1.86, 16, 9, kTrigger, kWordsNone},
    {6, "Lumatic RJ USB", 0, 6, 1, {100000000, 0}, {100000, 0}, false, 6.45, 6.45, 7, 9, kTrigger, kWordsNone},
    {7, "Lumatic NJ USB", 0, 7, 1, {180000000, 0}, {180000, 0}, false, 6.45, 6.45, 14, 9, kTrigger, kWordsNone},
    {8, "Lumatic RX8 USB r", 0, 8, 1, {3000000, 0}, {3000, 0}, false, 2.2, 2.2, 3, 10, kTrigger, kWordsNone},
    {9, "Lumatic RX8 USB n", 0, 9, 1, {3000000, 0}, {3000, 0}, false, 2.2, 2.2, 5, 10, kTrigger, kWordsNone},
    {10, "Lumatic RX4 USB", 0, 10, 1, {3000000, 0}, {3000, 0}, false, 3.2, 3.2, 4, 9, kTrigger, kWordsNone},
    {11, "Lumatic RX2 USB r", 0, 11, 1, {521856, 0}, {522, 0}, false, 5.2, 5.2, 3, 5, kTrigger, kWordsNone},
    {12, "Lumatic RX2 USB n", 0, 12, 1, {521856, 0}, {522, 0}, false, 5.2, 5.2, 5, 5, kTrigger, kWordsNone},
    {13, "Lumatic RW USB", 0, 13, 1, {80000000, 0}, {80000, 0}, false, 8.3, 8.3, 3, 3, kTrigger, kWordsNone},
    {14, "Lumatic NW USB", 0, 14, 1, {80000000, 0}, {80000, 0}, false, 8.3, 8.3, 5, 3, kTrigger, kWordsNone},
    {15, "Lumatic Velotra core 4", 0, 15, 2, {180000000, 180000000}, {180000, 180000}, false, 3.45, 3.45, 5, 8, 0, kWordsVelotra},
    {15, "Lumatic Velotra core 4r", 0, 15, 2, {180000000, 180000000}, {180000, 180000}, false, 3.45, 3.45, 5, 8, kCool | kTemp, kWordsVelotra},
    {16, "Lumatic Velotra core 8", 0, 16, 2, {180000000, 180000000}, {180000, 180000}, false, 3.4, 3.4, 5, 11, 0, kWordsVelotra},
    {16, "Lumatic Velotra core 8r", 0, 16, 2, {180000000, 180000000}, {180000, 180000}, false, 3.4, 3.4, 5, 11, kCool | kTemp, kWordsVelotra},
    {17, "Gorvane Module 22R", M, 0x10, 2, {12400506, 16777215}, {4294967, 3028309}, false, 9.9, 9.0, 20, 6, kGorvane, kWordsNone},
    {18, "Gorvane Module 22N", M, 0x10, 2, {12400506, 16777215}, {4294967, 3028309}, false, 9.9, 9.0, 20, 9, kGorvane, kWordsNone},
    {19, "VXC410", B, 0x01, 2, {kT22, kT22}, {611328, 305664}, true, 6.45, 6.45, 20, 12, kCool | kTrigger | kFine | kQvora | kSharp, kWordsScan},
};

// The stored subtype of each entry.
constexpr int32_t kStoredSubtype[39] = {0, 0, 0, 1, 2, 3, 0, 1, 2, 3, 0, 0, 0, 1, 2, 0, 1, 2, 0, 1,
                                        2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};

// --- Mode lists: {id, name} ------------------------------------------------

struct ModeName {
    // Not the position in the list: ids can have gaps, and FillModes decides by id except when it
    // looks for the raw mode.
    int32_t id;
    // Must start with the width, then an x, then the height, because DimensionsFromName reads the
    // mode's size out of this text.
    const char* name;
};
using ModeList = std::vector<ModeName>;

// Each full list starts with its raw mode, id 0, since FillModes takes position 0 as raw. Id 4
// does not occur here, so id 5 sits at position 4.
const ModeList kEntry0Modes = {{0, "2080 x 1542 Raw"},   {1, "346 x 258 VGA"},     {2, "694 x 516 VGA"},
                               {3, "2080 x 1542"},       {5, "1040 x 770 2x Bin"}, {6, "692 x 514 3x Bin"},
                               {7, "520 x 384 4x Bin"},  {8, "416 x 308 5x Bin"}};
const ModeList kEntry1Modes = {{0, "2580 x 1944 Raw"},   {1, "322 x 244 VGA"},      {2, "646 x 488 VGA"},
                               {3, "2580 x 1944"},       {5, "1290 x 972 2x Bin"},  {6, "860 x 648 3x Bin"},
                               {7, "644 x 486 4x Bin"},  {8, "516 x 388 5x Bin"},   {9, "1290 x 972 VGA"},
                               {10, "2580 x 1944 VGA"},  {11, "1290 x 972 Raw"}};
// Used whole for the scanning rows and in part, through Pick, for other rows of type 2. The ids
// keep their meaning in both cases, which lets one branch of FillModes serve them all.
const ModeList kScanSet = {{0, "1360 x 1024 Raw"},        {1, "1360 x 1024"},           {2, " 680 x 512 F"},
                           {3, "340 x 256 HFRM"},         {4, "680 x 512 HFRM"},        {5, "452 x 340 3x Bin"},
                           {6, "272 x 204 5x Bin"},       {7, "1360 x 1024 4x Scan"},   {8, "4080 x 3072 9x Scan"},
                           {9, "2720 x 2048 16x Scan"},   {10, "4080 x 3072 36x Scan"}, {11, "2040 x 1536 9x Scan"}};
const ModeList kNjBase = {{0, "1360 x 1024 Raw"},  {1, "1360 x 1024"},      {2, "680 x 512"},
                          {3, "340 x 256 HFRM"},   {4, "680 x 512 HFRM"},   {5, "680 x 512 2x Bin"},
                          {6, "453 x 341 3x Bin"}, {7, "340 x 256 4x Bin"}, {8, "272 x 204 5x Bin"}};
// The ids of the three add-on lists continue those of kNjBase without overlap, up to 15. They
// index the 16-element binning table in FillModes, so a higher id needs a longer table.
const ModeList kNjScan = {{9, "2720 x 2048 4x Scan"}, {10, "4080 x 3072 9x Scan"}};
const ModeList kNjBin8 = {{11, "226 x 170 6x Bin"}, {12, "194 x 146 7x Bin"}, {13, "170 x 128 8x Bin"}};
const ModeList kNjBin10 = {{14, "151 x 113 9x Bin"}, {15, "136 x 102 10x Bin"}};
const ModeList kEntry21Modes = {
    {0, "2048 x 1536 Raw"}, {1, "2048 x 1536"}, {2, "1024 x  768 2x Bin"}, {3, " 682 x  512 3x Bin"}};
const ModeList kEntry22Modes = {{0, "3072 x 2300 Raw"},        {1, "3072 x 2300 Raw/Shutter"},
                                {2, "3072 x 2300 color"},      {3, "3072 x 2300 color/Shutter"},
                                {4, " 614 x  460 HFRM"},       {5, "1228 x  920 HFRM"},
                                {6, " 614 x  466 4x Bin"},     {7, "1228 x  932 4x Bin"},
                                {8, " 306 x  232 4x Bin"}};
const ModeList kRjUsbModes = {{0, "1360 x 1024 Raw"},    {1, "1360 x 1024"},        {2, "1280 x 1024 SXGA"},
                              {3, "1024 x  768 XGA"},    {4, " 800 x  600 SVGA"},   {5, " 640 x  480 VGA"},
                              {6, " 680 x  512 2x Bin"}, {7, " 340 x  256 4x Bin"}, {8, " 168 x  128 8x Bin"}};
const ModeList kRx8UsbModes = {{0, "2592 x 1944 Raw"}, {1, "2592 x 1944"},       {2, "2048 x 1536 QXGA"},
                               {3, "1600 x 1200 UXGA"}, {4, "1280 x 1024 SXGA"}, {5, "1024 x  768 XGA"},
                               {6, " 800 x  600 SVGA"}, {7, " 640 x  480 VGA"},  {8, "1296 x  972 2x Bin"},
                               {9, " 648 x  486 4x Bin"}};
const ModeList kRx4UsbModes = {{0, "2048 x 1536 Raw"}, {1, "2048 x 1536"},      {2, "1600 x 1200 UXGA"},
                               {3, "1280 x 1024 SXGA"}, {4, "1024 x  768 XGA"}, {5, " 800 x  600 SVGA"},
                               {6, " 640 x  480 VGA"},  {7, "1024 x  768 2x Bin"}, {8, " 680 x  512 3x Bin"}};
const ModeList kRx2UsbModes = {{0, "1280 x 1024 Raw"}, {1, "1280 x 1024"}, {2, "1024 x  768 XGA"},
                               {3, " 800 x  600 SVGA"}, {4, " 640 x  480 VGA"}};
const ModeList kRwUsbModes = {{0, "768 x 576 Raw"}, {1, "768 x 576"}, {2, "640 x 480 VGA"}};
const ModeList kVelotra4Modes = {{0, "2080 x 1542 Raw"},  {1, "2080 x 1542"},       {2, "344 x 256 VGA"},
                                 {3, "688 x 512 VGA"},    {4, "1040 x 770 2x Bin"}, {5, "692 x 514 3x Bin"},
                                 {6, "520 x 384 4x Bin"}, {7, "416 x 308 5x Bin"}};
const ModeList kVelotra8Modes = {{0, "2580 x 1944 Raw"},   {1, "2580 x 1944 F"},     {2, "320 x 242 VGA"},
                                 {3, "640 x 484 VGA"},     {4, "1288 x 972 2x Bin"}, {5, "860 x 648 3x Bin"},
                                 {6, "644 x 486 4x Bin"},  {7, "516 x 388 5x Bin"},  {8, "1288 x 972"},
                                 {9, "2576 x 1944 VGA"},   {10, "1288 x 972 Raw"}};
const ModeList kGorvaneRModes = {{0, "4008 x 2672 Raw"},          {1, "4008 x 2672"},
                                 {2, "1336 x  890 3x Bin col"},   {3, " 800 x  534 5x Bin col"},
                                 {4, " 572 x  380 7x Bin col"},   {5, "4008 x 2672 Spec col"}};
const ModeList kGorvaneNModes = {{0, "4008 x 2672 Raw"},         {1, "4008 x 2672"},
                                 {2, "2004 x 1336 2x Bin bw"},   {3, "1336 x  890 3x Bin bw"},
                                 {4, "1002 x  668 4x Bin bw"},   {5, " 800 x  534 5x Bin bw"},
                                 {6, " 668 x  444 6x Bin bw"},   {7, " 572 x  380 7x Bin bw"},
                                 {8, " 500 x  334 8x Bin bw"}};

// Keeps the order of the parts, so kNjBase has to come first for its raw mode to land at position
// 0.
ModeList Join(std::initializer_list<const ModeList*> parts) {
    ModeList out;
    for (const ModeList* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

// The result follows the order of the ids, not that of the source list. An id the source lacks is
// skipped without notice, which would make the list shorter than the row's mode count.
ModeList Pick(const ModeList& from, std::initializer_list<int32_t> ids) {
    ModeList out;
    for (int32_t id : ids)
        for (const ModeName& m : from)
            if (m.id == id) out.push_back(m);
    return out;
}

// The longest result is the 16 modes of entry 18, and AcqProps must have room for it because
// FillModes does not check. An entry outside 0 to 38 gives an empty list.
ModeList ModesOf(int entry) {
    switch (entry) {
    case 0: return kEntry0Modes;
    case 1: return kEntry1Modes;
    case 2: case 6: case 10: case 11: case 38: return kScanSet;
    case 3: case 4: case 7: case 8: return Pick(kScanSet, {0, 1, 2, 3, 4, 5, 6});
    // Nine modes: position 7 holds id 8 and position 8 holds id 11.
    case 5: case 9: return Pick(kScanSet, {0, 1, 2, 3, 4, 5, 6, 8, 11});
    case 12: return Join({&kNjBase, &kNjScan});
    case 13: case 14: return kNjBase;
    case 15: return Join({&kNjBase, &kNjScan, &kNjBin8});
    case 16: case 17: return Join({&kNjBase, &kNjBin8});
    case 18: return Join({&kNjBase, &kNjScan, &kNjBin8, &kNjBin10});
    case 19: case 20: return Join({&kNjBase, &kNjBin8, &kNjBin10});
    case 21: return kEntry21Modes;
    case 22: return kEntry22Modes;
    case 23: case 24: return kRjUsbModes;
    case 25: case 26: return kRx8UsbModes;
    case 27: return kRx4UsbModes;
    case 28: case 29: return kRx2UsbModes;
    case 30: case 31: return kRwUsbModes;
    case 32: case 33: return kVelotra4Modes;
    case 34: case 35: return kVelotra8Modes;
    case 36: return kGorvaneRModes;
    case 37: return kGorvaneNModes;
    default: return {};
    }
}

// --- Option blocks ----------------------------------------------------------

constexpr uint8_t X = 0xFF;

// The counts are stored as given and not derived from the lists, so a block can carry bytes beyond
// its count. The copies are not bounded: each list must fit the array it goes to. Bytes not
// covered by a list stay zero.
UcxAcqOptions Options(uint8_t tCount, std::initializer_list<uint8_t> trans, uint8_t mCount,
                      std::initializer_list<uint8_t> matrix, uint8_t iCount, std::initializer_list<uint8_t> interpol) {
    UcxAcqOptions o{};
    o.Version[0] = 'o';
    o.Version[1] = '1';
    o.tCount = tCount;
    std::copy(trans.begin(), trans.end(), o.ccdTrans);
    o.mCount = mCount;
    std::copy(matrix.begin(), matrix.end(), o.colMatrix);
    o.iCount = iCount;
    std::copy(interpol.begin(), interpol.end(), o.colInterpol);
    return o;
}

// FillModes picks one of these blocks for each mode. In kOptA the matrix and interpolation counts
// are 0 although their bytes are filled in; kOptB has the same bytes with counts 5 and 3.
const UcxAcqOptions kOptA = Options(5, {0, 1, 3, 4, 219, 0}, 0, {0, 1, 2, 3, 4, '#'}, 0, {0, 1, 2});
const UcxAcqOptions kOptB = Options(5, {0, 1, 3, 4, 219, 0}, 5, {0, 1, 2, 3, 4, '#'}, 3, {0, 1, 2});
// Like kOptB, but with an interpolation count of 2 and X in the third place.
const UcxAcqOptions kOptB2 = Options(5, {0, 1, 3, 4, 219, 0}, 5, {0, 1, 2, 3, 4, '#'}, 2, {0, 1, X});
const UcxAcqOptions kOptI = Options(5, {0, 1, 3, 4, 219, 0}, 0, {0, X, X, X, X, X}, 0, {0, 1, 2});
const UcxAcqOptions kOptI2 = Options(5, {0, 1, 3, 4, 219, 0}, 0, {0, X, X, X, X, X}, 2, {0, 1, X});
const UcxAcqOptions kOptD = Options(2, {0, 4, X, X, X, X}, 0, {0, 1, 2, 3, 4, X}, 0, {0, 1, 2});
const UcxAcqOptions kOptE = Options(3, {0, 4, 219, X, X, X}, 5, {0, 1, 2, 3, 4, '#'}, 3, {0, 1, 2});
const UcxAcqOptions kOptF = Options(3, {0, 4, 219, X, X, X}, 5, {0, 1, 2, 3, 4, '#'}, 0, {0, X, X});
const UcxAcqOptions kOptG = Options(3, {0, 4, 219, X, X, X}, 0, {0, 1, 2, 3, 4, '#'}, 0, {0, 1, 2});
const UcxAcqOptions kOptH = Options(3, {0, 4, 219, X, X, X}, 0, {0, 1, 2, 3, 4, '#'}, 0, {0, X, X});

// --- Building ---------------------------------------------------------------

bool IsUsbEntry(int entry) { return entry >= 23 && entry <= 35; }
// The exact complement of IsUsbEntry for entries 0 to 38. A negative entry would pass as 1394, so
// callers must have rejected -1 first.
bool Is1394Entry(int entry) { return entry <= 22 || entry >= 36; }

// Width and height: the two numbers at the start of a mode's name.
void DimensionsFromName(const char* name, uint32_t* x, uint32_t* y) {
    // strtoul skips leading blanks and stops at the first character that is not a digit. For " 680
    // x  512 3x Bin" it reads 680, the loop steps over the blanks and the x, and the second call
    // reads 512 and ignores the rest.
    char* end = nullptr;
    *x = uint32_t(std::strtoul(name, &end, 10));
    while (*end == ' ' || *end == 'x') ++end;
    *y = uint32_t(std::strtoul(end, nullptr, 10));
}

// The leading 1 marks the window as active. FillModes tests that mark when it chooses the option
// block, so the window has to be set before that point.
void SetFixRes(UcxAcqProps& p, int32_t left, int32_t top, int32_t width, int32_t height, int32_t skip) {
    p.FixRes = UcxFixRes{1, left, top, width, height, skip};
}

// Mode properties of an entry: the shared defaults, then the entry's own.
void FillModes(int entry, bool colour, UcxCameraTypeSummary* s) {
    // The entry must be a valid row and the colour already settled. Slots behind the last mode are
    // not touched and keep the state InitTypeSummary gave them.
    const ModeList modes = ModesOf(entry);
    s->CountOfAMs = uint32_t(modes.size());
    const bool usb = IsUsbEntry(entry);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        UcxAcqProps& p = s->AcqProps[i];
        const int32_t id = modes[i].id;
        // Also wipes the BinningFactor of 1 that InitTypeSummary stored, which is why it is set
        // again below.
        std::memset(&p, 0, sizeof p);
        p.AcqModeId = id;
        // The last byte stays zero from the memset, so a name that fills the field is cut but
        // still terminated.
        std::strncpy(p.AcqModeName, modes[i].name, sizeof p.AcqModeName - 1);
        DimensionsFromName(modes[i].name, &p.DimX, &p.DimY);
        p.ShotType = 1;
        p.CCDReadOutType = 1;
        p.BinningFactor = 1;
        p.BytesPerColor = 2;
        // Goes by position, not by id or name. Later raw modes, such as id 11 of entry 1, need
        // their own handling in the branches below.
        const bool raw = i == 0;
        // Raw modes offer shading only for entries 23 to 31; other modes offer it unless a branch
        // below takes it away again.
        const bool shading = raw ? (entry >= 23 && entry <= 31) : true;
        p.BlackShadingSupport = p.WhiteShadingSupport = shading ? 1 : 0;
        // A default that the branches may overwrite: entries 21, 22 and 36 set 3 channels without
        // looking at the colour flag, and entry 37 always ends with 1.
        p.Channels = raw ? 1 : (colour ? 3 : 1);

        // Stands for entries 2 to 20 and 36 to 38, whose branches do not change it.
        uint32_t bits = 14;
        if (entry == 0 || entry == 1) {
            bits = 12;
            if (id == 0 || id == 3 || (id >= 5 && id <= 8)) p.CCDReadOutType = 2;
            // Ids 5 to 8 give factors 2 to 5, matching the 2x to 5x in their names.
            if (id >= 5 && id <= 8) p.BinningFactor = uint32_t(id - 3);
            if (entry == 1 && id == 11) p.Channels = 1;
        } else if ((entry >= 2 && entry <= 11) || entry == 38) {
            // The factor here is the number in the name, 3 for "3x Bin". The branch for entries 12
            // to 20 stores its square instead, so the two are not comparable.
            if (id == 5) p.BinningFactor = 3;
            if (id == 6) p.BinningFactor = 5;
            // Indexed by id - 7, so id 8 gives 9 shots and id 10 gives 36. The numbers agree with
            // the "Scan" part of the mode names.
            static const uint32_t shots[] = {4, 9, 16, 36, 9};
            if (id >= 7 && id <= 11) p.ShotType = shots[id - 7];
        } else if (entry >= 12 && entry <= 20) {
            // Indexed by id, not by position. Binned modes hold the square of the number in their
            // name: id 5 is "2x Bin" and gives 4, id 15 is "10x Bin" and gives 100. The unbinned
            // scan modes 9 and 10 keep 1.
            static const uint32_t binning[16] = {1, 1, 1, 1, 1, 4, 9, 16, 25, 1, 1, 36, 49, 64, 81, 100};
            p.BinningFactor = binning[id];
            if (id == 9) p.ShotType = 4;
            if (id == 10) p.ShotType = 9;
        } else if (entry == 21) {
            bits = 10;
            if (!raw) p.Channels = 3;
        } else if (entry == 22) {
            bits = 12;
            if (id == 0 || id == 2) p.CCDReadOutType = 5;
            if (id >= 2) p.Channels = 3;
            if (id == 1) p.Channels = 1;
            if (id >= 6) {
                p.BinningFactor = 4;
                // Indexed by id - 6; this entry's highest id is 8, so three values are enough.
                static const int32_t skip[] = {4, 2, 10};
                SetFixRes(p, 0, 0, 3072, 2300, skip[id - 6]);
            }
        } else if (entry == 23 || entry == 24) {
            bits = 12;
            // Left, top, width, height and skip for ids 2 to 5, centred on the 1360 x 1024 sensor.
            // For id 3, (1360 - 1024) / 2 is 168 and (1024 - 768) / 2 is 128.
            static const int32_t fix[4][5] = {
                {40, 0, 1280, 1024, 0}, {168, 128, 1024, 768, 0}, {280, 212, 800, 600, 0}, {360, 272, 640, 480, 0}};
            if (id >= 2 && id <= 5) SetFixRes(p, fix[id - 2][0], fix[id - 2][1], fix[id - 2][2], fix[id - 2][3], fix[id - 2][4]);
            // The squares of the 2x, 4x and 8x in the names of ids 6, 7 and 8.
            if (id >= 6) p.BinningFactor = id == 6 ? 4 : id == 7 ? 16 : 64;
            if (id == 7 || id == 8) p.BlackShadingSupport = p.WhiteShadingSupport = 0;
        } else if (entry == 25 || entry == 26) {
            bits = 12;
            // The window is measured on the sensor, while DimX and DimY give the size after
            // skipping: id 6 covers 2400 x 1800 with skip 2, and a third of that is the 800 x 600
            // of its name.
            static const int32_t fix[6][5] = {{272, 204, 2048, 1536, 0}, {496, 372, 1600, 1200, 0},
                                              {656, 460, 1280, 1024, 0}, {272, 204, 2048, 1536, 1},
                                              {98, 72, 2400, 1800, 2},   {16, 14, 2560, 1920, 3}};
            if (id >= 2 && id <= 7) SetFixRes(p, fix[id - 2][0], fix[id - 2][1], fix[id - 2][2], fix[id - 2][3], fix[id - 2][4]);
            if (id == 8 || id == 9) p.BlackShadingSupport = p.WhiteShadingSupport = 0;
        } else if (entry == 27) {
            bits = 12;
            // For ids 4 to 6 the window is again larger than the named size: id 6 takes 1920 x
            // 1440 with skip 2 for 640 x 480.
            static const int32_t fix[5][5] = {{224, 168, 1600, 1200, 0}, {384, 256, 1280, 1024, 0},
                                              {0, 0, 2048, 1536, 1},     {224, 168, 1600, 1200, 1},
                                              {64, 46, 1920, 1440, 2}};
            if (id >= 2 && id <= 6) SetFixRes(p, fix[id - 2][0], fix[id - 2][1], fix[id - 2][2], fix[id - 2][3], fix[id - 2][4]);
        } else if (entry == 28 || entry == 29) {
            bits = 10;
            static const int32_t fix[3][5] = {
                {128, 128, 1024, 768, 0}, {240, 212, 800, 600, 0}, {0, 32, 1280, 960, 1}};
            if (id >= 2 && id <= 4) SetFixRes(p, fix[id - 2][0], fix[id - 2][1], fix[id - 2][2], fix[id - 2][3], fix[id - 2][4]);
        } else if (entry == 30 || entry == 31) {
            bits = 12;
            if (id == 2) SetFixRes(p, 64, 48, 640, 480, 0);
        } else if (entry >= 32 && entry <= 35) {
            bits = 12;
            if (id == 0 || id == 1 || (id >= 4 && id <= 7)) p.CCDReadOutType = 2;
            if (id >= 2 && id <= 4) p.BinningFactor = 2;
            // Ids 5, 6 and 7 give 3, 4 and 5, one step lower in id than the same factors at
            // entries 0 and 1, as these lists number their modes differently.
            if (id >= 5 && id <= 7) p.BinningFactor = uint32_t(id - 2);
            if (entry >= 34 && id == 10) {
                p.Channels = 1;
                p.BlackShadingSupport = p.WhiteShadingSupport = 0;
            }
        } else if (entry == 36) {
            // Ids 2, 3 and 4 give the odd factors 3, 5 and 7 named in the list.
            if (id >= 2 && id <= 4) p.BinningFactor = uint32_t(2 * id - 1);
            if (id >= 1) p.Channels = 3;
        } else if (entry == 37) {
            if (id >= 1) p.BinningFactor = uint32_t(id);
            p.Channels = 1;
        }
        p.BitDepth = bits;
        p.posLSB = 0;
        // With the lowest bit at 0, a depth of 14 puts the highest bit at 13.
        p.posHSB = bits - 1;

        // Option blocks.
        if (usb && entry <= 31) {
            // Relies on the branches above having set FixRes: for colour entry 23, id 2 has a
            // window and gets kOptF, while id 6 has none and gets kOptE.
            if (raw) p.AcqOptions = kOptD;
            else if (colour) p.AcqOptions = p.FixRes.active ? kOptF : kOptE;
            else p.AcqOptions = id == 1 ? kOptG : kOptH;
        } else if (usb) {
            // Entries 32 to 35 are all colour in kUsbColour, so the colour flag is not asked. The
            // second raw mode, id 10 of entries 34 and 35, gets its own block.
            p.AcqOptions = raw ? kOptD : (entry >= 34 && id == 10) ? kOptF : kOptE;
        } else if (!colour) {
            p.AcqOptions = (entry == 22 && id >= 6) ? kOptI2 : kOptI;
        } else {
            // Raw modes that are not at position 0 have to be named here, or they would get a
            // block with matrix and interpolation counts above zero.
            const bool rawBlock = raw || (entry == 1 && id == 11) || (entry == 22 && id == 1);
            p.AcqOptions = rawBlock ? kOptA : (entry == 22 && id >= 6) ? kOptB2 : kOptB;
        }
    }
}

// Needs ColorMask, type and subtype already in the record. Features not set here, such as cooling
// or the triggers, come only from the row's own bits.
void SetFeatureDefaults(UcxCameraTypeSummary* s) {
    uint32_t* f = s->SupportedFeatures;
    const uint32_t colour = s->ColorMask != 0 ? 1 : 0;
    const int32_t type = s->type;
    const int32_t sub = s->subtype;
    for (Feature x : {kFeatColorInterpolation, kFeatColorMatrixOperation, kFeatGrayBalance, kFeatColorCalibration,
                      kFeatSaturationControl, kFeatAutoGrayBalance})
        f[x] = colour;
    for (Feature x : {kFeatBlackShading, kFeatWhiteShading, kFeatGammaProcessing, kFeatBrightnessControl,
                      kFeatBrightnessOptimization, kFeatHardwareGainControl, kFeatDibCreation})
        f[x] = 1;
    f[kFeatFocusMeasuring] = IsKnownType(type) ? 1 : 0;
    const CameraTypeTraits& traits = TraitsOf(type);
    f[kFeatMultiCCDFrequency] = traits.multiFrequency ? 1 : 0;
    // The subtype is a bit number in the type's mask: subtype 3 tests bit 3. The range test comes
    // first because a shift by a negative count, or by 32 or more, is undefined.
    const uint32_t scan = sub >= 0 && sub < 32 && ((traits.sensorShiftSubtypes >> sub) & 1u) ? 1 : 0;
    f[kFeatMicroScanning] = f[kFeatScannerCalibration] = f[kFeatEqualizer] = scan;
}

} // namespace

void InitTypeSummary(UcxCameraTypeSummary* summary) {
    if (!summary) return;
    ClearTypeSummary(summary);
    // Runs after the clearing, which would otherwise undo it.
    for (UcxAcqProps& p : summary->AcqProps) p.BinningFactor = 1;
}

// The two flags are stripped before the subtype is compared. Types 2 and 3 reject an unknown
// subtype, types 15 and 16 treat anything but 1 as their first row, and the other types ignore the
// subtype.
int CatalogueEntry(int32_t type, int32_t subtype) {
    const bool both = (subtype & kSubtypeNewFirmware) && (subtype & kSubtypeHighId);
    const int32_t s = subtype & ~(kSubtypeNewFirmware | kSubtypeHighId);
    switch (type) {
    case 0: return 0;
    case 1: return 1;
    case 2:
        // Subtypes without a row of their own (from 5 on, or bit 31 set)
        // would land on another type's row or beyond the table.
        if (s == 4) return both ? 11 : 10;
        if (s < 0 || s > 3) return -1;
        // Only both flags together move to the second group of rows: 0x60000003 gives 2 + 3 + 4 =
        // 9, while 0x20000003 stays at 5.
        return 2 + s + (both ? 4 : 0);
    case 3: {
        if (s < 0 || s > 2) return -1;
        // Unlike type 2, each flag counts by itself. Subtype 1 gives 13 without flags, 16 with
        // either one, and 19 with both.
        int entry = (subtype & kSubtypeNewFirmware) ? 15 + s : 12 + s;
        if (subtype & kSubtypeHighId) entry += 3;
        return entry;
    }
    case 4: return 21;
    case 5: return 22;
    case 15: return s == 1 ? 33 : 32;
    case 16: return s == 1 ? 35 : 34;
    case 17: return 36;
    case 18: return 37;
    case 19: return 38;
    // Types 6 to 14 map one to one onto entries 23 to 31. Negative types and those above 19 end
    // here as -1.
    default: return type >= 6 && type <= 14 ? type + 17 : -1;
    }
}

int32_t FillTypeSummary(const ControlCore& core, int32_t type, int32_t subtype, UcxCameraTypeSummary* summary) {
    if (!summary) return UCX_ERR_PARAMETER;
    // Comes before the lookup so that a type without an entry still leaves the caller an empty
    // record instead of old contents.
    InitTypeSummary(summary);
    const int entry = CatalogueEntry(type, subtype);
    if (entry < 0) return UCX_ERR_PARAMETER;
    const Entry& e = kEntries[entry];
    UcxCameraTypeSummary* s = summary;

    // strncpy adds no terminator when the name fills the space it is given, so the last byte
    // depends on the record having been cleared.
    std::strncpy(s->TypeName, e.name, sizeof s->TypeName - 1);
    s->type = e.type;
    // The caller's flags are not kept, and type 2 with subtype 4 is stored as 0.
    // SetFeatureDefaults works with this stored value.
    s->subtype = kStoredSubtype[entry];
    if (e.company) {
        // The low 16 bits of the id are left out of the comparison. The model sits directly above
        // them, so model 0x18 becomes 0x180000, and the company starts at bit 40.
        s->GuidMask = 0xFFFFFFFFFFFF0000ull;
        s->CompanyPattern = uint64_t(e.company) << 40;
        s->TypePattern = uint64_t(e.model) << 16;
    } else {
        // Only the upper half of the id is compared, and it holds the type: entry 23 gets 6 there
        // and zero below.
        s->GuidMask = 0xFFFFFFFF00000000ull;
        s->CompanyPattern = 0;
        s->TypePattern = uint64_t(e.model) << 32;
    }
    s->GuidPattern = s->CompanyPattern | s->TypePattern;
    // The pattern halves stand in for a camera id in the calls below. They are the same for every
    // row of a type, so rows 2 to 11 all ask with equal values.
    const uint32_t lo = uint32_t(s->GuidPattern), hi = uint32_t(s->GuidPattern >> 32);
    s->CountOfCCDOFs = e.ofs;
    s->CountOfAMs = e.modes;
    s->MaxExposureTicks[0] = e.ticks[0];
    s->MaxExposureTicks[1] = e.ticks[1];
    // Replaces the zeros of these two rows with the tick equivalent of 300000 ms, and has to
    // happen before the times are calculated from the ticks.
    if (entry == 5 || entry == 9) {
        s->MaxExposureTicks[0] = PatternMSecToTicks(lo, hi, 300000, 0, 0);
        s->MaxExposureTicks[1] = PatternMSecToTicks(lo, hi, 300000, 0, 1);
    }
    if (e.computedTime) {
        s->MaxExposureTime[0] = PatternTicksToMSec(lo, hi, s->MaxExposureTicks[0], 0, 0);
        s->MaxExposureTime[1] = PatternTicksToMSec(lo, hi, s->MaxExposureTicks[1], 0, 1);
    } else {
        s->MaxExposureTime[0] = e.time[0];
        s->MaxExposureTime[1] = e.time[1];
    }
    s->PixelSizeX = e.pixelX;
    s->PixelSizeY = e.pixelY;
    s->GainRange[0] = 1.0;
    s->GainRange[1] = e.gainMax;
    if (e.words == kWordsScan) {
        s->OptionWords[0] = 0;
        s->OptionWords[1] = 255;
        s->OptionWords[2] = 1;
    } else if (e.words == kWordsVelotra) {
        s->OptionWords[0] = 1;
        s->OptionWords[1] = 100;
        s->OptionWords[2] = 1;
    }

    bool colour;
    if (Is1394Entry(entry)) {
        DvcCameraInfo info{};
        // On failure the name, patterns, exposure limits and option words are already filled in,
        // but the mode properties and features are not.
        if (core.GetCameraInfo(lo, hi, &info) != 0) return UCX_ERR_UNKNOWN_CAMERA;
        s->SensorX = uint32_t(info.sensorWidth);
        s->SensorY = uint32_t(info.sensorHeight);
        // Keeps only the low 16 bits of the reported depth.
        s->BitDepth = uint32_t(uint16_t(info.bitDepth));
        s->ColorMask = info.colourKind;
        // This row counts as monochrome whatever colour kind the control core reports. It must
        // precede the next line, which derives the colour flag from the mask.
        if (entry == 37) s->ColorMask = 0;
        colour = s->ColorMask != 0;
        s->ColorCode = colour ? 1 : 0;
        s->CountOfCCDOFs = TraitsOf(type).multiFrequency ? 2 : 1;
    } else {
        static const uint32_t kUsbSensor[13][3] = {
            {1360, 1024, 12}, {1360, 1024, 12}, {2592, 1944, 12}, {2592, 1944, 12}, {2048, 1536, 10},
            {1280, 1024, 10}, {1280, 1024, 10}, {768, 576, 12},   {768, 576, 12},   {2080, 1542, 12},
            {2080, 1542, 12}, {2580, 1944, 12}, {2580, 1944, 12}};
        static const bool kUsbColour[13] = {true,  false, true, false, true, true, false,
                                            true,  false, true, true,  true, true};
        // Entries 23 to 35 map to 0 to 12, so both tables need one row for each USB entry, in the
        // same order as kEntries.
        const int u = entry - 23;
        s->SensorX = kUsbSensor[u][0];
        s->SensorY = kUsbSensor[u][1];
        s->BitDepth = kUsbSensor[u][2];
        colour = kUsbColour[u];
        s->ColorCode = colour ? 1 : 0;
        s->ColorMask = colour ? 1 : 0;
    }
    // From here on the colour and ColorMask are final; the features read the mask and the modes
    // the flag.
    FillModes(entry, colour, s);
    SetFeatureDefaults(s);
    // Runs after the defaults so that they cannot overwrite what the row adds.
    for (int i = 0; i < UCX_FEATURE_COUNT; ++i)
        if (e.features & (1u << i)) s->SupportedFeatures[i] = 1;
    return UCX_OK;
}

} // namespace ucx
