#pragma once
// BusLink loaded from a folder of the test's own, after the test has chosen
// the system version and what lies beside BusLink; unloaded at the end, so
// every test starts from a freshly loaded library. Its entry points are
// bound by name. The bus is simulated, the registry private (general traces
// on), the power state fresh with our scheme present, and the debugger
// output and message boxes are captured.
#include "base/DebugOutput.h"
#include "base/Delay.h"
#include "base/Interaction.h"
#include "base/Module.h"
#include "base/Path.h"
#include "base/SystemInfo.h"
#include "buslink/BusLink.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"
#include "power/Power.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace loadedtest {

constexpr pfbase::OsVersion kNewer{6, 1};
constexpr pfbase::OsVersion kOlder{5, 1};
constexpr pfbase::OsVersion kFirstOlder{5, 0};

constexpr uint32_t kGeneralTraces = 0x40000000;
constexpr pfpower::SchemeGuid kSpecialScheme{
    0xA4508C17, 0x2674, 0x4CB7, {0xBA, 0x1B, 0x33, 0x38, 0xC8, 0xAB, 0xE9, 0xA9}};

#define BUSL_ENTRY_POINTS(X)                                                                                    \
    X(Init) X(Exit) X(GetVersion) X(UnRegisterGenCB) X(FindCameras) X(Alloc_FRAME_FEATURES)                     \
    X(Alloc_FRAME_SEQUENCE) X(Alloc_ACQPARA) X(Free) X(CanHandle) X(ConnectCamera) X(ConnectLoader)             \
    X(DisconnectCamera) X(Get1394DriverVersion) X(GetCameraVersion) X(GetFPGAStatus)                            \
    X(GetFPGALoadCapabilities) X(OperateCommand) X(SendCommands) X(WriteDataToCamera) X(ReadDataFromCamera)     \
    X(ConfigureFrameInterim) X(ConfigureFrame) X(ConfigureFrameEx) X(QueryFrame) X(OpenFrameTransfer)           \
    X(CloseFrameTransfer) X(GetFrameTransferMode) X(StartAcquisition) X(AbortAcquisition) X(InternConfig)

struct BusLinkApi {
#define BUSL_DECLARE(name) decltype(&::BusL_##name) name = nullptr;
    BUSL_ENTRY_POINTS(BUSL_DECLARE)
#undef BUSL_DECLARE
};

inline std::string BinFolder() {
    std::string exe;
    return pfbase::ModuleFilePath(nullptr, &exe) ? pfbase::DirName(exe) : std::string(".");
}

class LoadedBusLink : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        folder_ = fs::temp_directory_path() /
                  ("buslink_loaded_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        registry_ = std::make_unique<pfreg::ScopedRootFolder>((folder_ / "registry").string());
        ASSERT_TRUE(pfreg::SetDword(pfreg::Root::CurrentUser, kRegistryKey, "REPORTS", kGeneralTraces));
        delays_ = std::make_unique<pfbase::ScopedDelayHook>([](uint32_t) {});
        fw1394::SimBus::Instance().clear();
        pfpower::ResetPowerState();
        pfpower::AddScheme(kSpecialScheme);
        traces_ = std::make_unique<pfbase::DebugOutputCapture>();
        boxes_ = std::make_unique<pfbase::InteractionCapture>();
    }

    void TearDown() override {
        if (lib_) {
            api_.Exit();
            unload();
        }
        fw1394::SimBus::Instance().clear();
        os_.reset();
        boxes_.reset();
        traces_.reset();
        delays_.reset();
        registry_.reset();
        std::filesystem::remove_all(folder_);
    }

    // Loads BusLink from the test's folder on a system of version `os`, with
    // the power-profile library beside it as in the build folder. With
    // `usbLink`, that fixture lies beside it as "UsbLink.so"; with
    // `getOnlyPowrprof`, the power-profile library lacks the set entry point.
    void load(pfbase::OsVersion os, const std::string& usbLink = "", bool getOnlyPowrprof = false) {
        namespace fs = std::filesystem;
        os_ = std::make_unique<pfbase::ScopedOsVersion>(os);
        fs::create_symlink(fs::path(BinFolder()) / "BusLink.so", folder_ / "BusLink.so");
        fs::create_symlink(getOnlyPowrprof ? fs::path(BUSLINK_FIXTURES) / "PowrprofGetOnly.so"
                                           : fs::path(BinFolder()) / "powrprof.so",
                           folder_ / "powrprof.so");
        if (!usbLink.empty()) fs::create_symlink(fs::path(BUSLINK_FIXTURES) / usbLink, usbLinkPath());
        lib_ = dlopen((folder_ / "BusLink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
#define BUSL_BIND(name)                                                                          \
    api_.name = reinterpret_cast<decltype(api_.name)>(dlsym(lib_, "BusL_" #name));               \
    ASSERT_NE(api_.name, nullptr) << #name;
        BUSL_ENTRY_POINTS(BUSL_BIND)
#undef BUSL_BIND
    }

    // Unloads BusLink without BusL_Exit; it must really go.
    void unload() {
        dlclose(lib_);
        lib_ = nullptr;
        void* still = dlopen((folder_ / "BusLink.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(still, nullptr) << "BusLink stayed loaded";
        if (still) dlclose(still);
    }

    std::string usbLinkPath() const { return (folder_ / "UsbLink.so").string(); }

    std::shared_ptr<fw1394::SimCamera> attach(uint64_t id = fw1394::SimCamera::kVxc410Id) {
        auto cam = std::make_shared<fw1394::SimCamera>(id, fw1394::kCameraInterfaceClass);
        fw1394::SimBus::Instance().attach(cam);
        return cam;
    }

    static uint32_t Lo(uint64_t id) { return uint32_t(id); }
    static uint32_t Hi(uint64_t id) { return uint32_t(id >> 32); }

    static constexpr const char* kRegistryKey = "Software\\Dravenik_QRN\\BusLink";

    std::filesystem::path folder_;
    BusLinkApi api_;
    void* lib_ = nullptr;
    std::unique_ptr<pfbase::ScopedOsVersion> os_;
    std::unique_ptr<pfreg::ScopedRootFolder> registry_;
    std::unique_ptr<pfbase::ScopedDelayHook> delays_;
    std::unique_ptr<pfbase::DebugOutputCapture> traces_;
    std::unique_ptr<pfbase::InteractionCapture> boxes_;
};

} // namespace loadedtest
