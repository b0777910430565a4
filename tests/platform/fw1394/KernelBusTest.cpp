// The kernel backend at the driver interface, on the model of the kernel's
// FireWire character devices: which nodes are present and how they are
// named, what their handles answer, arrivals and removals, the requests the
// camera sends to the host, and a bus without controller or without access.
#include "fw1394/KernelBus.h"
#include "fw1394/RegisterModel.h"
#include "fw1394/KernelModel.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"
#include "fw1394/Vhpd.h"
#include "base/DebugOutput.h"
#include "base/Delay.h"

#include <gtest/gtest.h>

#include <linux/firewire-cdev.h>
#include <linux/firewire-constants.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
        // A reader a failed test left in a held read gets out of it.
        model_->release();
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

    // A host range the node may write into, on dev_, and a request waiting
    // for its next write into `out`.
    void awaitWrite(Overlapped& ov, std::vector<uint8_t>& out) {
        RangeRequest range{0, 0x1000, 0xFFFF, 64, kAccessNodeWrites, 0, 0, 0};
        ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &range, sizeof range, nullptr, 0), status::kSuccess);
        out.assign(sizeof(RangeNotice) + 64, 0);
        ASSERT_EQ(dev_.Submit(ov, ioctl::kWaitRangeWrite, nullptr, 0, out.data(), uint32_t(out.size())),
                  status::kPending);
    }

    std::shared_ptr<kerneltest::KernelModel> model_;
    std::vector<std::shared_ptr<SimCamera>> cams_;
    Device dev_;
};

TEST_F(KernelBusTest, CamerasOfListedCompaniesInTheOrderOfTheirIds) {
    pfbase::DebugOutputCapture trace;
    attach(0x72B4D30000010002ULL);
    attach(0x0011220000000001ULL);   // a company the camera driver does not claim
    attach(0x72B4D30000010001ULL);
    attach(0xFFFFFF0000010001ULL);   // no company at all
    // A listed company's id, with a ROM whose root directory names another
    // vendor or none: the company in the unique id is what counts.
    for (const auto& rom : {std::make_pair(0x72B4D30000010003ULL, int64_t(0x001122)),
                            std::make_pair(0x72B4D30000010004ULL, kerneltest::KernelModel::kNoRomVendor)}) {
        auto cam = std::make_shared<SimCamera>(rom.first);
        model_->attach(cam, rom.second);
        cams_.push_back(cam);
    }
    const std::vector<std::string> paths = PresentInterfaces(kCameraInterfaceClass);
    ASSERT_EQ(paths.size(), 4u);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_NE(paths[i].find("#72B4D3000001000" + std::to_string(i + 1) + "#"), std::string::npos) << paths[i];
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
    // Learnt without opening the host's node, which is root's.
    EXPECT_EQ(hostId, kerneltest::KernelModel::kHostId);
    EXPECT_FALSE(trace.contains("permission denied")) << trace.text();
    kind = 5;
    ASSERT_EQ(dev_.IoControl(ioctl::kLocalHostInfo, &kind, 4, host.data(), 4040), status::kSuccess);
    EXPECT_EQ(host[8], 2);   // S400
    EXPECT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 1), status::kAlreadyOpen);
    Device second;
    EXPECT_EQ(second.OpenByClass(kCameraInterfaceClass, 4), status::kNoMoreItems);
    // The legacy names are the device files by number.
    EXPECT_EQ(second.OpenByName("\\\\.\\VHPD1394BusDevice3"), status::kSuccess);
    second.Close();
    EXPECT_EQ(second.OpenByName("\\\\.\\VHPD1394BusDevice9"), status::kOpenFailed);
    // A kernel that does not say which node is the host's: its node, where
    // the user may open it.
    model_->publishIsLocal(false);
    model_->allow("/dev/fw0");
    hostId = 0;
    kind = 0;
    ASSERT_EQ(dev_.IoControl(ioctl::kLocalHostInfo, &kind, 4, host.data(), 4040), status::kSuccess);
    std::memcpy(&hostId, host.data(), 8);
    EXPECT_EQ(hostId, kerneltest::KernelModel::kHostId);
}

// Nodes on the bus that are no camera: the reason a user is shown names
// each, with the company that made it no camera.
TEST_F(KernelBusTest, TheReasonNamesTheNodesSeenThatAreNoCamera) {
    attach(0x0011220000000001ULL);
    attach(0xFFFFFF0000010001ULL);
    EXPECT_TRUE(PresentInterfaces(kCameraInterfaceClass).empty());
    EXPECT_EQ(BackendStatusText(), "no camera on the FireWire bus; seen: "
                                   "/dev/fw1 (unique id 0011220000000001: company 001122 is no camera's), "
                                   "/dev/fw2 (unique id FFFFFF0000010001: company FFFFFF is no camera's)");
    attach();
    EXPECT_EQ(PresentInterfaces(kCameraInterfaceClass).size(), 1u);
    EXPECT_EQ(BackendStatusText(), "");
}

// Two controllers, a camera on each: the host id a camera is told is that
// of the host's node on its own bus.
TEST_F(KernelBusTest, TheHostIdIsThatOfTheCardTheCameraIsOn) {
    constexpr uint64_t kSecondHost = 0x00AABB0000000002ULL;
    const uint32_t card = model_->addCard(kSecondHost);
    for (uint64_t id : {SimCamera::kVxc410Id, SimCamera::kVxc410Id + 1}) {
        auto cam = std::make_shared<SimCamera>(id);
        model_->attach(cam, -1, id == SimCamera::kVxc410Id ? card : 0);
        cams_.push_back(cam);
    }
    const uint64_t expected[] = {kSecondHost, kerneltest::KernelModel::kHostId};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Device dev;
        ASSERT_EQ(dev.OpenByClass(kCameraInterfaceClass, i), status::kSuccess);
        std::vector<uint8_t> host(4040);
        uint32_t kind = 0;
        ASSERT_EQ(dev.IoControl(ioctl::kLocalHostInfo, &kind, 4, host.data(), 4040), status::kSuccess);
        uint64_t hostId = 0;
        std::memcpy(&hostId, host.data(), 8);
        EXPECT_EQ(hostId, expected[i]);
    }
}

// The kernel keeps one list of host address ranges for the machine: a second
// program whose transport asks for a range the first holds is refused, and
// is told why.
TEST_F(KernelBusTest, AHostRangeAnotherProgramHoldsIsRefusedWithAReason) {
    attach();
    attach(SimCamera::kVxc410Id + 1);
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    const uint64_t start = 0xFFFF00001000ULL;
    RangeRequest range{0, uint32_t(start), uint32_t(start >> 32), 64, kAccessNodeWrites, 0, 0, 0};
    ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &range, sizeof range, nullptr, 0), status::kSuccess);
    // The other program, with a backend of its own, on the other camera.
    const std::shared_ptr<Backend> other = MakeKernelBackend(model_);
    std::shared_ptr<BackendHandle> handle;
    ASSERT_EQ(other->openByClass(kCameraInterfaceClass, 1, &handle), status::kSuccess);
    EXPECT_EQ(other->statusText(), "");
    Overlapped ov;
    EXPECT_NE(handle->submit(ov, ioctl::kAllocRange, &range, sizeof range, nullptr, 0), status::kSuccess);
    EXPECT_EQ(other->statusText(), "the host addresses FFFF00001000 to FFFF0000103F are taken: another program on "
                                   "this machine uses the FireWire bus");
    handle->close();
    EXPECT_EQ(model_->addressHandlers(), 1u);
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

