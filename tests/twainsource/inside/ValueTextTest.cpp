// The display texts of capability values: units for times and factors,
// names for pixel types and modes, the menu shortcut of a configuration.
#include "KovixTwain.h"

#include "classlib/App.h"
#include "common/KbException.h"
#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Builds single capabilities against a source, gives them values and compares the text their items
// return. MakeCap picks type and container, and Shown reads one item. The table covers single
// values; two more tests cover enumerations, where the text also depends on which value is
// current. The last test has the source create its own set and reads the labels from there.
CWinApp theApp("ValueTextTest");

const CTracex& KbModuleLog() {
    static CTracex log("test_twainsource_inside", false);
    return log;
}

namespace {

// The type stays TWTY_INT32 unless Conformance writes another through the pointer. The caller owns
// the capability, which was given the source's address, so the tests declare the source first and
// it is destroyed last.
std::unique_ptr<CTWAINCap> MakeCap(CKovixTwain& source, uint32_t id, uint32_t container) {
    uint32_t type = TWTY_INT32;
    CTWAINCap::Conformance(id, &type, nullptr);
    switch (container) {
    case TWON_ENUMERATION: return std::unique_ptr<CTWAINCap>(CTWAINCap::CreateEnumeration(id, type, 0, &source, false, 2));
    default: return std::unique_ptr<CTWAINCap>(CTWAINCap::CreateOneValue(id, type, 0, &source, false, 1));
    }
}

std::string Shown(CTWAINCap& cap, int index) {
    std::string text;
    cap.GetItem(index)->GetText(&text, 1);
    return text;
}

struct Row {
    uint32_t id;
    double value;
    const char* text;
};

// Times below a millisecond show as whole microseconds: 0.5 / 1024 s is 488.28 microseconds and
// loses its fraction. From 1 ms on there is one decimal, as in 1500 steps giving 1.5 ms.
const Row kRows[] = {
    {ICAP_EXPOSURE_STEPS, 500, "500 \xC2\xB5s"},   // microseconds: 0.0005 s
    {ICAP_EXPOSURETIME, 0.25, "250.0 ms"},
    {ICAP_EXPOSURETIME, 0.001, "1.0 ms"},
    {ICAP_EXPOSURETIME, 2, "2.0 s"},
    {ICAP_EXPOSURE_STEPS, 1500, "1.5 ms"},
    {ICAP_EXPOSURETIME, 0.5 / 1024, "488 \xC2\xB5s"},
    {ICAP_FINE_EXPOSURE_VALUE, 1.5, "1.5 s"},
    {ICAP_GAIN, 2, "2.0 x"},
    {ICAP_COLOR_SATURATION, 1.25, "1.25 x"},
    {ICAP_PIXELTYPE, TWPT_GRAY, "Grayscale"},
    {ICAP_PIXELTYPE, TWPT_RGB, "Color"},
    {ICAP_BITDEPTH, 16, "16 Bit/Channel"},
    {ICAP_CORRECT_COLORS, 1, "Use Matrix"},
    {ICAP_LIVE_MODE, 3, "Fullscreen"},
    {ICAP_LIVE_MODE, 1, "Standard"},
    {ICAP_SHARPEN2, 4, "Strong"},
    {ICAP_SHARPEN2, 5, "Robust"},
    {ICAP_COLOR_INTERPOLATION, 1, "High Quality"},
    {ICAP_USE_COLOR_MATRIX, 2800, "2800K"},
    {ICAP_USE_COLOR_MATRIX, 1, "User"},
    {CAP_XFERCOUNT, -1, "-1"},   // no text of its own
};

TEST(ValueText, EachCapabilityShowsItsValueAsTheTableSays) {
    CKovixTwain source;
    for (const Row& r : kRows) {
        SCOPED_TRACE(CapabilityName(r.id) + " " + std::to_string(r.value));
        auto cap = MakeCap(source, r.id, TWON_ONEVALUE);
        // Any result but failure will do, as the text compared next shows which value was taken.
        ASSERT_NE(cap->SetValue(r.value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, true), TWRC_FAILURE);
        EXPECT_EQ(Shown(*cap, 0), r.text);
    }
}

TEST(ValueText, BrightnessIsThePositionOfTheCurrentValue) {
    CKovixTwain source;
    auto cap = MakeCap(source, ICAP_BRIGHTNESS, TWON_ENUMERATION);
    for (double v : {-1000.0, -500.0, 0.0, 500.0, 1000.0})
        cap->SetValue(v, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
    // Item 0 holds -1000, yet its text follows the current value: 500 lies 1500 above the lowest
    // value in a span of 2000, which is 75 %.
    cap->SetValue(500, CAPITEM_CURRENT, false, nullptr, true);
    EXPECT_EQ(Shown(*cap, 0), "75 %");
}

TEST(ValueText, ConfigurationsInTheFirstNinePlacesGetAShortcut) {
    CKovixTwain source;
    auto cap = MakeCap(source, CAP_CONFIGURATION, TWON_ENUMERATION);
    for (int i = 1; i <= 10; ++i)
        cap->SetString("Setting " + std::to_string(i), CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
    // With the first entry current, item 1 is the first to show a shortcut. The digit is the index
    // plus one, so index 8 gets Alt+9 and the tenth entry gets none.
    cap->SetString("Setting 1", CAPITEM_CURRENT, false, nullptr, false);
    EXPECT_EQ(Shown(*cap, 0), "Setting 1");   // the current one has none
    EXPECT_EQ(Shown(*cap, 1), "Setting 2\tAlt+2");
    EXPECT_EQ(Shown(*cap, 8), "Setting 9\tAlt+9");
    EXPECT_EQ(Shown(*cap, 9), "Setting 10");
}

TEST(ValueText, OwnCapabilitiesCarryTheirLabels) {
    CKovixTwain source;
    source.CreateCapabilities();
    EXPECT_EQ(source.GetCap(ICAP_BITDEPTH)->GetName(), "Color Depth");
    EXPECT_EQ(source.GetCap(CAP_CLOSE_AFTER_ACQUIRE)->GetName(), "Close after acquire");
    // A capability without a label of its own is named by its constant.
    EXPECT_EQ(source.GetCap(ICAP_XFERMECH)->GetName(), "ICAP_XFERMECH");
    // The user's changeable capabilities are the value map's keys.
    EXPECT_EQ(source.GetValueMap().size(), 18u);
    EXPECT_EQ(source.GetValueMap().count(CAP_EXTENDEDCAPS), 1u);
}

} // namespace
