// The progress panel: the phase table with its codes, the rule that sets
// the text only for a new phase or a new pass (a smaller position), the
// 16-bit range, and Cancel ending the acquisition before the panel goes.
#include "PanelFixture.h"

#include "live/ProgressDlg3.h"

namespace paneltest {
namespace {

constexpr const char* kUntouched = "-";

struct Report {
    int32_t position;
    int32_t range;
    uint32_t code;
    const char* text;   // kUntouched: the text was not set again
    bool cancel;
    int32_t barHigh;
};

class ProgressTest : public PanelTest {
protected:
    HWND Open() {
        panel = new CProgressDlg3(&host, &source);
        return host.Show(panel);
    }
    // Marks the phase text, sends the report and checks what it set.
    void Check(const Report& r) {
        HWND h = panel->handle();
        SetDlgItemText(h, live::kIdProgressText, kUntouched);
        panel->ShowProgress(r.position, r.range, r.code);
        EXPECT_EQ(GetDlgItemText(h, live::kIdProgressText), r.text);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(h, live::kIdProgressCancel)), r.cancel);
        HWND bar = GetDlgItem(h, live::kIdProgressBar);
        EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, 0, 0), r.barHigh);
        EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, 1, 0), 0);
        EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), std::min(std::max(r.position, 0), r.barHigh));
    }

    RecordingSource source;
    CProgressDlg3* panel = nullptr;
};

TEST_F(ProgressTest, PhaseTableAndTheNewPassRule) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(GetDlgItemText(panel->handle(), live::kIdProgressText), "");
    const Report reports[] = {
        {10, 100, 100, "Acquiring Image...", true, 100},     // the first report sets the text
        {20, 100, 100, kUntouched, true, 100},               // same phase, further on
        {20, 100, 100, kUntouched, true, 100},               // same position
        {5, 100, 100, "Acquiring Image...", true, 100},      // a new pass of the same phase
        {0, 10, 101, "Waiting for trigger signal...", true, 10},
        {1, 10, 102, "Acquiring black reference...", true, 10},
        {3, 10, 103, "Sharpening...", false, 10},
        {3, 10, 104, "Scaling...", false, 10},
        {50, 70000, 0, "Transferring image...", false, 70000 & 0xFFFF},   // the range is 16 bits
        {60, 65535, 0, kUntouched, false, 65535},
        {1, 10, 105, "", false, 10},                          // no phase: empty, no Cancel
        {-5, 10, 105, "", false, 10},                         // smaller (signed) position: set again
        {7, 10, 100, "Acquiring Image...", true, 10},
    };
    for (size_t i = 0; i < sizeof(reports) / sizeof(reports[0]); ++i) {
        SCOPED_TRACE(i);
        Check(reports[i]);
    }
    SavePicture(panel->handle(), "panel-progress-acquiring.png");
}

TEST_F(ProgressTest, FirstReportAlwaysSetsTheText) {
    // Whatever its code, also one without a phase and a huge position.
    const Report firsts[] = {{INT32_MAX, 10, 105, "", false, 10},
                             {0, 0, 104, "Scaling...", false, 0},
                             {3, 5, 0xFFFFE, "", false, 5}};
    for (const Report& r : firsts) {
        SCOPED_TRACE(r.code);
        ASSERT_NE(Open(), nullptr);
        Check(r);
        host.ClosePanel();
    }
}

TEST_F(ProgressTest, CancelEndsTheAcquisitionThenClosesOnlyWhenEnabled) {
    ASSERT_NE(Open(), nullptr);
    HWND h = panel->handle();
    TestDriver driver;
    panel->ShowProgress(1, 10, 103);   // sharpening cannot be cancelled
    ASSERT_TRUE(driver.clickControl(h, live::kIdProgressCancel));
    driver.run();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(IsWindow(h));
    panel->ShowProgress(1, 10, 101);
    ASSERT_TRUE(driver.clickControl(h, live::kIdProgressCancel));
    driver.run();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cancel", "close"}));
    EXPECT_FALSE(IsWindow(h));
}

} // namespace
} // namespace paneltest
