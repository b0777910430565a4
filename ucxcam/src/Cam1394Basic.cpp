/*
 * Runs one camera on top of the control core: opens it, turns the client's parameters into the
 * core's records, and starts, changes and stops acquisitions. A start passes through
 * StartAcquisition and BuildRecords to the core, which reports back through EventEntry; OnEvent
 * posts messages, and the image worker takes them up in OnMessage and calls the client's
 * completion procedure. Open must come first, because it reads the mode summary that the record
 * builder depends on. startLock_ admits one starting thread, messageLock_ guards the message list,
 * and onlineLock_ is taken before exposureLock_ where both are needed.
 */
#include "Cam1394Basic.h"

#include "AcquisitionModes.h"
#include "CamFeatures.h"
#include "CameraTypes.h"
#include "ControlCore.h"
#include "ExposureUnits.h"
#include "UcxImpl.h"
#include "base/Delay.h"
#include "buslink/BusLink.h"

#include <devcore/DvcReports.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ucx {
namespace {

// The size of the buffer for the camera's parameter block, and so the longest answer that
// ReadParameterBlock accepts.
constexpr size_t kParameterBlockBytes = 32760;
constexpr uint16_t kParameterMagic = 0x2345;
// 86 is 0x56, the same number that ReadParameterBlock puts into the second byte of its command;
// the two must stay equal.
constexpr uint32_t kParameterTransfer = 86;
constexpr int32_t kDispatchTrigger = 60;
constexpr int32_t kDispatchRunKind = 28;
constexpr int32_t kDispatchType5Mode = 23;
constexpr int32_t kDispatchBorder = 11;
constexpr int32_t kDispatchInfoRecord = 51;
// The first of four codes in a row, one for each record of a set: 43 to 46 here and 47 to 50 for
// the second set.
constexpr int32_t kDispatchModeSetFirst = 43;
constexpr int32_t kDispatchModeSetSecond = 47;
// Also the start of four codes in a row: the digit at the end of the escape code is added, giving
// 52 to 55, and 56 to 59 for kDispatchSfs.
constexpr int32_t kDispatchSfg = 52;
constexpr int32_t kDispatchSfs = 56;
constexpr int32_t kDvcBandwidth = 42;
constexpr int32_t kDvcSecondStart = 48;
// The control core's start is refused while its camera starts or has a
// single start queued already: the camera is busy.
constexpr int32_t kDvcStartRunning = 45;
// This position is named ucxFeatHighExposureResolution in the feature names of CallTrace.cpp.
constexpr int32_t kExtendedExposureFeature = 22;   // SupportedFeatures index

// Packs four characters with the first in the highest byte: 'S','F','G','0' gives 0x53464730. The
// last character can thus be masked off to recognise a family of codes. The cast to uint8_t keeps
// a negative char from spreading into the higher bytes.
constexpr uint32_t Code4(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// 0 -> 0, 1 -> 31, any other -> 8.
int32_t Mapped(int32_t status) {
    if (status == 0) return UCX_OK;
    return status == 1 ? UCX_ERR_GENERAL : UCX_ERR_PARAMETER;
}

UcxImage MakeEmptyImage() {
    UcxImage image{};
    image.Version = UCX_TAG_300V;
    image.Bytes = sizeof(UcxImage);
    return image;
}
// Handed to completion procedures that expect an image when there is none.
UcxImage g_emptyImage = MakeEmptyImage();

bool IsType1394(int32_t type) { return IsKnownType(type) != 0; }

// The type whose ticks are clocks on the sensor's line grid converts with
// its two sensor words.
bool UsesLineGrid(uint32_t type) { return TraitsOf(int32_t(type)).exposure == ExposureUnit::kLineGrid; }

} // namespace

// The parts receive references to members of this object and callbacks that capture this, so the
// object must stay where it is and outlive them. The core is fetched through a callback at each
// use and is null when there is no owner.
Cam1394Basic::Cam1394Basic(uint32_t guidLo, uint32_t guidHi, int32_t variant, UcxImpl* owner)
    : CamBase(guidLo, guidHi, variant, owner),
      link_(guidLo_, guidHi_, type_, opened_,
            [this]() -> const ControlCore* { return owner_ ? &owner_->Core() : nullptr; }),
      gainF_(std::make_unique<Gain>(link_)),
      gammaF_(std::make_unique<Gamma>(Gamma::Port{link_, cameraInfo_, tables_,
                                                  [this](int32_t& transferCode) {
                                                      // Outside a live run the callback answers false and
                                                      // leaves transferCode as it was.
                                                      if (!IsLiveState(state_)) return false;
                                                      transferCode = stored_.params.ccdtransferCode;
                                                      return true;
                                                  }})),
      saturationF_(std::make_unique<Saturation>([this] { ApplySaturation(); })),
      matrixF_(std::make_unique<ColorMatrix>(link_)),
      shadingF_(std::make_unique<Shading>(Shading::Port{
          link_, variant_, summary_, type5Words_, defects_, features_, maxTicks_, exposure_, exposureLock_,
          [this](int32_t mode) { return HasShadingSupport(mode) != 0; },
          [this](int32_t us, int32_t mode, int32_t speed) { return MicroSecondsToTicks(us, mode, speed); },
          [this](int32_t ticks, int32_t mode, int32_t speed) { return TicksToMSec(ticks, mode, speed); },
          [this] {
              // Clears what an earlier run may have left behind. With aborting_ set, OnEvent would
              // drop the images of the reference run, and with endPosted_ set, Post would drop its
              // end message.
              aborting_ = false;
              TKCriticalSectionAutoBlock hold(&messageLock_);
              endPosted_ = false;
          },
          [this](UcxPercentProc procedure, uintptr_t user, uint32_t expectedMs) {
              // The procedure and the expected duration are in place before the timer starts; the
              // counterpart below stops the timer first and takes the procedure away afterwards.
              SetProgressProc(procedure, user);
              SetExpectedDuration(expectedMs);
              StartProgress();
          },
          [this] {
              StopProgress();
              SetProgressProc(nullptr, 0);
          }})),
      triggerF_(std::make_unique<Trigger>(link_)),
      lutF_(std::make_unique<DIBLut>(link_, tables_, [this] { gammaF_->SetGammaActive(0); })),
      autoExposureF_(std::make_unique<AutoExposure>(AutoExposure::Port{
          link_, exposure_, exposureLock_, maxTicks_, info_, deliveryMode_, deliveryTransfer_, deliveryCode_,
          aborting_, tables_, [this] { return IsLiveState(state_); },
          [this](int32_t mode) { return ModeRecord(mode); },
          [this](UcxAcquisParams* pars) { return Grab(pars, nullptr); },
          [this](const UcxAcquisParams* pars, UcxImageInfo* info) { return GetAcquisitionInfo(pars, info); },
          [this] { return AbortAcquisition(); }, [this](bool on) { SetNoProgress(on); },
          [this] { pendingCode_ = kMsgApplyOnline; },
          [this](int32_t us, int32_t mode, int32_t speed) { return MicroSecondsToTicks(us, mode, speed); },
          [this](int32_t ticks, int32_t mode, int32_t speed) { return TicksToMicroSeconds(ticks, mode, speed); },
          [this](int32_t ms, int32_t mode, int32_t speed) { return MSecToTicks(ms, mode, speed); }})),
      focusF_(std::make_unique<Focus>(Focus::Port{deliveryCode_, summary_})) {}

Cam1394Basic::~Cam1394Basic() {
    // An object deleted while open (the library's exit) closes first, so
    // the control core no longer calls its event entry; the timer and the
    // image worker end before its members go.
    if (opened_) Close();
    timer_.Shutdown();
    imageWorker_.Stop();
}

int32_t Cam1394Basic::GetSubtype() {
    switch (variant_) {
    case 3: case 6: return 1;
    case 4: case 7: return 2;
    case 5: return 4;
    case 8: return 3;
    // Open gives variant 25 to cameras whose variant it does not recognise, so -1 is also the
    // answer for those.
    case 25: return -1;
    default: return 0;
    }
}

int32_t Cam1394Basic::IsConnected() {
    // The core answers 0 for a connected camera, so the result is turned round here. Without an
    // owner the camera counts as not connected.
    return owner_ && owner_->Core().IsConnected(guidLo_, guidHi_) == 0 ? 1 : 0;
}

int32_t Cam1394Basic::GetCameraInfo(UcxCameraInfo* info) {
    if (!info) return UCX_ERR_PARAMETER;
    if (guidLo_ == 0 && guidHi_ == 0) return UCX_ERR_CAMERA_INIT;
    if (!IsType1394(int32_t(type_))) return UCX_ERR_NO_CAMERA;
    if (!owner_) return UCX_ERR_CAMERA_INIT;
    // The answer goes into a local record first, so the caller's info is unchanged when the core
    // fails.
    DvcCameraInfo core{};
    if (owner_->Core().GetCameraInfo(guidLo_, guidHi_, &core) != 0) return UCX_ERR_CAMERA_INIT;
    info->SensorX = uint32_t(core.sensorWidth);
    info->SensorY = uint32_t(core.sensorHeight);
    info->BitDepth = uint32_t(uint16_t(core.bitDepth));
    // Types marked as forced monochrome report 0 whatever colour kind the core gives.
    info->ColorMask = TraitsOf(int32_t(type_)).forcedMonochrome ? 0 : core.colourKind;
    return UCX_OK;
}

// Searches by mode id and not by position, so the ids of a type may have gaps. The result points
// into summary_ and is null for an id the camera does not list; callers must test it. The count is
// cut to the array's size before the loop.
const UcxAcqProps* Cam1394Basic::ModeRecord(int32_t mode) const {
    const uint32_t count = std::min<uint32_t>(summary_.CountOfAMs, UCX_MAX_ACQ_MODES);
    for (uint32_t i = 0; i < count; ++i)
        if (summary_.AcqProps[i].AcqModeId == mode) return &summary_.AcqProps[i];
    return nullptr;
}

int32_t Cam1394Basic::GlobalMode(int32_t mode) const { return ToGlobalAcquisitionMode(int32_t(type_), mode); }

bool Cam1394Basic::ExtendedExposure() const { return summary_.SupportedFeatures[kExtendedExposureFeature] != 0; }

int32_t Cam1394Basic::HasShadingSupport(int32_t mode) {
    // Both kinds of shading must be supported. BuildRecords relies on this even when the client
    // asks for just one of the two references.
    const UcxAcqProps* m = ModeRecord(mode);
    return m && m->BlackShadingSupport && m->WhiteShadingSupport ? 1 : 0;
}

int32_t Cam1394Basic::IsLiveSupported(int32_t mode) {
    const uint32_t live = TraitsOf(int32_t(type_)).liveModes;
    // A non-zero mask decides alone: a mask of 6 allows modes 1 and 2. The range test keeps the
    // shift within 0 to 31, outside of which it would be undefined. With a zero mask the shot type
    // of the mode record decides.
    if (live) return mode >= 0 && mode < 32 && ((live >> mode) & 1u) ? 1 : 0;
    const UcxAcqProps* m = ModeRecord(mode);
    return m && m->ShotType == 1 ? 1 : 0;
}

// ---- open and close ---------------------------------------------------------

int32_t Cam1394Basic::ReadParameterBlock() {
    const ControlCore& core = owner_->Core();
    uint8_t answer[128] = {};
    CameraCommand command{};
    // Command 0x25 with the block's transfer (0x56) as its parameter.
    command.command[0] = 0x25;
    command.command[1] = 0x56;
    command.response = answer;
    command.timeoutMs = 1000;
    if (core.OperateCommand(guidLo_, guidHi_, &command) != 0) return UCX_ERR_CAMERA_INIT;
    // A good answer repeats the command byte and has 0 in the second byte; anything else counts as
    // a failed open.
    if (answer[0] != 0x25 || answer[1] != 0) return UCX_ERR_CAMERA_INIT;
    uint32_t length = 0;
    // The length lies at byte 12 of the answer and is copied bytewise, which needs no alignment of
    // the buffer.
    std::memcpy(&length, answer + 12, sizeof length);
    // The block has a fixed home; a longer answer is a camera fault.
    if (length == 0 || length > kParameterBlockBytes) return UCX_ERR_CAMERA_INIT;
    // The whole buffer is allocated and zeroed whatever the length, so the two header words below
    // can be read even from a block shorter than four bytes.
    parameterBlock_.assign(kParameterBlockBytes, 0);
    uint32_t address[2] = {0, 0};
    if (core.ReadDataFromCamera(guidLo_, guidHi_, length, parameterBlock_.data(), kParameterTransfer, 0u, address,
                                10000u) != 0)
        return UCX_ERR_CAMERA_INIT;
    uint16_t magic = 0, second = 0;
    std::memcpy(&magic, parameterBlock_.data(), 2);
    std::memcpy(&second, parameterBlock_.data() + 2, 2);
    // Reset before the test, because the buffer has just been refilled and a record from an
    // earlier open must not stay when the new block brings no map.
    defects_ = DefectListRecord{0, nullptr};
    // The second word is the defect map's length in bytes; a length that
    // runs past what the camera sent is not handed on.
    if (magic == kParameterMagic && second != 0 && uint32_t(second) + 4 <= length) {
        // For a block of 100 bytes the map can be up to 96 bytes long, since the two header words
        // take four. The words pointer leads into parameterBlock_, so the record has to be cleared
        // whenever that buffer is, as Close does.
        defects_.lengthBytes = second;
        defects_.words = reinterpret_cast<uint16_t*>(parameterBlock_.data() + 4);
    }
    return UCX_OK;
}

int32_t Cam1394Basic::Open() {
    if (!owner_) return UCX_ERR_CAMERA_INIT;
    const ControlCore& core = owner_->Core();
    if (GetCameraInfo(&cameraInfo_) != UCX_OK) return UCX_ERR_CAMERA_INIT;
    const CameraTypeTraits& traits = TraitsOf(int32_t(type_));
    if (!traits.opens) return UCX_ERR_NOT_SUPPORTED;
    maxTicks_[0] = traits.openMaxTicks[0];
    maxTicks_[1] = traits.openMaxTicks[1];
    if (traits.checksVariant) {
        if (variant_ == 8) {
            // The limit is the number of ticks for 300000 ms, worked out once for each of the two
            // speeds, 0 and 1.
            maxTicks_[0] = PatternMSecToTicks(0x180000u, kMakerGuidHigh, 300000, 0, 0);
            maxTicks_[1] = PatternMSecToTicks(0x180000u, kMakerGuidHigh, 300000, 0, 1);
        } else if (variant_ == 25) {
            return UCX_ERR_CAMERA_INIT;
        } else if (!((variant_ >= 2 && variant_ <= 7) || variant_ == 24)) {
            // An unrecognised variant goes on as 25 and the open continues, while a camera that
            // comes in with 25 already is refused above.
            variant_ = 25;
        }
    }
    if (traits.sensorWords) {
        ReadType5Words();
        int32_t words[2] = {};
        core.Dispatch(guidLo_, guidHi_, 4, static_cast<void*>(words));
        type5Words_[0] = words[0];
        type5Words_[1] = words[1];
    }
    // Has to follow the variant check, because the table is built for the variant as it stands
    // then.
    if (traits.featureRows != FeatureRows::kNone) features_.Build(variant_);
    GetFirmwareVersionFromCamera(&version_);
    TraceVersionRequests();
    // Much of what follows reads this summary: the extended exposure test, the sensor bounds and
    // the colour code. ModeRecord also finds no mode until it is filled.
    if (GetTypeSummary(&summary_) != UCX_OK) return UCX_ERR_CAMERA_INIT;
    exposure_.maxTicks[0] = maxTicks_[0];
    exposure_.maxTicks[1] = maxTicks_[1];
    exposure_.type = int32_t(type_);
    exposure_.ttMode = ExtendedExposure() ? 1 : 0;
    // A starting value that holds until ComputeExposureWords replaces it with the width of the
    // actual image.
    if (traits.exposure == ExposureUnit::kLinePeriod) exposure_.lineValue = 2048;
    if (ReadParameterBlock() != UCX_OK) return UCX_ERR_CAMERA_INIT;
    if (traits.sensorWords) TraceType5Conversions();
    if (traits.sensorWords) core.CloseFrameTransfer(guidLo_, guidHi_);
    gainF_->Init();
    matrixF_->Init();
    // The flag keeps a repeated open from starting the worker a second time; Close clears it after
    // stopping the worker.
    if (!workerRunning_) {
        if (imageWorker_.Start(&CamBase::ImageWorkerHandler, this) != 0) return UCX_ERR_CAMERA_INIT;
        workerRunning_ = true;
    }
    // The order matters: InitAcquisParams marks the defaults as pending, without which the next
    // call does nothing, and it would wipe the mode and transfer code if it ran second.
    stored_.InitAcquisParams();
    stored_.AdaptAcquisParamsToType(int32_t(type_));
    stored_.params.rcsensorBounds[0] = 0;
    stored_.params.rcsensorBounds[1] = 0;
    // The bounds are left, top, right and bottom, so the whole sensor is 0, 0, width, height.
    // BuildRecords takes the differences.
    stored_.params.rcsensorBounds[2] = int32_t(summary_.SensorX);
    stored_.params.rcsensorBounds[3] = int32_t(summary_.SensorY);
    // Starts with 10 ms. It comes after the type and the tick limits have been put into exposure_,
    // which the calculation belongs to.
    SetExposureTime2(10000, 1);
    // modeAdjust_ holds two sets of four records, 0 to 3 and 4 to 7. These are the values in place
    // before ReadModeAdjustRecords runs.
    for (int i = 0; i < 4; ++i) {
        modeAdjust_[i][1] = summary_.ColorCode;
        modeAdjust_[4 + i][1] = summary_.ColorCode;
        modeAdjust_[4 + i][7] = 0xFFFFFFFFu;
    }
    ReadModeAdjustRecords();
    return StartWorker();
}

int32_t Cam1394Basic::Close() {
    // Without an id there is no camera to close, and that counts as success.
    if (guidLo_ == 0 && guidHi_ == 0) return UCX_OK;
    if (opened_ && owner_) {
        // The order counts: the run ends first, then deliveries still under way, then the
        // transfer, and after that the image memory is released, which the core could otherwise
        // still be writing to. The gain is reset while the camera can still be reached.
        AbortAcquisition();
        AwaitDeliveries();
        CloseImageTransfer();
        FreeInternalMemory(7);
        gainF_->SetGain(1.0, 0);
    }
    // After the close the control core no longer calls the event entry.
    if (owner_) owner_->Core().CloseCamera(guidLo_, guidHi_);
    focusF_->ClearFocus();
    opened_ = 0;
    started_ = false;
    parameterBlock_.clear();
    // Goes together with the clear above: the record's pointer led into that buffer.
    defects_ = DefectListRecord{0, nullptr};
    timer_.Stop();
    if (workerRunning_) {
        imageWorker_.Stop();
        workerRunning_ = false;
    }
    ClearMessages(false);
    return StopWorker();
}

// ---- the record builder -------------------------------------------------

void Cam1394Basic::ComputeExposureWords(const UcxAcquisParams& pars, DvcAcquisParams& acq) {
    TKCriticalSectionAutoBlock hold(&exposureLock_);
    // Uses the width from info_, so the core must have answered the image info for these records
    // before this method is called.
    exposure_.lineValue = info_.width;
    const int32_t g = GlobalMode(pars.mode);
    const int32_t transfer = ReadOutIndex(int32_t(type_), pars.ccdtransferCode);
    // When the client has set no exposure time, the ticks in its parameters are used as they are;
    // otherwise the stored time decides and the ticks given are replaced.
    const bool set = exposure_.requestedMicroSeconds != kNoExposure;
    uint32_t first = pars.stdTicks, second = pars.addTicks;
    if (HasFineSensor(int32_t(type_), guidLo_)) {
        uint32_t stdTicks = pars.stdTicks, addTicks = pars.addTicks;
        if (set) exposure_.ComputeTt(stdTicks, addTicks, exposure_.ttMode, g, transfer, exposure_.lineValue);
        if (stdTicks != 0) {
            // The first word is the number of lines plus one, so 4 lines are sent as 5 and 0 stays
            // free for exposures shorter than a line. The second word counts down from the last
            // clock of the line; the min keeps the unsigned subtraction from wrapping when
            // addTicks is too large.
            first = stdTicks + 1;
            second = kFineLastLineClock - std::min<uint32_t>(addTicks, kFineLastLineClock);
        } else {
            first = 0;
            // Less than a line: addTicks is raised to the least allowed value, and what exceeds
            // that is taken off the short span. The least exposure thus gives the full span as the
            // word, and longer ones give smaller words down to 0.
            second = kFineShortSpan - std::min<uint32_t>(std::max(addTicks, kFineLeastAddClocks) - kFineLeastAddClocks,
                                                         kFineShortSpan);
        }
    } else if (set) {
        // CurrentTicks works from the mode and speed kept in exposure_, so both are set first.
        exposure_.globalMode = g;
        exposure_.speed = transfer;
        first = exposure_.CurrentTicks();
        second = 0;
    }
    acq.exposureTicks = int32_t(first);
    acq.fineExposure = int32_t(second);
}

int32_t Cam1394Basic::BuildRecords(const UcxAcquisParams& pars, DvcAcquisParams& acq, DvcProcessParams& process,
                                   uint32_t flags) {
    const UcxAcqProps* mode = ModeRecord(pars.mode);
    // Just shot types 0 and 1 can be built here. This is the method's one failing return, and it
    // comes before info_ or either record is touched.
    if (!mode || mode->ShotType > 1) return UCX_ERR_PARAMETER;
    const int32_t type = int32_t(type_);
    const int32_t g = GlobalMode(pars.mode);
    const AcquisitionKind kind = KindOfRunas(pars.runas);
    // A record built without its exposure keeps the words of the one it
    // was made from: an online change of something else (the saturation)
    // must not send the running live record's exposure as 0.
    const int32_t keptTicks = acq.exposureTicks, keptFine = acq.fineExposure;

    acq = DvcAcquisParams{};
    acq.runKind = kind.runKind;
    if (pars.trigger != 0 && (mode->ShotType <= 1 || pars.runas == UCX_RUNAS_SINGLE_TRIGGERED)) {
        // A trigger setting other than 0 turns the run into an averaged one. The level is sent to
        // the camera at this point, so building records merely to answer GetAcquisitionInfo sends
        // it as well.
        acq.runKind = kind.live ? DVC_RUN_ONLINE_AVERAGED : DVC_RUN_AVERAGED;
        int32_t level = pars.trigger;
        owner_->Core().Dispatch(guidLo_, guidHi_, kDispatchTrigger, static_cast<void*>(&level));
    }
    acq.readoutOption = 0;
    acq.windowOption = 0;
    acq.optionFlag = 1;
    // The mode, binning and output codes are looked up by the global mode number, while ModeRecord
    // and the phase sensor tests use the type's own number.
    acq.modeCode = ModeCodeOf(type, g, pars);
    BinningFactorsOf(g, acq.modeParam);
    acq.modeClass = BinningKindOf(g);
    acq.outputKind = pars.ccdtransferCode;

    // The feature row of the acquisition with the trigger settings.
    const int32_t* conditions = triggerF_->Conditions();
    const int32_t triggerIn = triggerF_->TriggerIn();
    const CameraTypeTraits& traits = TraitsOf(type);
    if (traits.featureRows == FeatureRows::kSingle) {
        // The settings are written into the feature table before its descriptor is taken. The
        // record refers to that shared table, which is why ModifyLiveAcquisParams holds
        // onlineLock_ while it builds.
        features_.ApplyFeatures(variant_, 0, pars.notifymask, triggerIn, conditions);
        features_.ApplyRunKind(0, pars.runas);
        // Keeps the low four bits of the mask; OnEvent tests the bit with the value 8 to decide
        // whether an arriving frame is reported.
        notifyBits_.store(pars.notifymask & 0xFu);
        acq.features = features_.Descriptor(0);
    } else if (traits.featureRows == FeatureRows::kByTrigger) {
        // The table has one row for runs without trigger input and one for runs with it, so
        // switching the trigger selects the other row.
        const int row = triggerIn ? 1 : 0;
        features_.ApplyFeatures(variant_, row, pars.notifymask, triggerIn, conditions);
        features_.SetExposureItem(variant_, row, 10000);
        acq.features = features_.Descriptor(row);
    }

    process = DvcProcessParams{};
    process.regionLeft = pars.rcsensorBounds[0];
    process.regionTop = pars.rcsensorBounds[1];
    // The record wants a size where the parameters give edges: bounds of 100, 50, 740, 530 become
    // a region of 640 by 480 at 100, 50.
    process.regionWidth = pars.rcsensorBounds[2] - pars.rcsensorBounds[0];
    process.regionHeight = pars.rcsensorBounds[3] - pars.rcsensorBounds[1];
    process.outputBinning = OutputBinningOf(g);
    double q[4];
    Quadruple(q);
    for (double& f : process.furtherFactors) f = 1.0;
    // By the numbering in AcquisitionModes.h, 32 and 33 lie in the range of types 2 and 19, and 40
    // and 41 in that of type 4. Each pair takes three of the four factors in its own order; other
    // modes keep 1.0.
    if (g == 32 || g == 33) {
        process.furtherFactors[0] = q[0];
        process.furtherFactors[1] = q[1];
        process.furtherFactors[2] = q[3];
    } else if (g == 40 || g == 41) {
        process.furtherFactors[0] = q[1];
        process.furtherFactors[1] = q[0];
        process.furtherFactors[2] = q[2];
    }
    if (pars.bwhitebalance == 0) {
        // Without white balance every factor is 1.0. This has to come after the block above, whose
        // further factors it takes back.
        for (double& f : process.rawFactors) f = 1.0;
        for (double& f : process.furtherFactors) f = 1.0;
    } else if (traits.phaseSensor && pars.mode >= 6 && pars.mode <= 8) {
        // In these modes the four factors go to other positions. CompleteImage likewise gives
        // images of modes above 5 a different colour mask on this sensor.
        process.rawFactors[0] = q[2];
        process.rawFactors[1] = q[0];
        process.rawFactors[2] = q[3];
        process.rawFactors[3] = q[1];
    } else {
        for (int i = 0; i < 4; ++i) process.rawFactors[i] = q[i];
    }
    const bool defects = defects_.lengthBytes != 0 && defects_.words != nullptr;
    process.stepData[1] = defects ? &defects_ : nullptr;
    // The low 16 bits hold the matrix number plus one: 3 selects matrix 2, and 0 selects none.
    // Values beyond 4 leave the current matrix in place, and a matrix already selected is not
    // loaded again.
    const int32_t wanted = (pars.correctColors & 0xFFFF) - 1;
    if (wanted >= 0 && wanted <= 3 && wanted != matrixF_->Index()) matrixF_->Select(wanted);
    // An active saturation needs the matrix step even when the client asked for no colour
    // correction, so it keeps the matrix in the record and raises the colour word to 1 below.
    const bool saturation = saturationF_->Active();
    process.stepData[3] =
        traits.monochromeSensor || (pars.correctColors == 0 && !saturation) ? nullptr : matrixF_->Current();
    const bool references = pars.buseblackref != 0 || pars.busewhiteref != 0;
    process.stepData[0] = references && HasShadingSupport(pars.mode) ? &shadingF_->Record() : nullptr;
    int32_t colourWord = traits.monochromeSensor ? 0 : pars.correctColors;
    if (!traits.monochromeSensor && colourWord == 0 && saturation) colourWord = 1;

    // The position of the client's interpolation code among the three that the mode offers. A code
    // that is not listed gives 0, the same as the first entry.
    int32_t choice = 0;
    for (int i = 0; i < 3; ++i)
        if (int32_t(mode->AcqOptions.colInterpol[i]) == pars.ciCode) {
            choice = i;
            break;
        }
    // Live runs and the run kinds above UCX_RUNAS_SHOT_IMAGES do not use the second choice and
    // fall back to the first; the third stays as it is.
    if ((pars.runas == UCX_RUNAS_LIVE || pars.runas > UCX_RUNAS_SHOT_IMAGES) && choice == 1) choice = 0;

    StepInputs in;
    in.type = type;
    in.globalMode = g;
    in.modeCode = acq.modeCode;
    in.choice = choice;
    in.colourWord = colourWord;
    in.whiteBalance = pars.bwhitebalance != 0;
    // 219 is the transfer code that AcquisParamsOwner puts into a fresh record.
    in.extraStep = pars.ccdtransferCode == 219;
    in.bitSelection = pars.bitSelection;
    // This flag and the matrix flag are read back from the step pointers, so those must be final
    // before the step list is written.
    in.black = process.stepData[0] != nullptr;
    in.defects = defects;
    in.matrix = process.stepData[3] != nullptr;
    in.modeBlackShading = mode->BlackShadingSupport != 0;
    std::copy(q, q + 4, in.q);
    WriteStepList(in, process);

    info_ = DvcImageInfo{};
    // When the core cannot size the image, the build still answers OK, and the zeroed info_ is the
    // one sign of it. The exposure words, the shading data and the completion procedure are then
    // left out.
    if (owner_->Core().GetCameraImageInfo(guidLo_, guidHi_, &acq, &process, &info_) != 0) {
        info_ = DvcImageInfo{};
        return UCX_OK;
    }
    if (flags & kBuildNoExposure) {
        acq.exposureTicks = keptTicks;
        acq.fineExposure = keptFine;
    } else {
        ComputeExposureWords(pars, acq);
    }
    // Comes after the exposure words, because the shading data is prepared for the exposure in
    // this record.
    shadingF_->PrepareShadingData(pars.buseblackref != 0, pars.busewhiteref != 0, pars.bwhitebalance != 0,
                                  acq.exposureTicks, acq.modeCode, pars.mode, (flags & kBuildShadingInfoOnly) != 0, q,
                                  process);
    if (!(flags & kBuildKeepCompletion)) {
        completion_.store(pars.complProc);
        user_.store(pars.completionUser);
    }
    // Events that were ignored during an abort count again from here on.
    aborting_ = false;
    return UCX_OK;
}

int32_t Cam1394Basic::GetAcquisitionInfo(const UcxAcquisParams* pars, UcxImageInfo* info) {
    if (!pars || !info) return UCX_ERR_PARAMETER;
    // A single grab with fixed resolution must cover the whole sensor; any other bounds are
    // refused as a subwindow.
    if (TraitsOf(int32_t(type_)).fixedResolution && pars->fixedResolution && pars->runas == UCX_RUNAS_SINGLE &&
        (pars->rcsensorBounds[0] != 0 || pars->rcsensorBounds[1] != 0 ||
         pars->rcsensorBounds[2] != int32_t(summary_.SensorX) || pars->rcsensorBounds[3] != int32_t(summary_.SensorY)))
        return UCX_ERR_NO_SUBWINDOW;
    const UcxAcqProps* mode = ModeRecord(pars->mode);
    if (!mode || mode->ShotType > 1) return UCX_ERR_PARAMETER;
    DvcAcquisParams acq{};
    DvcProcessParams process{};
    // BuildRecords replaces info_, which belongs to the acquisition that may be running, so it is
    // put back afterwards. The early return needs no restore, since a failed build has not touched
    // it yet.
    const DvcImageInfo saved = info_;
    if (BuildRecords(*pars, acq, process, kBuildKeepCompletion | kBuildNoExposure) != UCX_OK) return UCX_ERR_PARAMETER;
    DvcImageInfo answer{};
    // The core is asked again because BuildRecords hides a failure of the same question; here it
    // becomes the caller's error.
    const int32_t r = owner_->Core().GetCameraImageInfo(guidLo_, guidHi_, &acq, &process, &answer);
    info_ = saved;
    if (r != 0) return UCX_ERR_PARAMETER;
    *info = InfoOf(answer);
    return UCX_OK;
}

// ---- starts ----------------------------------------------------------------

namespace {
// Held by a start for its whole call (a start of its own inside, the
// restart's, enters it again); `held` false when another thread's start
// has it.
struct StartHold {
    // TryLock does not wait and answers 0 when it has the lock. The destructor gives back just
    // what was taken, so a refused start leaves the other thread's lock alone.
    explicit StartHold(TKCriticalSection& lock) : lock(lock), held(lock.TryLock() == 0) {}
    ~StartHold() {
        if (held) lock.Unlock();
    }
    StartHold(const StartHold&) = delete;
    StartHold& operator=(const StartHold&) = delete;
    TKCriticalSection& lock;
    const bool held;
};
} // namespace

int32_t Cam1394Basic::Grab(UcxAcquisParams* pars, UcxImage* image) {
    if (!pars) return UCX_ERR_PARAMETER;
    const StartHold start(startLock_);
    if (!start.held) return UCX_ERR_CAMERA_BUSY;
    // Tells Rearm to repeat this start through Grab, with internal image memory, and not with the
    // list of an earlier Acquire.
    rearmAcquire_ = false;
    if (pars->runas == UCX_RUNAS_CALLER_LIST) {
        if (!image) return UCX_ERR_PARAMETER;
        // The one-element list serves the checks in StartAcquisition and is not kept. The image
        // itself must belong to the lists already in buffers_, where it is looked up.
        UcxImage* one[1] = {image};
        return StartAcquisition(pars, one, 1, image);
    }
    return StartAcquisition(pars, nullptr, 0, nullptr);
}

int32_t Cam1394Basic::Acquire(UcxAcquisParams* pars, UcxImage** list, uint32_t size) {
    if (!pars) return UCX_ERR_PARAMETER;
    const StartHold start(startLock_);
    if (!start.held) return UCX_ERR_CAMERA_BUSY;
    rearmAcquire_ = true;
    try {
        // Keeps a copy of the pointers for Rearm, at most kMaxListImages of them. The images are
        // not copied, so the client has to keep them alive as long as the run may be restarted.
        rearmList_.assign(list, list ? list + std::min<uint32_t>(size, kMaxListImages) : list);
    } catch (const std::bad_alloc&) {
        return UCX_ERR_PARAMETER;
    }
    return StartAcquisition(pars, list, size, list && size > 0 ? list[0] : nullptr);
}

int32_t Cam1394Basic::Rearm() {
    // Held over the reads as well as the start, so that no other thread's start can change the
    // stored parameters or the list in between.
    const StartHold start(startLock_);
    if (!start.held) return UCX_ERR_CAMERA_BUSY;
    UcxAcquisParams pars = stored_.params;
    if (rearmAcquire_) {
        // A copy is needed because Acquire assigns its argument to rearmList_, and a vector cannot
        // be assigned from a range of its own elements.
        std::vector<UcxImage*> list = rearmList_;
        return Acquire(&pars, list.empty() ? nullptr : list.data(), uint32_t(list.size()));
    }
    return Grab(&pars, nullptr);
}

int32_t Cam1394Basic::StartAcquisition(UcxAcquisParams* pars, UcxImage** list, uint32_t size,
                                       UcxImage* callerImage) {
    if (!pars || !owner_) return UCX_ERR_PARAMETER;
    const int32_t runas = pars->runas;
    if (runas == UCX_RUNAS_CALLER_LIST && !list) return UCX_ERR_PARAMETER;
    const int32_t type = int32_t(type_);
    const CameraTypeTraits& traits = TraitsOf(type);
    if (traits.fixedResolution && pars->fixedResolution && runas == UCX_RUNAS_SINGLE) {
        if (pars->rcsensorBounds[0] != 0 || pars->rcsensorBounds[1] != 0 ||
            pars->rcsensorBounds[2] != int32_t(summary_.SensorX) ||
            pars->rcsensorBounds[3] != int32_t(summary_.SensorY))
            return UCX_ERR_NO_SUBWINDOW;
    } else {
        // The triggered and feature-controlled live kinds are refused for types without run kinds.
        // The fixed resolution branch skips this, as it deals with single grabs alone.
        if (runas >= UCX_RUNAS_LIVE_TRIGGERED && runas <= UCX_RUNAS_LIVE_FEATURES_5_6 && !traits.runKinds)
            return UCX_ERR_PARAMETER;
        const UcxAcqProps* mode = ModeRecord(pars->mode);
        if (!mode || mode->ShotType > 1) return UCX_ERR_PARAMETER;
    }
    const AcquisitionKind kind = KindOfRunas(runas);
    const bool internal = runas != UCX_RUNAS_CALLER_LIST && !list;
    // A caller's list must hold at least as many images as the run kind uses; a longer one is
    // accepted.
    if (list && size < uint32_t(kind.images)) return UCX_ERR_PARAMETER;
    // A single grab still pending has its frame written and processed into
    // the image lists and records a start sets up anew: a single start
    // meanwhile is answered busy; any other start ends the pending one.
    if (runas == UCX_RUNAS_SINGLE && state_ == AcquisitionState::kIdleOrSingle && running_ && !scanRun_)
        return UCX_ERR_CAMERA_BUSY;

    DvcAcquisParams acq{};
    DvcProcessParams process{};
    // Runs before the old run is ended, so a refused mode does not stop it. The build also fills
    // info_, from which the image memory below is sized.
    if (BuildRecords(*pars, acq, process, kBuildKeepCompletion) != UCX_OK) return UCX_ERR_PARAMETER;
    if (runas != UCX_RUNAS_CALLER_LIST) {
        // A start from the caller's list skips this whole block: it adds an image to lists that an
        // earlier start adopted, and those must stay as they are.
        EndRunBeforeNewLists();
        if (internal) {
            if (!buffers_.Allocate(kind.images, info_)) return UCX_ERR_PARAMETER;
        } else {
            const int32_t r = buffers_.Adopt(list, int(std::min<uint32_t>(size, kMaxListImages)), PlaneSize(info_));
            if (r != UCX_OK) return r;
        }
        // Rebuilt after each change of buffers_, because the core's image records are made from
        // those lists.
        dvcImages_.Prepare(buffers_, info_.bitDepth);
    }
    acq_ = acq;
    process_ = process;
    deliveryMode_ = pars->mode;
    deliveryCode_ = pars->ccdtransferCode;
    deliveryTransfer_ = ReadOutIndex(type, pars->ccdtransferCode);
    // Stored this late because ending the old run goes through AbortAcquisition, which clears the
    // procedure; a value stored before that would be lost.
    completion_.store(pars->complProc);
    user_.store(pars->completionUser);
    previous_ = stored_.params;
    stored_.params = *pars;
    // Puts back the stored parameters and the state. The image lists, the completion procedure and
    // the delivery settings stay as this start left them.
    auto rollback = [&] {
        stored_.params = previous_;
        state_ = AcquisitionState::kIdleOrSingle;
    };

    if (runas == UCX_RUNAS_SINGLE) {
        // Without a procedure no progress timer starts either.
        if (NoProgress())
            SetProgressProc(nullptr, 0);
        else
            SetProgressProc(pars->progressProc, pars->progressUser);
        uint32_t ms = 0;
        {
            TKCriticalSectionAutoBlock hold(&exposureLock_);
            // Rounds to the nearest millisecond: 12499 microseconds give 12, and 12500 give 13.
            // Without a set exposure time the client's ticks are converted.
            ms = exposure_.requestedMicroSeconds != kNoExposure
                     ? (exposure_.actualMicroSeconds + 500) / 1000
                     : TicksToMSecByType(type, pars->stdTicks, pars->mode, pars->ccdtransferCode != 0);
        }
        const UcxAcqProps* mode = ModeRecord(pars->mode);
        // These factors lengthen the duration that the progress display counts towards; the
        // exposure itself is not changed.
        if (traits.oldSensor && mode && mode->CCDReadOutType == 2) ms *= 2;
        if (traits.phaseSensor && pars->mode == 2) ms *= 5;
        SetExpectedDuration(ms);
    }
    pendingCode_ = 0;
    // Also lowers the end flag, without which Deliver would hold back the images of the new run. A
    // start from the caller's list leaves the queue alone, since it may still hold images waiting
    // for delivery.
    if (runas != UCX_RUNAS_CALLER_LIST) ClearMessages(false);

    int first = 0;
    if (runas == UCX_RUNAS_CALLER_LIST) {
        // The lookup gives the position in the adopted lists, and the core is then handed the
        // record at that position. An image that is not in them gives a negative number and the
        // start is taken back.
        first = buffers_.FindCallerImage(callerImage);
        if (first < 0) {
            rollback();
            return UCX_ERR_PARAMETER;
        }
    }
    const ControlCore& core = owner_->Core();
    if (traits.phaseSensor && (pars->mode == 0 || pars->mode == 2)) {
        int32_t one = 1;
        core.Dispatch(guidLo_, guidHi_, kDispatchType5Mode, static_cast<void*>(&one));
    }
    if (traits.runKinds) {
        // Sent for each start, with 0 for the other run kinds, so that a triggered run leaves no
        // setting behind for the next one.
        int32_t value = runas >= UCX_RUNAS_LIVE_TRIGGERED && runas <= UCX_RUNAS_SINGLE_TRIGGERED ? 1 : 0;
        core.Dispatch(guidLo_, guidHi_, kDispatchRunKind, static_cast<void*>(&value));
        TKCriticalSectionAutoBlock hold(&exposureLock_);
        exposure_.triggerFlag = runas == UCX_RUNAS_LIVE_TRIGGERED ? 1 : 0;
    }
    abortedByProgress_ = 0;
    gammaF_->UpdateCameraTables(pars->ccdtransferCode);
    // Continuous runs and starts from the caller's list hand over one image per start; the other
    // kinds pass all their images at once.
    const int32_t count = runas == UCX_RUNAS_CONTINUOUS || runas == UCX_RUNAS_CALLER_LIST ? 1 : kind.images;
    int32_t r = core.StartImageAcquisition(guidLo_, guidHi_, &acq_, &process_, dvcImages_.From(first), count,
                                           &Cam1394Basic::EventEntry, reinterpret_cast<uintptr_t>(this));
    if (r != 0) {
        rollback();
        // Lack of bandwidth and a busy camera get codes of their own, so the client can tell them
        // from wrong parameters.
        return r == kDvcBandwidth      ? UCX_ERR_NO_BANDWIDTH
               : r == kDvcStartRunning ? UCX_ERR_CAMERA_BUSY
                                       : UCX_ERR_PARAMETER;
    }
    if (runas == UCX_RUNAS_SINGLE) {
        running_ = true;
        if (progressProc_) StartProgress();
    }
    if (runas == UCX_RUNAS_CONTINUOUS) {
        // A continuous run has two images queued, the second at position 1, so the camera has a
        // target while the first is being delivered.
        r = core.StartImageAcquisition(guidLo_, guidHi_, &acq_, &process_, dvcImages_.From(1), 1,
                                       &Cam1394Basic::EventEntry, reinterpret_cast<uintptr_t>(this));
        if (r != 0) {
            rollback();
            return r == kDvcSecondStart ? UCX_ERR_TRANSFER_MODE : UCX_ERR_PARAMETER;
        }
    }
    state_ = kind.state;
    started_ = true;
    continuous_ = runas == UCX_RUNAS_CONTINUOUS || runas == UCX_RUNAS_CALLER_LIST;
    return UCX_OK;
}

int32_t Cam1394Basic::ModifyLiveAcquisParams(const UcxAcquisParams* pars) {
    if (!pars) return UCX_ERR_PARAMETER;
    if (!IsLiveState(state_)) return UCX_ERR_NOT_STARTED;
    // The records share the feature table's line settings with the control
    // core's active record, which the image worker's online writes compare.
    TKCriticalSectionAutoBlock online(&onlineLock_);
    // The change is worked out on copies, and acq_ and process_ are replaced after the core has
    // accepted it. A refused change thus leaves the records of the running acquisition as they
    // were.
    DvcAcquisParams acq;
    DvcProcessParams process;
    {
        // The image worker writes the live record's exposure meanwhile.
        TKCriticalSectionAutoBlock hold(&exposureLock_);
        acq = acq_;
        process = process_;
    }
    // A refused mode is reported rather than dropped silently.
    if (BuildRecords(*pars, acq, process, kBuildKeepCompletion) != UCX_OK) return UCX_ERR_PARAMETER;
    if (owner_->Core().SetOnlineParameter(guidLo_, guidHi_, &acq, &process) != 0) return UCX_ERR_PARAMETER;
    {
        TKCriticalSectionAutoBlock hold(&exposureLock_);
        acq_ = acq;
        process_ = process;
    }
    deliveryMode_ = pars->mode;
    deliveryCode_ = pars->ccdtransferCode;
    deliveryTransfer_ = ReadOutIndex(int32_t(type_), pars->ccdtransferCode);
    // Kept so that a later Rearm restarts the run with the changed values and not with those it
    // was first started with.
    stored_.params = *pars;
    return UCX_OK;
}

int32_t Cam1394Basic::AbortAcquisition() {
    if (!owner_) return UCX_ERR_NO_CAMERA;
    StopProgress();
    // Set before the core is stopped, so that images reported during the stop are dropped in
    // OnEvent and not posted.
    aborting_ = true;
    // After this the client is not called for the old run. Methods that still have to report its
    // end therefore load the procedure and the user value before they abort.
    completion_.store(nullptr);
    // The exchange lets the end of a scan be reported once, even if two threads abort at the same
    // time.
    if (scanRun_.exchange(false)) GetScanIF()->OnScanEnd(nullptr);
    const int32_t r = owner_->Core().AbortAcquisition(guidLo_, guidHi_);
    state_ = AcquisitionState::kIdleOrSingle;
    // No single grab is pending after the stop.
    running_ = false;
    aborting_ = false;
    ClearMessages(false);
    return Mapped(r);
}

// The control core writes into the lists' memory until its run has stopped,
// and the image worker may be handing one of its images to the client: the
// run ends first (the control core's stop waits for its frame in flight),
// then any delivery still being made.
void Cam1394Basic::EndRunBeforeNewLists() {
    // A pending single grab has the same state value as an idle camera, so running_ is needed to
    // tell the two apart.
    const bool pendingSingle = state_ == AcquisitionState::kIdleOrSingle && running_;
    if (state_ == AcquisitionState::kIdleOrSingle && !scanRun_ && !pendingSingle) return;
    AbortAcquisition();
    AwaitDeliveries();
}

int32_t Cam1394Basic::CloseImageTransfer() {
    if (!opened_ || !started_ || !owner_) return UCX_ERR_GENERAL;
    const int32_t r = owner_->Core().CloseFrameTransfer(guidLo_, guidHi_);
    // Cleared whatever the core answers, so a second call returns UCX_ERR_GENERAL and does not
    // close the transfer again.
    started_ = false;
    return Mapped(r);
}

int32_t Cam1394Basic::FreeInternalMemory(uint32_t parts) {
    EndRunBeforeNewLists();
    buffers_.ReleaseAll();
    // Prepared again from the empty lists, so that the core's image records do not keep pointers
    // into the memory just released. The parts argument concerns the shading data alone.
    dvcImages_.Prepare(buffers_, 0);
    shadingF_->Free(parts);
    return UCX_OK;
}

// ---- exposure ----------------------------------------------------------------

int32_t Cam1394Basic::SetExposureTime(uint32_t us) {
    bool live = false;
    {
        TKCriticalSectionAutoBlock hold(&exposureLock_);
        exposure_.SetMicroSeconds(us);
        live = IsType1394(int32_t(type_)) && IsLiveState(state_) &&
               exposure_.requestedMicroSeconds != kNoExposure;
        if (live) {
            exposure_.globalMode = GlobalMode(stored_.params.mode);
            exposure_.CurrentTicks();
        }
    }
    // The lock has been released by now, and must be: ModifyLiveAcquisParams takes onlineLock_ and
    // then exposureLock_. Calling it with exposureLock_ held would reverse that order and could
    // deadlock with the image worker.
    if (!live) return UCX_OK;
    UcxAcquisParams pars = stored_.params;
    return ModifyLiveAcquisParams(&pars);
}

int32_t Cam1394Basic::SetExposureTime2(uint32_t us, uint32_t keepBrightness) {
    {
        TKCriticalSectionAutoBlock hold(&exposureLock_);
        exposure_.keepBrightness = keepBrightness ? 1 : 0;
    }
    return SetExposureTime(us);
}

int32_t Cam1394Basic::GetExposureTime() {
    TKCriticalSectionAutoBlock hold(&exposureLock_);
    // This is the time actually reached, which can differ from the one requested, as the sensor
    // counts in ticks.
    return int32_t(exposure_.actualMicroSeconds);
}

// ---- unit conversions ------------------------------------------------------

uint8_t Cam1394Basic::TtFlag() const { return HasFineSensor(int32_t(type_), guidLo_) ? 1 : 0; }

int32_t Cam1394Basic::MSecToTicks(int32_t msec, int32_t am, int32_t speed) {
    // The signed arguments are converted to unsigned, so a negative time would turn into a very
    // large one; callers pass 0 or more.
    return int32_t(MSecToTicksByType(int32_t(type_), uint32_t(msec), am, speed, exposure_.type5Start,
                                     exposure_.type5Offset));
}

int32_t Cam1394Basic::TicksToMSec(int32_t ticks, int32_t am, int32_t speed) {
    // Line grid types are converted through microseconds and then rounded: 1499 gives 1 ms, and
    // 1500 gives 2. Their calculation needs the two sensor words, which the general function does
    // not take.
    if (UsesLineGrid(type_))
        return int32_t((TicksToMicroSecondsType5(uint32_t(ticks), int32_t(type_), am, speed, exposure_.type5Start,
                                                 exposure_.type5Offset) + 500) / 1000);
    return int32_t(TicksToMSecByType(int32_t(type_), uint32_t(ticks), am, speed));
}

Tt Cam1394Basic::MSecToTt(int32_t msec, int32_t am, int32_t speed) {
    // TtFlag tells the conversion whether this camera has the fine sensor, whose exposure is split
    // into lines and additional clocks. The other Tt conversions work in the same way.
    return MSecToTtByType(int32_t(type_), TtFlag(), uint32_t(msec), am, speed);
}

int32_t Cam1394Basic::TtToMSec(Tt t, int32_t am, int32_t speed) {
    return int32_t(TtToMSecByType(int32_t(type_), TtFlag(), t.stdTicks, t.addTicks, am, speed));
}

int32_t Cam1394Basic::TtToMicroSeconds(Tt t, int32_t am, int32_t speed) {
    return int32_t(TtToMicroSecondsByType(int32_t(type_), TtFlag(), t.stdTicks, t.addTicks, am, speed));
}

Tt Cam1394Basic::MicroSecondsToTt(int32_t us, int32_t am, int32_t speed, int32_t binningCorrection) {
    return MicroSecondsToTtByType(int32_t(type_), TtFlag(), uint32_t(us), am, speed, binningCorrection != 0);
}

Tt Cam1394Basic::NanoSecondsToTt(uint64_t ns, int32_t am, int32_t speed, int32_t binningCorrection) {
    return NanoSecondsToTtByType(int32_t(type_), TtFlag(), ns, am, speed, binningCorrection != 0);
}

uint64_t Cam1394Basic::TtToNanoSeconds(Tt t, int32_t am, int32_t speed) {
    return TtToNanoSecondsByType(int32_t(type_), TtFlag(), t.stdTicks, t.addTicks, am, speed);
}

int32_t Cam1394Basic::MicroSecondsToTicks(int32_t us, int32_t am, int32_t speed) {
    if (UsesLineGrid(type_))
        return int32_t(Type5MicroSecondsToTicks(uint32_t(us), int32_t(type_), am, speed, exposure_.type5Start,
                                                exposure_.type5Offset));
    return int32_t(MicroSecondsToTicksByType(uint32_t(us), int32_t(type_), am, speed));
}

int32_t Cam1394Basic::TicksToMicroSeconds(int32_t ticks, int32_t am, int32_t speed) {
    if (UsesLineGrid(type_))
        return int32_t(TicksToMicroSecondsType5(uint32_t(ticks), int32_t(type_), am, speed, exposure_.type5Start,
                                                exposure_.type5Offset));
    return int32_t(TicksToMicroSecondsByType(uint32_t(ticks), int32_t(type_), am, speed));
}

// ---- versions and escapes ------------------------------------------------

int32_t Cam1394Basic::GetFirmwareVersionFromCamera(VersionRecord* record) {
    if (!record || !owner_) return UCX_ERR_PARAMETER;
    // Filled locally and copied at the end, so the caller's record is unchanged when the core
    // fails.
    VersionRecord v{};
    if (owner_->Core().GetCameraVersion(guidLo_, guidHi_, 0, &v) != 0) return UCX_ERR_PARAMETER;
    const char* suffix = "";
    switch (variant_) {
    case 2: suffix = " (Lumatic NJscan)"; break;
    case 3: suffix = " (Lumatic NJ cool)"; break;
    case 4: suffix = " (Lumatic NJ)"; break;
    case 6: suffix = " (Lumatic RJ)"; break;
    case 7: suffix = " (Lumatic RJ cool)"; break;
    case 8: suffix = " (Lumatic RJscan)"; break;
    case 24: suffix = " (VXC410)"; break;
    default: break;
    }
    // The terminator is forced before strlen, in case the text fills the whole field. The append
    // is then limited to the room left, so a long text cuts the suffix short and does not overrun
    // the record.
    v.text[sizeof v.text - 1] = 0;
    const size_t used = std::strlen(v.text);
    std::strncat(v.text, suffix, sizeof v.text - 1 - used);
    *record = v;
    return UCX_OK;
}

int32_t Cam1394Basic::Dispose(void* value, uint32_t code) {
    // Depending on the code, value is either a pointer or a small number carried in the pointer.
    // The number is worked out here in advance and used just by the codes that expect one.
    const auto word = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
    // The codes that need no camera first.
    switch (code) {
    // Keeps the four low bits, which PlanEndOfAcquisition reads when an acquisition ends.
    case 1: endBehaviour_ = word & 0xF; return UCX_OK;
    case Code4('A', 'G', 'C', 'M'): return GetDefaultColorMatrix(static_cast<double*>(value));
    case Code4('C', 'F', 'G', '0'):
    case Code4('C', 'F', 'G', '1'): return UCX_OK;
    case Code4('D', 'L', 'A', 'Y'): previewDelayMs_ = uint32_t(word); return UCX_OK;
    case Code4('G', 'A', 'I', 'N'):
        if (!TraitsOf(int32_t(type_)).gainQuery) return UCX_ERR_PARAMETER;
        return GetGainIF()->GetGain(static_cast<double*>(value));
    case Code4('L', 'I', 'A', '2'):
    case Code4('L', 'I', 'A', '3'):
        if (!value) return UCX_ERR_PARAMETER;
        // Copies out four whole records, so value must have room for them. LIA2 reads the set that
        // LIA0 writes, and LIA3 the set that LIA1 writes.
        std::memcpy(value, modeAdjust_[code == Code4('L', 'I', 'A', '2') ? 0 : 4], 4 * sizeof modeAdjust_[0]);
        return UCX_OK;
    default: break;
    }
    const ControlCore* core = owner_ ? &owner_->Core() : nullptr;
    if (!core) return UCX_ERR_PARAMETER;
    switch (code) {
    case 0:
        // Just the two transfer modes 0 and 2 are passed on to the core.
        if (word != 0 && word != 2) return UCX_ERR_PARAMETER;
        return core->SetTransferMode(guidLo_, guidHi_, word) == 0 ? UCX_OK : UCX_ERR_PARAMETER;
    case Code4('B', 'R', 'D', 'R'): {
        int32_t v = word;
        return core->Dispatch(guidLo_, guidHi_, kDispatchBorder, static_cast<void*>(&v)) == 0 ? UCX_OK
                                                                                               : UCX_ERR_PARAMETER;
    }
    case Code4('I', 'R', 'E', 'C'):
        if (!value) return UCX_ERR_PARAMETER;
        core->Dispatch(guidLo_, guidHi_, kDispatchInfoRecord, value);
        return UCX_OK;
    case Code4('L', 'I', 'A', '0'):
    case Code4('L', 'I', 'A', '1'): {
        if (!value) return UCX_ERR_PARAMETER;
        const int set = code == Code4('L', 'I', 'A', '0') ? 0 : 4;
        const int32_t base = set == 0 ? kDispatchModeSetFirst : kDispatchModeSetSecond;
        // The set is kept here as well as sent, so that it can be read back without the camera.
        // The core gets it as four dispatches with consecutive codes.
        std::memcpy(modeAdjust_[set], value, 4 * sizeof modeAdjust_[0]);
        for (int i = 0; i < 4; ++i) core->Dispatch(guidLo_, guidHi_, base + i, static_cast<void*>(modeAdjust_[set + i]));
        return UCX_OK;
    }
    default: break;
    }
    const uint32_t digit = code & 0xFFu;
    // The last character is masked off to recognise the two families, and its digit selects the
    // dispatch code: SFS2 gives 56 + 2 = 58.
    if ((code & 0xFFFFFF00u) == (Code4('S', 'F', 'G', '0') & 0xFFFFFF00u) ||
        (code & 0xFFFFFF00u) == (Code4('S', 'F', 'S', '0') & 0xFFFFFF00u)) {
        if (digit < '0' || digit > '3') return UCX_ERR_PARAMETER;
        if (!value) return UCX_ERR_PARAMETER;
        const bool sfg = (code & 0xFFFFFF00u) == (Code4('S', 'F', 'G', '0') & 0xFFFFFF00u);
        const int32_t dispatch = (sfg ? kDispatchSfg : kDispatchSfs) + int32_t(digit - '0');
        auto* records = static_cast<uint8_t*>(value);
        // The value holds three records of 12 bytes each, 36 bytes in all, and they are sent one
        // after the other under the same code.
        for (int i = 0; i < 3; ++i) core->Dispatch(guidLo_, guidHi_, dispatch, records + 12 * i);
        return UCX_OK;
    }
    return UCX_ERR_PARAMETER;
}

// ---- delivery ----------------------------------------------------------------

void Cam1394Basic::CompleteImage(UcxImage& image, const DvcImage& delivered) const {
    image.bitmask = uint32_t(delivered.whiteLevel);
    // Depths up to 8 bits take one byte per pixel, anything deeper two.
    image.bytesperPixel = delivered.bitDepth < 9 ? 1 : 2;
    const uint32_t firstWord = uint32_t(delivered.exposureTicks);
    const uint32_t secondWord = uint32_t(delivered.fineExposure);
    if (ExtendedExposure() && firstWord != 0) {
        // Undoes the encoding of ComputeExposureWords: a first word of 5 becomes 4 lines, and the
        // second word is counted back from the last clock of the line. A first word of 0 has no
        // line to subtract, so both words are then passed on as they are.
        image.stdTicks = firstWord - 1;
        image.addTicks = kFineLastLineClock - secondWord;
    } else {
        image.stdTicks = firstWord;
        image.addTicks = secondWord;
    }
    image.orientation = delivered.format == DVC_FORMAT_DIB ? 2 : 1;
    const int32_t transfer = deliveryTransfer_.load();
    const int32_t mode = deliveryMode_.load();
    if (ExtendedExposure())
        image.exposuretime = TtToMicroSecondsByType(int32_t(type_), 1, image.stdTicks, image.addTicks, mode, transfer);
    else
        image.exposuretime = TicksToMicroSecondsByType(firstWord, int32_t(type_), mode, transfer);
    image.colorMask = summary_.ColorCode == 0 ? 0 : summary_.ColorMask;
    // Comes after the general rule and overrides it, since on this sensor the colour mask depends
    // on the mode.
    if (TraitsOf(int32_t(type_)).phaseSensor) image.colorMask = mode > 5 ? 2 : 3;
}

void Cam1394Basic::ClearMessages(bool endPosted) {
    TKCriticalSectionAutoBlock hold(&messageLock_);
    // With true the queue is emptied and end messages are refused as well, until the flag is
    // lowered again. With false the next run can post its own end.
    endPosted_ = endPosted;
    messages_.Clear();
}

void Cam1394Basic::DropMessage(int32_t code) {
    TKCriticalSectionAutoBlock hold(&messageLock_);
    int32_t position = 0;
    for (TKElement<UtMessage>* e = messages_.GetFirst(); e; e = e->GetNext(), ++position) {
        if (e->GetItem().code == code) {
            // Remove works by position, hence the counter. The return directly after it matters,
            // because the element just removed cannot be used to go on; later messages with the
            // same code stay.
            messages_.Remove(position);
            return;
        }
    }
}

void Cam1394Basic::Post(int32_t code, UcxImage* image) {
    {
        TKCriticalSectionAutoBlock hold(&messageLock_);
        if (code == kMsgEnd) {
            // One end message is let through per run, even when the core reports several failures
            // one after the other.
            if (endPosted_) return;
            endPosted_ = true;
        }
        messages_.Append(UtMessage{code, image});
    }
    // The worker is woken after the message is in the list, so that it finds it there. The code
    // alone goes to the worker; the image stays in messages_ until Deliver takes it.
    imageWorker_.Put(code);
}

// Calls the client directly on the core's reporting thread, so such a status can overtake images
// still waiting for the worker. Bit 0 of behavior_ decides between the empty image and null.
void Cam1394Basic::CallCompletionNow(int32_t status) {
    if (ucxCompletionProc proc = completion_.load())
        proc(status, (behavior_ & 1) ? &g_emptyImage : nullptr, user_.load());
}

void DVC_CALL Cam1394Basic::EventEntry(int32_t code, uintptr_t value, uintptr_t camera) {
    if (!camera) return;
    // The last value is the object pointer that StartAcquisition handed to the core, so the object
    // must exist as long as the core can report.
    reinterpret_cast<Cam1394Basic*>(camera)->OnEvent(code, reinterpret_cast<DvcImage*>(value));
}

void Cam1394Basic::OnEvent(int32_t code, DvcImage* image) {
    switch (code) {
    case DVC_REPORT_IMAGE_READY:
        if (image && !aborting_) {
            lastExposureTicks_ = uint32_t(image->exposureTicks);
            // Automatic exposure and focus look at the preview before the gamma mapping changes
            // its pixels, so the order of these calls affects what they measure.
            autoExposureF_->OnPreview(*image);
            focusF_->OnPreview(*image, aborting_);
            gammaF_->ApplyToPreview(*image, deliveryCode_.load());
            // Measured after the gamma mapping, on what the client sees.
            ApplyPendingWhiteBalance(*image);
            // The delay holds up the core's reporting call itself, and with it the next preview.
            if (previewDelayMs_) pfbase::Delay(previewDelayMs_);
        }
        return;
    case DVC_REPORT_FRAME_COMPLETE:
    case DVC_REPORT_SCAN_NORMALISED:
    case DVC_REPORT_IMAGE_DELIVERED: {
        if (!image) break;
        lastExposureTicks_ = uint32_t(image->exposureTicks);
        // The image is in: no further ticks reach the progress procedure.
        // Only the timer stops here; its counters belong to the client's
        // thread and are reset by the next start.
        timer_.Stop();
        running_ = false;
        if (aborting_) return;
        // An image that is not in the current lists is dropped, since there is no client record to
        // complete for it.
        const int index = buffers_.FindDelivered(*image);
        if (index < 0) return;
        if (scanRun_) GetScanIF()->OnScanImage(image);
        UcxImage& target = buffers_.at(index).image;
        CompleteImage(target, *image);
        // A single grab reports its full progress here, because the timer has been stopped and
        // sends no last step.
        if (state_ == AcquisitionState::kIdleOrSingle && progressProc_) progressProc_(100, 100, progressUser_);
        if (pendingCode_) {
            // Posted ahead of the image, so the worker applies a new exposure before it hands this
            // image to the client.
            Post(pendingCode_, nullptr);
            pendingCode_ = 0;
        }
        Post(code == DVC_REPORT_SCAN_NORMALISED ? kMsgImageTriggered : kMsgImage, &target);
        return;
    }
    case DVC_REPORT_CAMERA_3: CallCompletionNow(UCX_COMPLETION_CAMERA_3); return;
    case DVC_REPORT_BUFFER_NOT_FOUND:
    case DVC_REPORT_NO_USABLE_FRAME:
    case DVC_REPORT_RETRIGGER_FAILED:
    case DVC_REPORT_UNKNOWN_STATUS:
        running_ = false;
        Post(kMsgEnd, nullptr);
        return;
    case DVC_REPORT_FRAME_ARRIVED:
    case DVC_REPORT_FRAME_ARRIVED_ALT:
        // Frame arrivals are reported when the client's notify mask has the bit with the value 8.
        if (notifyBits_.load() & 8u) Post(kMsgNotify, nullptr);
        return;
    case DVC_REPORT_CAMERA_34:
        if (GetTriggerIF()->IsTriggerInActive()) CallCompletionNow(UCX_COMPLETION_TRIGGER_IN);
        return;
    case DVC_REPORT_CAMERA_38: CallCompletionNow(UCX_COMPLETION_CAMERA_38); return;
    case DVC_REPORT_CAMERA_47:
        if (TraitsOf(int32_t(type_)).phaseSensor) CallCompletionNow(UCX_COMPLETION_CAMERA_3);
        return;
    default: break;
    }
    // Unknown codes and image reports without an image end up here and are treated as a failed
    // acquisition.
    running_ = false;
    Post(kMsgEnd, nullptr);
}

int32_t Cam1394Basic::OnMessage(int32_t code) {
    MarkImageWorker();
    switch (code) {
    case kMsgImage: Deliver(UCX_COMPLETION_IMAGE); break;
    case kMsgEnd: EndOfAcquisition(UCX_COMPLETION_END); break;
    case kMsgEndOther: EndOfAcquisition(UCX_COMPLETION_END_OTHER); break;
    case kMsgImageTriggered: Deliver(UCX_COMPLETION_IMAGE_TRIGGERED); break;
    case kMsgNotify: Deliver(UCX_COMPLETION_FRAME_ARRIVED); break;
    case kMsgStatus5: Deliver(UCX_COMPLETION_CAMERA_38); break;
    case kMsgRemoved:
        // The entry is taken out of the list first. Deliver takes whatever is in front, so an
        // entry left behind would be handled as if it were the next image.
        DropMessage(kMsgRemoved);
        EndRemovedRun();
        break;
    case kMsgApplyOnline: {
        DropMessage(kMsgApplyOnline);
        TKCriticalSectionAutoBlock online(&onlineLock_);
        bool apply = false;
        DvcAcquisParams acq;
        DvcProcessParams process;
        {
            TKCriticalSectionAutoBlock hold(&exposureLock_);
            // The run may have ended, or the exposure time been withdrawn, since the message was
            // posted, so both are tested again under the lock.
            apply = exposure_.requestedMicroSeconds != kNoExposure &&
                    (state_ == AcquisitionState::kLive || state_ == AcquisitionState::kLiveTriggered);
            if (apply) {
                acq_.exposureTicks = int32_t(exposure_.CurrentTicks());
                acq_.fineExposure = 0;
                acq = acq_;
                process = process_;
            }
        }
        // Sent from a copy: the client may change the live record meanwhile.
        if (apply) owner_->Core().SetOnlineParameter(guidLo_, guidHi_, &acq, &process);
        break;
    }
    default: break;
    }
    return 0;
}

void Cam1394Basic::Deliver(int32_t status) {
    UcxImage* image = nullptr;
    {
        TKCriticalSectionAutoBlock hold(&messageLock_);
        // After an end or during an abort the image stays in the list and is not delivered;
        // statuses that need no image still reach the client.
        if (!endPosted_ && !aborting_) {
            TKElement<UtMessage>* first = messages_.GetFirst();
            // The list can be empty because an abort or a new start has cleared it since the
            // worker was woken.
            if (!first) return;
            image = first->GetItem().image;
            messages_.Remove(0);
        }
    }
    if (image) focusF_->Report();
    // Loaded once into a local, because an abort on another thread may clear the member between
    // the test and the call.
    const ucxCompletionProc proc = completion_.load();
    if (!proc) return;
    const uintptr_t user = user_.load();
    if (!UcxCompletionHasImage(status))
        proc(status, image ? image : ((behavior_ & 1) ? &g_emptyImage : nullptr), user);
    else if (image)
        proc(status, image, user);
}

EndPlan PlanEndOfAcquisition(int32_t b, bool live) {
    EndPlan plan{false, false, 0, false};
    if (live) {
        // A live run with the restart bit is aborted, restarted and reported once; without the bit
        // it is reported and aborted afterwards. The silent bit removes the report in both cases.
        plan.abortFirst = plan.restart = (b & kEndRestartLive) != 0;
        plan.reports = (b & kEndSilent) ? 0 : 1;
        plan.abortLast = !(b & kEndRestartLive);
        return plan;
    }
    // For a single acquisition no bits give one report, and the abort bit alone gives two. The
    // abort bit with the silent bit gives one, and with the quiet bit none.
    plan.abortFirst = (b & kEndAbortSingle) != 0;
    // With bit 0 alone the end is reported twice: once for the abort, once
    // for the end itself.
    if ((b & kEndAbortSingle) && !(b & kEndQuietAbort)) ++plan.reports;
    if (!(b & (kEndQuietAbort | kEndSilent))) ++plan.reports;
    return plan;
}

void Cam1394Basic::EndOfAcquisition(int32_t code) {
    // A restarted live run that fails again (its first frame bad as well)
    // is restarted again: taking it as a failed single acquisition would
    // leave the camera streaming into a run whose end flag holds back
    // every later image, without a word to the client. A live run loses
    // only its bad frames; it ends only when it cannot be started again.
    const bool live = IsLiveState(state_);
    const EndPlan plan = PlanEndOfAcquisition(endBehaviour_.load(), live);
    // The procedure of the acquisition that ended: an abort clears it.
    ucxCompletionProc proc = completion_.load();
    uintptr_t user = user_.load();
    if (plan.abortFirst) {
        // The raised flag keeps the abort's own failure reports from queueing a second end;
        // AbortAcquisition lowers it again when it is done.
        ClearMessages(true);
        AbortAcquisition();
        running_ = false;
    }
    int reports = plan.reports;
    // The abort has reset the state, so the stored parameters tell whether there is a live run to
    // start again.
    if (plan.restart && KindOfRunas(stored_.params.runas).live) {
        bool restarted = false;
        // A removed camera is not restarted and goes straight to the report below.
        if (!removed_) {
            pfbase::Delay(20);
            ClearMessages(false);
            restarted = Rearm() == UCX_OK;
        }
        if (restarted) {
            // A live run reports to the procedure of the restarted run.
            proc = completion_.load();
            user = user_.load();
        } else {
            // The run is over for good: its client hears of it even where
            // restarts are silent.
            reports = std::max(reports, 1);
        }
    }
    // The end is reported with a null image, so the client's procedure has to expect null for this
    // status.
    for (int i = 0; i < reports && proc; ++i) proc(code, nullptr, user);
    if (plan.abortLast) AbortAcquisition();
}

void Cam1394Basic::MarkRemoved() {
    CamBase::MarkRemoved();
    // The run is ended on the image worker and not here, so the thread that notices the removal
    // does not have to wait for the stop.
    Post(kMsgRemoved, nullptr);
}

void Cam1394Basic::EndRemovedRun() {
    TKCriticalSectionAutoBlock hold(&removalLock_);
    // The flag is tested under the lock, so the client hears of the removal once, even if two
    // threads arrive here.
    if (removalEnded_) return;
    removalEnded_ = true;
    // The procedure, the user value and the state are read before the abort, which clears the
    // procedure and resets the state. The client is called just when something was under way.
    const ucxCompletionProc proc = completion_.load();
    const uintptr_t user = user_.load();
    const bool underWay = state_ != AcquisitionState::kIdleOrSingle || running_ || scanRun_;
    AbortAcquisition();
    running_ = false;
    if (underWay && proc) proc(UCX_COMPLETION_END, (behavior_ & 1) ? &g_emptyImage : nullptr, user);
}

} // namespace ucx
