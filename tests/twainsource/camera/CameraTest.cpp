// What the data source relies on of the camera API, held against
// UcxVCam.so as built over the simulated VXC410, and live frames of that
// camera reaching the hardware object through the binding.
#include "CameraApi.h"
#include "Hardware.h"
#include "KovixTwain.h"

#include "fw1394/SimVxc410.h"
#include "simcamera/DataSourceApiFixture.h"
#include "twain/Constants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One capture's completion.
struct Completion {
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    int32_t status = -1;
    int32_t dimX = 0;

    static int32_t Done(int32_t status, UcxImage* image, uintptr_t user) {
        auto* self = reinterpret_cast<Completion*>(user);
        {
            std::lock_guard<std::mutex> g(self->m);
            ++self->calls;
            self->status = status;
            self->dimX = image ? image->dimX : 0;
        }
        self->cv.notify_all();
        return 1;
    }
    bool wait() {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, 60s, [&] { return calls > 0; });
    }
};

int32_t StopScanAtOnce(int32_t, int32_t, double, double, uintptr_t) { return 1; }
void NoReport(uint32_t, uintptr_t) {}

class CameraApiOverTheSimulatedCamera : public simcamera::DataSourceApiFixture {
protected:
    // Finds and opens the simulated camera and makes `hw`, a hardware object
    // for `source` on it with a live format of mode 1 over the whole sensor
    // (the mode's record is `liveMode`, which must outlive `hw`).
    void OpenWithLiveMode1(CKovixTwain& source, CMode& liveMode, std::unique_ptr<CHardware>& hw) {
        int32_t count = 10;
        uint64_t guids[10] = {};
        ASSERT_EQ(camapi::ucxFindCameras(&count, guids), UCX_OK);
        ASSERT_EQ(camapi::ucxOpenCamera(lo_, hi_), UCX_OK);
        hw = std::make_unique<CHardware>(&source);
        CameraList().guids[0] = guids[0];
        CameraList().count = count;
        UcxCameraInfo sensor{};
        ASSERT_EQ(camapi::ucxGetCameraInfo(lo_, hi_, &sensor), UCX_OK);
        hw->Records().m_nSensorWidth = sensor.SensorX;
        hw->Records().m_nSensorHeight = sensor.SensorY;
        liveMode.m_ModeId = 1;
        CTWAINCap* format =
            CTWAINCap::CreateEnumeration(ICAP_LIVE_FORMAT_ID, TWTY_UINT16, 0, nullptr, false, CAPACCESS_RESTRICT);
        CCapItem* item = nullptr;
        format->SetValue(0, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, &item, false);
        item->SetUserData(&liveMode);
        hw->Records().m_caps.Add(format);
    }

    // The parameters of an acquisition of the whole sensor in mode 1 (full
    // frame, one shot) with the live transfer code, filled by field as the
    // data source fills them.
    UcxAcquisParams Params(int32_t runas, ucxCompletionProc done, uintptr_t user) {
        UcxCameraTypeSummary summary{};
        EXPECT_EQ(camapi::ucxGetCameraTypeSummary(lo_, hi_, &summary), UCX_OK);
        UcxAcquisParams p{};
        p.Version = UCX_TAG_300V;
        p.Bytes = sizeof p;
        p.runas = runas;
        p.mode = 1;
        p.ccdtransferCode = 219;
        p.rcsensorBounds[2] = int32_t(summary.SensorX);
        p.rcsensorBounds[3] = int32_t(summary.SensorY);
        p.complProc = done;
        p.completionUser = user;
        return p;
    }
};

