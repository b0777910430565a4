// Camera initialisation of the hardware object: the search for the brand's
// cameras, the choice of one, and the hardware layer's capabilities with the
// camera's ranges and the default definitions. ChangeCamera takes the
// camera's capabilities away and runs the initialisation again.
//
// Errors are collected in a CKbException and end the initialisation with
// false; nothing is shown here but the firmware notice.
#include "hardware/Hardware.h"
#include "model/ScannerPositionsFile.h"
#include "hardware/parts/ShadingFiles.h"

#include "model/DefaultDefinitions.h"

#include "common/KbException.h"
#include "common/TwainSourceDD.h"

#include "classlib/App.h"
#include "classlib/Exception.h"

#include "base/DataFolders.h"
#include "base/DebugOutput.h"
#include "base/Interaction.h"
#include "twain/Constants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr const char* kModuleName = "VemorVXC410.ds";
constexpr const char* kInitFunction = "CHardware::Initialize()";
constexpr const char* kErrorSource = "Hardware";
// The type code a found camera must report to be listed and counted. Cameras with another code are
// opened during the search too, but only to learn their type, and are closed after it.
constexpr int32_t kBrandCameraType = 19;
// Puts an entry among the values and the allowed values without making it current or default.
constexpr uint32_t kListFlags = CAPITEM_VALUE | CAPITEM_ALLOWED;
// Used alone to set a single value, and after kListFlags to mark one entry of a list that is
// already filled.
constexpr uint32_t kMarks = CAPITEM_CURRENT | CAPITEM_DEFAULT;
// Micrometres per pixel, the same in both directions. InUnits and the pixel size capabilities use
// this constant, but the chip size texts in FinishInitialisation repeat the figure as 6.45e-06
// metres, so both must change together.
constexpr double kPixelSizeUm = 6.45;
// The exposure list reaches at least this far, even if the camera's summary names a shorter
// maximum.
constexpr double kLongestExposureFloor = 600.0;   // seconds
// The camera's information block read for the identity text.
constexpr size_t kIdentityYearHigh = 8;
// These are plain byte offsets into ucxInfo, so they hold only as long as the layout of that
// structure does.
constexpr size_t kIdentityYearLow = 9;
constexpr size_t kIdentityMonth = 5;
constexpr size_t kIdentityDay = 6;
// The oldest firmware that needs no update notice.
constexpr int32_t kFirmwareMajor = 2;
// Counts only when the major number equals kFirmwareMajor: 2.0 brings the notice, 2.1 and 3.0 do
// not.
constexpr int32_t kFirmwareMinor = 1;
constexpr uint32_t kFirmwareOutOfDateText = 2602;
// Ids an application may always change besides the saved capabilities.
constexpr uint32_t kAlwaysChangeable[] = {32831, 32832, 32833, 32834};

// The camera API takes a camera's 64-bit id as two 32-bit halves, the low one first. Lo and Hi
// split it for those calls.
uint32_t Lo(uint64_t guid) { return uint32_t(guid); }
uint32_t Hi(uint64_t guid) { return uint32_t(guid >> 32); }

CTWAINCap* Lookup(CHardware& hw, uint32_t id) { return hw.LookupCap(id); }

// Makes the hardware layer's capabilities. Each new capability replaces one
// of its id left from an earlier initialisation, so a lookup finds exactly
// one; it is filled with owner notification off, as nobody listens to a
// capability that is being made.
class CapMaker {
public:
    explicit CapMaker(CHardware& hw) : m_hw(hw) {}

    // Returns the capability with notification still off, so a caller that uses it directly must
    // finish with Done, as CreateCapabilities does for ICAP_FINE_EXPOSURE_VALUE.
    CTWAINCap* One(uint32_t id, uint32_t type, uint32_t label, bool saved, uint32_t access) {
        return Put(CTWAINCap::CreateOneValue(id, type, label, m_hw.Source(), saved, access));
    }
    CTWAINCap* OneValue(uint32_t id, uint32_t type, uint32_t label, bool saved, uint32_t access, double value) {
        CTWAINCap* cap = One(id, type, label, saved, access);
        cap->SetValue(value, kMarks, false, nullptr, false);
        return Done(cap);
    }
    CTWAINCap* OneFrame(uint32_t id, uint32_t label, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        CTWAINCap* cap = One(id, TWTY_FRAME, label, true, CAPACCESS_CURRENT);
        cap->SetFrame(left, top, right, bottom, kMarks, nullptr, false);
        return Done(cap);
    }
    CTWAINCap* OneString(uint32_t id, uint32_t label, const std::string& text) {
        CTWAINCap* cap = One(id, TWTY_STR255, label, false, CAPACCESS_READONLY);
        cap->SetString(text, kMarks, false, nullptr, false);
        return Done(cap);
    }
    CTWAINCap* Bool(uint32_t id, uint32_t label, uint32_t access, double value) {
        return OneValue(id, TWTY_BOOL, label, true, access, value);
    }
    // An enumeration; with values, `current` is its current and default.
    CTWAINCap* Enum(uint32_t id, uint32_t type, uint32_t label, bool saved, uint32_t access,
                    std::initializer_list<double> values, double current) {
        // The list is filled first and the current entry marked last, so the mark falls on an
        // entry that is already there.
        CTWAINCap* cap =
            Put(CTWAINCap::CreateEnumeration(id, type, label, m_hw.Source(), saved, access));
        for (double v : values) cap->SetValue(v, kListFlags, true, nullptr, true);
        // An empty list gets no mark. ICAP_EXPOSURETIME is made that way with a current value of
        // 0, which is not one of its exposures; its caller fills the list and marks the default
        // itself.
        if (values.size()) cap->SetValue(current, kMarks, true, nullptr, true);
        return Done(cap);
    }
    // Used for lists whose entries come from elsewhere: shading references, white balances and
    // configurations. They start without a current entry.
    CTWAINCap* EmptyEnum(uint32_t id, uint32_t label, bool saved) {
        return Done(Put(CTWAINCap::CreateEnumeration(id, TWTY_STR255, label, m_hw.Source(), saved,
                                                     CAPACCESS_RESTRICT)));
    }
    CTWAINCap* Range(uint32_t id, uint32_t label, uint32_t access, double min, double max, double step,
                     double current) {
        // The limits go in before the current value, so the value is set on a range that already
        // has its bounds.
        CTWAINCap* cap = Put(CTWAINCap::CreateRange(id, TWTY_FIX32, label, m_hw.Source(), true, access));
        cap->SetRange(min, max, step);
        cap->SetValue(current, kMarks, false, nullptr, false);
        return Done(cap);
    }
    // The last step of making a capability: from here on its changes are reported. It returns its
    // argument so that the makers can end with it.
    CTWAINCap* Done(CTWAINCap* cap) {
        cap->SetNotify(true);
        return cap;
    }

private:
    // The unique_ptr holds the new capability until the list has it, so an exception from
    // RemoveCap or Add does not leak it. After release the list is the holder and the returned
    // pointer is only a reference to its entry.
    CTWAINCap* Put(CTWAINCap* made) {
        std::unique_ptr<CTWAINCap> cap(made);
        m_hw.RemoveCap(cap->GetId());
        cap->SetNotify(false);
        m_hw.Caps().Add(cap.get());
        return cap.release();
    }

