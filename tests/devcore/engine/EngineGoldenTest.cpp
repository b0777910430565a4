// Golden outputs of the engine's frame road: the camera's default colour
// list (raw factors, defect list, interpolation 017, colour matrix, 24-bit
// DIB) and the live image's list, pinned byte for byte on every kernel copy
// and at several thread counts. The result never depends on either.
#include "EngineFixture.h"

#include "pixcore/Golden.h"

#include <pixcore/BlemishPixel.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <vector>

using namespace devcore;
using namespace enginetest;

namespace {

constexpr int kW = 336;
constexpr int kH = 264;

struct ListCase {
    std::vector<int> steps;
    uint64_t hash;
};

const ListCase kLists[] = {
    {{1, 5, 7, 15, 34}, 0x377811890f0108e4ull},
    {{1, 7, 34}, 0xab2c87e8d9c0105eull},
};

std::vector<uint16_t> DefectWords(int width = kW, int height = kH, int points = 60, int columnStep = 91) {
    CBlemishPixel2 map(1000);
    map.rows = height;
    map.columns = width;
    for (int i = 0; i < points; ++i)
        map.pointCount =
            map.points->AddPunktDefekt(5 + (i * 37) % (height - 10), 5 + (i * columnStep) % (width - 10));
    const int words = -map.WriteToBuffer(0, nullptr);
    std::vector<uint16_t> buffer(static_cast<std::size_t>(words > 0 ? words : 1));
    map.WriteToBuffer(words, buffer.data());
    return buffer;
}

using ProcessFn = int32_t (*)(DvcImage*, DvcProcessParams*, DvcImage*);

// One frame of a list through `process`; the hash of its DIB.
template <class Process>
uint64_t RunList(const ListCase& c, Process process) {
    Mono source(kW, kH, 14, 2, pixtest::Rauschen(std::size_t(kW) * kH, 0x3FFF, 99));
    Dib out(kW, kH);
    std::vector<uint16_t> words = DefectWords();
    DefectListDescriptor defects{int32_t(words.size() * 2), words.data()};
    ColourMatrixBlock matrix{{1.3, -0.2, -0.1, -0.15, 1.35, -0.2, 0.0, -0.35, 1.35}};
    DvcProcessParams record = Record({}, kW, kH);
    for (std::size_t i = 0; i < c.steps.size(); ++i) record.steps[i] = c.steps[i];
    const double factors[4] = {1.1, 1.25, 0.95, 1.4};
    for (int k = 0; k < 4; ++k) record.rawFactors[k] = factors[k];
    record.stepData[kDataDefects] = &defects;
    record.stepData[kDataColourMatrix] = &matrix;
    EXPECT_EQ(process(source.image, record, out.image), 0);
    EXPECT_EQ(out.image.format, DVC_FORMAT_DIB);
    pixtest::Fnv64 f;
    f.Ebene(out.bytes);
    return f.h;
}

uint64_t RunOn(CProcessingEngine& engine, const ListCase& c) {
    return RunList(c, [&](DvcImage& s, DvcProcessParams& r, DvcImage& d) {
        return engine.ProcessImage(s, r, nullptr, d);
    });
}

class EngineGolden : public ::testing::TestWithParam<pixcore::Vektorpfad> {
protected:
    EngineGolden() : wahl_(GetParam()) {}
    pixtest::PfadWahl wahl_;
};

TEST_P(EngineGolden, ListsGiveTheSameDibAtEveryThreadCount) {
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        CProcessingEngine engine;
        engine.DistributeThreadCount(threads);
        // The second frame runs on what the first one set up.
        pixtest::PruefeHashes(kLists, [&](const ListCase& c) { return RunOn(engine, c); });
        pixtest::PruefeHashes(kLists, [&](const ListCase& c) { return RunOn(engine, c); });
    }
}

// A frame high enough that the interpolation runs in slices at every thread
// count (at least three times 32 rows per slice): the default list's DIB is
// the one-thread DIB, on the first and on later frames.
TEST_P(EngineGolden, DefaultListInSlicesGivesTheOneThreadDib) {
    constexpr int kTallW = 48, kTallH = 800;
    std::vector<uint16_t> words = DefectWords(kTallW, kTallH, 80, 13);
    DefectListDescriptor defects{int32_t(words.size() * 2), words.data()};
    ColourMatrixBlock matrix{{1.3, -0.2, -0.1, -0.15, 1.35, -0.2, 0.0, -0.35, 1.35}};
    auto run = [&](CProcessingEngine& engine, uint32_t seed) {
        Mono source(kTallW, kTallH, 14, 2, pixtest::Rauschen(std::size_t(kTallW) * kTallH, 0x3FFF, seed));
        Dib out(kTallW, kTallH);
        DvcProcessParams record = Record({1, 5, 7, 15, 34}, kTallW, kTallH);
        const double factors[4] = {1.1, 1.25, 0.95, 1.4};
        for (int k = 0; k < 4; ++k) record.rawFactors[k] = factors[k];
        record.stepData[kDataDefects] = &defects;
        record.stepData[kDataColourMatrix] = &matrix;
        EXPECT_EQ(engine.ProcessImage(source.image, record, nullptr, out.image), 0);
        return out.bytes;
    };
    CProcessingEngine serial;
    serial.DistributeThreadCount(1);
    const std::vector<uint8_t> first = run(serial, 5), second = run(serial, 6);
    for (int threads : {2, 5, 8}) {
        SCOPED_TRACE(threads);
        CProcessingEngine engine;
        engine.DistributeThreadCount(threads);
        EXPECT_TRUE(run(engine, 5) == first);
        EXPECT_TRUE(run(engine, 6) == second);
    }
}

