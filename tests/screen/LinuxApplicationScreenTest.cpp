// The data source's live window in a TWAIN 2 application as Linux ones are
// written: no loop of this window layer, no DAT_EVENT; after MSG_ENABLEDS
// its thread waits on a semaphore the manager's callback posts. Under the
// project's TWAINDSM.so and the TWAIN Working Group's manager, on the
// test's X screen with the person's clicks through XTest: Acquire brings
// images by native and by memory transfer, the close box asks for the
// close, the application's MSG_DISABLEDS closes the window, and a display
// that goes away ends the window with MSG_CLOSEDSREQ while the application
// goes on (a run of this program of its own, on a server of its own).
#include "screen/XScreen.h"

#include "modules/ProgramFolder.h"
#include "twain/LoadedSourceManager.h"
#include "twainapp/Simulation.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"

#include "base/Module.h"
#include "base/Text.h"
#include "twain/Constants.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pfui;
using screentest::WaitUntil;

constexpr int kAcquireButton = 216;
constexpr int kStatusBar = 512;

enum class Manager { Own, Peer };

struct Image {
    int32_t width = 0;
    int32_t height = 0;
};

// The application: one thread of its own that opens, negotiates the
// mechanism, enables the source with its window and no parent, and then
// only waits for what the callback hands it.
class LinuxApplication {
public:
    LinuxApplication(DSMENTRYPROC entry, TW_UINT16 mechanism) : entry_(entry), mechanism_(mechanism) {
        sem_init(&heard_, 0, 0);
    }
    ~LinuxApplication() {
        if (thread_.joinable()) thread_.join();
        sem_destroy(&heard_);
    }

    // Set before Start: the source asks to be closed after each Acquire.
    bool closeAfterAcquire = false;

    void Start() { thread_ = std::thread([this] { Run(); }); }
    // The application's own wish to disable (its thread sends MSG_DISABLEDS).
    void Disable() {
        disableWanted_ = true;
        sem_post(&heard_);
    }
    // Ends once the application closed everything; false when it hung.
    bool Join() {
        if (!thread_.joinable()) return true;
        const bool ended = WaitUntil([this] { return finished_.load(); }, nullptr, 120);
        if (ended) thread_.join();
        return ended;
    }

    std::atomic<bool> enabled_{false}, closeRequested_{false}, finished_{false}, failed_{false};
    std::atomic<int> images_{0};
    std::mutex lock_;
    std::vector<Image> received_;   // under lock_
    std::string log_;               // under lock_

private:
    static TW_UINT16 TWAIN_CALL Heard(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                      TW_MEMREF data) {
        auto* self = static_cast<LinuxApplication*>(data);
        if (!self || dg != DG_CONTROL || dat != DAT_NULL) return TWRC_FAILURE;
        {
            std::lock_guard<std::mutex> guard(self->lock_);
            self->messages_.push_back(msg);
        }
        sem_post(&self->heard_);
        return TWRC_SUCCESS;
    }

