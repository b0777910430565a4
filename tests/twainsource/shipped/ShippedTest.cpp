// What an imaging application and the person at its screen see of the
// shipped data source: the live window's value texts whoever runs its code,
// the capabilities CAP_SUPPORTEDCAPS lists, the names of the formats, the
// language list and its switch, a second enable, a bad mode definition
// file.
#include "ShippedFixture.h"

#include "uitest/TextFit.h"

#include "base/GlobalMemory.h"
#include "base/Module.h"
#include "twain/ModelManager.h"
#include "base/SystemInfo.h"
#include "fw1394/SimCamera.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>

namespace shipped {
namespace {

bool Matches(const std::string& text, const char* pattern) { return std::regex_match(text, std::regex(pattern)); }

// A time with its unit, as the value texts show exposure times.
constexpr const char* kTimePattern = "[0-9]+(\\.[0-9])? (s|ms|\xC2\xB5s)";
// A factor with one decimal.
constexpr const char* kGainPattern = "[0-9]+\\.[0-9] x";

using ShippedWindow = Fixture;

TEST_F(ShippedWindow, ValueTextsStayWhenTheWindowHandlesItsOwnMessages) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // Shown by the window's own refresh, from the application's loop.
    EXPECT_TRUE(Matches(Text(kExposureText), kTimePattern)) << Text(kExposureText);
    EXPECT_TRUE(Matches(Text(kGainText), kGainPattern)) << Text(kGainText);

    // The person moves the gain slider one step: the window's handler
    // writes the new value.
    const std::string before = Text(kGainText);
    ASSERT_TRUE(driver_.clickControl(LiveWindow(), kGainSlider));
    driver_.key(VK_RIGHT);
    driver_.run();
    ASSERT_TRUE(Pump([&] { return Text(kGainText) != before; })) << "the gain text stayed " << before;
    EXPECT_TRUE(Matches(Text(kGainText), kGainPattern)) << Text(kGainText);
    // Every value and label shows whole.
    EXPECT_EQ(uitest::Describe(uitest::CutStaticTexts(LiveWindow())), "");

    // The tree's value menus name the values, as 12.104's table does.
    const struct {
        TW_UINT16 id;
        std::vector<std::string> items;
    } menus[] = {
        {ICAP_BITDEPTH, {"8 Bit/Channel", "16 Bit/Channel"}},
        {ICAP_PIXELTYPE, {"Grayscale", "Color"}},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.id);
        EXPECT_EQ(ValueMenu(m.id), m.items);
    }
    const std::vector<std::string> sharpen = ValueMenu(ICAP_SHARPEN2);
    ASSERT_FALSE(sharpen.empty());
    EXPECT_EQ(sharpen.front(), "Off");
}

// The exposure the simulated camera runs with, in microseconds, as the
// camera API the source loaded beside itself answers it (0 when not open).
uint32_t CameraExposureUs() {
    pfbase::ModuleHandle api = pfbase::LoadedModuleHandle("UcxVCam.dll");
    if (!api) return 0;
    using GetExposure = int32_t (*)(uint32_t lo, uint32_t hi);
    auto get = reinterpret_cast<GetExposure>(pfbase::ModuleSymbol(api, "ucxGetExposureTime"));
    if (!get) return 0;
    const uint64_t guid = fw1394::SimCamera::kVxc410Id;
    return uint32_t(get(uint32_t(guid), uint32_t(guid >> 32)));
}

// An exposure as the value texts show one of a millisecond or more.
std::string Milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
    return text;
}

// The camera exposes in steps of 1791 sensor clocks, at half of 24 576
// clocks a millisecond in its normal read-out: the nearest it comes to an
// exposure asked for is within one step.
constexpr double kCameraStepSeconds = 2 * 1791 / 24576e3;

