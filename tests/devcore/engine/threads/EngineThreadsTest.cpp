/*
 * Runs two processing engines at the same moment, each from its own thread with its own worker
 * count, and compares their output with a single-threaded run of the same record. Both tests
 * follow one path: build two jobs, fill their expected output with a serial engine, start two
 * threads that repeat the job on one engine, then join and check a shared mismatch counter. One
 * test compares planes, the other the bytes of a DIB made with a defect list.
 */
#include "EngineFixture.h"

#include <pixcore/BlemishPixel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace devcore;
using namespace enginetest;

namespace {

constexpr int kW = 40;
constexpr int kH = 392;

struct Job {
    DvcProcessParams record;
    int threads;
    Planes expected{kW, kH, 14};
};

int Process(CProcessingEngine& engine, const DvcProcessParams& record, Planes& out) {
    Mono source(kW, kH, 14, 2, MakeMosaic(kW, kH));
    return engine.ProcessImage(source.image, record, nullptr, out.image);
}

TEST(EngineThreads, TwoEnginesProcessingAtOnceGiveTheSerialResults) {
    Job jobs[2] = {{Record({1, 7, 10}, kW, kH), 4}, {Record({1, 30, 15}, kW, kH), 3}};
    jobs[0].record.rawFactors[1] = 1.25;
    jobs[0].record.furtherFactors[0] = 1.5;
    ColourMatrixBlock matrix{{1.1, -0.05, -0.05, -0.1, 1.2, -0.1, 0.0, -0.2, 1.2}};
    jobs[1].record.stepData[kDataColourMatrix] = &matrix;
    for (Job& job : jobs) {
        // The reference comes from a fresh engine limited to one thread, finished before the two
        // threads start, so expected is only read from then on.
        CProcessingEngine serial;
        serial.DistributeThreadCount(1);
        ASSERT_EQ(Process(serial, job.record, job.expected), 0);
    }
    // Both threads increment this counter, so it has to be atomic; it is read after both joins.
    std::atomic<int> mismatches{0};
    auto drive = [&mismatches](Job& job) {
        CProcessingEngine engine;
        engine.DistributeThreadCount(job.threads);
        // The engine is kept across the runs, so state left over from one image would show up as a
        // mismatch in the next.
        for (int run = 0; run < 4; ++run) {
            Planes out(kW, kH, 14);
            if (Process(engine, job.record, out) != 0) ++mismatches;
            for (int p = 0; p < 3; ++p)
                if (out.p[p] != job.expected.p[p]) ++mismatches;
        }
    };
    // std::thread copies its arguments, and the lambda takes a non-const reference, so std::ref is
    // needed to hand over the job itself.
    std::thread a(drive, std::ref(jobs[0])), b(drive, std::ref(jobs[1]));
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The defect strips one worker corrects beside the engine's thread, and the
// DIB rows each worker converts after its interpolation, with two engines
// at once.
TEST(EngineThreads, DefectsAndDibOfTwoEnginesAtOnceGiveTheSerialResults) {
    constexpr int kWide = 120;
    CBlemishPixel2 map(1000);
    map.rows = kH;
    map.columns = kWide;
    // The multipliers spread the points over the image: i = 1 gives row 53, column 29, and i = 8
    // gives row 424 % 392 = 32.
    for (int i = 0; i < 90; ++i) map.pointCount = map.points->AddPunktDefekt((i * 53) % kH, (i * 29) % kWide);
    map.columnDefectCount = map.columnDefects->AddSpaltenDefekt(3, 0, kH - 1);
    // A call without a buffer answers the needed number of words as a negative value, hence the
    // minus sign before allocating.
    std::vector<uint16_t> words(std::size_t(-map.WriteToBuffer(0, nullptr)));
    map.WriteToBuffer(int(words.size()), words.data());
    // The descriptor counts bytes, two per word, and points into words, which must therefore
    // outlive the joins.
    DefectListDescriptor defects{int32_t(words.size() * 2), words.data()};
    ColourMatrixBlock matrix{{1.1, -0.05, -0.05, -0.1, 1.2, -0.1, 0.0, -0.2, 1.2}};
    struct DibJob {
        DvcProcessParams record;
        int threads;
        std::vector<uint8_t> expected;
    };
    DibJob jobs[2] = {{Record({1, 5, 7, 34}, kWide, kH), 4, {}}, {Record({1, 6, 7, 15, 34}, kWide, kH), 3, {}}};
    auto process = [&](CProcessingEngine& engine, DibJob& job) {
        Mono source(kWide, kH, 14, 2, MakeMosaic(kWide, kH));
        Dib out(kWide, kH);
        const int r = engine.ProcessImage(source.image, job.record, nullptr, out.image);
        return r == 0 ? out.bytes : std::vector<uint8_t>();
    };
    for (DibJob& job : jobs) {
        job.record.stepData[kDataDefects] = &defects;
        job.record.stepData[kDataColourMatrix] = &matrix;
        CProcessingEngine serial;
        serial.DistributeThreadCount(1);
        job.expected = process(serial, job);
        // A failed run yields an empty vector, so a non-empty reference guarantees that later
        // failures count as mismatches.
        ASSERT_FALSE(job.expected.empty());
    }
    std::atomic<int> mismatches{0};
    auto drive = [&](DibJob& job) {
        CProcessingEngine engine;
        engine.DistributeThreadCount(job.threads);
        for (int run = 0; run < 3; ++run)
            if (process(engine, job) != job.expected) ++mismatches;
    };
    std::thread a(drive, std::ref(jobs[0])), b(drive, std::ref(jobs[1]));
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
