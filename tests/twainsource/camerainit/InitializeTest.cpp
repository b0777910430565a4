// Camera initialisation of the hardware object over UcxVCam.so as built and
// the simulated VXC410: the capabilities it creates, the camera list, the
// choice of a camera, the firmware notice, the scanner positions file,
// failures without a camera and a change of camera.
#include "CameraApi.h"
#include "model/DefaultDefinitions.h"
#include "Hardware.h"
#include "KovixTwain.h"

#include "common/TWAINCap.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/DataSourceApiFixture.h"
#include "simcamera/KernelModelFixture.h"
#include "twain/Constants.h"

#include "base/Interaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The distance between neighbouring values with 16 fraction bits, about 0.0000153. It is the
// tolerance wherever a capability value is compared with a plain double.
constexpr double kFix32 = 1.0 / 65536;   // what a TW_FIX32 value keeps
constexpr uint64_t kSecondVxc410 = 0x72B4D30000010002ull;
constexpr uint64_t kMakerCamera = 0x52E7A90000180005ull;   // the maker's own camera, not the brand's

// A value as a TW_FIX32 keeps it.
double Fix32(double v) { return std::round(v * 65536) / 65536; }

// The camera API takes a 64-bit camera id as two words: kSecondVxc410 splits into 0x00010002 here
// and 0x72B4D300 in Hi.
uint32_t Lo(uint64_t id) { return uint32_t(id); }
uint32_t Hi(uint64_t id) { return uint32_t(id >> 32); }

// Collects the values that carry the given flags, in list order. GetValue starts behind the
// position it is given and moves it on, so -1 begins at the first item and a false return ends the
// walk. If nothing matches, the result is empty.
std::vector<double> Values(CTWAINCap* cap, uint32_t flags) {
    std::vector<double> values;
    double v = 0;
    for (int position = -1; cap->GetValue(&v, flags, &position);) values.push_back(v);
    return values;
}

// The same walk for string capabilities. An item with an empty text still counts: a list holding
// one empty string gives a vector of size 1, not 0.
std::vector<std::string> Strings(CTWAINCap* cap, uint32_t flags) {
    std::vector<std::string> values;
    std::string v;
    for (int position = -1; cap->GetString(&v, flags, &position);) values.push_back(v);
    return values;
}

// The summary's feature words by their byte offsets, read independently of
// the data source's own names.
uint32_t SummaryWord(const UcxCameraTypeSummary& summary, size_t offset) {
    uint32_t word;
    // Copied byte by byte, so the offset needs no alignment; it must leave four bytes inside the
    // summary.
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&summary) + offset, 4);
    return word;
}

