/*
 * Runs the multi-shot modes of a camera whose scanner puts each exposure at its own position. Grab
 * and Acquire hand one-shot modes to the base camera and pass the others to StartScan, which has
 * BuildScanRecords turn the mode, the position table, the equalizer values and the camera's
 * features into two records, parks the scanner and starts the control core with them. Open fills
 * the position table from the camera; while a grid's flag in it is 0, scans of that grid are
 * refused. Calibration builds the same records from a working copy of a table and corrects that
 * copy step by step. The records handed to the core point into members of the scanner and the
 * camera, so these must stay in place while a scan runs.
 */
#include "Cam1394Scan.h"

#include "AcquisitionModes.h"
#include "CamFeatures.h"
#include "CameraTypes.h"
#include "ControlCore.h"
#include "RecordBuilder.h"
#include "UcxImpl.h"
#include "base/Delay.h"
#include "devcore/DvcCalibration.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ucx {
namespace {

constexpr uint32_t kPositionTransfer = 96;
constexpr uint32_t kPositionBytes = 256;
constexpr int32_t kDispatchRunKind = 28;
constexpr int kFirstShotRow = 2;
constexpr uint8_t kScannerRead[2] = {0x17, 0x0C};
constexpr uint8_t kScannerMove = 0x05;
constexpr uint8_t kPark = 255;
constexpr size_t kCalibrationResultBytes = 856;
static_assert(sizeof(UcxScannerPositions) == kPositionBytes, "the position table is 256 bytes");

// Each grid takes one flag byte and then an x and a y byte per shot, so a block is 1 + 2 * shots
// long: 4 + 9 = 13, 13 + 19 = 32, 32 + 33 = 65, 65 + 51 = 116. No grid starts at byte 0, which
// lets 0 mean that the count has no table.
size_t TableOffset(uint32_t shots) {
    switch (shots) {
    case 4: return 4;
    case 9: return 13;
    case 16: return 32;
    case 25: return 65;
    case 36: return 116;
    default: return 0;
    }
}

// Bits 2 and 3 of the control register hold the scanner's power state: SetScannerPower writes 2
// there for on and 1 for off.
uint8_t ScannerField(uint8_t reg) { return uint8_t((reg >> 2) & 3u); }

// One image per shot with the DIB transfer: the control core develops only
// an assembled scan into a DIB, so such a scan is refused before the
// scanner or the camera is touched.
bool DibPerShot(const UcxAcquisParams& pars) {
    return pars.runas == UCX_RUNAS_SHOT_IMAGES && pars.ccdtransferCode == 219;
}

} // namespace

int32_t ScanTypeOfShots(uint32_t shots) {
    switch (shots) {
    case 4: return 1;
    case 9: return 2;
    case 16: return 3;
    case 36: return 4;
    default: return 0;
    }
}

const uint8_t* ScanTableOf(const UcxScannerPositions& table, uint32_t shots) {
    const size_t at = TableOffset(shots);
    return at ? reinterpret_cast<const uint8_t*>(&table) + at : nullptr;
}

void DefaultScannerPositions(UcxScannerPositions& table) {
    auto* bytes = reinterpret_cast<uint8_t*>(&table);
    for (int n = 2; n <= 6; ++n) {
        const uint32_t shots = uint32_t(n * n);
        uint8_t* t = bytes + TableOffset(shots);
        // BuildScanRecords copies this flag into scanOrder and refuses a grid whose flag is 0.
        t[0] = n == 5 ? 0 : 2;
        const double g = 128.0 / n;
        for (int e = 0; e < n * n; ++e) {
            // The grid is filled from its far end, so the first shot gets the highest coordinates.
            // For n = 2 the pitch is 64: entry 0 has f = 3 and becomes (200, 200), entry 3 has f =
            // 0 and becomes (136, 136).
            const int f = n * n - 1 - e;
            t[1 + 2 * e] = uint8_t(int(72 + (f % n + 1) * g));
            t[2 + 2 * e] = uint8_t(int(72 + (f / n + 1) * g));
        }
    }
}

// ---- Equalizer -------------------------------------------------------------

