/*
 * Implements most of the hardware object's entry points: construction and shutdown, capability
 * lookup, exposure, mode records and image buffers. The set-up in Resolutions asks the camera
 * about its modes through a small adapter and hangs the resulting records on the format
 * capabilities; the mode getters later read the current record back from there, and buffer sizes,
 * exposure scaling and pixel sizes follow from it. Exposure runs both ways: host values go to the
 * camera, while camera reports come back under the live image lock and may be held until a host
 * change ends. Live image and histogram calls only pass through to the live part.
 */
#include "hardware/Hardware.h"

#include "model/DefaultDefinitions.h"
#include "model/ModeDefinitions.h"

#include "common/Dib.h"
#include "common/ModuleVersion.h"
#include "common/Registry.h"
#include "common/TwainSourceDD.h"

#include "classlib/App.h"
#include "classlib/Exception.h"

#include "base/Delay.h"
#include "base/Module.h"
#include "base/Path.h"
#include "twain/Constants.h"

#include "base/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// ReadCameraParams and the destructor share these registry names, so a value saved by one object
// is found by the next; changing a name abandons what users have stored.
constexpr const char* kCameraParams = "Camera params";
constexpr const char* kQvoraValue = "Qvora value";
constexpr const char* kScanSharpening = "Scan sharpening value";
// The constructor puts this in each camera type slot, so a slot that has not been filled is not
// taken for a camera of type 0.
constexpr int kUnknownCameraType = 20;

// Bounds both stored camera parameters, whatever the registry holds: 7 becomes 4 and -2 becomes 0.
int Clamp04(int value) { return std::clamp(value, 0, 4); }

// Replaces each occurrence from left to right; from must not be empty, because an empty pattern
// matches everywhere and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // pattern is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Whole microseconds of an exposure, within what the camera API takes: a
// value that is not a number or below 0 is 0, one above the range its top.
uint32_t ExposureMicroseconds(double us) {
    // Written as a negated comparison because a value that is not a number fails every ordering
    // test, so it ends here together with zero and negative values.
    if (!(us > 0)) return 0;
    // Must come before the cast: converting a double beyond the range of uint32_t is undefined in
    // C++.
    if (us >= 4294967295.0) return UINT32_MAX;
    return uint32_t(std::trunc(us));
}

// The acquisition-mode record m of a summary when it carries the id m.
const UcxAcqProps* ModeRecord(const UcxCameraTypeSummary& summary, int modeId) {
    // The id doubles as the index into the record array, so it is bounded first. A record whose
    // own id differs counts as absent, and the callers fall back to built-in names or to 1.0.
    if (modeId < 0 || modeId >= UCX_MAX_ACQ_MODES) return nullptr;
    const UcxAcqProps& props = summary.AcqProps[modeId];
    return props.AcqModeId == modeId ? &props : nullptr;
}

// What the format set-up asks of the camera, answered by the hardware
// object: the live parameter record serves as the scratch record of the
// mode queries, so after the set-up it holds the whole sensor as region.
class HardwareModeCamera : public ModeCamera {
public:
    explicit HardwareModeCamera(CHardware& hardware) : m_hw(hardware) {
        // The set-up code calls the camera only through these five function objects. They hold a
        // pointer to this adapter, so they are usable only as long as it lives; Resolutions and
        // UpdateModeNames keep it on their stack for the length of one call.
        queryMode = [this](int32_t mode, ModeImage* image) { return QueryMode(mode, image); };
        defaultName = [this](int32_t mode) { return m_hw.GetModeName(mode); };
        shotCount = [this](int32_t mode) { return m_hw.GetModeValueA(mode); };
        exposureFactor = [this](int32_t mode) { return m_hw.GetModeValueB(mode); };
        takeAsFullFrame = [this](int32_t mode) { m_hw.SetLiveFormatFF(mode); };
    }
    // A copy would carry function objects that still point at the original adapter, so copying is
    // ruled out.
    HardwareModeCamera(const HardwareModeCamera&) = delete;
    HardwareModeCamera& operator=(const HardwareModeCamera&) = delete;
    // ucxGetCameraInfo of the current camera; on success the live
    // acquisition parameter record gets the whole sensor as its region and
    // serves the mode queries. false when it fails: no mode is offered.
    bool PrepareModeQueries() {
        UcxCameraInfo info{};
        if (camapi::ucxGetCameraInfo(m_hw.GuidLo(), m_hw.GuidHi(), &info) != UCX_OK) return false;
        // The sensor size is stored in the records as well, because ApplyModeToCaps later derives
        // the pixel size of a mode from it.
        m_hw.Records().m_nSensorWidth = info.SensorX;
        m_hw.Records().m_nSensorHeight = info.SensorY;
        // The region is left, top, right, bottom with the far edges exclusive: a sensor of 4000 by
        // 3000 gives 0, 0, 4000, 3000.
        int32_t* bounds = m_hw.Live().LiveState().m_liveParams.rcsensorBounds;
        bounds[0] = 0;
        bounds[1] = 0;
        bounds[2] = int32_t(info.SensorX);
        bounds[3] = int32_t(info.SensorY);
        return true;
    }
    bool QueryMode(int32_t mode, ModeImage* image) {
        CLiveState& live = m_hw.Live().LiveState();
        // The mode goes into the shared live record before the support check, so it stays there
        // even when the query answers false. Code that uses the live parameters after a set-up
        // must put its own mode in first.
        live.m_liveParams.mode = mode;
        if (camapi::ucxIsAcquisitionModeSupported(m_hw.GuidLo(), m_hw.GuidHi(), mode) == 0) return false;
        if (camapi::ucxGetAcquisitionInfo(m_hw.GuidLo(), m_hw.GuidHi(), &live.m_liveParams, &live.m_liveInfo) != 0)
            return false;
        const UcxImageInfo& info = live.m_liveInfo;
        *image = ModeImage{info.DimX, info.DimY, info.BitDeepth, info.Channels, info.PlaneBytes};
        return true;
    }

private:
    CHardware& m_hw;
};

