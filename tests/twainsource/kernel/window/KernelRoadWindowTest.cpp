// The source's live window over the kernel backend: the TWAIN test
// application enables VemorVXC410.ds with its window through TWAINDSM.so,
// the window shows the camera's live frames that came over the model of the
// kernel's character devices, the Acquire button brings the scene to the
// application by memory transfer and the close box closes the source; and
// the camera unplugged while the window is live, then plugged in again.
#include "BitmapRead.h"
#include "KernelRoadFixture.h"
#include "TestSzene.h"
#include "twain/SetOneValue.h"

#include "twain/Constants.h"
#include "ui/Messages.h"
#include "ui/Raster.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using kernelroad::KernelRoad;

// The application's waits: long enough for a removal and the camera's
// return inside one of them.
constexpr uint32_t kWaitMs = 60000;
constexpr auto kBound = std::chrono::milliseconds(kWaitMs);

class KernelRoadWindow : public KernelRoad {
protected:
    // The application's acquisition through the source's window, with the
    // source's gradation made linear in state 4: the picture is then the
    // scene as the camera API develops it.
    twainapp::Outcome acquireThroughTheWindow(std::vector<std::string>* lines) {
        twainapp::Options options;
        options.productName = "Vemor VXC410";
        options.showUI = true;
        options.mechanism = twainapp::Mechanism::Memory;
        options.pixelType = TWPT_RGB;
        options.bitDepth = 8;
        options.timeoutMs = kWaitMs;
        options.outputFile = (fs::path(simulation_->folder()) / "window.bmp").string();
        options.atState = [](int state, const twainapp::SourceCall& call) {
            if (state != 4) return;
            for (const auto& [id, value] : {std::pair<TW_UINT16, double>{ICAP_SHADOW, 0.0},
                                            {ICAP_HIGHLIGHT, 255.0}, {ICAP_GAMMA, 1.0}})
                EXPECT_EQ(twainsupport::SetOneValue(call, id, TWTY_FIX32, twainsupport::Fix32Item(value)),
                          TWRC_SUCCESS)
                    << id;
        };
        return twainapp::Acquire(options, [lines](const std::string& line) { lines->push_back(line); });
    }
    // The one image the acquisition gave is the scene: a frame the wire
    // broke, or one of a covered camera, is not.
    static void ExpectTheScene(const twainapp::Outcome& outcome) {
        ASSERT_EQ(outcome.files.size(), 1u);
        roadtest::BitmapFile p;
        ASSERT_TRUE(roadtest::ReadBitmap(outcome.files[0], &p));
        ASSERT_EQ(p.bits, 24);
        const TestSzene scene(p.height, p.width);
        EXPECT_GT(Psnr(scene, p.pixels.data(), p.width, p.height, 0, p.height), 30.0);
    }
};

constexpr int kAcquireButton = 216;
constexpr int kImageArea = 229;

// The source's window, as the person at the screen finds it: the visible
// top-level window with the live image area.
pfui::HWND SourceWindow() {
    for (pfui::HWND top : pfui::GetTopLevelWindows())
        if (pfui::IsWindowVisible(top) && pfui::GetDlgItem(top, kImageArea)) return top;
    return nullptr;
}

// What the person at the screen sees of the window from their own thread:
// its title, its Acquire button and the colour in the middle of its image
// area. The picture is taken on the window's thread, which paints it, by a
// message of the test's own that a hook below the window answers.
class WindowLook {
public:
    explicit WindowLook(pfui::HWND window)
        : window_(window), hook_(pfui::AddWindowHook(window, [](pfui::HWND h, uint32_t message, uintptr_t w,
                                                                 intptr_t l, const Next& next) -> intptr_t {
              if (message != kLook) return next(message, w, l);
              *reinterpret_cast<uint32_t*>(l) = ImageCentre(h);
              return 1;
          })) {}
    ~WindowLook() { pfui::RemoveWindowHook(window_, hook_); }
    WindowLook(const WindowLook&) = delete;
    WindowLook& operator=(const WindowLook&) = delete;

    bool hooked() const { return hook_ != 0; }
    std::string title() const { return pfui::GetWindowText(window_); }
    bool acquireEnabled() const { return pfui::IsWindowEnabled(pfui::GetDlgItem(window_, kAcquireButton)); }
    // 0x00RRGGBB; kNone when the window did not answer.
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    uint32_t imageCentre() const {
        uint32_t colour = kNone;
        return pfui::SendMessage(window_, kLook, 0, reinterpret_cast<intptr_t>(&colour)) == 1 ? colour : kNone;
    }

private:
    using Next = std::function<intptr_t(uint32_t, uintptr_t, intptr_t)>;
    static constexpr uint32_t kLook = pfui::WM_APP + 0x2F1;
    static uint32_t ImageCentre(pfui::HWND window) {
        pfui::HWND area = pfui::GetDlgItem(window, kImageArea);
        pfui::RECT frame{}, inner{};
        pfui::Picture picture;
        if (!area || !pfui::GetWindowRect(window, &frame) || !pfui::GetWindowRect(area, &inner) ||
            !pfui::RenderWindow(window, &picture))
            return kNone;
        return picture.pixel((inner.left + inner.right) / 2 - frame.left, (inner.top + inner.bottom) / 2 - frame.top);
    }

