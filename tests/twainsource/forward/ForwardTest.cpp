// The device source hands every capability change to the hardware object:
// an application's MSG_SET reaches the camera through the reactions, a
// camera change through CAP_DEVICE replaces the camera's capabilities
// without anybody touching a freed one, and a configuration whose records
// rebuild capabilities is applied to the new ones. Also the application's
// progress callbacks during an acquisition.
#include "../lifecycle/LifecycleSupport.h"

#include "model/ModeRecord.h"

#include "base/Delay.h"
#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace {

using lctest::Source;

// The scripted camera API's calls this program needs beyond the common ones.
struct MoreScript {
    void (*SetCameraCount)(int) = nullptr;
    void (*SetFeature)(int, uint32_t) = nullptr;
    void (*DescribeModes)(int) = nullptr;

    bool Bind() {
        std::string path;
        if (!camapi::GetCameraApiLibraryPath(&path)) return false;
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return false;
        SetCameraCount = reinterpret_cast<void (*)(int)>(::dlsym(h, "ScriptSetCameraCount"));
        SetFeature = reinterpret_cast<void (*)(int, uint32_t)>(::dlsym(h, "ScriptSetFeature"));
        DescribeModes = reinterpret_cast<void (*)(int)>(::dlsym(h, "ScriptDescribeModes"));
        ::dlclose(h);
        return SetCameraCount && SetFeature && DescribeModes;
    }
};

// The summary's feature word of a camera that applies gain itself.
constexpr int kFeatureCameraGain = 20;

// A one-value container of `type` holding `value` (numbers) or `text`.
TW_CAPABILITY OneValue(TW_UINT16 id, TW_UINT16 type, double value, const std::string& text = std::string()) {
    std::vector<uint8_t> item;
    switch (type) {
    case TWTY_FIX32: {
        const double whole = std::floor(value);
        const int16_t w = int16_t(whole);
        const uint16_t f = uint16_t(std::lround((value - whole) * 65536.0));
        item.resize(4);
        std::memcpy(item.data(), &w, 2);
        std::memcpy(item.data() + 2, &f, 2);
        break;
    }
    case TWTY_STR255:
        item.assign(256, 0);
        std::memcpy(item.data(), text.data(), std::min<size_t>(text.size(), 255));
        break;
    default: {
        const uint32_t v = uint32_t(int64_t(value));
        item.resize(4);
        std::memcpy(item.data(), &v, 4);
        break;
    }
    }
    const size_t size = std::max<size_t>(sizeof(TW_ONEVALUE), 2 + item.size());
    TW_CAPABILITY cap{id, TWON_ONEVALUE, twainmem::Allocate(size)};
    auto* block = static_cast<uint8_t*>(twainmem::Lock(cap.hContainer));
    std::memcpy(block, &type, 2);
    std::memcpy(block + 2, item.data(), item.size());
    twainmem::Unlock(cap.hContainer);
    return cap;
}

class Forward : public lctest::Fixture {
protected:
    void SetUp() override {
        lctest::Fixture::SetUp();
        ASSERT_TRUE(more_.Bind());
        // The camera offers two modes for live and capture.
        more_.DescribeModes(1);
        script_.SetFrame(48, 32);
    }
    void TearDown() override {
        if (source_) source_->Close();
        source_.reset();
        lctest::Fixture::TearDown();
    }

    void Open(std::unique_ptr<Source> source = nullptr) {
        source_ = source ? std::move(source) : std::make_unique<Source>();
        ASSERT_EQ(source_->Open(), TWRC_SUCCESS);
        ASSERT_TRUE(source_->HasHardware());
    }
    CHardware* Hardware() { return source_->GetHardware(); }

