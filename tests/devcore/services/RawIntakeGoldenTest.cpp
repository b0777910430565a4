// Golden outputs of the intake's raw-factor first step on a 14-bit frame,
// pinned value for value on every kernel copy this processor runs.
#include "services/RawIntake.h"

#include "pixcore/Golden.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace devcore;

namespace {

// The hash covers the whole output plane, so a changed rounding, a shifted region or a stray write
// all alter it.
struct IntakeCase {
    int width, height;
    KernelRegion region;   // width 0: the whole frame
    int reduction;
    bool mono;
    int offsets[4];
    uint64_t hash;
};

// The first two cases share size and seed, so they differ only in the kernel offsets. The last two
// also share their input, but differ in region, reduction, offsets and mono.
const IntakeCase kCases[] = {
    {203, 38, {0, 0, 0, 0}, 1, false, {0, 0, 0, 0}, 0x78f67e9ac6da78c9ull},
    {203, 38, {0, 0, 0, 0}, 1, false, {3, -9, 0, 20}, 0x0c015447c252d896ull},
    {96, 64, {6, 4, 80, 50}, 2, false, {0, 0, 0, 0}, 0xf6e9c8154495bc60ull},
    {96, 64, {0, 0, 0, 0}, 1, true, {-4, 0, 0, 0}, 0x866c12284251ded6ull},
};

class RawIntakeGolden : public ::testing::TestWithParam<pixcore::Vektorpfad> {
protected:
    // Built before the test body and kept until the fixture is destroyed, so it spans all the
    // cases.
    RawIntakeGolden() : wahl_(GetParam()) {}
    pixtest::PfadWahl wahl_;
};

TEST_P(RawIntakeGolden, RawFactorsIntoTheTarget) {
    pixtest::PruefeHashes(kCases, [](const IntakeCase& c) {
        const std::vector<uint16_t> in =
            pixtest::Rauschen(std::size_t(c.width) * std::size_t(c.height), 0x3FFF, uint32_t(c.width + c.height));
        // 0xABCD lies above the 14-bit maximum 16383, so unwritten samples stay distinct in the
        // hash.
        std::vector<uint16_t> out(in.size(), 0xABCD);
        DvcImage target{};
        target.format = DVC_FORMAT_SINGLE_PLANE;
        target.data = out.data();
        target.width = c.width;
        target.height = c.height;
        target.bitDepth = 14;
        target.bayerPhase = c.mono ? 0 : 2;
        // A new intake for each case keeps offsets from carrying over.
        CRawIntake intake;
        intake.SetKernelParameters(c.offsets);
        FirstStepContext context;
        // Four different factors make a channel swap visible. With 1.4, inputs above 11702 pass
        // 16383, so the upper limit is covered too.
        const double factors[4] = {1.1, 1.25, 0.95, 1.4};
        for (int k = 0; k < 4; ++k) context.rawFactors[k] = factors[k];
        context.region = c.region;
        RawFrame frame;
        frame.samples = in.data();
        frame.width = c.width;
        frame.height = c.height;
        frame.inputWidth = 14;
        frame.bits = 14;
        frame.reductionX = c.reduction;
        frame.reductionY = c.reduction;
        frame.output = &target;
        frame.mono = c.mono;
        EXPECT_EQ(intake.ProcessFrame(context, frame), DVC_SUCCESS);
        pixtest::Fnv64 f;
        f.Ebene(out);
        return f.h;
    });
}

// Every path is held to the same hashes, so the kernel copies must agree bit for bit.
INSTANTIATE_TEST_SUITE_P(Copies, RawIntakeGolden, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

} // namespace