    CHardware& m_hw;
};

// "%4.4d%2.2d%2.2d" of the signed number of bytes 8 (high) and 9 and of
// bytes 5 and 6 of the camera's information block.
std::string IdentityText(const ucxInfo& info) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    // The two bytes are joined high byte first: 0x07 and 0xD8 give 0x07D8, which is 2008. With 3
    // and 14 in the other two bytes the text is "20080314". A high byte of 0x80 or more makes the
    // number negative.
    const int16_t number = int16_t(uint16_t(bytes[kIdentityYearHigh] << 8 | bytes[kIdentityYearLow]));
    char text[32];
    std::snprintf(text, sizeof text, "%4.4d%2.2d%2.2d", int(number), int(bytes[kIdentityMonth]),
                  int(bytes[kIdentityDay]));
    return text;
}

// The message says why, when the camera API knows (a device the user may
// not open, no controller): otherwise "no camera" is all the user learns.
[[noreturn]] void ThrowNoCamera(CHardware& hw) {
    // The message always starts with the text for UCX_ERR_NO_CAMERA, whichever call failed before;
    // the reason is only added to it.
    std::string message = hw.GetApiErrorText("ucxOpenCamera", UCX_ERR_NO_CAMERA);
    char why[UCX_ERROR_TEXT_CHARS] = {};
    // Both halves of the id are zero because no camera is open to ask about. The buffer starts
    // zeroed, and the brackets are added only if the call succeeded and wrote something.
    if (camapi::ucxDispose(0, 0, why, UCX_DISPOSE_ERROR_TEXT) == UCX_OK && why[0]) {
        // Ends the text even if the API filled the whole buffer; the string built from it below
        // would otherwise read past the array.
        why[sizeof why - 1] = '\0';
        message += std::string(" (") + why + ")";
    }
    // Does not return. RunInitialize therefore has to put right whatever it switched off before it
    // calls this function.
    ThrowKbException(1, message.c_str(), kModuleName, kInitFunction, __LINE__, __FILE__);
}

// The exposures of ICAP_EXPOSURETIME: 0.5 ms, then whole milliseconds
// growing by 5 % per step up to the longest exposure.
void FillExposureList(CHardware& hw, CTWAINCap* cap) {
    // The summary's figure is divided by 1000 to get seconds. A figure of 180000 gives 180 s,
    // which the floor raises to 600 s.
    const double longest = std::max(hw.Summary().MaxExposureTime[0] / 1000.0, kLongestExposureFloor);
    hw.Records().m_dMaxExposure = longest;
    // Holds the whole milliseconds only, starting with the 1 that matches the 0.001 s entry below.
    // The 0.5 ms entry has no place in it, so the capability has one entry more than this record.
    hw.Records().m_exposuresMs.assign(1, 1);
    cap->SetValue(0.0005, kListFlags, true, nullptr, true);
    cap->SetValue(0.001, kListFlags, true, nullptr, true);
    const double longestMs = longest * 1000.0;
    // d keeps its fraction from step to step and only n is truncated. If n were carried on
    // instead, 1 ms would grow to 1.05, be cut back to 1 and never get further. From 0.5 it takes
    // 29 steps until d is about 2.06 and the entry of 2 ms is added.
    for (double d = 0.5; longestMs > d;) {
        // The last step is cut to the longest exposure exactly, which puts that exposure in the
        // list and ends the loop. With the floor of 600 s the last entry is 600000 ms.
        d = std::min(d * 1.05, longestMs);
        const uint32_t n = uint32_t(std::trunc(d));
        // Small steps often truncate to the same millisecond. Skipping those keeps both lists
        // rising and free of duplicates; 0 and a second 1 are dropped here as well.
        if (n <= hw.Records().m_exposuresMs.back()) continue;
        hw.Records().m_exposuresMs.push_back(n);
        cap->SetValue(n / 1000.0, kListFlags, true, nullptr, true);
    }
}

