#pragma once
// The camera API's records, result codes and callback types: what every ucx
// entry point and every caller of UcxVCam.so (the data source among them)
// shares. This is the one header for them; callers fill fields by name and
// write sizeof into the size words.
//
// 64-bit: records that hold a pointer, a callback or a caller's user value
// (UcxAcquisParams, UcxImage, UcxExpCtrl, UcxFocusSetup) keep their field
// order with pointer-width members and natural alignment; their size word
// carries sizeof of the record here. Records without pointers keep their
// exact byte layout, checked below, because they are also byte images: the
// scanner positions are the camera's own data block, the type summary and
// the trace record are copied and shared as they are.
#include <cstddef>
#include <cstdint>

// The Windows standard calling convention has no meaning here.
#define UCX_CALL
#define UCX_EXPORT extern "C" __attribute__((visibility("default")))

// Version tags: four characters read as a little-endian 32-bit word.
constexpr uint32_t UCX_TAG_300V = 0x56303033u;   // "300V": UcxAcquisParams, UcxImage
constexpr uint32_t UCX_TAG_100V = 0x56303031u;   // "100V": UcxCameraTypeSummary
constexpr uint32_t UCX_TAG_100R = 0x52303031u;   // "100R": UcxTraceRecord

// The "channels" value of a bitmap image: 8-bit blue, green, red triples.
constexpr int32_t UCX_CHANNELS_DIB = 0x20444942;   // "DIB "
// ucxDispose's library code 'ERTX': writes into pV (UCX_ERROR_TEXT_CHARS
// characters, zero-terminated) why the last camera search found no camera
// it could open, as the bus driver tells it ("permission denied on
// /dev/fw1"); an empty text when it found one or the bus gives no reason.
// The result codes stay as they are; this only says why.
constexpr uint32_t UCX_DISPOSE_ERROR_TEXT = 0x45525458u;   // 'ERTX'
constexpr uint32_t UCX_ERROR_TEXT_CHARS = 256;

typedef int32_t UcxResult;

enum : int32_t {
    UCX_OK = 0,
    UCX_ERR_FIRMWARE = 1,                  // download failed, or no firmware image for the type
    UCX_ERR_CAMERA_INIT = 2,               // control core not loaded, FPGA image missing or not written
    UCX_ERR_NO_CAMERA = 3,                 // not connected, not open or not answering
    UCX_ERR_ABORTED = 4,                   // the caller's procedure aborted the job
    UCX_ERR_WHITE_VALUES = 5,
    UCX_ERR_IMAGE_SIZE = 6,
    UCX_ERR_NO_MEMORY = 7,
    UCX_ERR_PARAMETER = 8,                 // null pointer, value out of range, unspecific core failure
    UCX_ERR_SCAN_CALIB_IMAGE = 9,
    UCX_ERR_CAMERA_BUSY = 10,              // a live acquisition is running
    UCX_ERR_NOT_STARTED = 11,
    UCX_ERR_BLACKREF_TOO_BRIGHT = 12,
    UCX_ERR_WHITEREF_TOO_BRIGHT = 13,
    UCX_ERR_WHITEREF_TOO_DARK = 14,
    UCX_ERR_COLOR_CALIB_IMAGE = 15,
    UCX_ERR_COLOR_CALIB_OVEREXPOSED = 16,
    UCX_ERR_UNKNOWN_CAMERA = 17,           // no known type, or its information cannot be read
    UCX_ERR_NOT_IMPLEMENTED = 18,
    UCX_ERR_NOT_SUPPORTED = 19,            // not for the requested camera
    UCX_ERR_DISC_SPACE = 20,
    UCX_ERR_NO_BLACKREF = 21,
    UCX_ERR_ACQ_RUNNING = 22,
    UCX_ERR_FAST_ACQ_RUNNING = 23,
    UCX_ERR_PARAMETER_FOR_CAMERA = 24,
    UCX_ERR_TRANSFER_NOT_OPEN = 25,
    UCX_ERR_TOO_MANY_CAMERAS = 26,         // the camera registry holds 4
    UCX_ERR_LOADER_MODE = 27,
    UCX_ERR_NO_CC_LIVE = 28,               // the mode has no CC-Live kind of live acquisition
    UCX_ERR_NO_AC_LIVE = 29,               // the mode has no AC-Live kind of live acquisition
    UCX_ERR_TRANSFER_MODE = 30,
    UCX_ERR_GENERAL = 31,                  // also "nothing to do", such as no open transfer
    UCX_ERR_CONTROL_CORE = 32,
    UCX_ERR_NO_BANDWIDTH = 33,
    UCX_ERR_FOCUS_RECT = 34,
    UCX_ERR_EXPOSURE_RECT = 35,
    UCX_ERR_DEFECT_MEMORY = 36,
    UCX_ERR_FIRMWARE_LIBRARY = 37,
    UCX_ERR_MEMORY_NOT_CONTIGUOUS = 38,
    UCX_ERR_NO_BLACKREF_FOR_WHITE = 39,
    UCX_ERR_OPEN_FAILED = 47,              // the control core's open answered its status 50
    UCX_ERR_NOT_BOUND = 48,                // no ucxInit, or the control core library is missing
    UCX_ERR_NO_SUBWINDOW = 49,
};