// Each test puts its cameras on the bus (Attach), then starts the camera
// API (Start).
class InitializeOverTheSimulatedCamera : public simcamera::DataSourceApiFixture {
protected:
    // Both switches are off so that the base fixture neither adds a camera nor starts the API. A
    // test can then decide which cameras are on the bus before the API looks for them.
    InitializeOverTheSimulatedCamera() {
        options_.attach = false;
        options_.init = false;
    }
    void SetUp() override {
        DataSourceApiFixture::SetUp();
        // A failed ASSERT in the base class only leaves the base SetUp, so it has to be asked for
        // here before going on.
        if (HasFatalFailure()) return;
        // Process id and test name keep runs that share the temporary folder apart.
        folder_ = fs::temp_directory_path() / ("camerainit-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_ / "module");
        fs::create_directories(folder_ / "data");
        // The source needs its own capabilities before a hardware object fills them: the device
        // list, the version texts and the shading folder are read from the source, not from the
        // hardware object.
        source_.CreateCapabilities();
        // The firmware texts are kept per camera slot outside any hardware object, so one left by
        // an earlier test in this process would otherwise show up here.
        for (int i = 0; i < kHardwareCameraSlots; ++i) SetFirmwareText(i, "");
    }
    void TearDown() override {
        // The hardware object goes first, while the camera API it closes its camera through is
        // still running. The base class, which ends the API, comes last.
        hw_.reset();
        // The camera list is shared by the whole process, so it is emptied for the next test.
        CameraList() = HardwareCameraList{};
        // With an error code remove_all does not throw, so a leftover folder cannot fail a test
        // that has passed.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        DataSourceApiFixture::TearDown();
    }
    std::shared_ptr<fw1394::SimVxc410> Attach(uint64_t id = fw1394::SimCamera::kVxc410Id) { return attachCamera(id); }
    void Start() { startApi(); }

    // Replaces the object of the fixture and returns a reference that holds until the next call or
    // until hw_ is reset. The new object is built before the old one is destroyed, so tests that
    // need the old camera closed first reset hw_ themselves.
    CHardware& Hardware() {
        hw_ = std::make_unique<CHardware>(&source_);
        hw_->Records().m_moduleFolder = (folder_ / "module").string();
        // Ends in a slash because file names are appended to it directly.
        hw_->Records().m_commonDataFolder = (folder_ / "data").string() + "/";
        return *hw_;
    }

    // How many capabilities of each id the hardware layer holds.
    std::map<uint32_t, int> IdCounts() {
        std::map<uint32_t, int> counts;
        // A missing key starts at zero, so the map holds exactly the ids present, and any count
        // above 1 is a doubled capability.
        for (int i = 0; i < hw_->Records().m_caps.GetSize(); ++i) ++counts[hw_->Records().m_caps.GetAt(i)->GetId()];
        return counts;
    }

    fs::path folder_;
    CKovixTwain source_;
    std::unique_ptr<CHardware> hw_;
};

// One row of the capability table: what Initialize creates.
enum class When { Always, Binning, Cooling, Saturation, Color, Qvora };
// The expected shape of one capability. A row whose condition is not met is a check as well: the
// capability must then not exist.
struct CapRow {
    uint32_t id;
    uint32_t container;
    uint32_t type;
    const char* label;   // null: the constant's name
    bool saved;
    uint32_t access;
    double current;      // NAN: no value, or a value checked elsewhere
    When when = When::Always;
};

// Runs Initialize once and compares its whole result with a table written out by hand. Order
// matters in two places: the colour matrix is reset to the built-in one before it is compared with
// the capabilities, and the Qvora flag is read after Initialize has removed it.
TEST_F(InitializeOverTheSimulatedCamera, OneCameraGetsEveryCapabilityOfTheTable) {
    Attach();
    Start();
    // Collects message boxes for as long as it is in scope, so the test can state that none was
    // shown.
    pfbase::InteractionCapture boxes;
    CHardware& hw = Hardware();
    // On failure the text of the last initialisation error is printed, which tells more than a
    // bare false.
    ASSERT_TRUE(hw.Initialize()) << (hw.Records().m_initErrors.empty() ? "" : hw.Records().m_initErrors.back().message);
    EXPECT_TRUE(hw.Records().m_initErrors.empty());
    EXPECT_TRUE(boxes.boxes().empty());   // firmware 3.0 needs no update

    UcxCameraTypeSummary summary{};
    ASSERT_EQ(camapi::ucxGetCameraTypeSummary(hw.GuidLo(), hw.GuidHi(), &summary), UCX_OK);
    double d[kDefaultParameterCount];
    // The test folders hold no definition files, so the object has to start from these built-in
    // values. The table refers to them by index instead of repeating the numbers.
    SetBuiltInDefaultParameters(d);
    const bool binning = hw.Records().m_bBinningModes;
    // Which groups of capabilities to expect, taken from the camera's own summary. Binning alone
    // comes from the hardware object, which finds it out while building the mode records.
    const std::map<When, bool> present = {
        {When::Always, true},
        {When::Binning, binning},
        {When::Cooling, SummaryWord(summary, 3524) != 0},
        {When::Saturation, SummaryWord(summary, 3496) != 0},
        {When::Color, SummaryWord(summary, 3492) != 0},
        {When::Qvora, SummaryWord(summary, 3576) != 0},
    };
    // The simulated VXC410 is a colour camera with cooling and Qvora.
    EXPECT_TRUE(present.at(When::Color));
    // These checks make sure that the rows for cooling and Qvora are compared as present, not
    // passed over as absent.
    EXPECT_TRUE(present.at(When::Cooling));
    EXPECT_TRUE(present.at(When::Qvora));

    const uint32_t OV = TWON_ONEVALUE, EN = TWON_ENUMERATION, RG = TWON_RANGE;
    const CapRow rows[] = {
        {CAP_SHOW_ALL_RESOLUTIONS, OV, TWTY_BOOL, "Show all Resolutions", true, 2, 0},
        {ICAP_FINE_EXPOSURE_VALUE, OV, TWTY_FIX32, nullptr, false, 1, NAN},
        {ICAP_EXPOSURE_RANGES, OV, TWTY_FIX32, nullptr, false, 0, 0.2},
        {ICAP_EXPOSURE_STEPS, EN, TWTY_INT32, nullptr, false, 0, 10000},
        {ICAP_EXPOSURETIME, EN, TWTY_FIX32, "Exposure time", true, 2, d[kDefaultExposureTime] / 1000},
        {ICAP_EXPOSURE_FACTOR, OV, TWTY_FIX32, "Exposure time factor", false, 0, 1.0},
        {ICAP_GAIN, RG, TWTY_FIX32, "Gain", true, 2, d[kDefaultGain]},
        {ICAP_AUTOBRIGHT, OV, TWTY_BOOL, "Auto Exposure", true, 1, d[kDefaultAutoExposure]},
        {ICAP_BRIGHTNESS, RG, TWTY_FIX32, "Brightness", true, 2, d[kDefaultBrightness]},
        {ICAP_AUTO_HIGHLIGHT, OV, TWTY_BOOL, "Auto Contrast Highlight", true, 1, 0},
        {ICAP_AUTO_SHADOW, OV, TWTY_BOOL, "Auto Contrast Shadow", true, 1, 0},
        {ICAP_SHADOW, RG, TWTY_FIX32, "Black", true, 1, 0},
        {ICAP_HIGHLIGHT, RG, TWTY_FIX32, "White", true, 1, 255},
        {ICAP_AUTO_GAMMA, OV, TWTY_BOOL, "Auto Gamma", true, 1, 0},
        {ICAP_GAMMA, OV, TWTY_FIX32, "Gamma", true, 1, d[kDefaultGamma]},
        {ICAP_PIXELTYPE, EN, TWTY_UINT16, "Image Type", true, 2, TWPT_RGB},
        {ICAP_LIVE_PIXELTYPE, EN, TWTY_UINT16, "Live Image Type", false, 0, TWPT_RGB},
        {ICAP_SHADING_REFERENCE, EN, TWTY_STR255, "Shading", true, 2, NAN},
        {ICAP_HISTOGRAM_MODE, EN, TWTY_UINT16, "Histogram mode", true, 2, 1},
        {ICAP_SHOW_UO_EXPOSURE, OV, TWTY_BOOL, "Under/Over exposure", true, 1, 0},
        {ICAP_FLIP_HORIZONTAL, OV, TWTY_BOOL, "Flip Horizontal", true, 1, 0},
        {ICAP_FLIP_VERTICAL, OV, TWTY_BOOL, "Flip Vertical", true, 1, 0},
        {ICAP_SHARPEN2, EN, TWTY_UINT16, "Sharpen", true, 2, 0},
        {ICAP_NEGATIVE_PATTERN, OV, TWTY_BOOL, "Negative Image", true, 1, 0},
        {ICAP_CROSSHAIR_INDICATOR, OV, TWTY_BOOL, "Crosshair Indicator", true, 1, 0},
        {ICAP_FOCUS_RECT, OV, TWTY_FRAME, "Focus finder area", true, 1, NAN},
        {CAP_FIND_FOCUS, OV, TWTY_BOOL, "Find Focus", true, 1, 0},
        {ICAP_COLOR_RECT, OV, TWTY_FRAME, "Color check area", true, 1, NAN},
        {ICAP_CHECK_COLOR, OV, TWTY_BOOL, "Check Color", true, 1, 0},
        {CAP_SHOW_COLOR_WHEEL, OV, TWTY_BOOL, "Color Circle always visible", true, 1, 0},
        {ICAP_ROI, OV, TWTY_FRAME, "Region of interest", true, 1, NAN},
        {ICAP_USE_ROI, OV, TWTY_BOOL, "Crop to ROI", true, 1, 0},
        {CAP_USE_ZOOM_FOCUS, OV, TWTY_BOOL, "Zoom Focus", true, 1, 0},
        {CAP_ZOOM_FOCUS, OV, TWTY_UINT16, "Zoom Focus", false, 1, 0},
        {ICAP_SENSITIVITY_BINNING, OV, TWTY_BOOL, "High sensitivity Binning", true, 2,
         d[kDefaultHighSensitivityBinning], When::Binning},
        {ICAP_CAPT_MODE_IS_BINNED, OV, TWTY_BOOL, "Captured mode is binned", false, 0, NAN, When::Binning},
        {ICAP_LIVE_MODE_IS_BINNED, OV, TWTY_BOOL, "Live mode is binned", false, 0, NAN, When::Binning},
        {CAP_SHOW_FPS_VALUES, OV, TWTY_BOOL, "Show Frame rate display", true, 1, 0},
        {ICAP_LIVE_SHADING, OV, TWTY_BOOL, "Apply Shading Correction", true, 2, 0},
        {ICAP_LIVE_SHARPENING, OV, TWTY_BOOL, "Live Sharpening", true, 2, 0},
        {ICAP_AE_RECT, OV, TWTY_FRAME, "Spot Exposure", true, 1, NAN},
        {ICAP_USE_AE_RECT, OV, TWTY_BOOL, "Use Spot Exposure", true, 1, 0},
        {CAP_COOLING, OV, TWTY_BOOL, "Cooling", true, 1, 1, When::Cooling},
        {ICAP_COLOR_INTERPOLATION, EN, TWTY_UINT16, "Color Interpolation", true, 2, 0},
        // The range keeps whole steps from its minimum: the default 1.0 is
        // 20 steps of 0.04999.
        {ICAP_COLOR_SATURATION, RG, TWTY_FIX32, "Color Saturation", true, 1,
         std::round(d[kDefaultColorSaturation] / Fix32(0.04999)) * Fix32(0.04999), When::Saturation},
        {ICAP_COLOR_CORR_HUE, OV, TWTY_UINT16, "Color correction hue", true, 1, 0},
        {ICAP_COLOR_CORR_SAT, OV, TWTY_UINT16, "Color correction saturation", true, 1, 0},
        {ICAP_USE_COLOR_MATRIX, EN, TWTY_UINT16, "Color Matrix", true, 2, 5000},
        {ICAP_COLOR_MATRIX00, OV, TWTY_FIX32, nullptr, true, 1, NAN, When::Color},
        {ICAP_COLOR_MATRIX22, OV, TWTY_FIX32, nullptr, true, 1, NAN, When::Color},
        {ICAP_WHITE_BAL_RED, OV, TWTY_FIX32, "White balance red channel", true, 1, 1.0},
        {ICAP_WHITE_BAL_GREEN, OV, TWTY_FIX32, "White balance green channel", true, 1, 1.0},
        {ICAP_WHITE_BAL_BLUE, OV, TWTY_FIX32, "White balance blue channel", true, 1, 1.0},
        {ICAP_ENABLE_WB_THRESHOLD, OV, TWTY_BOOL, "Enable White Balance threshold", true, 1, 1},
        {ICAP_WHITE_BALANCE, EN, TWTY_STR255, "White Balance", true, 2, NAN},
        {ICAP_USE_WB_RECT, OV, TWTY_BOOL, "Use White Balance rectangle", true, 1, 0},
        // Made saved, then left out of the configuration by the last step.
        {ICAP_USE_QVORA, OV, TWTY_BOOL, "QV ORA", false, 2, 0, When::Qvora},
        {ICAP_LIVE_SIZE_OPTIMISATION, OV, TWTY_BOOL, "Live size optimisation", true, 2, 0},
        {ICAP_LIVE_MAX_XRESOLUTION, OV, TWTY_FIX32, "Image Size", true, 2, double(summary.SensorX)},
        {ICAP_LIVE_MAX_YRESOLUTION, OV, TWTY_FIX32, "Image Size", true, 2, double(summary.SensorY)},
        {CAP_CONFIGURATION, EN, TWTY_STR255, "Configuration", false, 2, NAN},
        {CAP_CHIPSIZE_WIDTH, OV, TWTY_STR255, "Chip size (width)", false, 0, NAN},
        {CAP_CHIPSIZE_HEIGHT, OV, TWTY_STR255, "Chip size (height)", false, 0, NAN},
        {CAP_LIVE_PIXELSIZE_WIDTH, OV, TWTY_FIX32, "Pixel size (width)", false, 0, 6.45},
        {CAP_LIVE_PIXELSIZE_HEIGHT, OV, TWTY_FIX32, "Pixel size (height)", false, 0, 6.45},
        {CAP_PIXELSIZE_WIDTH, OV, TWTY_FIX32, "Pixel size (width)", false, 0, 6.45},
        {CAP_PIXELSIZE_HEIGHT, OV, TWTY_FIX32, "Pixel size (height)", false, 0, 6.45},
    };
    // Taken once, after Initialize, so the loop can check that an id was not added twice.
    const std::map<uint32_t, int> counts = IdCounts();
    for (const CapRow& r : rows) {
        SCOPED_TRACE(CapabilityName(r.id));
        CTWAINCap* cap = hw.Records().m_caps.Find(r.id);
        if (!present.at(r.when)) {
            // A feature the camera lacks leaves no capability behind, not even a disabled one.
            EXPECT_EQ(cap, nullptr);
            continue;
        }
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(counts.at(r.id), 1);
        EXPECT_EQ(cap->GetContainer(), r.container);
        EXPECT_EQ(cap->GetItemType(), r.type);
        // A row without a label expects the name of the constant itself.
        EXPECT_EQ(cap->GetName(), r.label ? std::string(r.label) : CapabilityName(r.id));
        EXPECT_EQ(cap->IsSaved(), r.saved);
        EXPECT_EQ(cap->GetAccess(), r.access);
        // NAN cannot be compared with anything, not even itself, so it marks rows whose value is
        // checked further down or not at all.
        if (std::isnan(r.current)) continue;
        // Starting at -1 keeps an unwritten value from passing as one of the many expected zeros.
        double current = -1, def = -1;
        ASSERT_TRUE(cap->GetValue(&current, CAPITEM_CURRENT, nullptr));
        ASSERT_TRUE(cap->GetValue(&def, CAPITEM_DEFAULT, nullptr));
        // Two TW_FIX32 steps, since the capability's value and the expected one may each be
        // rounded. The default is held to the same number, as nothing has changed the current
        // value since it was created.
        EXPECT_NEAR(current, r.current, 2 * kFix32);
        EXPECT_NEAR(def, r.current, 2 * kFix32);
    }

    // Ranges and lists.
    struct Range {
        uint32_t id;
        double min, max, step;
    } ranges[] = {{ICAP_GAIN, 1.0, 8.1, 0.101},
                  {ICAP_BRIGHTNESS, -1000, 1000, 1},
                  {ICAP_SHADOW, 0, 255, 1},
                  {ICAP_HIGHLIGHT, 0, 255, 1},
                  {ICAP_COLOR_SATURATION, 0, 3.0, 0.04999}};
    // Minimum, maximum and step are read by their own flags from the same range capability; each
    // may be off by one TW_FIX32 step.
    for (const Range& r : ranges) {
        SCOPED_TRACE(CapabilityName(r.id));
        CTWAINCap* cap = hw.Records().m_caps.Find(r.id);
        ASSERT_NE(cap, nullptr);
        double v = 0;
        ASSERT_TRUE(cap->GetValue(&v, CAPITEM_RANGE_MIN, nullptr));
        EXPECT_NEAR(v, r.min, kFix32);
        ASSERT_TRUE(cap->GetValue(&v, CAPITEM_RANGE_MAX, nullptr));
        EXPECT_NEAR(v, r.max, kFix32);
        ASSERT_TRUE(cap->GetValue(&v, CAPITEM_STEP, nullptr));
        EXPECT_NEAR(v, r.step, kFix32);
    }
    struct List {
        uint32_t id;
        std::vector<double> values;
    } lists[] = {{ICAP_EXPOSURE_STEPS, {1000, 10000}},
                 {ICAP_PIXELTYPE, {TWPT_GRAY, TWPT_RGB}},
                 {ICAP_LIVE_PIXELTYPE, {TWPT_GRAY, TWPT_RGB}},
                 {ICAP_HISTOGRAM_MODE, {1, 2, 3, 4, 5}},
                 {ICAP_SHARPEN2, {0, 1, 2, 3, 4, 5}},
                 {ICAP_COLOR_INTERPOLATION, {0, 1}},
                 {ICAP_USE_COLOR_MATRIX, {1, 2800, 3200, 5000}}};
    // Whole vectors are compared, so a surplus value or another order fails too, not only a
    // missing value.
    for (const List& l : lists)
        EXPECT_EQ(Values(hw.Records().m_caps.Find(l.id), CAPITEM_VALUE), l.values) << CapabilityName(l.id);
    // The two exposure step fields have to match the ends of the ICAP_EXPOSURE_STEPS list above.
    EXPECT_EQ(hw.Records().m_nExposureStep, 1000);
    EXPECT_EQ(hw.Records().m_nExposureStepMax, 10000);
    EXPECT_NEAR(hw.Records().m_dExposureRange, 0.2, 1e-6);

    struct Frame {
        uint32_t id;
        int32_t rect[4];
    } frames[] = {{ICAP_FOCUS_RECT, {1000, 1000, 2500, 2500}},
                  {ICAP_COLOR_RECT, {2000, 2000, 3500, 3500}},
                  {ICAP_ROI, {1000, 1000, 9000, 9000}},
                  {ICAP_AE_RECT, {1000, 1000, 2500, 2500}}};
    for (const Frame& f : frames) {
        int32_t rect[4] = {};
        ASSERT_TRUE(hw.Records().m_caps.Find(f.id)->GetFrame(rect, CAPITEM_CURRENT)) << CapabilityName(f.id);
        // Turned into vectors because arrays would be compared by address; on a mismatch gtest
        // then prints the four numbers of both.
        EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), std::vector<int32_t>(f.rect, f.rect + 4));
    }

    // The colour matrix is the built-in one without a user file.
    hw.SetDefaultColorMatrix();
    // Elements 0 and 8 of the nine are the first and the last of the matrix's diagonal, matching
    // the indices 00 and 22 of the capabilities.
    EXPECT_NEAR(hw.Records().m_caps.Find(ICAP_COLOR_MATRIX00)->GetCurrentValue(), hw.Colour().ColorMatrix()[0], kFix32);
    EXPECT_NEAR(hw.Records().m_caps.Find(ICAP_COLOR_MATRIX22)->GetCurrentValue(), hw.Colour().ColorMatrix()[8], kFix32);

    // Chip and pixel sizes from the sensor.
    char width[32], height[32];
    // The factor is the pixel size of 6.45 divided by 1000, so 1000 pixels would give the text
    // 6.4500. Both capabilities are strings, hence the exact comparison with four decimals.
    std::snprintf(width, sizeof width, "%.4f", summary.SensorX * 6.45e-3);
    std::snprintf(height, sizeof height, "%.4f", summary.SensorY * 6.45e-3);
    EXPECT_EQ(Strings(hw.Records().m_caps.Find(CAP_CHIPSIZE_WIDTH), CAPITEM_CURRENT), std::vector<std::string>{width});
    EXPECT_EQ(Strings(hw.Records().m_caps.Find(CAP_CHIPSIZE_HEIGHT), CAPITEM_CURRENT), std::vector<std::string>{height});
    EXPECT_EQ(hw.Records().m_nSensorWidth, summary.SensorX);
    // The reference values are the pixel size in hundredths: 6.45 becomes 645.
    EXPECT_EQ(hw.Records().m_nPixelRefX, 645);
    EXPECT_EQ(hw.Records().m_nPixelRefY, 645);
    EXPECT_EQ(hw.Records().m_dPixelWidth, 6.45);

    // The formats and their records.
    EXPECT_FALSE(hw.Records().m_modes.empty());
    // Both pointers lead through the current value of a format capability to its record, so this
    // also shows that the two lists were linked to the records.
    ASSERT_NE(hw.GetLiveMode(), nullptr);
    ASSERT_NE(hw.GetCaptureMode(), nullptr);

    // The camera list and the version texts.
    ucxInfo info{};
    ASSERT_EQ(camapi::ucxGetInfo(hw.GuidLo(), hw.GuidHi(), &info), UCX_OK);
    // Read as raw bytes, so the expected text does not lean on the data source's own way of
    // building it.
    const auto* ib = reinterpret_cast<const uint8_t*>(&info);
    char identity[32];
    // Four digits from bytes 8 and 9, high byte first, then two digits each from bytes 5 and 6.
    // For example 0x00 0x2B with 20 and 25 gives 00432025. The leading zeros keep the parts at
    // fixed places.
    std::snprintf(identity, sizeof identity, "%4.4d%2.2d%2.2d", int(int16_t(ib[8] << 8 | ib[9])), int(ib[5]),
                  int(ib[6]));
    CTWAINCap* device = source_.GetCap(CAP_DEVICE);
    EXPECT_EQ(Strings(device, CAPITEM_VALUE), std::vector<std::string>{std::string("VXC410\t") + identity});
    // With one camera the current entry and the whole list are the same.
    EXPECT_EQ(Strings(device, CAPITEM_CURRENT), Strings(device, CAPITEM_VALUE));
    EXPECT_EQ(hw.GetCameraId(), std::string("VXC410\t") + identity);
    CTWAINCap* version = source_.GetCap(CAP_VERSION_INFO);
    // The order counts: source, camera library, firmware. The first of the three is the current
    // one.
    EXPECT_EQ(Strings(version, CAPITEM_VALUE),
              (std::vector<std::string>{GetSourceVersionText(), GetCameraLibVersionText(), "Firmware 3.0"}));
    EXPECT_EQ(Strings(version, CAPITEM_CURRENT), std::vector<std::string>{GetSourceVersionText()});

    // The saved capabilities are offered as extended and changeable ones.
    const std::vector<double> extended = Values(source_.GetCap(CAP_EXTENDEDCAPS), CAPITEM_VALUE);
    const std::vector<double> changeable = Values(source_.GetCap(CAP_USER_CHANGEABLE_CAPS), CAPITEM_CURRENT);
    // Ids are held as doubles in these lists; whole numbers of this size compare exactly.
    auto has = [](const std::vector<double>& v, double id) { return std::find(v.begin(), v.end(), id) != v.end(); };
    for (uint32_t id : {ICAP_GAIN, ICAP_EXPOSURETIME, ICAP_ROI, ICAP_CAPT_FORMAT_ID})
        EXPECT_TRUE(has(extended, id) && has(changeable, id)) << CapabilityName(id);
    // The table has both as not saved and with access 0, so they must not be offered as
    // changeable.
    for (uint32_t id : {ICAP_EXPOSURE_FACTOR, CAP_CHIPSIZE_WIDTH})
        EXPECT_FALSE(has(changeable, id)) << CapabilityName(id);
    // The Qvora switch is listed while still saved, then loses the flag.
    EXPECT_TRUE(has(changeable, ICAP_USE_QVORA));
    for (double id : {32831, 32832, 32833, 32834}) EXPECT_TRUE(has(changeable, id)) << id;
    EXPECT_EQ(Strings(source_.GetCap(CAP_SHADING_FOLDER), CAPITEM_CURRENT),
              std::vector<std::string>{hw.Records().m_commonDataFolder});

    // The camera is open.
    EXPECT_NE(camapi::ucxIsOpen(hw.GuidLo(), hw.GuidHi()), 0);
    // The object's own flag has to agree with what the API reports for the same camera.
    EXPECT_TRUE(hw.Records().m_bCameraOpen);
}

