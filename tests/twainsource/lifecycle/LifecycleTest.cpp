// The device source's life: open with and without a camera, enabling
// without user interface, close; camera removal and arrival followed by
// the watch thread, whose pauses are the test's; direct save.
#include "LifecycleSupport.h"

#include "common/Dib.h"
#include "common/Registry.h"

#include "base/Clock.h"
#include "base/Delay.h"
#include "base/GlobalMemory.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace {

using lctest::Source;
using lctest::WaitFor;

// The platform's pauses, each recorded and cut to a millisecond; the pause
// of `heldMs` waits until the test lets it go.
class Pauses {
public:
    // The hook runs on whichever thread pauses. A held length of 0 means that no pause is held,
    // only shortened.
    explicit Pauses(uint32_t heldMs = 0)
        : heldMs_(heldMs), hook_([this](uint32_t ms) {
              {
                  std::unique_lock<std::mutex> lock(m_);
                  // Pauses of 500 ms leave no record, so Saw(500) is false even after one.
                  if (ms != 500) seen_.push_back(ms);
                  // The test against 0 keeps a default Pauses from holding a real pause of zero
                  // length.
                  if (ms == heldMs_ && heldMs_ != 0) {
                      ++waiting_;
                      changed_.notify_all();
                      // Waiting gives up m_, so the test can call Saw, HeldPauseReached and
                      // Release meanwhile. After 20 seconds the pause goes on unreleased, so a
                      // failed test does not hang for good.
                      changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
                      --waiting_;
                  }
              }
              // The sleep comes after the lock's block has ended, so pausing threads do not wait
              // for one another or keep the test out of m_.
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }) {}
    // Lets a thread still held in the hook go before the members it waits on are destroyed.
    ~Pauses() { Release(); }

    // A pause that was reached before this call counts too, because the condition is checked
    // before waiting. False means that nothing was held within 20 seconds.
    bool HeldPauseReached() {
        std::unique_lock<std::mutex> lock(m_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return waiting_ > 0; });
    }
    // The release is lasting: released_ is not set back, so later pauses of the held length pass
    // straight through.
    void Release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        changed_.notify_all();
    }
    bool Saw(uint32_t ms) {
        std::lock_guard<std::mutex> lock(m_);
        return std::find(seen_.begin(), seen_.end(), ms) != seen_.end();
    }

private:
    std::mutex m_;
    std::condition_variable changed_;
    std::vector<uint32_t> seen_;
    int waiting_ = 0;
    bool released_ = false;
    uint32_t heldMs_;
    // Declared last, so that the lock, the list and the flags exist before a pause can reach the
    // hook, and so that the hook goes first on destruction.
    pfbase::ScopedDelayHook hook_;
};

class Lifecycle : public lctest::Fixture {};

TEST_F(Lifecycle, OpeningWithoutACameraSucceedsAndEnablingAsksToBeClosed) {
    // Found nothing, or no camera API library at all.
    for (bool library : {true, false}) {
        SCOPED_TRACE(library);
        ASSERT_NO_FATAL_FAILURE(LoadScripted());
        // Has to follow LoadScripted, whose Reset would wipe the answer.
        script_.SetAnswer(0, 31);
        if (!library) {
            camapi::UnloadCameraApiLibrary();
            // The anchor is loaded by its full path here, while the source below gets only its
            // bare file name.
            ASSERT_NE(::dlopen((hwtest::Folder("camapi-none") + "/CamApiAnchorNone.so").c_str(), RTLD_NOW), nullptr);
        }
        Source source(library ? "none" : "CamApiAnchorNone.so");
        ASSERT_EQ(source.Open(), TWRC_SUCCESS);
        // 1 is the number under which LoadScripted loads the library; -1 is what TearDown also
        // takes to mean that none is loaded.
        EXPECT_EQ(source.CameraApiMode(), library ? 1 : -1);
        EXPECT_FALSE(source.HasHardware());
        EXPECT_TRUE(source.WatchThreadRunning());
        EXPECT_EQ(source.Enable(false), TWRC_SUCCESS);
        // Enabling reports success although there is nothing to capture; the close request,
        // counted by Source instead of being sent, is how the application learns of it.
        EXPECT_EQ(source.closeRequests, 1);
        EXPECT_TRUE(source.IsQueueEmpty());
        // With user interface: the window opens without a camera too, and
        // goes with the disable.
        ASSERT_EQ(source.Disable(), TWRC_SUCCESS);
        EXPECT_EQ(source.Enable(true), TWRC_SUCCESS);
        EXPECT_NE(source.GetMainDlg(), nullptr);
        ASSERT_EQ(source.Disable(), TWRC_SUCCESS);
        EXPECT_EQ(source.GetMainDlg(), nullptr);
        ASSERT_EQ(source.Close(), TWRC_SUCCESS);
        EXPECT_FALSE(source.WatchThreadRunning());
        // No camera was ever initialised: only the last-used configuration
        // is not written either (no hardware).
        EXPECT_FALSE(std::filesystem::exists(UserFolder() / "VXC410. Cfg"));
    }
}

