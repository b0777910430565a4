#pragma once
// The records, status codes and callback types that DevCore and the camera
// API share across DevCore's DVC_ entry points. Both libraries are ours and
// both are built for the same 64-bit process, so:
// - records that hold pointers keep their field order with pointer-width
//   pointers, and their sizes are those of this header (size words carry
//   sizeof); where a copy of "the first N bytes" was made, the named fields
//   are copied instead;
// - records without pointers keep their exact byte layout (static_asserts
//   below), because they are also written into files and peers' buffers;
// - callback contexts and user values are pointer-width.
#include "base/VersionRecord.h"

#include <cstddef>
#include <cstdint>

// The Windows standard calling convention has no meaning here.
#define DVC_CALL
#define DVC_EXPORT extern "C" __attribute__((visibility("default")))

struct CameraCommand;   // the transport's 32-byte command with its answer buffer

// ---------------------------------------------------------------------------
// Status codes of the DVC_ functions.
enum DvcStatus : int32_t {
    DVC_SUCCESS = 0,
    DVC_FAILURE = 1,                    // also every unbound transport function
    DVC_BAD_ARGUMENT = 2,               // null record, wrong count or kind, geometry that does not fit
    DVC_TRANSPORT_NOT_AVAILABLE = 3,
    DVC_TRANSPORT_OUT_OF_MEMORY = 4,
    DVC_NO_INFO_BLOCK_LENGTH = 7,
    DVC_MODEL_NOT_FOUND = 8,
    DVC_CAMERA_NOT_OPEN = 9,
    DVC_TIMEOUT = 10,
    DVC_FRAME_TRANSFER_NOT_CLOSED = 11,
    DVC_ONLINE_RUNNING = 12,
    DVC_NO_ONLINE_RUNNING = 16,
    DVC_DEFECT_LIST_TOO_SMALL = 17,
    DVC_DEFECT_FILE_FAILED = 18,
    DVC_TRANSPORT_STATUS_2 = 19,
    DVC_TRANSPORT_STATUS_14 = 21,
    DVC_COMMAND_WRITE_FAILED = 22,
    DVC_FPGA_LENGTH_MISMATCH = 23,
    DVC_FPGA_LOAD_FAILED = 24,
    DVC_DATA_TRANSFER_FAILED = 25,      // also an incomplete calibration frame
    DVC_ALREADY_CONNECTED = 26,
    DVC_CAMERA_STATUS_1 = 27,           // command answered with camera status 1
    DVC_SHADING_ABORTED = 29,
    DVC_BLACK_TOO_BRIGHT = 30,
    DVC_WHITE_TOO_DARK = 31,
    DVC_WHITE_TOO_BRIGHT = 32,
    DVC_FIRMWARE_VERSION_INVALID = 33,
    DVC_NO_FIRMWARE_VERSION_1 = 34,
    DVC_NO_FIRMWARE_VERSION_3 = 35,
    DVC_DEFECT_SEARCH_FAILED_1 = 36,
    DVC_DEFECT_SEARCH_FAILED_3 = 37,
    DVC_DEFECT_SEARCH_FAILED_4 = 38,
    DVC_DEFECT_SEARCH_FAILED_5 = 39,
    DVC_DEFECT_SEARCH_FAILED_6 = 40,
    DVC_DEFECT_LIST_EMPTY = 41,
    DVC_OPEN_FRAME_STATUS_3 = 42,       // open frame transfer answered with camera status 3
    DVC_SCAN_STEP_ABORTED = 43,
    DVC_SCAN_STEP_MEASURE_FAILED = 44,
    DVC_START_RUNNING = 45,
    DVC_TRANSPORT_STATUS_26 = 46,
    DVC_START_REFUSED = 48,
    DVC_DATA_ANSWER_MISMATCH = 50,
    DVC_LIGHT_TOO_DARK = 51,
    DVC_LIGHT_TOO_BRIGHT = 52,
    DVC_AVERAGING_INCOMPLETE = 53,
};

// Image formats of DvcImage and DvcImageInfo.
enum : int32_t {
    DVC_FORMAT_SINGLE_PLANE = 1,
    DVC_FORMAT_PLANES = 3,
    DVC_FORMAT_DIB = 0x20444942,   // 'DIB ': 8-bit blue, green, red rows, bottom-up
};