// What the user is told when a look for cameras finds none, and that it is
// forgotten once one is found. The simulated bus has nothing to say.
TEST_F(KernelBusTest, TheReasonNoCameraIsFoundIsKeptForTheUser) {
    // The host alone.
    EXPECT_TRUE(PresentInterfaces(kCameraInterfaceClass).empty());
    EXPECT_EQ(BackendStatusText(), "no camera on the FireWire bus");

    enum Bus { kCamera, kDenied, kRefusedAtOpen, kOldKernel, kNoController };
    const struct {
        Bus bus;
        const char* reason;
    } cases[] = {
        {kDenied, "permission denied on /dev/fw1"},
        {kCamera, ""},
        {kRefusedAtOpen, "permission denied on /dev/fw1"},   // listed, then refused at its open
        {kOldKernel, "the kernel's FireWire interface is version 3; 4 or later is needed"},
        {kNoController, "no FireWire controller: no /dev/fw* device"},
    };
    attach();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        model_->setKernelAbi(c.bus == kOldKernel ? 3 : 4);
        if (c.bus == kDenied) model_->deny("/dev/fw1");
        else model_->allow("/dev/fw1");
        if (c.bus == kNoController) model_->removeController();
        EXPECT_EQ(PresentInterfaces(kCameraInterfaceClass).size(), c.bus == kCamera || c.bus == kRefusedAtOpen ? 1u : 0u);
        if (c.bus == kRefusedAtOpen) {
            model_->deny("/dev/fw1");
            EXPECT_EQ(dev_.OpenByName("\\\\.\\VHPD1394BusDevice1"), status::kOpenFailed);
        }
        EXPECT_EQ(BackendStatusText(), c.reason);
    }

    InstallBackend(SimBus::Instance().shared_from_this());
    EXPECT_EQ(BackendStatusText(), "");
}

// A camera that opens but whose host the user cannot name: the handshake's
// host id fails, and the reason says so.
TEST_F(KernelBusTest, AHostIdNoOneMayReadIsTheReason) {
    attach();
    model_->publishIsLocal(false);   // and the host's node stays root's
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    EXPECT_EQ(BackendStatusText(), "");
    std::vector<uint8_t> host(4040);
    uint32_t kind = 0;
    EXPECT_NE(dev_.IoControl(ioctl::kLocalHostInfo, &kind, 4, host.data(), 4040), status::kSuccess);
    EXPECT_EQ(BackendStatusText(),
              "no local node: the host's unique id is neither in sysfs nor readable from its /dev/fw* device");
}

// The kernel answers GET_INFO with its own ABI version: one older than 4
// would send request events the backend cannot answer; a newer one
// speaks the client's version.
TEST_F(KernelBusTest, AKernelOlderThanAbi4IsRefusedAndTheTraceSaysSo) {
    attach();
    const struct {
        uint32_t abi;
        size_t present;
    } cases[] = {{3, 0}, {4, 1}, {6, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.abi);
        pfbase::DebugOutputCapture trace;
        model_->setKernelAbi(c.abi);
        EXPECT_EQ(PresentInterfaces(kCameraInterfaceClass).size(), c.present);
        if (c.present == 0) {
            EXPECT_TRUE(trace.contains("the kernel's FireWire interface is version 3; 4 or later is needed"))
                << trace.text();
        }
    }
}

// A register access of the transport's form at `offset` of the camera's window.
AsyncRequest At(uint32_t offset, uint32_t length) { return AsyncRequest{offset, RegisterModel::kWindowHigh, length, 16}; }

// The kernel keeps the version a client asks for at GET_INFO, answers with
// its own, and sends each client the events of its version as far as the
// kernel knows them (core-cdev.c): response and request events changed
// layout at 4 and 6. A raw client of the model sees them so.
TEST_F(KernelBusTest, TheModelSendsEachClientTheEventsOfItsVersion) {
    attach();
    const struct {
        uint32_t asked, kernel;
        uint32_t response, request;   // the event types
        size_t data, requestData;     // where their data begin
    } cases[] = {
        {3, 6, FW_CDEV_EVENT_RESPONSE, FW_CDEV_EVENT_REQUEST, 20, sizeof(fw_cdev_event_request)},
        {4, 6, FW_CDEV_EVENT_RESPONSE, FW_CDEV_EVENT_REQUEST2, 20, sizeof(fw_cdev_event_request2)},
        {5, 6, FW_CDEV_EVENT_RESPONSE, FW_CDEV_EVENT_REQUEST2, 20, sizeof(fw_cdev_event_request2)},
        {6, 6, FW_CDEV_EVENT_RESPONSE2, FW_CDEV_EVENT_REQUEST3, 32, 56},
        {6, 5, FW_CDEV_EVENT_RESPONSE, FW_CDEV_EVENT_REQUEST2, 20, sizeof(fw_cdev_event_request2)},
    };
    const uint64_t start = 0xFFFF00003000ULL;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + " of " + std::to_string(c.kernel));
        model_->setKernelAbi(c.kernel);
        const int fd = model_->open("/dev/fw1", 0);
        ASSERT_GE(fd, 0);
        fw_cdev_get_info gi{};
        gi.version = c.asked;
        ASSERT_EQ(model_->ioctl(fd, FW_CDEV_IOC_GET_INFO, &gi), 0);
        EXPECT_EQ(gi.version, c.kernel);
        // A quadlet written and read back.
        const uint8_t word[4] = {0xC0, 0xFF, 0xEE, 0x01};
        fw_cdev_send_request w{};
        w.tcode = TCODE_WRITE_QUADLET_REQUEST;
        w.length = 4;
        w.offset = (uint64_t(RegisterModel::kWindowHigh) << 32) | RegisterModel::kCommandArea;
        w.data = reinterpret_cast<uintptr_t>(word);
        w.generation = model_->generation();
        std::vector<uint8_t> e(256);
        auto next = [&] {
            pollfd p{fd, POLLIN, 0};
            EXPECT_EQ(model_->poll(&p, 1, 10000), 1);
            const ssize_t n = model_->read(fd, e.data(), e.size());
            EXPECT_GT(n, 0);
            uint32_t type = 0;
            std::memcpy(&type, e.data() + 8, 4);
            return type;
        };
        ASSERT_EQ(model_->ioctl(fd, FW_CDEV_IOC_SEND_REQUEST, &w), 0);
        EXPECT_EQ(next(), c.response);
        fw_cdev_send_request r = w;
        r.tcode = TCODE_READ_QUADLET_REQUEST;
        r.data = 0;
        ASSERT_EQ(model_->ioctl(fd, FW_CDEV_IOC_SEND_REQUEST, &r), 0);
        EXPECT_EQ(next(), c.response);
        EXPECT_EQ(std::memcmp(e.data() + c.data, word, 4), 0);
        // The camera writes into a host range: the request event.
        fw_cdev_allocate a{};
        a.offset = start;
        a.length = 16;
        a.region_end = start + 16;
        ASSERT_EQ(model_->ioctl(fd, FW_CDEV_IOC_ALLOCATE, &a), 0);
        std::thread node([&] { model_->nodeWrite(start, word, 4); });
        EXPECT_EQ(next(), c.request);
        EXPECT_EQ(std::memcmp(e.data() + c.requestData, word, 4), 0);
        uint32_t handle = 0;
        std::memcpy(&handle, e.data() + (c.asked < 4 ? 24 : 40), 4);
        fw_cdev_send_response answer{};
        answer.rcode = RCODE_COMPLETE;
        answer.handle = handle;
        EXPECT_EQ(model_->ioctl(fd, FW_CDEV_IOC_SEND_RESPONSE, &answer), 0);
        node.join();
        model_->close(fd);
    }
}

