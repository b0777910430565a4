// The defect correction of a frame in its parts over two threads: the core,
// then both side strips at once, then the top and bottom strips at once.
// Defects that lie across the strips' borders and in the corners, where
// the top and bottom strips read what the side strips wrote, come out as
// on one thread, on the first frame and on later ones.
#include "EngineFixture.h"

#include "pixcore/Golden.h"

#include <pixcore/BlemishPixel.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace devcore;
using namespace enginetest;

namespace {

// Defects in every corner and along the strips' inner borders (20 columns
// or rows in, and 62, as far as a strip reads), a column and a row defect
// that cross the corner strips, and a few in the core.
std::vector<uint16_t> BorderDefects(int width, int height) {
    CBlemishPixel2 map(1000);
    map.rows = height;
    map.columns = width;
    auto point = [&](int r, int c) { map.pointCount = map.points->AddPunktDefekt(r, c); };
    for (int r : {1, 3, 18, 20, 22, height - 23, height - 21, height - 19, height - 4, height - 2})
        for (int c : {1, 3, 18, 20, 22, 60, 62, width - 63, width - 23, width - 21, width - 19, width - 4, width - 2})
            point(r, c);
    for (int k = 0; k < 12; ++k) point(30 + 7 * k % (height - 60), 40 + 13 * k % (width - 80));
    map.columnDefectCount = map.columnDefects->AddSpaltenDefekt(4, 0, height - 1);
    map.columnDefectCount = map.columnDefects->AddSpaltenDefekt(width - 6, 0, height / 2);
    map.rowDefectCount = map.rowDefects->AddZeilenDefekt(5, 0, width - 1);
    map.rowDefectCount = map.rowDefects->AddZeilenDefekt(height - 7, width / 3, width - 1);
    const int words = -map.WriteToBuffer(0, nullptr);
    std::vector<uint16_t> buffer(static_cast<std::size_t>(words > 0 ? words : 1));
    map.WriteToBuffer(words, buffer.data());
    return buffer;
}

struct StripCase {
    int width, height;
    int list;      // 5: correction 504, 6: correction 509
};

const StripCase kStripCases[] = {
    {200, 160, 5},
    {200, 160, 6},
    // Just wide and high enough for the pairs to run at once.
    {82, 82, 6},
    {336, 264, 5},
};

std::vector<uint16_t> Corrected(CProcessingEngine& engine, const StripCase& c, uint32_t seed) {
    const std::vector<uint16_t> frame = pixtest::Rauschen(std::size_t(c.width) * c.height, 0x3FFF, seed);
    Mono source(c.width, c.height, 14, 2, frame);
    Mono out(c.width, c.height, 14, 2);
    std::vector<uint16_t> words = BorderDefects(c.width, c.height);
    DefectListDescriptor defects{int32_t(words.size() * 2), words.data()};
    DvcProcessParams record = Record({c.list}, c.width, c.height);
    record.stepData[kDataDefects] = &defects;
    EXPECT_EQ(engine.ProcessImage(source.image, record, nullptr, out.image), 0);
    EXPECT_EQ(out.image.defectsCorrected, 1);
    // The corners and strips were worked on: the test compares corrections.
    EXPECT_NE(out.samples, frame);
    return out.samples;
}

TEST(EngineDefectStrips, StripsAtOnceGiveTheOneThreadImage) {
    for (const StripCase& c : kStripCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", list " << c.list);
        CProcessingEngine serial;
        serial.DistributeThreadCount(1);
        const std::vector<uint16_t> first = Corrected(serial, c, 3), second = Corrected(serial, c, 4);
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            CProcessingEngine engine;
            engine.DistributeThreadCount(threads);
            EXPECT_TRUE(Corrected(engine, c, 3) == first);
            EXPECT_TRUE(Corrected(engine, c, 4) == second);
        }
    }
}