    // MSG_SET as an application sends it.
    TW_UINT16 Set(TW_UINT16 id, TW_UINT16 type, double value, const std::string& text = std::string()) {
        TW_CAPABILITY cap = OneValue(id, type, value, text);
        const TW_UINT16 rc = source_->Dispatch(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        twainmem::Free(cap.hContainer);
        return rc;
    }
    double Current(uint32_t id) { return source_->GetCapValue(id, -99, CAPITEM_CURRENT); }

    // The allowed list value of `id` that is not the current one.
    double OtherValue(uint32_t id) {
        CTWAINCap* cap = source_->GetCap(id);
        double value = 0;
        for (int position = -1; cap && cap->GetValue(&value, CAPITEM_ALLOWED, &position);)
            if (value != cap->GetCurrentValue()) return value;
        return -1;
    }

    MoreScript more_;
    std::unique_ptr<Source> source_;
    pfbase::ScopedDelayHook noPauses_{[](uint32_t) {}};
};

TEST_F(Forward, AnApplicationsChangeReachesTheCameraThroughTheReactions) {
    more_.SetFeature(kFeatureCameraGain, 1);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NE(source_->GetCap(ICAP_LIVE_FORMAT_ID), nullptr);
    ASSERT_EQ(source_->GetCap(ICAP_LIVE_FORMAT_ID)->GetCount(CAPITEM_ALLOWED), 2);
    const double otherLive = OtherValue(ICAP_LIVE_FORMAT_ID);
    ASSERT_GE(otherLive, 0);
    Set(ICAP_USE_AE_RECT, TWTY_BOOL, 1);
    ASSERT_EQ(Current(ICAP_AUTOBRIGHT), 1);

    const struct {
        const char* what;
        uint32_t id;
        TW_UINT16 type;
        double value;
        int row;              // a camera API row that must be called, -1 none
        bool liveRestarted;   // stopped and started again
        uint32_t dependent;   // a capability that follows, 0 none
        double dependentAfter;
    } cases[] = {
        {"gain to a camera applying it", ICAP_GAIN, TWTY_FIX32, 2.5, camapi::kRow_ucxSetGain, false, 0, 0},
        {"live format", ICAP_LIVE_FORMAT_ID, TWTY_UINT16, otherLive, -1, true, CAP_USE_ZOOM_FOCUS, 0},
        {"automatic exposure off", ICAP_AUTOBRIGHT, TWTY_BOOL, 0, camapi::kRow_ucxActivateExposureControl, false,
         ICAP_USE_AE_RECT, 0},
        {"exposure rectangle on", ICAP_USE_AE_RECT, TWTY_BOOL, 1, camapi::kRow_ucxActivateExposureControl, false,
         ICAP_AUTOBRIGHT, 1},
        {"live shading", ICAP_LIVE_SHADING, TWTY_BOOL, 1, -1, true, 0, 0},
        {"a mirror: read where it is used", ICAP_FLIP_HORIZONTAL, TWTY_BOOL, 1, -1, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(script_.LiveRunning());
        const int calls = c.row >= 0 ? script_.Calls(c.row) : 0;
        const int grabs = script_.Calls(camapi::kRow_ucxGrab);
        const int aborts = script_.Calls(camapi::kRow_ucxAbortAcquisition);
        const TW_UINT16 rc = Set(TW_UINT16(c.id), c.type, c.value);
        EXPECT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS) << rc;
        // The gain's range snaps it to its step of about 0.1.
        EXPECT_NEAR(Current(c.id), c.value, 0.11);
        if (c.row >= 0) {
            EXPECT_GT(script_.Calls(c.row), calls);
        }
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab) > grabs, c.liveRestarted);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition) > aborts, c.liveRestarted);
        EXPECT_TRUE(script_.LiveRunning());
        if (c.dependent) {
            EXPECT_EQ(Current(c.dependent), c.dependentAfter);
        }
    }
    // The gain the camera got is the application's.
    double gain = 0;
    ASSERT_EQ(script_.LastRecord(camapi::kRow_ucxSetGain, &gain, sizeof gain), int(sizeof gain));
    EXPECT_EQ(gain, Current(ICAP_GAIN));
    EXPECT_NEAR(gain, 2.5, 0.11);
    // The live run uses the new live format's mode.
    CCapItem* item = nullptr;
    ASSERT_TRUE(source_->GetCap(ICAP_LIVE_FORMAT_ID)->FindItem(CAPITEM_CURRENT, &item, nullptr));
    const auto* mode = static_cast<const CMode*>(item->GetUserData());
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(Hardware()->Live().LiveState().m_liveParams.mode, mode->m_ModeId);
}

