// The panels' shared look and closing, and the three text panels: the
// title line's stretch, the light background beside the system edit
// colours, the message panel's texts, beep and Close, the about panel's
// version cut and camera lines, the colour-calibration panel's Cancel.
#include "PanelFixture.h"

#include "live/EditValuesDlg.h"
#include "live/ProgressDlg3.h"

#include "ui/Raster.h"

#include <functional>

namespace paneltest {
namespace {

// The colour expected of a panel's own background: the system button face with 32 added to each
// channel and held at 255, so a face of 212 gives 244 and one of 240 gives 255. It is worked out
// at each call, so it follows the system colour in force.
COLORREF Light() {
    const COLORREF f = GetSysColor(COLOR_BTNFACE);
    return RGB(std::min(255, GetRValue(f) + 32), std::min(255, GetGValue(f) + 32), std::min(255, GetBValue(f) + 32));
}

// GetWindowRect answers in screen coordinates. Mapping from a null window with a count of 2 treats
// the rectangle as its two corner points and moves both into the panel's client area, where the
// pixel checks need them.
RECT ChildRect(HWND panel, int id) {
    RECT r{};
    HWND item = GetDlgItem(panel, id);
    GetWindowRect(item, &r);
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Renders the whole window for a single pixel. A failed rendering gives 0xFFFFFFFF, which no RGB()
// value can equal because its top byte is zero, so a comparison with an expected colour then fails
// instead of matching by chance.
COLORREF PixelAt(HWND window, int32_t x, int32_t y) {
    Picture picture;
    if (!RenderWindow(window, &picture)) return 0xFFFFFFFF;
    return picture.colour(x, y);
}

// A name for traces and picture files, with a factory instead of a finished panel: closing
// destroys the panel's window, so each test and each pass needs a new one. The host given to make
// must outlive the panel.
struct PanelCase {
    const char* name;
    std::function<CSidePanel*(const CSidePanelHost*, RecordingSource*)> make;
};

// The order counts: tests below pick panels by index, 0 for colour calibration, 1 for the message
// and 4 for the edit values. Add new panels at the end, or adjust those indices.
const PanelCase kPanels[] = {
    {"colour-calibration", [](const CSidePanelHost* h, RecordingSource*) { return new CColorCalibrationDlg2(h); }},
    {"message",
     [](const CSidePanelHost* h, RecordingSource*) { return new CMessageDlg(h, "Calibration", "It failed."); }},
    {"about", [](const CSidePanelHost* h, RecordingSource*) { return new CAboutDlgVXC445(h); }},
    {"progress", [](const CSidePanelHost* h, RecordingSource* s) { return new CProgressDlg3(h, s); }},
    {"edit-values",
     [](const CSidePanelHost* h, RecordingSource* s) {
         // The Add calls are arguments of one constructor call, and C++ does not fix the order in
         // which they run, so nothing may depend on which capability the source receives first.
         return new CEditValuesDlg(false, true, s->Add(ICAP_EXPOSURETIME, {0.02}), s->Add(ICAP_BRIGHTNESS, {0}),
                                   s->Add(ICAP_GAIN, {1}), s->Add(ICAP_COLOR_SATURATION, {1}),
                                   s->Add(ICAP_SHADOW, {0}), s->Add(ICAP_GAMMA, {1}), s->Add(ICAP_HIGHLIGHT, {255}), h);
     }},
};

TEST_F(PanelTest, EveryPanelStretchesItsTitleLineAndShowsTheLightBackground) {
    RecordingSource source;
    for (const PanelCase& c : kPanels) {
        SCOPED_TRACE(c.name);
        HWND panel = host.Show(c.make(&host, &source));
        ASSERT_NE(panel, nullptr);
        RECT client{};
        GetClientRect(panel, &client);
        const RECT line = ChildRect(panel, live::kIdTitleLine);
        // The right edge is measured from the client area in pixels, which shows the stretch. The
        // left edge on the next line is still the template's, 4 dialog units turned into pixels by
        // DialogItemRect.
        EXPECT_EQ(line.right, client.right - 4);
        EXPECT_EQ(line.left, DialogItemRect(4, 0, 0, 0).left);
        // Below the last control the panel shows its own light colour.
        EXPECT_EQ(PixelAt(panel, client.right - 2, client.bottom - 2), Light());
        SavePicture(panel, std::string("panel-") + c.name + ".png");
        // Show overwrites the host's one panel pointer, so the panel has to be closed before the
        // next pass. The local handle is kept to ask afterwards whether the window is really gone.
        host.ClosePanel();
        EXPECT_FALSE(IsWindow(panel));
    }
}

// Whether `text` drawn as `format` in the control's font fits inside
// `box` (control client coordinates).
bool Fits(HWND control, const std::string& text, RECT box, uint32_t format) {
    HDC dc = GetDC(control);
    if (!dc) return false;
    // The control may answer with no font of its own. The text is then measured with the font the
    // device context already has, and there is nothing to select back later.
    auto* font = reinterpret_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0));
    HFONT old = font ? SelectObject(dc, font) : nullptr;
    RECT need = box;
    // DT_CALCRECT draws nothing and rewrites the rectangle to what the text needs. Wrapped text
    // keeps the box's width and grows downwards, going wider only for a word that is too long; a
    // single line grows to the right. The final comparison therefore checks both edges.
    need.bottom = need.top + 10000;
    DrawText(dc, text, &need, format | DT_CALCRECT);
    // The control's font must be out of the device context before the context is released.
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
    return need.right <= box.right && need.bottom <= box.bottom;
}

// No text of a panel is cut: every label's wrapped lines fit its height,
// a unit fits the list's field beside the drop-down button, every
// progress phase fits its line.
TEST_F(PanelTest, EveryTextFitsItsControl) {
    RecordingSource source;
    // With a camera open the about panel has three camera lines to fit instead of the short "No
    // Camera".
    host.cameraOpen = true;
    for (const PanelCase& c : kPanels) {
        SCOPED_TRACE(c.name);
        HWND panel = host.Show(c.make(&host, &source));
        ASSERT_NE(panel, nullptr);
        std::vector<HWND> children;
        EnumChildWindows(panel, [&](HWND child) {
            children.push_back(child);
            return true;
        });
        // Counts the texts actually measured, so that a panel whose children were all passed over
        // fails below instead of passing without a check.
        int measured = 0;
        for (HWND child : children) {
            RECT box{};
            GetClientRect(child, &box);
            const std::string cls = GetClassName(child);
            const uint32_t style = uint32_t(GetWindowLongPtr(child, GWL_STYLE));
            // The static types up to SS_RIGHT are left, centred and right-aligned text; icons,
            // frames and drawn statics have higher values and are passed over. So are labels still
            // empty, such as the progress text before its first report.
            if (cls == WC_STATIC && (style & SS_TYPEMASK) <= SS_RIGHT && !GetWindowText(child).empty()) {
                EXPECT_TRUE(Fits(child, GetWindowText(child), box, DT_WORDBREAK | DT_EXPANDTABS))
                    << GetDlgCtrlID(child) << " " << GetWindowText(child);
                ++measured;
            } else if (cls == WC_COMBOBOX) {
                // The field: 4 pixels in, 2 short of the button.
                RECT field{box.left + 4, box.top, box.right - GetSystemMetrics(SM_CXVSCROLL) - 3, box.bottom};
                for (intptr_t i = 0; i < SendMessage(child, CB_GETCOUNT, 0, 0); ++i) {
                    // CB_GETLBTEXT is given no buffer size, so each list text has to fit into 64
                    // characters with its ending zero.
                    char item[64] = {};
                    SendMessage(child, CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(item));
                    EXPECT_TRUE(Fits(child, item, field, DT_SINGLELINE)) << item;
                    ++measured;
                }
            }
        }
        EXPECT_GT(measured, 0);
        if (auto* progress = dynamic_cast<CProgressDlg3*>(host.panel)) {
            HWND line = GetDlgItem(panel, live::kIdProgressText);
            RECT box{};
            GetClientRect(line, &box);
            // The codes that have a phase text. Position 0 never gets smaller here, so it is the
            // change of code that makes each report set a new text to measure.
            for (uint32_t code : {0u, 100u, 101u, 102u, 103u, 104u}) {
                progress->ShowProgress(0, 10, code);
                EXPECT_TRUE(Fits(line, GetWindowText(line), box, DT_WORDBREAK)) << GetWindowText(line);
            }
        }
        host.ClosePanel();
    }
}

TEST_F(PanelTest, EditsKeepTheSystemColoursWhileLabelsTakeTheLightOne) {
    RecordingSource source;
    HWND panel = host.Show(kPanels[4].make(&host, &source));
    ASSERT_NE(panel, nullptr);
    const RECT gamma = ChildRect(panel, live::kIdGamma);
    const RECT label = ChildRect(panel, 1254);
    // One rendering serves both checks, so the edit's colour and the label's come from the same
    // state of the panel.
    Picture picture;
    ASSERT_TRUE(RenderWindow(panel, &picture));
    // Inside the gamma edit, right of its text, and at a label's far end.
    EXPECT_EQ(picture.colour(gamma.right - 3, gamma.bottom - 3), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(picture.colour(label.right - 1, label.bottom - 1), Light());
}

// The colour answer itself: an edit keeps the system colours except in the
// message panel, which gives every control its light colour.
TEST_F(PanelTest, TheMessagePanelColoursEditsToo) {
    // The pairs set the same message against different panels: WM_CTLCOLOREDIT gives the light
    // colour in panel 1 but not in panels 4 and 0, while labels and buttons get it wherever they
    // are asked about.
    const struct Case {
        size_t panel;   // into kPanels
        uint32_t message;
        bool light;
    } cases[] = {{4, WM_CTLCOLOREDIT, false}, {4, WM_CTLCOLORSTATIC, true}, {1, WM_CTLCOLOREDIT, true},
                 {1, WM_CTLCOLORSTATIC, true},  {0, WM_CTLCOLOREDIT, false}, {0, WM_CTLCOLORBTN, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kPanels[c.panel].name) + " " + std::to_string(c.message));
        RecordingSource source;   // capabilities of its own for each panel
        HWND panel = host.Show(kPanels[c.panel].make(&host, &source));
        ASSERT_NE(panel, nullptr);
        HDC dc = GetDC(panel);
        ASSERT_NE(dc, nullptr);
        // A marker colour that cannot be the light one, whose channels are at least 32. If the
        // panel leaves the background colour alone, the marker stays and the comparison below
        // gives false.
        SetBkColor(dc, RGB(1, 2, 3));
        // The panel's own handle takes the place of a control's in the last parameter, so the
        // answer is tested without looking up an edit or a label.
        SendMessage(panel, c.message, reinterpret_cast<uintptr_t>(dc), reinterpret_cast<intptr_t>(panel));
        EXPECT_EQ(GetBkColor(dc) == Light(), c.light);
        ReleaseDC(panel, dc);
        host.ClosePanel();
    }
}

// The cut takes the last point and what follows it. A text without a point stays whole, an empty
// one stays empty, and in "1.2." the last point is the final character, so only that goes.
TEST(VersionCut, CutsBeforeTheLastPointOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Version 7.7.0.12", "Version 7.7.0"}, {"Version 7.7", "Version 7"}, {"Version 7", "Version 7"},
                 {"", ""}, {"1.2.", "1.2"}};
    for (const auto& c : cases) EXPECT_EQ(live::CutBeforeLastPoint(c.in), c.out) << c.in;
}