// The backend over kernels of every version it works with: the events of
// the version it asks for are the ones it reads.
TEST_F(KernelBusTest, TheBackendReadsTheEventsOfTheVersionItAsksFor) {
    attach();
    for (uint32_t abi : {4u, 5u, 6u}) {
        SCOPED_TRACE(abi);
        model_->setKernelAbi(abi);
        Device dev;
        ASSERT_EQ(dev.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
        uint8_t block[8] = {1, 2, 3, uint8_t(abi), 5, 6, 7, 8}, back[8] = {};
        AsyncRequest w = At(RegisterModel::kCommandArea, 8);
        // A response of a layout the backend does not read never ends its
        // request: the wait is bounded.
        auto call = [&](uint32_t code, uint8_t* data) {
            Overlapped ov;
            const Status st = dev.Submit(ov, code, &w, sizeof w, data, 8);
            return st == status::kPending ? dev.Wait(ov, 10000) : st;
        };
        EXPECT_EQ(call(ioctl::kAsyncWrite, block), status::kSuccess);
        EXPECT_EQ(call(ioctl::kAsyncRead, back), status::kSuccess);
        EXPECT_EQ(std::memcmp(block, back, 8), 0);
        const uint64_t start = 0xFFFF00004000ULL;
        RangeRequest range{0, uint32_t(start), uint32_t(start >> 32), 64, kAccessNodeWrites, 0, 0, 0};
        ASSERT_EQ(dev.IoControl(ioctl::kAllocRange, &range, sizeof range, nullptr, 0), status::kSuccess);
        ASSERT_EQ(dev.IoControl(ioctl::kEnableRange, nullptr, 0, nullptr, 0), status::kSuccess);
        Overlapped ov;
        std::vector<uint8_t> notice(sizeof(RangeNotice) + 64);
        ASSERT_EQ(dev.Submit(ov, ioctl::kWaitRangeWrite, nullptr, 0, notice.data(), uint32_t(notice.size())),
                  status::kPending);
        EXPECT_EQ(model_->nodeWrite(start + 4, block, 8), status::kSuccess);
        EXPECT_EQ(dev.Wait(ov, 10000), status::kSuccess);
        EXPECT_EQ(std::memcmp(notice.data() + sizeof(RangeNotice), block, 8), 0);
        dev.Close();
    }
    EXPECT_EQ(model_->unanswered(), 0u);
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
    // Registered for the cameras' arrivals and removals: the registration.
    int listen() {
        int reg = 0;
        EXPECT_EQ(RegisterDeviceChange(kCameraInterfaceClass,
                                       [this](uint32_t event, const std::string& path) {
                                           std::lock_guard<std::mutex> g(m);
                                           events.emplace_back(event, path);
                                           cv.notify_all();
                                       },
                                       &reg),
                  status::kSuccess);
        return reg;
    }
};

TEST_F(KernelBusTest, ArrivalAndRemovalReachTheRegistrationsWithThePath) {
    Heard heard;
    const int reg = heard.listen();
    auto cam = attach();
    ASSERT_TRUE(heard.waitFor(1));
    // The kernel keeps the device for a while after its node left: nothing
    // is removed until the delay has passed on the kernel's clock.
    model_->holdClock(true);
    model_->detach(cam);
    model_->passTime(kerneltest::KernelModel::kShutdownDelayMs - 1);
    EXPECT_EQ(PresentInterfaces(kCameraInterfaceClass).size(), 1u);
    model_->passTime(1);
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

// The camera's cable out and in again. Back within the kernel's shutdown
// delay the kernel takes the same device up again: the open handle goes on
// on the same node, its waiting requests stay, what it sends meanwhile is
// refused (the node is gone), and nobody hears of a removal or an arrival.
// Out for longer, the device is removed (the handle ends) and the camera
// arrives anew, on the lowest free device number.
TEST_F(KernelBusTest, ACameraBackWithinTheShutdownDelayKeepsItsNodeAndHandle) {
    using Model = kerneltest::KernelModel;
    const struct {
        const char* what;
        int64_t outMs;   // on the kernel's clock
        bool kept;
    } cases[] = {
        {"back at once", 0, true},
        {"back just within the delay", Model::kShutdownDelayMs - 1, true},
        {"out for the delay", Model::kShutdownDelayMs, false},
        {"out for longer", 3 * Model::kShutdownDelayMs, false},
    };
    auto cam = attach();
    // The resender's pauses cost nothing: a request refused all the time
    // fails at once.
    pfbase::ScopedDelayHook pauses([](uint32_t) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        const int reg = heard.listen();
        ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
        const std::string path = dev_.DevicePath();
        const uint64_t start = 0xFFFF00001000ULL;
        RangeRequest range{0, uint32_t(start), uint32_t(start >> 32), 64, kAccessNodeWrites, 0, 0, 0};
        ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &range, sizeof range, nullptr, 0), status::kSuccess);
        ASSERT_EQ(dev_.IoControl(ioctl::kEnableRange, nullptr, 0, nullptr, 0), status::kSuccess);
        Overlapped waiting;
        std::vector<uint8_t> notice(sizeof(RangeNotice) + 64);
        ASSERT_EQ(dev_.Submit(waiting, ioctl::kWaitRangeWrite, nullptr, 0, notice.data(), uint32_t(notice.size())),
                  status::kPending);
        const uint32_t generation = model_->generation();

        model_->holdClock(true);
        model_->detach(cam);
        uint8_t quad[4] = {};
        AsyncRequest q = At(RegisterModel::kCommandArea, 4);
        // Sent while the node is gone: refused for its generation, sent
        // again the limited number of times, refused every time.
        EXPECT_EQ(dev_.IoControl(ioctl::kAsyncRead, &q, sizeof q, quad, 4), status::kRequestTimeout);
        model_->passTime(c.outMs);
        EXPECT_EQ(PresentInterfaces(kCameraInterfaceClass).size(), c.kept ? 1u : 0u);
        EXPECT_EQ(model_->attach(cam), "/dev/fw1");
        model_->holdClock(false);
        EXPECT_GT(model_->generation(), generation);
        ASSERT_EQ(PresentInterfaces(kCameraInterfaceClass).size(), 1u);
        if (c.kept) {
            // The same handle, in the new generation.
            EXPECT_EQ(dev_.IoControl(ioctl::kAsyncRead, &q, sizeof q, quad, 4), status::kSuccess);
            const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            EXPECT_EQ(model_->nodeWrite(start, data, 8), status::kSuccess);
            EXPECT_EQ(dev_.Wait(waiting, 10000), status::kSuccess);
            EXPECT_EQ(std::memcmp(notice.data() + sizeof(RangeNotice), data, 8), 0);
        } else {
            EXPECT_EQ(dev_.Wait(waiting, 10000), status::kNoHandle);
            EXPECT_EQ(dev_.IoControl(ioctl::kAsyncRead, &q, sizeof q, quad, 4), status::kNoHandle);
            // Told as a removal and an arrival, in that order.
            EXPECT_TRUE(heard.waitFor(2));
        }
        dev_.Close();
        // Whatever was heard came before the handle's end.
        UnregisterDeviceChange(reg);
        std::lock_guard<std::mutex> g(heard.m);
        if (c.kept) {
            EXPECT_TRUE(heard.events.empty());
        } else {
            ASSERT_EQ(heard.events.size(), 2u);
            EXPECT_EQ(heard.events[0].first, devchange::kRemoveComplete);
            EXPECT_EQ(heard.events[0].second, path);
            EXPECT_EQ(heard.events[1].first, devchange::kArrival);
            EXPECT_EQ(heard.events[1].second, path);
        }
        EXPECT_EQ(model_->unanswered(), 0u);
    }
}