int32_t Cam1394Scan::Equalizer::SetEqualizer(const UcxEqualizer* record) {
    if (!record) return UCX_ERR_PARAMETER;
    enable_ = record->bEnable;
    limit_ = record->Limit;
    return UCX_OK;
}

int32_t Cam1394Scan::Equalizer::GetEqualizer(UcxEqualizer* record) {
    if (!record) return UCX_ERR_PARAMETER;
    record->bEnable = enable_;
    record->Limit = limit_;
    return UCX_OK;
}

// ---- Scanner ----------------------------------------------------------------

uint32_t Cam1394Scan::Scanner::ShotsOf(int32_t mode) const {
    // 0 stands for a mode without a record. Grab and Acquire refuse it, while GetAcquisitionInfo
    // leaves it to the base camera together with the one-shot modes.
    const UcxAcqProps* m = cam_.ModeRecord(mode);
    return m ? m->ShotType : 0;
}

// Reads into a local table and copies it out after success, so a failed read leaves the caller's
// positions as they were. It needs the camera marked as open, which is why Open sets that mark
// around its call.
int32_t Cam1394Scan::Scanner::ReadTable(UcxScannerPositions& table) {
    if (!cam_.opened_ || !cam_.owner_) return UCX_ERR_NO_CAMERA;
    uint32_t address[2] = {0, 0};
    UcxScannerPositions read{};
    if (cam_.owner_->Core().ReadDataFromCamera(cam_.guidLo_, cam_.guidHi_, kPositionBytes, &read, kPositionTransfer,
                                               0u, address, 3000u) != 0)
        return UCX_ERR_PARAMETER;
    table = read;
    return UCX_OK;
}

int32_t Cam1394Scan::Scanner::ReadPositions() {
    const int32_t r = ReadTable(table_);
    // The scanner is switched on even when the table could not be read; the result tells of the
    // read alone.
    SetScannerPower(true);
    return r;
}

// Drops the positions the client has set by reading the camera's own again. Unlike ReadPositions
// it leaves the scanner's power alone.
int32_t Cam1394Scan::Scanner::ResetScannerPositions() { return ReadTable(table_); }

// Reads the register first and writes when the power field differs. The byte written is 8 for on
// and 4 for off; false comes back when the register cannot be read.
bool Cam1394Scan::Scanner::SetScannerPower(bool on) {
    uint8_t reg = 0;
    if (!cam_.ReadControl(&reg)) return false;
    const uint8_t wanted = on ? 2 : 1;
    if (ScannerField(reg) == wanted) return true;
    return cam_.WriteControl(uint8_t(wanted << 2));
}

int32_t Cam1394Scan::Scanner::SetScannerPositions(const UcxScannerPositions* table) {
    if (!table) return UCX_ERR_PARAMETER;
    // The flags in the table are not looked at here: a grid with flag 0 is accepted now and
    // refused when a scan is built from it.
    table_ = *table;
    return UCX_OK;
}

int32_t Cam1394Scan::Scanner::GetScannerPositions(UcxScannerPositions* table) {
    if (!table) return UCX_ERR_PARAMETER;
    *table = table_;
    return UCX_OK;
}

int32_t Cam1394Scan::Scanner::Move(uint8_t x, uint8_t y) {
    uint8_t answer[128] = {};
    // The answer carries x in byte 4 and y in byte 6, the same places as in the move command
    // below. A scanner already there is not moved again; a failed query simply leads on to the
    // move.
    if (cam_.Command(kScannerRead, sizeof kScannerRead, answer) == 0 && answer[4] == x && answer[6] == y)
        return UCX_OK;
    const uint8_t move[8] = {kScannerRead[0], kScannerMove, 0, 0, x, 0, y, 0};
    uint8_t moved[128] = {};
    if (cam_.Command(move, sizeof move, moved) != 0) return 1;
    uint8_t reg = 0;
    // The move command has succeeded by now, so nothing from here on changes the result. A scanner
    // that is off, or whose register cannot be read, is switched on and given a delay.
    if (cam_.ReadControl(&reg) && ScannerField(reg) == 2) return UCX_OK;
    SetScannerPower(true);
    pfbase::Delay(100);
    return UCX_OK;
}