TEST_F(Lifecycle, ClosingEndsTheWatchThreadBeforeTheHardwareAndSavesTheConfigurations) {
    // Declared ahead of the sources, so it is destroyed after them and the hook is in place for
    // the whole life of their watch threads.
    Pauses pauses;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_NO_FATAL_FAILURE(LoadScripted());
        Source source;
        ASSERT_EQ(source.Open(), TWRC_SUCCESS);
        ASSERT_TRUE(source.HasHardware());
        EXPECT_TRUE(source.WatchThreadRunning());
        // Counted just before the close, so that the difference of one belongs to the close alone.
        // Both readings happen while the source lives, because its end unloads the scripted
        // library.
        const int closes = script_.Calls(4);
        ASSERT_EQ(source.Close(), TWRC_SUCCESS);
        EXPECT_FALSE(source.WatchThreadRunning());
        EXPECT_FALSE(source.HasHardware());
        EXPECT_EQ(script_.Calls(4), closes + 1);   // ucxExit
        // With the scripted camera's tag the name comes to "(Last used).Scripted 00000000 Cfg".
        EXPECT_TRUE(std::filesystem::exists(UserFolder() / (std::string("(Last used).") + lctest::kTag + " Cfg")));
        EXPECT_TRUE(std::filesystem::exists(UserFolder() / "VXC410. Cfg"));
    }
}