// The camera back within the shutdown delay with a ROM that changed (it
// lost power while its cable was out): the kernel makes a new device for it
// beside the old one, which it shuts down in its time. To the registrations
// the camera left and came, in that order, at once; the old handle ends; the
// old device's removal later tells nothing.
TEST_F(KernelBusTest, ACameraBackWithAnotherRomIsANewCamera) {
    Heard heard;
    const int reg = heard.listen();
    auto cam = attach();
    ASSERT_TRUE(heard.waitFor(1));
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    const std::string path = dev_.DevicePath();
    Overlapped waiting;
    std::vector<uint8_t> notice;
    ASSERT_NO_FATAL_FAILURE(awaitWrite(waiting, notice));

    model_->holdClock(true);
    model_->detach(cam);
    model_->changeRom(cam);
    EXPECT_EQ(model_->attach(cam), "/dev/fw2");
    // Within the delay: the old device is still there.
    ASSERT_TRUE(heard.waitFor(3));
    EXPECT_EQ(dev_.Wait(waiting, 10000), status::kNoHandle);
    ASSERT_EQ(PresentInterfaces(kCameraInterfaceClass), std::vector<std::string>{path});
    Device fresh;
    ASSERT_EQ(fresh.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    uint8_t quad[4] = {};
    AsyncRequest q = At(RegisterModel::kCommandArea, 4);
    EXPECT_EQ(fresh.IoControl(ioctl::kAsyncRead, &q, sizeof q, quad, 4), status::kSuccess);
    // The old device shut down; then another camera comes, which the
    // watcher hears of after the removal.
    model_->passTime(kerneltest::KernelModel::kShutdownDelayMs);
    model_->holdClock(false);
    attach(SimCamera::kVxc410Id + 1);
    ASSERT_TRUE(heard.waitFor(4));
    UnregisterDeviceChange(reg);
    EXPECT_EQ(fresh.IoControl(ioctl::kAsyncRead, &q, sizeof q, quad, 4), status::kSuccess);
    fresh.Close();
    std::lock_guard<std::mutex> g(heard.m);
    ASSERT_EQ(heard.events.size(), 4u);
    EXPECT_EQ(heard.events[1], std::make_pair(devchange::kRemoveComplete, path));
    EXPECT_EQ(heard.events[2], std::make_pair(devchange::kArrival, path));
    EXPECT_EQ(heard.events[3].first, devchange::kArrival);
    EXPECT_NE(heard.events[3].second, path);
}

TEST_F(KernelBusTest, ARemovedNodesPendingRequestsEndAtOnce) {
    auto cam = attach();
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    Overlapped ov;
    std::vector<uint8_t> out;
    ASSERT_NO_FATAL_FAILURE(awaitWrite(ov, out));
    const auto start = Clock::now();
    model_->unplug(cam);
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
    // Disabled: refused on the wire, a read as a write (the kernel takes a
    // refusal only with the request's response length).
    EXPECT_EQ(model_->nodeWrite(start, data, 8), status::kAddressError);
    uint8_t refused[8] = {};
    EXPECT_EQ(model_->nodeRead(start, refused, 8), status::kAddressError);
    EXPECT_EQ(model_->nodeRead(start, refused, 4), status::kAddressError);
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
    EXPECT_EQ(model_->requestsToHost(), 5u);
    EXPECT_EQ(model_->unanswered(), 0u);
    dev_.Close();
    EXPECT_EQ(model_->addressHandlers(), 0u);
    EXPECT_EQ(model_->openDescriptors(), 0u);
}


// A request on its way into the kernel when another thread closes the
// handle: the close waits for it, so the number it was sent on is never one
// that the close freed and another open took meanwhile.
TEST_F(KernelBusTest, ARequestNeverReachesADescriptorThatAConcurrentCloseFreed) {
    attach();
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    model_->holdNextIoctl(FW_CDEV_IOC_SEND_REQUEST);
    uint8_t data[4] = {};
    AsyncRequest q = At(RegisterModel::kCommandArea, 4);
    Overlapped ov;
    std::thread sender([&] { dev_.Submit(ov, ioctl::kAsyncRead, &q, sizeof q, data, 4); });
    ASSERT_TRUE(model_->held());
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        dev_.Close();
        closed = true;
    });
    // A close that does not wait for the request is through at once and
    // frees the number; one that waits is not, however long this waits.
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    while (!closed && Clock::now() < until) std::this_thread::yield();
    Device other;
    ASSERT_EQ(other.OpenByName("\\\\.\\VHPD1394BusDevice1"), status::kSuccess);
    model_->release();
    sender.join();
    closer.join();
    EXPECT_EQ(model_->misdirectedIoctls(), 0u);
    other.Close();
}

