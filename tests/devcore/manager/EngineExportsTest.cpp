// Exports on the global engine that need no camera: BV parameters, the
// defect-list edit and the scan assembly jobs.
#include "ManagerFixture.h"
#include "services/DefectLists.h"

#include <pixcore/BlemishPixel.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using devcore::CCameraManager;

// Drives exports that work on the global engine without an open camera, and checks them by return
// code, by what comes back in the caller's buffers and through the CCameraManager singleton. That
// singleton is shared by the tests in the process, so stored parameters, the defect list and bound
// scan jobs outlast the call that made them. The defect-list test therefore empties the list
// first, and the scan test's count of 12 holds only if no job was bound before it.
TEST(EngineExports, BVParameterCountsAndCapacities) {
    int32_t ni = 0, nd = 0;
    ASSERT_EQ(DVC_GetBVParameter(0, 0, 1, nullptr, &ni, nullptr, &nd), DVC_SUCCESS);
    ASSERT_GT(ni + nd, 0);
    // A buffer shorter than the block gets only what fits.
    std::vector<int32_t> ints(size_t(ni) + 4, -7);
    std::vector<double> doubles(size_t(nd) + 4, -7.0);
    // Going in, the counts give the room in each buffer; coming back, they give the full size of
    // the block. If ni were 6, ic would go from 1 to 6 while only ints[0] may change. The 4 spare
    // elements leave something to check behind index 0 even when a block has no values of one
    // kind.
    int32_t ic = 1, dc = 1;
    ASSERT_EQ(DVC_GetBVParameter(0, 0, 1, ints.data(), &ic, doubles.data(), &dc), DVC_SUCCESS);
    EXPECT_EQ(ic, ni);
    EXPECT_EQ(dc, nd);
    for (size_t i = 1; i < ints.size(); ++i) EXPECT_EQ(ints[i], -7) << i;
    for (size_t i = 1; i < doubles.size(); ++i) EXPECT_EQ(doubles[i], -7.0) << i;
    EXPECT_EQ(DVC_GetBVParameter(0, 0, 1, ints.data(), nullptr, doubles.data(), &dc), DVC_BAD_ARGUMENT);
}

TEST(EngineExports, BVParameterWithoutCameraIsStoredForTheSearch) {
    int32_t ni = 0, nd = 0;
    ASSERT_EQ(DVC_GetBVParameter(0, 0, 5, nullptr, &ni, nullptr, &nd), DVC_SUCCESS);
    std::vector<int32_t> ints(size_t(ni) + 1, 3);
    std::vector<double> doubles(size_t(nd) + 1, 0.5);
    ASSERT_EQ(DVC_SetBVParameter(0, 0, 5, 77, ints.data(), doubles.data()), DVC_SUCCESS);
    int32_t si = 0, sd = 0;
    // Reads the manager's own store, so this shows that the set call kept block 5 with the counts
    // the get call had reported.
    ASSERT_EQ(CCameraManager::Instance().parameters().GetCounts(5, si, sd), 0);
    EXPECT_EQ(si, ni);
    EXPECT_EQ(sd, nd);
    // A camera-level id of a camera that is not open.
    EXPECT_EQ(DVC_GetBVParameter(1, 2, 2000, nullptr, &ni, nullptr, &nd), DVC_CAMERA_NOT_OPEN);
    EXPECT_EQ(DVC_SetBVParameter(1, 2, 2000, 0, ints.data(), doubles.data()), DVC_CAMERA_NOT_OPEN);
    // The global id goes to the global engine whatever the camera id.
    EXPECT_EQ(DVC_GetBVParameter(1, 2, 5, nullptr, &ni, nullptr, &nd), DVC_SUCCESS);
}