TEST_F(InitializeOverTheSimulatedCamera, TheExposureListGrowsByFivePercentInWholeMilliseconds) {
    Attach();
    Start();
    CHardware& hw = Hardware();
    ASSERT_TRUE(hw.Initialize());
    UcxCameraTypeSummary summary{};
    ASSERT_EQ(camapi::ucxGetCameraTypeSummary(hw.GuidLo(), hw.GuidHi(), &summary), UCX_OK);
    // At least 600 s, and more only if the camera can do more: a reported 300000 gives 300 s and
    // leaves 600, a reported 900000 gives 900 s.
    const double longest = std::max(600.0, summary.MaxExposureTime[0] / 1000.0);
    EXPECT_EQ(hw.Records().m_dMaxExposure, longest);

    const std::vector<double> seconds = Values(hw.Records().m_caps.Find(ICAP_EXPOSURETIME), CAPITEM_VALUE);
    ASSERT_GT(seconds.size(), 20u);
    // The list opens with half a millisecond and then goes up one millisecond at a time, because 5
    // % of such short times is less than the whole millisecond it has to move by.
    const double first[] = {0.0005, 0.001, 0.002, 0.003, 0.004, 0.005, 0.006};
    for (size_t i = 0; i < std::size(first); ++i) EXPECT_NEAR(seconds[i], first[i], kFix32) << i;
    EXPECT_NEAR(seconds.back(), longest, kFix32);
    // The millisecond list is the capability's list without the 0.5 ms.
    ASSERT_EQ(hw.Records().m_exposuresMs.size() + 1, seconds.size());
    // The capability has the extra 0.5 ms in front, so entry i here belongs to entry i + 1 there.
    // The loop starts at 1 because it looks back; entry 0 is the 0.001 s checked above.
    for (size_t i = 1; i < hw.Records().m_exposuresMs.size(); ++i) {
        const uint32_t before = hw.Records().m_exposuresMs[i - 1], now = hw.Records().m_exposuresMs[i];
        // Strictly rising: rounding to whole milliseconds must not produce the same time twice.
        EXPECT_GT(now, before);
        // No larger step than 5 % of the running value, whole milliseconds.
        if (before >= 20) {
            // The bound leaves room for rounding: two growth steps, rounded up, plus one. After 20
            // ms the next entry may be at most 24, after 100 ms at most 112. Below 20 ms a step of
            // one millisecond is itself 5 % or more, so the rule is not applied there.
            EXPECT_LE(now, uint32_t(std::ceil(before * 1.05 * 1.05)) + 1) << before;
        }
        EXPECT_NEAR(seconds[i + 1], now / 1000.0, kFix32);
    }
}