TEST_F(KernelBusTest, TheNodesAnswerEndsTheRequestWithItsCode) {
    attach();
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    // A block written and read back whole: the data of a response event
    // stand where the kernel puts them.
    uint8_t block[16], back[16] = {};
    for (int i = 0; i < 16; ++i) block[i] = uint8_t(0xA0 + i);
    AsyncRequest w = At(RegisterModel::kCommandArea, 16);
    ASSERT_EQ(dev_.IoControl(ioctl::kAsyncWrite, &w, sizeof w, block, 16), status::kSuccess);
    ASSERT_EQ(dev_.IoControl(ioctl::kAsyncRead, &w, sizeof w, back, 16), status::kSuccess);
    EXPECT_EQ(std::memcmp(block, back, 16), 0);
    uint8_t quad[4] = {};
    AsyncRequest q = At(RegisterModel::kCommandArea + 4, 4);
    ASSERT_EQ(dev_.IoControl(ioctl::kAsyncRead, &q, sizeof q, quad, 4), status::kSuccess);
    EXPECT_EQ(std::memcmp(block + 4, quad, 4), 0);

    struct Case {
        const char* what;
        std::vector<uint32_t> rcodes;   // the answers on the wire, in turn
        size_t cut;                     // the response event read cut to this (0: whole)
        Status expected;
        int resets = 0;                 // bus resets begun as a send of it reaches the wire
    };
    // The node or the kernel refuses, for a while or for good: sent again a
    // bounded number of times (20 after the first), then the code of the
    // last answer.
    const std::vector<uint32_t> busyForGood(21, RCODE_BUSY), conflictForGood(21, RCODE_CONFLICT_ERROR);
    const std::vector<uint32_t> busyAWhile(20, RCODE_BUSY);
    const std::vector<uint32_t> noAckForGood(21, RCODE_NO_ACK), timeOutForGood(21, RCODE_CANCELLED),
        sendErrorForGood(21, RCODE_SEND_ERROR);
    const Case cases[] = {
        {"busy once", {RCODE_BUSY}, 0, status::kSuccess},
        {"busy until the last resend", busyAWhile, 0, status::kSuccess},
        {"busy beyond the resends", busyForGood, 0, status::kRequestTimeout},
        {"address error", {RCODE_ADDRESS_ERROR}, 0, status::kAddressError},
        {"type error", {RCODE_TYPE_ERROR}, 0, status::kRequestRefused},
        {"conflict once", {RCODE_CONFLICT_ERROR}, 0, status::kSuccess},
        {"conflict beyond the resends", conflictForGood, 0, status::kRequestRefused},
        {"data error", {RCODE_DATA_ERROR}, 0, status::kRequestRefused},
        // What a camera rebooting or a marginal cable gives for a while.
        {"no acknowledge once", {RCODE_NO_ACK}, 0, status::kSuccess},
        {"no acknowledge beyond the resends", noAckForGood, 0, status::kRequestTimeout},
        {"split time-out once", {RCODE_CANCELLED}, 0, status::kSuccess},
        {"split time-out beyond the resends", timeOutForGood, 0, status::kRequestTimeout},
        {"send error once", {RCODE_SEND_ERROR}, 0, status::kSuccess},
        {"send error beyond the resends", sendErrorForGood, 0, status::kRequestRefused},
        // A reset as it goes out: the kernel refuses it for the old
        // generation and tells the new one only afterwards, by the reset's
        // event; the request goes again in the new one.
        {"a reset as it goes out", {}, 0, status::kSuccess, 1},
        {"a reset at every send but the last", {}, 0, status::kSuccess, 20},
        {"a reset at every send", {}, 0, status::kRequestTimeout, 21},
        {"event cut before its length", {}, 16, status::kRequestTimeout},
        {"event cut in its data", {}, offsetof(fw_cdev_event_response, data) + 8, status::kRequestRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model_->answerWith(c.rcodes);
        for (int i = 0; i < c.resets; ++i) model_->resetAtNextRequest();
        if (c.cut) model_->cutNextEvent(FW_CDEV_EVENT_RESPONSE, c.cut);
        std::memset(back, 0, sizeof back);
        const size_t refusedBefore = model_->staleRefused();
        const auto start = Clock::now();
        EXPECT_EQ(dev_.IoControl(ioctl::kAsyncRead, &w, sizeof w, back, 16), c.expected);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(model_->staleRefused() - refusedBefore, size_t(c.resets));
        if (c.expected == status::kSuccess) {
            EXPECT_EQ(std::memcmp(block, back, 16), 0);
        }
        // Whatever was left of the faults does not reach the next case.
        model_->answerWith({});
        ASSERT_TRUE(model_->resetsDone());
    }
}

// A request that reached the camera and whose ack or response was lost:
// repeated only where that is safe. A read goes again; a write the camera
// may have acted on (no ack, the split time-out) does not, its answer is the
// caller's; a write a reset's flush lost the ack of goes again, as one the
// reset refused before it went out, which the kernel reports alike (README).
TEST_F(KernelBusTest, ARequestThatMayHaveLandedIsRepeatedOnlyWhereThatIsSafe) {
    auto cam = attach();
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    pfbase::ScopedDelayHook pauses([](uint32_t) {});
    const struct {
        const char* what;
        bool write;
        std::vector<uint32_t> lost;   // the acks lost, in turn
        uint32_t refused;             // an answer the camera never saw first (0: none)
        size_t seen;                  // how often the camera saw the request
        Status expected;
    } cases[] = {
        {"a read without its ack", false, {RCODE_NO_ACK}, 0, 2, status::kSuccess},
        {"a read past its split time-out", false, {RCODE_CANCELLED}, 0, 2, status::kSuccess},
        {"a write without its ack", true, {RCODE_NO_ACK}, 0, 1, status::kRequestTimeout},
        {"a write past its split time-out", true, {RCODE_CANCELLED}, 0, 1, status::kRequestTimeout},
        {"a write whose ack a reset's flush lost", true, {RCODE_GENERATION}, 0, 2, status::kSuccess},
        {"a write that left damaged", true, {}, RCODE_SEND_ERROR, 1, status::kSuccess},
        {"a write the camera was too busy for", true, {}, RCODE_BUSY, 1, status::kSuccess},
    };
    uint8_t value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = cam->accesses().size();
        model_->loseAcks(c.lost);
        if (c.refused) model_->answerWith({c.refused});
        uint8_t data[4] = {++value, 2, 3, 4};
        AsyncRequest q = At(RegisterModel::kCommandArea, 4);
        EXPECT_EQ(dev_.IoControl(c.write ? ioctl::kAsyncWrite : ioctl::kAsyncRead, &q, sizeof q, data, 4), c.expected);
        ASSERT_TRUE(model_->resetsDone());
        const std::vector<Access> log = cam->accesses();
        EXPECT_EQ(log.size() - before, c.seen);
        if (c.write) {
            // What the camera holds is what was written, whether or not the
            // caller heard so.
            uint8_t back[4] = {};
            ASSERT_EQ(dev_.IoControl(ioctl::kAsyncRead, &q, sizeof q, back, 4), status::kSuccess);
            EXPECT_EQ(back[0], value);
        }
    }
    EXPECT_EQ(model_->unanswered(), 0u);
}