// Fills scan and process for one multi-shot mode, then asks the core for the resulting image
// layout, which stays in info_ for StartScan and ScanInfo. The flags switch off parts for callers
// that only ask or that arm the callbacks themselves. Even a mere query changes state: the feature
// rows, lists_ and perhaps the selected colour matrix. scan.lineSettings points into lists_, so a
// later build overwrites what an earlier record refers to.
int32_t Cam1394Scan::Scanner::BuildScanRecords(const UcxAcquisParams& pars, DvcScanParams& scan,
                                               DvcProcessParams& process, const UcxScannerPositions& table,
                                               uint32_t flags) {
    const uint32_t shots = ShotsOf(pars.mode);
    const int32_t type = ScanTypeOfShots(shots);
    // The checks come before any output or camera state is changed. A 25-shot mode ends here too,
    // since its scan type is 0 although the table has a block for it.
    if (shots <= 1 || type == 0 || !cam_.owner_ || DibPerShot(pars)) return UCX_ERR_PARAMETER;
    const Equalizer& eq = *cam_.equalizer_;
    scan = DvcScanParams{};
    scan.scanType = type;
    scan.lineSettingCount = int32_t(shots);
    scan.assemble = pars.runas != UCX_RUNAS_SHOT_IMAGES ? 1 : 0;
    scan.outputKind = pars.ccdtransferCode == 219 ? 1 : pars.ccdtransferCode;
    scan.normalise = eq.Enabled();
    scan.normaliseGain = eq.Limit();
    scan.scanOrder = 1;
    scan.secondKind = pars.ccdtransferCode > 0 ? 2 : 0;
    scan.scanFilterSet = 0;
    // The exposure words as a single acquisition's.
    DvcAcquisParams words{};
    // Without the computed exposure words the client's ticks are used as they stand and
    // fineExposure keeps its initial value.
    if (!(flags & kBuildNoExposure)) cam_.ComputeExposureWords(pars, words);
    else words.exposureTicks = int32_t(pars.stdTicks);
    scan.exposureTicks = words.exposureTicks;
    scan.fineExposure = words.fineExposure;

    CameraFeatureTable& rows = cam_.features_;
    if (!(flags & 16u)) {
        const uint8_t* t = ScanTableOf(table, shots);
        // The shots occupy the feature rows from row 2 on, so a 36-shot scan needs at least 38
        // rows.
        if (!t || t[0] == 0 || rows.rows() < kFirstShotRow + int(shots)) return UCX_ERR_PARAMETER;
        const int32_t* conditions = cam_.triggerF_->Conditions();
        for (uint32_t i = 0; i < shots; ++i) {
            const int row = kFirstShotRow + int(i);
            auto enable = [&](int index, int32_t value) {
                // An item the table does not have is skipped without an error.
                if (FeatureItem* it = rows.item(row, index)) {
                    it->maskB = 1;
                    it->param1 = value;
                }
            };
            // Packs a position with x in the low half and y in the high half. The first default
            // four-shot position (200, 200) becomes 0x00C800C8, and its successor (136, 200)
            // becomes 0x00C80088.
            const int32_t here = int32_t(t[1 + 2 * i]) | (int32_t(t[2 + 2 * i]) << 16);
            // The last shot has no successor and gets 0. Reading on would leave the grid: with
            // four shots t[9] is byte 13, the flag of the nine-shot block.
            const int32_t next = i + 1 < shots ? int32_t(t[3 + 2 * i]) | (int32_t(t[4 + 2 * i]) << 16) : 0;
            enable(1, valueA_);
            enable(2, here);
            enable(3, 0);
            enable(7, scan.exposureTicks);
            if (FeatureItem* it = rows.item(row, 10)) it->param1 = next;
            rows.ApplyTriggerOut(row, conditions);
            // The line list is taken after the row's items and trigger outputs are set. lists_ has
            // 36 entries, enough for the largest grid ScanTypeOfShots accepts.
            lists_[i] = rows.Descriptor(row).lines;
            lists_[i].count = 14;
        }
        scan.scanOrder = t[0];
        scan.lineSettings = lists_.data();
        rows.ApplyTriggerIn(kFirstShotRow, cam_.triggerF_->TriggerIn());
    }

    process = DvcProcessParams{};
    const int32_t g = cam_.GlobalMode(pars.mode);
    process.regionLeft = pars.rcsensorBounds[0];
    process.regionTop = pars.rcsensorBounds[1];
    // Right and bottom are exclusive bounds, so their distance from left and top is the size
    // without adding 1.
    process.regionWidth = pars.rcsensorBounds[2] - pars.rcsensorBounds[0];
    process.regionHeight = pars.rcsensorBounds[3] - pars.rcsensorBounds[1];
    process.outputBinning = g == 38 ? 2 : 1;
    double q[4];
    cam_.Quadruple(q);
    // Without white balance the raw factors are the neutral 1.0, while the camera's real factors
    // in q still go to the step list and the shading preparation.
    for (int i = 0; i < 4; ++i) process.rawFactors[i] = pars.bwhitebalance ? q[i] : 1.0;
    for (double& f : process.furtherFactors) f = 1.0;
    const DefectListRecord& defects = cam_.defects_;
    const bool listed = defects.lengthBytes != 0 && defects.words != nullptr;
    // The record borrows the camera's defect list, and below its shading record and matrix,
    // without copying them. They have to remain valid as long as the core uses the record.
    process.stepData[1] = listed ? const_cast<DefectListRecord*>(&defects) : nullptr;
    const bool references = pars.buseblackref != 0 || pars.busewhiteref != 0;
    process.stepData[0] = references && cam_.HasShadingSupport(pars.mode) ? &cam_.shadingF_->Record() : nullptr;
    // The low 16 bits count the matrices from 1: values 1 to 4 select matrix 0 to 3, while 0 gives
    // -1 and keeps the current selection, as does anything above 4.
    const int32_t wanted = (pars.correctColors & 0xFFFF) - 1;
    if (wanted >= 0 && wanted <= 3 && wanted != cam_.matrixF_->Index()) cam_.matrixF_->Select(wanted);
    const bool saturation = cam_.saturationF_->Active();
    const bool mono = TraitsOf(int32_t(cam_.type_)).monochromeSensor;
    // Saturation is applied through the matrix as well, so a colour camera needs one even with
    // colour correction off; the colour word below is then set to 1.
    process.stepData[3] = mono || (pars.correctColors == 0 && !saturation) ? nullptr : cam_.matrixF_->Current();
    const UcxAcqProps* m = cam_.ModeRecord(pars.mode);
    StepInputs in;
    in.type = int32_t(cam_.type_);
    in.globalMode = g;
    in.modeCode = type;
    in.choice = pars.ciCode;
    in.colourWord = mono ? 0 : (pars.correctColors == 0 && saturation ? 1 : pars.correctColors);
    in.whiteBalance = pars.bwhitebalance != 0;
    in.extraStep = pars.ccdtransferCode == 219;
    in.bitSelection = pars.bitSelection;
    // The step inputs are derived from the data pointers set above, so these must be decided
    // first. Otherwise the list could name a step without its data.
    in.black = process.stepData[0] != nullptr;
    in.defects = listed;
    in.matrix = process.stepData[3] != nullptr;
    in.modeBlackShading = m && m->BlackShadingSupport != 0;
    std::copy(q, q + 4, in.q);
    WriteStepList(in, process);

    info_ = DvcImageInfo{};
    // The core works out the image layout from both records, so they have to be complete at this
    // point, step list included.
    if (cam_.owner_->Core().GetCameraImageInfoScan(cam_.guidLo_, cam_.guidHi_, &scan, &process, &info_) != 0)
        return UCX_ERR_PARAMETER;
    cam_.shadingF_->PrepareShadingData(pars.buseblackref != 0, pars.busewhiteref != 0, pars.bwhitebalance != 0,
                                       scan.exposureTicks, type, pars.mode, (flags & kBuildShadingInfoOnly) != 0, q,
                                       process);
    // StartScan sets the keep flag and stores the callbacks itself once its buffers are ready, so
    // a start refused before that leaves the earlier callbacks in force.
    if (!(flags & kBuildKeepCompletion)) {
        cam_.completion_.store(pars.complProc);
        cam_.user_.store(pars.completionUser);
    }
    cam_.aborting_ = false;
    return UCX_OK;
}