    TW_UINT16 Call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return entry_(&app_, dest, dg, dat, msg, data);
    }
    TW_UINT16 ToSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return Call(&source_, dg, dat, msg, data);
    }
    std::string Condition() {
        TW_STATUS status{};
        ToSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return std::to_string(status.ConditionCode);
    }
    void Note(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock_);
        log_ += line + "\n";
    }
    bool Expect(bool ok, const std::string& what) {
        if (!ok) {
            failed_ = true;
            Note("failed: " + what);
        }
        return ok;
    }

    void Run() {
        std::memset(&app_, 0, sizeof app_);
        // TWAIN 2.1: from 2.2 on both managers refuse a triplet while the
        // callback has not returned, whichever thread sends it, and this
        // thread, woken by the callback, cannot see it return.
        app_.ProtocolMajor = 2;
        app_.ProtocolMinor = 1;
        app_.SupportedGroups = DG_IMAGE | DG_CONTROL | DF_APP2;
        pfbase::CopyUtf8ToField(app_.Manufacturer, sizeof app_.Manufacturer, "Tests");
        pfbase::CopyUtf8ToField(app_.ProductFamily, sizeof app_.ProductFamily, "Tests");
        pfbase::CopyUtf8ToField(app_.ProductName, sizeof app_.ProductName, "Linux application");
        Session();
        finished_ = true;
    }

    void Session() {
        TW_MEMREF parent = nullptr;
        if (!Expect(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS, "MSG_OPENDSM"))
            return;
        TW_ENTRYPOINT points{};
        points.Size = sizeof points;
        Expect(Call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &points) == TWRC_SUCCESS, "DAT_ENTRYPOINT");
        memory_ = points;
        std::memset(&source_, 0, sizeof source_);
        pfbase::CopyUtf8ToField(source_.ProductName, sizeof source_.ProductName, "Vemor VXC410");
        if (Expect(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_) == TWRC_SUCCESS, "MSG_OPENDS")) {
            TW_CALLBACK2 callback{reinterpret_cast<TW_MEMREF>(&LinuxApplication::Heard),
                                  reinterpret_cast<uintptr_t>(this), 0};
            Expect(Call(&source_, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &callback) == TWRC_SUCCESS,
                   "DAT_CALLBACK2");
            SetOneValue(ICAP_XFERMECH, TWTY_UINT16, mechanism_, "ICAP_XFERMECH");
            if (closeAfterAcquire) SetOneValue(CAP_CLOSE_AFTER_ACQUIRE, TWTY_BOOL, TW_TRUE, "CAP_CLOSE_AFTER_ACQUIRE");
            Acquire();
            Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
        }
        Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
    }

    void SetOneValue(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value, const char* name) {
        TW_CAPABILITY c{cap, TWON_ONEVALUE, memory_.DSM_MemAllocate(sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(memory_.DSM_MemLock(c.hContainer));
        one->ItemType = type;
        one->Item = value;
        memory_.DSM_MemUnlock(c.hContainer);
        Expect(ToSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c) == TWRC_SUCCESS, name);
        memory_.DSM_MemFree(c.hContainer);
    }

    // MSG_ENABLEDS returns at once; from then on the thread only waits.
    void Acquire() {
        TW_USERINTERFACE ui{TW_TRUE, TW_FALSE, nullptr};
        if (!Expect(ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS, "MSG_ENABLEDS"))
            return;
        enabled_ = true;
        for (;;) {
            // A guard against a hang only: every wake is the callback's or
            // the test's.
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_sec += 120;
            if (!Expect(sem_timedwait(&heard_, &until) == 0, "no word from the source")) break;
            if (disableWanted_.exchange(false)) {
                Expect(ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) == TWRC_SUCCESS, "MSG_DISABLEDS");
                Note("disabled");
                return;
            }
            TW_UINT16 msg = MSG_NULL;
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (!messages_.empty()) {
                    msg = messages_.front();
                    messages_.pop_front();
                }
            }
            if (msg == MSG_XFERREADY) {
                Note("MSG_XFERREADY");
                if (!TransferAll()) break;
            } else if (msg == MSG_CLOSEDSREQ) {
                Note("MSG_CLOSEDSREQ");
                closeRequested_ = true;
                break;
            }
        }
        Expect(ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) == TWRC_SUCCESS, "MSG_DISABLEDS");
    }

    bool TransferAll() {
        for (;;) {
            TW_IMAGEINFO info{};
            const TW_UINT16 rc = ToSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
            if (!Expect(rc == TWRC_SUCCESS, "DAT_IMAGEINFO: " + std::to_string(rc) + ", condition " + Condition()))
                return false;
            Image image;
            if (mechanism_ == TWSX_NATIVE ? !Native(&image) : !Memory(info, &image)) return false;
            Expect(image.width == info.ImageWidth && image.height == info.ImageLength, "the image's size");
            {
                std::lock_guard<std::mutex> guard(lock_);
                received_.push_back(image);
            }
            ++images_;
            TW_PENDINGXFERS pending{};
            if (!Expect(ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) == TWRC_SUCCESS, "MSG_ENDXFER"))
                return false;
            Note("pending " + std::to_string(pending.Count));
            if (pending.Count == 0) return true;
        }
    }

    bool Native(Image* image) {
        TW_HANDLE bitmap = nullptr;
        if (!Expect(ToSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &bitmap) == TWRC_XFERDONE && bitmap,
                    "DAT_IMAGENATIVEXFER"))
            return false;
        // A packed device-independent bitmap: its header first.
        const auto* header = static_cast<const uint8_t*>(memory_.DSM_MemLock(bitmap));
        if (header) {
            std::memcpy(&image->width, header + 4, 4);
            std::memcpy(&image->height, header + 8, 4);
            if (image->height < 0) image->height = -image->height;
        }
        memory_.DSM_MemUnlock(bitmap);
        memory_.DSM_MemFree(bitmap);
        return Expect(header != nullptr, "the native image's memory");
    }

    bool Memory(const TW_IMAGEINFO& info, Image* image) {
        TW_SETUPMEMXFER setup{};
        if (!Expect(ToSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) == TWRC_SUCCESS, "DAT_SETUPMEMXFER"))
            return false;
        std::vector<uint8_t> buffer(setup.Preferred);
        TW_UINT16 rc = TWRC_SUCCESS;
        uint32_t rows = 0;
        for (int strips = 0; rc == TWRC_SUCCESS && strips < 100000; ++strips) {
            TW_IMAGEMEMXFER xfer{};
            xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            xfer.Memory.Length = uint32_t(buffer.size());
            xfer.Memory.TheMem = buffer.data();
            rc = ToSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) rows += xfer.Rows;
        }
        image->width = info.ImageWidth;
        image->height = int32_t(rows);
        return Expect(rc == TWRC_XFERDONE, "DAT_IMAGEMEMXFER");
    }

    DSMENTRYPROC entry_;
    TW_UINT16 mechanism_;
    // Aligned as an application's own variables are (the records are
    // packed to 2 bytes).
    alignas(8) TW_IDENTITY app_{};
    alignas(8) TW_IDENTITY source_{};
    TW_ENTRYPOINT memory_{};
    sem_t heard_;
    std::deque<TW_UINT16> messages_;   // under lock_
    std::atomic<bool> disableWanted_{false};
    std::thread thread_;
};