TEST(EngineExports, DefectListEditReachesTheGlobalList) {
    devcore::DefectListEditRecord record{};
    record.operation = 0;
    EXPECT_EQ(DVC_Dispatch(0, 0, 3, nullptr), DVC_BAD_ARGUMENT);
    // Operation 0 empties the list, so the count of 1 below can come only from the point this test
    // adds.
    EXPECT_EQ(DVC_Dispatch(0, 0, 3, &record), DVC_SUCCESS);
    // The edit lands in the global engine's own list.
    record.operation = 18;
    record.a = 64;
    record.b = 48;
    ASSERT_EQ(DVC_Dispatch(0, 0, 3, &record), DVC_SUCCESS);
    // The pair is column first, then row.
    uint16_t point[2] = {5, 7};
    record.operation = 14;
    record.a = 0;
    record.data = point;
    ASSERT_EQ(DVC_Dispatch(0, 0, 3, &record), DVC_SUCCESS);
    const CBlemishPixel2* list = CCameraManager::Instance().GetGlobalEngine().DefectList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->columns, 64);
    EXPECT_EQ(list->rows, 48);
    ASSERT_EQ(list->points->count, 1);
    EXPECT_EQ((*list->points)[0].column, 5);
    EXPECT_EQ((*list->points)[0].row, 7);
    // The list must be emptied in place: the pointer fetched before this call is read again after
    // it.
    record.operation = 0;
    ASSERT_EQ(DVC_Dispatch(0, 0, 3, &record), DVC_SUCCESS);
    EXPECT_EQ(list->points->count, 0);
}

TEST(EngineExports, ThirteenthScanOutputFindsNoJob) {
    std::vector<DvcImage> outputs(13);
    DvcScanAssembleParams params{};   // no frame: bad input, the job stays bound
    for (int i = 0; i < 12; ++i) EXPECT_EQ(DVC_ScanAssembleStep(&params, &outputs[size_t(i)]), DVC_BAD_ARGUMENT);
    // The two codes tell the cases apart: DVC_BAD_ARGUMENT means a job was found but its input was
    // refused, DVC_FAILURE that no job was left.
    EXPECT_EQ(DVC_ScanAssembleStep(&params, &outputs[12]), DVC_FAILURE);
    EXPECT_EQ(CCameraManager::Instance().scanJobs().boundJobs(), 12);
    // A bound output keeps its job.
    EXPECT_EQ(DVC_ScanAssembleStep(&params, &outputs[3]), DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_ScanAssembleEnd(&outputs[3]), DVC_SUCCESS);
    // Ending outputs[3] takes the bound jobs from 12 to 11, so the output that got DVC_FAILURE
    // above now finds one.
    EXPECT_EQ(DVC_ScanAssembleStep(&params, &outputs[12]), DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_ScanAssembleEnd(nullptr), DVC_SUCCESS);
    EXPECT_EQ(DVC_ScanAssembleStep(nullptr, &outputs[0]), DVC_BAD_ARGUMENT);
}

TEST(EngineExports, ScanInfoOfAFrame) {
    std::vector<uint16_t> pixels(64 * 48, 100);
    DvcImage frame{};
    frame.data = pixels.data();
    frame.format = DVC_FORMAT_SINGLE_PLANE;
    frame.width = 64;
    frame.height = 48;
    frame.bitDepth = 12;
    DvcScanAssembleParams params{};
    params.scanType = 1;
    params.bayerPhase = 1;
    params.regionWidth = 64;
    params.regionHeight = 48;
    params.frame = &frame;
    DvcImageInfo info{};
    // A value other than zero, so the 0.0 expected below proves that the call wrote the field.
    info.exposureTicks = 5;
    ASSERT_EQ(DVC_GetImageInfoScanAssemble(&params, &info), DVC_SUCCESS);
    EXPECT_GT(info.width, 0);
    EXPECT_GT(info.height, 0);
    EXPECT_EQ(info.bitDepth, 12);
    EXPECT_EQ(info.bytesPerSample, 2);
    EXPECT_EQ(info.exposureTicks, 0.0);
    // The parameters hold a pointer to the frame, so the next call sees the new format, the only
    // thing changed since the call that succeeded.
    frame.format = DVC_FORMAT_PLANES;
    EXPECT_EQ(DVC_GetImageInfoScanAssemble(&params, &info), DVC_BAD_ARGUMENT);
}

} // namespace
