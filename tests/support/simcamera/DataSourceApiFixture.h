#pragma once
// The simulated camera with the camera API reached as the data source
// reaches it: through its binding (camapi::), which loads UcxVCam.so from
// the program's folder, as from the data source's.
#include "simcamera/SimCameraFixture.h"

#include "CameraApi.h"

namespace simcamera {

class DataSourceApiFixture : public SimCameraFixture {
protected:
    void loadApi() override { ASSERT_EQ(camapi::LoadCameraApiLibrary(1, nullptr, nullptr, false), 87); }
    int32_t initApi() override { return camapi::ucxInit(nullptr, 0); }
    int32_t findCameras(int32_t* count, uint64_t* ids) override { return camapi::ucxFindCameras(count, ids); }
    int32_t openApiCamera() override { return camapi::ucxOpenCamera(lo_, hi_); }
    void exitApi() override { camapi::ucxExit(); }
};

} // namespace simcamera
