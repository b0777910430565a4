#include "CameraTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraTypes, OnlyTheBrandsModelOneIsTheBrandsCamera) {
    EXPECT_EQ(ucx::IsBrandCamera(0x00010000, 0x72B4D300), 19);
    EXPECT_EQ(ucx::IsBrandCamera(0x0001FFFF, 0x72B4D300), 19);   // any unit
    EXPECT_EQ(ucx::IsBrandCamera(0x00010000, 0x72B4D301), 20);   // model byte 1
    EXPECT_EQ(ucx::IsBrandCamera(0x00020000, 0x72B4D300), 20);
    EXPECT_EQ(ucx::IsBrandCamera(0x00180000, 0x52E7A900), 20);   // the maker's cameras
}

TEST(CameraTypes, KnownTypesHaveCatalogueEntries) {
    for (int32_t type = -1; type <= 21; ++type) {
        const bool known = (type >= 0 && type <= 5) || (type >= 17 && type <= 19);
        EXPECT_EQ(ucx::IsKnownType(type), known ? 1 : 0) << type;
    }
}

} // namespace
