#pragma once
// The simulated camera with UcxVCam.so loaded as a host loads it: by its
// file in the program's folder (where the build puts every library), every
// entry point bound by name (ucx_). The module loads DevCore.so beside it,
// which loads BusLink.so: the one the program links for the simulated bus.
#include "simcamera/SimCameraFixture.h"

#include "base/Path.h"
#include "modules/ProgramFolder.h"
#include "ucxcam/UcxEntryPoints.h"

#include <dlfcn.h>

namespace simcamera {

using testmodules::ProgramFolder;

class UcxModuleFixture : public SimCameraFixture {
protected:
    void loadApi() override {
        library_ = ::dlopen(pfbase::JoinPath(ProgramFolder(), "UcxVCam.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << ::dlerror();
        ASSERT_TRUE(ucx_.Bind(library_));
    }
    int32_t initApi() override { return ucx_.Init(nullptr, 0); }
    int32_t findCameras(int32_t* count, uint64_t* ids) override { return ucx_.FindCameras(count, ids); }
    int32_t openApiCamera() override { return ucx_.OpenCamera(lo_, hi_); }
    void exitApi() override {
        if (ucx_.Exit) ucx_.Exit();
    }

    // Opens the camera and takes the camera type's default parameters into
    // pars_, as a host does before its first acquisition.
    void openWithDefaults() {
        ASSERT_NO_FATAL_FAILURE(openCamera());
        ASSERT_EQ(ucx_.GetAcquisParams(lo_, hi_, &pars_), UCX_OK);
    }

    void* library_ = nullptr;
    ucx::UcxEntryPoints ucx_;
    UcxAcquisParams pars_{};
};

} // namespace simcamera
