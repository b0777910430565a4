#pragma once
// The simulated camera with the camera API's own objects in the program
// (ucxcam_objects) over the real control core, DevCore.so beside the
// program: for what the exports do not show. factory_ makes the camera
// objects (a test's subclass of the 1394 camera object, say).
#include "simcamera/SimCameraFixture.h"

#include "Cam1394Basic.h"
#include "UcxImpl.h"

#include <memory>

namespace simcamera {

class UcxImplFixture : public SimCameraFixture {
protected:
    uint64_t guid() const { return ucx::GuidOf(lo_, hi_); }

    void loadApi() override { impl_ = std::make_unique<ucx::UcxImpl>("UcxVCam.dll", factory_); }
    int32_t initApi() override { return impl_->Init(nullptr, 0); }
    int32_t findCameras(int32_t* count, uint64_t* ids) override { return impl_->FindCameras(count, ids); }
    int32_t openApiCamera() override { return impl_->OpenCamera(guid()); }
    void exitApi() override {
        if (impl_) impl_->Exit();
        impl_.reset();
    }

    ucx::CameraObjectFactory factory_ = &ucx::MakeCameraObject;
    std::unique_ptr<ucx::UcxImpl> impl_;
};

} // namespace simcamera
