// The kernel backend at the driver interface, on the model of the kernel's
// FireWire character devices: which nodes are present and how they are
// named, what their handles answer, arrivals and removals, the requests the
// camera sends to the host, and a bus without controller or without access.
#include "fw1394/KernelBus.h"
#include "fw1394/KernelModel.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"
#include "fw1394/Vhpd.h"
#include "base/DebugOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace fw1394;
using Clock = std::chrono::steady_clock;

uint32_t BigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

class KernelBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimBus::Instance().clear();
        model_ = std::make_shared<kerneltest::KernelModel>();
        SimBus::Instance().routeNodes(model_);
        InstallBackend(MakeKernelBackend(model_));
    }
    void TearDown() override {
        dev_.Close();
        for (auto& c : cams_) model_->detach(c, false);
        SimBus::Instance().routeNodes(nullptr);
        InstallBackend(SimBus::Instance().shared_from_this());
    }
    std::shared_ptr<SimCamera> attach(uint64_t id = SimCamera::kVxc410Id) {
        auto cam = std::make_shared<SimCamera>(id);
        model_->attach(cam);
        cams_.push_back(cam);
        return cam;
    }

    std::shared_ptr<kerneltest::KernelModel> model_;
    std::vector<std::shared_ptr<SimCamera>> cams_;
    Device dev_;
};

TEST_F(KernelBusTest, CamerasOfListedCompaniesInTheOrderOfTheirIds) {
    attach(0x72B4D30000010002ULL);
    attach(0x0011220000000001ULL);   // a company the camera driver does not claim
    attach(0x72B4D30000010001ULL);
    const std::vector<std::string> paths = PresentInterfaces(kCameraInterfaceClass);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0].find("#72B4D30000010001#"), std::string::npos) << paths[0];
    EXPECT_NE(paths[1].find("#72B4D30000010002#"), std::string::npos) << paths[1];
    EXPECT_NE(paths[0].find(GuidText(kCameraInterfaceClass)), std::string::npos);
    EXPECT_TRUE(PresentInterfaces(Guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}).empty());
    EXPECT_TRUE(BackendReachesHardware());

    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    EXPECT_EQ(dev_.DevicePath(), paths[0]);
    uint8_t info[56] = {};
    ASSERT_EQ(dev_.IoControl(ioctl::kDeviceInfo, nullptr, 0, info, sizeof info), status::kSuccess);
    EXPECT_EQ(BigEndian(info + 12), 0x72B4D300u);
    EXPECT_EQ(BigEndian(info + 16), 0x00010001u);
    uint32_t which[2] = {0, 0}, node[2] = {};
    ASSERT_EQ(dev_.IoControl(ioctl::kNodeId, which, 8, node, 8), status::kSuccess);
    EXPECT_EQ(node[0], 0xFFC3u);   // the third node on the bus
    which[1] = 0x200;
    ASSERT_EQ(dev_.IoControl(ioctl::kNodeId, which, 8, node, 8), status::kSuccess);
    EXPECT_EQ(node[0], kerneltest::KernelModel::kHostNode);
    std::vector<uint8_t> host(4040);
    uint32_t kind = 0;
    ASSERT_EQ(dev_.IoControl(ioctl::kLocalHostInfo, &kind, 4, host.data(), 4040), status::kSuccess);
    uint64_t hostId = 0;
    std::memcpy(&hostId, host.data(), 8);
    EXPECT_EQ(hostId, kerneltest::KernelModel::kHostId);
    kind = 5;
    ASSERT_EQ(dev_.IoControl(ioctl::kLocalHostInfo, &kind, 4, host.data(), 4040), status::kSuccess);
    EXPECT_EQ(host[8], 2);   // S400
    EXPECT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 1), status::kAlreadyOpen);
    Device second;
    EXPECT_EQ(second.OpenByClass(kCameraInterfaceClass, 2), status::kNoMoreItems);
    // The legacy names are the device files by number.
    EXPECT_EQ(second.OpenByName("\\\\.\\VHPD1394BusDevice3"), status::kSuccess);
    second.Close();
    EXPECT_EQ(second.OpenByName("\\\\.\\VHPD1394BusDevice9"), status::kOpenFailed);
}

TEST_F(KernelBusTest, WithoutAControllerNothingIsPresentAndTheTraceSaysWhy) {
    pfbase::DebugOutputCapture trace;
    model_->removeController();
    EXPECT_TRUE(PresentInterfaces(kCameraInterfaceClass).empty());
    EXPECT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kNoMoreItems);
    EXPECT_TRUE(trace.contains("no FireWire controller: no /dev/fw* device")) << trace.text();
}

TEST_F(KernelBusTest, ANodeWithoutAccessIsNotPresentAndTheTraceNamesIt) {
    attach();
    pfbase::DebugOutputCapture trace;
    model_->deny("/dev/fw1");
    EXPECT_TRUE(PresentInterfaces(kCameraInterfaceClass).empty());
    EXPECT_TRUE(trace.contains("permission denied on /dev/fw1")) << trace.text();
}