void DVC_CALL Cam1394Scan::Scanner::ProgressRelay(int32_t step, int32_t steps, uintptr_t camera) {
    auto* cam = reinterpret_cast<Cam1394Scan*>(camera);
    if (!cam || !cam->progressProc_) return;
    // Four extra steps are added to the total, so the last reported step stays below 100: step 16
    // of 16 gives 1600 / 20 = 80. They also keep the divisor above 0 when the core reports no step
    // count.
    const int32_t total = steps <= 0 ? 4 : steps + 4;
    cam->progressProc_(step * 100 / total, 100, cam->progressUser_);
}

// Starts a scan into the client's images or, with a null list, into the camera's own buffers.
// Everything that can be refused from the parameters is settled before the earlier run is ended;
// the core is started last, when buffers, callbacks and state are in place.
int32_t Cam1394Scan::Scanner::StartScan(UcxAcquisParams* pars, UcxImage** list, uint32_t size) {
    if (!pars || !cam_.owner_) return UCX_ERR_PARAMETER;
    if (pars->runas != UCX_RUNAS_SINGLE && pars->runas != UCX_RUNAS_SHOT_IMAGES) return UCX_ERR_PARAMETER;
    if (DibPerShot(*pars)) return UCX_ERR_PARAMETER;
    const uint32_t shots = ShotsOf(pars->mode);
    const int images = pars->runas == UCX_RUNAS_SINGLE ? 1 : int(shots);
    SetScannerPower(true);
    DvcScanParams scan{};
    DvcProcessParams process{};
    if (BuildScanRecords(*pars, scan, process, table_, kBuildKeepCompletion) != UCX_OK) return UCX_ERR_PARAMETER;
    // Checked before the earlier run is ended, so a list that is too short does not stop it. An
    // assembled scan needs one image, a scan with an image per shot needs as many as there are
    // shots.
    if (list && size < uint32_t(images)) return UCX_ERR_PARAMETER;
    cam_.EndRunBeforeNewLists();
    cam_.ClearMessages(false);
    if (list) {
        // The plane size comes from info_, which the build above has just filled for this scan.
        const int32_t r = cam_.buffers_.Adopt(list, std::min(images, kMaxListImages), PlaneSize(info_));
        if (r != UCX_OK) return r;
    } else if (!cam_.buffers_.Allocate(images, info_)) {
        return UCX_ERR_PARAMETER;
    }
    // All the list's images are reset, not just those of this scan, so that no shot position of an
    // earlier scan remains in them.
    for (int i = 0; i < kMaxListImages; ++i) {
        UcxImage& image = cam_.buffers_.at(i).image;
        image.posX = image.posY = 0;
        image.reserved[0] = 0;
    }
    if (pars->runas == UCX_RUNAS_SHOT_IMAGES && (shots == 4 || shots == 9)) {
        const int k = shots == 4 ? 2 : 3;
        for (int i = 0; i < images; ++i) {
            // Positions are given out from the last image backwards, matching the default table,
            // whose first shot has the highest coordinates. With four shots image 3 gets (0, 0)
            // and image 0 gets (1, 1). Scans of 16 or 36 shots keep (0, 0) throughout.
            UcxImage& image = cam_.buffers_.at(images - 1 - i).image;
            image.posX = i % k;
            image.posY = i / k;
        }
    }
    cam_.dvcImages_.Prepare(cam_.buffers_, info_.bitDepth);
    cam_.completion_.store(pars->complProc);
    cam_.user_.store(pars->completionUser);
    cam_.SetProgressProc(pars->progressProc, pars->progressUser);
    cam_.gammaF_->UpdateCameraTables(pars->ccdtransferCode);
    // Kept so that the stored parameters can be put back if the core refuses the start.
    cam_.previous_ = cam_.stored_.params;
    cam_.stored_.params = *pars;
    const ControlCore& core = cam_.owner_->Core();
    const uint32_t type = cam_.type_;
    if (TraitsOf(int32_t(type)).runKinds) {
        int32_t zero = 0;
        core.Dispatch(cam_.guidLo_, cam_.guidHi_, kDispatchRunKind, static_cast<void*>(&zero));
        TKCriticalSectionAutoBlock hold(&cam_.exposureLock_);
        cam_.exposure_.triggerFlag = 0;
    }
    // The scan begins from the park position, the same one to which OnScanImage and OnScanEnd
    // return the scanner.
    Move(kPark, kPark);
    // The core is given the addresses of these members, because the local records end with this
    // call.
    scan_ = scan;
    process_ = process;
    cam_.deliveryMode_ = pars->mode;
    cam_.deliveryCode_ = pars->ccdtransferCode;
    // Set before the core starts: events arrive on its own thread and may come before the start
    // call has returned.
    cam_.scanRun_ = true;
    cam_.state_ = KindOfRunas(pars->runas).state;
    const int32_t r = core.StartImageAcquisitionScan(cam_.guidLo_, cam_.guidHi_, &scan_, &process_,
                                                     cam_.dvcImages_.From(0), images, &Cam1394Basic::EventEntry,
                                                     reinterpret_cast<uintptr_t>(&cam_), &Scanner::ProgressRelay,
                                                     reinterpret_cast<uintptr_t>(&cam_));
    if (r != 0) {
        cam_.stored_.params = cam_.previous_;
        cam_.scanRun_ = false;
        cam_.state_ = AcquisitionState::kIdleOrSingle;
        return UCX_ERR_PARAMETER;
    }
    cam_.started_ = true;
    return UCX_OK;
}