// The DIB steps after the interpolation, which the workers run on the rows
// they have just interpolated: plain, with white factors and with the
// colour matrix, on a frame high enough for slices, give the one-thread DIB.
TEST_P(EngineGolden, DibStepsAfterTheInterpolationInSlicesGiveTheOneThreadDib) {
    constexpr int kTallW = 64, kTallH = 720;
    ColourMatrixBlock matrix{{1.3, -0.2, -0.1, -0.15, 1.35, -0.2, 0.0, -0.35, 1.35}};
    const std::vector<std::vector<int>> lists = {{1, 7, 34}, {1, 7, 10, 34}, {1, 7, 15, 34}};
    auto run = [&](CProcessingEngine& engine, const std::vector<int>& steps) {
        Mono source(kTallW, kTallH, 14, 3, pixtest::Rauschen(std::size_t(kTallW) * kTallH, 0x3FFF, 21));
        Dib out(kTallW, kTallH);
        DvcProcessParams record = Record({}, kTallW, kTallH);
        for (std::size_t i = 0; i < steps.size(); ++i) record.steps[i] = steps[i];
        const double further[3] = {1.2, 1.0, 1.45};
        for (int k = 0; k < 3; ++k) record.furtherFactors[k] = further[k];
        record.stepData[kDataColourMatrix] = &matrix;
        EXPECT_EQ(engine.ProcessImage(source.image, record, nullptr, out.image), 0);
        EXPECT_EQ(out.image.format, DVC_FORMAT_DIB);
        return out.bytes;
    };
    CProcessingEngine serial;
    serial.DistributeThreadCount(1);
    for (const std::vector<int>& steps : lists) {
        SCOPED_TRACE(steps.size());
        const std::vector<uint8_t> one = run(serial, steps);
        for (int threads : {2, 7}) {
            SCOPED_TRACE(threads);
            CProcessingEngine engine;
            engine.DistributeThreadCount(threads);
            EXPECT_TRUE(run(engine, steps) == one);
            EXPECT_TRUE(run(engine, steps) == one);
        }
    }
}

// A camera's frame through the intake's first step (the raw factors with
// the camera's kernel offsets), whole and windowed, mosaic and mono.
struct IntakeCase {
    KernelRegion window;   // width 0: the whole frame
    bool mono;
    uint64_t hash;
};

const IntakeCase kIntakeCases[] = {
    {{0, 0, 0, 0}, false, 0x75ee457ebe1bc5c5ull},
    {{6, 3, 300, 250}, false, 0x427875c13b1b4e44ull},
    {{0, 0, 0, 0}, true, 0x153a9dcc4900d772ull},
};

TEST_P(EngineGolden, FrameIntakeGivesTheSameRawImageAtEveryThreadCount) {
    const std::vector<uint16_t> frame = pixtest::Rauschen(std::size_t(kW) * kH, 0x3FFF, 7);
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        CProcessingEngine engine;
        engine.DistributeThreadCount(threads);
        const int32_t offsets[4] = {3, -9, 0, 20};
        engine.SetKernelParameters(offsets);
        pixtest::PruefeHashes(kIntakeCases, [&](const IntakeCase& c) {
            const int phase = c.mono ? 0 : 2;
            Mono like(kW, kH, 14, phase);
            Mono out(kW, kH, 14, phase, std::vector<uint16_t>(std::size_t(kW) * kH, 0xABCD));
            DvcProcessParams record = Record({1}, kW, kH);
            const double factors[4] = {1.1, 1.25, 0.95, 1.4};
            for (int k = 0; k < 4; ++k) record.rawFactors[k] = factors[k];
            if (c.window.width > 0) {
                record.regionLeft = c.window.x0;
                record.regionTop = c.window.y0;
                record.regionWidth = c.window.width;
                record.regionHeight = c.window.height;
            }
            EXPECT_EQ(engine.PrepareIntermediateImages(like.image, record, nullptr, out.image, 0, 0, false), 0);
            EXPECT_EQ(engine.ProcessFrame(2, frame.data(), 0, 0, kW, kH, 14, 14, 1, 1, out.image, 0, c.mono), 0);
            pixtest::Fnv64 f;
            f.Ebene(out.samples);
            return f.h;
        });
    }
}

// The module as a host loads it, on its global engine with the thread count
// it chooses itself.
TEST_P(EngineGolden, ListsThroughTheModuleGiveTheSameDib) {
    void* lib = dlopen("./DevCore.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto process = reinterpret_cast<ProcessFn>(dlsym(lib, "DVC_ProcessImage"));
    ASSERT_NE(process, nullptr);
    pixtest::PruefeHashes(kLists, [&](const ListCase& c) {
        return RunList(c, [&](DvcImage& s, DvcProcessParams& r, DvcImage& d) { return process(&s, &r, &d); });
    });
    dlclose(lib);
}

INSTANTIATE_TEST_SUITE_P(Copies, EngineGolden, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

} // namespace