// Company ids that DevCore compares camera ids against.
enum : uint32_t {
    DVC_COMPANY_MAKER = 0x52E7A9,
    DVC_COMPANY_BRAND = 0x72B4D3,
    DVC_COMPANY_ORLANC = 0x32C861,
    DVC_COMPANY_WZN = 0x92A5F4,
    DVC_COMPANY_YJR = 0xD27E38,
};

// ---------------------------------------------------------------------------
// Records without pointers: exact byte layouts.

// VersionRecord (base/VersionRecord.h): filled by DVC_GetVersion; the
// transport fills the same record.


// Output record: DevCore writes these words and nothing else.
#pragma pack(push, 4)
struct DvcImageInfo {
    int32_t width;
    int32_t height;
    int32_t bitDepth;        // 8 for 'DIB ' output
    int32_t bytesPerSample;  // (bit depth + 7) / 8, 1 for 'DIB '
    int32_t format;
    int32_t reserved20;
    double exposureTicks;    // written only by the synthetic camera
    int32_t reserved32[130];
    int32_t framesPerImage;  // 1, or n*n for a scan delivered frame by frame
};
#pragma pack(pop)
static_assert(sizeof(DvcImageInfo) == 556, "DvcImageInfo is 556 bytes");
static_assert(offsetof(DvcImageInfo, format) == 16 && offsetof(DvcImageInfo, exposureTicks) == 24 &&
                  offsetof(DvcImageInfo, reserved32) == 32 && offsetof(DvcImageInfo, framesPerImage) == 552,
              "DvcImageInfo offsets");

// One signal line of a frame configuration; also the entry of
// DVC_GetAcqControl and an item of the camera API's feature table.
struct LineSetting {
    int32_t maskB;   // 0 or 1: the line's bit in line mask B
    int32_t maskA;   // the line's bit in line mask A
    int32_t index;   // 0..20
    int32_t kind;    // LineKind
    int32_t param1;
    int32_t param2;
    int32_t param3;
};
static_assert(sizeof(LineSetting) == 28 && offsetof(LineSetting, kind) == 12 && offsetof(LineSetting, param3) == 24,
              "LineSetting is seven 32-bit words");

// One entry of DVC_GetFeatureList: a feature register of the camera.
struct DvcFeatureEntry {
    int32_t code;
    int32_t minimum;
    int32_t maximum;
    int32_t capability;
};
static_assert(sizeof(DvcFeatureEntry) == 16 && offsetof(DvcFeatureEntry, capability) == 12,
              "DvcFeatureEntry is four 32-bit words");

// Parameters of a defect-pixel search, written into the facade's block 1.
struct DvcBlemishParams {
    int32_t searchSelector;   // non-zero: search kind 11, zero: kind 5
    int32_t reserved4;
    double blockDouble0;
    double blockDouble1;
    int32_t blockInt3;
    int32_t blockInt2;
    double blockDouble4;
    double blockDouble5;
    double blockDouble2;
    double blockDouble3;
    double blockDouble9;
    double blockDouble10;
    double blockDouble7;
    double blockDouble8;
    int32_t blockInt1;
    int32_t reserved100[129];
};
static_assert(sizeof(DvcBlemishParams) == 616, "DvcBlemishParams is 616 bytes");
static_assert(offsetof(DvcBlemishParams, blockDouble0) == 8 && offsetof(DvcBlemishParams, blockInt3) == 24 &&
                  offsetof(DvcBlemishParams, blockInt2) == 28 && offsetof(DvcBlemishParams, blockDouble4) == 32 &&
                  offsetof(DvcBlemishParams, blockDouble2) == 48 && offsetof(DvcBlemishParams, blockDouble9) == 64 &&
                  offsetof(DvcBlemishParams, blockDouble7) == 80 && offsetof(DvcBlemishParams, blockDouble8) == 88 &&
                  offsetof(DvcBlemishParams, blockInt1) == 96,
              "DvcBlemishParams offsets");