TEST_F(InitializeOverTheSimulatedCamera, WithoutACameraItFailsWithOneRecord) {
    // Started with an empty bus, since no camera was attached before it.
    Start();
    CHardware& hw = Hardware();
    EXPECT_FALSE(hw.Initialize());
    ASSERT_EQ(hw.Records().m_initErrors.size(), 1u);
    EXPECT_EQ(hw.Records().m_initErrors[0].code, 1);
    EXPECT_NE(hw.Records().m_initErrors[0].message.find("No camera connected or camera does not respond!"), std::string::npos);
    // One empty text and not an empty list, unlike the device list below, which has no entry at
    // all.
    EXPECT_EQ(Strings(source_.GetCap(CAP_VERSION_INFO), CAPITEM_VALUE), std::vector<std::string>{""});
    EXPECT_TRUE(Strings(source_.GetCap(CAP_DEVICE), CAPITEM_VALUE).empty());
    EXPECT_FALSE(hw.Records().m_bCameraOpen);
    // The failure comes before the capability table is built, so not even a basic entry such as
    // the gain exists.
    EXPECT_EQ(hw.Records().m_caps.Find(ICAP_GAIN), nullptr);
}

// Over the kernel's FireWire stack the record also says why no camera was
// found, as the camera API's error text gives it.
class InitializeOverTheKernel : public simcamera::KernelModelFixture<InitializeOverTheSimulatedCamera> {};