// The source manager's entry, loaded as a Linux application loads it.
struct LoadedManager {
    explicit LoadedManager(Manager which) {
        if (which == Manager::Own) {
            entry = own.entry;
            if (own.setFolder) own.setFolder(testmodules::ProgramFolder().c_str());
            return;
        }
        handle = pfbase::LoadModule(TWAIN_DSM_PEER);
        entry = handle ? reinterpret_cast<DSMENTRYPROC>(pfbase::ModuleSymbol(handle, "DSM_Entry")) : nullptr;
    }
    twainsupport::LoadedSourceManager own;
    pfbase::ModuleHandle handle = nullptr;
    DSMENTRYPROC entry = nullptr;
};

// The source's window: the visible top-level window with the Acquire button.
HWND SourceWindow() {
    for (HWND top : GetTopLevelWindows())
        if (IsWindowVisible(top) && GetDlgItem(top, kAcquireButton)) return top;
    return nullptr;
}

POINT Centre(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The window on the screen with the camera's live run, Acquire enabled.
bool WindowReady() {
    HWND live = SourceWindow();
    HWND acquire = live ? GetDlgItem(live, kAcquireButton) : nullptr;
    return acquire && IsWindowEnabled(acquire) && ScreenUpdateCount(live) > 0;
}

std::string Log(LinuxApplication& app) {
    std::lock_guard<std::mutex> guard(app.lock_);
    return app.log_;
}

struct Run {
    Manager manager;
    TW_UINT16 mechanism;
};

class LinuxApplicationOnScreen : public screentest::ScreenTest, public ::testing::WithParamInterface<Run> {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (GetParam().manager == Manager::Peer && std::string(TWAIN_DSM_PEER).empty())
            GTEST_SKIP() << "the TWAIN Working Group's source manager is not built (-DVXC_TWAIN_DSM_SOURCE)";
        ASSERT_TRUE(simulation_.ok()) << simulation_.error();
        manager_ = std::make_unique<LoadedManager>(GetParam().manager);
        ASSERT_TRUE(manager_->entry);
        app_ = std::make_unique<LinuxApplication>(manager_->entry, GetParam().mechanism);
        app_->closeAfterAcquire =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("CloseAfterAcquire") !=
            std::string::npos;
        app_->Start();
        ASSERT_TRUE(WaitUntil([this] { return WindowReady() || app_->finished_; }, nullptr, 120)) << Log(*app_);
        ASSERT_TRUE(WindowReady()) << Log(*app_);
    }
    void TearDown() override {
        if (app_) EXPECT_TRUE(app_->Join()) << Log(*app_);
        if (app_) EXPECT_FALSE(app_->failed_) << Log(*app_);
        app_.reset();
    }

    void PressAcquire(int images) {
        HWND live = SourceWindow();
        ASSERT_TRUE(live);
        person_->Click(Centre(GetDlgItem(live, kAcquireButton)));
        ASSERT_TRUE(WaitUntil([&] { return app_->images_ >= images || app_->finished_; }, nullptr, 120))
            << Log(*app_);
        ASSERT_EQ(app_->images_, images) << Log(*app_);
        // The window goes on, ready for the next.
        ASSERT_TRUE(WaitUntil([] { return WindowReady(); }, nullptr, 120));
    }

    twainapp::Simulation simulation_{[](const std::shared_ptr<fw1394::SimVxc410>& camera, bool plugIn) {
        if (plugIn) fw1394::SimBus::Instance().attach(camera);
        else fw1394::SimBus::Instance().detach(camera);
    }};
    std::unique_ptr<LoadedManager> manager_;
    std::unique_ptr<LinuxApplication> app_;
};