TEST_F(Forward, WithoutCameraGainTheGainOnlyRebuildsTheTables) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const int calls = script_.Calls(camapi::kRow_ucxSetGain);
    ASSERT_EQ(Current(ICAP_GAIN), 1.0);
    const uint8_t before = Hardware()->Live().LiveState().m_lut8[200];
    ASSERT_GT(before, 0);
    ASSERT_NE(Set(ICAP_GAIN, TWTY_FIX32, 3.0), TWRC_FAILURE);
    ASSERT_GT(Current(ICAP_GAIN), 2.5);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetGain), calls);
    // More gain: the display tables are rebuilt steeper.
    EXPECT_GT(Hardware()->Live().LiveState().m_lut8[200], before);
}

// Two cameras: CAP_DEVICE switches between them through the source. The
// reaction replaces the hardware object's capabilities while the change is
// still being told; under the address sanitizer any use of a freed one
// fails the test.
TEST_F(Forward, CapDeviceSwitchesTheCameraWithoutTouchingFreedCapabilities) {
    more_.SetCameraCount(2);
    ASSERT_NO_FATAL_FAILURE(Open());
    CTWAINCap* device = source_->GetCap(CAP_DEVICE);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetCount(CAPITEM_VALUE), 2);
    EXPECT_EQ(Hardware()->GetCameraIdText(), "Scripted, 00000001");
    const std::string second = "Scripted\t00000002";
    const std::string first = "Scripted\t00000001";

    const struct {
        const char* what;
        std::string entry;
        std::string idAfter;
        bool reopened;
    } steps[] = {
        {"to the second camera", second, "Scripted, 00000002", true},
        {"to the camera already open", second, "Scripted, 00000002", false},
        {"back to the first", first, "Scripted, 00000001", true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const int opens = script_.Calls(camapi::kRow_ucxOpenCamera);
        CTWAINCap* gainBefore = source_->GetCap(ICAP_GAIN);
        ASSERT_NE(gainBefore, nullptr);
        Set(ICAP_GAIN, TWTY_FIX32, 1.5);
        const TW_UINT16 rc = Set(CAP_DEVICE, TWTY_STR255, 0, s.entry);
        EXPECT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS) << rc;
        ASSERT_TRUE(source_->HasHardware());
        EXPECT_EQ(Hardware()->GetCameraIdText(), s.idAfter);
        EXPECT_EQ(source_->GetCapString(CAP_DEVICE, "", CAPITEM_CURRENT), s.entry);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxOpenCamera) > opens, s.reopened);
        // The camera's capabilities are there, made anew on a change, and
        // the device list still offers both cameras.
        CTWAINCap* gainAfter = source_->GetCap(ICAP_GAIN);
        ASSERT_NE(gainAfter, nullptr);
        ASSERT_NE(source_->GetCap(ICAP_LIVE_FORMAT_ID), nullptr);
        ASSERT_NE(source_->GetCap(ICAP_CAPT_FORMAT_ID), nullptr);
        EXPECT_EQ(source_->GetCap(CAP_DEVICE)->GetCount(CAPITEM_VALUE), 2);
        if (!s.reopened) {
            EXPECT_EQ(gainAfter, gainBefore);
        }
        EXPECT_TRUE(script_.LiveRunning());
        // The new capabilities take changes and pass them on.
        const int setGain = script_.Calls(camapi::kRow_ucxSetGain);
        more_.SetFeature(kFeatureCameraGain, 0);
        EXPECT_NE(Set(ICAP_GAIN, TWTY_FIX32, 2.0), TWRC_FAILURE);
        EXPECT_NEAR(Current(ICAP_GAIN), 2.0, 0.11);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetGain), setGain);
    }
    // The switch went through the configuration of the camera left.
    EXPECT_TRUE(std::filesystem::exists(UserFolder() / "(Last used).Scripted 00000002 Cfg"));
}