// Each step builds a scan from the working table, has the core measure it and writes the measured
// positions back, so the next step starts from them. It ends when both deviations are within the
// limits, when the callback returns non-zero or when the steps are used up. table_ is not changed:
// the result is in the client's set and takes effect through SetScannerPositions.
int32_t Cam1394Scan::Scanner::CalibrateScanner(UcxAcquisParams* pars, UcxScannerCalibSet* set,
                                               UcxScanCalibProc callback, uintptr_t user) {
    if (!pars || !set) return UCX_ERR_PARAMETER;
    try {
        if (calibration_.empty()) calibration_.assign(kPositionBytes, 0);
    } catch (const std::bad_alloc&) {
        return UCX_ERR_NO_MEMORY;
    }
    UcxScannerPositions table{};
    // Start choice 1 takes the camera's table, 2 takes the defaults with the client's positions in
    // the mode's grid, and any other value the plain defaults.
    if (set->startPositions == 1) {
        ReadTable(table);
    } else {
        DefaultScannerPositions(table);
        if (set->startPositions == 2) {
            const int32_t g = cam_.GlobalMode(pars->mode);
            uint32_t shots = 0;
            if (g == 21 || g == 34) shots = 4;
            else if (g == 22 || g == 35) shots = 9;
            else if (g == 36) shots = 16;
            else if (g == 37) shots = 36;
            if (shots) {
                uint8_t* t = reinterpret_cast<uint8_t*>(&table) + TableOffset(shots);
                t[0] = set->positionsValid;
                // The pairs lie behind the flag byte, two bytes to a shot: nine shots copy 18
                // bytes to bytes 14 to 31 of the table, ending just before the 16-shot block.
                std::memcpy(t + 1, set->positions, 2 * shots);
            }
        }
    }
    std::memcpy(calibration_.data(), &table, kPositionBytes);
    const uint32_t shots = ShotsOf(pars->mode);
    if (shots <= 1) return UCX_ERR_PARAMETER;
    if (!cam_.owner_) return UCX_ERR_NO_CAMERA;
    const ControlCore& core = cam_.owner_->Core();
    int32_t zero = 0;
    core.Dispatch(cam_.guidLo_, cam_.guidHi_, kDispatchRunKind, static_cast<void*>(&zero));
    alignas(double) uint8_t result[kCalibrationResultBytes];
    // Whether a step measured, and whether its deviations met the limits.
    bool measuredAny = false, withinLimits = false;
    for (int32_t step = 1; step <= set->steps; ++step) {
        DvcScanParams scan{};
        DvcProcessParams process{};
        UcxScannerPositions current;
        std::memcpy(&current, calibration_.data(), kPositionBytes);
        if (BuildScanRecords(*pars, scan, process, current, kBuildShadingInfoOnly) != UCX_OK) continue;
        Move(kPark, kPark);
        pfbase::Delay(200);
        cam_.aborting_ = false;
        const DefectListRecord& defects = cam_.defects_;
        int n = 0;
        // The measurement replaces the step list of the build with a short one closed by 0: 1, 5,
        // 0 with a defect list and 1, 0 without.
        process.steps[n++] = 1;
        if (defects.lengthBytes != 0 && defects.words) process.steps[n++] = 5;
        process.steps[n] = 0;
        // Replaces the exposure the build has computed. Cameras with line-period exposure are
        // further held between one tick and the ticks of 3,000,000 microseconds.
        uint32_t ticks = std::min(pars->stdTicks, cam_.maxTicks_[0]);
        if (TraitsOf(int32_t(cam_.type_)).exposure == ExposureUnit::kLinePeriod)
            ticks = std::min(std::max(ticks, 1u), uint32_t(cam_.MicroSecondsToTicks(3000000, pars->mode, 0)));
        scan.exposureTicks = int32_t(ticks);
        {
            TKCriticalSectionAutoBlock hold(&cam_.messageLock_);
            cam_.endPosted_ = false;
        }
        std::memset(result, 0, sizeof result);
        // A failed measurement ends the calibration at once; the set then still holds the
        // positions of the last step that succeeded.
        if (core.PiezoCalibrationStep(cam_.guidLo_, cam_.guidHi_, &scan, &process, result, nullptr,
                                      reinterpret_cast<uintptr_t>(&cam_)) != 0)
            return UCX_ERR_SCAN_CALIB_IMAGE;
        DvcPiezoStepResult measured;
        std::memcpy(&measured, result, sizeof measured);
        set->firstResult = measured.deviationX;
        set->secondResult = measured.deviationY;
        uint8_t* t = calibration_.data() + TableOffset(shots);
        for (uint32_t i = 0; i < shots && i < 36; ++i) {
            // A table entry is one byte, so the measured values are limited to its range: -3
            // becomes 0 and 260 becomes 255.
            const uint8_t x = uint8_t(std::clamp(measured.positionsX[i], 0, 255));
            const uint8_t y = uint8_t(std::clamp(measured.positionsY[i], 0, 255));
            set->positions[i] = UcxPositionPair{x, y};
            t[1 + 2 * i] = x;
            t[2 + 2 * i] = y;
        }
        measuredAny = true;
        withinLimits = set->firstLimit >= measured.deviationX && set->secondLimit >= measured.deviationY;
        // Called before the limits are acted on, so the client hears of the final step too.
        // Stopping here with a deviation above its limit still returns the calibration error.
        if (callback && callback(step, set->steps, measured.deviationX, measured.deviationY, user) != 0) break;
        if (withinLimits) break;
    }
    // A calibration that ends with its last deviations above the limits has
    // failed, however many steps it took: the positions in the set are not
    // the scanner's grid.
    return measuredAny && !withinLimits ? UCX_ERR_SCAN_CALIB_IMAGE : UCX_OK;
}

