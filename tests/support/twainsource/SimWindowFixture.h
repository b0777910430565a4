#pragma once
// A device source opened through its dispatcher over the simulated VXC410 of
// the test application's simulation (its own registry and data folders, the
// XML module registered), enabled with its live window. The window's timers
// run on a test clock that only the test moves; the camera's frames can be
// held back one by one. A test whose camera sits behind another host (the
// kernel model) hands the simulation where to plug it in.
#include "../../twainsource/lifecycle/LifecycleSupport.h"

#include "live/SetupDlg3.h"

#include "twainapp/Simulation.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/FrameGate.h"

#include "base/Clock.h"
#include "ui/Loop.h"
#include "ui/Window.h"

#include <atomic>
#include <memory>
#include <utility>

namespace simtest {

// A clock only the test moves. Camera threads read it while the test
// advances it, so its time is atomic.
class TestClock : public pfbase::ClockSource {
public:
    explicit TestClock(int64_t startMillis) : start_(startMillis), epoch_(pfbase::EpochMillis()), ms_(startMillis) {}
    void advance(int64_t ms) { ms_ += ms; }
    int64_t now() const { return ms_; }
    bool performanceFrequency(int64_t* f) override {
        *f = 1000;
        return true;
    }
    bool performanceCounter(int64_t* t) override {
        *t = ms_;
        return true;
    }
    int64_t epochMillis() override { return epoch_ + (ms_ - start_); }
    int64_t monotonicMillis() override { return ms_; }

private:
    const int64_t start_;
    const int64_t epoch_;
    std::atomic<int64_t> ms_;
};

class Fixture : public ::testing::Test {
protected:
    // The simulation's camera on the simulated bus, or where `socket` plugs
    // it in (which then gives sim_ the camera).
    explicit Fixture(twainapp::Simulation::Socket socket = nullptr)
        : simulation_(std::make_unique<twainapp::Simulation>(std::move(socket))) {}
    // The camera goes before the simulation that made it.
    ~Fixture() override { sim_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(simulation_->ok()) << simulation_->error();
        if (!sim_)
            for (const auto& camera : fw1394::SimBus::Instance().cameras())
                if (auto vxc = std::dynamic_pointer_cast<fw1394::SimVxc410>(camera)) sim_ = vxc;
        ASSERT_NE(sim_, nullptr);
    }
    void TearDown() override {
        if (gate_) gate_->Open();
        if (source_) {
            source_->Disable();
            source_->Close();
            source_.reset();
        }
        if (sim_) sim_->onFrameSent(nullptr);
        scopedClock_.reset();
        CameraList() = HardwareCameraList{};
        SetHardwareInitialised(false);
        camapi::UnloadCameraApiLibrary();
    }

    // From here on the camera stops after each frame until the test lets it
    // go on; called before the source opens, the first frame is held.
    void HoldFrames() {
        gate_ = std::make_unique<simcamera::FrameGate>(*sim_);
        simcamera::FrameGate* gate = gate_.get();
        sim_->onFrameSent([gate](uint32_t n) { gate->Sent(n); });
    }

    // Opens the source over the simulated camera and enables it with its
    // window, with the test clock in force from before the window's timers.
    void OpenWindow() {
        clock_ = std::make_unique<TestClock>(pfbase::GetTickCount64());
        scopedClock_ = std::make_unique<pfbase::ScopedClock>(*clock_);
        // The camera API of the simulated camera, as the source chooses it.
        ASSERT_EQ(camapi::LoadCameraApiLibrary(1, nullptr, nullptr, false), 87);
        source_ = std::make_unique<lctest::Source>();
        ASSERT_EQ(source_->Open(), TWRC_SUCCESS);
        ASSERT_TRUE(source_->HasHardware());
        ASSERT_EQ(source_->Enable(true), TWRC_SUCCESS);
        ASSERT_NE(Dlg(), nullptr);
    }

    // Moves the test clock and handles what is due then on the window's
    // thread.
    void Step(int64_t ms) {
        clock_->advance(ms);
        pfui::ProcessPendingMessages();
    }
    // Runs the window's timers for `ms` of the test clock in live ticks:
    // the start-up pauses have resumed afterwards.
    void Settle(int64_t ms = 400) {
        for (int64_t t = 0; t < ms; t += 5) Step(5);
    }

    CSetupDlg3* Dlg() const { return source_ ? source_->GetMainDlg() : nullptr; }
    CHardware* Hardware() const { return source_ ? source_->GetHardware() : nullptr; }
    pfui::HWND Window() const { return Dlg() ? Dlg()->handle() : nullptr; }

    std::shared_ptr<fw1394::SimVxc410> sim_;   // the simulation's camera, as it was plugged in
    std::unique_ptr<twainapp::Simulation> simulation_;
    std::unique_ptr<simcamera::FrameGate> gate_;
    std::unique_ptr<TestClock> clock_;
    std::unique_ptr<pfbase::ScopedClock> scopedClock_;
    std::unique_ptr<lctest::Source> source_;
};

} // namespace simtest