// The camera's capabilities up to CAP_CONFIGURATION, in their order, with the
// steps that run between them.
void CreateCapabilities(CHardware& hw) {
    CapMaker make(hw);
    // These values come from LoadDefaultParameters, which RunInitialize must have called before
    // this function.
    const double* defaults = hw.Records().m_defaults;
    make.Bool(CAP_SHOW_ALL_RESOLUTIONS, 2045, CAPACCESS_RESTRICT, 0);
    make.Done(make.One(ICAP_FINE_EXPOSURE_VALUE, TWTY_FIX32, 0, false, CAPACCESS_CURRENT));
    // A single-precision 0.2 widened to double is about 0.200000003, so comparing it for equality
    // with a plain 0.2 fails.
    hw.Records().m_dExposureRange = double(0.2f);
    make.OneValue(ICAP_EXPOSURE_RANGES, TWTY_FIX32, 0, false, CAPACCESS_READONLY, hw.Records().m_dExposureRange);
    // The two steps are kept in the records and written out again in the enumeration below; the
    // pairs must stay equal.
    hw.Records().m_nExposureStep = 1000;
    hw.Records().m_nExposureStepMax = 10000;
    make.Enum(ICAP_EXPOSURE_STEPS, TWTY_INT32, 0, false, CAPACCESS_READONLY, {1000, 10000}, 10000);
    {
        CTWAINCap* exposure = make.Enum(ICAP_EXPOSURETIME, TWTY_FIX32, 2000, true, CAPACCESS_RESTRICT, {}, 0);
        // Enum has already switched notification on. It goes off again here, or the long fill and
        // the default would be reported entry by entry.
        exposure->SetNotify(false);
        FillExposureList(hw, exposure);
        // The default definition is in milliseconds and the capability in seconds: 100 becomes
        // 0.1.
        exposure->SetValue(defaults[kDefaultExposureTime] / 1000.0, kMarks, true, nullptr, true);
        exposure->SetNotify(true);
    }
    make.OneValue(ICAP_EXPOSURE_FACTOR, TWTY_FIX32, 2174, false, CAPACCESS_READONLY, 1.0);
    make.Range(ICAP_GAIN, 2042, CAPACCESS_RESTRICT, 1.0, 8.1, 0.101, defaults[kDefaultGain]);
    make.Bool(ICAP_AUTOBRIGHT, 2004, CAPACCESS_CURRENT, defaults[kDefaultAutoExposure]);
    make.Range(ICAP_BRIGHTNESS, 2017, CAPACCESS_RESTRICT, -1000, 1000, 1, defaults[kDefaultBrightness]);
    make.Bool(ICAP_AUTO_HIGHLIGHT, 2062, CAPACCESS_CURRENT, 0);
    make.Bool(ICAP_AUTO_SHADOW, 2061, CAPACCESS_CURRENT, 0);
    make.Range(ICAP_SHADOW, 2018, CAPACCESS_CURRENT, 0, 255, 1, 0);
    make.Range(ICAP_HIGHLIGHT, 2019, CAPACCESS_CURRENT, 0, 255, 1, 255);
    make.Bool(ICAP_AUTO_GAMMA, 2035, CAPACCESS_CURRENT, 0);
    make.OneValue(ICAP_GAMMA, TWTY_FIX32, 2003, true, CAPACCESS_CURRENT, defaults[kDefaultGamma]);
    // Builds the gradation tables. It stands here because gain, shadow, highlight and gamma exist
    // by now, the settings whose later changes make OnCapChanged build the tables again.
    hw.InitHookDisplayTables();
    make.Enum(ICAP_PIXELTYPE, TWTY_UINT16, 2016, true, CAPACCESS_RESTRICT, {TWPT_GRAY, TWPT_RGB}, TWPT_RGB);
    // The live pixel type offers the same two entries as ICAP_PIXELTYPE, but it is read only and
    // not saved: it reports a state and is no setting of its own.
    make.Enum(ICAP_LIVE_PIXELTYPE, TWTY_UINT16, 2169, false, CAPACCESS_READONLY, {TWPT_GRAY, TWPT_RGB}, TWPT_RGB);
    // Needs the open camera, as the positions are sent straight to it. It returns at once for a
    // camera without a scanner.
    hw.LoadScannerPositions();
    make.EmptyEnum(ICAP_SHADING_REFERENCE, 2011, true);
    hw.InitHookShadingListAndBlackReference();
    make.Enum(ICAP_HISTOGRAM_MODE, TWTY_UINT16, 2064, true, CAPACCESS_RESTRICT, {1, 2, 3, 4, 5}, 1);
    make.Bool(ICAP_SHOW_UO_EXPOSURE, 2005, CAPACCESS_CURRENT, 0);
    make.Bool(ICAP_FLIP_HORIZONTAL, 2006, CAPACCESS_CURRENT, 0);
    make.Bool(ICAP_FLIP_VERTICAL, 2007, CAPACCESS_CURRENT, 0);
    make.Enum(ICAP_SHARPEN2, TWTY_UINT16, 2002, true, CAPACCESS_RESTRICT, {0, 1, 2, 3, 4, 5}, 0);
    make.Bool(ICAP_NEGATIVE_PATTERN, 2039, CAPACCESS_CURRENT, 0);
    make.Bool(ICAP_CROSSHAIR_INDICATOR, 2087, CAPACCESS_CURRENT, 0);
    make.OneFrame(ICAP_FOCUS_RECT, 2021, 1000, 1000, 2500, 2500);
    make.Bool(CAP_FIND_FOCUS, 2008, CAPACCESS_CURRENT, 0);
    make.OneFrame(ICAP_COLOR_RECT, 2022, 2000, 2000, 3500, 3500);
    make.Bool(ICAP_CHECK_COLOR, 2027, CAPACCESS_CURRENT, 0);
    make.Bool(CAP_SHOW_COLOR_WHEEL, 2010, CAPACCESS_CURRENT, 0);
    make.OneFrame(ICAP_ROI, 2025, 1000, 1000, 9000, 9000);
    make.Bool(ICAP_USE_ROI, 2028, CAPACCESS_CURRENT, 0);
    make.Bool(CAP_USE_ZOOM_FOCUS, 2041, CAPACCESS_CURRENT, 0);
    make.OneValue(CAP_ZOOM_FOCUS, TWTY_UINT16, 2041, false, CAPACCESS_CURRENT, 0);
    // Without binning modes none of the three capabilities is made, so code that looks them up
    // must allow for their absence. With them, the setting and both read-only states start from
    // the same default and agree.
    if (hw.Records().m_bBinningModes) {
        const double binning = defaults[kDefaultHighSensitivityBinning];
        make.Bool(ICAP_SENSITIVITY_BINNING, 2034, CAPACCESS_RESTRICT, binning);
        make.Bool(ICAP_CAPT_MODE_IS_BINNED, 2171, CAPACCESS_READONLY, binning);
        make.Bool(ICAP_LIVE_MODE_IS_BINNED, 2172, CAPACCESS_READONLY, binning);
    }
    make.Bool(CAP_SHOW_FPS_VALUES, 2071, CAPACCESS_CURRENT, 0);
    make.Bool(ICAP_LIVE_SHADING, 2077, CAPACCESS_RESTRICT, 0);
    make.Bool(ICAP_LIVE_SHARPENING, 2076, CAPACCESS_RESTRICT, 0);
    make.OneFrame(ICAP_AE_RECT, 2068, 1000, 1000, 2500, 2500);
    make.Bool(ICAP_USE_AE_RECT, 2069, CAPACCESS_CURRENT, 0);
    if (hw.SummaryHasCooling()) make.Bool(CAP_COOLING, 2043, CAPACCESS_CURRENT, 1);
    // The colour capabilities depend on the camera being open, which it
    // always is here.
    make.Enum(ICAP_COLOR_INTERPOLATION, TWTY_UINT16, 2080, true, CAPACCESS_RESTRICT, {0, 1}, 0);
    // Made only if the camera has the control. The hue and saturation corrections below are
    // separate capabilities and are made in either case.
    if (hw.SummaryHasSaturationControl())
        make.Range(ICAP_COLOR_SATURATION, 2059, CAPACCESS_CURRENT, 0, 3.0, 0.04999,
                   defaults[kDefaultColorSaturation]);
    make.OneValue(ICAP_COLOR_CORR_HUE, TWTY_UINT16, 2032, true, CAPACCESS_CURRENT, 0);
    make.OneValue(ICAP_COLOR_CORR_SAT, TWTY_UINT16, 2033, true, CAPACCESS_CURRENT, 0);
    const bool color = hw.SummaryIsColor();
    // A colour camera is offered one choice more, the entry 1. Both lists start at 5000.
    if (color)
        make.Enum(ICAP_USE_COLOR_MATRIX, TWTY_UINT16, 2173, true, CAPACCESS_RESTRICT, {5000, 3200, 2800, 1}, 5000);
    else
        make.Enum(ICAP_USE_COLOR_MATRIX, TWTY_UINT16, 2173, true, CAPACCESS_RESTRICT, {5000, 3200, 2800}, 5000);
    if (color) {
        // The order matters: the default matrix is set first, the stored "USER_CC" matrix is
        // loaded after it, and only then do the capabilities below take their values from the
        // result.
        hw.SetDefaultColorMatrix();
        hw.LoadColorMatrix("USER_CC");
        // Row by row, in step with the index of ColorMatrix(): element 5 belongs to
        // ICAP_COLOR_MATRIX12. A changed order would put coefficients under the wrong ids.
        static constexpr uint32_t kMatrixIds[9] = {
            ICAP_COLOR_MATRIX00, ICAP_COLOR_MATRIX01, ICAP_COLOR_MATRIX02, ICAP_COLOR_MATRIX10, ICAP_COLOR_MATRIX11,
            ICAP_COLOR_MATRIX12, ICAP_COLOR_MATRIX20, ICAP_COLOR_MATRIX21, ICAP_COLOR_MATRIX22};
        for (int i = 0; i < 9; ++i)
            make.OneValue(kMatrixIds[i], TWTY_FIX32, 0, true, CAPACCESS_CURRENT, hw.Colour().ColorMatrix()[i]);
    }
    make.OneValue(ICAP_WHITE_BAL_RED, TWTY_FIX32, 2029, true, CAPACCESS_CURRENT, 1.0);
    make.OneValue(ICAP_WHITE_BAL_GREEN, TWTY_FIX32, 2030, true, CAPACCESS_CURRENT, 1.0);
    make.OneValue(ICAP_WHITE_BAL_BLUE, TWTY_FIX32, 2031, true, CAPACCESS_CURRENT, 1.0);
    make.Bool(ICAP_ENABLE_WB_THRESHOLD, 2168, CAPACCESS_CURRENT, 1);
    make.EmptyEnum(ICAP_WHITE_BALANCE, 2012, true);
    hw.InitHookColorProcessingAndWhiteBalanceList();
    make.Bool(ICAP_USE_WB_RECT, 2084, CAPACCESS_CURRENT, 0);
    if (hw.SummaryHasQvora()) make.Bool(ICAP_USE_QVORA, 2092, CAPACCESS_RESTRICT, 0);
    make.Bool(ICAP_LIVE_SIZE_OPTIMISATION, 2086, CAPACCESS_RESTRICT, 0);
    // The largest live size starts as the full sensor, so it limits nothing until somebody lowers
    // it.
    make.OneValue(ICAP_LIVE_MAX_XRESOLUTION, TWTY_FIX32, 2085, true, CAPACCESS_RESTRICT, hw.Records().m_nSensorWidth);
    make.OneValue(ICAP_LIVE_MAX_YRESOLUTION, TWTY_FIX32, 2085, true, CAPACCESS_RESTRICT, hw.Records().m_nSensorHeight);
    make.EmptyEnum(CAP_CONFIGURATION, 2024, false);
    hw.InitHookConfigurationList();
}