// Bayer order of the first two rows (UcxCameraInfo.ColorMask, UcxImage.colorMask).
enum : int32_t {
    ucxBlackWhite = 0,
    ucxMaskGRBG = 1,
    ucxMaskRGGB = 2,
    ucxMaskGBRG = 3,
    ucxMaskBGGR = 4,
};

// An exposure in the fine form of the cameras that count in {standard ticks,
// additional clocks}. The exports return it as one 64-bit value, stdTicks in
// the low half.
struct Tt {
    uint32_t stdTicks;
    uint32_t addTicks;
};
inline bool operator==(Tt a, Tt b) { return a.stdTicks == b.stdTicks && a.addTicks == b.addTicks; }
inline bool operator!=(Tt a, Tt b) { return !(a == b); }
inline uint64_t TtToWord(Tt t) { return (uint64_t(t.addTicks) << 32) | t.stdTicks; }
inline Tt TtFromWord(uint64_t w) { return Tt{uint32_t(w), uint32_t(w >> 32)}; }

struct UcxImage;

// Callbacks. User values are pointer-width, so a caller may hand over an
// object's address; a 32-bit value still fits.
typedef void(UCX_CALL* UcxEventProc)(int32_t code, uintptr_t user, uint32_t guidLo, uint32_t guidHi);
typedef int32_t(UCX_CALL* ucxCompletionProc)(int32_t status, UcxImage* image, uintptr_t completionUser);
// The status the completion procedure gets. Only the two image statuses come
// with an image of the run; the others with none, or the empty image when the
// camera's behaviour asks for one.
enum UcxCompletionStatus : int32_t {
    UCX_COMPLETION_IMAGE = 0,             // an image of the run
    UCX_COMPLETION_END = 1,               // the acquisition ended: a transfer error, or a run that stopped
    UCX_COMPLETION_END_OTHER = 2,         // the acquisition ended for another reason
    UCX_COMPLETION_IMAGE_TRIGGERED = 3,   // an image of a triggered run, or an assembled scan checked normal
    UCX_COMPLETION_TRIGGER_IN = 4,        // the camera's trigger input fired (frame status 34)
    UCX_COMPLETION_CAMERA_38 = 5,         // the camera sent frame status 38
    UCX_COMPLETION_CAMERA_3 = 6,          // the camera sent frame status 3 (or 47 on a phase sensor)
    UCX_COMPLETION_FRAME_ARRIVED = 7,     // a frame came in (the run's notify mask asked for it)
};
// Whether a status brings an image of the run.
constexpr bool UcxCompletionHasImage(int32_t status) {
    return status == UCX_COMPLETION_IMAGE || status == UCX_COMPLETION_IMAGE_TRIGGERED;
}
// Nonzero aborts the job.
typedef int32_t(UCX_CALL* UcxPercentProc)(int32_t percent, int32_t maximum, uintptr_t user);
typedef void(UCX_CALL* UcxFirmwareProc)(int32_t done, int32_t total, uintptr_t user);
// Nonzero stops the calibration.
typedef int32_t(UCX_CALL* UcxScanCalibProc)(int32_t step, int32_t steps, double firstResult,
                                            double secondResult, uintptr_t user);