TEST_F(PanelTest, MessagePanelShowsItsTextsBeepsAndClosesThroughTheHost) {
    TestDriver driver;
    HWND panel = host.Show(new CMessageDlg(&host, "Color Calibration", "Image is not suitable for color calibration!"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(GetDlgItemText(panel, live::kIdTitle), "Color Calibration");
    EXPECT_EQ(GetDlgItemText(panel, live::kIdMessageText), "Image is not suitable for color calibration!");
    EXPECT_EQ(driver.beeps(), std::vector<uint32_t>{0x30});
    // Opening, with its texts and beep, asks nothing of the host; the "close" found later can only
    // come from the button.
    EXPECT_TRUE(host.calls.empty());
    ASSERT_TRUE(driver.clickControl(panel, live::kIdMainButton));
    driver.run();
    // The recorded call shows that the button closes the panel through the host's closePanel and
    // does not just destroy its own window, which would leave the host with a stale panel pointer.
    EXPECT_EQ(host.calls, std::vector<std::string>{"close"});
    EXPECT_FALSE(IsWindow(panel));
}

TEST_F(PanelTest, AboutPanelNamesProductVersionAndCamera) {
    for (bool camera : {false, true}) {
        SCOPED_TRACE(camera);
        host.cameraOpen = camera;
        HWND panel = host.Show(new CAboutDlgVXC445(&host));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(GetDlgItemText(panel, live::kIdAboutProduct), "Vemor VXC410\nVersion 7.7.0, English");
        EXPECT_EQ(GetDlgItemText(panel, live::kIdAboutCamera),
                  camera ? "VXC410 #1234\nFirmware 2.10\nUcxCam 3.4.5" : "No Camera");
        EXPECT_EQ(GetDlgItemText(panel, live::kIdTitle), "Vemor VXC410 Camera");
        EXPECT_EQ(GetDlgItemText(panel, live::kIdMainButton), "&Close");
        // The labels and the year are bold and the product text is not, so the product text is in
        // the list as the counterexample.
        for (int id : {live::kIdAboutProductLabel, live::kIdAboutCameraLabel, live::kIdAboutCompanyLabel,
                       live::kIdAboutYear, live::kIdAboutProduct}) {
            LOGFONT font{};
            auto* used = reinterpret_cast<HFONT>(SendMessage(GetDlgItem(panel, id), WM_GETFONT, 0, 0));
            ASSERT_NE(used, nullptr) << id;
            ASSERT_EQ(GetObject(used, sizeof(font), &font), int(sizeof(font)));
            EXPECT_EQ(font.lfWeight, id == live::kIdAboutProduct ? FW_NORMAL : FW_BOLD) << id;
        }
        if (camera) SavePicture(panel, "panel-about-camera.png");
        TestDriver driver;
        ASSERT_TRUE(driver.clickControl(panel, live::kIdMainButton));
        driver.run();
        EXPECT_FALSE(IsWindow(panel));
    }
    // The host lives through both passes and its record is not emptied between them, hence one
    // "close" for each.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"close", "close"}));
}

TEST_F(PanelTest, ColourCalibrationPanelShowsTheChartAndCancelCloses) {
    HWND panel = host.Show(new CColorCalibrationDlg2(&host));
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(TestDriver::findByText(panel, "For successful color calibration follow these steps:"), nullptr);
    EXPECT_NE(TestDriver::findByText(panel, "2)  Set the exposure so that there are no over-exposed color pads."),
              nullptr);
    // The drawn chart: its first patch, inside the dark frame.
    const RECT picture = DialogItemRect(4, 32, 112, 70);
    EXPECT_EQ(PixelAt(panel, picture.left + 20, picture.top + 16), RGB(0x73, 0x52, 0x44));
    EXPECT_EQ(PixelAt(panel, picture.left + 0, picture.top + 0), RGB(0x20, 0x20, 0x20));
    // Enter and Esc do not end a child form.
    SendMessage(panel, WM_COMMAND, IDCANCEL, 0);
    SendMessage(panel, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(panel));
    EXPECT_TRUE(host.calls.empty());
    TestDriver driver;
    // The visible Cancel button has its own id and does close the panel, unlike the IDCANCEL
    // command sent above.
    ASSERT_TRUE(driver.clickControl(panel, live::kIdCancelButton));
    driver.run();
    EXPECT_EQ(host.calls, std::vector<std::string>{"close"});
    EXPECT_FALSE(IsWindow(panel));
}

} // namespace
} // namespace paneltest

