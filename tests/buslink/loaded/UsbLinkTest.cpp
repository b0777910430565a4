// The USB admin: where UsbLink is loaded from and when, how its missing
// names answer, and which of its entry points each BusLink operation reaches.
#include "LoadedBusLink.h"
#include "usblink/TestUsbLink.h"

#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

namespace {

using namespace loadedtest;

constexpr uint32_t kLo = kUsbCameraLo;
constexpr uint32_t kHi = kUsbCameraHi;
constexpr uint32_t kMakerUsbFirst = (0x52E7A9u << 8) | 0xF0;
constexpr uint32_t kMakerUsbLast = (0x52E7A9u << 8) | 0xFF;
constexpr uint32_t kMakerFirewire = (0x52E7A9u << 8) | 0x2D;
// Values that lose their top half in 32 bits.
constexpr uintptr_t kWideUser = uintptr_t(0x1122334455667788ULL);
constexpr uintptr_t kWideMsgUser = uintptr_t(0xAABBCCDD00112233ULL);

uint64_t P(const void* p) { return reinterpret_cast<uintptr_t>(p); }

void BUSL_CALL Message(int32_t, uintptr_t, const uint8_t*) {}
void BUSL_CALL Answer(int32_t, uintptr_t, CameraCommand*) {}

class UsbLink : public LoadedBusLink {
protected:
    // The calls the test UsbLink recorded; empty when it is not loaded.
    std::vector<UsbLinkTestCall> calls() const {
        std::vector<UsbLinkTestCall> v;
        void* h = dlopen(usbLinkPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return v;
        auto get = reinterpret_cast<UsbLinkTest_CallsFn>(dlsym(h, "UsbLinkTest_Calls"));
        size_t n = 0;
        const UsbLinkTestCall* c = get ? get(&n) : nullptr;
        if (c) v.assign(c, c + n);
        dlclose(h);
        return v;
    }
    bool usbLinkLoaded() const {
        void* h = dlopen(usbLinkPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }
    std::vector<std::string> namesSince(size_t from) const {
        std::vector<std::string> names;
        auto c = calls();
        for (size_t i = from; i < c.size(); ++i) names.push_back(c[i].name);
        return names;
    }
};

TEST_F(UsbLink, VersionFiveOneLoadsItFromBusLinksFolder) {
    load(kOlder, "UsbLinkRouted.so");
    ASSERT_EQ(api_.Init(nullptr, 0), BUSL_OK);
    ASSERT_TRUE(usbLinkLoaded());
    // The report bits reach UsbLink as configuration type 3.
    auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_STREQ(c[0].name, "UsbL_InternConfig");
    EXPECT_EQ(std::vector<uint64_t>(c[0].args, c[0].args + c[0].argc),
              (std::vector<uint64_t>{0, 0, kGeneralTraces, 3}));
    EXPECT_FALSE(traces_->contains("UsbLink.dll found"));
}

class UsbLinkElsewhere : public UsbLink, public ::testing::WithParamInterface<pfbase::OsVersion> {};

// Newer systems and 5.0 never try: no admin, and an id of the maker's USB
// range is served by nobody.
TEST_P(UsbLinkElsewhere, IsNotLoaded) {
    load(GetParam(), "UsbLinkRouted.so");
    ASSERT_EQ(api_.Init(nullptr, 0), BUSL_OK);
    EXPECT_FALSE(usbLinkLoaded());
    EXPECT_EQ(api_.CanHandle(kLo, (0x52E7A9u << 8) | 0xF5), BUSL_ERR_FAILED);
    EXPECT_EQ(api_.ConnectCamera(kLo, kHi, nullptr, 0), BUSL_ERR_NOT_HELD);
}

INSTANTIATE_TEST_SUITE_P(Systems, UsbLinkElsewhere, ::testing::Values(kNewer, kFirstOlder),
                         [](const ::testing::TestParamInfo<pfbase::OsVersion>& i) {
                             return "V" + std::to_string(i.param.major) + "_" + std::to_string(i.param.minor);
                         });

// Answered from the id alone, UsbLink is not asked: the maker's company id
// with a model byte 0xF0 to 0xFF. Other ids are left to the 1394 admin.
TEST_F(UsbLink, CanHandleGoesByTheModelByte) {
    load(kOlder, "UsbLinkRouted.so");
    ASSERT_EQ(api_.Init(nullptr, 0), BUSL_OK);
    const size_t before = calls().size();
    const struct {
        uint32_t hi;
        BusLResult expected;
    } cases[] = {
        {kMakerUsbFirst, BUSL_OK},      {kMakerUsbLast, BUSL_OK},          {kHi, BUSL_OK},
        {kMakerUsbFirst - 1, BUSL_ERR_FAILED}, {kMakerFirewire, BUSL_ERR_FAILED},
        {(0x72B4D3u << 8) | 0xF5, BUSL_ERR_FAILED},
    };
    for (const auto& k : cases) EXPECT_EQ(api_.CanHandle(kLo, k.hi), k.expected) << std::hex << k.hi;
    EXPECT_EQ(calls().size(), before);
}

struct Callbacks {
    std::mutex m;
    std::vector<std::pair<int32_t, uintptr_t>> heard;   // code, user
};
Callbacks g_heard;

void BUSL_CALL Record(int32_t code, uintptr_t user, uint32_t, uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> g(g_heard.m);
    g_heard.heard.emplace_back(code, user);
}

// UsbLink gets the callback pair at every BusL_Init with a callback and
// reports through it; the user value keeps all its bits.
TEST_F(UsbLink, InitHandsTheCallbackPairToUsbLink) {
    ASSERT_TRUE(pfreg::SetDword(pfreg::Root::CurrentUser, kRegistryKey, "XFERMODE", 2));
    {
        std::lock_guard<std::mutex> g(g_heard.m);
        g_heard.heard.clear();
    }
    load(kOlder, "UsbLinkRouted.so");
    ASSERT_EQ(api_.Init(&Record, kWideUser), BUSL_OK);
    auto c = calls();
    // The transfer mode is not UsbLink's business.
    ASSERT_EQ(namesSince(0), (std::vector<std::string>{"UsbL_Init", "UsbL_InternConfig"}));
    EXPECT_EQ(std::vector<uint64_t>(c[0].args, c[0].args + 2),
              (std::vector<uint64_t>{P(reinterpret_cast<const void*>(&Record)), kWideUser}));

    void* h = dlopen(usbLinkPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    auto report = reinterpret_cast<UsbLinkTest_ReportFn>(dlsym(h, "UsbLinkTest_Report"));
    ASSERT_NE(report, nullptr);
    report(BUSL_GEN_LISTED_ARRIVED, kLo, kHi);
    dlclose(h);
    {
        std::lock_guard<std::mutex> g(g_heard.m);
        ASSERT_EQ(g_heard.heard.size(), 1u);
        EXPECT_EQ(g_heard.heard[0], std::make_pair(int32_t(BUSL_GEN_LISTED_ARRIVED), kWideUser));
    }

    // Exit shuts UsbLink down, its devices first; a later init hands the
    // pair over again.
    const size_t before = calls().size();
    ASSERT_EQ(api_.Exit(), BUSL_OK);
    ASSERT_EQ(api_.Init(&Record, kWideUser), BUSL_OK);
    EXPECT_EQ(namesSince(before), (std::vector<std::string>{"UsbL_FinalizeDevices", "UsbL_Exit", "UsbL_Init"}));
}

// Each BusLink operation on a USB camera reaches its UsbLink entry point with
// the arguments unchanged and returns its answer. Operations routed by the
// camera's holder ask UsbL_IsConnected first.
TEST_F(UsbLink, EveryOperationReachesItsEntryPoint) {
    load(kOlder, "UsbLinkRouted.so");
    ASSERT_EQ(api_.Init(nullptr, 0), BUSL_OK);

    VersionRecord rec{};
    int32_t status = 0, value = 0;
    CameraCommand cmd{};
    CameraCommand* list[2] = {&cmd, &cmd};
    uint8_t data[64] = {};
    uint32_t address[2] = {0x10, 0x20};
    FRAME_FEATURES* ff = api_.Alloc_FRAME_FEATURES(1);
    FRAME_SEQUENCE* seq = api_.Alloc_FRAME_SEQUENCE(1);
    ACQPARA* acq = api_.Alloc_ACQPARA(0);
    const uint32_t kTypeBusReset = 0x42525354;

    struct Case {
        const char* what;
        std::function<BusLResult()> call;
        const char* entry;
        std::vector<uint64_t> args;
        bool askedHolder;   // routed by UsbL_IsConnected
    };
    const std::vector<Case> cases = {
        {"ConnectCamera", [&] { return api_.ConnectCamera(kLo, kHi, &Message, kWideMsgUser); },
         "UsbL_ConnectCamera", {kLo, kHi, P(reinterpret_cast<const void*>(&Message)), kWideMsgUser}, false},
        {"ConnectLoader", [&] { return api_.ConnectLoader(kLo, kHi); }, "UsbL_ConnectCamera", {kLo, kHi, 0, 0},
         false},
        {"GetCameraVersion", [&] { return api_.GetCameraVersion(kLo, kHi, &rec); }, "UsbL_GetCameraVersion",
         {kLo, kHi, P(&rec)}, true},
        {"Get1394DriverVersion", [&] { return api_.Get1394DriverVersion(kLo, kHi, &rec); },
         "UsbL_Get1394DriverVersion", {kLo, kHi, P(&rec)}, true},
        {"GetFPGAStatus", [&] { return api_.GetFPGAStatus(kLo, kHi, &status); }, "UsbL_GetFPGAStatus",
         {kLo, kHi, P(&status)}, true},
        {"GetFPGALoadCapabilities", [&] { return api_.GetFPGALoadCapabilities(kLo, kHi, &status); },
         "UsbL_GetFPGAStatus", {kLo, kHi, P(&status)}, true},
        {"OperateCommand", [&] { return api_.OperateCommand(kLo, kHi, &cmd); }, "UsbL_OperateCommand",
         {kLo, kHi, P(&cmd)}, true},
        {"SendCommands", [&] { return api_.SendCommands(kLo, kHi, 2, list, &Answer, kWideUser); },
         "UsbL_SendCommands", {kLo, kHi, 2, P(list), P(reinterpret_cast<const void*>(&Answer)), kWideUser}, true},
        {"WriteDataToCamera", [&] { return api_.WriteDataToCamera(kLo, kHi, 64, data, 3, 4, address, 500); },
         "UsbL_WriteDataToCamera", {kLo, kHi, 64, P(data), 3, 4, P(address), 500}, true},
        {"ReadDataFromCamera", [&] { return api_.ReadDataFromCamera(kLo, kHi, 32, data, 5, 6, address, 700); },
         "UsbL_ReadDataFromCamera", {kLo, kHi, 32, P(data), 5, 6, P(address), 700}, true},
        {"ConfigureFrameInterim", [&] { return api_.ConfigureFrameInterim(kLo, kHi, ff); },
         "UsbL_ConfigureFrameInterim", {kLo, kHi, P(ff)}, true},
        {"ConfigureFrame", [&] { return api_.ConfigureFrame(kLo, kHi, ff); }, "UsbL_ConfigureFrame",
         {kLo, kHi, P(ff)}, true},
        {"ConfigureFrameEx", [&] { return api_.ConfigureFrameEx(kLo, kHi, ff, 2); }, "UsbL_ConfigureFrameEx",
         {kLo, kHi, P(ff), 2}, true},
        {"QueryFrame", [&] { return api_.QueryFrame(kLo, kHi, ff); }, "UsbL_QueryFrame", {kLo, kHi, P(ff)}, true},
        {"OpenFrameTransfer", [&] { return api_.OpenFrameTransfer(kLo, kHi, seq); }, "UsbL_OpenFrameTransfer",
         {kLo, kHi, P(seq)}, true},
        {"CloseFrameTransfer", [&] { return api_.CloseFrameTransfer(kLo, kHi); }, "UsbL_CloseFrameTransfer",
         {kLo, kHi}, true},
        {"StartAcquisition", [&] { return api_.StartAcquisition(kLo, kHi, acq); }, "UsbL_StartAcquisition",
         {kLo, kHi, P(acq)}, true},
        {"AbortAcquisition", [&] { return api_.AbortAcquisition(kLo, kHi); }, "UsbL_AbortAcquisition", {kLo, kHi},
         true},
        // Most types hand the pointer argument on as a number.
        {"InternConfig", [&] { return api_.InternConfig(kLo, kHi, &value, 5); }, "UsbL_InternConfig",
         {kLo, kHi, P(&value), 5}, true},
        // The bus reset goes to whoever serves the id.
        {"InternConfigBusReset", [&] { return api_.InternConfig(kLo, kHi, &value, kTypeBusReset); },
         "UsbL_InternConfig", {kLo, kHi, P(&value), kTypeBusReset}, false},
        {"DisconnectCamera", [&] { return api_.DisconnectCamera(kLo, kHi); }, "UsbL_DisconnectCamera", {kLo, kHi},
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const size_t before = calls().size();
        const BusLResult r = k.call();
        auto c = calls();
        size_t at = before;
        if (k.askedHolder) {
            ASSERT_GT(c.size(), at);
            EXPECT_STREQ(c[at].name, "UsbL_IsConnected");
            EXPECT_EQ(std::vector<uint64_t>(c[at].args, c[at].args + c[at].argc), (std::vector<uint64_t>{kLo, kHi}));
            ++at;
        }
        ASSERT_GT(c.size(), at);
        EXPECT_STREQ(c[at].name, k.entry);
        EXPECT_EQ(std::vector<uint64_t>(c[at].args, c[at].args + c[at].argc), k.args);
        EXPECT_EQ(r, c[at].result);
    }
    api_.Free(ff);
    api_.Free(seq);
    api_.Free(acq);
}

// "HRES" and "HERR" are answered by UsbLink only, through a value of ours
// that is copied out; the frame-transfer mode is answered without asking.
TEST_F(UsbLink, ValuesAnsweredForUsbCameras) {
    load(kOlder, "UsbLinkRouted.so");
    ASSERT_EQ(api_.Init(nullptr, 0), BUSL_OK);
    ASSERT_EQ(api_.ConnectCamera(kLo, kHi, nullptr, 0), BUSL_OK);
    for (uint32_t type : {0x48524553u, 0x48455252u}) {
        int32_t value = 7;
        const size_t before = calls().size();
        EXPECT_NE(api_.InternConfig(kLo, kHi, &value, type), BUSL_ERR_NOT_HELD);
        EXPECT_EQ(value, kUsbLastResult);
        auto c = calls();
        ASSERT_EQ(c.size(), before + 2);
        EXPECT_EQ(c[before + 1].args[3], type);
        EXPECT_NE(c[before + 1].args[2], P(&value));
    }
    const size_t before = calls().size();
    EXPECT_EQ(api_.GetFrameTransferMode(kLo, kHi), BUSL_TRANSFER_OPEN);
    EXPECT_EQ(namesSince(before), (std::vector<std::string>{"UsbL_IsConnected"}));
}

// UsbLink's cameras are found after the 1394 admin's, in the rest of the list.
TEST_F(UsbLink, FindCamerasAsksUsbLinkForTheRestOfTheList) {
    auto firewire = attach();
    load(kOlder, "UsbLinkRouted.so");
    uint64_t list[4] = {0, 0, 0, 0};
    int32_t n = 4;
    ASSERT_EQ(api_.FindCameras(0, 0, &n, list), BUSL_OK);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(list[0], firewire->uniqueId());
    EXPECT_EQ(list[1], (uint64_t(kHi) << 32) | kLo);
    auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_STREQ(c[0].name, "UsbL_FindCameras");
    EXPECT_EQ(c[0].args[3], P(list + 1));
}

// UsbLink's connected cameras count for the power switch like the 1394 ones.
TEST_F(UsbLink, UsbCamerasCountForThePowerSwitch) {
    load(kOlder, "UsbLinkRouted.so");
    ASSERT_EQ(api_.Init(nullptr, 0), BUSL_OK);
    ASSERT_EQ(api_.ConnectCamera(kLo, kHi, nullptr, 0), BUSL_OK);
    EXPECT_TRUE(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains).flags & pfpower::kDisableCStates);
    ASSERT_EQ(api_.DisconnectCamera(kLo, kHi), BUSL_OK);
    EXPECT_FALSE(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains).flags & pfpower::kDisableCStates);
}

// One name bound is enough for the admin; the other names answer with their
// stubs: 1 mostly, 13 from UsbL_IsConnected (so no USB camera is ever held),
// 0 from the device count, no effect from the shutdown's finalisation.
TEST_F(UsbLink, MissingNamesAnswerWithTheirStubs) {
    load(kOlder, "UsbLinkSparse.so");
    ASSERT_EQ(api_.Init(&Record, 1), BUSL_OK);
    ASSERT_TRUE(usbLinkLoaded());
    EXPECT_EQ(api_.CanHandle(kLo, kHi), BUSL_OK);
    EXPECT_EQ(api_.ConnectCamera(kLo, kHi, nullptr, 0), BUSL_ERR_FAILED);
    EXPECT_EQ(api_.ConnectLoader(kLo, kHi), BUSL_ERR_FAILED);
    CameraCommand cmd{};
    EXPECT_EQ(api_.OperateCommand(kLo, kHi, &cmd), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(api_.DisconnectCamera(kLo, kHi), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(api_.GetFrameTransferMode(kLo, kHi), BUSL_TRANSFER_NOT_HELD);
    uint64_t list[2] = {0, 0};
    int32_t n = 2;
    EXPECT_EQ(api_.FindCameras(0, 0, &n, list), BUSL_OK);   // the 1394 admin's search
    EXPECT_EQ(n, 0);
    EXPECT_EQ(pfpower::CallCount(pfpower::PowerCall::ReadPolicyMains), 0);
    EXPECT_EQ(api_.Exit(), BUSL_OK);
    EXPECT_TRUE(calls().empty());
}

struct UnusableCase {
    const char* what;
    const char* fixture;   // linked in as UsbLink.so; null: the file holds `text`
    const char* text;      // null: no file at all
    bool found;            // "UsbLink.dll found" traced
    const char* warning;   // the message box's text, or null
};

const UnusableCase kUnusable[] = {
    {"NoFile", nullptr, nullptr, false, nullptr},
    {"NotALibrary", nullptr, "not a library\n", false, nullptr},
    {"NoNamesBound", "UsbLinkEmpty.so", nullptr, false, nullptr},
    {"RuntimeMissing", "UsbLinkNeedsRuntime.so", nullptr, true, "msvcr71.dll msvcp71.dll  missing"},
};

class UsbLinkUnusable : public UsbLink, public ::testing::WithParamInterface<UnusableCase> {};

// No admin; a file that is there but does not load is reported, and a
// missing runtime library shown once: the load is tried once per lifetime.
TEST_P(UsbLinkUnusable, GivesNoAdmin) {
    const UnusableCase& k = GetParam();
    if (k.text) std::ofstream(usbLinkPath()) << k.text;
    load(kOlder, k.fixture ? k.fixture : "");
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(api_.Init(nullptr, 0), BUSL_OK);
        EXPECT_EQ(api_.CanHandle(kLo, kHi), BUSL_ERR_FAILED);
        ASSERT_EQ(api_.Exit(), BUSL_OK);
    }
    int32_t n = 1;
    uint64_t list[1] = {0};
    api_.FindCameras(0, 0, &n, list);
    EXPECT_EQ(traces_->contains("UsbLink.dll found\n"), k.found);
    const auto boxes = boxes_->boxes();
    if (!k.warning) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Loading UsbLink.dll");
    EXPECT_EQ(boxes[0].text, k.warning);
    EXPECT_EQ(boxes[0].style & pfbase::kMbIconMask, uint32_t(pfbase::kMbIconWarning));
}

INSTANTIATE_TEST_SUITE_P(Files, UsbLinkUnusable, ::testing::ValuesIn(kUnusable),
                         [](const ::testing::TestParamInfo<UnusableCase>& i) { return std::string(i.param.what); });

} // namespace