typedef int32_t(UCX_CALL* ucxAwbCB)(int32_t step, int32_t maxsteps, double* awbValues, int32_t quality,
                                    int32_t result, void* context);
// The exposure the camera takes next, in microseconds, within the maximum the
// control asked for (UcxExpCtrl.bActive).
typedef void(UCX_CALL* ucxOptExposureCtrlCB)(uint32_t exposureMicroSeconds, uintptr_t user);
typedef void(UCX_CALL* UcxFocusProc)(int32_t focusValue, uintptr_t user);

// ---------------------------------------------------------------------------
// Records with pointers: field order kept, natural alignment.

// How an acquisition runs: the values of UcxAcquisParams.runas.
enum UcxRunAs : int32_t {
    UCX_RUNAS_SINGLE = 0,             // one image into internal buffers
    UCX_RUNAS_LIVE = 1,               // live over three internal buffers until stopped
    UCX_RUNAS_CONTINUOUS = 2,         // continuous, alternating two internal buffers
    UCX_RUNAS_CALLER_LIST = 3,        // into the caller's image list, one image a start, until stopped
    UCX_RUNAS_SHOT_IMAGES = 4,        // as single; a scan gives one image per shot, not assembled
    // 5 to 8 tell the control core of a triggered run; 5 to 7 are taken only
    // by the camera types that have these run kinds.
    UCX_RUNAS_LIVE_TRIGGERED = 5,     // live as a triggered run (the exposure's trigger flag set)
    UCX_RUNAS_LIVE_FEATURES_6_5 = 6,  // live; camera features 0 and 6 set to 6 and 5
    UCX_RUNAS_LIVE_FEATURES_5_6 = 7,  // live; camera features 0 and 6 set to 5 and 6
    UCX_RUNAS_SINGLE_TRIGGERED = 8,   // as single; the trigger byte (the Qvora level) counts in any mode
};

// Acquisition parameters ("300V").
struct UcxAcquisParams {
    uint32_t Version;           // UCX_TAG_300V
    uint32_t Bytes;             // sizeof(UcxAcquisParams)
    int32_t runas;              // how the acquisition runs: a UcxRunAs
    int32_t mode;               // acquisition mode id, global numbering
    int32_t rcsensorBounds[4];  // sensor rectangle: left, top, right, bottom
    int32_t buseblackref;
    int32_t busewhiteref;
    int32_t bwhitebalance;
    int32_t correctColors;
    int32_t ciCode;             // colour-interpolation code
    int32_t ccdtransferCode;    // sensor read-out (transfer) code
    uint32_t notifymask;
    uint32_t stdTicks;          // exposure; with addTicks the Tt pair
    uint32_t addTicks;
    ucxCompletionProc complProc;
    uintptr_t completionUser;
    UcxPercentProc progressProc;
    uintptr_t progressUser;
    uint32_t frequencyCode;     // read-out frequency code
    uint8_t fixedResolution;    // nonzero: types 17 and 18 with a single run read the mode's fixed window
    uint8_t bitSelection;       // 1 to 3 select an output bit range
    uint8_t trigger;            // nonzero: a triggered run; the level goes to the control core
    uint8_t triggerCount;       // the scan's trigger count
    uint8_t reserved[8];        // zero
};

// Image descriptor ("300V").
struct UcxImage {
    uint32_t Version;           // UCX_TAG_300V
    uint32_t Bytes;             // sizeof(UcxImage)
    int32_t dimX;
    int32_t dimY;
    void* pBw;                  // single plane, or the packed rows of a "DIB " image
    void* pRed;
    void* pGreen;
    void* pBlue;
    int32_t channels;           // 1, 3 or UCX_CHANNELS_DIB (rows of (3 dimX + 3) & ~3 bytes)
    uint32_t bitmask;           // valid sample bits, e.g. 0x3FFF for 14 bits
    uint32_t stdTicks;
    uint32_t addTicks;
    uint32_t channelBytes;      // bytes of one plane
    int32_t posX;               // position of the image in the sensor
    int32_t posY;
    uint32_t bytesperPixel;     // bytes per sample of one plane: 1 or 2
    uint32_t orientation;       // 1 = first row at the top, 2 = first row at the bottom
    uint32_t exposuretime;
    int32_t colorMask;          // ucxBlackWhite, ucxMaskGRBG, ...
    uint64_t timestamp;
    uint32_t reserved[11];      // zero
};