// The ids the device source offers as extended and as changeable by the
// user, from the hardware layer's capabilities.
void ListSavedCapabilities(CHardware& hw) {
    // Each of the two lists is optional: if the lookup finds no such capability, its part is
    // skipped and the other still runs.
    if (CTWAINCap* extended = Lookup(hw, CAP_EXTENDEDCAPS)) {
        extended->SetNotify(false);
        for (int i = 0; i < hw.Caps().GetSize(); ++i) {
            CTWAINCap* cap = hw.Caps().GetAt(i);
            // ChangeCamera brings the program here again with the list still holding ids from the
            // earlier run. The search for the id keeps it from being entered twice.
            if (cap->IsSaved() && !extended->FindValue(cap->GetId(), nullptr, nullptr))
                extended->SetValue(cap->GetId(), CAPITEM_VALUE, true, nullptr, true);
        }
        extended->SetNotify(true);
    }
    if (CTWAINCap* user = Lookup(hw, CAP_USER_CHANGEABLE_CAPS)) {
        std::vector<uint32_t> ids;
        for (int i = 0; i < hw.Caps().GetSize(); ++i) {
            CTWAINCap* cap = hw.Caps().GetAt(i);
            // An id is taken if its capability is saved and does not report itself changeable.
            // Capabilities made unsaved, such as CAP_ZOOM_FOCUS, stay out.
            if (!cap->IsChangeable() && cap->IsSaved()) ids.push_back(cap->GetId());
        }
        ids.insert(ids.end(), std::begin(kAlwaysChangeable), std::end(kAlwaysChangeable));
        user->SetNotify(false);
        for (uint32_t id : ids) user->SetValue(id, CAPITEM_VALUE | kMarks, true, nullptr, true);
        user->SetNotify(true);
        // The entries were added silently, so this one notice stands for the whole list.
        user->NotifyChanged();
    }
}