TEST_P(LinuxApplicationOnScreen, AcquireTwiceBringsTwoImagesAndTheCloseBoxAsksForTheClose) {
    PressAcquire(1);
    PressAcquire(2);
    {
        std::lock_guard<std::mutex> guard(app_->lock_);
        ASSERT_EQ(app_->received_.size(), 2u);
        EXPECT_EQ(app_->received_[0].width, 1360);
        EXPECT_EQ(app_->received_[0].height, 1024);
        EXPECT_EQ(app_->received_[1].width, 1360);
    }
    HWND live = SourceWindow();
    RECT frame{};
    ASSERT_TRUE(GetWindowRect(live, &frame));
    // The layer's close box, at the right end of its caption.
    person_->Click(POINT{frame.right - 12, frame.top + 10});
    ASSERT_TRUE(app_->Join()) << Log(*app_);
    EXPECT_TRUE(app_->closeRequested_) << Log(*app_);
    // Disabled and closed: the window and its thread are gone.
    EXPECT_FALSE(IsWindow(live));
}

TEST_P(LinuxApplicationOnScreen, DisableFromTheApplicationClosesTheWindow) {
    HWND live = SourceWindow();
    app_->Disable();
    ASSERT_TRUE(app_->Join()) << Log(*app_);
    EXPECT_NE(Log(*app_).find("disabled"), std::string::npos);
    EXPECT_FALSE(IsWindow(live));
    EXPECT_EQ(SourceWindow(), nullptr);
    EXPECT_FALSE(app_->closeRequested_);
}