// Automatic exposure. The user value travels as a separate argument.
struct UcxExpCtrl {
    int32_t bActive;            // nonzero: active; negative: low 31 bits are a maximum in microseconds
    double targetbrightness;    // 0 to 1 of full scale
    int32_t roi[4];             // left, top, right, bottom
    ucxOptExposureCtrlCB pExpCallback;
};

// UcxExpCtrl.bActive of a control that keeps the exposure at most `us`.
constexpr int32_t UcxExpCtrlActiveUpTo(uint32_t us) { return int32_t(0x80000000u | (us & 0x7FFFFFFFu)); }

struct UcxFocusSetup {
    UcxFocusProc pFocusProc;
    int32_t rect[4];            // left, top, right, bottom
    int32_t channelEnable[3];
};

#if UINTPTR_MAX == UINT64_MAX
static_assert(offsetof(UcxAcquisParams, notifymask) == 56 && offsetof(UcxAcquisParams, addTicks) == 64 &&
                  offsetof(UcxAcquisParams, complProc) == 72 && offsetof(UcxAcquisParams, completionUser) == 80 &&
                  offsetof(UcxAcquisParams, progressProc) == 88 && offsetof(UcxAcquisParams, progressUser) == 96 &&
                  offsetof(UcxAcquisParams, frequencyCode) == 104 &&
                  offsetof(UcxAcquisParams, fixedResolution) == 108 &&
                  offsetof(UcxAcquisParams, triggerCount) == 111 && sizeof(UcxAcquisParams) == 120,
              "UcxAcquisParams: 32-bit words to addTicks, then pointer-width procedures and user values");
static_assert(offsetof(UcxImage, pBw) == 16 && offsetof(UcxImage, pBlue) == 40 &&
                  offsetof(UcxImage, channels) == 48 && offsetof(UcxImage, colorMask) == 88 &&
                  offsetof(UcxImage, timestamp) == 96 && sizeof(UcxImage) == 152,
              "UcxImage: pointer-width planes, the other fields in their order");
static_assert(offsetof(UcxExpCtrl, targetbrightness) == 8 && offsetof(UcxExpCtrl, pExpCallback) == 32 &&
                  sizeof(UcxExpCtrl) == 40,
              "UcxExpCtrl: active, brightness, rectangle, callback");
static_assert(offsetof(UcxFocusSetup, rect) == 8 && offsetof(UcxFocusSetup, channelEnable) == 24 &&
                  sizeof(UcxFocusSetup) == 40,
              "UcxFocusSetup: procedure, rectangle, channel enables");
#endif

// ---------------------------------------------------------------------------
// Records without pointers: exact layouts. A double follows a 32-bit field
// directly (4-byte packing).
#pragma pack(push, 4)

struct UcxImageInfo {
    uint32_t DimX;
    uint32_t DimY;
    uint32_t BitDeepth;
    uint32_t PlaneBytes;
    uint32_t Channels;
};
static_assert(sizeof(UcxImageInfo) == 20, "UcxImageInfo is 20 bytes");

struct UcxCameraInfo {
    uint32_t SensorX;
    uint32_t SensorY;
    uint32_t BitDepth;
    int32_t ColorMask;
};
static_assert(sizeof(UcxCameraInfo) == 16, "UcxCameraInfo is 16 bytes");

struct UcxGamma {
    int32_t bActive;
    double gamma;               // accepted 0.2 to 5
};
struct UcxSaturation {
    int32_t bActive;
    double saturation;          // accepted -1 to 3
};
struct UcxEqualizer {
    int32_t bEnable;
    double Limit;
};
static_assert(sizeof(UcxGamma) == 12 && offsetof(UcxGamma, gamma) == 4 && sizeof(UcxSaturation) == 12 &&
                  sizeof(UcxEqualizer) == 12 && offsetof(UcxEqualizer, Limit) == 4,
              "active word, then a double at offset 4");