TEST_F(KernelBusTest, BufferedReceptionHandsTheWritesOverInOrder) {
    attach();
    ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    const uint64_t start = 0xFFFF00002000ULL;
    BufferedRangeRequest range{{1, uint32_t(start), uint32_t(start >> 32), 64, kAccessNodeWrites, 0, 0, 0}, 8, 64};
    ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &range, sizeof range, nullptr, 0), status::kSuccess);
    ASSERT_EQ(dev_.IoControl(ioctl::kEnableRange, nullptr, 0, nullptr, 0), status::kSuccess);
    // Three writes before anyone asks, one waited for, one more before
    // the last request: each request gets the next write, in the order the
    // node sent them.
    auto write = [&](uint8_t value) {
        const uint8_t data[8] = {value, value, value, value, value, value, value, value};
        EXPECT_EQ(model_->nodeWrite(start + value * 4, data, 8), status::kSuccess);
    };
    write(1);
    write(2);
    write(3);
    std::vector<std::vector<uint8_t>> out(5, std::vector<uint8_t>(sizeof(RangeNotice) + 64));
    Overlapped ov[5];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(dev_.Submit(ov[i], ioctl::kBufferedReception, nullptr, 0, out[i].data(), uint32_t(out[i].size())),
                  status::kPending);
    write(4);
    write(5);
    ASSERT_EQ(dev_.Submit(ov[4], ioctl::kBufferedReception, nullptr, 0, out[4].data(), uint32_t(out[4].size())),
              status::kPending);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        uint32_t got = 0;
        ASSERT_EQ(dev_.Wait(ov[i], 10000, &got), status::kSuccess);
        RangeNotice notice;
        std::memcpy(&notice, out[i].data(), sizeof notice);
        EXPECT_EQ(got, sizeof notice + 8);
        EXPECT_EQ(notice.bytes, 8u);
        EXPECT_EQ(notice.offset, uint32_t(i + 1) * 4);
        EXPECT_EQ(out[i][sizeof notice], uint8_t(i + 1));
    }
    EXPECT_EQ(model_->unanswered(), 0u);
    ASSERT_EQ(dev_.IoControl(ioctl::kFreeRange, nullptr, 0, nullptr, 0), status::kSuccess);
    EXPECT_EQ(model_->addressHandlers(), 0u);
}

// Isochronous reception at the driver interface: two frames of eight
// packets on channel 3 into slices of four packets each, with one thing
// going wrong in the first frame.
enum class IsoFault { kNone, kLost, kShort, kReset, kCutEvent };
struct IsoSlice {
    Status status;
    uint32_t bytes;
};
struct IsoCase {
    const char* what;
    IsoFault fault;
    // The first frame's slices; the second frame's come whole. A slice the
    // next frame's first packet ends early holds what came, by its count.
    IsoSlice first, second;
};
void PrintTo(const IsoCase& c, std::ostream* os) { *os << c.what; }
constexpr uint32_t kIsoPacket = 256, kIsoSlice = 4 * kIsoPacket;

// Reception on channel 3 in slices of four packets, run after run.
class KernelRunsTest : public KernelBusTest {
protected:
    static constexpr uint32_t kChannel = 3;
    void SetUp() override {
        KernelBusTest::SetUp();
        attach();
        ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
        ASSERT_EQ(control(ioctl::kIsoAllocRes), status::kSuccess);
    }
    Status control(uint32_t code) {
        IsochAllocRes res{0, kChannel, 4, kIsoPacket, 8, kIsoSlice, 0};
        const bool alloc = code == ioctl::kIsoAllocRes;
        return dev_.IoControl(code, alloc ? &res : nullptr, alloc ? sizeof res : 0, nullptr, 0);
    }
    Status submit(Overlapped& ov, std::vector<uint8_t>& slice) {
        const uint32_t in[5] = {};
        slice.assign(kIsoSlice, 0);
        return dev_.Submit(ov, ioctl::kIsoSubmitRead, in, sizeof in, slice.data(), kIsoSlice);
    }
    // A packet whose every byte is `value`.
    Status send(uint8_t value, bool frameEnd) {
        const std::vector<uint8_t> data(kIsoPacket, value);
        return model_->isoSend(kChannel, data.data(), kIsoPacket, frameEnd, false, nullptr, true);
    }
};

class KernelIsoTest : public KernelRunsTest, public ::testing::WithParamInterface<IsoCase> {
protected:
    void SetUp() override {
        KernelRunsTest::SetUp();
        if (HasFatalFailure()) return;
        for (auto& s : slices_) s.assign(kIsoSlice, 0);
        const uint32_t in[5] = {};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(dev_.Submit(ov_[i], ioctl::kIsoSubmitRead, in, sizeof in, slices_[i].data(), kIsoSlice),
                      status::kPending);
        ASSERT_EQ(dev_.IoControl(ioctl::kIsoStart, nullptr, 0, nullptr, 0), status::kSuccess);
    }
    // Packet `n` of frame `frame`, every byte saying which it is.
    void send(uint32_t frame, uint32_t n, uint32_t length = kIsoPacket) {
        const std::vector<uint8_t> data(length, uint8_t(frame * 16 + n + 1));
        ASSERT_EQ(model_->isoSend(kChannel, data.data(), length, n == 7, false, nullptr, true), status::kSuccess);
    }
    IsoSlice wait(int i) {
        uint32_t got = 0;
        const Status st = dev_.Wait(ov_[i], 10000, &got);
        return IsoSlice{st, got};
    }
    std::vector<uint8_t> slices_[4];
    Overlapped ov_[4];
};

