// The edit-values panel: how it shows the current values (the exposure's
// unit rule and formats), the conversions of typed values as one table of
// (field, typed text, unit, value written), the unit switch, the black and
// white limits, gamma read only after a spin click or on Update and OK.
#include "PanelFixture.h"

#include "live/EditValuesDlg.h"

#include "common/TWAINCap.h"

#include <memory>

namespace paneltest {
namespace {

using Unit = CEditValuesDlg::Unit;

// The defaults give 20.00 ms, black 20 and white 200, which several tests take as their starting
// point. Without hasSaturation the panel gets a null pointer in place of that capability.
struct Start {
    double exposure = 0.02;
    double brightness = 0;
    double gain = 1;
    double saturation = 1;
    double shadow = 20;
    double gamma = 1;
    double highlight = 200;
    bool automaticBrightness = false;
    bool colour = true;
    bool hasSaturation = true;
};

struct Write {
    uint32_t id;
    double value;
};

// A capability that records every value written to its current item as it
// was given, before the item type rounds it.
class WriteRecordingCap : public CTWAINCap {
public:
    // The starting value goes through the base class's SetValue by name, so it does not appear in
    // the log. The log belongs to the caller and must stay alive while values are written.
    WriteRecordingCap(uint32_t id, double current, std::vector<Write>* log)
        : CTWAINCap(id, TWON_ONEVALUE, TWTY_FIX32, 0, 1, nullptr, false), log_(log) {
        CTWAINCap::SetValue(current, CAPITEM_CURRENT | CAPITEM_VALUE, true, nullptr, false);
    }
    TW_UINT16 SetValue(double value, uint32_t flags, bool keep, CCapItem** item, bool sorted) override {
        // Logged before the base class stores it, since a 16-bit fraction cannot hold most
        // decimals: 0.0125 becomes 819 / 65536, about 0.012497. The tests can thus compare what
        // the panel computed, and the panel still reads back a stored value.
        if (flags & CAPITEM_CURRENT) log_->push_back(Write{GetId(), value});
        return CTWAINCap::SetValue(value, flags, keep, item, sorted);
    }

private:
    std::vector<Write>* log_;
};

class EditValuesTest : public PanelTest {
protected:
    // The capabilities are held by pointer, so the addresses given to a panel stay valid when the
    // vector grows. They are kept until the test ends, also those of panels already closed.
    CTWAINCap* Cap(uint32_t id, double current) {
        caps.push_back(std::make_unique<WriteRecordingCap>(id, current, &writes));
        return caps.back().get();
    }

    HWND Open(const Start& s = Start()) {
        // One test may open several panels in turn; the host shows one at a time.
        if (host.panel) host.ClosePanel();
        CTWAINCap* saturation = s.hasSaturation ? Cap(ICAP_COLOR_SATURATION, s.saturation) : nullptr;
        panel = new CEditValuesDlg(s.automaticBrightness, s.colour, Cap(ICAP_EXPOSURETIME, s.exposure),
                                   Cap(ICAP_BRIGHTNESS, s.brightness), Cap(ICAP_GAIN, s.gain),
                                   saturation, Cap(ICAP_SHADOW, s.shadow), Cap(ICAP_GAMMA, s.gamma),
                                   Cap(ICAP_HIGHLIGHT, s.highlight), &host);
        HWND h = host.Show(panel);
        // Emptied after showing, so that a test counts only what follows its own actions.
        writes.clear();
        host.calls.clear();
        return h;
    }
    std::string Field(int id) { return GetDlgItemText(panel->handle(), id); }
    // Setting the text reaches the panel as a change of the field, just as typing does, so
    // conversions and limits have run when this returns.
    void Type(int id, const std::string& text) { SetDlgItemText(panel->handle(), id, text); }
    void ChooseUnit(Unit unit) {
        HWND units = GetDlgItem(panel->handle(), live::kIdUnit);
        // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand, after
        // the new index is set. The values of Unit serve as the indexes of the list.
        SendMessage(units, CB_SETCURSEL, uintptr_t(unit), 0);
        SendMessage(panel->handle(), WM_COMMAND, MAKEWPARAM(live::kIdUnit, CBN_SELCHANGE),
                    reinterpret_cast<intptr_t>(units));
    }
    void SpinClick() {
        // Only the notice that comes before a spin's change is sent. The control itself is not
        // moved, so a test must follow with Type to play the text the spin would write.
        NMUPDOWN n{};
        n.hdr.hwndFrom = GetDlgItem(panel->handle(), live::kIdGammaSpin);
        n.hdr.idFrom = uintptr_t(live::kIdGammaSpin);
        n.hdr.code = UDN_DELTAPOS;
        n.iDelta = 1;
        SendMessage(panel->handle(), WM_NOTIFY, uintptr_t(live::kIdGammaSpin), reinterpret_cast<intptr_t>(&n));
    }
    // Keeps the order and repeated writes, so a comparison with a list of one value also proves
    // that there was one write.
    std::vector<double> Written(uint32_t id) {
        std::vector<double> values;
        for (const auto& c : writes)
            if (c.id == id) values.push_back(c.value);
        return values;
    }