// A length of `pixels` sensor pixels in the unit ICAP_UNITS names.
double InUnits(double pixels, double unit) {
    // 25400 micrometres make an inch, and the other units are worked out from inches. 1000 pixels
    // are 6450 micrometres, which is about 0.2539 inches, 0.645 centimetres or 18.28 points.
    const double inches = pixels * kPixelSizeUm / 25400.0;
    // The unit arrives as a double because capability values are doubles; the cast gives the
    // constant to compare.
    switch (static_cast<int>(unit)) {
    case TWUN_INCHES: return inches;
    case TWUN_CENTIMETERS: return inches * 2.54;
    case TWUN_MILLIMETERS: return inches * 25.4;
    case TWUN_PICAS: return inches * 6;
    case TWUN_POINTS: return inches * 72;
    case TWUN_TWIPS: return inches * 1440;
    // Pixels, and units not listed above, keep the number as it came.
    default: return pixels;
    }
}

// The end: pixel and chip sizes, the live start and the language.
void FinishInitialisation(CHardware& hw) {
    hw.Records().m_dPixelWidth = kPixelSizeUm;
    hw.Records().m_dPixelHeight = kPixelSizeUm;
    hw.Records().m_nPixelRefX = 645;
    hw.Records().m_nPixelRefY = 645;
    char width[64];
    char height[64];
    // Pixels times metres per pixel times 1000 gives millimetres: 1392 pixels make "8.9784".
    std::snprintf(width, sizeof width, "%.4f", hw.Records().m_nSensorWidth * 6.45e-06 * 1000);
    std::snprintf(height, sizeof height, "%.4f", hw.Records().m_nSensorHeight * 6.45e-06 * 1000);
    // These capabilities come after ListSavedCapabilities has run. They are all made unsaved, so
    // neither of its lists misses one.
    CapMaker make(hw);
    make.OneString(CAP_CHIPSIZE_WIDTH, 2065, width);
    make.OneString(CAP_CHIPSIZE_HEIGHT, 2066, height);
    // The sensor's size, which every image source answers.
    const double unit = hw.Source() ? hw.Source()->GetCapValue(ICAP_UNITS, TWUN_PIXELS, CAPITEM_CURRENT) : TWUN_PIXELS;
    make.OneValue(ICAP_PHYSICALWIDTH, TWTY_FIX32, 0, false, CAPACCESS_READONLY,
                  InUnits(hw.Records().m_nSensorWidth, unit));
    make.OneValue(ICAP_PHYSICALHEIGHT, TWTY_FIX32, 0, false, CAPACCESS_READONLY,
                  InUnits(hw.Records().m_nSensorHeight, unit));
    make.OneValue(CAP_LIVE_PIXELSIZE_WIDTH, TWTY_FIX32, 2164, false, CAPACCESS_READONLY, kPixelSizeUm);
    make.OneValue(CAP_LIVE_PIXELSIZE_HEIGHT, TWTY_FIX32, 2165, false, CAPACCESS_READONLY, kPixelSizeUm);
    make.OneValue(CAP_PIXELSIZE_WIDTH, TWTY_FIX32, 2164, false, CAPACCESS_READONLY, kPixelSizeUm);
    make.OneValue(CAP_PIXELSIZE_HEIGHT, TWTY_FIX32, 2165, false, CAPACCESS_READONLY, kPixelSizeUm);
    // The first live frame is exposed as ICAP_EXPOSURETIME says, which
    // the live window shows.
    hw.OnExposureTime(hw.LookupCap(ICAP_EXPOSURETIME));
    hw.SetLiveMode(true);
    hw.SetLanguageFromRegistry();
}