// The record hung on the first current item of a format capability.
CMode* CurrentModeOf(CTWAINCap* cap) {
    // Gives null for a missing capability, for one without a current item and for an item without
    // a record, so callers test one pointer. The record is borrowed from the item and must not be
    // deleted by the caller.
    if (!cap) return nullptr;
    CCapItem* item = nullptr;
    if (!cap->FindItem(CAPITEM_CURRENT, &item, nullptr) || !item) return nullptr;
    return static_cast<CMode*>(item->GetUserData());
}

// Passes the address of this very function, so the path found is that of the module containing
// this code and not that of the application that loaded it. The result is empty when the lookup
// fails.
std::string ThisModuleFolder() {
    std::string path;
    if (!pfbase::ModulePathOf(reinterpret_cast<const void*>(&ThisModuleFolder), &path)) return std::string();
    return pfbase::DirName(path);
}

} // namespace

// Brings the records to a state without a camera: zero identifiers, unknown types and room for
// every summary slot. No camera is opened here. The zero identifiers matter at the end too, since
// the destructor skips its camera calls when both halves are 0.
CHardware::CHardware(CTWAINSource* source) : m_pSource(source) {
    m_moduleFolder = ThisModuleFolder();
    m_summaries.resize(kHardwareCameraSlots);
    HardwareCameraList& list = CameraList();
    for (int i = 0; i < 4; ++i) {
        list.guids[i] = 0;
        m_types[i] = kUnknownCameraType;
    }
    ReadCameraParams();
}

void CHardware::EndLiveRestarts() { m_live.BeginDestruction(); }

CHardware::~CHardware() {
    EndLiveRestarts();
    // Live acquisition stops first: after it the camera API delivers no live
    // frame with this object.
    try {
        // Wrapped because an exception that leaves a destructor ends the process; a failed stop
        // must not keep the remaining steps from running.
        SetLiveMode(false);
    } catch (...) {
    }
    m_pSupportedCaps.reset();
    // Both halves are taken once, so cooling, abort and close all address the same camera.
    const uint32_t lo = GuidLo();
    const uint32_t hi = GuidHi();
    // Cooling is switched off while the camera is still open, thus ahead of the close below, and
    // only if initialisation was completed and a camera is known.
    if (HardwareInitialised() && (lo || hi)) camapi::ucxActivatePeltier(lo, hi, 0);
    m_capture.CaptureState().m_hImageReady.reset();
    if (lo || hi) {
        // Aborting and closing end every run and every exposure report the
        // camera API holds with this object; a callback that is running is
        // waited for by the camera API, so neither is done under a lock the
        // callbacks take.
        camapi::ucxAbortAcquisition(lo, hi);
        {
            pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
            m_live.ForgetLiveFrame();
        }
        if (camapi::ucxIsOpen(lo, hi)) {
            // Its answer changes nothing: the object goes either way.
            (void)camapi::ucxCloseCamera(lo, hi);
        }
    }
    try {
        // Saves the two settings under the current user for the next object's ReadCameraParams. A
        // registry failure is swallowed for the same reason as above: nothing may escape from
        // here.
        CRegistry registry;
        registry.SetKeyName(kTwainSourceSettingsKey);
        registry.WriteInt(kCameraParams, kQvoraValue, m_nQvoraValue, nullptr, pfreg::Root::CurrentUser);
        registry.WriteInt(kCameraParams, kScanSharpening, m_nScanSharpening, nullptr, pfreg::Root::CurrentUser);
    } catch (...) {
    }
    // The mode records go with the modes' owner; m_caps deletes its
    // capabilities as it goes.
}

