#include "base/Module.h"

#include <gtest/gtest.h>

namespace {

// The data source loads the camera API by name from the folder of the
// modules it knows; inside, everything but the ucx entry points is hidden.
TEST(UcxVCamLibrary, LoadsByNameAndHidesItsHelpers) {
    pfbase::ModuleHandle m = pfbase::LoadModuleBeside("libplatform_base.so", "UcxVCam.dll", false);
    ASSERT_NE(m, nullptr) << pfbase::LastModuleError();
    EXPECT_EQ(pfbase::ModuleSymbol(m, "_ZN3ucx12InvertMatrixEPNS_12DoubleMatrixEPKS0_"), nullptr);
    EXPECT_EQ(pfbase::ModuleSymbol(m, "_ZN3ucx17ExposureTimeState12ComputeTicksEii"), nullptr);
    pfbase::FreeModule(m);
}

} // namespace