// The two cases share one simulated bus and build on each other: the first attaches a camera and
// denies access to its device, the second unplugs that camera. Their order can therefore not be
// swapped.
TEST_F(InitializeOverTheKernel, WithoutACameraTheRecordSaysWhy) {
    const struct {
        bool camera;
        bool denied;
        const char* reason;
    } cases[] = {
        {true, true, " (permission denied on /dev/fw1)"},
        {false, false, " (no camera on the FireWire bus)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Adds a camera only if the bus has none yet, since cameras outlast a pass of the loop.
        if (c.camera && cameras_.empty()) Attach();
        if (c.denied) model_->deny("/dev/fw1");
        if (!c.camera && !cameras_.empty()) model_->unplug(cameras_.front());
        // Started anew in each pass and ended at its close, so that the API looks at the bus as
        // the case has just arranged it.
        Start();
        CHardware& hw = Hardware();
        EXPECT_FALSE(hw.Initialize());
        ASSERT_EQ(hw.Records().m_initErrors.size(), 1u);
        EXPECT_EQ(hw.Records().m_initErrors[0].code, 1);
        // Searched for as part of the message, which may hold more text around it. The reason has
        // to follow the general sentence directly.
        EXPECT_NE(hw.Records().m_initErrors[0].message.find(
                      std::string("No camera connected or camera does not respond!") + c.reason),
                  std::string::npos)
            << hw.Records().m_initErrors[0].message;
        exitApi();
    }
}

// Two VXC410s: the remembered index chooses one when it names an entry;
// the other camera is closed again.
TEST_F(InitializeOverTheSimulatedCamera, TwoCamerasAndARememberedIndex) {
    Attach();
    // Another production run, so the two entries differ.
    std::vector<uint8_t> identity(12, 0);
    // Another serial number besides the other production bytes, so the second camera does not
    // share its identity with the first.
    const uint32_t serial = fw1394::SimVxc410::kSerialNumber + 1;
    std::memcpy(identity.data(), &serial, 4);
    const uint8_t production[] = {1, 20, 25, 3, 0x00, 0x2B};
    // Placed behind the four bytes of the serial number. The block has 12 bytes, so the last two
    // stay zero.
    std::memcpy(identity.data() + 4, production, sizeof production);
    Attach(kSecondVxc410)->setMemory(fw1394::SimVxc410::kInfoTransfer, 0, fw1394::SimVxc410::kIdentityAddress, 0,
                                     identity);
    Start();
    // Valid indices with two cameras are 0 and 1. Both -1 and 2 fall outside and lead to the first
    // entry instead of an error.
    const struct {
        int remembered;
        int entry;   // the current entry of CAP_DEVICE
    } cases[] = {{1, 1}, {0, 0}, {-1, 0}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered);
        CHardware& hw = Hardware();
        // Has to be set before Initialize, which makes the choice; the object is new in each pass
        // and carries nothing over.
        hw.Records().m_nRememberedCamera = c.remembered;
        ASSERT_TRUE(hw.Initialize());
        CTWAINCap* device = source_.GetCap(CAP_DEVICE);
        ASSERT_EQ(device->GetCount(CAPITEM_VALUE), 2);
        EXPECT_EQ(device->GetCurrentIndex(), c.entry);
        CCapItem* item = nullptr;
        ASSERT_TRUE(device->FindItem(CAPITEM_CURRENT, &item, nullptr));
        // The item's user data holds the slot number itself, converted to a pointer, and must not
        // be dereferenced. Slot and list index are different things: a slot belongs to the search
        // result, an index to the entries of CAP_DEVICE.
        const int slot = int(reinterpret_cast<intptr_t>(item->GetUserData()));
        EXPECT_EQ(hw.Records().m_nCamera, slot);
        const uint64_t chosen = CameraList().guids[slot];
        // Works because there are exactly two slots: 1 - 0 is 1 and 1 - 1 is 0.
        const uint64_t other = CameraList().guids[1 - slot];
        EXPECT_NE(camapi::ucxIsOpen(Lo(chosen), Hi(chosen)), 0);
        EXPECT_EQ(camapi::ucxIsOpen(Lo(other), Hi(other)), 0);
        hw_.reset();   // closes the chosen camera
    }
}

