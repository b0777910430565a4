// The context menus' commands as one table of (command, values before,
// values after, panel opened), the rectangle commands on the drawn
// rectangle, and the white-balance results.
#include "../SetupDlg3View.h"
#include "HostFixture.h"

#include "model/DefaultDefinitions.h"

#include <cmath>

namespace hosttest {
namespace {

using namespace live;

// Runs every command through the window's own WM_COMMAND handling. HostFixture::Command uses
// SendMessage, so the command has finished when it returns and the next line may read the
// capability values and the panel. Each test opens a window of its own, with or without a camera,
// and puts the context capability straight into the dialog, where a command then finds it.
class Commands : public HostFixture {};

// Must stay equal to the default that HostFixture::Current hands to GetCapValue. The binning and
// cooling rows compare the two, so changing one number alone makes them fail.
constexpr double kNone = -99999;   // what Current answers for a missing capability

// Walks one table in one window, so what a row changes stays for the rows after it. A row
// therefore names in its before list each value its result depends on.
TEST_F(Commands, EachCommandSetsItsValuesOrOpensItsPanel) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    CHardware* hw = Hardware();
    // The camera's default gamma is set to 0.75 before the table runs, so that resetting 1.5 has a
    // recognisable target. Both the gamma reset and the configuration reset must end at this
    // number.
    hw->Records().m_defaults[kDefaultGamma] = 0.75;
    const std::string tag = hw->GetCameraFileTag();
    // A row fills at most one of the last two numbers. With a request the open panel is expected
    // to be that same panel and the panel field is ignored, so those rows leave it 0.
    const struct Case {
        const char* what;
        uint32_t command;
        uint32_t context;   // the context capability, 0 for none
        std::vector<Value> before;
        std::vector<Value> after;
        int panel;     // the open panel afterwards
        int request;   // the work panel asked for, open afterwards as well
    } cases[] = {
        {"auto white on", kCmdAutoWhite, 0, {{ICAP_AUTO_HIGHLIGHT, 0}}, {{ICAP_AUTO_HIGHLIGHT, 1}}, 0, 0},
        {"auto white off", kCmdAutoWhite, 0, {{ICAP_AUTO_HIGHLIGHT, 1}}, {{ICAP_AUTO_HIGHLIGHT, 0}}, 0, 0},
        {"auto black", kCmdAutoBlack, 0, {{ICAP_AUTO_SHADOW, 0}}, {{ICAP_AUTO_SHADOW, 1}}, 0, 0},
        {"auto gamma", kCmdAutoGamma, 0, {{ICAP_AUTO_GAMMA, 1}}, {{ICAP_AUTO_GAMMA, 0}}, 0, 0},
        {"reset levels", kCmdResetLevels, 0, {{ICAP_SHADOW, 20}, {ICAP_HIGHLIGHT, 200}},
         {{ICAP_SHADOW, 0}, {ICAP_HIGHLIGHT, 255}}, 0, 0},
        {"reset gamma", kCmdResetGamma, 0, {{ICAP_GAMMA, 1.5}}, {{ICAP_GAMMA, 0.75}}, 0, 0},
        {"luminosity", kCmdLuminosity, 0, {{ICAP_HISTOGRAM_MODE, 3}}, {{ICAP_HISTOGRAM_MODE, 1}}, 0, 0},
        {"red", kCmdRed, 0, {{ICAP_HISTOGRAM_MODE, 1}}, {{ICAP_HISTOGRAM_MODE, 2}}, 0, 0},
        {"green", kCmdGreen, 0, {{ICAP_HISTOGRAM_MODE, 1}}, {{ICAP_HISTOGRAM_MODE, 3}}, 0, 0},
        {"blue", kCmdBlue, 0, {{ICAP_HISTOGRAM_MODE, 1}}, {{ICAP_HISTOGRAM_MODE, 4}}, 0, 0},
        {"combined", kCmdCombined, 0, {{ICAP_HISTOGRAM_MODE, 1}}, {{ICAP_HISTOGRAM_MODE, 5}}, 0, 0},
        {"gamma curve", kCmdShowGammaCurve, 0, {{CAP_SHOW_GAMMA_CURVE, 1}}, {{CAP_SHOW_GAMMA_CURVE, 0}}, 0, 0},
        {"show values", kCmdShowValues, 0, {{CAP_SHOW_BWGAMMA_VALUES, 0}}, {{CAP_SHOW_BWGAMMA_VALUES, 1}}, 0, 0},
        {"edit values", kCmdEditValues, 0, {}, {}, CSetupDlg3::kEditValuesPanel, 0},
        {"reset configuration", kCmdResetConfiguration, 0, {{ICAP_GAMMA, 1.5}}, {{ICAP_GAMMA, 0.75}}, 0, 0},
        {"set rectangle of the region", kCmdSetRectangle, ICAP_ROI, {}, {}, 0, CSetupDlg3::kSetFramePanel},
        {"set rectangle of no rectangle", kCmdSetRectangle, ICAP_GAMMA, {}, {}, 0, 0},
        {"black reference", kCmdBlackReference, 0, {{ICAP_AUTOBRIGHT, 1}}, {{ICAP_AUTOBRIGHT, 0}}, 0,
         CSetupDlg3::kBlackReferencePanel},
        {"white reference", kCmdWhiteReference, 0, {}, {}, 0, CSetupDlg3::kWhiteReferencePanel},
        {"reset white balance", kCmdResetWhiteBalance, 0, {{ICAP_COLOR_CORR_HUE, 40}}, {{ICAP_COLOR_CORR_HUE, 0}}, 0,
         0},
        {"2800K", kCmd2800K, 0, {{ICAP_USE_COLOR_MATRIX, 5000}}, {{ICAP_USE_COLOR_MATRIX, 2800}}, 0, 0},
        {"3200K", kCmd3200K, 0, {{ICAP_USE_COLOR_MATRIX, 5000}}, {{ICAP_USE_COLOR_MATRIX, 3200}}, 0, 0},
        {"5000K", kCmd5000K, 0, {{ICAP_USE_COLOR_MATRIX, 2800}}, {{ICAP_USE_COLOR_MATRIX, 5000}}, 0, 0},
        // A grey camera's list has no "User": the refused value leaves the
        // preset as it was.
        {"user on a grey camera", kCmdUserMatrix, 0, {{ICAP_USE_COLOR_MATRIX, 2800}},
         {{ICAP_USE_COLOR_MATRIX, 2800}}, 0, 0},
        {"colour calibration panel", kCmdColorCalibrationPanel, 0, {}, {}, CSetupDlg3::kColorCalibrationPanel, 0},
        {"piezo calibration", kCmdPiezoCalibration, 0, {}, {}, 0, setupdlg::kScannerCalibrationPanel},
        {"binning without the capability", kCmdBinning, 0, {}, {{ICAP_SENSITIVITY_BINNING, kNone}}, 0, 0},
        {"negative", kCmdNegative, 0, {{ICAP_NEGATIVE_PATTERN, 0}}, {{ICAP_NEGATIVE_PATTERN, 1}}, 0, 0},
        {"all resolutions", kCmdShowAllResolutions, 0, {{CAP_SHOW_ALL_RESOLUTIONS, 0}},
         {{CAP_SHOW_ALL_RESOLUTIONS, 1}}, 0, 0},
        {"frame rates", kCmdShowFrameRates, 0, {{CAP_SHOW_FPS_VALUES, 1}}, {{CAP_SHOW_FPS_VALUES, 0}}, 0, 0},
        {"crosshair", kCmdCrosshair, 0, {{ICAP_CROSSHAIR_INDICATOR, 0}}, {{ICAP_CROSSHAIR_INDICATOR, 1}}, 0, 0},
        {"chip size", kCmdChipSize, 0, {}, {}, 0, CSetupDlg3::kChipSizePanel},
        {"cooling without the capability", kCmdCooling, 0, {}, {{CAP_COOLING, kNone}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comes before the values are set, because closing a colour calibration panel gives back
        // the settings it saved and would overwrite them. It also clears the last panel request,
        // which would otherwise carry over from the row before.
        CloseAnyPanel();
        ASSERT_NO_FATAL_FAILURE(Set(c.before));
        // Written directly instead of through a click in the tree. Zero becomes a null context;
        // the two set-rectangle rows differ only here, where ICAP_ROI leads to the frame panel and
        // ICAP_GAMMA to none.
        Fields(Dlg()).m_pContextCap = c.context ? source_->GetCap(c.context) : nullptr;
        Command(c.command);
        // The tolerance is one step of a number with 16 fractional bits, the form in which TWAIN
        // passes fractions. An empty after list checks no value, and for a missing capability both
        // sides are -99999.
        for (const Value& v : c.after) EXPECT_NEAR(Current(v.id), v.value, 1.0 / 65536) << v.id;
        // For the chip size row the request is kChipSizePanel and panel is 0, so kChipSizePanel
        // must be open. For edit values the request is 0, so its panel field counts.
        const int open = c.request ? c.request : c.panel;
        EXPECT_EQ(Dlg()->PanelId(), open);
        EXPECT_EQ(PanelWindow() != nullptr, open != 0);
        // Also holds the opposite case: edit values and colour calibration open their panels
        // without recording a request, so 0 is expected although a panel is open.
        EXPECT_EQ(Dlg()->LastPanelRequest().panelId, c.request);
    }
    CloseAnyPanel();
    // The histogram follows its mode command, the set-frame request names
    // the region's switch, and the reset white balance chose the temporary
    // entry.
    Command(kCmdBlue);
    // The control keeps a mode of its own beside the capability, so both have to change. Blue is 4
    // here just as in the table row.
    EXPECT_EQ(Fields(Dlg()).m_Histogram.GetMode(), 4);
    Fields(Dlg()).m_pContextCap = source_->GetCap(ICAP_AE_RECT);
    Command(kCmdSetRectangle);
    EXPECT_EQ(Dlg()->LastPanelRequest().capId, uint32_t(ICAP_AE_RECT));
    EXPECT_EQ(Dlg()->LastPanelRequest().enableCapId, uint32_t(ICAP_USE_AE_RECT));
    // Rests on the reset white balance row having run in the loop above. Without that row this
    // check would need the command sent here first.
    EXPECT_EQ(CurrentText(ICAP_WHITE_BALANCE), "(Temporary)");
}

// Checks what the save and delete panel is told. The suffix is the camera's file tag followed by a
// space and three letters, so saved sets of different kinds keep apart even under the same name.
TEST_F(Commands, SaveDeleteNamesTheFilesOfTheContextCapability) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    const std::string tag = Hardware()->GetCameraFileTag();
    const struct Case {
        uint32_t context;
        const char* suffix;
        const char* description;
    } cases[] = {
        {ICAP_SHADING_REFERENCE, " Srf", "Save / Delete\nShading reference"},
        {CAP_CONFIGURATION, " Cfg", "Save / Delete\nConfiguration"},
        {ICAP_WHITE_BALANCE, " Cca", "Save / Delete\n- White Balance\n- Color Calibration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        CloseAnyPanel();
        Command(kCmdColorCalibrationPanel);   // an open panel closes first
        // Set after the calibration panel has been opened, directly before the command that reads
        // it.
        Fields(Dlg()).m_pContextCap = source_->GetCap(c.context);
        Command(kCmdSaveDelete);
        EXPECT_EQ(Dlg()->PanelId(), CSetupDlg3::kSaveDeletePanel);
        const CSetupDlg3::PanelRequest& r = Dlg()->LastPanelRequest();
        EXPECT_EQ(r.panelId, CSetupDlg3::kSaveDeletePanel);
        EXPECT_EQ(r.capId, c.context);
        // With a tag of "T" and the configuration as context, the suffix is "T Cfg", and a set
        // named Evening would be stored as "Evening.T Cfg".
        EXPECT_EQ(r.suffix, tag + c.suffix);
        EXPECT_EQ(r.description, c.description);
        EXPECT_EQ(r.caption, "");
    }
    // Any other context, or none, asks for no panel.
    for (CTWAINCap* other : {source_->GetCap(ICAP_GAMMA), static_cast<CTWAINCap*>(nullptr)}) {
        // The last case above left the save and delete panel in the request. Clearing it here is
        // what makes the 0 below prove that nothing new was asked for.
        CloseAnyPanel();
        Fields(Dlg()).m_pContextCap = other;
        Command(kCmdSaveDelete);
        EXPECT_EQ(Dlg()->LastPanelRequest().panelId, 0);
    }
}

// Spot exposure and find focus switch on and store the drawn rectangle;
// zoom focus switches a running zoom off first; check colour and the
// region of interest store the rectangle and switch on.
TEST_F(Commands, RectangleCommandsStoreTheDrawnRectangle) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    // A live image to measure: without one the hardware switches focus
    // finding off again at once (its focus area is empty).
    ASSERT_NO_FATAL_FAILURE(ReplaceFormat(ICAP_LIVE_FORMAT_ID, 1360, 1024, 14, 2));
    // Four different numbers, none of them 0 or 10000, so that a swapped edge or one left over
    // from the full frame shows up in the comparison.
    const int32_t drawn[4] = {1200, 2300, 5400, 7600};
    const struct Case {
        uint32_t command;
        uint32_t rect;
        uint32_t enable;
    } cases[] = {
        {kCmdSpotExposure, ICAP_AE_RECT, ICAP_USE_AE_RECT},   {kCmdFindFocus, ICAP_FOCUS_RECT, CAP_FIND_FOCUS},
        {kCmdZoomFocus, ICAP_FOCUS_RECT, CAP_USE_ZOOM_FOCUS}, {kCmdCheckColor, ICAP_COLOR_RECT, ICAP_CHECK_COLOR},
        {kCmdRegionOfInterest, ICAP_ROI, ICAP_USE_ROI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Starts from off, so the 1 read after the command can come only from the command.
        ASSERT_NO_FATAL_FAILURE(Set(c.enable, 0));
        // Find focus and zoom focus share ICAP_FOCUS_RECT. Without going back to the full frame,
        // the second of them would already hold the drawn numbers and pass without storing
        // anything.
        ASSERT_TRUE(source_->SetCapFrame(c.rect, 0, 0, 10000, 10000, CAPITEM_CURRENT));
        // Takes the place of dragging a rectangle with the mouse: the commands read the four edges
        // from this member.
        std::copy(drawn, drawn + 4, Fields(Dlg()).m_DrawnRect);
        Command(c.command);
        EXPECT_EQ(Current(c.enable), 1);
        EXPECT_EQ(Frame(c.rect), (std::vector<int32_t>{1200, 2300, 5400, 7600}));
        // Switched off again so that the next case does not run with this one's function still
        // active.
        ASSERT_NO_FATAL_FAILURE(Set(c.enable, 0));
    }
}

TEST_F(Commands, WhiteBalanceResultsShowTheirTextsOrResetTheCorrection) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    // Pairs a result code with the message it must show. The codes 0 and -1 share one text, so 0
    // counts as a failure and the success row uses 1.
    const struct Case {
        int code;
        const char* text;   // null: success
    } cases[] = {
        {-37, "Image is too dark\nIncrease brightness or exposure and try again"},
        {-36, "Image is too light\nDecrease brightness or exposure and try again"},
        {-1, "Image contains too much under- or overexposed pixels!\n\nChange brightness or exposure time and try "
             "again."},
        {0, "Image contains too much under- or overexposed pixels!\n\nChange brightness or exposure time and try "
            "again."},
        {1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CloseAnyPanel();
        // Both outcomes must clear away an open panel: success leaves none, and a failure puts the
        // message in its place.
        Command(kCmdColorCalibrationPanel);   // a panel is open before
        // Values other than 0 make the two outcomes tell apart: success takes hue from 30 and
        // saturation from 20 to 0, while a failure must leave hue at 30.
        ASSERT_NO_FATAL_FAILURE(Set({{ICAP_COLOR_CORR_HUE, 30}, {ICAP_COLOR_CORR_SAT, 20}}));
        Dlg()->ShowWhiteBalanceResult(c.code);
        if (!c.text) {
            EXPECT_EQ(Dlg()->PanelId(), 0);
            EXPECT_EQ(Current(ICAP_COLOR_CORR_HUE), 0);
            EXPECT_EQ(Current(ICAP_COLOR_CORR_SAT), 0);
            continue;
        }
        // Stops the test if another panel is open, since the lines below read controls of the
        // message panel.
        ASSERT_EQ(Dlg()->PanelId(), CSetupDlg3::kMessagePanel);
        EXPECT_EQ(GetDlgItemText(PanelWindow(), kIdTitle), "White balance failed!");
        EXPECT_EQ(GetDlgItemText(PanelWindow(), kIdMessageText), c.text);
        EXPECT_EQ(Current(ICAP_COLOR_CORR_HUE), 30);
        // No follow-up: closing the message leaves the tree.
        Dlg()->ClosePanel();
        EXPECT_EQ(Dlg()->PanelId(), 0);
        EXPECT_TRUE(IsWindowVisible(Tree()));
    }
}

TEST_F(Commands, CommandsThatNeedTheCameraDoNothingWithoutOne) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    CloseAnyPanel();
    // Read once before the commands and compared exactly afterwards, because gamma must not be
    // written at all.
    const double gamma = Current(ICAP_GAMMA);
    for (uint32_t command : {kCmdResetGamma, kCmdSaveDelete, kCmdResetConfiguration, kCmdWhiteBalance,
                             kCmdColorCalibration, kCmdResetWhiteBalance, kCmdResetColorCalibration}) {
        SCOPED_TRACE(command);
        // With a camera this context makes the save and delete command open its panel, as tested
        // above. No panel here is therefore due to the missing camera and not to an unsuitable
        // context.
        Fields(Dlg()).m_pContextCap = source_->GetCap(CAP_CONFIGURATION);
        Command(command);
        EXPECT_EQ(Dlg()->PanelId(), 0);
        EXPECT_EQ(Dlg()->LastPanelRequest().panelId, 0);
        EXPECT_EQ(Current(ICAP_GAMMA), gamma);
    }
    // An id that is no command of the menus is not taken.
    EXPECT_FALSE(Dlg()->OnMenuCommand(32000));
}

} // namespace
} // namespace hosttest
