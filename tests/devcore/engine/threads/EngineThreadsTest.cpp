#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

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
        CProcessingEngine serial;
        serial.DistributeThreadCount(1);
        ASSERT_EQ(Process(serial, job.record, job.expected), 0);
    }
    std::atomic<int> mismatches{0};
    auto drive = [&mismatches](Job& job) {
        CProcessingEngine engine;
        engine.DistributeThreadCount(job.threads);
        for (int run = 0; run < 4; ++run) {
            Planes out(kW, kH, 14);
            if (Process(engine, job.record, out) != 0) ++mismatches;
            for (int p = 0; p < 3; ++p)
                if (out.p[p] != job.expected.p[p]) ++mismatches;
        }
    };
    std::thread a(drive, std::ref(jobs[0])), b(drive, std::ref(jobs[1]));
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