TEST_F(InitializeOverTheSimulatedCamera, ACameraOfAnotherMakerIsLeftOutAndClosed) {
    // Attached first, so the camera to be chosen is not simply the first one on the bus.
    Attach(kMakerCamera);
    Attach();
    Start();
    CHardware& hw = Hardware();
    ASSERT_TRUE(hw.Initialize());
    EXPECT_EQ(CameraList().count, 2);   // both found, one listed
    CTWAINCap* device = source_.GetCap(CAP_DEVICE);
    const std::vector<std::string> entries = Strings(device, CAPITEM_VALUE);
    ASSERT_EQ(entries.size(), 1u);
    // Searching backwards from position 0 can only match there, which makes this a test for the
    // prefix.
    EXPECT_EQ(entries[0].rfind("VXC410\t", 0), 0u);
    // Goes through the slot the object chose, since the list has one entry fewer than there are
    // slots in use.
    EXPECT_EQ(CameraList().guids[hw.Records().m_nCamera], fw1394::SimCamera::kVxc410Id);
    EXPECT_EQ(camapi::ucxIsOpen(Lo(kMakerCamera), Hi(kMakerCamera)), 0);
}

// The firmware version compared as (major, minor): older than 2.1 shows the
// notice, top-most with an OK button, and the initialisation goes on.
TEST_F(InitializeOverTheSimulatedCamera, OldFirmwareShowsTheNoticeAndGoesOn) {
    // Kept so that the version can be changed between the passes, while the API stays started and
    // the camera stays on the bus.
    auto sim = Attach();
    Start();
    // The pairs tell comparing numbers from other ways. 1.12 is old although its minor number is
    // above 1, because the major number decides. 2.10 is new enough because 10 is compared with 1
    // as a number.
    const struct {
        uint8_t major, minor;
        bool notice;
    } cases[] = {{2, 0, true}, {2, 1, false}, {1, 12, true}, {3, 0, false}, {2, 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        sim->setFirmwareVersion(c.major, c.minor);
        // One per pass, so boxes of the earlier passes are not counted again.
        pfbase::InteractionCapture capture;
        CHardware& hw = Hardware();
        EXPECT_TRUE(hw.Initialize());
        const std::vector<pfbase::MessageBoxRecord> boxes = capture.boxes();
        // Stops here on a wrong count, because the checks below read the first box.
        ASSERT_EQ(boxes.size(), c.notice ? 1u : 0u);
        if (c.notice) {
            EXPECT_EQ(boxes[0].text,
                      "The VXC410 camera firmware is out-of-date.\nPlease use the Vemor Firmware Updater!");
            // The low four bits of a message box style say which buttons it has; the top-most flag
            // is a separate bit above them.
            EXPECT_EQ(boxes[0].style & 0xF, pfbase::kMbOk);
            EXPECT_NE(boxes[0].style & pfbase::kMbTopmost, 0u);
        }
        EXPECT_EQ(hw.GetFirmwareText(), "Firmware " + std::to_string(c.major) + "." + std::to_string(c.minor));
        // Ends this object before the next pass sets another version and initialises again.
        hw_.reset();
    }
}

// Guards against capabilities and records piling up: a camera change runs the set-up again over
// lists that are already filled, and each id has to be replaced, not added.
TEST_F(InitializeOverTheSimulatedCamera, ChangeCameraTwiceKeepsOneCapabilityPerId) {
    Attach();
    Start();
    CHardware& hw = Hardware();
    ASSERT_TRUE(hw.Initialize());
    // The state after the first set-up, against which both rounds are measured.
    const std::map<uint32_t, int> first = IdCounts();
    const size_t modes = hw.Records().m_modes.size();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // With a single camera on the bus the change leads back to the same one, so the same
        // capabilities and modes are expected again.
        ASSERT_TRUE(hw.ChangeCamera(0, 0));
        const std::map<uint32_t, int> counts = IdCounts();
        for (const auto& [id, n] : counts) EXPECT_EQ(n, 1) << CapabilityName(id);
        // The number of ids is compared as well, since counts of 1 alone would not show a
        // capability that got lost.
        EXPECT_EQ(counts.size(), first.size());
        EXPECT_EQ(hw.Records().m_modes.size(), modes);
        // Asked again instead of kept from before, because the records behind the formats may have
        // been rebuilt.
        ASSERT_NE(hw.GetLiveMode(), nullptr);
        EXPECT_EQ(source_.GetCap(CAP_DEVICE)->GetCount(CAPITEM_VALUE), 1);
        EXPECT_NE(camapi::ucxIsOpen(hw.GuidLo(), hw.GuidHi()), 0);
    }
    // A second Initialize without a change replaces, never doubles.
    ASSERT_TRUE(hw.Initialize());
    for (const auto& [id, n] : IdCounts()) EXPECT_EQ(n, 1) << CapabilityName(id);
}

