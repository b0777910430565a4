/*
 * Checks the conversion between a camera type's own acquisition mode numbers and the global ids in
 * both directions, first on valid pairs, then on input outside the ranges.
 */
#include "AcquisitionModes.h"

#include <gtest/gtest.h>

namespace {

using ucx::ToGlobalAcquisitionMode;
using ucx::ToLocalAcquisitionMode;

// Every type's modes map to their global id and back.
struct ModePair {
    int32_t type;
    int32_t local;
    int32_t global;
};

// Types 2 and 19 share ids 28 to 38, so an id needs its type to be converted back. Mode 0 stays 0
// even where others shift, as type 4 turns 1 into 39.
const ModePair kPairs[] = {
    {0, 0, 0},   {0, 8, 8},    {1, 11, 11},  {1, 12, 12},  {3, 1, 13},   {3, 15, 27},  {2, 1, 28},
    {2, 11, 38}, {19, 1, 28},  {19, 11, 38}, {4, 1, 39},   {4, 3, 41},   {5, 1, 42},   {5, 8, 49},
    {17, 1, 50}, {17, 5, 54},  {18, 1, 55},  {18, 8, 62},  {2, 0, 0},    {4, 0, 0},    {19, 0, 0},
};

TEST(AcquisitionModes, GlobalAndLocalNumberingAreInverse) {
    for (const ModePair& p : kPairs) {
        SCOPED_TRACE(testing::Message() << "type " << p.type << " mode " << p.local);
        EXPECT_EQ(ToGlobalAcquisitionMode(p.type, p.local), p.global);
        EXPECT_EQ(ToLocalAcquisitionMode(p.type, p.global), p.local);
    }
}

TEST(AcquisitionModes, IdsOutsideATypesRangeHaveNoLocalMode) {
    struct Case {
        // A local of 16 means no such mode, yet id 27, just below type 2's first id 28, gives 0.
        int32_t type, id, local;
    } cases[] = {
        {4, 10, 16},   // below type 4's range
        {2, -1, 16},   {0, -1, 16},
        {6, 5, 16},    // a USB type has no numbering
        {20, 3, 16},   {0, 5, 5},   {2, 27, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ToLocalAcquisitionMode(c.type, c.id), c.local) << c.type << "/" << c.id;
}

TEST(AcquisitionModes, NegativeIndexesAndTypesWithoutRangeKeepTheirNumber) {
    EXPECT_EQ(ToGlobalAcquisitionMode(2, -3), -3);
    // Unlike the way back, which answers 16 for type 20, this direction passes the number through.
    EXPECT_EQ(ToGlobalAcquisitionMode(7, 4), 4);
    EXPECT_EQ(ToGlobalAcquisitionMode(20, 4), 4);
}

} // namespace