// Output of DVC_GetCameraInfo.
struct DvcCameraInfo {
    char modelName[40];      // at most 39 characters
    char fpgaFileName[40];   // at most 39 characters
    int32_t sensorWidth;
    int32_t sensorHeight;
    int32_t reserved88;
    int32_t reserved92;
    int16_t bitDepth;        // the following 16 bits are not written
    int16_t reserved98;
    int32_t colourKind;      // 0 monochrome, 1..4 Bayer with phase 1..4, 5 other colour
};
static_assert(sizeof(DvcCameraInfo) == 104 && offsetof(DvcCameraInfo, sensorWidth) == 80 &&
                  offsetof(DvcCameraInfo, bitDepth) == 96 && offsetof(DvcCameraInfo, colourKind) == 100,
              "DvcCameraInfo offsets");

// The engine's test-image dump settings (camera dispatch code 51).
struct TestImageSettings {
    int32_t flags;          // 1 raw frame, 2 "lli", 4 "blc", 8 result
    int32_t frameCount;
    char folder[260];
    char fileName[128];
};
static_assert(sizeof(TestImageSettings) == 396 && offsetof(TestImageSettings, folder) == 8 &&
                  offsetof(TestImageSettings, fileName) == 268,
              "TestImageSettings is 396 bytes");

// ---------------------------------------------------------------------------
// Records with pointers: field order kept, pointers pointer-width.

// An image as it crosses the boundary.
struct DvcImage {
    void* data;                // single plane of format 1, or the rows of a 'DIB ' image
    void* plane[3];            // planes 0, 1, 2 (red, green, blue) of a format 3 image
    int32_t format;            // DVC_FORMAT_*
    int32_t width;
    int32_t height;
    int32_t bitDepth;
    // The seven image attributes: copied unchanged whenever one image is
    // derived from another.
    int32_t bayerPhase;        // 1..4 for a raw mosaic, 0 none
    int32_t rawState;          // 0 none, 1 shading applied, 2 raw factors applied
    int32_t defectsCorrected;
    int32_t interpolated;      // demosaiced, or assembled from a scan, into three planes
    int32_t exposureTicks;
    int32_t fineExposure;      // below one camera tick; API version 1
    int32_t whiteLevel;        // largest sample value; API version 1
    int32_t reserved[128];
};
static_assert(offsetof(DvcImage, plane) == sizeof(void*) && offsetof(DvcImage, format) == 4 * sizeof(void*) &&
                  offsetof(DvcImage, bayerPhase) == 4 * sizeof(void*) + 16 &&
                  offsetof(DvcImage, whiteLevel) == 4 * sizeof(void*) + 40 &&
                  sizeof(DvcImage::reserved) == 512,
              "DvcImage: pointers, then the 32-bit words in their order");

// The caller's list of line settings: count (in: entries provided; out:
// lines copied), flag (bit 15 of line mask B), then the entry pointers.
struct LineSettingList {
    int32_t count;
    int32_t flag;
    LineSetting** entries;
};

// Camera feature settings of an acquisition: the line settings of its frame
// configuration, then reserved words.
struct DvcFeatureSettings {
    LineSettingList lines;
    int32_t reserved[128];
};

// One acquisition.
struct DvcAcquisParams {
    int32_t modeCode;          // readout mode code; 0 becomes 312 on sensor type 20
    int32_t runKind;           // 0 single, 1 online, 3 averaged single, 4 online averaged
    DvcFeatureSettings features;
    int32_t modeClass;         // 0, 1, 2
    int32_t exposureTicks;
    int32_t readoutOption;
    int32_t windowOption;      // non-zero: the binned readout window
    int32_t outputKind;        // sample-format code; 4 = 8-bit output
    int32_t optionFlag;
    int32_t modeParam[4];
    int32_t fineExposure;      // API version 1
    int32_t reserved[128];
};
static_assert(offsetof(DvcAcquisParams, features) == 8 &&
                  offsetof(DvcAcquisParams, modeClass) == 8 + sizeof(DvcFeatureSettings) &&
                  offsetof(DvcAcquisParams, fineExposure) == offsetof(DvcAcquisParams, modeClass) + 40,
              "DvcAcquisParams: the words after the feature block in their order");