// The camera opens exposing as it likes (10 ms), also when a camera change
// opens it anew; the live run starts at ICAP_EXPOSURETIME's exposure (30 ms)
// all the same, within one of the camera's exposure steps (1791 clocks of its
// 12.288 MHz normal read-out clock).
TEST_F(InitializeOverTheSimulatedCamera, TheCameraExposesAsTheExposureCapabilitySaysWhenItsLiveRunStarts) {
    Attach();
    Start();
    CHardware& hw = Hardware();
    ASSERT_TRUE(hw.Initialize());
    // The first pass looks at the state straight after Initialize, the second changes the camera
    // first, so both ways of opening it are covered by the same checks.
    for (const char* when : {"initialised", "camera changed"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "camera changed") ASSERT_TRUE(hw.ChangeCamera(0, 0));
        ASSERT_NE(hw.GetLiveMode(), nullptr);
        const double shown = hw.GetCapNumber(ICAP_EXPOSURETIME);
        // The capability holds seconds while the built-in default is in milliseconds. As a
        // TW_FIX32, 0.030 becomes 1966 / 65536, just under the exact value.
        EXPECT_NEAR(shown, 0.030, 1.0 / 65536);   // the built-in default, as a TW_FIX32
        // The API answers in microseconds. The tolerance is written with twice the clock, 2 * 1791
        // / 24576000, which is one step of about 0.146 ms. An exposure still at 10 ms would miss
        // it by far.
        EXPECT_NEAR(camapi::ucxGetExposureTime(hw.GuidLo(), hw.GuidHi()) / 1e6, shown, 2 * 1791 / 24576e3);
    }
}