TEST_F(CameraApiOverTheSimulatedCamera, FindTypeAndSummaryAreWhatTheDataSourceReads) {
    int32_t count = 10;
    uint64_t guids[10] = {};
    ASSERT_EQ(camapi::ucxFindCameras(&count, guids), UCX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(guids[0], sim_->uniqueId());
    EXPECT_EQ(camapi::ucxFindCameras(nullptr, guids), UCX_ERR_PARAMETER);
    EXPECT_EQ(camapi::ucxGetCameraType(lo_, hi_), 19);
    EXPECT_EQ(camapi::ucxGetCameraType(0x1234, 0x5678), 20);

    UcxCameraTypeSummary summary{};
    ASSERT_EQ(camapi::ucxGetCameraTypeSummary(lo_, hi_, &summary), UCX_OK);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&summary);
    auto word = [&](size_t offset) {
        uint32_t w;
        std::memcpy(&w, bytes + offset, 4);
        return w;
    };
    EXPECT_EQ(word(0), 0x56303031u);   // "100V"
    EXPECT_EQ(word(4), 4096u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 16), "VXC410");
    EXPECT_GT(word(128), 0u);   // the longest exposure in milliseconds
    // The mode records at 140 + 128 m: id at 0, name at 4.
    const int32_t firstId = int32_t(word(140));
    EXPECT_GE(firstId, 0);
    EXPECT_GT(std::strlen(reinterpret_cast<const char*>(bytes + 144)), 0u);
    EXPECT_EQ(word(3492), 1u);   // a colour camera
    EXPECT_EQ(word(3524), 1u);   // with cooling
    EXPECT_EQ(word(3576), 1u);   // and Qvora processing

    // Before the camera is open.
    EXPECT_EQ(camapi::ucxIsOpen(lo_, hi_), 0);
    EXPECT_EQ(camapi::ucxIsAcquisitionModeSupported(lo_, hi_, firstId), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(camapi::ucxCloseCamera(lo_, hi_), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(camapi::ucxGetExposureTime(lo_, hi_), 0);

    ASSERT_EQ(camapi::ucxOpenCamera(lo_, hi_), UCX_OK);
    EXPECT_EQ(camapi::ucxOpenCamera(lo_, hi_), UCX_OK);   // already open
    EXPECT_NE(camapi::ucxIsOpen(lo_, hi_), 0);
    EXPECT_NE(camapi::ucxIsAcquisitionModeSupported(lo_, hi_, firstId), 0);

    ucxInfo info{};
    ASSERT_EQ(camapi::ucxGetInfo(lo_, hi_, &info), UCX_OK);
    EXPECT_EQ(camapi::ucxGetInfo(lo_, hi_, nullptr), UCX_ERR_PARAMETER);
    const auto* ib = reinterpret_cast<const uint8_t*>(&info);
    const int number = (ib[8] << 8) | ib[9];   // the data source's identity reads bytes 5, 6, 8 and 9
    EXPECT_GE(number, 0);
    UcxCameraInfo camera{};
    ASSERT_EQ(camapi::ucxGetCameraInfo(lo_, hi_, &camera), UCX_OK);
    EXPECT_EQ(camera.SensorX, summary.SensorX);
    EXPECT_EQ(camera.SensorY, summary.SensorY);
    VersionRecord firmware{};
    EXPECT_EQ(camapi::ucxGetFirmwareVersionFromCamera(lo_, hi_, &firmware), UCX_OK);
    VersionRecord library{};
    EXPECT_EQ(camapi::ucxGetVersion(0, &library), UCX_OK);
    EXPECT_EQ(GetCameraLibVersionText(),
              "UcxVCam Lib " + std::to_string(library.major) + "." + std::to_string(library.minor));

    EXPECT_EQ(camapi::ucxCloseCamera(lo_, hi_), UCX_OK);
    EXPECT_EQ(camapi::ucxIsOpen(lo_, hi_), 0);
}

// Each call the data source makes, for a camera that is found but not open
// and for the open camera: (call, result not open, result open). A result
// of kAny is not fixed by what the data source relies on and only must not
// fail the process. kLater marks the open camera's calls whose feature the
// camera API as built does not have yet: they answer the expected result
// or "not implemented" (18), and nothing else.
constexpr int32_t kAny = 0x7fffffff;
constexpr bool kLater = true;

TEST_F(CameraApiOverTheSimulatedCamera, EachCallAnswersAsTheDataSourceExpects) {
    int32_t count = 10;
    uint64_t guids[10] = {};
    ASSERT_EQ(camapi::ucxFindCameras(&count, guids), UCX_OK);
    Completion capture;
    UcxAcquisParams params = Params(0, &Completion::Done, reinterpret_cast<uintptr_t>(&capture));
    UcxImageInfo imageInfo{};
    std::vector<uint8_t> buffer(64 * 1024 * 1024 / 8);
    std::vector<uint8_t> lut(256);
    UcxScannerPositions positions{};
    UcxScannerCalibSet calib{};
    calib.steps = 15;
    calib.startPositions = 1;
    calib.firstLimit = calib.secondLimit = 0.05;
    UcxAcquisParams scan = params;
    scan.mode = 7;
    UcxExpCtrl inactive{};
    UcxExpCtrl emptyRegion{};
    emptyRegion.bActive = 1;
    emptyRegion.targetbrightness = 0.5;
    emptyRegion.pExpCallback = &NoReport;
    UcxSaturation saturation{1, 0.0};
    UcxSaturation tooStrong{1, 5.0};
    UcxColorMatrix identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    uint32_t length = 0;
    const uint32_t lo = lo_, hi = hi_;

    const struct {
        const char* call;
        std::function<int32_t()> run;
        int32_t notOpen;
        int32_t open;
        bool later = false;
    } calls[] = {
        {"ucxGetCameraType", [&] { return camapi::ucxGetCameraType(lo, hi); }, 19, 19},
        {"ucxIsOpen", [&] { return camapi::ucxIsOpen(lo, hi) != 0; }, 0, 1},
        {"ucxGetVersion", [&] { VersionRecord v{}; return camapi::ucxGetVersion(0, &v); }, 0, 0},
        {"ucxGetCameraTypeSummary",
         [&] { UcxCameraTypeSummary s{}; return camapi::ucxGetCameraTypeSummary(lo, hi, &s); }, 0, 0},
        {"ucxIsAcquisitionModeSupported",
         [&] { return camapi::ucxIsAcquisitionModeSupported(lo, hi, params.mode); }, 3, 1},
        {"ucxGetAcquisitionInfo", [&] { return camapi::ucxGetAcquisitionInfo(lo, hi, &params, &imageInfo); }, kAny, 0},
        {"ucxModifyLiveAcquisParams", [&] { return camapi::ucxModifyLiveAcquisParams(lo, hi, &params); }, kAny, 11},
        {"ucxFreeInternalMemory", [&] { return camapi::ucxFreeInternalMemory(lo, hi, 6); }, 3, 0},
        // Without a progress procedure nothing can abort the reference runs, so
        // their answers do not depend on when the progress timer first ticks.
        {"ucxGetBlackRef", [&] { return camapi::ucxGetBlackRef(lo, hi, nullptr, 0); }, kAny, 0, kLater},
        {"ucxGetBlackRefLength", [&] { return camapi::ucxGetBlackRefLength(lo, hi, &length); }, kAny, kAny},
        {"ucxSaveBlackRef", [&] { return camapi::ucxSaveBlackRef(lo, hi, buffer.data()); }, kAny, 0, kLater},
        {"ucxRestoreBlackRef", [&] { return camapi::ucxRestoreBlackRef(lo, hi, nullptr); }, kAny, 8, kLater},
        // 1000 ticks leave the simulated scene too dark for a white reference.
        {"ucxGetWhiteRef", [&] { return camapi::ucxGetWhiteRef(lo, hi, 1000, nullptr, 0); }, kAny, 14, kLater},
        {"ucxGetWhiteRefLength", [&] { return camapi::ucxGetWhiteRefLength(lo, hi, &length); }, kAny, kAny},
        // The failed white run has allocated the white block, which is copied out.
        {"ucxGetWhiteTable", [&] { return camapi::ucxGetWhiteTable(lo, hi, buffer.data()); }, kAny, 0, kLater},
        {"ucxSetWhiteTable", [&] { return camapi::ucxSetWhiteTable(lo, hi, nullptr); }, kAny, kAny},
        {"ucxSetImageWhiteBalance", [&] { return camapi::ucxSetImageWhiteBalance(lo, hi, 1, 1, 1); }, kAny, kAny},
        {"ucxSetWhiteBalance", [&] { return camapi::ucxSetWhiteBalance(lo, hi, 1, 1, 1); }, kAny, kAny},
        {"ucxDispose", [&] { camapi::ucxDispose(lo, hi, reinterpret_cast<void*>(3), 1); return 0; }, 0, 0},
        {"ucxActivatePeltier", [&] { return camapi::ucxActivatePeltier(lo, hi, 0); }, 3, kAny},
        {"ucxMSecToTicks", [&] { return camapi::ucxMSecToTicks(lo, hi, 100, params.mode, 0) > 0; }, kAny, 1},
        {"ucxTicksToMSec", [&] { return camapi::ucxTicksToMSec(lo, hi, 1000, params.mode, 0) >= 0; }, kAny, 1},
        {"ucxMicroSecondsToTicks",
         [&] { return camapi::ucxMicroSecondsToTicks(lo, hi, 100000, params.mode, 0) > 0; }, kAny, 1},
        // The camera API as built answers its result code here, not the
        // microseconds it uses: the hardware object reads a 0 as "as asked".
        {"ucxSetExposureTime", [&] { return camapi::ucxSetExposureTime(lo, hi, 20000); }, 3, 0},
        {"ucxGetExposureTime", [&] { return camapi::ucxGetExposureTime(lo, hi) > 0; }, 0, 1},
        // The control core takes tables of the camera's full depth (16384 entries
        // at 14 bits): a 256-entry table is refused.
        {"ucxSetDIBLuts",
         [&] { return camapi::ucxSetDIBLuts(lo, hi, lut.data(), lut.data(), lut.data(), lut.data(), 256); }, kAny, 8, kLater},
        {"ucxGetScannerPositions", [&] { return camapi::ucxGetScannerPositions(lo, hi, &positions); }, kAny, kAny},
        {"ucxSetScannerPositions", [&] { return camapi::ucxSetScannerPositions(lo, hi, &positions); }, kAny, kAny},
        {"ucxCalibrateScanner",
         [&] { return camapi::ucxCalibrateScanner(lo, hi, &scan, &calib, &StopScanAtOnce, 0); }, kAny, kAny},
        {"ucxSetGain", [&] { return camapi::ucxSetGain(lo, hi, 1.0); }, 3, 0, kLater},
        {"ucxActivateExposureControl", [&] { return camapi::ucxActivateExposureControl(lo, hi, &inactive, 0); },
         kAny, 0, kLater},
        {"ucxActivateExposureControl (empty region)",
         [&] { return camapi::ucxActivateExposureControl(lo, hi, &emptyRegion, 0); }, kAny, 8, kLater},
        {"ucxActivateSaturationControl", [&] { return camapi::ucxActivateSaturationControl(lo, hi, &saturation); },
         kAny, 0, kLater},
        {"ucxActivateSaturationControl (5)",
         [&] { return camapi::ucxActivateSaturationControl(lo, hi, &tooStrong); }, kAny, 8, kLater},
        {"ucxSetColorMatrix", [&] { return camapi::ucxSetColorMatrix(lo, hi, &identity); }, kAny, 0, kLater},
        {"ucxCalibrateColors",
         [&] {
             std::vector<double> patches(72);
             for (int i = 0; i < 72; ++i) patches[std::size_t(i)] = 500 + 300 * ((i * 7) % 11);
             UcxColorMatrix out{};
             return camapi::ucxCalibrateColors(lo, hi, 1, patches.data(), &out, 0);
         },
         kAny, 0, kLater},
        // A chart measured black has no white to calibrate on.
        {"ucxCalibrateColors (black chart)",
         [&] {
             std::vector<double> patches(72, 0.0);
             UcxColorMatrix out{};
             return camapi::ucxCalibrateColors(lo, hi, 1, patches.data(), &out, 0);
         },
         kAny, 8, kLater},
        {"ucxGetFirmwareVersionFromCamera",
         [&] { VersionRecord v{}; return camapi::ucxGetFirmwareVersionFromCamera(lo, hi, &v); }, kAny, 0},
        {"ucxInit2 (not exported)", [&] { return camapi::ucxInit2(nullptr, 0, 0x80000003u, nullptr); }, 31, 31},
        {"ucxAbortAcquisition", [&] { return camapi::ucxAbortAcquisition(lo, hi); }, kAny, kAny},
        {"ucxGrab (one capture)", [&] { return camapi::ucxGrab(lo, hi, &params, nullptr); }, 3, 0},
    };
    for (int open = 0; open < 2; ++open) {
        if (open) {
            ASSERT_EQ(camapi::ucxOpenCamera(lo, hi), UCX_OK);
        }
        for (const auto& c : calls) {
            const int32_t expected = open ? c.open : c.notOpen;
            const int32_t result = c.run();
            if (expected == kAny || (open && c.later && result == UCX_ERR_NOT_IMPLEMENTED)) continue;
            EXPECT_EQ(result, expected) << c.call << (open ? " (open)" : " (not open)");
        }
    }
    // The capture reached its completion procedure with an image.
    ASSERT_TRUE(capture.wait());
    EXPECT_EQ(capture.status, 0);
    EXPECT_GT(capture.dimX, 0);
    EXPECT_EQ(camapi::ucxCloseCamera(lo, hi), UCX_OK);
    EXPECT_EQ(camapi::ucxCloseCamera(lo, hi), UCX_ERR_NO_CAMERA);
}

TEST_F(CameraApiOverTheSimulatedCamera, LiveFramesReachTheHardwareObject) {
    CKovixTwain source;
    CMode liveMode;
    std::unique_ptr<CHardware> hw;
    ASSERT_NO_FATAL_FAILURE(OpenWithLiveMode1(source, liveMode, hw));
    hw->Live().LiveState().m_bLiveThreadActive = true;
    // The camera sends its next frame once the last one reached the
    // hardware object (or a few seconds passed), so no frame is written
    // while the callback reads it.
    paceLive([&] { return size_t(hw->GetImageNumber()); });
    hw->SetLiveMode(true);
    ASSERT_TRUE(hw->Live().LiveState().m_bLive);
    std::vector<uint32_t> numbers;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
        const uint32_t n = hw->GetImageNumber();
        if (numbers.empty() || numbers.back() != n) numbers.push_back(n);
        if (n >= 3) break;
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_GE(hw->GetImageNumber(), 3u);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    {
        pfbase::CriticalSection::Guard guard(hw->Live().LiveImageLock());
        UcxCameraInfo camera{};
        ASSERT_EQ(camapi::ucxGetCameraInfo(lo_, hi_, &camera), UCX_OK);
        EXPECT_GT(hw->Live().LiveState().m_nLiveWidth, 0);
        EXPECT_LE(uint32_t(hw->Live().LiveState().m_nLiveWidth), camera.SensorX);
        EXPECT_EQ(hw->Live().LiveState().m_nLiveRowBytes, (hw->Live().LiveState().m_nLiveWidth * 3 + 3) & ~3);
        uint32_t sampled = 0;
        for (uint32_t v : hw->Live().LiveState().m_histWork[0]) sampled += v;
        const int w = hw->Live().LiveState().m_nLiveWidth, h = hw->Live().LiveState().m_nLiveHeight;
        const int columns = ((w & ~3) + std::max(1, w / 100) - 1) / std::max(1, w / 100);
        const int rows = (h + std::max(1, h / 100) - 1) / std::max(1, h / 100);
        EXPECT_EQ(sampled, uint32_t(columns * rows));
    }
    // An exposure change reaches the camera; the camera API as built
    // answers 0 for it, which the hardware object takes as "as asked".
    hw->SetExposureUs(20000);
    EXPECT_EQ(hw->Records().m_nExposureUs, 20000u);
    hw->ReadExposure();
    EXPECT_NEAR(double(hw->Records().m_nCameraExposure), 20000.0, 2000.0);
    hw->SetLiveMode(false);
    EXPECT_FALSE(hw->Live().LiveState().m_bLive);
    EXPECT_EQ(hw->Live().LiveState().m_pLiveData, nullptr);
    pacing_ = false;
    hw.reset();   // closes the camera
    EXPECT_EQ(camapi::ucxIsOpen(lo_, hi_), 0);
    CameraList() = HardwareCameraList{};
}

// The source of the capabilities in the next test: it notes, on the first
// write of ICAP_EXPOSURETIME from another thread than the test's, whether
// that thread held the hardware object's image lock.
class ExposureWriteProbe : public CKovixTwain {
public:
    bool OnCapChanging(CTWAINCap* cap, int kind, const void* value) override {
        if (cap && cap->GetId() == ICAP_EXPOSURETIME && hardware && std::this_thread::get_id() != testThread) {
            std::lock_guard<std::mutex> g(m);
            if (!seen) {
                seen = true;
                underImageLock = hardware.load()->Live().LiveImageLock().heldByCaller();
                cv.notify_all();
            }
        }
        return CKovixTwain::OnCapChanging(cap, kind, value);
    }
    bool waitForWrite() {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, 60s, [&] { return seen; });
    }

    std::thread::id testThread = std::this_thread::get_id();
    std::atomic<CHardware*> hardware{nullptr};
    std::mutex m;
    std::condition_variable cv;
    bool seen = false;
    bool underImageLock = false;
};