struct UcxTriggerOut {
    uint32_t condition[3];
};
static_assert(sizeof(UcxTriggerOut) == 12, "UcxTriggerOut is 12 bytes");

// A 3 x 3 matrix, row by row.
struct UcxColorMatrix {
    double m[9];
};
static_assert(sizeof(UcxColorMatrix) == 72, "UcxColorMatrix is 72 bytes");

struct UcxPositionPair {
    uint8_t x;
    uint8_t y;
};

// The sensor-shift positions block, as the camera stores it (its data
// transfer number 96).
struct UcxScannerPositions {
    uint8_t header[4];          // as the camera returns them
    uint8_t flag4;              // positions of the 4 shots valid
    UcxPositionPair pos4[4];
    uint8_t flag9;
    UcxPositionPair pos9[9];
    uint8_t flag16;
    UcxPositionPair pos16[16];
    uint8_t flag25;
    UcxPositionPair pos25[25];
    uint8_t flag36;
    UcxPositionPair pos36[36];
    uint8_t tail[67];           // as the camera returns them
};
static_assert(offsetof(UcxScannerPositions, flag4) == 4 && offsetof(UcxScannerPositions, flag9) == 13 &&
                  offsetof(UcxScannerPositions, flag16) == 32 && offsetof(UcxScannerPositions, flag25) == 65 &&
                  offsetof(UcxScannerPositions, flag36) == 116 && offsetof(UcxScannerPositions, tail) == 189 &&
                  sizeof(UcxScannerPositions) == 256,
              "UcxScannerPositions is the camera's 256-byte block");

// Set-up and results of a sensor-shift calibration.
struct UcxScannerCalibSet {
    int32_t steps;
    int32_t startPositions;     // 1 camera's, 2 built-in with the caller's block, else built-in
    double firstLimit;
    double secondLimit;
    double firstResult;         // written after each step
    double secondResult;
    uint8_t positionsValid;     // valid flag of the caller's pairs
    uint8_t unused[3];
    UcxPositionPair positions[36];
};
static_assert(offsetof(UcxScannerCalibSet, firstLimit) == 8 && offsetof(UcxScannerCalibSet, secondResult) == 32 &&
                  offsetof(UcxScannerCalibSet, positionsValid) == 40 &&
                  offsetof(UcxScannerCalibSet, positions) == 44 && sizeof(UcxScannerCalibSet) == 116,
              "UcxScannerCalibSet is 116 bytes");

// The per-call trace switches ("100R"); bit j of word k is trace index 32k + j.
struct UcxTraceRecord {
    uint32_t size;              // 44 when built here; not checked on input
    uint32_t tag;               // UCX_TAG_100R, the one tag that is checked
    uint32_t flags;             // bit 0: take the sender's title; bit 1: store in the shared memory
    uint32_t traceOut[4];
    uint32_t traceIn[4];
};
static_assert(offsetof(UcxTraceRecord, traceOut) == 12 && offsetof(UcxTraceRecord, traceIn) == 28 &&
                  sizeof(UcxTraceRecord) == 44,
              "UcxTraceRecord is 44 bytes");

struct UcxFixRes {
    int32_t active;
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t skip;
};

struct UcxAcqOptions {
    char Version[2];            // "o1"
    uint8_t tCount;
    uint8_t ccdTrans[6];
    uint8_t mCount;
    uint8_t colMatrix[6];       // a shorter list ends with '#'
    uint8_t iCount;
    uint8_t colInterpol[3];
};
static_assert(sizeof(UcxAcqOptions) == 20 && offsetof(UcxAcqOptions, mCount) == 9 &&
                  offsetof(UcxAcqOptions, iCount) == 16,
              "UcxAcqOptions is 20 bytes");