// The steps of Initialize; an error is thrown.
void RunInitialize(CHardware& hw) {
    HardwareCameraList& list = CameraList();
    CTWAINCap* device = Lookup(hw, CAP_DEVICE);
    if (device) {
        // The search below enters the cameras afresh; without this a second initialisation would
        // add them to the old entries.
        device->RemoveAllItems();
        device->SetNotify(false);
    }
    CTWAINCap* version = Lookup(hw, CAP_VERSION_INFO);
    if (version) {
        version->RemoveAllItems();
        // The source's own version is the current entry. The library's version and, later, each
        // camera's firmware are only listed after it.
        version->SetString(GetSourceVersionText(), kListFlags | kMarks, true, nullptr, false);
        version->SetString(GetCameraLibVersionText(), kListFlags, true, nullptr, false);
    }

    // The search.
    int32_t count = kHardwareCameraSlots;
    // count goes in as the number of slots in list.guids and comes back as the number of cameras
    // found.
    const int32_t searched = camapi::ucxFindCameras(&count, list.guids);
    // The loops below use count as their bound for list.guids, so a number outside the slots must
    // not get through.
    count = std::clamp(count, 0, kHardwareCameraSlots);
    list.count = searched == UCX_OK ? count : 0;
    if (searched != UCX_OK || count == 0) {
        if (version) {
            version->RemoveAllItems();
            version->SetString("", kListFlags, true, nullptr, false);
        }
        // Notification has to come back on before the throw, as nothing after ThrowNoCamera runs.
        if (device) device->SetNotify(true);
        ThrowNoCamera(hw);
    }

    int found = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t lo = Lo(list.guids[i]);
        const uint32_t hi = Hi(list.guids[i]);
        const int32_t opened = camapi::ucxOpenCamera(lo, hi);
        const std::string text = hw.GetApiErrorText("ucxOpenCamera", opened);
        // A camera that does not open is logged and passed over; the search goes on with the next
        // one.
        if (opened != UCX_OK) {
            pfbase::OutputDebugString(text + "\n");
            continue;
        }
        if (list.guids[i] == 0) continue;
        hw.Records().m_types[i] = camapi::ucxGetCameraType(lo, hi);
        camapi::ucxGetCameraTypeSummary(lo, hi, &hw.Records().m_summaries[size_t(i)]);
        if (hw.Records().m_types[i] != kBrandCameraType) continue;
        // Counted before its information is read. A camera whose ucxGetInfo fails is therefore
        // counted but has no entry in the device list, and found can be larger than the number of
        // entries.
        ++found;
        // Each brand camera overwrites this, so without a device capability the last one found
        // remains the choice.
        hw.Records().m_nCamera = i;
        ucxInfo info{};
        if (camapi::ucxGetInfo(lo, hi, &info) != UCX_OK) continue;
        hw.Records().m_info = info;
        hw.Records().m_cameraIds[i] = IdentityText(info);
        if (device) {
            std::string typeName;
            hw.GetCameraTypeName(&typeName);
            CCapItem* item = nullptr;
            device->SetString(typeName + "\t" + hw.Records().m_cameraIds[i], kListFlags, true, &item, false);
            // The entry carries the camera's slot, since the two numberings can differ. If slot 0
            // holds another type and slot 1 a brand camera, entry 0 carries 1.
            if (item) item->SetUserData(reinterpret_cast<void*>(intptr_t(i)));
        }
        VersionRecord firmware{};
        camapi::ucxGetFirmwareVersionFromCamera(hw.GuidLo(), hw.GuidHi(), &firmware);
        char firmwareText[32];
        std::snprintf(firmwareText, sizeof firmwareText, "%d.%d", int(firmware.major), int(firmware.minor));
        SetFirmwareText(i, firmwareText);
        if (version) version->SetString(hw.GetFirmwareText(), kListFlags, true, nullptr, false);
        // Compared as a pair: 1.12 is older than 2.1.
        if (firmware.major < kFirmwareMajor || (firmware.major == kFirmwareMajor && firmware.minor < kFirmwareMinor))
            AfxMessageBox(kFirmwareOutOfDateText, pfbase::kMbOk | pfbase::kMbTopmost);
    }

    // Every camera the search opened is closed; the chosen one opens again.
    for (int i = 0; i < count; ++i) {
        const uint32_t lo = Lo(list.guids[i]);
        const uint32_t hi = Hi(list.guids[i]);
        if (list.guids[i] != 0 && camapi::ucxIsOpen(lo, hi)) camapi::ucxCloseCamera(lo, hi);
    }

    if (device) {
        const int entries = device->GetCount(CAPITEM_VALUE);
        const int remembered = hw.Records().m_nRememberedCamera;
        // The remembered entry counts only if there are several cameras and the list is long
        // enough for it. With three cameras and entries, a remembered 2 is taken; with one camera
        // it is ignored and entry 0 is used.
        const bool chosen = found > 1 && remembered >= 0 && remembered < entries;
        if (chosen || entries > 0) {
            device->SetCurrentIndex(chosen ? remembered : 0, CAPITEM_CURRENT);
            // The camera opened is the one the current entry shows, also
            // when the first entry is taken for several cameras.
            CCapItem* item = nullptr;
            // Turns the entry back into the slot stored with it during the search. Using the
            // entry's index directly could open another camera.
            if (device->FindItem(CAPITEM_CURRENT, &item, nullptr) && item)
                hw.Records().m_nCamera = int(reinterpret_cast<intptr_t>(item->GetUserData()));
        }
        if (chosen) {
            char text[48];
            std::snprintf(text, sizeof text, "CamNr. = %d\n\n", hw.Records().m_nCamera);
            pfbase::OutputDebugString(text);
        }
        // Comes after the current entry is set, so this choice is not itself reported as a change
        // of device.
        device->SetNotify(true);
    }

    // If no brand camera was found the open is not tried at all. If it fails, a camera that still
    // counts as open is closed before the error is thrown.
    if (found == 0 || camapi::ucxOpenCamera(hw.GuidLo(), hw.GuidHi()) != UCX_OK) {
        if (camapi::ucxIsOpen(hw.GuidLo(), hw.GuidHi())) camapi::ucxCloseCamera(hw.GuidLo(), hw.GuidHi());
        ThrowNoCamera(hw);
    }
    // Set only after the open has succeeded; ChangeCamera clears it again.
    hw.Records().m_bCameraOpen = true;
    // The camera opens with an exposure of its own, not the one another
    // camera was last sent: only a different exposure is sent later.
    hw.Records().m_nExposureUs = uint32_t(camapi::ucxGetExposureTime(hw.GuidLo(), hw.GuidHi()));
    const int32_t disposed = camapi::ucxDispose(hw.GuidLo(), hw.GuidHi(), reinterpret_cast<void*>(intptr_t(3)), 1);
    (void)hw.GetApiErrorText("ucxDispose (errhandling)", disposed);

    // The formats from the mode definitions, then the default definitions.
    static constexpr uint32_t kFormatIds[] = {ICAP_CAPT_FORMAT_ID,   ICAP_XRESOLUTION,      ICAP_YRESOLUTION,
                                              ICAP_CAPT_XRESOLUTION, ICAP_CAPT_YRESOLUTION, ICAP_LIVE_FORMAT_ID,
                                              ICAP_LIVE_XRESOLUTION, ICAP_LIVE_YRESOLUTION};
    // The format entries point to mode records through their user data, so they have to go before
    // m_modes is cleared below.
    for (uint32_t id : kFormatIds) hw.RemoveCap(id);
    hw.Records().m_modes.clear();
    hw.Resolutions();
    // Fills the defaults that CreateCapabilities reads, so it cannot move below that call.
    hw.LoadDefaultParameters();

    CreateCapabilities(hw);
    ListSavedCapabilities(hw);
    // Bool made this capability saved, which put its id on the lists just built. The flag is taken
    // away only now, so the id stays listed while the capability is no longer a saved one.
    if (CTWAINCap* qvora = hw.Caps().Find(ICAP_USE_QVORA)) qvora->SetSaved(false);
    // Waits until the capabilities a configuration may set have been made and listed.
    hw.InitHookReapplyConfiguration();
    if (CTWAINCap* folder = Lookup(hw, CAP_SHADING_FOLDER))
        folder->SetString(hw.InitCommonDataFolder(), CAPITEM_CURRENT, false, nullptr, false);
    FinishInitialisation(hw);
}

} // namespace

