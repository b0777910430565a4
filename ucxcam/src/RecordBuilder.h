#pragma once
// The translation of the camera API's acquisition parameters into the
// control core's records: the tables keyed by the acquisition kind and the
// global mode id, and the step list of the processing record. The 1394
// camera object runs the builder itself (it holds the camera's state); what
// depends only on its inputs is here.
#include "devcore/DvcRecords.h"
#include "ucxcam/UcxRecords.h"

#include <cstdint>

namespace ucx {

// The 1394 camera object's acquisition state, as LiveStatus reports it to
// the client (the numbers travel through the API). A live run's state is
// its runas value.
enum class AcquisitionState : int32_t {
    kIdleOrSingle = 0,                        // nothing runs, or a single acquisition
    kLive = UCX_RUNAS_LIVE,
    kContinuous = UCX_RUNAS_CONTINUOUS,       // continuous, or into the caller's list
    // Never entered (a caller-list start leaves kContinuous); the online
    // white balance refuses it as it refuses kIdleOrSingle.
    kCallerList = UCX_RUNAS_CALLER_LIST,
    kLiveTriggered = UCX_RUNAS_LIVE_TRIGGERED,
    kLiveFeatures65 = UCX_RUNAS_LIVE_FEATURES_6_5,
    kLiveFeatures56 = UCX_RUNAS_LIVE_FEATURES_5_6,
};

// What a runas value starts: images per start, the acquisition state it
// leaves and the control core's run kind.
struct AcquisitionKind {
    int32_t images;
    AcquisitionState state;
    int32_t runKind;
    bool live;
};
// Runas outside 0 to 8 gives the single acquisition's row.
AcquisitionKind KindOfRunas(int32_t runas);
// kLive, kLiveTriggered and the two live-with-features states.
bool IsLiveState(AcquisitionState state);

// The control core's mode code of a global mode id (`params` for the
// fixed-resolution rule of types 17 and 18).
int32_t ModeCodeOf(int32_t type, int32_t globalMode, const UcxAcquisParams& params);
int32_t BinningKindOf(int32_t globalMode);
void BinningFactorsOf(int32_t globalMode, int32_t factors[4]);
int32_t OutputBinningOf(int32_t globalMode);
// Step code of a colour-interpolation choice.
int32_t InterpolationStep(int32_t choice);

struct StepInputs {
    int32_t type = 0;
    int32_t globalMode = 0;
    int32_t modeCode = 0;
    int32_t choice = 0;          // interpolation choice
    int32_t colourWord = 0;      // correctColors, or the saturation's word
    bool whiteBalance = false;
    bool extraStep = false;      // ccdtransferCode 219: DIB output
    uint8_t bitSelection = 0;
    bool black = false;          // a reference record is given
    bool defects = false;        // a defect list with entries is given
    bool matrix = false;         // a colour matrix is given
    bool modeBlackShading = false;
    double q[4] = {1.0, 1.0, 1.0, 1.0};   // the white-balance quadruple
};

// Writes the zero-terminated step list into `process.steps` (at most 19
// steps) and, where the list asks for it, the three further factors.
void WriteStepList(const StepInputs& in, DvcProcessParams& process);

// The camera API's image information of the control core's answer.
UcxImageInfo InfoOf(const DvcImageInfo& answer);

// The defect list a processing record points to: the length of the map's
// word buffer in bytes and the buffer.
struct DefectListRecord {
    int32_t lengthBytes;
    uint16_t* words;
};

} // namespace ucx