// A black or white shading acquisition.
struct DvcShadingParams {
    DvcAcquisParams acquisition;
    void* defectList;          // optional defect list descriptor, or null
    int32_t averageFrames;     // values above 1 average that many frames
    int32_t reserved[128];
};

// A sensor-shift scan acquisition.
struct DvcScanParams {
    int32_t scanType;          // 0..4: n x n with n = 1, 2, 3, 4, 6; also the mode code
    LineSettingList* lineSettings;   // per-frame lists, or null
    int32_t lineSettingCount;
    int32_t exposureTicks;
    int32_t outputKind;        // 4 = 8-bit output
    int32_t secondKind;
    int32_t scanOrder;         // 1..8
    int32_t assemble;          // non-zero: one assembled image
    int32_t normalise;
    double normaliseGain;
    int32_t fineExposure;      // API version 1
    int32_t scanFilterSet;     // 0 none, 1..4; API version 4
    int32_t reserved[128];
};
static_assert(offsetof(DvcScanParams, lineSettings) == sizeof(void*) &&
                  offsetof(DvcScanParams, scanFilterSet) == offsetof(DvcScanParams, fineExposure) + 4,
              "DvcScanParams field order");

// What to do with each frame.
struct DvcProcessParams {
    int32_t steps[20];         // step codes in order; the first 0 ends the list
    void* stepData[6];
    void* step13Data;
    int32_t regionLeft;
    int32_t regionTop;
    int32_t regionWidth;
    int32_t regionHeight;
    int32_t outputBinning;     // 1 none, n > 1 reduces the output
    int32_t engineWords[5];    // handed on unchanged to the engine
    int32_t reserved148;       // not handed on
    double rawFactors[4];      // one per Bayer position
    double furtherFactors[3];  // 1.0 when the step does not use them
    int32_t reserved[128];
};
static_assert(offsetof(DvcProcessParams, stepData) == 80 &&
                  offsetof(DvcProcessParams, regionLeft) == 80 + 7 * sizeof(void*),
              "DvcProcessParams field order");

// Input of DVC_ScanAssembleStep and DVC_GetImageInfoScanAssemble.
struct DvcScanAssembleParams {
    int32_t scanType;          // 0..4
    int32_t scanOrder;         // 1..8
    int32_t normalise;
    int32_t reserved12;
    double normaliseGain;
    int32_t bayerPhase;        // 1..4, other values monochrome
    int32_t regionX;
    int32_t regionY;
    int32_t regionWidth;
    int32_t regionHeight;
    int32_t reserved44;
    DvcImage* frame;           // the current raw frame (format 1)
    int32_t continuation;      // 0 on the first frame of a scan
    DvcImage** images;
    int32_t imageCount;        // at least n*n
    int32_t reserved[128];
};

// Record of DVC_Dispatch code 17: raw to DIB preview.
struct DvcDibPreviewParams {
    DvcImage* source;
    const uint8_t* tables[4];  // grey, red, green, blue
    int32_t tableLength;
    DvcImage* destination;     // null asks only for the size
    int32_t dibSize;           // out: bytes of the DIB data for the source
};

// ---------------------------------------------------------------------------
// Callbacks. Contexts and user values are pointer-width.
typedef void(DVC_CALL* DvcEventCallback)(int32_t code, uintptr_t context, uint32_t a, uint32_t b, uint32_t c,
                                         uint32_t d);
typedef int32_t(DVC_CALL* DvcMessageCallback)(int32_t code, uintptr_t user, const uint8_t* message);
typedef void(DVC_CALL* DvcCommandCallback)(int32_t flag, uintptr_t user, CameraCommand* command);
// value: 0 or the delivered image record's address.
typedef void(DVC_CALL* DvcReportCallback)(int32_t code, uintptr_t value, uintptr_t user);
typedef void(DVC_CALL* DvcDataCallback)(int32_t lastReportCode, void* data, uintptr_t user);
typedef void(DVC_CALL* DvcScanStepCallback)(int32_t framesAdded, int32_t framesExpected, uintptr_t user);
typedef void(DVC_CALL* DvcAwbResultCallback)(int32_t status, const double* whiteFactors, int32_t quality,
                                             uintptr_t context);
