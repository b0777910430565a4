#pragma once
// What the device source's lifecycle and configuration tests share: a
// device source on the scripted camera API (or on none), with its own
// registry and data folders, driven through its dispatcher as the source
// manager drives it.
#include "../hardware/HardwareTestSupport.h"

#include "CameraApi.h"
#include "Hardware.h"
#include "KovixTwain.h"

#include "../../platform/TestFolder.h"

#include "twain/Constants.h"
#include "twain/ModelManager.h"
#include "registry/Registry.h"

#include "base/DataFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace lctest {

// A device source whose close requests are counted instead of sent.
class Source : public CKovixTwain {
public:
    // A source manager gave its entry points, as before an open.
    explicit Source(const char* anchor = "none") {
        m_AnchorModule = anchor;
        m_Memory.Use(twainsupport::ModelManagerEntry());
    }
    void CloseDSReq() override { ++closeRequests; }

    TW_UINT16 Open() {
        TW_IDENTITY identity{};
        return Dispatch(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &identity);
    }
    TW_UINT16 Close() {
        TW_IDENTITY identity{};
        return Dispatch(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity);
    }
    TW_UINT16 Enable(bool showUI) {
        TW_USERINTERFACE ui{TW_BOOL(showUI), TW_FALSE, nullptr};
        return Dispatch(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    TW_UINT16 Disable() {
        TW_USERINTERFACE ui{TW_FALSE, TW_FALSE, nullptr};
        return Dispatch(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }
    TW_UINT16 Blob(TW_UINT16 msg, TW_CUSTOMDSDATA* data) { return Dispatch(DG_CONTROL, DAT_CUSTOMDSDATA, msg, data); }
    // The hardware object as a user sees it, under the lock.
    bool HasHardware() {
        std::shared_lock<std::shared_timed_mutex> lock(HardwareLock());
        return GetHardware() != nullptr;
    }
    // The source sees no source manager, whatever the library search
    // found when it was made: its notifications go nowhere, and an image
    // nobody could fetch ends the acquisition with a close request.
    void ForgetSourceManager() { m_Memory.Forget(); }
    int closeRequests = 0;
};

// Waits (bounded) for what another thread brings about.
inline bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A saved one-value capability of the hardware object.
inline CTWAINCap* AddHardwareCap(CHardware* hardware, CTWAINSource* owner, uint32_t id, double value,
                                 uint32_t type = TWTY_FIX32) {
    CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, owner, true, CAPACCESS_CURRENT);
    hardware->Records().m_caps.Add(cap);
    cap->SetNotify(false);
    cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, true);
    cap->SetNotify(true);
    return cap;
}

// The camera file tag of the scripted camera: its type name and the
// identity of its (empty) information block.
constexpr char kTag[] = "Scripted 00000000";

// The scripted camera API's row of ucxGetCameraType and the type of the
// brand's cameras.
constexpr int kCameraTypeRow = 2;
constexpr long long kBrandCameraType = 19;

// Registry, data folders and the scripted camera API for one test.
class Fixture : public ::testing::Test {
protected:
    Fixture()
        : folder_("lifecycle"),
          root_((folder_ / "registry").string()),
          user_(pfbase::DataFolder::UserAppData, (folder_ / "user").string()),
          common_(pfbase::DataFolder::CommonAppData, (folder_ / "common").string()),
          temp_(pfbase::DataFolder::Temp, (folder_ / "temp").string()) {}

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(LoadScripted()); }
    // A source that bound the camera API unloads it when it goes: the next
    // one needs the scripted library loaded again.
    void LoadScripted() {
        camapi::UnloadCameraApiLibrary();
        ASSERT_EQ(camapi::LoadCameraApiLibrary(1, hwtest::Folder("camapi-scripted").c_str(), nullptr, false), 87);
        ASSERT_TRUE(script_.Bind());
        script_.Reset();
        // The scripted camera tells the brand's camera type, which the
        // camera search keeps; any other type is no camera of ours.
        script_.SetAnswer(kCameraTypeRow, kBrandCameraType);
    }
    void TearDown() override {
        if (camapi::LoadedCameraApiLibrary() != -1) script_.Reset();
        CameraList() = HardwareCameraList{};
        SetHardwareInitialised(false);
        camapi::UnloadCameraApiLibrary();
    }

    std::filesystem::path UserFolder() const { return folder_ / "user" / "Vemor VXC410"; }
    std::filesystem::path CommonFolder() const { return folder_ / "common" / "Vemor VXC410"; }

    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;
    pfbase::ScopedDataFolder user_;
    pfbase::ScopedDataFolder common_;
    pfbase::ScopedDataFolder temp_;
    hwtest::Script script_;
};

} // namespace lctest