// The frame's window on the sensor and the maximum grey value, changed on
// the engine between frames, reach the strips the worker corrects as well.
TEST(EngineDefectStrips, ChangedWindowAndMaximumReachEveryStrip) {
    constexpr int kWidth = 200, kHeight = 160;
    // The map covers a larger sensor; the window moves the frame over it.
    std::vector<uint16_t> words = BorderDefects(kWidth + 40, kHeight + 40);
    DefectListDescriptor defects{int32_t(words.size() * 2), words.data()};
    CProcessingEngine serial, engine;
    serial.DistributeThreadCount(1);
    engine.DistributeThreadCount(4);
    auto correct = [&](CProcessingEngine& e, int windowY, int windowX) {
        const std::vector<uint16_t> frame = pixtest::Rauschen(std::size_t(kWidth) * kHeight, 0x3FFF, 11);
        Mono source(kWidth, kHeight, 14, 2, frame);
        Mono out(kWidth, kHeight, 14, 2);
        EXPECT_EQ(e.CorrectDefects(source.image, 1, &defects, out.image, windowY, windowX), 0);
        EXPECT_NE(out.samples, frame);
        return out.samples;
    };
    const std::vector<uint16_t> atOrigin = correct(serial, 0, 0);
    EXPECT_TRUE(correct(engine, 0, 0) == atOrigin);
    const std::vector<uint16_t> moved = correct(serial, 4, 18);
    EXPECT_TRUE(moved != atOrigin);
    EXPECT_TRUE(correct(engine, 4, 18) == moved);
    serial.SetMaxValue(0x0FFF);
    engine.SetMaxValue(0x0FFF);
    const std::vector<uint16_t> clamped = correct(serial, 4, 18);
    EXPECT_TRUE(clamped != moved);
    EXPECT_TRUE(correct(engine, 4, 18) == clamped);
}

// The engine keeps the map between frames: words changed in the caller's
// buffer between two frames, same length or not, give the new list's
// correction, and words that no longer read fail the frame instead of
// correcting it with the map of the frame before.
TEST(EngineDefectStrips, ChangedWordsInTheSameBufferGiveTheNewMap) {
    constexpr int kWidth = 200, kHeight = 160;
    const std::vector<uint16_t> a = BorderDefects(kWidth, kHeight), b = BorderDefects(kWidth - 30, kHeight - 20);
    std::vector<uint16_t> c = a;
    // One point moved: the same number of words, another map.
    CBlemishPixel2 moved(1000);
    ASSERT_EQ(moved.ReadFromBuffer(int(c.size()), c.data()), 0);
    ASSERT_GT(moved.pointCount, 0);
    moved.points->data[0].row += 40;
    moved.points->data[0].column += 50;
    ASSERT_EQ(moved.WriteToBuffer(int(c.size()), c.data()), int(c.size()));
    ASSERT_NE(c, a);
    const std::vector<uint16_t> frame = pixtest::Rauschen(std::size_t(kWidth) * kHeight, 0x3FFF, 17);
    auto correct = [&](CProcessingEngine& e, std::vector<uint16_t>& words) {
        DefectListDescriptor defects{int32_t(words.size() * 2), words.data()};
        Mono source(kWidth, kHeight, 14, 2, frame);
        Mono out(kWidth, kHeight, 14, 2);
        const int r = e.CorrectDefects(source.image, 0, &defects, out.image, 0, 0);
        return std::make_pair(r, out.samples);
    };
    std::vector<std::vector<uint16_t>> alone;
    for (const std::vector<uint16_t>* list : {&a, &b, static_cast<const std::vector<uint16_t>*>(&c)}) {
        CProcessingEngine fresh;
        std::vector<uint16_t> words = *list;
        const auto r = correct(fresh, words);
        ASSERT_EQ(r.first, 0);
        alone.push_back(r.second);
    }
    ASSERT_NE(alone[0], alone[1]);
    ASSERT_NE(alone[0], alone[2]);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        CProcessingEngine engine;
        engine.DistributeThreadCount(threads);
        std::vector<uint16_t> buffer = a;
        EXPECT_EQ(correct(engine, buffer), std::make_pair(0, alone[0]));
        buffer = c;   // the same size: assigned into the same block
        EXPECT_EQ(correct(engine, buffer), std::make_pair(0, alone[2]));
        buffer = b;
        EXPECT_EQ(correct(engine, buffer), std::make_pair(0, alone[1]));
        buffer[0] = 7;   // no longer a map
        EXPECT_EQ(correct(engine, buffer).first, 2);
        buffer = b;
        EXPECT_EQ(correct(engine, buffer), std::make_pair(0, alone[1]));
    }
}

} // namespace