// The scanner positions of the data folder reach the camera only as a
// whole 256-byte block.
TEST_F(InitializeOverTheSimulatedCamera, ScannerPositionFiles) {
    Attach();
    Start();
    // What the camera holds when no file was applied; the cases with an unusable file are expected
    // to end with exactly this.
    UcxScannerPositions baseline{};
    std::string tag;
    {
        // Limited to its own block because the reference is dead once hw_ is reset at its end;
        // only the baseline and the tag are carried on.
        CHardware& hw = Hardware();
        ASSERT_TRUE(hw.Initialize());
        ASSERT_TRUE(hw.SummaryHasScanner());
        ASSERT_EQ(camapi::ucxGetScannerPositions(hw.GuidLo(), hw.GuidHi(), &baseline), UCX_OK);
        // Part of the file name used below. It can be asked only after Initialize, as it is made
        // from the camera's own data.
        tag = hw.GetCameraFileTag();
        EXPECT_EQ(tag.rfind("VXC410 ", 0), 0u);
        hw_.reset();
    }
    std::vector<uint8_t> block(300);
    // Runs through different bytes and wraps at 256: index 36 gives 255 and index 37 gives 6. As 7
    // is odd, the first 256 bytes are all different, so a shifted or shortened copy would be
    // noticed.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + 3);
    // The limit lies between 255 and 256 bytes. A longer file is accepted and its first 256 bytes
    // are used; an empty file and a missing one are treated alike, and in neither case does
    // Initialize fail.
    const struct {
        const char* what;
        int bytes;        // -1: no file
        bool applied;
    } cases[] = {{"256 bytes", 256, true}, {"more", 300, true}, {"fewer", 255, false}, {"empty", 0, false},
                 {"none", -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CHardware& hw = Hardware();
        // The file is named after the camera, which the first run told.
        const std::string path = hw.Records().m_commonDataFolder + "Pads." + tag + " Pzc";
        // Removes the previous case's file, without which the case "none" would still find one.
        fs::remove(path);
        // The stream is a temporary, so it is closed and its bytes are written out at the end of
        // this statement, before Initialize looks for the file. Zero bytes still create the file.
        if (c.bytes >= 0) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(block.data()),
                                                                       c.bytes);
        ASSERT_TRUE(hw.Initialize());
        UcxScannerPositions now{};
        ASSERT_EQ(camapi::ucxGetScannerPositions(hw.GuidLo(), hw.GuidHi(), &now), UCX_OK);
        if (c.applied) {
            // Compares the size of the structure only, so the surplus bytes of the longer file do
            // not matter.
            EXPECT_EQ(std::memcmp(&now, block.data(), sizeof now), 0);
        } else {
            // These cases run after two that applied a file, so the check also shows that
            // positions from an earlier run do not remain in effect.
            EXPECT_EQ(std::memcmp(&now, &baseline, sizeof now), 0);
        }
        // Ends this object and its camera before the next pass, which starts from a new one.
        hw_.reset();
    }
}

} // namespace
