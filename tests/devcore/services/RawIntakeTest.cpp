#include "services/RawIntake.h"

#include "kernels/Shading.h"

#include <pixcore/PavetInterpolationsInterface.h>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

using namespace devcore;

namespace {

template <class T>
std::vector<T> BufferRows(const CRawIntake& in) {
    const T* b = reinterpret_cast<const T*>(in.Buffer());
    return std::vector<T>(b, b + std::size_t(in.BufferWidth()) * std::size_t(in.BufferHeight()));
}

} // namespace

TEST(RawIntake, TwoRowInterleave) {
    // Source row k holds 100k + i; image rows take the even samples, and the
    // odd samples one column to the right with the last one in column 0.
    CRawIntake in;
    ASSERT_EQ(in.SetReadoutReorder(kReorderTwoRows, 4, 6, 2, 0), 0);
    std::vector<uint16_t> frame(8 * 5);
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 8; ++i) frame[std::size_t(k * 8 + i)] = uint16_t(100 * k + i);
    IntakeFrame f{frame.data(), 0, 8, 5};   // five source rows: the last two image rows are dropped
    ASSERT_TRUE(in.TakeFrame(f));
    EXPECT_EQ(f.fieldIndex, 2);
    EXPECT_EQ(f.samples, in.Buffer());
    const auto out = BufferRows<uint16_t>(in);
    const std::vector<uint16_t> want = {0,   2,   4,   6,   7,   1,   3,   5,   100, 102, 104, 106,
                                        107, 101, 103, 105, 200, 202, 204, 206, 207, 201, 203, 205};
    EXPECT_EQ(out, want);

    // The 234-row sensor: source row 0 gives image row 0 alone (its odd samples).
    CRawIntake tall;
    ASSERT_EQ(tall.SetReadoutReorder(kReorderTwoRows, 4, CRawIntake::kHalfRowHeight, 2, 0), 0);
    std::vector<uint16_t> big(8 * 120);
    for (int k = 0; k < 120; ++k)
        for (int i = 0; i < 8; ++i) big[std::size_t(k * 8 + i)] = uint16_t(100 * k + i);
    IntakeFrame g{big.data(), 2, 8, 120};
    ASSERT_TRUE(tall.TakeFrame(g));
    const auto t = BufferRows<uint16_t>(tall);
    EXPECT_EQ(std::vector<uint16_t>(t.begin(), t.begin() + 4), (std::vector<uint16_t>{7, 1, 3, 5}));
    EXPECT_EQ(std::vector<uint16_t>(t.begin() + 4, t.begin() + 8), (std::vector<uint16_t>{100, 102, 104, 106}));
    EXPECT_EQ(std::vector<uint16_t>(t.begin() + 8, t.begin() + 12), (std::vector<uint16_t>{107, 101, 103, 105}));
    EXPECT_EQ(t[std::size_t(233 * 4)], 11700);

    // A frame narrower than two image rows fills only the columns it has.
    std::vector<uint16_t> narrow(4 * 2, 9);
    IntakeFrame h{narrow.data(), 2, 4, 2};
    ASSERT_TRUE(in.TakeFrame(h));
}

TEST(RawIntake, FiveBlockInterleaveAndPlainCopies) {
    CRawIntake in;
    ASSERT_EQ(in.SetReadoutReorder(kReorderFiveBlocks, 3, 10, 1, 1), 0);
    std::vector<uint8_t> frame(3 * 10);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 3; ++c) frame[std::size_t(r * 3 + c)] = uint8_t(10 * r + c);
    IntakeFrame f{frame.data(), 0, 3, 10};
    ASSERT_TRUE(in.TakeFrame(f));
    auto out = BufferRows<uint8_t>(in);
    const int sourceOfRow[10] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
    for (int r = 0; r < 10; ++r) EXPECT_EQ(out[std::size_t(r * 3)], 10 * sourceOfRow[r]) << r;

    // Without the interleaved-rows flag every mode copies the frame.
    in.SetInterleavedReadout(false);
    f = IntakeFrame{frame.data(), 0, 3, 10};
    ASSERT_TRUE(in.TakeFrame(f));
    EXPECT_EQ(BufferRows<uint8_t>(in), frame);
    CRawIntake two;
    ASSERT_EQ(two.SetReadoutReorder(kReorderTwoRows, 3, 10, 1, 0), 0);
    two.SetInterleavedReadout(false);
    IntakeFrame g{frame.data(), 0, 3, 10};
    ASSERT_TRUE(two.TakeFrame(g));
    EXPECT_EQ(BufferRows<uint8_t>(two), frame);
    // A short frame copies what it has.
    IntakeFrame s{frame.data(), 0, 3, 2};
    ASSERT_TRUE(two.TakeFrame(s));

    EXPECT_EQ(in.SetReadoutReorder(7, 3, 10, 1, 0), 1);
    EXPECT_EQ(in.Mode(), kReorderFiveBlocks);
    EXPECT_EQ(in.SetReadoutReorder(kReorderNone, 0, 0, 0, 0), 0);
    EXPECT_EQ(in.Buffer(), nullptr);
    IntakeFrame none{frame.data(), 1, 3, 10};
    ASSERT_TRUE(in.TakeFrame(none));
    EXPECT_EQ(none.samples, frame.data());
    EXPECT_EQ(none.fieldIndex, 1);
}