// These answers decide which capabilities CreateCapabilities makes and which ChangeCamera takes
// away, so both follow the same facts about the camera.
bool CHardware::SummaryIsColor() const { return m_facts.Colour(); }
bool CHardware::SummaryHasSaturationControl() const { return m_facts.SaturationControl(); }
bool CHardware::SummaryHasScanner() const { return m_facts.Scanner(); }
bool CHardware::SummaryHasCooling() const { return m_facts.Cooling(); }
bool CHardware::SummaryHasCameraGain() const { return m_facts.CameraGain(); }
bool CHardware::SummaryHasQvora() const { return m_facts.Qvora(); }

bool CHardware::Initialize() {
    // Errors of an earlier run must not show up as errors of this one.
    m_initErrors.clear();
    CKbException* collector = CKbException::Create();
    bool failed = false;
    try {
        RunInitialize(*this);
    } catch (CException* caught) {
        failed = true;
        // Thrown CException objects are put into the collector, where they join errors from the
        // other handler in one list. Neither handler throws on, so the caller learns of a failure
        // through the result and m_initErrors.
        CKbException::AddException(collector, caught, kErrorSource, kInitFunction);
    } catch (...) {
        failed = true;
        CKbException::AddSystemException(collector, kErrorSource, kInitFunction);
    }
    if (collector) {
        // Collected errors make the run a failure even if no exception ended it.
        failed = failed || collector->GetErrorCount() > 0;
        if (collector->GetErrorCount() > 0) collector->LogNewest(__FILE__, __LINE__);
        // The entries are copied into m_initErrors because the collector is deleted right after.
        for (int i = 0; i < collector->GetErrorCount(); ++i) m_initErrors.push_back(*collector->GetErrorInfo(i));
        collector->Delete();
    }
    return !failed;
}