namespace paneltest {
namespace {

TEST(SidePanelResources, KeepWhatTheTableHoldsAlready) {
    pfres::ModuleResources resources;
    // One string and one icon are put in beforehand under keys the side panels also use, with an
    // icon of 1 by 1 pixel so that it can be recognised afterwards.
    resources.strings[139] = "Close";
    resources.icons.push_back(pfres::ImageResource{pfres::ResourceName(live::kProgressIcon), 1, 1, {0xFF000000u}});
    live::AddSidePanelResources(&resources);
    EXPECT_EQ(resources.strings[139], "Close");
    // A string that was not there before is added, so keeping existing entries does not mean
    // skipping the rest.
    EXPECT_EQ(resources.strings[3200], "Acquiring Image...");
    size_t progressIcons = 0;
    // Each comparison adds 0 or 1. A count of one together with the width of 1 below shows that
    // the icon was neither doubled nor replaced.
    for (const auto& icon : resources.icons) progressIcons += icon.name == pfres::ResourceName(live::kProgressIcon);
    EXPECT_EQ(progressIcons, 1u);
    ASSERT_EQ(resources.icons.front().width, 1);
    // Every panel has a template, each once.
    for (uint32_t id : {live::kPanelColorCalibration, live::kPanelAbout, live::kPanelEditValues, live::kPanelMessage,
                        live::kPanelProgress}) {
        // Counting, instead of stopping at the first match, lets a missing template (0) and a
        // doubled one (2) both fail.
        size_t n = 0;
        for (const auto& d : resources.dialogs) n += d.name == pfres::ResourceName(id);
        EXPECT_EQ(n, 1u) << id;
    }
}

} // namespace
} // namespace paneltest
