#pragma once
// The data source's hardware object over the simulated camera: the camera
// open through the data source's binding, an empty folder of the test's own
// as the module folder (no definition file in it: the built-in values), and
// the hardware object's list of found cameras emptied after the test, so
// that no later object of the process takes this test's camera for its own.
#include "simcamera/DataSourceApiFixture.h"

#include "Hardware.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace simcamera {

class HardwareOverSimFixture : public DataSourceApiFixture {
protected:
    // `folderName` and the process id name the folder.
    explicit HardwareOverSimFixture(std::string folderName) : folderName_(std::move(folderName)) {
        options_.open = true;
    }
    void SetUp() override {
        DataSourceApiFixture::SetUp();
        if (HasFatalFailure()) return;
        folder_ = std::filesystem::temp_directory_path() / (folderName_ + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        CameraList() = HardwareCameraList{};
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        DataSourceApiFixture::TearDown();
    }

    // A hardware object for `source` on the opened camera, its formats
    // resolved from the built-in values (no definition file: mode 1 current
    // for live and capture).
    void MakeHardware(CKovixTwain& source, std::unique_ptr<CHardware>& hw) {
        hw = std::make_unique<CHardware>(&source);
        // The object forgets the slots of the last search when it is made.
        CameraList().guids[0] = guid_;
        CameraList().count = count_;
        ASSERT_EQ(camapi::ucxGetCameraTypeSummary(lo_, hi_, &hw->Records().m_summaries[0]), UCX_OK);
        hw->Records().m_moduleFolder = folder_.string();
        ASSERT_TRUE(hw->Resolutions());
    }

    std::filesystem::path folder_;

private:
    std::string folderName_;
};

// Gives the hardware object a one-value capability the data source would
// have made, current and default `value`.
inline CTWAINCap* Add(CHardware& hw, uint32_t id, uint32_t type, double value) {
    CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, nullptr, false, CAPACCESS_RESTRICT);
    cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
    hw.Records().m_caps.Add(cap);
    return cap;
}

} // namespace simcamera