typedef int32_t(DVC_CALL* DvcPiezoPhaseCallback)(int32_t phase, int32_t a, int32_t b, uintptr_t user);
typedef void(DVC_CALL* FirmwareProgressProc)(int32_t step, int32_t total, int32_t failedStep, uintptr_t user);

// ---------------------------------------------------------------------------
// Camera identity: the 64-bit node id as two halves, low half first.
inline uint32_t DvcCompanyId(uint32_t high) { return high >> 8; }
inline uint32_t DvcModelByte(uint32_t high) { return high & 0xFF; }
inline uint32_t DvcModelNumber(uint32_t low) { return low >> 16; }
inline uint32_t DvcUnitNumber(uint32_t low) { return low & 0xFFFF; }
inline uint32_t DvcModelCode(uint32_t low, uint32_t high) { return ((high << 16) & 0xFFFFFF) | (low >> 16); }
// A generic loader board: presents itself as a model chosen by mapping.
inline bool DvcIsUniversalId(uint32_t low, uint32_t high) { return low == 0xFFFFFFFFu && (high & 0xF) == 0xF; }

// ---------------------------------------------------------------------------
// Entry points.

// Stores the caller's API version (0 until called); fields newer than it are
// cleared in DevCore's copies of the caller's records. Returns 0.
DVC_EXPORT int32_t DVC_CALL DVC_SetApiVersion(int32_t version);

// ---------------------------------------------------------------------------
// Camera models (they need no open camera).

// The model of the id from DevCore's model table: name, FPGA file, sensor
// size, bit depth and colour kind. 2 for a null record; 8 when the model is
// unknown or a universal board has no mapping (nothing written).
DVC_EXPORT int32_t DVC_CALL DVC_GetCameraInfo(uint32_t lo, uint32_t hi, DvcCameraInfo* info);
// 8 (flag 0) for an id in no row; else 0 with flag 1 for a universal board.
DVC_EXPORT int32_t DVC_CALL DVC_IsUniversalCamera(uint32_t lo, uint32_t hi, int32_t* flag);
// The models a universal board may present itself as: `ids` receives
// {low, high} pairs, `makers` and `models` point to the caller's buffers of
// at least 30 bytes each; at most 12 entries.
DVC_EXPORT int32_t DVC_CALL DVC_GetUniversalMappingCameras(uint32_t lo, uint32_t hi, int32_t* count, uint32_t* ids,
                                                           char** makers, char** models);
// The same with a flag per entry: 1 when the firmware id may present it.
DVC_EXPORT int32_t DVC_CALL DVC_GetUniversalMappingCamerasEx(uint32_t lo, uint32_t hi, int32_t firmwareId,
                                                             int32_t* count, uint32_t* ids, char** makers,
                                                             char** models, int32_t* allowed);
// The mapping a universal board presents: stored unchecked; 0 at start.
DVC_EXPORT int32_t DVC_CALL DVC_SetUniversalMappingIndex(int32_t index);
DVC_EXPORT int32_t DVC_CALL DVC_GetUniversalMappingIndex(int32_t* index);

// ---------------------------------------------------------------------------
// Library, start-up and connection. Camera-bound calls (id halves first)
// answer 9 when the camera is not open.

// Kind 1 DevCore's own version, 2 and 3 the transport's; 2 otherwise.
DVC_EXPORT int32_t DVC_CALL DVC_GetVersion(int32_t kind, VersionRecord* record);
DVC_EXPORT int32_t DVC_CALL DVC_Init(DvcEventCallback callback, uintptr_t context);
DVC_EXPORT int32_t DVC_CALL DVC_Exit();
DVC_EXPORT int32_t DVC_CALL DVC_FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* count, uint64_t* ids);
DVC_EXPORT int32_t DVC_CALL DVC_ConnectCamera(uint32_t lo, uint32_t hi, DvcMessageCallback callback,
                                              uintptr_t user);
DVC_EXPORT int32_t DVC_CALL DVC_ConnectLoader(uint32_t lo, uint32_t hi);
// Connects, writes the FPGA bitstream (a 32-bit bit count, then the bytes)
// into an unconfigured camera and loads its feature table.
DVC_EXPORT int32_t DVC_CALL DVC_OpenCamera(uint32_t lo, uint32_t hi, const void* fpgaImage, int32_t length,
                                           DvcMessageCallback callback, uintptr_t user);