// What the registrations hear, with a wait for it.
struct Heard {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, std::string>> events;
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(10), [&] { return events.size() >= n; });
    }
};

TEST_F(KernelBusTest, ArrivalAndRemovalReachTheRegistrationsWithThePath) {
    Heard heard;
    int reg = 0;
    ASSERT_EQ(RegisterDeviceChange(kCameraInterfaceClass,
                                   [&](uint32_t event, const std::string& path) {
                                       std::lock_guard<std::mutex> g(heard.m);
                                       heard.events.emplace_back(event, path);
                                       heard.cv.notify_all();
                                   },
                                   &reg),
              status::kSuccess);
    auto cam = attach();
    ASSERT_TRUE(heard.waitFor(1));
    model_->detach(cam);
    ASSERT_TRUE(heard.waitFor(2));
    UnregisterDeviceChange(reg);
    EXPECT_TRUE(PresentInterfaces(kCameraInterfaceClass).empty());
    std::lock_guard<std::mutex> g(heard.m);
    ASSERT_EQ(heard.events.size(), 2u);
    EXPECT_EQ(heard.events[0].first, devchange::kArrival);
    EXPECT_NE(heard.events[0].second.find("#72B4D30000010001#"), std::string::npos);
    EXPECT_EQ(heard.events[1].first, devchange::kRemoveComplete);
    EXPECT_EQ(heard.events[1].second, heard.events[0].second);
}

TEST_F(KernelBusTest, ARemovedNodesPendingRequestsEndAtOnce) {
    auto cam = attach();
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    RangeRequest range{0, 0x1000, 0xFFFF, 64, kAccessNodeWrites, 0, 0, 0};
    ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &range, sizeof range, nullptr, 0), status::kSuccess);
    Overlapped ov;
    std::vector<uint8_t> out(sizeof(RangeNotice) + 64);
    ASSERT_EQ(dev_.Submit(ov, ioctl::kWaitRangeWrite, nullptr, 0, out.data(), uint32_t(out.size())),
              status::kPending);
    const auto start = Clock::now();
    model_->detach(cam);
    EXPECT_EQ(dev_.Wait(ov, 10000), status::kNoHandle);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    uint8_t info[56];
    EXPECT_EQ(dev_.IoControl(ioctl::kDeviceInfo, nullptr, 0, info, sizeof info), status::kNoHandle);
}

TEST_F(KernelBusTest, EveryRequestTheNodeSendsIsAnswered) {
    attach();
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    const uint64_t start = 0xFFFF00001000ULL;
    RangeRequest range{0, uint32_t(start), uint32_t(start >> 32), 64, kAccessNodeWrites | kAccessNodeReads, 0, 0, 0};
    ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &range, sizeof range, nullptr, 0), status::kSuccess);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Disabled: refused on the wire.
    EXPECT_EQ(model_->nodeWrite(start, data, 8), status::kAddressError);
    ASSERT_EQ(dev_.IoControl(ioctl::kEnableRange, nullptr, 0, nullptr, 0), status::kSuccess);
    Overlapped ov;
    std::vector<uint8_t> out(sizeof(RangeNotice) + 64);
    ASSERT_EQ(dev_.Submit(ov, ioctl::kWaitRangeWrite, nullptr, 0, out.data(), uint32_t(out.size())),
              status::kPending);
    EXPECT_EQ(model_->nodeWrite(start + 8, data, 8), status::kSuccess);
    uint32_t got = 0;
    ASSERT_EQ(dev_.Wait(ov, 10000, &got), status::kSuccess);
    RangeNotice notice;
    std::memcpy(&notice, out.data(), sizeof notice);
    EXPECT_EQ(notice.bytes, 8u);
    EXPECT_EQ(notice.offset, 8u);
    EXPECT_EQ(std::memcmp(out.data() + sizeof notice, data, 8), 0);
    // Past the range's end (the kernel answers an address nobody claims
    // itself), and a read of what the host put there.
    EXPECT_EQ(model_->nodeWrite(start + 60, data, 8), status::kAddressError);
    uint32_t at = 16;
    ASSERT_EQ(dev_.IoControl(ioctl::kWriteRangeBuffer, &at, 4, const_cast<uint8_t*>(data), 8), status::kSuccess);
    uint8_t back[8] = {};
    EXPECT_EQ(model_->nodeRead(start + 16, back, 8), status::kSuccess);
    EXPECT_EQ(std::memcmp(back, data, 8), 0);
    EXPECT_EQ(model_->requestsToHost(), 3u);
    EXPECT_EQ(model_->unanswered(), 0u);
    dev_.Close();
    EXPECT_EQ(model_->addressHandlers(), 0u);
    EXPECT_EQ(model_->openDescriptors(), 0u);
}

} // namespace