namespace {

// Feeds the five phases of one frame (each 2 rows x 4 columns of one value
// per phase); returns which calls completed the frame.
std::vector<bool> FeedPhases(CRawIntake& in, const int values[5], int firstIndex = 0) {
    std::vector<bool> done;
    for (int a = 0; a < 5; ++a) {
        std::vector<uint8_t> phase(8, uint8_t(values[a]));
        in.SetPhaseIndex(firstIndex + a);
        IntakeFrame f{phase.data(), 2, 4, 2};
        done.push_back(in.TakeFrame(f));
    }
    return done;
}

} // namespace

TEST(RawIntake, FivePhaseAssemblyStatisticsAndCorrection) {
    CRawIntake in;
    ASSERT_EQ(in.SetReadoutReorder(kReorderFivePhases, 4, 10, 2, 1), 0);
    in.SetPhaseStatistics(true);
    in.SetPhaseCorrection(false);
    const int values[5] = {10, 20, 30, 40, 50};
    EXPECT_EQ(FeedPhases(in, values, 5), (std::vector<bool>{false, false, false, false, true}));
    // Phase a lands on rows 5k + (4 - a), its means at 4 (4 - a) + c.
    const auto out = BufferRows<uint8_t>(in);
    for (int r = 0; r < 10; ++r) EXPECT_EQ(out[std::size_t(r * 4)], values[4 - r % 5]) << r;
    for (int a = 0; a < 5; ++a)
        for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(in.PhaseStatistics()[4 * (4 - a) + c], values[a]);

    // Correction: equal means leave the frame as it is; a darker phase is
    // raised to the others; 255 with gain 1 becomes 254.
    in.SetPhaseCorrection(true);
    const int equal[5] = {90, 90, 90, 90, 90};
    FeedPhases(in, equal);
    for (uint8_t v : BufferRows<uint8_t>(in)) EXPECT_EQ(v, 90);
    const int dark[5] = {100, 100, 50, 100, 100};
    FeedPhases(in, dark);
    for (uint8_t v : BufferRows<uint8_t>(in)) EXPECT_EQ(v, 100);
    const int full[5] = {255, 255, 255, 255, 255};
    FeedPhases(in, full);
    for (uint8_t v : BufferRows<uint8_t>(in)) EXPECT_EQ(v, 254);
    const int black[5] = {0, 0, 40, 0, 0};   // phases without light keep gain 1
    FeedPhases(in, black);
    const auto b = BufferRows<uint8_t>(in);
    EXPECT_EQ(b[2 * 4], 40);
    EXPECT_EQ(b[0], 0);
}

TEST(RawIntake, FivePhaseWithoutInterleaveAndWithoutPhase) {
    CRawIntake in;
    ASSERT_EQ(in.SetReadoutReorder(kReorderFivePhases, 4, 10, 1, 1), 0);
    in.SetInterleavedReadout(false);
    const int values[5] = {1, 2, 3, 4, 5};
    FeedPhases(in, values);
    const auto out = BufferRows<uint8_t>(in);
    for (int r = 0; r < 10; ++r) EXPECT_EQ(out[std::size_t(r * 4)], values[4 - r / 2]) << r;

    // Index -1 (the default) is no phase: nothing placed, nothing complete.
    CRawIntake fresh;
    ASSERT_EQ(fresh.SetReadoutReorder(kReorderFivePhases, 4, 10, 1, 1), 0);
    std::vector<uint8_t> phase(8, 77);
    IntakeFrame f{phase.data(), 2, 4, 2};
    EXPECT_FALSE(fresh.TakeFrame(f));
    EXPECT_EQ(f.samples, phase.data());
    // A phase taller than its share of the buffer is cut.
    std::vector<uint8_t> tall(4 * 40, 5);
    fresh.SetPhaseIndex(4);
    IntakeFrame t{tall.data(), 2, 4, 40};
    EXPECT_TRUE(fresh.TakeFrame(t));
}