// The camera opens with an exposure of its own (10 ms). The source's
// ICAP_EXPOSURETIME starts at the default definitions' 30 ms, and that is
// what the camera exposes with by the time the source is open, before the
// live window shows anything, and what the window shows.
TEST_F(ShippedWindow, TheCameraExposesAsTheExposureCapabilityAndTheWindowSay) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const auto current = [this](double* seconds) {
        TW_FIX32 value{};
        ASSERT_EQ(GetCurrentFix32(ICAP_EXPOSURETIME, &value), TWRC_SUCCESS);
        *seconds = value.Whole + value.Frac / 65536.0;
    };
    double capability = 0;
    ASSERT_NO_FATAL_FAILURE(current(&capability));
    EXPECT_NEAR(capability, 0.030, 1.0 / 65536);
    // The live run started while the source opened.
    EXPECT_NEAR(CameraExposureUs() / 1e6, capability, kCameraStepSeconds);

    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(Text(kExposureText), Milliseconds(capability));
    ASSERT_NO_FATAL_FAILURE(current(&capability));
    EXPECT_EQ(Text(kExposureText), Milliseconds(capability));
    EXPECT_NEAR(CameraExposureUs() / 1e6, capability, kCameraStepSeconds);
}

TEST_F(ShippedWindow, FormatsAreNamedBySizeAndModeInTheTreeAndItsMenus) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    for (TW_UINT16 id : {ICAP_CAPT_FORMAT_ID, ICAP_LIVE_FORMAT_ID}) {
        SCOPED_TRACE(id);
        const std::vector<std::string> items = ValueMenu(id);
        ASSERT_FALSE(items.empty());
        for (const std::string& item : items) EXPECT_TRUE(Matches(item, "[0-9]+ x [0-9]+\t.+")) << item;
        // The full frame of the VXC410's sensor comes first.
        EXPECT_EQ(items.front().substr(0, items.front().find('\t')), "1360 x 1024");
    }
}

TEST_F(ShippedWindow, ACaptureFormatIsNamedWithTheSizeOfItsRegionOfInterest) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The application asks for the top left quarter of the image.
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(toSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    layout.Frame.Right.Whole = TW_INT16(layout.Frame.Right.Whole / 2);
    layout.Frame.Bottom.Whole = TW_INT16(layout.Frame.Bottom.Whole / 2);
    ASSERT_EQ(toSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // The capture takes the region; the live image keeps the whole frame.
    const std::vector<std::string> capture = ValueMenu(ICAP_CAPT_FORMAT_ID);
    ASSERT_FALSE(capture.empty());
    EXPECT_EQ(capture.front().substr(0, capture.front().find('\t')), "680 x 512");
    const std::vector<std::string> live = ValueMenu(ICAP_LIVE_FORMAT_ID);
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.front().substr(0, live.front().find('\t')), "1360 x 1024");
}