    pfui::HWND window_;
    uint64_t hook_;
};

// The covered camera's black level, as the window's display shows it, and
// nothing the empty image area shows.
bool Dark(uint32_t rgb) {
    return rgb != WindowLook::kNone && (rgb >> 16 & 0xFF) < 32 && (rgb >> 8 & 0xFF) < 32 && (rgb & 0xFF) < 32;
}

// Looks again until `done` holds or the bound has passed.
bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(KernelRoadWindow, TheWindowShowsTheCameraLiveAndAcquireBringsTheScene) {
    std::vector<std::string> lines;
    const twainapp::Outcome outcome = acquireThroughTheWindow(&lines);
    const std::string log = ::testing::PrintToString(lines);
    EXPECT_TRUE(outcome.windowShown) << log;
    EXPECT_TRUE(outcome.acquirePressed) << log;
    ASSERT_EQ(outcome.images, 1) << log;
    EXPECT_GT(outcome.strips, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectTheScene(outcome));
    EXPECT_TRUE(outcome.windowEnabledAgain) << log;
    EXPECT_TRUE(outcome.closedByWindow) << log;
    EXPECT_TRUE(Has(lines, "Closed the source")) << log;
    // The frames came over the model's wire, every request of the camera
    // answered.
    EXPECT_GT(model_->packetsCarried(), 0u);
    EXPECT_EQ(model_->unanswered(), 0u);
}

// The camera unplugged in the middle of a live frame while the window shows
// its live frames: the window tells of it (its title, Acquire disabled, the
// picture gone), and once the camera is back the window is live again and
// Acquire brings the scene, whole. The camera is covered until it is
// unplugged: the window shows its black frames, and the application, which
// waits for a picture in the window, does not press Acquire before the
// camera comes back showing the scene.
TEST_F(KernelRoadWindow, TheCameraUnpluggedInLiveAndPluggedInAgain) {
    // The watch thread's long pauses cost a millisecond each, as every long
    // pause of the fixture's road does.
    simulation_->Cover(true);
    std::atomic<bool> live{false}, held{false}, toldOfRemoval{false}, back{false};
    std::string liveTitle;
    std::thread person([&] {
        pfui::HWND window = nullptr;
        if (!WaitFor([&] { return (window = SourceWindow()) != nullptr; })) return;
        WindowLook look(window);
        if (!look.hooked()) return;
        // The covered camera's live frame in the window.
        if (!WaitFor([&] { return Dark(look.imageCentre()) && look.acquireEnabled(); })) return;
        liveTitle = look.title();
        live = true;
        // The camera stops at a packet of the live run's next frame and
        // leaves there.
        model_->atPacket(model_->framesStarted(), 40, kerneltest::KernelModel::Wire::kHold);
        held = model_->held(int(kWaitMs));
        simulation_->Unplug();
        toldOfRemoval = WaitFor([&] {
            const uint32_t centre = look.imageCentre();
            return look.title() == "No Camera" && !look.acquireEnabled() && centre != WindowLook::kNone && !Dark(centre);
        });
        simulation_->Cover(false);
        simulation_->Plug();
        back = true;
    });
    std::vector<std::string> lines;
    const twainapp::Outcome outcome = acquireThroughTheWindow(&lines);
    person.join();
    const std::string log = ::testing::PrintToString(lines);
    ASSERT_TRUE(live) << log;
    EXPECT_NE(liveTitle, "No Camera");
    EXPECT_TRUE(held);
    EXPECT_TRUE(model_->wireFaultsDone());
    EXPECT_TRUE(toldOfRemoval) << log;
    ASSERT_TRUE(back) << log;
    // Back to live: the window showed the scene under the camera's title.
    EXPECT_TRUE(outcome.windowShown) << log;
    EXPECT_TRUE(Has(lines, "The source's window \"" + liveTitle + "\" shows a live frame")) << log;
    EXPECT_TRUE(outcome.acquirePressed) << log;
    ASSERT_EQ(outcome.images, 1) << log;
    ASSERT_NO_FATAL_FAILURE(ExpectTheScene(outcome));
    EXPECT_TRUE(outcome.windowEnabledAgain) << log;
    EXPECT_TRUE(outcome.closedByWindow) << log;
    EXPECT_EQ(model_->unanswered(), 0u);
}

} // namespace