    std::vector<std::unique_ptr<WriteRecordingCap>> caps;
    std::vector<Write> writes;
    CEditValuesDlg* panel = nullptr;
};

TEST(ExposureUnit, RuleAndFormats) {
    // Seconds begin above 1 s and milliseconds above 0.001 s; both limits themselves still belong
    // to the smaller unit, so 1 s shows as 1000.00 ms and 0.001 s as 1000 µs. Seconds have four
    // decimals, milliseconds two and microseconds none.
    const struct {
        double seconds;
        Unit unit;
        const char* text;
    } cases[] = {{0.5, Unit::kMilliseconds, "500.00"},  {2, Unit::kSeconds, "2.0000"},
                 {0.0005, Unit::kMicroseconds, "500"},  {1, Unit::kMilliseconds, "1000.00"},
                 {1.00001, Unit::kSeconds, "1.0000"},   {0.001, Unit::kMicroseconds, "1000"},
                 {0.0010001, Unit::kMilliseconds, "1.00"}, {0, Unit::kMicroseconds, "0"},
                 {0.0125, Unit::kMilliseconds, "12.50"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(CEditValuesDlg::UnitFor(c.seconds), c.unit);
        // UnitScale is the factor from seconds to the unit: 0.0125 * 1000 gives 12.50.
        EXPECT_EQ(CEditValuesDlg::FormatExposure(c.seconds * CEditValuesDlg::UnitScale(c.unit), c.unit), c.text);
    }
}

// The capabilities hold 16-bit fractions: these exposures are held exactly.
TEST_F(EditValuesTest, ShowsTheCurrentValuesWithTheUnitRule) {
    // The values sit on both sides of the limits in steps of 1 / 65536: 64 steps are 976.56 µs,
    // shown as 977, and 66 steps are 1.007 ms, shown as 1.01. One step above a second already
    // switches to seconds, though the text still reads 1.0000.
    const struct {
        double exposure;
        const char* text;
        Unit unit;
    } cases[] = {{0.5, "500.00", Unit::kMilliseconds},          {2, "2.0000", Unit::kSeconds},
                 {32.0 / 65536, "488", Unit::kMicroseconds},    {1, "1000.00", Unit::kMilliseconds},
                 {64.0 / 65536, "977", Unit::kMicroseconds},    {66.0 / 65536, "1.01", Unit::kMilliseconds},
                 {65537.0 / 65536, "1.0000", Unit::kSeconds}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposure);
        Start s;
        s.exposure = c.exposure;
        s.brightness = 100;
        s.gain = 2;
        s.saturation = 1.5;
        s.shadow = 19.5;
        s.highlight = 230.4;
        s.gamma = 0.45;
        ASSERT_NE(Open(s), nullptr);
        EXPECT_EQ(Field(live::kIdExposure), c.text);
        EXPECT_EQ(panel->GetUnit(), c.unit);
        EXPECT_EQ(SendMessage(GetDlgItem(panel->handle(), live::kIdUnit), CB_GETCURSEL, 0, 0), c.unit);
        // The capability's range from -1000 to 1000 is shown as 0 to 100: (100 + 1000) / 20 = 55.
        EXPECT_EQ(Field(live::kIdBrightness), "55");
        EXPECT_EQ(Field(live::kIdGain), "2.0");
        EXPECT_EQ(Field(live::kIdSaturation), "1.50");
        EXPECT_EQ(Field(live::kIdGamma), "0.45");
        // The limits are whole numbers, rounded from 19.5 to 20 and from 230.4 to 230.
        EXPECT_EQ(panel->GetBlack(), 20);
        EXPECT_EQ(panel->GetWhite(), 230);
        EXPECT_EQ(Field(live::kIdBlack), "20");
        EXPECT_EQ(Field(live::kIdWhite), "230");
        EXPECT_EQ(Field(1251), "Exposure time");
        EXPECT_EQ(Field(live::kIdUpdate), "&Update");
        // Showing writes nothing.
        EXPECT_TRUE(writes.empty());
        host.ClosePanel();
    }
}

TEST_F(EditValuesTest, TypedValuesAreConvertedAndWritten) {
    // An exposure is divided by its unit's scale, and nothing is written below 15 µs or for text
    // that is no number. Brightness goes back as typed * 20 - 1000, so 50 gives 0. Where `written`
    // is false the value column is not compared.
    const struct {
        int field;
        const char* typed;
        Unit unit;
        uint32_t cap;
        bool written;
        double value;
    } cases[] = {
        {live::kIdExposure, "12.50", Unit::kMilliseconds, ICAP_EXPOSURETIME, true, 0.0125},
        {live::kIdExposure, "2", Unit::kSeconds, ICAP_EXPOSURETIME, true, 2},
        {live::kIdExposure, "500", Unit::kMicroseconds, ICAP_EXPOSURETIME, true, 0.0005},
        {live::kIdExposure, "16", Unit::kMicroseconds, ICAP_EXPOSURETIME, true, 0.000016},
        {live::kIdExposure, "14", Unit::kMicroseconds, ICAP_EXPOSURETIME, false, 0},   // below 15 µs
        {live::kIdExposure, "0.01", Unit::kMilliseconds, ICAP_EXPOSURETIME, false, 0},
        {live::kIdExposure, "fast", Unit::kMilliseconds, ICAP_EXPOSURETIME, false, 0},
        {live::kIdExposure, "", Unit::kMilliseconds, ICAP_EXPOSURETIME, false, 0},
        {live::kIdBrightness, "50", Unit::kSeconds, ICAP_BRIGHTNESS, true, 0},
        {live::kIdBrightness, "100", Unit::kSeconds, ICAP_BRIGHTNESS, true, 1000},
        {live::kIdBrightness, "0", Unit::kSeconds, ICAP_BRIGHTNESS, true, -1000},
        {live::kIdBrightness, "x", Unit::kSeconds, ICAP_BRIGHTNESS, false, 0},
        {live::kIdGain, "2.5", Unit::kSeconds, ICAP_GAIN, true, 2.5},
        {live::kIdSaturation, "1.20", Unit::kSeconds, ICAP_COLOR_SATURATION, true, 1.2},   // as typed
        {live::kIdSaturation, "0.00", Unit::kSeconds, ICAP_COLOR_SATURATION, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.field));
        Start s;
        // These starting values differ from the typed ones, so each entry is a real change of its
        // field.
        s.brightness = 200;
        s.gain = 1;
        s.saturation = 0.5;
        ASSERT_NE(Open(s), nullptr);
        ChooseUnit(c.unit);
        // Choosing the unit rewrites the exposure text and thereby writes the exposure, which must
        // not count as the result of typing.
        writes.clear();
        host.calls.clear();
        Type(c.field, c.typed);
        const std::vector<double> written = Written(c.cap);
        if (c.written) {
            ASSERT_EQ(written.size(), 1u);
            EXPECT_DOUBLE_EQ(written[0], c.value);
        } else {
            EXPECT_TRUE(written.empty());
        }
        // Only a written exposure lets the slider follow.
        const bool follows = c.written && c.cap == ICAP_EXPOSURETIME;
        EXPECT_EQ(host.calls, follows ? std::vector<std::string>{"exposure-update"} : std::vector<std::string>{});
        // No other capability may be written along with the one under test.
        EXPECT_EQ(writes.size(), written.size());
        host.ClosePanel();
    }
}

TEST_F(EditValuesTest, SwitchingTheUnitConvertsTheText) {
    ASSERT_NE(Open(), nullptr);   // 0.02 s: 20.00 ms
    EXPECT_EQ(Field(live::kIdExposure), "20.00");
    // 12.50 ms can be shown in all three formats without losing a digit, so the switches cannot
    // drift through rounding.
    Type(live::kIdExposure, "12.50");
    writes.clear();
    const struct {
        Unit unit;
        const char* text;
    } steps[] = {{Unit::kSeconds, "0.0125"},
                 {Unit::kMicroseconds, "12500"},
                 {Unit::kMicroseconds, "12500"},   // the same unit rewrites the text unchanged
                 {Unit::kMilliseconds, "12.50"}};
    for (const auto& step : steps) {
        ChooseUnit(step.unit);
        EXPECT_EQ(Field(live::kIdExposure), step.text);
        EXPECT_EQ(panel->GetUnit(), step.unit);
    }
    // Every rewrite wrote the same exposure again.
    const std::vector<double> written = Written(ICAP_EXPOSURETIME);
    // One write for each step, also for the one that keeps the unit.
    ASSERT_EQ(written.size(), 4u);
    for (double v : written) EXPECT_DOUBLE_EQ(v, 0.0125);
}

TEST_F(EditValuesTest, BlackAndWhiteLimitsWhileTypingWriteNothing) {
    // The steps build on each other. White is kept between black + 1 and 255, black between 0 and
    // white - 1: with black 20 a typed 0 gives white 21, and with white 22 a typed 30 gives black
    // 21.
    const struct {
        int field;
        const char* typed;
        int black;
        int white;
    } steps[] = {
        // Start: black 20, white 200.
        {live::kIdWhite, "0", 20, 21},   {live::kIdWhite, "300", 20, 255}, {live::kIdWhite, "21", 20, 21},
        {live::kIdWhite, "22", 20, 22},  {live::kIdBlack, "30", 21, 22},   {live::kIdBlack, "0", 0, 22},
        {live::kIdBlack, "-7", 0, 22},   {live::kIdBlack, "abc", 0, 22},   {live::kIdWhite, "180", 0, 180},
        {live::kIdBlack, "1", 1, 180},   {live::kIdBlack, "300", 179, 180},
    };
    ASSERT_NE(Open(), nullptr);
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.typed) + (step.field == live::kIdBlack ? " black" : " white"));
        Type(step.field, step.typed);
        EXPECT_EQ(panel->GetBlack(), step.black);
        EXPECT_EQ(panel->GetWhite(), step.white);
    }
    // Unlike exposure, brightness, gain and saturation, the two limits are held in the panel until
    // Update or OK.
    EXPECT_TRUE(writes.empty());
    TestDriver driver;
    ASSERT_TRUE(driver.clickControl(panel->handle(), live::kIdUpdate));
    driver.run();
    EXPECT_EQ(Written(ICAP_SHADOW), std::vector<double>{179});
    EXPECT_EQ(Written(ICAP_HIGHLIGHT), std::vector<double>{180});
    // Update also replaces the typed text: the field still held 300, and now shows the limited
    // 179.
    EXPECT_EQ(Field(live::kIdBlack), "179");
    EXPECT_EQ(Field(live::kIdWhite), "180");
    EXPECT_TRUE(IsWindow(panel->handle()));
}

