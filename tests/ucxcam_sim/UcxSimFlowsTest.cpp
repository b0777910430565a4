// The camera API end to end: UcxVCam.so, the real DevCore.so beside it,
// BusLink and the simulated VXC410. Opening an unconfigured camera writes
// the library's FPGA bitstream into it; a firmware update writes the
// library's firmware text into its flash.
#include "base/Module.h"
#include "fw1394/BusFixture.h"
#include "fw1394/SimVxc410.h"

#include <ucxcam/UcxRecords.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

struct Api {
    pfbase::ModuleHandle module = nullptr;
    int32_t (*init)(UcxEventProc, uintptr_t) = nullptr;
    void (*exit)() = nullptr;
    int32_t (*findCameras)(int32_t*, uint64_t*) = nullptr;
    int32_t (*openCamera)(uint32_t, uint32_t) = nullptr;
    int32_t (*closeCamera)(uint32_t, uint32_t) = nullptr;
    int32_t (*updateFirmware)(uint32_t, uint32_t, UcxFirmwareProc, uintptr_t) = nullptr;
    int32_t (*versionFromData)(uint32_t, uint32_t, VersionRecord*) = nullptr;

    template <class F>
    bool Bind(F& f, const char* name) {
        f = reinterpret_cast<F>(pfbase::ModuleSymbol(module, name));
        return f != nullptr;
    }
    bool Load() {
        module = pfbase::LoadModuleBeside("libplatform_base.so", "UcxVCam.dll", false);
        return module && Bind(init, "ucxInit") && Bind(exit, "ucxExit") && Bind(findCameras, "ucxFindCameras") &&
               Bind(openCamera, "ucxOpenCamera") && Bind(closeCamera, "ucxCloseCamera") &&
               Bind(updateFirmware, "ucxUpdateFirmware") &&
               Bind(versionFromData, "ucxGetFirmwareVersionFromData");
    }
};

std::vector<std::pair<int32_t, int32_t>> g_progress;

void UCX_CALL OnFirmware(int32_t done, int32_t total, uintptr_t user) {
    if (user == 0x5150) g_progress.emplace_back(done, total);
}

class UcxSimFlows : public bustest::BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        ASSERT_TRUE(api_.Load()) << pfbase::LastModuleError();
        cam_ = std::make_shared<fw1394::SimVxc410>();
        fw1394::SimBus::Instance().attach(cam_);
        lo_ = bustest::Lo(cam_->uniqueId());
        hi_ = bustest::Hi(cam_->uniqueId());
        g_progress.clear();
    }
    void TearDown() override {
        if (api_.exit) api_.exit();
        // The library stays loaded: DevCore's threads are gone, its module
        // is unloaded by the API's exit.
        BusFixture::TearDown();
    }
    Api api_;
    std::shared_ptr<fw1394::SimVxc410> cam_;
};

TEST_F(UcxSimFlows, OpenWritesTheBitstreamIntoAnUnconfiguredCamera) {
    ASSERT_EQ(api_.init(nullptr, 0), UCX_OK);
    uint64_t ids[4] = {};
    int32_t count = 4;
    ASSERT_EQ(api_.findCameras(&count, ids), UCX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], cam_->uniqueId());
    ASSERT_EQ(cam_->fpgaStatus(), 0);

    const int32_t opened = api_.openCamera(lo_, hi_);
    // The core's open has configured the camera with the whole bitstream of
    // the VXC410's image, whatever the camera object makes of it after.
    EXPECT_EQ(cam_->fpgaStatus(), 2) << "open answered " << opened;
    const std::vector<uint8_t> written =
        cam_->memory(fw1394::SimVxc410::kFpgaTransfer, 0, fw1394::SimVxc410::kFpgaBytes, 0);
    ASSERT_EQ(written.size(), fw1394::SimVxc410::kFpgaBytes);
    // A generated bitstream, not a block of one value.
    std::map<uint8_t, int> values;
    for (uint8_t b : written) ++values[b];
    EXPECT_GT(values.size(), 200u);
    // Without a camera object class for the type the open ends after the
    // core's with 3; with one, the camera is open and closes again.
    if (opened == UCX_OK) {
        EXPECT_EQ(api_.closeCamera(lo_, hi_), UCX_OK);
    } else {
        EXPECT_EQ(opened, UCX_ERR_NO_CAMERA);
    }
}

TEST_F(UcxSimFlows, OpenOfACameraThatRejectsTheBitstreamFails) {
    cam_->setFpgaBytes(1000);   // announces another length than the image has
    ASSERT_EQ(api_.init(nullptr, 0), UCX_OK);
    uint64_t ids[4] = {};
    int32_t count = 4;
    ASSERT_EQ(api_.findCameras(&count, ids), UCX_OK);
    // The bytes arrive, the configuration does not: the open fails.
    EXPECT_EQ(api_.openCamera(lo_, hi_), UCX_ERR_CAMERA_INIT);
    EXPECT_EQ(cam_->fpgaStatus(), 0);
    EXPECT_EQ(cam_->memory(fw1394::SimVxc410::kFpgaTransfer, 0, fw1394::SimVxc410::kFpgaBytes, 0).size(),
              fw1394::SimVxc410::kFpgaBytes);
}

TEST_F(UcxSimFlows, FirmwareUpdateWritesTheFirmwareTextIntoTheFlash) {
    ASSERT_EQ(api_.init(nullptr, 0), UCX_OK);
    VersionRecord version{};
    ASSERT_EQ(api_.versionFromData(lo_, hi_, &version), UCX_OK);
    ASSERT_EQ(api_.updateFirmware(lo_, hi_, &OnFirmware, 0x5150), UCX_OK);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.back(), std::make_pair(22, 22));
    EXPECT_EQ(cam_->erases(), 1);
    EXPECT_GE(cam_->restarts(), 1);
    EXPECT_FALSE(cam_->inLoader());

    // The flash holds one run of bytes from 0x8010, starting with the
    // firmware information record of the version the text declares.
    const std::map<uint32_t, uint8_t> flash = cam_->flash();
    ASSERT_FALSE(flash.empty());
    EXPECT_EQ(flash.begin()->first, 0x8010u);
    EXPECT_EQ(flash.rbegin()->first - flash.begin()->first + 1, flash.size()) << "no gaps";
    const uint8_t info[] = {0x78,
                            0x56,
                            0x34,
                            0x12,
                            uint8_t(version.major),
                            uint8_t(version.minor),
                            uint8_t(version.day),
                            uint8_t(version.month),
                            uint8_t(version.year),
                            uint8_t(version.year >> 8)};
    for (uint32_t i = 0; i < sizeof info; ++i) EXPECT_EQ(flash.at(0x8010 + i), info[i]) << i;
}

TEST_F(UcxSimFlows, FirmwareUpdateOfACameraNotOnTheBus) {
    ASSERT_EQ(api_.init(nullptr, 0), UCX_OK);
    EXPECT_EQ(api_.updateFirmware(lo_ + 1, hi_, &OnFirmware, 0x5150), UCX_ERR_NO_CAMERA);
    EXPECT_TRUE(cam_->flash().empty());
    EXPECT_EQ(cam_->erases(), 0);
}

} // namespace