// Neither argument is used; the new camera is the one Initialize chooses. Live mode stops first,
// before the camera's memory is freed and the camera closed.
bool CHardware::ChangeCamera(uintptr_t, uintptr_t) {
    SetLiveMode(false);
    const uint32_t lo = GuidLo();
    const uint32_t hi = GuidHi();
    // An id of zero means there is no camera to release, and only the capabilities are cleared.
    if (lo || hi) {
        InitHookAbortCapture();
        const int32_t freed = camapi::ucxFreeInternalMemory(lo, hi, 1);
        // A failure here is only logged; the camera is closed all the same.
        if (freed != UCX_OK) pfbase::OutputDebugString(GetApiErrorText("ucxFreeInternalMemory", freed) + "\n");
        if (camapi::ucxIsOpen(lo, hi)) camapi::ucxCloseCamera(lo, hi);
    }
    m_bCameraOpen = false;
    // Making a capability replaces only one with the same id. What the next camera lacks would
    // stay behind from this one, so the capabilities are removed here by name. One newly made for
    // a camera needs its id in these lists too.
    static constexpr uint32_t kCameraCaps[] = {
        ICAP_EXPOSURETIME, ICAP_EXPOSURE_STEPS, ICAP_EXPOSURE_RANGES, ICAP_FINE_EXPOSURE_VALUE, ICAP_GAIN,
        ICAP_MINIMIZE_GAIN, ICAP_BRIGHTNESS, ICAP_LIVE_PIXELTYPE, ICAP_SHADING_REFERENCE, ICAP_ENABLE_WB_THRESHOLD,
        ICAP_HISTOGRAM_MODE, ICAP_SENSITIVITY_BINNING, CAP_SHOW_FPS_VALUES, ICAP_CAPT_FORMAT_ID, ICAP_XRESOLUTION,
        ICAP_YRESOLUTION, ICAP_CAPT_XRESOLUTION, ICAP_CAPT_YRESOLUTION, ICAP_LIVE_FORMAT_ID, ICAP_LIVE_XRESOLUTION,
        ICAP_LIVE_YRESOLUTION, ICAP_LIVE_SHADING, ICAP_LIVE_SHARPENING};
    for (uint32_t id : kCameraCaps) RemoveCap(id);
    // Asked before Initialize runs, while the facts are still those of the camera being left.
    if (SummaryHasCooling()) RemoveCap(CAP_COOLING);
    RemoveCap(ICAP_COLOR_INTERPOLATION);
    // Removed without asking whether this camera had it, as RemoveCap is also called for ids that
    // are not in the list.
    RemoveCap(ICAP_COLOR_SATURATION);
    if (SummaryIsColor()) {
        for (uint32_t id : {ICAP_USE_COLOR_MATRIX, ICAP_COLOR_MATRIX00, ICAP_COLOR_MATRIX01, ICAP_COLOR_MATRIX02,
                            ICAP_COLOR_MATRIX10, ICAP_COLOR_MATRIX11, ICAP_COLOR_MATRIX12, ICAP_COLOR_MATRIX20,
                            ICAP_COLOR_MATRIX21, ICAP_COLOR_MATRIX22})
            RemoveCap(id);
    }
    static constexpr uint32_t kMoreCaps[] = {
        ICAP_WHITE_BAL_RED, ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE, CAP_CHIPSIZE_WIDTH, CAP_CHIPSIZE_HEIGHT,
        CAP_LIVE_PIXELSIZE_WIDTH, CAP_LIVE_PIXELSIZE_HEIGHT, CAP_PIXELSIZE_WIDTH, CAP_PIXELSIZE_HEIGHT,
        CAP_LIVE_CHIPSIZE_WIDTH, CAP_LIVE_CHIPSIZE_HEIGHT, ICAP_AUTOBRIGHT, ICAP_AUTO_HIGHLIGHT, ICAP_AUTO_SHADOW,
        ICAP_SHADOW, ICAP_HIGHLIGHT, ICAP_AUTO_GAMMA, ICAP_SHOW_UO_EXPOSURE, ICAP_FLIP_VERTICAL,
        ICAP_FLIP_HORIZONTAL, ICAP_SHARPEN2, CAP_LARGE_DISPLAY, ICAP_NEGATIVE_PATTERN, ICAP_CROSSHAIR_INDICATOR,
        ICAP_FOCUS_RECT, CAP_FIND_FOCUS, ICAP_COLOR_RECT, ICAP_CHECK_COLOR, CAP_SHOW_COLOR_WHEEL, ICAP_ROI,
        ICAP_USE_ROI, CAP_USE_ZOOM_FOCUS, CAP_ZOOM_FOCUS, ICAP_AE_RECT, ICAP_USE_AE_RECT, ICAP_COLOR_CORR_HUE,
        ICAP_COLOR_CORR_SAT, ICAP_WHITE_BALANCE, CAP_CONFIGURATION, ICAP_USE_WB_RECT, ICAP_USE_QVORA};
    for (uint32_t id : kMoreCaps) RemoveCap(id);
    // The records go after the capabilities their items pointed to.
    m_modes.clear();
    // The result is that of the new initialisation. If no camera can be opened, m_bCameraOpen
    // stays false.
    return Initialize();
}

void CHardware::LoadScannerPositions() {
    if (!SummaryHasScanner()) return;
    UcxScannerPositions positions{};
    // A missing or short file changes nothing: a partly filled block would
    // reach the camera.
    if (!ReadScannerPositions(InitCommonDataFolder() + "Pads." + GetCameraFileTag() + " Pzc", &positions)) return;
    // A refusal by the camera does not stop the initialisation: the result goes into the error
    // text call and nowhere else.
    const int32_t result = camapi::ucxSetScannerPositions(GuidLo(), GuidHi(), &positions);
    (void)GetApiErrorText("ucxSetScannerPositions", result);
}

std::string CHardware::InitCommonDataFolder() {
    // A folder set in the object takes precedence over the common one. File names are joined to
    // the result directly, so it has to end with a separator.
    if (!m_commonDataFolder.empty()) return m_commonDataFolder;
    return CommonDataFolder();
}

// The steps other parts of the data source carry out: hooks until they are
// wired in.
void CHardware::InitHookDisplayTables() { BuildGradationTables(); }
void CHardware::InitHookColorProcessingAndWhiteBalanceList() {}
// Every list capability exists by the configuration list's turn.
void CHardware::InitHookConfigurationList() {
    // The source may leave this hook unset, and then the lists stay as they were made.
    // CAP_LANGUAGE in OnCapChanged runs the same hook.
    if (m_sourceHooks.refillLists) m_sourceHooks.refillLists();
}
void CHardware::InitHookReapplyConfiguration() {
    // Does nothing if the source has set no hook; the capabilities then keep the values they were
    // made with.
    if (m_sourceHooks.reapplyConfiguration) m_sourceHooks.reapplyConfiguration();
}
void CHardware::InitHookAbortCapture() {}