// A source where a change of the horizontal mirror switches the camera
// before the change is handed on, as a configuration that holds the camera
// choice does: the camera change removes the mirror's capability while its
// own notification is still running.
class SwitchingSource : public Source {
public:
    void ReactToCapChange(CTWAINCap* cap) override {
        if (cap->GetId() == ICAP_FLIP_HORIZONTAL && !switchTo.empty()) {
            std::string to;
            to.swap(switchTo);
            if (CTWAINCap* device = GetCap(CAP_DEVICE)) device->SetString(to, CAPITEM_CURRENT, false, nullptr, false);
        }
        Source::ReactToCapChange(cap);
    }
    std::string switchTo;
};

TEST_F(Forward, ACameraChangeInsideAnotherNotificationKeepsThatCapabilityAlive) {
    more_.SetCameraCount(2);
    auto owned = std::make_unique<SwitchingSource>();
    SwitchingSource* source = owned.get();
    ASSERT_NO_FATAL_FAILURE(Open(std::move(owned)));
    CTWAINCap* mirror = source->GetCap(ICAP_FLIP_HORIZONTAL);
    ASSERT_NE(mirror, nullptr);
    source->switchTo = "Scripted\t00000002";
    ASSERT_NE(Set(ICAP_FLIP_HORIZONTAL, TWTY_BOOL, 1), TWRC_FAILURE);
    EXPECT_TRUE(source->switchTo.empty());
    EXPECT_EQ(Hardware()->GetCameraIdText(), "Scripted, 00000002");
    // The camera's mirror is a new capability now; the application's
    // change reached the old one only.
    CTWAINCap* newMirror = source->GetCap(ICAP_FLIP_HORIZONTAL);
    ASSERT_NE(newMirror, nullptr);
    EXPECT_NE(newMirror, mirror);
    EXPECT_NE(Set(ICAP_FLIP_HORIZONTAL, TWTY_BOOL, 1), TWRC_FAILURE);
    EXPECT_EQ(Current(ICAP_FLIP_HORIZONTAL), 1);
}

// A source where the camera API reports an exposure, on a thread of its own,
// just after an application's value of ICAP_EXPOSURETIME is written and
// before the hardware object hears of it: the report tells the camera's
// exposure from before the change.
class ReportingSource : public Source {
public:
    void ReactToCapChange(CTWAINCap* cap) override {
        if (cap->GetId() == ICAP_EXPOSURETIME && report && std::this_thread::get_id() == hostThread) {
            std::function<void()> once;
            once.swap(report);
            std::thread(once).join();
        }
        Source::ReactToCapChange(cap);
    }
    std::thread::id hostThread = std::this_thread::get_id();
    std::function<void()> report;
};

TEST_F(Forward, AnExposureReportDuringTheApplicationsChangeLetsItsValueReachTheCamera) {
    auto owned = std::make_unique<ReportingSource>();
    ReportingSource* source = owned.get();
    ASSERT_NO_FATAL_FAILURE(Open(std::move(owned)));
    Set(ICAP_USE_AE_RECT, TWTY_BOOL, 1);
    ASSERT_EQ(Current(ICAP_AUTOBRIGHT), 1);
    ASSERT_NE(Set(ICAP_EXPOSURETIME, TWTY_FIX32, 0.02), TWRC_FAILURE);
    // Seconds travel as fixed-point with 1/65536 steps.
    ASSERT_NEAR(double(script_.ExposureUs()), 20000.0, 20.0);
    bool reported = false;
    source->report = [&] { reported = script_.ReportExposure(20000); };
    ASSERT_NE(Set(ICAP_EXPOSURETIME, TWTY_FIX32, 0.05), TWRC_FAILURE);
    ASSERT_TRUE(reported);
    // The application's exposure (the offered one nearest it) is the
    // capability's, and the camera's.
    const double host = Current(ICAP_EXPOSURETIME);
    EXPECT_NEAR(host, 0.05, 0.002);
    EXPECT_NEAR(double(script_.ExposureUs()), host * 1e6, 20.0);
    // A report with no change under way is written at once.
    ASSERT_TRUE(script_.ReportExposure(70000));
    EXPECT_NEAR(Current(ICAP_EXPOSURETIME), 0.07, 0.003);
}

