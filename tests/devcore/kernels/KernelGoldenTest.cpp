// Golden outputs of the per-frame kernels of the control core: the colour
// matrix into a DIB, three planes into a DIB and the raw factors, pinned
// value for value on every kernel copy this processor runs. A changed hash
// means a changed picture.
#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "kernels/ColourMatrix.h"
#include "kernels/KernelResult.h"
#include "kernels/RawFactors.h"

#include "pixcore/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

using namespace devcore;
using pixtest::Fnv64;

namespace {

// Tables that are no ramp: a changed index shows in the bytes.
std::vector<uint8_t> Table(int length, uint32_t seed) {
    std::vector<uint8_t> t(static_cast<std::size_t>(length));
    uint32_t s = seed;
    for (auto& v : t) {
        s = s * 1664525u + 1013904223u;
        v = uint8_t(s >> 24);
    }
    return t;
}

class KernelGolden : public ::testing::TestWithParam<pixcore::Vektorpfad> {
protected:
    KernelGolden() : wahl_(GetParam()) {}
    pixtest::PfadWahl wahl_;
};

struct MatrixCase {
    bool withinDepth;   // samples held below 2^bits (else up to 65535)
    int bits, width, height;
    KernelRegion region;
    int stepX, stepY;
    double white[3];
    double matrix[9];
    uint64_t hash;
};

const MatrixCase kMatrixCases[] = {
    // The camera's frame kind: 14 bits, the whole frame, a width whose
    // rows need padding.
    {false, 14, 203, 37, {0, 0, 203, 37}, 1, 1, {1, 1, 1}, {1.3, -0.2, -0.1, -0.15, 1.35, -0.2, 0.0, -0.35, 1.35}, 0xa03817eef2d88259ull},
    // A window at odd coordinates, binned by 2 and by 3.
    {false, 12, 96, 64, {5, 3, 81, 57}, 2, 2, {1.2, 1.0, 1.4}, {1.1, -0.05, -0.05, -0.1, 1.2, -0.1, 0.0, -0.2, 1.2}, 0xf29e868ada40b5deull},
    {false, 14, 96, 64, {0, 0, 96, 64}, 3, 1, {1, 1, 1}, {0.9, 0.2, -0.1, -0.3, 1.6, -0.3, 0.1, -0.4, 1.3}, 0x54ef29f26cad86e8ull},
    // 16 bits with coefficients too large for 32 bits, and tiny ones.
    {false, 16, 64, 16, {0, 0, 64, 16}, 1, 1, {1, 1, 1}, {4e4, -2e4, 1.0, 3.0, 7e4, -9e3, -1.0, 0.5, 2.0}, 0xd3122bbdca90cb00ull},
    {false, 16, 64, 16, {0, 0, 64, 16}, 1, 1, {1, 1, 1}, {1e-4, 2e-4, 0.0, 0.0, 3e-5, 0.0, 1e-3, 0.0, 0.0}, 0xee0043542731a712ull},
    // 8 bits, a negative and a zero row.
    {false, 8, 33, 9, {0, 0, 33, 9}, 1, 1, {1, 1, 1}, {-1.0, 0.5, 0.2, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0}, 0x4f33755c10174de9ull},
    // Samples within the depth, as an interpolation leaves them: sums of
    // smaller range.
    {true, 14, 203, 37, {0, 0, 203, 37}, 1, 1, {1, 1, 1}, {1.3, -0.2, -0.1, -0.15, 1.35, -0.2, 0.0, -0.35, 1.35}, 0x98e4eba433f4ea80ull},
    {true, 12, 96, 64, {5, 3, 81, 57}, 1, 1, {1.2, 1.0, 1.4}, {1.1, -0.05, -0.05, -0.1, 1.2, -0.1, 0.0, -0.2, 1.2}, 0x590277aa21b5e2adull},
    {true, 16, 64, 16, {0, 0, 64, 16}, 1, 1, {1, 1, 1}, {0.9, 0.2, -0.1, -0.3, 1.6, -0.3, 0.1, -0.4, 1.3}, 0xdd700ef61c418675ull},
    // Rows longer than a run of the vector pass, ending in a part of a
    // vector, at each depth whose table the largest index ends.
    {false, 14, 1037, 5, {0, 0, 1037, 5}, 1, 1, {1, 1, 1}, {1.3, -0.2, -0.1, -0.15, 1.35, -0.2, 0.0, -0.35, 1.35}, 0xcc76d0219b3b882aull},
    {true, 10, 531, 4, {2, 0, 529, 4}, 1, 1, {1.1, 1.0, 1.3}, {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}, 0x074e31f527234ec0ull},
    {false, 8, 301, 3, {0, 0, 301, 3}, 1, 1, {1, 1, 1}, {2.0, -0.5, 0.0, 0.0, 1.5, 0.0, -0.2, 0.0, 1.9}, 0x714c3f5311ec5bedull},
};

TEST_P(KernelGolden, ColourMatrixIntoTheDib) {
    pixtest::PruefeHashes(kMatrixCases, [](const MatrixCase& c) {
        const std::size_t n = std::size_t(c.width) * std::size_t(c.height);
        const int top[3] = {(1 << c.bits) - 1, (1 << c.bits) - 1, (1 << c.bits) - 1};
        pixtest::FarbEbenen in = pixtest::RauschEbenen(n, top, uint32_t(c.bits * 131 + c.width));
        if (c.withinDepth)
            for (std::vector<uint16_t>* p : {&in.r, &in.g, &in.b})
                for (uint16_t& v : *p) v = uint16_t(std::min<int>(v, top[0]));
        const int length = GetLutLength(c.bits);
        const std::vector<uint8_t> r = Table(length, 1), g = Table(length, 2), b = Table(length, 3);
        int w = 0, h = 0;
        EXPECT_EQ(GetSubsampledSize(c.width, c.height, c.region.x0, c.region.y0, c.region.width, c.region.height,
                                    c.stepX, c.stepY, w, h),
                  0);
        // Filled, so that the bytes the kernel must leave show as well.
        std::vector<uint8_t> dib(GetDibSize(w, h), 0x5A);
        const PlaneSet planes{in.r.data(), in.g.data(), in.b.data(), c.width};
        EXPECT_EQ(ApplyColourMatrixToDib(planes, c.bits, c.region, c.stepX, c.stepY, c.white, c.matrix, r.data(),
                                         g.data(), b.data(), length, dib.data(), dib.size()),
                  0);
        Fnv64 f;
        f.Ebene(dib);
        return f.h;
    });
}

struct PlanesCase {
    int bits, width, height, tableLength;
    uint64_t hash;
};

const PlanesCase kPlanesCases[] = {
    {14, 203, 37, 1 << 14, 0xe66b7fabb961a1deull},
    // Samples above the tables (the noise reaches 65535) take the last entry.
    {12, 96, 20, 1 << 12, 0xbf3883b51b64c617ull},
    {16, 64, 16, 1 << 16, 0x3c1e9bbc2f4c6e95ull},
    {8, 33, 9, 256, 0x33bbcdeb2e7f72d3ull},
    // Tables longer than the depth needs.
    {10, 31, 7, 1 << 14, 0x108f130a80edbf9cull},
};

TEST_P(KernelGolden, PlanesIntoTheDib) {
    pixtest::PruefeHashes(kPlanesCases, [](const PlanesCase& c) {
        const std::size_t n = std::size_t(c.width) * std::size_t(c.height);
        const int top[3] = {(1 << c.bits) - 1, (1 << c.bits) - 1, (1 << c.bits) - 1};
        const pixtest::FarbEbenen in = pixtest::RauschEbenen(n, top, uint32_t(c.bits * 17 + c.width));
        std::vector<uint8_t> bytes[3];
        std::vector<uint8_t> dib(GetDibSize(c.width, c.height), 0x5A);
        if (c.bits <= 8)
            for (int p = 0; p < 3; ++p) {
                const std::vector<uint16_t>& s = p == 0 ? in.r : p == 1 ? in.g : in.b;
                for (uint16_t v : s) bytes[p].push_back(uint8_t(v));
            }
        const void* planes[3] = {in.r.data(), in.g.data(), in.b.data()};
        if (c.bits <= 8)
            for (int p = 0; p < 3; ++p) planes[p] = bytes[p].data();
        const std::vector<uint8_t> grey = Table(c.tableLength, 4), r = Table(c.tableLength, 5),
                                   g = Table(c.tableLength, 6), b = Table(c.tableLength, 7);
        const uint8_t* tables[4] = {grey.data(), r.data(), g.data(), b.data()};
        EXPECT_EQ(ConvertPlanesToDib(planes, c.width, c.height, c.bits, tables, c.tableLength, dib.data(), dib.size()),
                  kDibOk);
        Fnv64 f;
        f.Ebene(dib);
        return f.h;
    });
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Layout { Bayer, Mono, FieldEven, FieldOdd };

struct RawCase {
    Layout layout;
    int bits, width, height;
    KernelRegion region;
    int stepX, stepY;
    double factors[4];
    int offsets[4];
    bool linear;
    uint64_t hash;
};

const RawCase kRawCases[] = {
    // The camera's frame kind: four factors, no offsets, the whole frame.
    {Layout::Bayer, 14, 203, 38, {0, 0, 203, 38}, 1, 1, {1.1, 1.25, 0.95, 1.4}, {0, 0, 0, 0}, false, 0x6bc0f02b2b4939e7ull},
    // A small region computes each sample, a large one looks it up.
    {Layout::Bayer, 14, 20, 6, {0, 0, 20, 6}, 1, 1, {1.1, 1.25, 0.95, 1.4}, {0, 0, 0, 0}, false, 0x181c7035138a8d35ull},
    // Offsets, one channel left alone, a window and a reduction.
    {Layout::Bayer, 12, 96, 64, {6, 4, 80, 50}, 2, 2, {1.0, 2.5, 0.5, 1.3}, {0, -40, 25, 3}, false, 0x709d3cfd1e628948ull},
    {Layout::Mono, 16, 203, 38, {0, 0, 203, 38}, 1, 1, {1.7, 1, 1, 1}, {-5, 0, 0, 0}, false, 0xed65c649a1618b2eull},
    // Through linearity tables.
    {Layout::Bayer, 12, 96, 64, {0, 0, 96, 64}, 1, 1, {1.2, 0.8, 1.0, 1.1}, {0, 7, -7, 0}, true, 0x40173825fd51c925ull},
    // The two fields of an interlaced frame.
    {Layout::FieldEven, 14, 96, 64, {0, 0, 96, 64}, 1, 1, {1.1, 1.25, 0.95, 1.4}, {0, 0, 0, 0}, false, 0xdafacb21004aed8aull},
    {Layout::FieldOdd, 14, 96, 64, {2, 3, 90, 57}, 1, 1, {1.1, 1.25, 0.95, 1.4}, {0, 0, 0, 0}, false, 0x37dbcdaf100e1d70ull},
    // Factors no number: the samples held at 0 and at the top.
    {Layout::Bayer, 14, 64, 16, {0, 0, 64, 16}, 1, 1, {kInf, 1.3, kNaN, -kInf}, {0, 0, 0, 0}, false, 0x1504b5b24344b09bull},
    // Unit factors: the samples as they are, above the depth too.
    {Layout::Bayer, 14, 64, 16, {0, 0, 64, 16}, 1, 1, {1, 1, 1, 1}, {0, 0, 0, 0}, false, 0x4afcfaacccaa323bull},
};

TEST_P(KernelGolden, RawFactors) {
    pixtest::PruefeHashes(kRawCases, [](const RawCase& c) {
        const std::size_t n = std::size_t(c.width) * std::size_t(c.height);
        const std::vector<uint16_t> in = pixtest::Rauschen(n, (1 << c.bits) - 1, uint32_t(c.bits * 7 + c.width));
        std::vector<double> tables(std::size_t(4) << c.bits);
        for (std::size_t i = 0; i < tables.size(); ++i)
            tables[i] = double(i % (std::size_t(1) << c.bits)) * (1.0 + 0.01 * double(i >> c.bits)) + 0.3;
        const double* linear[4] = {};
        for (int k = 0; k < 4; ++k) linear[k] = tables.data() + (std::size_t(k) << c.bits);
        RawFactorSet set;
        for (int k = 0; k < 4; ++k) {
            set.factors[k] = c.factors[k];
            set.offsets[k] = c.offsets[k];
        }
        const int outW = c.width, outH = c.height;
        std::vector<uint16_t> out(std::size_t(outW) * std::size_t(outH), 0xABCD);
        const int length = c.linear ? 1 << c.bits : 0;
        const double* const* lin = c.linear ? linear : nullptr;
        int r = kKernelOk;
        switch (c.layout) {
        case Layout::Bayer:
        case Layout::Mono:
            r = ApplyRawFactors(c.layout == Layout::Mono, lin, length, set, in.data(), c.width, c.bits, c.region,
                                c.stepX, c.stepY, out.data(), outW, outH);
            break;
        case Layout::FieldEven:
        case Layout::FieldOdd:
            r = ApplyRawFactorsField(c.layout == Layout::FieldEven ? 1 : 0, lin, length, set, in.data(), c.width,
                                     c.bits, c.region, c.stepX, out.data(), outW, outH);
            break;
        }
        EXPECT_EQ(r, kKernelOk);
        Fnv64 f;
        f.Ebene(out);
        return f.h;
    });
}

INSTANTIATE_TEST_SUITE_P(Copies, KernelGolden, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

} // namespace