// One acquisition mode of a type summary.
struct UcxAcqProps {
    int32_t AcqModeId;          // the mode's number within its type; -1 in an empty slot
    char AcqModeName[32];
    uint32_t CCDReadOutType;
    uint32_t ShotType;          // exposures per image
    uint32_t DimX;
    uint32_t DimY;
    uint32_t BytesPerColor;
    uint32_t Channels;
    uint32_t BitDepth;
    uint32_t posLSB;
    uint32_t posHSB;
    uint32_t BlackShadingSupport;
    uint32_t WhiteShadingSupport;
    uint32_t BinningFactor;
    UcxFixRes FixRes;
    UcxAcqOptions AcqOptions;
};
static_assert(offsetof(UcxAcqProps, CCDReadOutType) == 36 && offsetof(UcxAcqProps, BlackShadingSupport) == 72 &&
                  offsetof(UcxAcqProps, BinningFactor) == 80 && offsetof(UcxAcqProps, FixRes) == 84 &&
                  offsetof(UcxAcqProps, AcqOptions) == 108 && sizeof(UcxAcqProps) == 128,
              "UcxAcqProps is 128 bytes");

constexpr int UCX_MAX_ACQ_MODES = 26;
constexpr int UCX_FEATURE_COUNT = 29;

// A camera type with its modes ("100V").
struct UcxCameraTypeSummary {
    uint32_t Version;           // UCX_TAG_100V
    uint32_t Bytes;             // 4096
    int32_t type;
    int32_t subtype;
    char TypeName[32];
    uint64_t GuidMask;
    uint64_t CompanyPattern;
    uint64_t TypePattern;
    uint64_t GuidPattern;
    uint32_t ColorCode;         // 1 colour, 0 monochrome
    uint32_t SensorX;
    uint32_t SensorY;
    double PixelSizeX;          // micrometres
    double PixelSizeY;
    uint32_t BitDepth;
    int32_t ColorMask;
    uint32_t CountOfCCDOFs;     // read-out frequencies, 1 or 2
    uint32_t MaxExposureTicks[2];
    uint32_t MaxExposureTime[2];   // milliseconds
    uint32_t CountOfAMs;
    UcxAcqProps AcqProps[UCX_MAX_ACQ_MODES];
    uint32_t SupportedFeatures[UCX_FEATURE_COUNT];
    uint32_t zero1[3];
    double GainRange[2];
    uint32_t OptionWords[3];
    uint8_t rest[472];
};
static_assert(offsetof(UcxCameraTypeSummary, GuidMask) == 48 && offsetof(UcxCameraTypeSummary, PixelSizeX) == 92 &&
                  offsetof(UcxCameraTypeSummary, BitDepth) == 108 &&
                  offsetof(UcxCameraTypeSummary, MaxExposureTicks) == 120 &&
                  offsetof(UcxCameraTypeSummary, CountOfAMs) == 136 &&
                  offsetof(UcxCameraTypeSummary, AcqProps) == 140 &&
                  offsetof(UcxCameraTypeSummary, SupportedFeatures) == 3468 &&
                  offsetof(UcxCameraTypeSummary, GainRange) == 3596 &&
                  offsetof(UcxCameraTypeSummary, OptionWords) == 3612 && sizeof(UcxCameraTypeSummary) == 4096,
              "UcxCameraTypeSummary is 4096 bytes");

#pragma pack(pop)

// Result of ucxGetInfo: byte-packed.
#pragma pack(push, 1)
struct ucxInfo {
    int32_t zero0;
    uint8_t ident[6];           // bytes 4 to 9 of the camera information block's first 12 bytes
    int32_t colorFlag;          // 1; 0 for an open monochrome camera of type 3
    int32_t zero1;
    int32_t serialNumber;       // -1 for an open camera
    uint8_t versionMajor;       // camera version report of kind 0 (open camera only)
    uint8_t versionMinor;
    uint8_t versionDay;
    uint8_t versionMonth;
    uint16_t versionYear;
};
#pragma pack(pop)
static_assert(offsetof(ucxInfo, ident) == 4 && offsetof(ucxInfo, colorFlag) == 10 &&
                  offsetof(ucxInfo, serialNumber) == 18 && offsetof(ucxInfo, versionMajor) == 22 &&
                  offsetof(ucxInfo, versionYear) == 26 && sizeof(ucxInfo) == 28,
              "ucxInfo is 28 bytes without alignment");