TEST_F(ShippedWindow, ASecondEnableFailsAndLeavesTheSourceOpenNotEnabled) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(Enable(), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // State 4 now: a disable is out of sequence, the close takes the window.
    SetState(4);
    EXPECT_EQ(Disable(), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
    EXPECT_EQ(LiveWindow(), nullptr);
}

using ShippedCaps = Fixture;

TEST_F(ShippedCaps, SupportedCapabilitiesListTheCamerasToo) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Values supported;
    ASSERT_EQ(Get(CAP_SUPPORTEDCAPS, &supported), TWRC_SUCCESS);
    EXPECT_EQ(supported.conType, TWON_ARRAY);
    const auto& ids = supported.values;
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id listed twice";
    auto listed = [&](uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // The camera's settings and the source's own.
    for (uint32_t id : {ICAP_EXPOSURETIME, ICAP_GAIN, ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_CAPT_FORMAT_ID,
                        ICAP_LIVE_FORMAT_ID, CAP_LANGUAGE, ICAP_XFERMECH, CAP_USER_CHANGEABLE_CAPS})
        EXPECT_TRUE(listed(id)) << std::hex << id;
    // Every listed one is there to get.
    for (uint32_t id : ids) {
        TW_CAPABILITY cap{TW_UINT16(id), 0, nullptr};
        EXPECT_EQ(toSource(DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &cap), TWRC_SUCCESS) << std::hex << id;
        if (cap.hContainer) twainmem::Free(cap.hContainer);
    }
}

// The physical size every image source answers is the sensor's, in the
// unit ICAP_UNITS names (pixels, the one this source offers).
TEST_F(ShippedCaps, ThePhysicalSizeIsTheSensorsInTheSourcesUnit) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Values units, width, height, supported;
    ASSERT_EQ(Get(ICAP_UNITS, &units), TWRC_SUCCESS);
    EXPECT_EQ(units.values, std::vector<uint32_t>{TWUN_PIXELS});
    // The whole part of each TW_FIX32 (Get reads 16-bit items).
    ASSERT_EQ(Get(ICAP_PHYSICALWIDTH, &width), TWRC_SUCCESS);
    ASSERT_EQ(Get(ICAP_PHYSICALHEIGHT, &height), TWRC_SUCCESS);
    EXPECT_EQ(width.conType, TWON_ONEVALUE);
    EXPECT_EQ(width.values, std::vector<uint32_t>{1360});
    EXPECT_EQ(height.values, std::vector<uint32_t>{1024});
    ASSERT_EQ(Get(CAP_SUPPORTEDCAPS, &supported), TWRC_SUCCESS);
    for (uint32_t id : {ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT})
        EXPECT_NE(std::find(supported.values.begin(), supported.values.end(), id), supported.values.end()) << std::hex << id;
    // Read-only, like the sensor.
    EXPECT_EQ(SetOne(ICAP_PHYSICALWIDTH, TWTY_FIX32, 100), TWRC_FAILURE);
}

// With an image announced (state 6) and no capability negotiated as
// extended, a set is out of its state: the next image keeps what state 4
// set.
TEST_F(ShippedCaps, ASetWhileAnImageIsReadyIsASequenceError) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    Values extended;
    ASSERT_EQ(Get(CAP_EXTENDEDCAPS, &extended), TWRC_SUCCESS);
    EXPECT_TRUE(extended.values.empty());
    ASSERT_EQ(Enable(TW_FALSE), TWRC_SUCCESS);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    ASSERT_EQ(pending.Count, 1) << "no image announced";
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    Values pixel;
    ASSERT_EQ(Get(ICAP_PIXELTYPE, &pixel), TWRC_SUCCESS);
    ASSERT_LT(pixel.current, pixel.values.size());
    EXPECT_EQ(pixel.values[pixel.current], uint32_t(TWPT_RGB));
    EXPECT_EQ(toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    SetState(5);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
}

