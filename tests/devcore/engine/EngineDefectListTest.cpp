// Every processing engine keeps its own defect list: edits through one
// engine's defect services never show in another's, and an engine that goes
// takes only its own list with it.
#include "engine/ProcessingEngine.h"
#include "services/DefectLists.h"

#include <pixcore/BlemishPixel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace devcore;

namespace {

DefectListEditRecord Edit(int16_t operation, int32_t a = 0, int32_t b = 0, void* data = nullptr) {
    DefectListEditRecord r{};
    r.operation = operation;
    r.a = a;
    r.b = b;
    r.data = data;
    return r;
}

// The counts of an engine's list as edit operation 3 reports them: words
// needed and the number of defects.
std::pair<int32_t, int32_t> Counts(CProcessingEngine& engine) {
    DefectListEditRecord r = Edit(3);
    EXPECT_EQ(CEngineDefectList(engine.DefectServices()).EditBlemishList(r), DVC_SUCCESS);
    const int32_t a = r.a, b = r.b;   // the record is packed
    return {a, b};
}

// Columns and rows of an engine's list (edit operation 21).
std::pair<int32_t, int32_t> Size(CProcessingEngine& engine) {
    DefectListEditRecord r = Edit(21);
    EXPECT_EQ(CEngineDefectList(engine.DefectServices()).EditBlemishList(r), DVC_SUCCESS);
    const int32_t a = r.a, b = r.b;   // the record is packed
    return {a, b};
}

TEST(EngineDefectList, EachEngineHasItsOwnListOfTenThousandEntries) {
    CProcessingEngine a, b;
    ASSERT_NE(a.DefectList(), nullptr);
    ASSERT_NE(b.DefectList(), nullptr);
    EXPECT_NE(a.DefectList(), b.DefectList());
    EXPECT_EQ(a.DefectList()->sizeHint, 10000);
    // The services work on the engine's facade and list.
    EXPECT_EQ(a.DefectServices().list, a.DefectList());
    EXPECT_EQ(a.DefectServices().facade, a.Facade());
    EXPECT_EQ(Counts(a).second, 0);
}

TEST(EngineDefectList, EditsOfOneEngineLeaveTheOtherAlone) {
    CProcessingEngine a, b;
    CEngineDefectList da(a.DefectServices()), db(b.DefectServices());
    // Far apart, so the list's rebuild with a longer correlation length
    // joins none of them.
    uint16_t point1[2] = {5, 7};    // column, row
    uint16_t point2[2] = {150, 120};
    uint16_t column[3] = {80, 10, 60};   // column, first row, last row
    int32_t correlation = 12;
    // Each step on engine a, then a's defect count and size; b stays empty.
    struct Step {
        DefectListEditRecord record;
        int32_t defectsA, columnsA, rowsA;
    } steps[] = {
        {Edit(18, 200, 150), 0, 200, 150},
        {Edit(14, 0, 0, point1), 1, 200, 150},
        {Edit(14, 0, 0, point2), 2, 200, 150},
        {Edit(14, 1, 0, column), 3, 200, 150},
        {Edit(19, 0, 0, &correlation), 3, 200, 150},
        {Edit(15, 0, 0), 2, 200, 150},      // delete point 0
        {Edit(16, 1 << 1, 0), 1, 200, 150},   // every column defect
    };
    for (Step& s : steps) {
        SCOPED_TRACE(s.record.operation);
        ASSERT_EQ(da.EditBlemishList(s.record), DVC_SUCCESS);
        EXPECT_EQ(Counts(a).second, s.defectsA);
        EXPECT_EQ(Size(a), std::make_pair(s.columnsA, s.rowsA));
        EXPECT_EQ(Counts(b).second, 0);
        EXPECT_EQ(Size(b), std::make_pair(0, 0));
    }
    int32_t lengthA = 0, lengthB = 0;
    DefectListEditRecord r = Edit(20, 0, 0, &lengthA);
    ASSERT_EQ(da.EditBlemishList(r), DVC_SUCCESS);
    r = Edit(20, 0, 0, &lengthB);
    ASSERT_EQ(db.EditBlemishList(r), DVC_SUCCESS);
    EXPECT_EQ(lengthA, 12);
    EXPECT_EQ(lengthB, 8);   // the default

    // b's own edits land in b only; emptying a leaves b's.
    DefectListEditRecord sizeB = Edit(18, 32, 16);
    ASSERT_EQ(db.EditBlemishList(sizeB), DVC_SUCCESS);
    DefectListEditRecord add = Edit(14, 0, 0, point1);
    ASSERT_EQ(db.EditBlemishList(add), DVC_SUCCESS);
    DefectListEditRecord empty = Edit(0);
    ASSERT_EQ(da.EditBlemishList(empty), DVC_SUCCESS);
    EXPECT_EQ(Counts(a).second, 0);
    EXPECT_EQ(Counts(b).second, 1);
    EXPECT_EQ(Size(b), std::make_pair(32, 16));
}

TEST(EngineDefectList, AListWrittenOutOfOneEngineReadsIntoAnother) {
    // The list of one engine goes out as words and into another: the second
    // holds the same defects, the first keeps its own.
    auto a = std::make_unique<CProcessingEngine>();
    CProcessingEngine b;
    CEngineDefectList da(a->DefectServices()), db(b.DefectServices());
    DefectListEditRecord size = Edit(18, 40, 30);
    ASSERT_EQ(da.EditBlemishList(size), DVC_SUCCESS);
    uint16_t points[3][2] = {{1, 2}, {10, 20}, {39, 29}};
    for (auto& p : points) {
        DefectListEditRecord add = Edit(14, 0, 0, p);
        ASSERT_EQ(da.EditBlemishList(add), DVC_SUCCESS);
    }
    std::vector<uint16_t> words(4000);
    DefectListDescriptor list{};
    list.lengthBytes = int32_t(words.size() * 2);
    list.words = words.data();
    DefectListEditRecord out = Edit(2, int32_t(words.size()), 0, &list);
    ASSERT_EQ(da.EditBlemishList(out), DVC_SUCCESS);
    ASSERT_GT(list.lengthBytes, 0);
    // The engine that wrote it goes; the words and the other engine stay.
    a.reset();
    DefectListEditRecord in = Edit(1, 0, 0, &list);
    ASSERT_EQ(db.EditBlemishList(in), DVC_SUCCESS);
    EXPECT_EQ(Counts(b).second, 3);
    EXPECT_EQ(Size(b), std::make_pair(40, 30));
    // Copied out of b as pairs (operation 5): the same points.
    std::vector<uint16_t> pairs(6, 0xFFFF);
    DefectListEditRecord copy = Edit(5, 6, 0, pairs.data());
    ASSERT_EQ(db.EditBlemishList(copy), DVC_SUCCESS);
    const int32_t copied = copy.b;
    EXPECT_EQ(copied, 3);
    std::vector<std::pair<uint16_t, uint16_t>> got;
    for (int i = 0; i < 3; ++i) got.emplace_back(pairs[size_t(2 * i)], pairs[size_t(2 * i + 1)]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<uint16_t, uint16_t>>{{1, 2}, {10, 20}, {39, 29}}));
}

} // namespace