// ---------------------------------------------------------------------------
// Identity and version texts.

int CHardware::GetCameraTypeName(std::string* text) { return m_facts.TypeName(text); }

std::string CHardware::GetCameraId() { return m_facts.Id(); }

// The id text separates its fields with tabs; for display each tab becomes a comma and a blank.
std::string CHardware::GetCameraIdText() { return ReplaceAll(GetCameraId(), "\t", ", "); }

std::string CHardware::GetCameraFileTag() { return m_facts.FileTag(); }

std::string CHardware::GetApiErrorText(const std::string& function, int code) { return ApiErrorText(function, code); }

// Logs the shortage and reports it to the application through CAP_ERROR_INFO: 300 for a capture,
// 301 otherwise. Without a source only the log entry is made.
void CHardware::ShowMemoryError(bool capture) {
    const std::string text = "CHardware::ShowMemoryError() -> Not enough memory";
    KbModuleLog().write(1, text, "Hardware", __LINE__);
    if (m_pSource) m_pSource->SetCapValue(CAP_ERROR_INFO, capture ? 300 : 301, CAPITEM_CURRENT, false);
}

std::string CHardware::GetFirmwareText() {
    std::string label;
    AfxLoadString(2623, &label);
    return label + " " + FirmwareText(m_nCamera);
}

std::string GetCameraLibVersionText() {
    // One shared text that every call overwrites; its contents are copied
    // out before the lock goes.
    static pfbase::CriticalSection lock;
    static char text[32];
    pfbase::CriticalSection::Guard guard(lock);
    VersionRecord version{};
    camapi::ucxGetVersion(0, &version);
    std::snprintf(text, sizeof text, "%d.%d", version.major, version.minor);
    return std::string("UcxVCam Lib ") + text;
}

// These ids are the 3x3 and 5x5 colour binning entries of the name table in GetModeName; the two
// places have to stay in step.
bool IsBinningMode(int modeId) { return modeId == 5 || modeId == 6; }

// ---------------------------------------------------------------------------
// Modes.

std::string CHardware::GetModeName(int modeId) {
    // The name reported by the camera goes first. Its length is bounded by the field, since a name
    // that fills the whole field carries no terminator.
    if (const UcxAcqProps* props = ModeRecord(Summary(), modeId))
        return std::string(props->AcqModeName, strnlen(props->AcqModeName, sizeof props->AcqModeName));
    // Fallback names, indexed by mode id, so the order is fixed: id 7 gives "4 Shot" and id 10 "36
    // Shot". A new entry also needs the upper bound in the return below raised.
    static const char* const kNames[] = {"Raw data image", "Full Frame - 1 Shot", "Low res. - 1 Shot",
                                         "Subsample",      "Progressive VGA",     "3x3 Color Binning",
                                         "5x5 Color Binning", "4 Shot",           "9 Shot",
                                         "16 Shot",        "36 Shot"};
    return modeId >= 0 && modeId <= 10 ? kNames[modeId] : "unknown";
}

// The set-up takes this as the mode's shot count. Without a matching record the answer is 1.0, a
// neutral single shot.
double CHardware::GetModeValueA(int modeId) {
    const UcxAcqProps* props = ModeRecord(Summary(), modeId);
    return props ? double(props->ShotType) : 1.0;   // byte 40 of the record
}

// The set-up takes this as the mode's exposure factor; 1.0 without a matching record leaves
// exposure times unscaled.
double CHardware::GetModeValueB(int modeId) {
    const UcxAcqProps* props = ModeRecord(Summary(), modeId);
    return props ? double(props->BinningFactor) : 1.0;   // byte 80
}

// ---------------------------------------------------------------------------
// Capabilities.

CTWAINCap* CHardware::GetCap(uint32_t id) {
    // Every id but CAP_SUPPORTEDCAPS is a plain lookup. That list is built afresh on each request
    // from the capabilities present at that moment, so a pointer from an earlier request dies with
    // the next one and must not be kept.
    if (id != CAP_SUPPORTEDCAPS) return m_caps.Find(id);
    m_pSupportedCaps.reset();
    std::unique_ptr<CTWAINCap> caps(
        CTWAINCap::CreateArray(CAP_SUPPORTEDCAPS, TWTY_UINT16, 0, m_pSource, false, CAPACCESS_READONLY));
    // Notification is off while the list is filled, so the entries do not each set off a reaction
    // to a half-built list.
    caps->SetNotify(false);
    for (int i = 0; i < m_caps.GetSize(); ++i)
        caps->SetValue(m_caps.GetAt(i)->GetId(), CAPITEM_VALUE | CAPITEM_CURRENT | CAPITEM_DEFAULT, true, nullptr,
                       false);
    caps->SetNotify(true);
    m_pSupportedCaps = std::move(caps);
    return m_pSupportedCaps.get();
}