// ---- the camera --------------------------------------------------------------

Cam1394Scan::Cam1394Scan(uint32_t guidLo, uint32_t guidHi, int32_t variant, UcxImpl* owner)
    : Cam1394Basic(guidLo, guidHi, variant, owner),
      scanner_(std::make_unique<Scanner>(*this)),
      equalizer_(std::make_unique<Equalizer>()) {}

Cam1394Scan::~Cam1394Scan() {
    // Closed here, while the scanner still exists for the abort's park.
    if (opened_) Close();
}

int32_t Cam1394Scan::Dispose(void* value, uint32_t code) {
    constexpr uint32_t kCfg0 = 0x43464730u, kCfg1 = 0x43464731u;   // "CFG0", "CFG1"
    // The number travels in the pointer argument itself, which is not dereferenced here. The base
    // camera sees the code in either case and supplies the result.
    const auto word = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
    if (code == kCfg0) scanner_->SetValueA(word);
    if (code == kCfg1) scanner_->SetValueB(word);
    return Cam1394Basic::Dispose(value, code);
}

ScanIF* Cam1394Scan::GetScanIF() { return scanner_.get(); }
EqualizerIF* Cam1394Scan::GetEqualizerIF() { return equalizer_.get(); }

int32_t Cam1394Scan::Open() {
    const int32_t r = Cam1394Basic::Open();
    // The table is read before the open is marked done: read it as open.
    const uint8_t was = opened_;
    opened_ = 1;
    // The result of this read is not passed on. If it fails, the table stays as it was, all zeros
    // on a first open, and scans are refused until positions are set or read again.
    scanner_->ReadPositions();
    opened_ = was;
    return r;
}