TEST_F(EditValuesTest, GammaIsReadAfterASpinClickAndOnUpdate) {
    ASSERT_NE(Open(), nullptr);
    // Typed without a spin click: not read.
    Type(live::kIdGamma, "150");
    EXPECT_EQ(Field(live::kIdGamma), "150");
    EXPECT_DOUBLE_EQ(panel->GetGamma(), 1.0);
    // The spin writes its position after the click: read as gamma · 100.
    SpinClick();
    Type(live::kIdGamma, "150");
    EXPECT_EQ(Field(live::kIdGamma), "1.50");
    EXPECT_DOUBLE_EQ(panel->GetGamma(), 1.5);
    // Only the click's own write is read.
    Type(live::kIdGamma, "300");
    EXPECT_EQ(Field(live::kIdGamma), "300");
    SpinClick();
    Type(live::kIdGamma, "5");   // clamped to 10
    EXPECT_EQ(Field(live::kIdGamma), "0.10");
    EXPECT_TRUE(writes.empty());

    // On Update the text is the gamma itself and not a hundredfold, limited to 0.1 to 10. The spin
    // position is a whole number, so 2.345 leaves it at 234 while the text rounds to 2.35.
    const struct {
        const char* typed;
        double gamma;
        const char* shown;
        int spin;
    } updates[] = {{"25", 10.0, "10.00", 1000}, {"0.01", 0.1, "0.10", 10}, {"2.345", 2.345, "2.35", 234}};
    for (const auto& u : updates) {
        SCOPED_TRACE(u.typed);
        Type(live::kIdGamma, u.typed);
        writes.clear();
        // Sent directly, so the button's work is done when the call returns and can be checked in
        // the next line.
        SendMessage(panel->handle(), WM_COMMAND, MAKEWPARAM(live::kIdUpdate, BN_CLICKED), 0);
        EXPECT_EQ(Written(ICAP_GAMMA), std::vector<double>{u.gamma});
        EXPECT_EQ(Field(live::kIdGamma), u.shown);
        EXPECT_EQ(SendMessage(GetDlgItem(panel->handle(), live::kIdGammaSpin), UDM_GETPOS32, 0, 0), u.spin);
    }
}