void CHardware::RemoveCap(uint32_t id) {
    CTWAINCap* cap = m_caps.Find(id);
    if (!cap) return;
    m_caps.Remove(cap);
    // Ownership passes from the array to this pointer: outside a reaction the capability is
    // deleted on return, inside one it moves to the retired list.
    std::unique_ptr<CTWAINCap> owned(cap);
    // Nobody finds it any more; whoever is being told of a change to it
    // still reads it until the notification has unwound.
    if (m_reactionDepth > 0) {
        std::lock_guard<std::mutex> guard(m_retiredLock);
        m_retiredCaps.push_back(std::move(owned));
    }
}

void CHardware::ReleaseRetiredCaps() {
    // Declared outside the locked block on purpose: the swap happens under the lock, while the
    // capabilities are destroyed after it has been let go. While a reaction is still running the
    // swap is skipped and they stay retired.
    std::vector<std::unique_ptr<CTWAINCap>> released;
    {
        std::lock_guard<std::mutex> guard(m_retiredLock);
        if (m_reactionDepth == 0) released.swap(m_retiredCaps);
    }
}

void CHardware::ReloadLabels(uint32_t languageOffset) {
    for (int i = 0; i < m_caps.GetSize(); ++i) m_caps.GetAt(i)->ReloadLabel(languageOffset);
}

void CHardware::SetLiveFormatFF(double value) {
    // The capability is created on first use, with the value as current and default; later calls
    // change the current value only, so the default stays that of the first call.
    if (CTWAINCap* cap = m_caps.Find(ICAP_LIVE_FORMAT_FF_ID)) {
        cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, false);
        return;
    }
    std::unique_ptr<CTWAINCap> cap(
        CTWAINCap::CreateOneValue(ICAP_LIVE_FORMAT_FF_ID, TWTY_UINT16, 2093, m_pSource, false, CAPACCESS_READONLY));
    cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
    // From here the array owns the capability and deletes it; the unique pointer covers only the
    // stretch in which setting the value might throw.
    m_caps.Add(cap.release());
}

// Maps the capability's value to a preset number: 0 gives 0, 1 gives 4, 2800 gives 2, 3200 gives 1
// and everything else 3, so 5000 gives 3. A missing capability counts as 0.
int CHardware::GetColorMatrixPreset() {
    CTWAINCap* cap = m_caps.Find(ICAP_USE_COLOR_MATRIX);
    const double value = cap ? cap->GetCurrentValue() : 0.0;
    if (value == 0) return 0;
    if (value == 1) return 4;
    if (value == 2800) return 2;
    if (value == 3200) return 1;
    return 3;
}

namespace {

// Mode records keep their numbers as doubles; fractions are cut off, not rounded, so a width of
// 1300.9 becomes 1300.
CHardware::ImageFormat FormatOf(const CMode& mode) {
    CHardware::ImageFormat format;
    format.size = pfui::SIZE{int32_t(std::trunc(mode.m_Width)), int32_t(std::trunc(mode.m_Height))};
    format.channels = int(mode.m_Channels);
    format.bits = int(mode.m_Bits);
    format.bytes = int(mode.m_BytesPerSample);
    return format;
}

} // namespace

CHardware::ImageFormat CHardware::GetLiveFormat() {
    const CMode* mode = GetLiveMode();
    return mode ? FormatOf(*mode) : ImageFormat{};
}

CHardware::ImageFormat CHardware::GetCaptureFormat() {
    if (const CMode* mode = GetCaptureMode()) return FormatOf(*mode);
    ImageFormat format;   // no capture mode: no image, whatever the defaults
    format.size = pfui::SIZE{0, 0};
    return format;
}

void CHardware::SetQuiet(uint32_t id, double value) {
    if (CTWAINCap* cap = FindCap(id)) cap->SetCurrentQuietly(value);
}

// ---------------------------------------------------------------------------
// Exposure.

void CHardware::SetExposureUs(uint32_t us) {
    {
        // The host's value wins over a report the change held back: that
        // report told of the exposure before this one.
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        m_exposureReports.HostSent();
    }
    // An unchanged value costs no camera call. The comparison is with the last exposure the camera
    // accepted, because the member is set only after a successful call.
    if (us == m_nExposureUs) return;
    // The camera API answers a result code: a refused exposure leaves the
    // camera with the one it had, which stays the one shown.
    const int32_t result = camapi::ucxSetExposureTime(GuidLo(), GuidHi(), us);
    if (result != UCX_OK) return;
    m_nExposureUs = us;
    m_live.ExposureSent(us);
}