// The spot exposure is a way of the automatic exposure: switching the
// automatic exposure off clears it, switching it on again brings it back;
// a spot exposure the user cleared stays cleared.
TEST_F(ShippedCaps, TheSpotExposureComesBackWithTheAutomaticExposure) {
    ASSERT_NO_FATAL_FAILURE(Open());
    auto current = [&](TW_UINT16 id) {
        Values v;
        EXPECT_EQ(Get(id, &v), TWRC_SUCCESS) << std::hex << id;
        return v.values.empty() ? 0xFFFFu : v.values[0];
    };
    const struct Step {
        const char* what;
        TW_UINT16 id;
        uint32_t value;
        uint32_t autoBright, spot;
    } steps[] = {
        {"spot exposure on", ICAP_USE_AE_RECT, 1, 1, 1},
        {"automatic exposure off", ICAP_AUTOBRIGHT, 0, 0, 0},
        {"automatic exposure on", ICAP_AUTOBRIGHT, 1, 1, 1},
        {"spot exposure off", ICAP_USE_AE_RECT, 0, 0, 0},
        {"automatic exposure on without spot", ICAP_AUTOBRIGHT, 1, 1, 0},
        {"off again", ICAP_AUTOBRIGHT, 0, 0, 0},
        {"on again", ICAP_AUTOBRIGHT, 1, 1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(SetOne(s.id, TWTY_BOOL, s.value), TWRC_SUCCESS);
        EXPECT_EQ(current(ICAP_AUTOBRIGHT), s.autoBright);
        EXPECT_EQ(current(ICAP_USE_AE_RECT), s.spot);
    }
}

// What an application reads of an image before and after its transfer: the
// resolution it negotiated (ICAP_XRESOLUTION's current value) in the image
// information and in the bitmap's pixels per metre, and an end of job it
// did not ask for (no job control) after each pending-transfers call.
TEST_F(ShippedCaps, TheImageTellsTheNegotiatedResolutionAndNoEndOfJob) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    TW_FIX32 resolution{};
    ASSERT_EQ(GetCurrentFix32(ICAP_XRESOLUTION, &resolution), TWRC_SUCCESS);
    ASSERT_GT(resolution.Whole, 0);

    const TW_UINT32 untouched = 0xA5A5A5A5;
    ASSERT_EQ(Enable(TW_FALSE), TWRC_SUCCESS);
    TW_PENDINGXFERS pending{};
    pending.EOJ = untouched;
    ASSERT_EQ(toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    ASSERT_EQ(TW_UINT16{pending.Count}, 1) << "no image announced";
    EXPECT_EQ(TW_UINT32{pending.EOJ}, 0u) << "MSG_GET";
    SetState(6);

    TW_IMAGEINFO info{};
    ASSERT_EQ(toSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.XResolution.Whole, resolution.Whole);
    EXPECT_EQ(info.YResolution.Whole, resolution.Whole);
    EXPECT_EQ(info.XResolution.Frac, 0);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(toSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    ASSERT_NE(handle, nullptr);
    {
        const auto* header = static_cast<const pfbase::BITMAPINFOHEADER*>(twainmem::Lock(handle));
        ASSERT_NE(header, nullptr);
        // Dots per inch as pixels per metre, to the nearest whole one.
        const int32_t perMetre = int32_t(std::lround(resolution.Whole * 100 / 2.54));
        EXPECT_EQ(header->biXPelsPerMeter, perMetre);
        EXPECT_EQ(header->biYPelsPerMeter, perMetre);
        twainmem::Unlock(handle);
    }
    twainmem::Free(handle);
    pending.EOJ = untouched;
    ASSERT_EQ(toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT16{pending.Count}, 0);
    EXPECT_EQ(TW_UINT32{pending.EOJ}, 0u) << "MSG_ENDXFER";
    SetState(5);

    // A reset of an announced image says the same.
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    ASSERT_EQ(Enable(TW_FALSE), TWRC_SUCCESS);
    SetState(6);
    pending.EOJ = untouched;
    ASSERT_EQ(toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{pending.EOJ}, 0u) << "MSG_RESET";
    SetState(5);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(CloseSource(), TWRC_SUCCESS);
}

TEST_F(ShippedCaps, ABadModeDefinitionFileIsToldOfOnce) {
    const struct {
        const char* name;
        const char* content;   // null: no file
        size_t boxes;
    } cases[] = {
        {"no file", nullptr, 0},
        {"empty", "", 1},
        {"malformed", "<?xml version=\"1.0\"?>\n<Modes><Mode id=\"1\">", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder_ / "RDF_VXC410.XML";
        fs::remove(file);
        if (c.content) std::ofstream(file, std::ios::binary) << c.content;
        const size_t before = driver_.messageBoxes().size();
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_EQ(driver_.messageBoxes().size() - before, c.boxes);
        // The formats are offered as without a file.
        Values formats;
        EXPECT_EQ(Get(ICAP_CAPT_FORMAT_ID, &formats), TWRC_SUCCESS);
        EXPECT_FALSE(formats.values.empty());
        ASSERT_EQ(CloseSource(), TWRC_SUCCESS);
    }
}

using ShippedLanguage = Fixture;

TEST_F(ShippedLanguage, EnglishAloneWithoutSatellites) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Values language;
    ASSERT_EQ(Get(CAP_LANGUAGE, &language), TWRC_SUCCESS);
    EXPECT_EQ(language.values, (std::vector<uint32_t>{TWLG_ENGLISH}));
}

TEST_F(ShippedLanguage, TheSatelliteBesideTheSourceIsOfferedAndSwitchesTheWindow) {
    AddGermanSatellite();
    ASSERT_NO_FATAL_FAILURE(Open());
    Values language;
    ASSERT_EQ(Get(CAP_LANGUAGE, &language), TWRC_SUCCESS);
    EXPECT_EQ(language.conType, TWON_ENUMERATION);
    // English first; the system's language (English) current.
    EXPECT_EQ(language.values, (std::vector<uint32_t>{TWLG_ENGLISH, TWLG_GERMAN}));
    EXPECT_EQ(language.current, 0u);

    ASSERT_EQ(SetOne(CAP_LANGUAGE, TWTY_UINT16, TWLG_GERMAN), TWRC_SUCCESS);
    language = {};
    ASSERT_EQ(Get(CAP_LANGUAGE, &language), TWRC_SUCCESS);
    EXPECT_EQ(language.current, 1u);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // The window, its tree and the value texts speak the satellite's
    // language where it has a text, English elsewhere.
    EXPECT_EQ(Text(kAcquireButton), "&Aufnehmen");
    EXPECT_EQ(ItemText(65520), "Aufgenommenes Bild");
    EXPECT_EQ(ItemText(ICAP_BITDEPTH), "Farbtiefe");
    EXPECT_EQ(ValueMenu(ICAP_PIXELTYPE), (std::vector<std::string>{"Graustufen", "Farbe"}));
    EXPECT_EQ(ValueMenu(ICAP_BITDEPTH), (std::vector<std::string>{"8 Bit/Channel", "16 Bit/Channel"}));
    // The languages are named in the system's language, the label too.
    EXPECT_EQ(ValueMenu(CAP_LANGUAGE), (std::vector<std::string>{"English", "German"}));
    EXPECT_EQ(ItemText(CAP_LANGUAGE), "Language");

    // Back to English, for the next window.
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(CAP_LANGUAGE, TWTY_UINT16, TWLG_ENGLISH), TWRC_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(Text(kAcquireButton), "&Acquire");
    EXPECT_EQ(ValueMenu(ICAP_PIXELTYPE), (std::vector<std::string>{"Grayscale", "Color"}));
}

TEST_F(ShippedLanguage, OnAGermanSystemTheListSpeaksGermanAndOffersGermanFirst) {
    pfbase::SetSystemDefaultLangID(1031);
    struct Restore {
        ~Restore() { pfbase::SetSystemDefaultLangID(0); }
    } restore;
    AddGermanSatellite();
    ASSERT_NO_FATAL_FAILURE(Open());
    Values language;
    ASSERT_EQ(Get(CAP_LANGUAGE, &language), TWRC_SUCCESS);
    EXPECT_EQ(language.values, (std::vector<uint32_t>{TWLG_ENGLISH, TWLG_GERMAN}));
    // The system's language is current, nothing stored says otherwise.
    EXPECT_EQ(language.current, 1u);
    ASSERT_EQ(SetOne(CAP_LANGUAGE, TWTY_UINT16, TWLG_GERMAN), TWRC_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(Text(kAcquireButton), "&Aufnehmen");
    // Names and label follow the system, not the selected language.
    EXPECT_EQ(ValueMenu(CAP_LANGUAGE), (std::vector<std::string>{"Englisch", "Deutsch"}));
    EXPECT_EQ(ItemText(CAP_LANGUAGE), "Sprache");
}

} // namespace
} // namespace shipped