// A close does not sit out the watch thread's round: on a clock that does
// not move, the round would never end by itself, and the close still ends.
TEST_F(Lifecycle, ClosingEndsTheWatchThreadInTheMiddleOfItsRound) {
    pfbase::ManualClock clock(pfbase::GetTickCount64());
    pfbase::ScopedClockWaits follow(clock);
    const int64_t start = clock.monotonicMillis();
    Source source;
    ASSERT_EQ(source.Open(), TWRC_SUCCESS);
    ASSERT_TRUE(source.HasHardware());
    // The close must fall inside a round, so the test first waits until the thread sits in a wait
    // that ends 500 ms after the frozen start time.
    ASSERT_TRUE(pfbase::WaitForClockWaitEndingAt(start + 500, 60000)) << "the watch thread began no round";
    std::atomic<bool> closed{false};
    // The close runs on a thread of its own because it might block; the test thread must stay free
    // to move the clock. Until the join, nothing here may return early, as destroying a joinable
    // thread ends the program.
    std::thread closer([&] {
        EXPECT_EQ(source.Close(), TWRC_SUCCESS);
        closed = true;
    });
    // WaitFor measures its 20 seconds on the real steady clock, so it runs out even though the
    // manual clock stands still.
    const bool inTime = WaitFor([&] { return closed.load(); });
    // Let a close that waits for the round go, so that the test ends.
    while (!closed) {
        // One step is as long as the round, so a close stuck on it gets free. After a timely close
        // the loop does not run at all.
        clock.advanceMillis(500);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    closer.join();
    EXPECT_TRUE(inTime) << "the close waited for the watch thread's round";
    EXPECT_FALSE(source.WatchThreadRunning());
    // Confirms that the close ended without the clock having been moved.
    EXPECT_EQ(clock.monotonicMillis(), start);
}

TEST_F(Lifecycle, RemovalAndArrivalRebuildTheHardwareAfterTheStartUpDelay) {
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    // Written before the open. 1234 differs from the other pauses seen in these tests (500, 1000
    // and 3000), so the held pause can only be this delay.
    ASSERT_TRUE(registry.WriteInt("Camera params", "Startup delay", 1234, nullptr, pfreg::Root::CurrentUser));
    Pauses pauses(1234);
    Source source;
    ASSERT_EQ(source.Open(), TWRC_SUCCESS);
    ASSERT_TRUE(source.HasHardware());

    // The first argument tells the event, 3 for a removal and 2 for an arrival; the third tells
    // the camera, 1 being the open one. The hardware goes on another thread, hence the bounded
    // wait.
    CKovixTwain::CameraEventProc(3, reinterpret_cast<uintptr_t>(&source), 1, 0);
    ASSERT_TRUE(WaitFor([&] { return !source.HasHardware(); }));
    // Checked as soon as the hardware is gone, so both the pause and the saved configuration have
    // to come before the object is given up.
    EXPECT_TRUE(pauses.Saw(1000));
    EXPECT_TRUE(std::filesystem::exists(UserFolder() / (std::string("(Last used).") + lctest::kTag + " Cfg")));
    EXPECT_EQ(source.GetCapString(CAP_DEVICE, "none", CAPITEM_CURRENT), "none");

    CKovixTwain::CameraEventProc(2, reinterpret_cast<uintptr_t>(&source), 1, 0);
    // With the watch thread held inside the start-up delay, the pending state stays put for the
    // checks that follow.
    ASSERT_TRUE(pauses.HeldPauseReached());
    // While the reconnection is pending, enabling is refused.
    EXPECT_TRUE(CKovixTwain::ArrivalPending());
    EXPECT_EQ(source.Enable(false), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_OPERATIONERROR);
    EXPECT_FALSE(source.HasHardware());
    pauses.Release();
    // Both conditions are needed: the new object may be visible before the arrival counts as
    // finished.
    ASSERT_TRUE(WaitFor([&] { return source.HasHardware() && !CKovixTwain::ArrivalPending(); }));
    // The capability parts type name and identity with a tab, where the file tag kTag has a space.
    EXPECT_EQ(source.GetCapString(CAP_DEVICE, "none", CAPITEM_CURRENT), "Scripted\t00000000");
    EXPECT_EQ(source.GetCapValue(CAP_PROGRESS_INFO, -1, CAPITEM_CURRENT), 0);
    ASSERT_EQ(source.Close(), TWRC_SUCCESS);
}

TEST_F(Lifecycle, AFailedReconnectionLeavesNoHardwareAndReportsIt) {
    Pauses pauses;
    Source source;
    ASSERT_EQ(source.Open(), TWRC_SUCCESS);
    ASSERT_TRUE(source.HasHardware());
    CKovixTwain::CameraEventProc(3, reinterpret_cast<uintptr_t>(&source), 1, 0);
    ASSERT_TRUE(WaitFor([&] { return !source.HasHardware(); }));
    script_.SetAnswer(0, 31);   // the camera search fails from now on
    CKovixTwain::CameraEventProc(2, reinterpret_cast<uintptr_t>(&source), 1, 0);
    // Relies on the arrival being marked pending by the time CameraEventProc returns; otherwise
    // this wait could end before the attempt began.
    ASSERT_TRUE(WaitFor([&] { return !CKovixTwain::ArrivalPending(); }));
    // No "Startup delay" is written in this test, and the pause is 3000 ms instead of the 1234 set
    // above.
    EXPECT_TRUE(pauses.Saw(3000));
    EXPECT_FALSE(source.HasHardware());
    EXPECT_EQ(source.GetCapValue(CAP_ERROR_INFO, 0, CAPITEM_CURRENT), 6);
    ASSERT_EQ(source.Close(), TWRC_SUCCESS);
}

// Another camera plugged in while the open one runs live leaves the open
// one's hardware object, its live run and the capability alone; a camera
// that comes back after its removal gets a new object, which starts without
// a live run and says so.
TEST_F(Lifecycle, AnotherCamerasArrivalLeavesTheOpenOneAloneAndARebuildStartsWithoutLive) {
    Pauses pauses;
    Source source;
    ASSERT_EQ(source.Open(), TWRC_SUCCESS);
    ASSERT_TRUE(source.HasHardware());
    // Set by hand to stand for a live run, so that a reset of the capability would show.
    ASSERT_TRUE(source.SetCapValue(CAP_LIVE_THREAD_ACTIVE, 1, CAPITEM_CURRENT, false));
    // Kept only to compare addresses. It must not be dereferenced outside the lock, since the
    // watch thread may replace the object.
    const CHardware* open = nullptr;
    {
        std::shared_lock<std::shared_timed_mutex> lock(source.HardwareLock());
        open = source.GetHardware();
    }
    // The third argument is 2 here, a camera other than the open one.
    CKovixTwain::CameraEventProc(2, reinterpret_cast<uintptr_t>(&source), 2, 0);
    ASSERT_TRUE(WaitFor([&] { return !CKovixTwain::ArrivalPending(); }));
    {
        std::shared_lock<std::shared_timed_mutex> lock(source.HardwareLock());
        EXPECT_EQ(source.GetHardware(), open) << "the arrival of another camera replaced the open one's object";
    }
    EXPECT_EQ(source.GetCapValue(CAP_LIVE_THREAD_ACTIVE, -1, CAPITEM_CURRENT), 1);

    CKovixTwain::CameraEventProc(3, reinterpret_cast<uintptr_t>(&source), 1, 0);
    ASSERT_TRUE(WaitFor([&] { return !source.HasHardware(); }));
    // Set again after the removal, so that the 0 read below must come from the rebuild and not
    // from the removal.
    ASSERT_TRUE(source.SetCapValue(CAP_LIVE_THREAD_ACTIVE, 1, CAPITEM_CURRENT, false));
    CKovixTwain::CameraEventProc(2, reinterpret_cast<uintptr_t>(&source), 1, 0);
    ASSERT_TRUE(WaitFor([&] { return source.HasHardware() && !CKovixTwain::ArrivalPending(); }));
    EXPECT_EQ(source.GetCapValue(CAP_LIVE_THREAD_ACTIVE, -1, CAPITEM_CURRENT), 0);
    ASSERT_EQ(source.Close(), TWRC_SUCCESS);
}

TEST_F(Lifecycle, EventsDuringAnEnabledSourceAndAClosePendingArrivalEndCleanly) {
    Pauses pauses(3000);
    Source source;
    ASSERT_EQ(source.Open(), TWRC_SUCCESS);
    CKovixTwain::CameraEventProc(3, reinterpret_cast<uintptr_t>(&source), 1, 0);
    // Sent without waiting for the removal to be handled, so the watch thread may find both events
    // at once.
    CKovixTwain::CameraEventProc(2, reinterpret_cast<uintptr_t>(&source), 1, 0);
    ASSERT_TRUE(pauses.HeldPauseReached());
    // A removal seen together with an arrival is handled first.
    EXPECT_FALSE(source.HasHardware());
    pauses.Release();
    ASSERT_TRUE(WaitFor([&] { return source.HasHardware() && !CKovixTwain::ArrivalPending(); }));
    ASSERT_EQ(source.Close(), TWRC_SUCCESS);
    EXPECT_FALSE(source.WatchThreadRunning());
}

// A 4 x 3 grey image.
CDIB* SmallImage() {
    pfbase::GlobalHandle block = AllocateDIB(pfui::SIZE{4, 3}, 8, 0);
    auto* image = new CDIB;
    EXPECT_NE(image->Attach(block, 1, 1), nullptr);
    return image;
}

TEST_F(Lifecycle, DirectSaveWritesNewImageSafelyAndReportsFailures) {
    Source source;
    // The source is not opened: DirectSave is called directly, and the capabilities are created so
    // that CAP_ERROR_INFO can be set and read.
    source.CreateCapabilities();
    const auto chosen = folder_ / "chosen";
    const auto temp = folder_ / "temp";
    std::filesystem::create_directories(chosen);
    // The link in the third case points at this file; its three bytes show whether a save wrote
    // through the link.
    const auto victim = folder_ / "victim";
    lctest::WriteBytes(victim, {7, 7, 7});
    const struct {
        const char* what;
        std::string setting;                // "" none
        std::filesystem::path expected;      // the file, or empty when refused
        bool link;
    } cases[] = {
        {"with the setting", chosen.string(), chosen / "NewImage.bmp", false},
        {"without the setting", "", temp / "NewImage.bmp", false},
        {"a link at the target", chosen.string(), {}, true},
        {"a folder that is missing", (folder_ / "missing").string(), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(pfreg::SetString(pfreg::Root::LocalMachine, "Software\\Bexora\\VemorVXC410", "DirectSaveFolder",
                                     c.setting));
        // Removes the file left by the first case, or the link itself and not its target. Without
        // this, create_symlink would throw because the name is taken.
        std::filesystem::remove(chosen / "NewImage.bmp");
        if (c.link) std::filesystem::create_symlink(victim, chosen / "NewImage.bmp");
        // Cleared for each case, so that a 201 left by a refused save is not taken for the result
        // of the next one.
        source.SetCapValue(CAP_ERROR_INFO, 0, CAPITEM_CURRENT, false);
        // Counted before the image is allocated, so an equal count afterwards shows that
        // DirectSave released the image's block.
        const std::size_t blocks = pfbase::GlobalLiveBlocks();
        CDIB* image = SmallImage();
        const bool saved = source.DirectSave(image);
        // The image went, saved or not.
        EXPECT_EQ(pfbase::GlobalLiveBlocks(), blocks);
        EXPECT_EQ(saved, !c.expected.empty());
        if (saved) {
            const auto bytes = lctest::FileBytes(c.expected);
            // Stops the test before the two signature bytes of a bitmap file, "BM", are read from
            // a file too short to hold them.
            ASSERT_GE(bytes.size(), 2u);
            EXPECT_EQ(bytes[0], 'B');
            EXPECT_EQ(bytes[1], 'M');
            EXPECT_EQ(source.GetCapValue(CAP_ERROR_INFO, 0, CAPITEM_CURRENT), 0);
        } else {
            EXPECT_EQ(source.GetCapValue(CAP_ERROR_INFO, 0, CAPITEM_CURRENT), 201);
        }
        EXPECT_EQ(lctest::FileBytes(victim), (std::vector<uint8_t>{7, 7, 7}));
        if (c.link) {
            // The refusal leaves the link in place instead of replacing it with a file.
            EXPECT_TRUE(std::filesystem::is_symlink(chosen / "NewImage.bmp"));
        }
    }
}

} // namespace