void CHardware::ReadExposure() {
    // The camera is asked outside the image lock: no camera API call waits
    // for a thread that waits for this lock.
    TakeExposure(uint32_t(camapi::ucxGetExposureTime(GuidLo(), GuidHi())));
}

void CHardware::TakeExposure(uint32_t us) {
    // The exposure reports call this on the camera API's report thread
    // while the live window reads the exposure: both under the image lock.
    pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
    // The raw report is recorded even when the capability may not be written yet. The capability
    // counts in seconds, so 12500 microseconds become 0.0125.
    m_nCameraExposure = us;
    if (m_exposureReports.Report(us)) SetQuiet(ICAP_EXPOSURETIME, us / 1e6);
}

void CHardware::BeginHostChange() {
    pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
    m_exposureReports.BeginHostChange();
}

void CHardware::EndHostChange() {
    pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
    uint32_t us = 0;
    // Only a report that was held during the change and not overtaken by an exposure from the host
    // is written now.
    if (m_exposureReports.EndHostChange(&us)) SetQuiet(ICAP_EXPOSURETIME, us / 1e6);
}

double CHardware::GetExposureSeconds() {
    pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
    uint32_t us = 0;
    // A held report is newer than the capability, which gets it only when the host's change ends,
    // so it is the one to show.
    if (m_exposureReports.Held(&us)) return us / 1e6;
    return GetCapNumber(ICAP_EXPOSURETIME);
}

void CHardware::SetExposureSeconds(double seconds) {
    // Without sensitivity binning the seconds go out unscaled: 0.01 becomes 10000 microseconds.
    // With it, a live mode whose exposure factor is 4 turns the same 0.01 into 40000.
    CTWAINCap* binning = FindCap(ICAP_SENSITIVITY_BINNING);
    if (!binning || binning->GetCurrentValue() == 0) {
        SetExposureUs(ExposureMicroseconds(seconds * 1e6));
        return;
    }
    // Binned sensitivity scales by the live mode's exposure factor; without
    // a live mode nothing is sent.
    if (const CMode* mode = GetLiveMode())
        SetExposureUs(ExposureMicroseconds(mode->m_ExposureFactor * seconds * 1e6));
}

void CHardware::OnExposureTime(CTWAINCap* cap) {
    if (!cap) return;
    const double seconds = cap->GetCurrentValue();
    SetExposureSeconds(seconds);
    // The fine exposure follows without notification; a notified change could come back through
    // OnFineExposure and send the exposure a second time.
    SetQuiet(ICAP_FINE_EXPOSURE_VALUE, seconds);
}

void CHardware::OnFineExposure(CTWAINCap* cap) {
    if (cap) SetExposureSeconds(cap->GetCurrentValue());
}

// ---------------------------------------------------------------------------
// Settings.

double CHardware::GetCapNumber(uint32_t id, double defaultValue) {
    CTWAINCap* cap = FindCap(id);
    return cap ? cap->GetCurrentValue() : defaultValue;
}

bool CHardware::SetCapNumber(uint32_t id, double value) {
    CTWAINCap* cap = FindCap(id);
    // Anything but an outright failure counts as success, so a result that reports an adjusted
    // value is true as well. A capability that cannot be found gives false.
    return cap && cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, true) != TWRC_FAILURE;
}

// The hardware's own capabilities win over the source's with the same id. CAP_SUPPORTEDCAPS is not
// passed on to the source, and the result is null when neither side has the id, so callers test
// it.
CTWAINCap* CHardware::FindCap(uint32_t id) {
    if (CTWAINCap* cap = m_caps.Find(id)) return cap;
    return m_pSource && id != CAP_SUPPORTEDCAPS ? m_pSource->GetCap(id) : nullptr;
}

void CHardware::SetLanguageFromRegistry() {
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    const int32_t language = registry.GetInt("Language", "LanguageId", -1);
    if (language == -1 || language == -2) return;
    if (CTWAINCap* cap = FindCap(CAP_LANGUAGE)) cap->SetCurrentIndex(cap->GetCurrentIndex(), CAPITEM_CURRENT);
}