TEST_F(CameraApiOverTheSimulatedCamera, ExposureReportsWriteTheExposureUnderTheImageLock) {
    ExposureWriteProbe source;
    CMode liveMode;
    std::unique_ptr<CHardware> hw;
    ASSERT_NO_FATAL_FAILURE(OpenWithLiveMode1(source, liveMode, hw));
    liveMode.m_Width = hw->Records().m_nSensorWidth;
    liveMode.m_Height = hw->Records().m_nSensorHeight;
    // Automatic exposure towards black: every frame brighter than that asks
    // for a shorter exposure, so the camera API reports on its own thread.
    CTWAINCap* autoBright = CTWAINCap::CreateOneValue(ICAP_AUTOBRIGHT, TWTY_BOOL, 0, &source, false, 1);
    autoBright->SetValue(1, CAPITEM_CURRENT, false, nullptr, false);
    CTWAINCap* brightness = CTWAINCap::CreateOneValue(ICAP_BRIGHTNESS, TWTY_FIX32, 0, &source, false, 1);
    brightness->SetValue(-1000, CAPITEM_CURRENT, false, nullptr, false);
    CTWAINCap* exposure = CTWAINCap::CreateOneValue(ICAP_EXPOSURETIME, TWTY_FIX32, 0, &source, false, 1);
    exposure->SetValue(0.03, CAPITEM_CURRENT, false, nullptr, false);
    hw->Records().m_caps.Add(autoBright);
    hw->Records().m_caps.Add(brightness);
    hw->Records().m_caps.Add(exposure);
    source.hardware = hw.get();
    ASSERT_TRUE(hw->SetExposureControl(autoBright));
    hw->Live().LiveState().m_bLiveThreadActive = true;
    hw->SetLiveMode(true);
    ASSERT_TRUE(hw->Live().LiveState().m_bLive);
    ASSERT_TRUE(source.waitForWrite());
    EXPECT_TRUE(source.underImageLock);
    // The live window's read takes the same lock and sees a value.
    EXPECT_GE(hw->GetExposureSeconds(), 0.0);
    hw->SetLiveMode(false);
    source.hardware = nullptr;
    hw.reset();
    EXPECT_EQ(camapi::ucxIsOpen(lo_, hi_), 0);
    CameraList() = HardwareCameraList{};
}

} // namespace
