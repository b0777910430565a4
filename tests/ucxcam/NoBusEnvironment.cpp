// These tests run the camera API with no bus behind the driver interface:
// no backend is installed, so the library's own images are the ones it
// loads (with the kernel's stack behind it, only a maker's would be).
#include "fw1394/Backend.h"

#include <gtest/gtest.h>

namespace {

class NoBus : public ::testing::Environment {
public:
    void SetUp() override { fw1394::InstallBackend(nullptr); }
};

const ::testing::Environment* const kNoBus = ::testing::AddGlobalTestEnvironment(new NoBus);

} // namespace