TEST(RawIntake, ReadoutBinningLocatesTheFrameInTheMaps) {
    const struct {
        int mode, x, y, wantX, wantY;
    } cases[] = {{2, 1000, 750, 332, 374}, {1, 1000, 750, 1000, 374}, {0, 1001, 751, 1001, 751}};
    for (const auto& c : cases) {
        CRawIntake in;
        in.SetBinning(c.mode, 2, 2, 3, 1);
        int x = c.x, y = c.y;
        in.BinnedPosition(x, y);
        EXPECT_EQ(x, c.wantX) << c.mode;
        EXPECT_EQ(y, c.wantY) << c.mode;
    }
    CRawIntake zero;
    zero.SetBinning(2, 0, 0, 0, 0);
    int x = 7, y = 9;
    zero.BinnedPosition(x, y);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 8);
}

TEST(RawIntake, FacadeOperations) {
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3FFF));
    ASSERT_TRUE(facade);
    std::vector<uint16_t> pairs(16 * 4, 100), target(16 * 8, 0xABCD);
    DvcImage a{}, t{};
    a.data = pairs.data();
    a.width = 16;
    a.height = 4;
    t.data = target.data();
    t.width = 16;
    t.height = 8;
    // The one-plane interpolation spreads the flat line pairs over the target.
    EXPECT_EQ(CRawIntake::ExpandLinePairs(facade.get(), a, t), PVI_OK);
    EXPECT_EQ(target[0], 100);
    EXPECT_EQ(CRawIntake::ExpandLinePairs(nullptr, a, t), DVC_BAD_ARGUMENT);

    EXPECT_EQ(CRawIntake::Desmear(facade.get(), nullptr, 16, 4, 1, 0.5), DVC_BAD_ARGUMENT);
    EXPECT_EQ(CRawIntake::Desmear(facade.get(), pairs.data(), 16, 4, 3, 0.25), 0);
    int ni = 0, nd = 0;
    facade->GetParameterLen(13001, ni, nd);
    std::vector<int> ints(static_cast<std::size_t>(std::max(ni, 1)));
    std::vector<double> doubles(static_cast<std::size_t>(std::max(nd, 1)));
    facade->GetParameter(13001, ints.data(), doubles.data());
    EXPECT_EQ(ints[0], 3);
    EXPECT_EQ(doubles[0], 0.25);

    // An 8-bit frame with a transfer kind goes through the expansion table.
    CRawIntake in;
    std::vector<uint8_t> bytes(16 * 4);
    std::iota(bytes.begin(), bytes.end(), 0);
    const void* next = in.PrepareRawInput(facade.get(), bytes.data(), 16, 4, 12, 0, 2, 0.0);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next, in.SubstituteInput().data);
    uint32_t table[256];
    BuildByteExpansionTable(2, 8, nullptr, table, 4095);
    const auto* samples = static_cast<const uint16_t*>(next);
    EXPECT_EQ(samples[10], table[10] & 0xFFFF);
    EXPECT_EQ(samples[63], table[63] & 0xFFFF);
    EXPECT_EQ(in.PrepareRawInput(facade.get(), pairs.data(), 16, 4, 12, 0, 0, 0.0), pairs.data());
}

TEST(RawIntake, SubstituteImageFromTheFrameBehindItsMargins) {
    // 16-bit 6 x 5 frame, value 100 * row + column; row 0 is the reference
    // row, so column c is raised by 100 - c.
    std::vector<uint16_t> frame(6 * 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) frame[std::size_t(y * 6 + x)] = uint16_t(100 * y + x);
    DvcImage templ{};
    templ.width = 4;
    templ.height = 3;
    templ.bitDepth = 12;
    templ.bayerPhase = 3;
    templ.exposureTicks = 77;
    ReferenceRows rows;
    rows.count1 = 1;
    CRawIntake in;
    const DvcImage* sub = in.LoadSubstituteImage(frame.data(), 6, 5, 0, 1, 2, templ, 12, 0, &rows);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub, &in.SubstituteInput());
    EXPECT_EQ(sub->width, 4);
    EXPECT_EQ(sub->bayerPhase, 3);
    EXPECT_EQ(sub->exposureTicks, 77);
    const auto* s = static_cast<const uint16_t*>(sub->data);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(s[i * 4 + j], 100 * (i + 2) + (j + 1) + 100 - (j + 1)) << i << "," << j;
    // Without readout rows the region is copied; without a frame nothing is made.
    sub = in.LoadSubstituteImage(frame.data(), 6, 5, 0, 1, 2, templ, 12, 0, nullptr);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(static_cast<const uint16_t*>(sub->data)[0], 201);
    EXPECT_EQ(in.LoadSubstituteImage(nullptr, 6, 5, 0, 1, 2, templ, 12, 0, nullptr), nullptr);
}