DVC_EXPORT int32_t DVC_CALL DVC_CloseCamera(uint32_t lo, uint32_t hi);
DVC_EXPORT int32_t DVC_CALL DVC_IsConnected(uint32_t lo, uint32_t hi);
DVC_EXPORT int32_t DVC_CALL DVC_ReadFirmwareID(uint32_t lo, uint32_t hi, int32_t* firmwareId);

// ---------------------------------------------------------------------------
// Camera information, commands and data.
DVC_EXPORT int32_t DVC_CALL DVC_GetCameraVersion(uint32_t lo, uint32_t hi, int32_t kind, VersionRecord* record);
// `list` is an array of DvcFeatureEntry, `count` its capacity, `out` an
// int32_t that receives the number of entries.
DVC_EXPORT int32_t DVC_CALL DVC_GetFeatureList(uint32_t lo, uint32_t hi, void* list, int32_t count, void* out);
DVC_EXPORT int32_t DVC_CALL DVC_GetAcqControl(uint32_t lo, uint32_t hi, void* out);
DVC_EXPORT int32_t DVC_CALL DVC_GetAcqControlEx(uint32_t lo, uint32_t hi, int32_t index, void* out);
DVC_EXPORT int32_t DVC_CALL DVC_OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command);
DVC_EXPORT int32_t DVC_CALL DVC_SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list,
                                             DvcCommandCallback callback, uintptr_t user);
DVC_EXPORT int32_t DVC_CALL DVC_WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                  uint32_t kind, uint32_t subkind, uint32_t* cameraAddress,
                                                  uint32_t timeoutMs);
DVC_EXPORT int32_t DVC_CALL DVC_ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                   uint32_t kind, uint32_t subkind, uint32_t* cameraAddress,
                                                   uint32_t timeoutMs);
DVC_EXPORT int32_t DVC_CALL DVC_Dispatch(uint32_t lo, uint32_t hi, int32_t code, void* data);
DVC_EXPORT int32_t DVC_CALL DVC_GetDataSize(uint32_t lo, uint32_t hi, int32_t kind, int32_t* size);

// ---------------------------------------------------------------------------
// Acquisition (camera-bound).
DVC_EXPORT int32_t DVC_CALL DVC_StartDataTransfer(uint32_t lo, uint32_t hi, void* data, DvcDataCallback callback,
                                                  uintptr_t user);
DVC_EXPORT int32_t DVC_CALL DVC_SetTransferMode(uint32_t lo, uint32_t hi, int32_t mode);
DVC_EXPORT int32_t DVC_CALL DVC_CloseFrameTransfer(uint32_t lo, uint32_t hi);
DVC_EXPORT int32_t DVC_CALL DVC_GetCameraImageInfo(uint32_t lo, uint32_t hi, DvcAcquisParams* acquisition,
                                                   DvcProcessParams* processing, DvcImageInfo* info);
DVC_EXPORT int32_t DVC_CALL DVC_GetCameraImageInfoScan(uint32_t lo, uint32_t hi, DvcScanParams* scan,
                                                       DvcProcessParams* processing, DvcImageInfo* info);
DVC_EXPORT int32_t DVC_CALL DVC_StartImageAcquisition(uint32_t lo, uint32_t hi, DvcAcquisParams* acquisition,
                                                      DvcProcessParams* processing, DvcImage** images,
                                                      int32_t imageCount, DvcReportCallback callback,
                                                      uintptr_t user);
DVC_EXPORT int32_t DVC_CALL DVC_StartImageAcquisitionScan(uint32_t lo, uint32_t hi, DvcScanParams* scan,
                                                          DvcProcessParams* processing, DvcImage** images,
                                                          int32_t imageCount, DvcReportCallback callback,
                                                          uintptr_t user, DvcScanStepCallback stepCallback,
                                                          uintptr_t stepUser);