TEST_F(EditValuesTest, OkWritesWithoutTheLowerLimitAndCloses) {
    ASSERT_NE(Open(), nullptr);
    ChooseUnit(Unit::kMilliseconds);
    // 10 µs is below the limit for typing and is not written here; OK reads the field again and
    // writes it.
    Type(live::kIdExposure, "0.01");
    Type(live::kIdWhite, "240");
    Type(live::kIdGamma, "0.7");
    writes.clear();
    host.calls.clear();
    // Kept because OK closes the panel, and the window must still be asked for afterwards.
    HWND h = panel->handle();
    // There is no Cancel: Esc neither closes nor takes anything back.
    EXPECT_EQ(GetDlgItem(h, live::kIdCancelButton), nullptr);
    // IDCANCEL is the command a dialog gets for Esc.
    SendMessage(h, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(host.calls.empty());
    TestDriver driver;
    ASSERT_TRUE(driver.clickControl(h, live::kIdMainButton));
    driver.run();
    // Brightness, gain and saturation are missing from the list, as they are written while being
    // typed. Shadow is written although it was not touched. The count also guards the indexing
    // below.
    ASSERT_EQ(writes.size(), 4u);
    const uint32_t order[] = {ICAP_EXPOSURETIME, ICAP_SHADOW, ICAP_GAMMA, ICAP_HIGHLIGHT};
    // 0.01 ms is 0.00001 s. Gamma 0.7 is taken from the text without any spin click before it.
    const double values[] = {0.00001, 20, 0.7, 240};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(writes[i].id, order[i]);
        EXPECT_DOUBLE_EQ(writes[i].value, values[i]);
    }
    // The exposure written by OK does not call for a slider update, unlike one written while
    // typing.
    EXPECT_EQ(host.calls, std::vector<std::string>{"close"});
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(EditValuesTest, FieldsFollowAutomaticBrightnessAndTheCamera) {
    // Automatic brightness swaps the fields: brightness is open then, and exposure and gain are
    // closed. Saturation does not depend on it but needs both a colour camera and the capability.
    const struct {
        bool automatic;
        bool colour;
        bool hasSaturation;
        bool exposure, brightness, gain, saturation;
    } cases[] = {{false, true, true, true, false, true, true},
                 {true, true, true, false, true, false, true},
                 {false, false, true, true, false, true, false},
                 {false, true, false, true, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.automatic) + std::to_string(c.colour) + std::to_string(c.hasSaturation));
        Start s;
        s.automaticBrightness = c.automatic;
        s.colour = c.colour;
        s.hasSaturation = c.hasSaturation;
        ASSERT_NE(Open(s), nullptr);
        HWND h = panel->handle();
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(h, live::kIdExposure)), c.exposure);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(h, live::kIdBrightness)), c.brightness);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(h, live::kIdGain)), c.gain);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(h, live::kIdSaturation)), c.saturation);
        if (!c.hasSaturation) {
            // No capability to write: typing changes nothing and does not fail.
            Type(live::kIdSaturation, "1.5");
            EXPECT_TRUE(writes.empty());
        }
        host.ClosePanel();
    }
}

} // namespace
} // namespace paneltest
