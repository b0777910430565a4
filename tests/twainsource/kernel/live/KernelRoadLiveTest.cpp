// The live road over the kernel backend: the device source's live window
// over the camera API's live run, the camera API as built on the kernel
// backend, which runs on a model of the kernel's FireWire character devices
// hosting the test application's simulated VXC410, the window's timers on
// a test clock. Two hundred frames reach the window, and every frame the
// camera sent reached the source.
#include "../../live/SetupDlg3View.h"
#include "twainsource/SimWindowFixture.h"

#include "Hardware.h"
#include "twain/SetOneValue.h"

#include "fw1394/KernelBus.h"
#include "fw1394/KernelModel.h"
#include "simcamera/KernelModelFixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The bus first: the simulation plugs its camera in as it is made.
struct KernelBusFirst {
    KernelBusFirst() : model_(std::make_shared<kerneltest::KernelModel>()) {
        fw1394::SimBus::Instance().routeNodes(model_);
        fw1394::InstallBackend(fw1394::MakeKernelBackend(model_));
    }
    std::shared_ptr<kerneltest::KernelModel> model_;
};

class KernelRoadLive : protected KernelBusFirst, public simtest::Fixture {
protected:
    KernelRoadLive()
        : simtest::Fixture([this](const std::shared_ptr<fw1394::SimVxc410>& cam, bool plugIn) {
              sim_ = cam;
              if (plugIn) model_->attach(cam);
              else model_->unplug(cam);
          }) {}
    ~KernelRoadLive() override {
        simulation_.reset();
        fw1394::SimBus::Instance().routeNodes(nullptr);
        fw1394::InstallBackend(fw1394::SimBus::Instance().shared_from_this());
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(simtest::Fixture::SetUp());
        // S400's packets: a frame still spans many of them, an eighth of the
        // events the simulation's default size costs each layer.
        sim_->setStream(1, 2, 4096);
        // On the kernel's stack the camera takes a maker's image only.
        const fs::path images = fs::path(simulation_->folder()) / "user" / "VemorVXC410" / "camera-images";
        fs::create_directories(images);
        const std::vector<uint8_t> fpga = simcamera::MakerFpgaImage();
        std::ofstream(images / "fpga-105.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(fpga.data()), std::streamsize(fpga.size()));
    }
    void TearDown() override {
        {
            // The camera's thread may still be in its frame hook.
            std::lock_guard<std::mutex> guard(pacedLock_);
            paced_ = nullptr;
            pacing_ = false;
        }
        simtest::Fixture::TearDown();
    }

    // Waits until the source has a frame the window has not painted, and
    // moves the test clock on in live ticks until the window painted it (a
    // capability change pushes the next tick further off).
    void PaintNextFrame() {
        const uint32_t seen = Fields(Dlg()).m_LastImageNumber;
        ASSERT_TRUE(lctest::WaitFor([&] { return Hardware()->GetImageNumber() != seen; }))
            << "no frame after image " << seen;
        for (int tick = 0; Fields(Dlg()).m_LastImageNumber == seen; ++tick) {
            ASSERT_LT(tick, 200) << "image " << Hardware()->GetImageNumber() << " not painted";
            Step(5);
        }
    }
    // A boolean capability set as the window's tree sets it.
    TW_UINT16 SetBool(TW_UINT16 id, bool on) {
        return twainsupport::SetOneValue(
            [this](TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
                return source_->Dispatch(dg, dat, msg, data);
            },
            id, TWTY_BOOL, on ? 1 : 0);
    }
    // The camera keeps pace with the source from here on: after each frame
    // it waits until the source received that frame, as a camera at a frame
    // rate the host keeps up with. (A camera that runs as fast as the
    // simulation can send outruns the camera API's ring of buffers on a
    // loaded machine, and the frames it overwrites are not the transport's
    // to lose.) A frame whose image never comes is counted.
    void PaceCamera() {
        {
            std::lock_guard<std::mutex> guard(pacedLock_);
            paced_ = Hardware();
            pacing_ = true;
        }
        letGo_ = PacedImageNumber();
        sim_->onFrameSent([this](uint32_t n) {
            if (!pacing_) return;
            // Frame n of a run is in once the source counts n + 1 images
            // more than before the run; the run's first frame is in once
            // the count moved on from where the camera last went on.
            const uint32_t wanted = n == 0 ? letGo_ + 1 : runBase_ + n + 1;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            uint32_t number = PacedImageNumber();
            while (pacing_ && !sim_->stopping() && number < wanted) {
                if (std::chrono::steady_clock::now() > until) {
                    ++unreceived_;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                number = PacedImageNumber();
            }
            if (n == 0) runBase_ = number - 1;
            letGo_ = number;
            // Held, every frame the camera sent has reached the source.
            if (hold_) {
                held_ = true;
                while (hold_ && pacing_ && !sim_->stopping())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                held_ = false;
            }
        });
    }
    // The camera stops after its next frame has reached the source, until
    // Release.
    void Hold() {
        hold_ = true;
        ASSERT_TRUE(lctest::WaitFor([this] { return held_.load(); })) << "the camera did not stop";
    }
    void Release() {
        hold_ = false;
        ASSERT_TRUE(lctest::WaitFor([this] { return !held_.load(); }));
    }

    uint32_t PacedImageNumber() {
        std::lock_guard<std::mutex> guard(pacedLock_);
        return paced_ ? paced_->GetImageNumber() : 0;
    }

    std::mutex pacedLock_;                 // guards paced_ for the camera's thread
    CHardware* paced_ = nullptr;           // the source's hardware object while the camera is paced
    std::atomic<bool> pacing_{false};
    std::atomic<uint32_t> letGo_{0};       // the image number when the camera last went on
    std::atomic<uint32_t> runBase_{0};     // the image number before the camera's run began
    std::atomic<int> unreceived_{0};       // frames whose image the source never received
    std::atomic<bool> hold_{false};        // asked to stop after the next frame
    std::atomic<bool> held_{false};        // stopped there
};

// Two hundred live frames through the window over the kernel backend, none
// lost: a frame whose status found no completed buffer would make the
// camera API end the run and the source restart it, losing the frames on
// their way.
TEST_F(KernelRoadLive, TwoHundredFramesReachTheWindowAndNoneIsLost) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // The window's start-up pauses end on its timers.
    for (int t = 0; t < 400; t += 5) Step(5);
    CSetupDlg3* dlg = Dlg();
    ASSERT_FALSE(Fields(dlg).m_Paused);
    ASSERT_TRUE(lctest::WaitFor([&] { return Hardware()->GetImageNumber() >= 1; }));
    ASSERT_NO_FATAL_FAILURE(PaceCamera());
    // The zoom on the focus area, as the person at the screen switches it
    // on: the live run restarts on that window of the sensor, which keeps
    // the run short; each frame still spans many packets.
    // Set while enabled: negotiated as extended first.
    ASSERT_TRUE(source_->SetCapValue(CAP_EXTENDEDCAPS, CAP_USE_ZOOM_FOCUS, CAPITEM_CURRENT, true));
    ASSERT_EQ(SetBool(CAP_USE_ZOOM_FOCUS, true), TWRC_SUCCESS);
    for (int frames = 0; Fields(dlg).m_Zoom != 1.0; ++frames) {
        ASSERT_LT(frames, 20) << "the zoom did not come";
        ASSERT_NO_FATAL_FAILURE(PaintNextFrame());
    }
    const auto zoomed = Hardware()->GetImageSize(1);
    ASSERT_GT(zoomed.cx, 0);
    ASSERT_LT(zoomed.cx, Hardware()->GetImageSize(0).cx);
    ASSERT_NO_FATAL_FAILURE(PaintNextFrame());

    // The count begins with nothing on its way; from here the window
    // paints each frame that comes.
    ASSERT_NO_FATAL_FAILURE(Hold());
    const uint64_t sentBefore = sim_->framesSentInAll();
    const uint32_t first = Hardware()->GetImageNumber();
    ASSERT_NO_FATAL_FAILURE(Release());
    const uint32_t target = first + 200;
    uint32_t painted = 0;
    const auto start = std::chrono::steady_clock::now();
    while (Fields(dlg).m_LastImageNumber < target) {
        const uint32_t before = Fields(dlg).m_LastImageNumber;
        ASSERT_NO_FATAL_FAILURE(PaintNextFrame());
        EXPECT_GT(Fields(dlg).m_LastImageNumber, before);
        ++painted;
    }
    const double liveMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    // Every frame the camera sent reached the source: the camera went on
    // after each one only when the source had it, and once it stopped the
    // counts are equal.
    ASSERT_NO_FATAL_FAILURE(Hold());
    const uint32_t received = Hardware()->GetImageNumber() - first;
    const uint64_t sent = sim_->framesSentInAll() - sentBefore;
    EXPECT_EQ(unreceived_, 0);
    EXPECT_GE(sim_->framesSent(), sent) << "the live run was restarted";
    EXPECT_EQ(received, sent);
    EXPECT_GE(received, 200u);
    EXPECT_EQ(model_->packetsLostForWantOfQueue(), 0u);
    // The window painted each of them, the newest at each tick, and never
    // one twice.
    EXPECT_GT(painted, 0u);
    EXPECT_LE(painted, received);
    RecordProperty("live_ms", int(liveMs));
}

} // namespace
