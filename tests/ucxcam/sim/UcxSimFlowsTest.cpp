// The camera API end to end: UcxVCam.so, the real DevCore.so beside it,
// BusLink and the simulated VXC410. Opening an unconfigured camera writes
// the library's FPGA bitstream into it; a firmware update writes the
// library's firmware text into its flash.
#include "base/Module.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxModuleFixture.h"

#include <ucxcam/UcxRecords.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int32_t, int32_t>> g_progress;

void UCX_CALL OnFirmware(int32_t done, int32_t total, uintptr_t user) {
    if (user == 0x5150) g_progress.emplace_back(done, total);
}

// The camera API is started by each test; the camera sends the simulator's
// plain frames.
class UcxSimFlows : public simcamera::UcxModuleFixture {
protected:
    UcxSimFlows() {
        options_.cameraFrames = false;
        options_.init = false;
    }
    void SetUp() override {
        UcxModuleFixture::SetUp();
        g_progress.clear();
    }
};

TEST_F(UcxSimFlows, OpenWritesTheBitstreamIntoAnUnconfiguredCamera) {
    ASSERT_EQ(ucx_.Init(nullptr, 0), UCX_OK);
    uint64_t ids[4] = {};
    int32_t count = 4;
    ASSERT_EQ(ucx_.FindCameras(&count, ids), UCX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], sim_->uniqueId());
    ASSERT_EQ(sim_->fpgaStatus(), 0);

    const int32_t opened = ucx_.OpenCamera(lo_, hi_);
    // The core's open has configured the camera with the whole bitstream of
    // the VXC410's image, whatever the camera object makes of it after.
    EXPECT_EQ(sim_->fpgaStatus(), 2) << "open answered " << opened;
    const std::vector<uint8_t> written =
        sim_->memory(fw1394::SimVxc410::kFpgaTransfer, 0, fw1394::SimVxc410::kFpgaBytes, 0);
    ASSERT_EQ(written.size(), fw1394::SimVxc410::kFpgaBytes);
    // A generated bitstream, not a block of one value.
    std::map<uint8_t, int> values;
    for (uint8_t b : written) ++values[b];
    EXPECT_GT(values.size(), 200u);
    // Without a camera object class for the type the open ends after the
    // core's with 3; with one, the camera is open and closes again.
    if (opened == UCX_OK) {
        EXPECT_EQ(ucx_.CloseCamera(lo_, hi_), UCX_OK);
    } else {
        EXPECT_EQ(opened, UCX_ERR_NO_CAMERA);
    }
}

TEST_F(UcxSimFlows, OpenOfACameraThatRejectsTheBitstreamFails) {
    sim_->setFpgaBytes(1000);   // announces another length than the image has
    ASSERT_EQ(ucx_.Init(nullptr, 0), UCX_OK);
    uint64_t ids[4] = {};
    int32_t count = 4;
    ASSERT_EQ(ucx_.FindCameras(&count, ids), UCX_OK);
    // The bytes arrive, the configuration does not: the open fails.
    EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_ERR_CAMERA_INIT);
    EXPECT_EQ(sim_->fpgaStatus(), 0);
    EXPECT_EQ(sim_->memory(fw1394::SimVxc410::kFpgaTransfer, 0, fw1394::SimVxc410::kFpgaBytes, 0).size(),
              fw1394::SimVxc410::kFpgaBytes);
}

TEST_F(UcxSimFlows, FirmwareUpdateWritesTheFirmwareTextIntoTheFlash) {
    ASSERT_EQ(ucx_.Init(nullptr, 0), UCX_OK);
    VersionRecord version{};
    ASSERT_EQ(ucx_.GetFirmwareVersionFromData(lo_, hi_, &version), UCX_OK);
    ASSERT_EQ(ucx_.UpdateFirmware(lo_, hi_, &OnFirmware, 0x5150), UCX_OK);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.back(), std::make_pair(22, 22));
    EXPECT_EQ(sim_->erases(), 1);
    EXPECT_GE(sim_->restarts(), 1);
    EXPECT_FALSE(sim_->inLoader());

    // The flash holds one run of bytes from 0x8010, starting with the
    // firmware information record of the version the text declares.
    const std::map<uint32_t, uint8_t> flash = sim_->flash();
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
    ASSERT_EQ(ucx_.Init(nullptr, 0), UCX_OK);
    EXPECT_EQ(ucx_.UpdateFirmware(lo_ + 1, hi_, &OnFirmware, 0x5150), UCX_ERR_NO_CAMERA);
    EXPECT_TRUE(sim_->flash().empty());
    EXPECT_EQ(sim_->erases(), 0);
}

} // namespace