// A configuration whose records rebuild the resolution lists part-way (all
// resolutions shown) is applied to the capabilities that exist when each
// record's turn comes.
TEST_F(Forward, AConfigurationThatRebuildsCapabilitiesIsAppliedToTheNewOnes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    CTWAINCap* showAll = source_->GetCap(CAP_SHOW_ALL_RESOLUTIONS);
    ASSERT_NE(showAll, nullptr);
    // Rebuilt once, the format lists come after the switch in the
    // hardware object's list, and so in a saved record.
    ASSERT_EQ(Set(CAP_SHOW_ALL_RESOLUTIONS, TWTY_BOOL, 1), TWRC_SUCCESS);
    const double otherCapture = OtherValue(ICAP_CAPT_FORMAT_ID);
    ASSERT_GE(otherCapture, 0);
    ASSERT_NE(Set(ICAP_CAPT_FORMAT_ID, TWTY_UINT16, otherCapture), TWRC_FAILURE);
    ASSERT_EQ(source_->SaveConfiguration("Rebuild", false, false), 0);
    ASSERT_EQ(Set(CAP_SHOW_ALL_RESOLUTIONS, TWTY_BOOL, 0), TWRC_SUCCESS);
    const double firstCapture = OtherValue(ICAP_CAPT_FORMAT_ID);
    ASSERT_NE(Set(ICAP_CAPT_FORMAT_ID, TWTY_UINT16, firstCapture), TWRC_FAILURE);
    ASSERT_NE(Current(ICAP_CAPT_FORMAT_ID), otherCapture);

    ASSERT_EQ(source_->LoadConfiguration("Rebuild", false), 0);
    EXPECT_EQ(Current(CAP_SHOW_ALL_RESOLUTIONS), 1);
    EXPECT_EQ(Current(ICAP_CAPT_FORMAT_ID), otherCapture);
}

// ---------------------------------------------------------------------------
// The application's progress callbacks.

std::mutex g_heardLock;
std::vector<int32_t> g_infos;
std::vector<std::array<int32_t, 3>> g_steps;

TW_INT32 TWAIN_CALL ProgressInfo(TW_INT32 value) {
    std::lock_guard<std::mutex> g(g_heardLock);
    g_infos.push_back(value);
    return 0;
}

TW_INT32 TWAIN_CALL ProgressSteps(TW_INT32 a, TW_INT32 b, TW_INT32 c) {
    std::lock_guard<std::mutex> g(g_heardLock);
    g_steps.push_back({a, b, c});
    return 0;
}

