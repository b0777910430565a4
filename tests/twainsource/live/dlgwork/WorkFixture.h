#pragma once
// What the tests of the reference, calibration, save/delete, set-frame and
// chip-size panels share: the live window over the scripted camera API with
// a source that notes every change it hears of, a test clock that drives
// the window's timers (the workers' 250 ms polls among them), a panel made
// the host's open panel as its openers make it, a worker job held at a gate,
// and the pictures' folder.
#include "../SetupDlg3View.h"
#include "../dialog/DialogSupport.h"

#include "live/ReferencePanels.h"
#include "live/SidePanelResources.h"

#include "uitest/TextFit.h"

#include "Hardware.h"
#include "model/ModeRecord.h"

#include "base/Clock.h"
#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/Raster.h"
#include "ui/Messages.h"
#include "ui/TestDriver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace worktest {

// The source of the window, noting the id of every capability change that
// reaches it (from the window's thread and from workers).
class NotingSource : public lctest::Source {
public:
    void ReactToCapChange(CTWAINCap* cap) override {
        {
            std::lock_guard<std::mutex> g(lock_);
            notes_.push_back(cap->GetId());
        }
        lctest::Source::ReactToCapChange(cap);
    }
    std::vector<uint32_t> Notes() {
        std::lock_guard<std::mutex> g(lock_);
        return notes_;
    }
    void ClearNotes() {
        std::lock_guard<std::mutex> g(lock_);
        notes_.clear();
    }

private:
    std::mutex lock_;
    std::vector<uint32_t> notes_;
};

// A job that waits until the test opens its gate (or a cancel request
// arrives) before the real operation runs.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> entered{false};
    void Open() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    // false when the cancel request ended the wait.
    bool Wait(ILiveHardware* hardware) {
        entered = true;
        std::unique_lock<std::mutex> lock(m);
        while (!open) {
            if (hardware->CancelRequest().m_bAbort) return false;
            cv.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }
};

template <typename Panel>
class Gated : public Panel {
public:
    Gated(CSetupDlg3* host, Gate* gate) : Panel(host->PanelHost()), gate_(gate) {}
    Gated(const CSidePanelHost* host, Gate* gate) : Panel(host), gate_(gate) {}
    using Panel::IsRunning;

protected:
    int RunJob(ILiveHardware* hardware, std::string* message) override {
        if (gate_ && !gate_->Wait(hardware)) {
            *message = "cancelled";
            return 0;
        }
        return Panel::RunJob(hardware, message);
    }

private:
    Gate* gate_;
};

// Waits (bounded, on the real clock) for what a worker brings about.
inline bool WaitFor(const std::function<bool()>& condition) { return lctest::WaitFor(condition); }

inline std::string PicturePath(const std::string& name) {
    std::filesystem::create_directories(VXC_PICTURES_DIR);
    return std::string(VXC_PICTURES_DIR) + "/" + name;
}

class Fixture : public dlgtest::Fixture {
protected:
    void SetUp() override {
        dlgtest::Fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenWindow(camera_));
        // From here on the window's timers run only when the test moves
        // the clock; it starts where the real one stands, so the timers
        // set so far keep their due times.
        clock_ = std::make_unique<pfbase::ManualClock>(pfbase::GetTickCount64());
        scoped_ = std::make_unique<pfbase::ScopedClock>(*clock_);
    }
    void TearDown() override {
        pfui::MSG msg;
        while (pfui::PeekMessage(&msg, nullptr, pfui::PM_REMOVE)) pfui::DispatchMessage(&msg);
        dlgtest::Fixture::TearDown();
        scoped_.reset();
        clock_.reset();
    }
    std::unique_ptr<lctest::Source> MakeSource() override { return std::make_unique<NotingSource>(); }
    NotingSource& Noting() { return static_cast<NotingSource&>(*source_); }

    // Moves the test clock in steps of at most `step` ms and lets the
    // window's due timers run after each.
    void Advance(int64_t ms, int64_t step = 10) {
        for (int64_t done = 0; done < ms;) {
            const int64_t now = std::min(step, ms - done);
            clock_->advanceMillis(now);
            done += now;
            pfui::ProcessPendingMessages();
        }
    }
    // One poll of a worker panel: its timer's period on the test clock.
    void PollOnce() { Advance(250, 250); }
    // Polls until the worker has ended (bounded on the real clock).
    template <typename Panel>
    bool PollToEnd(Panel* panel, pfui::HWND window) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pfui::IsWindow(window) && panel->IsRunning()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            PollOnce();
        }
        return true;
    }

    // Made the host's open panel, as its openers make it.
    template <typename Panel>
    Panel* Show(Panel* panel, int id) {
        Dlg()->ClosePanel();
        Fields(Dlg()).m_pPanel = panel;
        Fields(Dlg()).m_PanelId = id;
        Dlg()->ShowPanel();
        EXPECT_NE(panel->handle(), nullptr);
        return panel;
    }
    pfui::HWND PanelWindow() const { return Dlg() && Dlg()->Panel() ? Dlg()->Panel()->handle() : nullptr; }

    static void Click(pfui::HWND panel, int id) {
        pfui::SendMessage(panel, pfui::WM_COMMAND, pfui::MAKEWPARAM(id, pfui::BN_CLICKED), 0);
    }
    static pfui::TestDriver::ControlState Item(pfui::HWND panel, int id) {
        return pfui::TestDriver::state(pfui::GetDlgItem(panel, id));
    }
    static bool Shown(pfui::HWND panel, int id) { return (Item(panel, id).style & pfui::WS_VISIBLE) != 0; }

    // A capture format of 1360 x 1024 as the current format value (the
    // record outlives the source, which may read it until it closes).
    void UseCaptureFormat() {
        static CMode mode;
        mode.m_ModeId = 1;
        mode.m_Width = 1360;
        mode.m_Height = 1024;
        mode.m_Channels = 3;
        mode.m_Bits = 14;
        mode.m_BytesPerSample = 2;
        CTWAINCap* format = Hardware()->Records().m_caps.Find(ICAP_CAPT_FORMAT_ID);
        ASSERT_NE(format, nullptr);
        CCapItem* item = nullptr;
        format->SetValue(0, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, &item, false);
        ASSERT_NE(item, nullptr);
        item->SetUserData(&mode);
    }

    // The window with its panel as a picture in the build folder; every
    // text in it shows whole.
    void Picture(const std::string& name) {
        pfui::UpdateWindow(Dlg()->handle());
        EXPECT_TRUE(pfui::SaveWindowPicture(Dlg()->handle(), PicturePath(name))) << name;
        EXPECT_EQ(uitest::Describe(uitest::CutStaticTexts(Dlg()->handle())), "") << name;
    }

    // Whether the window opens with the scripted camera.
    bool camera_ = true;
    pfui::TestDriver driver_;
    std::unique_ptr<pfbase::ManualClock> clock_;
    std::unique_ptr<pfbase::ScopedClock> scoped_;
};

} // namespace worktest
