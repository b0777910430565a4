// The data source's live window on a real X screen, as an imaging
// application with a window opens it: VemorVXC410.ds through TWAINDSM.so
// over the simulated VXC410, its window shown by the presenter of this
// process, a person's mouse through XTest, the screen read back.
#include "LiveWindowFixture.h"

#include "modules/ProgramFolder.h"
#include "twain/LoadedSourceManager.h"
#include "twainapp/Simulation.h"

#include "base/GlobalMemory.h"
#include "base/Text.h"
#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/Raster.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace pfui;
using screentest::DifferentPixels;
using screentest::WaitUntil;

using namespace screentest;

// The drag is judged by what the slider and its text report afterwards, the close by what the
// source announces to the application's loop in Until.
TEST_F(LiveWindowScreen, ExposureSliderDraggedOnTheScreenAndTheCloseBoxAskForTheClose) {
    OpenWindow();
    // A fatal assertion inside OpenWindow returns only from that helper, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFatalFailure());
    HWND slider = Control(kExposureSlider);
    ASSERT_TRUE(slider);
    const std::string before = GetWindowText(Control(kExposureText));
    const intptr_t position = SendMessage(slider, TBM_GETPOS, 0, 0);
    RECT thumb{};
    SendMessage(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<intptr_t>(&thumb));
    // The thumb's rectangle is in the slider's client coordinates, while the mouse works in screen
    // coordinates, hence the conversion before the drag.
    POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    ClientToScreen(slider, &grip);
    person_->Drag(grip, POINT{grip.x + 40, grip.y});
    EXPECT_TRUE(Until([&] {
        return SendMessage(slider, TBM_GETPOS, 0, 0) > position && GetWindowText(Control(kExposureText)) != before;
    })) << "the exposure stayed at " << before;
    EXPECT_TRUE(Until([this] { return ShowsLiveFrame(); })) << "the screen did not follow the slider";

    // The caption's close box, as the layer draws it.
    HWND live = LiveWindow();
    RECT r{};
    GetWindowRect(live, &r);
    POINT close{};
    // Columns are searched from the right edge inwards, each from the top down, so the first hit
    // is the box's top right corner; 4 pixels left and down lands inside it. A hit at (630, 5)
    // gives a click at (626, 9). A nonzero close.x ends both loops.
    for (int32_t x = r.right - 2; x > r.right - 60 && !close.x; --x)
        for (int32_t y = r.top + 2; y < r.top + 30 && !close.x; ++y)
            if (SendMessage(live, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) close = POINT{x - 4, y + 4};
    ASSERT_TRUE(close.x) << "no close box";
    person_->Click(close);
    EXPECT_TRUE(Until([this] { return closeRequested_; })) << "no MSG_CLOSEDSREQ";
    EXPECT_EQ(transfersReady_, 0);
}

TEST_F(LiveWindowScreen, AcquireClickedOnTheScreenDeliversAnImageByMemoryTransfer) {
    // Capabilities are negotiated before the source is enabled, so this precedes OpenWindow.
    SetMechanism(TWSX_MEMORY);
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    person_->Click(Centre(Control(kAcquireButton)));
    ASSERT_TRUE(Until([this] { return transfersReady_ > 0; })) << "no MSG_XFERREADY after the click";

    TW_IMAGEINFO info{};
    ASSERT_EQ(toSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    TW_SETUPMEMXFER setup{};
    ASSERT_EQ(toSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    ASSERT_GT(info.ImageWidth, 0);
    ASSERT_GT(info.ImageLength, 0);
    std::vector<uint8_t> buffer(setup.Preferred);
    uint64_t rows = 0, bytes = 0;
    TW_UINT16 rc = TWRC_SUCCESS;
    // Any code other than TWRC_SUCCESS ends the loop, the last strip's TWRC_XFERDONE included; the
    // strip limit stops a transfer that never finishes.
    for (int strips = 0; rc == TWRC_SUCCESS && strips < 100000; ++strips) {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        xfer.Memory.Length = uint32_t(buffer.size());
        xfer.Memory.TheMem = buffer.data();
        rc = toSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        // The strip that returns TWRC_XFERDONE carries rows too and must be counted.
        if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
            rows += xfer.Rows;
            bytes += xfer.BytesWritten;
        }
    }
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(rows, uint64_t(info.ImageLength));
    // A row's bits are rounded up to whole bytes: 1001 pixels of 12 bits are 12012 bits, 1502
    // bytes. Rows may be padded, so more bytes are accepted.
    EXPECT_GE(bytes, uint64_t(info.ImageLength) * uint64_t((info.ImageWidth * info.BitsPerPixel + 7) / 8));
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    // The window goes on showing live frames.
    EXPECT_TRUE(Until([this] { return IsWindowEnabled(Control(kAcquireButton)) && ShowsLiveFrame(); }));
    // The keyboard is back on the button the click gave it to: Return
    // acquires again.
    EXPECT_TRUE(Until([this] { return GetFocus() == Control(kAcquireButton); }));
    // The click already raised the count, so Return is measured against this value.
    const int ready = transfersReady_;
    person_->Tap("Return");
    EXPECT_TRUE(Until([&] { return transfersReady_ > ready; })) << "Return did not acquire";
    // The second image is never fetched; the reset discards it, so that TearDown can disable the
    // source.
    EXPECT_EQ(toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
}

} // namespace