// The current factors are saved before they are set to 1.0 below; the other order would save the
// neutral values and lose the user's balance. A channel without a capability is saved as 1.0.
void CHardware::ResetWhiteBalance() {
    const uint32_t ids[3] = {ICAP_WHITE_BAL_RED, ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE};
    for (int i = 0; i < 3; ++i) {
        CTWAINCap* cap = FindCap(ids[i]);
        m_colour.SavedWhiteBalance()[i] = cap ? cap->GetCurrentValue() : 1.0;
    }
    if (CTWAINCap* name = FindCap(ICAP_WHITE_BALANCE)) {
        std::string temporary;
        if (!AfxLoadString(1400, &temporary)) temporary = "(Temporary)";
        name->SetString(temporary, CAPITEM_CURRENT, false, nullptr, false);
    }
    for (uint32_t id : ids) SetQuiet(id, 1.0);
    for (uint32_t id : {uint32_t(ICAP_COLOR_CORR_HUE), uint32_t(ICAP_COLOR_CORR_SAT)})
        if (CTWAINCap* cap = FindCap(id)) cap->SetValue(0, CAPITEM_CURRENT, false, nullptr, false);
    // Saturation returns to the loaded default parameter, not to zero as hue and the saturation
    // correction do.
    if (CTWAINCap* cap = FindCap(ICAP_COLOR_SATURATION)) cap->SetValue(m_defaults[5], CAPITEM_CURRENT, false, nullptr, false);
}

// ---------------------------------------------------------------------------
// Images, histograms and buffers.

void CHardware::LockImage(bool lock) { m_live.HoldImage(lock); }

uint32_t CHardware::GetImageNumber() { return m_live.FrameNumber(); }

void CHardware::GetHistogram(uint32_t* buffer) { m_live.CopyHistograms(buffer); }

bool CHardware::CopyLiveFrame(std::vector<uint8_t>* out, int* width, int* height, int* rowBytes) {
    return m_live.CopyNewestFrame(out, width, height, rowBytes);
}

void CHardware::SetLiveMode(bool on) { m_live.Switch(on); }

pfbase::GlobalHandle CHardware::GetLiveImage(TW_IMAGEINFO* info) { return m_live.DisplayImage(info); }

void CHardware::ApplyAutomaticLevels() { m_live.FollowLevels(); }




uint8_t* CHardware::AllocateLiveBuffer(pfbase::GlobalHandle* block) {
    return AllocateLiveBufferFor(GetLiveFormat(), block);
}

uint8_t* CHardware::AllocateLiveBufferFor(const ImageFormat& format, pfbase::GlobalHandle* block) {
    // The bitmap is a plain 8-bit container in which each channel sample takes one pixel: 640 by
    // 480 with 3 channels is allocated as 1920 by 480.
    const pfui::SIZE size{format.size.cx * format.channels, format.size.cy};
    pfbase::GlobalHandle h = AllocateDIB(size, 8, 0);
    if (!h) AfxThrowMemoryException();
    SetDIBGrayPalette(h);
    *block = h;
    // The block is still locked on return, because the pixel pointer is valid only while the lock
    // is held.
    return DIBBitsPointer(static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(h)));
}

uint8_t* CHardware::AllocateCaptureBuffer(pfbase::GlobalHandle* block) {
    return AllocateCaptureBufferFor(GetCaptureFormat(), block);
}

uint8_t* CHardware::AllocateCaptureBufferFor(const ImageFormat& format, pfbase::GlobalHandle* block) {
    CTWAINCap* pixelType = m_pSource ? m_pSource->GetCap(ICAP_PIXELTYPE) : nullptr;
    // The 24-bit layout needs both a three-channel mode and an application that asked for RGB; in
    // every other case the samples are laid out as 8-bit gray.
    const bool rgb = format.channels == 3 && pixelType && pixelType->GetCurrentValue() == TWPT_RGB;
    // Both layouts give two bytes to a sample. For 1000 RGB pixels a row is 2000 pixels of 24
    // bits, or 6000 bytes; one gray channel of the same width takes 2000 pixels of 8 bits, or 2000
    // bytes.
    const pfui::SIZE size = rgb ? pfui::SIZE{2 * format.size.cx, format.size.cy}
                                : pfui::SIZE{format.size.cx * format.channels * 2, format.size.cy};
    const uint16_t bits = rgb ? 24 : 8;
    // A block large enough keeps its handle (the header is written anew);
    // a smaller one is resized. When that fails the caller still owns the
    // old block, unchanged.
    pfbase::GlobalHandle h = *block ? ReallocateDIB(size, bits, 0, *block) : AllocateDIB(size, bits, 0);
    if (!h) AfxThrowMemoryException();
    if (!rgb) SetDIBGrayPalette(h);
    *block = h;
    return DIBBitsPointer(static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(h)));
}