TEST_P(LinuxApplicationOnScreen, EscapeAsksForTheClose) {
    HWND live = SourceWindow();
    // The person's click gives the window the keyboard.
    person_->Click(Centre(GetDlgItem(live, kStatusBar)));
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == live || GetActiveWindow() == live; }, nullptr, 60));
    person_->Tap("Escape");
    ASSERT_TRUE(app_->Join()) << Log(*app_);
    EXPECT_TRUE(app_->closeRequested_) << Log(*app_);
    EXPECT_EQ(app_->images_, 0);
    EXPECT_FALSE(IsWindow(live));
}

TEST_P(LinuxApplicationOnScreen, CloseAfterAcquireAsksForTheCloseAfterTheImage) {
    HWND live = SourceWindow();
    person_->Click(Centre(GetDlgItem(live, kAcquireButton)));
    ASSERT_TRUE(app_->Join()) << Log(*app_);
    EXPECT_EQ(app_->images_, 1) << Log(*app_);
    EXPECT_TRUE(app_->closeRequested_) << Log(*app_);
    EXPECT_FALSE(IsWindow(live));
}

INSTANTIATE_TEST_SUITE_P(Runs, LinuxApplicationOnScreen,
                         ::testing::Values(Run{Manager::Own, TWSX_NATIVE}, Run{Manager::Own, TWSX_MEMORY},
                                           Run{Manager::Peer, TWSX_NATIVE}, Run{Manager::Peer, TWSX_MEMORY}),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             return std::string(info.param.manager == Manager::Own ? "TWAINDSM" : "TwainWorkingGroup") +
                                    (info.param.mechanism == TWSX_NATIVE ? "Native" : "Memory");
                         });

// The run of this program whose display goes away: started by the test
// below with its own server as the display; on its own it is skipped.
TEST(LinuxApplicationDisplayLoss, RunWhoseDisplayGoesAway) {
    if (!std::getenv("VXC_DISPLAY_LOSS_RUN")) GTEST_SKIP() << "run by DisplayLostEndsTheWindowAndTheApplicationGoesOn";
    twainapp::Simulation simulation{[](const std::shared_ptr<fw1394::SimVxc410>& camera, bool plugIn) {
        if (plugIn) fw1394::SimBus::Instance().attach(camera);
        else fw1394::SimBus::Instance().detach(camera);
    }};
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    LoadedManager manager(Manager::Own);
    ASSERT_TRUE(manager.entry);
    LinuxApplication app(manager.entry, TWSX_NATIVE);
    app.Start();
    ASSERT_TRUE(WaitUntil([&] { return WindowReady() || app.finished_; }, nullptr, 120)) << Log(app);
    ASSERT_TRUE(WindowReady()) << Log(app);
    std::printf("the window is on the screen\n");
    std::fflush(stdout);
    ASSERT_TRUE(app.Join()) << Log(app);
    EXPECT_TRUE(app.closeRequested_) << Log(app);
    EXPECT_FALSE(app.failed_) << Log(app);
    EXPECT_EQ(SourceWindow(), nullptr);
    std::printf("the application goes on\n");
    std::fflush(stdout);
}

TEST(LinuxApplicationDisplayLoss, DisplayLostEndsTheWindowAndTheApplicationGoesOn) {
    if (std::getenv("VXC_DISPLAY_LOSS_RUN")) GTEST_SKIP();
    std::string why;
    std::unique_ptr<screentest::XServer> server = screentest::XServer::Start(&why);
    if (!server) GTEST_SKIP() << why;
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    screentest::Child run({self, "--gtest_filter=LinuxApplicationDisplayLoss.RunWhoseDisplayGoesAway"},
                          {"DISPLAY=" + server->display(), "WAYLAND_DISPLAY=", "VXC_HEADLESS=", "VXC_DISPLAY_LOSS_RUN=1"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(WaitUntil([&] { return run.output().find("the window is on the screen") != std::string::npos; },
                          nullptr, 120))
        << run.output();
    server->Kill();
    EXPECT_EQ(run.Wait(120), 0) << run.output();
    EXPECT_NE(run.output().find("went away; its windows are closed"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("the application goes on"), std::string::npos) << run.output();
}

} // namespace
