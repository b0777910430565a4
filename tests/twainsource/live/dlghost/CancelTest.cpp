// Cancel of the progress panel during a capture of the scripted camera:
// the acquisition is marked finished, the waiting capture wakes and the
// acquisition ends without an image.
#include "HostFixture.h"

#include "base/Clock.h"

#include <chrono>
#include <future>

namespace hosttest {
namespace {

using namespace std::chrono_literals;

// A clock only the test moves: nothing but the cancel can end the wait.
class FrozenClock : public pfbase::ClockSource {
public:
    bool performanceFrequency(int64_t* f) override {
        *f = 1000;
        return true;
    }
    bool performanceCounter(int64_t* t) override {
        *t = ms_;
        return true;
    }
    int64_t epochMillis() override { return ms_; }
    int64_t monotonicMillis() override { return ms_; }

private:
    int64_t ms_ = 1000000;
};

class Cancel : public HostFixture {};

TEST_F(Cancel, CancelDuringACaptureEndsItWithoutAnImage) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    Dlg()->ShowProgressPanel();
    ASSERT_EQ(Dlg()->PanelId(), setupdlg::kProgressPanel);
    HWND panel = PanelWindow();
    Dlg()->SetProgress(1, 40, 100);
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(panel, live::kIdProgressCancel)));
    // A capture format of 40 x 30 of 14-bit colour.
    ReplaceFormat(ICAP_CAPT_FORMAT_ID, 40, 30, 14, 2);
    Hardware()->Records().m_nSensorWidth = 40;
    Hardware()->Records().m_nSensorHeight = 30;
    FrozenClock clock;
    pfbase::ScopedClock scoped(clock);
    const int grabs = script_.Calls(camapi::kRow_ucxGrab);
    // The acquisition runs beside the window's thread, as the device
    // source's waits for its own acquisition thread.
    auto acquisition = std::async(std::launch::async, [&] { return source_->SendTransferReady(false); });
    ASSERT_TRUE(lctest::WaitFor([&] { return script_.Calls(camapi::kRow_ucxGrab) > grabs; }));
    EXPECT_NE(acquisition.wait_for(50ms), std::future_status::ready) << "ended before the cancel";
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(live::kIdProgressCancel, BN_CLICKED), 0);
    ASSERT_EQ(acquisition.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(acquisition.get(), TWRC_SUCCESS);
    EXPECT_EQ(Dlg()->PanelId(), 0);
    EXPECT_EQ(source_->GetPendingCount(), 0u);
    EXPECT_GE(script_.Calls(camapi::kRow_ucxAbortAcquisition), 1);
}

} // namespace
} // namespace hosttest