void CHardware::SetDefaultColorMatrix() {
    // Written as three rows of three, each column adds up to 1, for example 1.59 - 0.37 - 0.22 =
    // 1.00. Keep that in mind when changing a single entry.
    static constexpr double kMatrix[9] = {1.59, -0.21, -0.04, -0.37, 1.72, -0.43, -0.22, -0.51, 1.47};
    std::copy(std::begin(kMatrix), std::end(kMatrix), m_colour.ColorMatrix());
}

void CHardware::ReadCameraParams() {
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    m_nQvoraValue = Clamp04(registry.GetInt(kCameraParams, kQvoraValue, 1));
    m_nScanSharpening = Clamp04(registry.GetInt(kCameraParams, kScanSharpening, 1));
}




// ---------------------------------------------------------------------------
// Mode records and the definition files.

namespace {

// A missing language capability is passed on as 0, which leaves the choice of name to
// ModeLanguageName.
std::string LanguageNameOf(CTWAINCap* language) {
    return ModeLanguageName(language ? language->GetCurrentValue() : 0.0);
}

std::string TypeNameOf(CHardware& hardware) {
    std::string type;
    hardware.GetCameraTypeName(&type);
    return type;
}

} // namespace

bool CHardware::Resolutions() {
    HardwareModeCamera camera(*this);
    ResolutionsSetup setup;
    // Has to run before the mode queries, which rely on the region it writes. A failure is handed
    // on in the set-up record and does not end the function here.
    setup.sensorKnown = camera.PrepareModeQueries();
    setup.owner = m_pSource;
    setup.path = ModeDefinitionPath(m_moduleFolder, TypeNameOf(*this));
    setup.languageName = LanguageNameOf(FindCap(CAP_LANGUAGE));
    if (CTWAINCap* showAll = FindCap(CAP_SHOW_ALL_RESOLUTIONS)) {
        const double value = std::trunc(showAll->GetCurrentValue());
        // The value is limited before the cast, as a double outside the int32_t range has no
        // defined conversion: 3000000000 becomes INT32_MAX, while 2.7 was already cut to 2 above.
        setup.showAll = value > 0 ? (value < 2147483647.0 ? int32_t(value) : INT32_MAX)
                                  : (value > -2147483648.0 ? int32_t(value) : INT32_MIN);
    }
    return BuildResolutions(camera, m_xmlDriver, setup, &m_modes, &m_caps, &m_bBinningModes);
}

void CHardware::UpdateModeNames() {
    HardwareModeCamera camera(*this);
    ::UpdateModeNames(m_xmlDriver, ModeDefinitionPath(m_moduleFolder, TypeNameOf(*this)),
                      LanguageNameOf(FindCap(CAP_LANGUAGE)), m_caps.Find(ICAP_CAPT_FORMAT_ID),
                      m_caps.Find(ICAP_LIVE_FORMAT_ID), &camera);
}

CMode* CHardware::FindModeByPosition(int position) { return ::FindModeByPosition(m_modes, position); }

void CHardware::LoadDefaultParameters() {
    static_assert(sizeof m_defaults / sizeof m_defaults[0] == kDefaultParameterCount,
                  "one default per definition parameter");
    ::LoadDefaultParameters(m_moduleFolder, TypeNameOf(*this), LanguageNameOf(FindCap(CAP_LANGUAGE)), m_defaults);
}

void CHardware::LoadColorMatrix(const std::string& name) {
    ::LoadColorMatrix(m_moduleFolder, name, TypeNameOf(*this), LanguageNameOf(FindCap(CAP_LANGUAGE)),
                      m_colour.ColorMatrix());
}

// The record belongs to m_modes, so a pointer obtained here must not be kept across a rebuild of
// the resolutions.
CMode* CHardware::GetLiveMode() { return CurrentModeOf(m_caps.Find(ICAP_LIVE_FORMAT_ID)); }

CMode* CHardware::GetCaptureMode() { return CurrentModeOf(m_caps.Find(ICAP_CAPT_FORMAT_ID)); }

bool CHardware::LiveModeIsKindOne() {
    const CMode* mode = GetLiveMode();
    return mode && mode->m_ModeId == 1;
}

// One binned format is enough, live or capture; a format without a current mode counts as not
// binned.
bool CHardware::IsBinnedMode() {
    const CMode* live = GetLiveMode();
    const CMode* capture = GetCaptureMode();
    return (live && live->m_Binned) || (capture && capture->m_Binned);
}

double CHardware::GetModeExposureFactor(int view) {
    const CMode* mode = view == 2 ? GetCaptureMode() : GetLiveMode();
    return mode ? mode->m_ExposureFactor : 1.0;
}