DVC_EXPORT int32_t DVC_CALL DVC_AbortAcquisition(uint32_t lo, uint32_t hi);
// The list holds image records (pointers), one per further output image.
DVC_EXPORT int32_t DVC_CALL DVC_ContinueOnline(uint32_t lo, uint32_t hi, int32_t count, DvcImage** images);
DVC_EXPORT int32_t DVC_CALL DVC_SetOnlineParameter(uint32_t lo, uint32_t hi, DvcAcquisParams* acquisition,
                                                   DvcProcessParams* processing);

// ---------------------------------------------------------------------------
// Offline processing on the global engine.
DVC_EXPORT int32_t DVC_CALL DVC_GetImageInfo(DvcImage* image, DvcProcessParams* processing, DvcImageInfo* info);
DVC_EXPORT int32_t DVC_CALL DVC_ProcessImage(DvcImage* source, DvcProcessParams* processing,
                                             DvcImage* destination);
// Id 0: the global engine's DIB tables, else the camera engine's. 0 when the
// length equals the engine's table length, 2 when it differs (filled anyway).
DVC_EXPORT int32_t DVC_CALL DVC_Set_DIBLuts(uint32_t lo, uint32_t hi, const uint8_t* grey, const uint8_t* red,
                                            const uint8_t* green, const uint8_t* blue, int32_t length);
// Chart 1: 24 patches, white 3; 2: 140 and 44; 3: 240 and 113; else 2.
DVC_EXPORT int32_t DVC_CALL DVC_Get_StandardXYZMatrix(int32_t chartType, double* values, int32_t* count,
                                                      int32_t* whiteIndex);

// ---------------------------------------------------------------------------
// Firmware: an Intel HEX download through the camera's loader.
DVC_EXPORT int32_t DVC_CALL DVC_Update_Firmware(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag,
                                                FirmwareProgressProc progress, uintptr_t user);
// For a universal board: writes the stored mapping with the unit number.
DVC_EXPORT int32_t DVC_CALL DVC_Update_FirmwareEx(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag,
                                                  int32_t unitNumber, FirmwareProgressProc progress,
                                                  uintptr_t user);

// ---------------------------------------------------------------------------
// Defect pixels and image-processing (BV) parameters of the global engine.
// The defect list descriptors are DevCore's {length in bytes, word buffer}.

// Global ids (defect search and correction blocks) or camera id 0: the
// global engine; otherwise the camera's engine. The counts are in/out: the
// capacities given, the block's counts returned; nothing is written past a
// capacity.
DVC_EXPORT int32_t DVC_CALL DVC_GetBVParameter(uint32_t lo, uint32_t hi, int32_t id, int32_t* ints,
                                               int32_t* intCount, double* doubles, int32_t* doubleCount);
DVC_EXPORT int32_t DVC_CALL DVC_SetBVParameter(uint32_t lo, uint32_t hi, int32_t id, int32_t index, int32_t* ints,
                                               double* doubles);
DVC_EXPORT int32_t DVC_CALL DVC_BlemishSuche(DvcImage* image, DvcBlemishParams* params, void* existing, void* out,
                                             int32_t capacity);
DVC_EXPORT int32_t DVC_CALL DVC_BlemishSucheNLP(DvcImage** images, int32_t count, double value, void* existing,
                                                void* out, int32_t capacity);
DVC_EXPORT int32_t DVC_CALL DVC_BlemishSucheEx(int32_t kind, DvcImage** images, int32_t count, void* existing,
                                               void* out, int32_t capacity);
DVC_EXPORT int32_t DVC_CALL DVC_WriteBlemishTextfile(const char* folder, const char* fileName, void* list);
DVC_EXPORT int32_t DVC_CALL DVC_ReadBlemishTextfile(const char* folder, const char* fileName, void* list,
                                                    int32_t capacity);

// ---------------------------------------------------------------------------
// Sensor-shift scan assembly: up to 12 scans at a time, each bound to its
// output image. 1 when no job is free, 2 for bad input or geometry.
DVC_EXPORT int32_t DVC_CALL DVC_ScanAssembleStep(DvcScanAssembleParams* params, DvcImage* output);
DVC_EXPORT int32_t DVC_CALL DVC_ScanAssembleEnd(DvcImage* output);
DVC_EXPORT int32_t DVC_CALL DVC_GetImageInfoScanAssemble(DvcScanAssembleParams* params, DvcImageInfo* info);