class Progress : public Forward {
protected:
    void SetUp() override {
        Forward::SetUp();
        std::lock_guard<std::mutex> g(g_heardLock);
        g_infos.clear();
        g_steps.clear();
    }
    TW_UINT16 Hand(TW_UINT16 dat, void* function) {
        return source_->Dispatch(DG_CONTROL, dat, MSG_SET, function);
    }
    // Delivers the capture the hardware object waits for, with blank planes
    // of the capture format's size, once `ready` holds (what the test needs
    // to see during the wait; bounded: the test's assertions tell when it
    // never came).
    std::future<void> DeliverCapture(std::function<bool()> ready = nullptr) {
        CHardware* hw = Hardware();
        const int grabs = script_.Calls(camapi::kRow_ucxGrab);
        return std::async(std::launch::async, [this, hw, grabs, ready] {
            if (!lctest::WaitFor([&] { return script_.Calls(camapi::kRow_ucxGrab) > grabs && hw->Capturer().CaptureState().m_pCaptureData; }))
                return;
            if (ready) lctest::WaitFor(ready);
            const CHardware::ImageFormat format = hw->GetCaptureFormat();
            std::vector<uint16_t> plane(size_t(format.size.cx) * size_t(format.size.cy), 100);
            UcxImage image{};
            image.Version = UCX_TAG_300V;
            image.Bytes = sizeof image;
            image.dimX = format.size.cx;
            image.dimY = format.size.cy;
            image.channels = format.channels;
            image.bytesperPixel = 2;
            image.channelBytes = uint32_t(plane.size() * 2);
            image.pBlue = image.pGreen = image.pRed = image.pBw = plane.data();
            const UcxAcquisParams& p = hw->Capturer().CaptureState().m_captureParams;
            p.complProc(0, &image, p.completionUser);
        });
    }
};

// The capture tells the application that it starts; the end (0) comes
// when the application ends the transfer, which needs the source manager
// (the test application's run shows it).
TEST_F(Progress, TheApplicationHearsThatACaptureStarts) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Hand(DAT_PROGRESS_INFO_CALLBACK, reinterpret_cast<void*>(&ProgressInfo)), TWRC_SUCCESS);
    std::future<void> delivery = DeliverCapture();
    ASSERT_EQ(source_->Enable(false), TWRC_SUCCESS);
    delivery.get();
    {
        std::lock_guard<std::mutex> g(g_heardLock);
        EXPECT_EQ(g_infos, std::vector<int32_t>{1});
    }
    ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);

    // Removed again with a null pointer: the next capture tells nobody.
    ASSERT_EQ(Hand(DAT_PROGRESS_INFO_CALLBACK, nullptr), TWRC_SUCCESS);
    script_.SetAnswer(camapi::kRow_ucxGrab, 31);
    ASSERT_EQ(source_->Enable(false), TWRC_SUCCESS);
    std::lock_guard<std::mutex> g(g_heardLock);
    EXPECT_EQ(g_infos, std::vector<int32_t>{1});
}

// While the acquisition runs on its own thread, the steps callback hears
// (1, step, total) every round: the total starts from the exposure plus
// 0.6 s at 33 steps a second and grows by one every third step.
TEST_F(Progress, TheStepsCallbackHearsEveryRoundOfTheProgressLoop) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Hand(DAT_PROGRESS_STEPS_CALLBACK, reinterpret_cast<void*>(&ProgressSteps)), TWRC_SUCCESS);
    ASSERT_EQ(Hand(DAT_PROGRESS_INFO_CALLBACK, reinterpret_cast<void*>(&ProgressInfo)), TWRC_SUCCESS);
    const double seconds = Current(ICAP_EXPOSURETIME) * Hardware()->GetShotFactor();
    // The image comes once the loop has had four rounds.
    std::future<void> delivery = DeliverCapture([] {
        std::lock_guard<std::mutex> g(g_heardLock);
        return g_steps.size() >= 4;
    });
    ASSERT_EQ(source_->SendTransferReady(true), TWRC_SUCCESS);
    delivery.get();
    std::lock_guard<std::mutex> g(g_heardLock);
    EXPECT_EQ(g_infos, std::vector<int32_t>{1});
    ASSERT_GE(g_steps.size(), 4u);
    int32_t total = int32_t((seconds + 0.6) * 33);
    for (size_t i = 0; i < g_steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_steps[i][0], 1);
        EXPECT_EQ(g_steps[i][1], int32_t(i));
        EXPECT_EQ(g_steps[i][2], total);
        if ((i + 1) % 3 == 0) ++total;
    }
}

} // namespace