// The factor is looked up for 4, 9, 16 and 36 shots, so 16 shots count as 6.0 and not as 16. Other
// counts are returned as they are: a single shot gives 1.0.
double CHardware::GetShotFactor() {
    const CMode* mode = GetCaptureMode();
    if (!mode) return 1.0;
    const double shots = mode->m_ShotCount;
    if (shots == 36) return 13.5;
    if (shots == 16) return 6.0;
    if (shots == 9) return 4.5;
    if (shots == 4) return 2.0;
    return shots;
}

bool CHardware::ApplyModeToCaps(CTWAINCap* formatCap) {
    const CMode* mode = CurrentModeOf(formatCap);
    // Having no current mode is not an error: nothing is changed and the answer is still true.
    if (!mode) return true;
    for (uint32_t id : {uint32_t(ICAP_XRESOLUTION), uint32_t(ICAP_YRESOLUTION), uint32_t(ICAP_CAPT_XRESOLUTION),
                        uint32_t(ICAP_CAPT_YRESOLUTION)}) {
        CTWAINCap* cap = m_caps.Find(id);
        if (!cap) continue;
        // The index has to be valid both among the listed values and among the items, hence the
        // smaller of the two counts.
        const int values = std::min(cap->GetCount(CAPITEM_VALUE), cap->GetItemCount());
        for (int i = 0; i < values; ++i) {
            // Entries are matched by the address of the mode record, not by their number, so two
            // modes with equal resolutions are still told apart.
            if (cap->GetItem(i)->GetUserData() != mode) continue;
            cap->SetCurrentIndex(i, CAPITEM_CURRENT);
            break;
        }
    }
    CTWAINCap* pixelWidth = FindCap(CAP_PIXELSIZE_WIDTH);
    CTWAINCap* pixelHeight = FindCap(CAP_PIXELSIZE_HEIGHT);
    // A mode without an image size has no pixel size: the old one stays
    // rather than an infinite one.
    if (pixelWidth && pixelHeight && mode->m_Width > 0 && mode->m_Height > 0) {
        // The width of the sensor is spread over the pixels of the image: 4000 sensor pixels of
        // size 3.5 shown as 2000 image pixels give a pixel size of 7.
        pixelWidth->SetValue(m_nSensorWidth * m_dPixelWidth / mode->m_Width, CAPITEM_CURRENT, false, nullptr, false);
        pixelHeight->SetValue(m_nSensorHeight * m_dPixelHeight / mode->m_Height, CAPITEM_CURRENT, false, nullptr,
                              false);
    }
    // Binning modes have no shading: the text is loaded, not shown.
    if (IsBinningMode(mode->m_ModeId)) {
        CTWAINCap* shading = FindCap(ICAP_SHADING_REFERENCE);
        if (shading && shading->GetItemCount() > 0) {
            std::string text;
            AfxLoadString(2442, &text);
        }
    }
    // The Qvora switch is kept in configurations only for single-shot modes.
    if (CTWAINCap* qvora = FindCap(ICAP_USE_QVORA)) qvora->SetSaved(mode->m_ShotCount == 1);
    return true;
}

void CHardware::UpdateLivePixelType() {
    const CMode* mode = GetLiveMode();
    CTWAINCap* livePixelType = FindCap(ICAP_LIVE_PIXELTYPE);
    if (!mode || !livePixelType) return;
    CTWAINCap* pixelType = FindCap(ICAP_PIXELTYPE);
    // Mode 1 is shown gray whatever the application asked for. Otherwise the pixel type decides:
    // TWAIN numbers black and white 0 and gray 1, so values up to 1 are gray and the ones above
    // show RGB.
    const bool gray = mode->m_ModeId == 1 || !pixelType || pixelType->GetCurrentValue() <= 1;
    livePixelType->SetValue(gray ? TWPT_GRAY : TWPT_RGB, CAPITEM_CURRENT, false, nullptr, false);
}

void CHardware::UpdateCaptBinned() {
    // The flag comes from the last run of Resolutions; when it is not set the capability is left
    // untouched. With it set, a missing capture mode is reported as not binned.
    if (!m_bBinningModes) return;
    const CMode* mode = GetCaptureMode();
    if (CTWAINCap* cap = FindCap(ICAP_CAPT_MODE_IS_BINNED))
        cap->SetValue(mode && mode->m_Binned ? 1 : 0, CAPITEM_CURRENT, false, nullptr, false);
}

void CHardware::UpdateLiveBinned() {
    // Same rule as for the capture side, but driven by the live mode, so the two flags can differ
    // when the formats do.
    if (!m_bBinningModes) return;
    const CMode* mode = GetLiveMode();
    if (CTWAINCap* cap = FindCap(ICAP_LIVE_MODE_IS_BINNED))
        cap->SetValue(mode && mode->m_Binned ? 1 : 0, CAPITEM_CURRENT, false, nullptr, false);
}