TEST_P(KernelIsoTest, SlicesFillInOrderAndAreMarkedWhereTheStreamBroke) {
    const IsoCase& c = GetParam();
    using Wire = kerneltest::KernelModel::Wire;
    const uint64_t frame = model_->framesStarted();
    if (c.fault == IsoFault::kLost) model_->atPacket(frame, 1, Wire::kLose);
    send(0, 0);
    if (c.fault == IsoFault::kReset || c.fault == IsoFault::kCutEvent) {
        // What came so far was taken in before the reset or the cut.
        if (c.fault == IsoFault::kReset) send(0, 1);
        ASSERT_TRUE(model_->isoDrained(kChannel, 10000, nullptr));
        if (c.fault == IsoFault::kReset) model_->busReset();
        // The event that tells of packet 1 (of it alone, taken in before
        // the next is sent) loses its headers.
        else model_->atPacket(frame, 1, Wire::kCutEvent, offsetof(fw_cdev_event_iso_interrupt, header));
        if (c.fault == IsoFault::kCutEvent) {
            send(0, 1);
            ASSERT_TRUE(model_->isoDrained(kChannel, 10000, nullptr));
        }
    } else {
        send(0, 1, c.fault == IsoFault::kShort ? 100 : kIsoPacket);
    }
    for (uint32_t n = 2; n < 8; ++n) send(0, n);
    for (uint32_t n = 0; n < 8; ++n) send(1, n);
    const IsoSlice got[4] = {wait(0), wait(1), wait(2), wait(3)};
    EXPECT_EQ(got[0].status, c.first.status);
    EXPECT_EQ(got[0].bytes, c.first.bytes);
    EXPECT_EQ(got[1].status, c.second.status);
    EXPECT_EQ(got[1].bytes, c.second.bytes);
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(got[i].status, status::kSuccess);
        EXPECT_EQ(got[i].bytes, kIsoSlice);
    }
    // The payloads in order, each where the packets before it ended.
    const bool missing = c.fault == IsoFault::kLost || c.fault == IsoFault::kCutEvent;
    EXPECT_EQ(slices_[0][0], 1);
    EXPECT_EQ(slices_[0][kIsoPacket], missing ? 3 : 2);
    EXPECT_EQ(slices_[2][0], 17);
    EXPECT_EQ(slices_[3][kIsoSlice - 1], 24);
    ASSERT_EQ(dev_.IoControl(ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0), status::kSuccess);
    EXPECT_EQ(model_->mappings(), 0u);
    EXPECT_EQ(model_->isoResources(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KernelIsoTest,
    ::testing::Values(
        IsoCase{"whole", IsoFault::kNone, {status::kSuccess, kIsoSlice}, {status::kSuccess, kIsoSlice}},
        IsoCase{"lost", IsoFault::kLost, {status::kDiscontinuity, kIsoSlice}, {status::kSuccess, 3 * kIsoPacket}},
        IsoCase{"short", IsoFault::kShort, {status::kDiscontinuity, kIsoSlice},
                {status::kSuccess, 3 * kIsoPacket + 100}},
        IsoCase{"reset", IsoFault::kReset, {status::kDiscontinuity, kIsoSlice}, {status::kSuccess, kIsoSlice}},
        IsoCase{"cut", IsoFault::kCutEvent, {status::kDiscontinuity, kIsoSlice},
                {status::kSuccess, 3 * kIsoPacket}}),
    [](const ::testing::TestParamInfo<IsoCase>& info) { return std::string(info.param.what); });

// A run ends while the reader still holds an event of its context, and the
// next run is already under way on a new one when that event is handled:
// it belongs to no packet of the new run.
TEST_F(KernelRunsTest, AnEventOfAnEndedRunStaysOutOfTheNextRun) {
    ASSERT_EQ(control(ioctl::kIsoStart), status::kSuccess);
    model_->holdRead(FW_CDEV_EVENT_ISO_INTERRUPT);
    ASSERT_EQ(send(0xEE, true), status::kSuccess);
    ASSERT_TRUE(model_->held());
    ASSERT_EQ(control(ioctl::kIsoStop), status::kSuccess);
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
    ASSERT_EQ(control(ioctl::kIsoAllocRes), status::kSuccess);
    std::vector<uint8_t> slice;
    Overlapped ov;
    ASSERT_EQ(submit(ov, slice), status::kPending);
    ASSERT_EQ(control(ioctl::kIsoStart), status::kSuccess);
    model_->release();
    for (uint8_t n = 0; n < 4; ++n) ASSERT_EQ(send(uint8_t(n + 1), n == 3), status::kSuccess);
    uint32_t got = 0;
    EXPECT_EQ(dev_.Wait(ov, 10000, &got), status::kSuccess);
    EXPECT_EQ(got, kIsoSlice);
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(slice[n * kIsoPacket], n + 1) << n;
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
    EXPECT_EQ(model_->mappings(), 0u);
}

// Reception stops in the middle of a frame and starts again on the same
// context: the camera's stream broke off there, and its next frame begins
// in a slice of its own, the slice it broke off in ending by its count.
TEST_F(KernelRunsTest, AFrameAfterTheStreamBrokeOffBeginsInASliceOfItsOwn) {
    std::vector<uint8_t> slices[2];
    Overlapped ov[2];
    for (int i = 0; i < 2; ++i) ASSERT_EQ(submit(ov[i], slices[i]), status::kPending);
    ASSERT_EQ(control(ioctl::kIsoStart), status::kSuccess);
    ASSERT_EQ(send(1, false), status::kSuccess);
    ASSERT_EQ(send(2, false), status::kSuccess);
    ASSERT_TRUE(model_->isoDrained(kChannel, 10000, nullptr));
    ASSERT_EQ(control(ioctl::kIsoStop), status::kSuccess);
    EXPECT_EQ(send(3, false), status::kNoHandle);
    ASSERT_EQ(control(ioctl::kIsoStart), status::kSuccess);
    for (uint8_t n = 0; n < 4; ++n) ASSERT_EQ(send(uint8_t(17 + n), n == 3), status::kSuccess);
    uint32_t got[2] = {};
    EXPECT_EQ(dev_.Wait(ov[0], 10000, &got[0]), status::kSuccess);
    EXPECT_EQ(got[0], 2 * kIsoPacket);
    EXPECT_EQ(dev_.Wait(ov[1], 10000, &got[1]), status::kSuccess);
    EXPECT_EQ(got[1], kIsoSlice);
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(slices[1][n * kIsoPacket], 17 + n) << n;
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
}

// A reader late by two frames: the kernel's ring holds them, and tells of
// them a block of packets at a time, not packet by packet.
TEST_F(KernelRunsTest, TheRingHoldsTwoFramesForALateReaderAndTellsOfThemByTheBlock) {
    constexpr uint32_t kFramePackets = 512, kFrameBytes = kFramePackets * kIsoPacket;
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
    IsochAllocRes res{0, kChannel, 4, kIsoPacket, 2, kFrameBytes, 0};
    ASSERT_EQ(dev_.IoControl(ioctl::kIsoAllocRes, &res, sizeof res, nullptr, 0), status::kSuccess);
    ASSERT_EQ(control(ioctl::kIsoStart), status::kSuccess);
    model_->holdOffCamera(false);
    const uint64_t eventsBefore = model_->isoEvents();
    std::vector<uint8_t> frame(kFrameBytes);
    for (uint32_t f = 0; f < 2; ++f) {
        for (uint32_t i = 0; i < kFramePackets; ++i) frame[i * kIsoPacket] = uint8_t(f * 100 + i % 100);
        ASSERT_EQ(model_->isoSendPackets(kChannel, frame.data(), kIsoPacket, kFramePackets, true, 0xFFFFFFFF,
                                         nullptr, true),
                  status::kSuccess);
    }
    EXPECT_EQ(model_->packetsLostForWantOfQueue(), 0u);
    std::vector<uint8_t> slices[2];
    Overlapped ov[2];
    const uint32_t in[5] = {};
    for (int i = 0; i < 2; ++i) {
        slices[i].assign(kFrameBytes, 0);
        ASSERT_EQ(dev_.Submit(ov[i], ioctl::kIsoSubmitRead, in, sizeof in, slices[i].data(), kFrameBytes),
                  status::kPending);
    }
    for (uint32_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        uint32_t got = 0;
        EXPECT_EQ(dev_.Wait(ov[f], 10000, &got), status::kSuccess);
        EXPECT_EQ(got, kFrameBytes);
        for (uint32_t i = 0; i < kFramePackets; i += 97) EXPECT_EQ(slices[f][i * kIsoPacket], f * 100 + i % 100) << i;
    }
    // A block of 64 packets, give or take a flush, where every packet
    // asked for its own event before.
    EXPECT_LE(model_->isoEvents() - eventsBefore, 2 * kFramePackets / 32);
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
}

// A context the kernel has descriptor room for only part of the ring in:
// it takes 128 of the ring's packets at first, the rest as its packets
// complete and free room. Every packet still lands in its slice, in order;
// a context that takes none fails the allocation.
TEST_F(KernelRunsTest, APartlyQueuedRingStillHandsOutEachPacketInItsPlace) {
    constexpr uint32_t kSlices = 48, kPackets = kSlices * 4;
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
    model_->limitIsoQueue(128);
    ASSERT_EQ(control(ioctl::kIsoAllocRes), status::kSuccess);
    std::vector<uint8_t> slices[kSlices];
    Overlapped ov[kSlices];
    for (uint32_t i = 0; i < kSlices; ++i) ASSERT_EQ(submit(ov[i], slices[i]), status::kPending);
    ASSERT_EQ(control(ioctl::kIsoStart), status::kSuccess);
    std::vector<uint8_t> data(kIsoPacket);
    for (uint32_t n = 0; n < kPackets; ++n) {
        // Every byte of a packet tells which it is.
        for (uint32_t b = 0; b < kIsoPacket; b += 2) {
            data[b] = uint8_t(n >> 8);
            data[b + 1] = uint8_t(n);
        }
        ASSERT_EQ(model_->isoSend(kChannel, data.data(), kIsoPacket, n + 1 == kPackets, false, nullptr, true),
                  status::kSuccess);
    }
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kSlices; ++i) {
        uint32_t got = 0;
        EXPECT_EQ(dev_.Wait(ov[i], 10000, &got), status::kSuccess) << i;
        EXPECT_EQ(got, kIsoSlice) << i;
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t n = i * 4 + p;
            const uint8_t* at = slices[i].data() + p * kIsoPacket;
            if (at[0] != uint8_t(n >> 8) || at[1] != uint8_t(n) || at[kIsoPacket - 1] != uint8_t(n)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u) << "packets holding another packet's bytes";
    EXPECT_EQ(model_->packetsLostForWantOfQueue(), 0u);
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
    // No room at all.
    model_->limitIsoQueue(0);
    EXPECT_EQ(control(ioctl::kIsoAllocRes), status::kNoMemory);
    EXPECT_EQ(model_->mappings(), 0u);
    EXPECT_EQ(model_->isoResources(), 0u);
    model_->limitIsoQueue();
    EXPECT_EQ(control(ioctl::kIsoAllocRes), status::kSuccess);
}

// Runs one after another on the same handle: the kernel releases and
// claims channels in works of an unordered queue, so a channel released
// just before it is claimed again can still be taken: the claim waits for
// the release. More bandwidth than the bus has left is the bus's bandwidth
// error.
TEST_F(KernelRunsTest, BackToBackRunsGetTheirChannelAndBandwidth) {
    auto run = [&](uint8_t value) {
        std::vector<uint8_t> slice;
        Overlapped ov;
        ASSERT_EQ(submit(ov, slice), status::kPending);
        ASSERT_EQ(control(ioctl::kIsoStart), status::kSuccess);
        for (uint8_t n = 0; n < 4; ++n) ASSERT_EQ(send(value, n == 3), status::kSuccess);
        uint32_t got = 0;
        EXPECT_EQ(dev_.Wait(ov, 10000, &got), status::kSuccess);
        EXPECT_EQ(got, kIsoSlice);
        EXPECT_EQ(slice[kIsoSlice - 1], value);
        ASSERT_EQ(control(ioctl::kIsoStop), status::kSuccess);
    };
    for (uint8_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
        ASSERT_EQ(control(ioctl::kIsoAllocRes), status::kSuccess);
        run(i);
    }
    // Another channel.
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
    IsochAllocRes other{0, kChannel + 1, 4, kIsoPacket, 8, kIsoSlice, 0};
    ASSERT_EQ(dev_.IoControl(ioctl::kIsoAllocRes, &other, sizeof other, nullptr, 0), status::kSuccess);
    EXPECT_EQ(model_->isoResources(), 1u);
    // A second camera's stream that does not fit beside this one, and one
    // that fits on no bus.
    attach(SimCamera::kVxc410Id + 1);
    Device second;
    ASSERT_EQ(second.OpenByClass(kCameraInterfaceClass, 1), status::kSuccess);
    IsochAllocRes big{0, 9, 4, 4096, 2, 8192, 0}, huge{0, 9, 1, 4096, 2, 8192, 0};
    EXPECT_EQ(second.IoControl(ioctl::kIsoAllocRes, &big, sizeof big, nullptr, 0), status::kNoBandwidth);
    EXPECT_EQ(second.IoControl(ioctl::kIsoAllocRes, &huge, sizeof huge, nullptr, 0), status::kNoBandwidth);
}

// A bus reset after which the kernel cannot claim the allocation again
// (another node took the channel): the run has lost its stream and says
// so, until a new allocation.
TEST_F(KernelRunsTest, AnAllocationLostAtAResetEndsTheRunWithTheBandwidthError) {
    std::vector<uint8_t> slice;
    Overlapped ov;
    ASSERT_EQ(submit(ov, slice), status::kPending);
    ASSERT_EQ(control(ioctl::kIsoStart), status::kSuccess);
    model_->loseAllocationsAtNextReset();
    model_->busReset();
    EXPECT_EQ(dev_.Wait(ov, 10000), status::kNoBandwidth);
    EXPECT_EQ(submit(ov, slice), status::kNoBandwidth);
    EXPECT_EQ(control(ioctl::kIsoStart), status::kNoBandwidth);
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
    ASSERT_EQ(control(ioctl::kIsoAllocRes), status::kSuccess);
    EXPECT_EQ(model_->isoResources(), 1u);
}

// The kernel claims nothing in the second after a bus reset; the handle's
// other requests go on while a claim waits.
TEST_F(KernelRunsTest, AClaimAfterAResetWaitsWithoutHoldingTheHandle) {
    ASSERT_EQ(control(ioctl::kIsoFreeRes), status::kSuccess);
    const size_t asked = model_->isoAllocationsAsked();
    // The kernel's second after the reset lasts until the test ends it.
    model_->holdClock(true);
    model_->busReset();
    ASSERT_TRUE(model_->resetsDone());
    Status claim = status::kPending;
    std::thread t([&] {
        IsochAllocRes other{0, kChannel + 1, 4, kIsoPacket, 8, kIsoSlice, 0};
        claim = dev_.IoControl(ioctl::kIsoAllocRes, &other, sizeof other, nullptr, 0);
    });
    const auto guard = Clock::now() + std::chrono::seconds(10);
    while (model_->isoAllocationsAsked() == asked && Clock::now() < guard) std::this_thread::yield();
    uint8_t info[56];
    EXPECT_EQ(dev_.IoControl(ioctl::kDeviceInfo, nullptr, 0, info, sizeof info), status::kSuccess);
    // The kernel has not made the claim yet (a second after the reset).
    EXPECT_EQ(model_->isoResources(), 0u) << "the request waited for the claim";
    model_->passTime(999);
    EXPECT_EQ(model_->isoResources(), 0u);
    model_->passTime(1000);
    t.join();
    EXPECT_EQ(claim, status::kSuccess);
    EXPECT_EQ(model_->isoResources(), 1u);
}

} // namespace
