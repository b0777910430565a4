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

// Both typing rules over one table of ids: the full classification of the
// searches and the brand-only rule of cameras that are not open.
TEST(CameraTypes, ClassifyAndBrandRule) {
    struct Case {
        uint32_t lo, hi;
        int32_t classified, brand;
    } cases[] = {
        {0x00010001, 0x72B4D300, 19, 19},   // the VXC410
        {0x00010000, 0x72B4D301, 20, 20},   // brand, model byte 1
        {0x00020000, 0x72B4D300, 20, 20},
        {0x00140000, 0x52E7A900, 0, 20},    {0x00150003, 0x52E7A900, 1, 20},
        {0x00180000, 0x52E7A900, 2, 20},    {0x0018FFFF, 0x52E7A900, 2, 20},
        {0x00170000, 0x52E7A900, 3, 20},    {0x00290000, 0x52E7A900, 4, 20},
        {0x002C0000, 0x52E7A900, 5, 20},    {0x00100000, 0x52E7A900, 17, 20},
        {0x00310000, 0x52E7A900, 17, 20},   {0x00300000, 0x52E7A900, 18, 20},
        {0x00160000, 0x52E7A900, 20, 20},   // a model the API does not know
        {0x00180000, 0x52E7A9F0, 20, 20},   // a maker USB camera (model byte F0)
        {0x00180000, 0x52E7A901, 20, 20},   // the model byte counts in the code
        {0x12345678, 7, 7, 20},             // pseudo ids
        {0, 6, 6, 20},                      {0, 19, 19, 20},
        {0, 5, 20, 20},                     {0, 20, 20, 20},
        {0x00010000, 0x12345600, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hi << ":" << c.lo);
        EXPECT_EQ(ucx::ClassifyCamera(c.lo, c.hi), c.classified);
        EXPECT_EQ(ucx::IsBrandCamera(c.lo, c.hi), c.brand);
    }
}

TEST(CameraTypes, KnownTypesHaveCatalogueEntries) {
    for (int32_t type = -1; type <= 21; ++type) {
        const bool known = (type >= 0 && type <= 5) || (type >= 17 && type <= 19);
        EXPECT_EQ(ucx::IsKnownType(type), known ? 1 : 0) << type;
    }
}

} // namespace