// Answers for a multi-shot mode by building its records without starting anything. The flags leave
// the client's callbacks untouched, take the exposure ticks as given and ask for shading
// information only.
int32_t Cam1394Scan::GetAcquisitionInfo(const UcxAcquisParams* pars, UcxImageInfo* info) {
    if (!pars) return UCX_ERR_PARAMETER;
    const uint32_t shots = scanner_->ShotsOf(pars->mode);
    if (shots <= 1) return Cam1394Basic::GetAcquisitionInfo(pars, info);
    DvcScanParams scan{};
    DvcProcessParams process{};
    // This is the base camera's own image info, put back after the build; the answer is taken from
    // the scanner's separate record.
    const DvcImageInfo saved = info_;
    if (scanner_->BuildScanRecords(*pars, scan, process, scanner_->Table(),
                                   kBuildKeepCompletion | kBuildNoExposure | kBuildShadingInfoOnly) != UCX_OK)
        return UCX_ERR_PARAMETER;
    info_ = saved;
    if (!info) return UCX_ERR_PARAMETER;
    const DvcImageInfo& answer = scanner_->ScanInfo();
    *info = InfoOf(answer);
    return UCX_OK;
}

int32_t Cam1394Scan::Grab(UcxAcquisParams* pars, UcxImage* image) {
    if (!pars) return UCX_ERR_PARAMETER;
    const uint32_t shots = scanner_->ShotsOf(pars->mode);
    if (shots == 0) return UCX_ERR_PARAMETER;
    if (shots == 1) {
        // An earlier scan has left this mark set, and a single shot must not run under it.
        scanRun_ = false;
        return Cam1394Basic::Grab(pars, image);
    }
    return scanner_->StartScan(pars, nullptr, 0);
}

int32_t Cam1394Scan::Acquire(UcxAcquisParams* pars, UcxImage** list, uint32_t size) {
    if (!pars) return UCX_ERR_PARAMETER;
    const uint32_t shots = scanner_->ShotsOf(pars->mode);
    if (shots == 0) return UCX_ERR_PARAMETER;
    if (shots == 1) {
        scanRun_ = false;
        return Cam1394Basic::Acquire(pars, list, size);
    }
    // Differs from Grab in handing the client's images on, so the scan delivers into them instead
    // of into the camera's own buffers.
    return scanner_->StartScan(pars, list, size);
}

// Returns null both for a code it does not handle and when memory runs out; otherwise the caller
// owns the camera.
std::unique_ptr<CameraObject> MakeCameraObject(UcxImpl* owner, uint64_t guid, int32_t code) {
    if (code != kCodeBrandCamera) return nullptr;
    try {
        // The brand's camera shifts its sensor: the scanning camera object.
        return std::make_unique<Cam1394Scan>(GuidLo(guid), GuidHi(guid), code, owner);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace ucx
