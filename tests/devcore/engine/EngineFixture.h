#pragma once
// Images and records of the engine tests: a generated 14-bit mosaic, plane
// sets and DIB buffers that own their memory.
#include "engine/ProcessingEngine.h"
#include "engine/pipeline/Stages.h"
#include "image/ImageRecord.h"

#include <pixcore/PavetInterpolationsInterface.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace enginetest {

inline std::vector<uint16_t> MakeMosaic(int width, int height, int bits = 14) {
    std::vector<uint16_t> m(std::size_t(width) * std::size_t(height));
    const int top = (1 << bits) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A smooth ramp, a Bayer-like channel offset and some texture.
            const int v = x * 41 + y * 23 + ((x & 1) + 2 * (y & 1)) * 900 + ((x * 7 + y * 13) % 29) * 60;
            m[std::size_t(y) * std::size_t(width) + std::size_t(x)] = uint16_t(v % (top + 1));
        }
    return m;
}

struct Mono {
    std::vector<uint16_t> samples;
    DvcImage image{};
    Mono(int width, int height, int bits, int phase, std::vector<uint16_t> data = {}) {
        samples = data.empty() ? std::vector<uint16_t>(std::size_t(width) * std::size_t(height), 0) : std::move(data);
        devcore::SetSinglePlaneImage(samples.data(), width, height, bits, image);
        image.bayerPhase = phase;
    }
};

struct Planes {
    std::vector<uint16_t> p[3];
    DvcImage image{};
    Planes(int width, int height, int bits, uint16_t fill = 0) {
        for (auto& v : p) v.assign(std::size_t(width) * std::size_t(height), fill);
        devcore::SetPlanarImage(p[0].data(), p[1].data(), p[2].data(), width, height, bits, image);
    }
};

struct Dib {
    std::vector<uint8_t> bytes;
    DvcImage image{};
    Dib(int width, int height) : bytes(devcore::GetDibSize(width, height), 0xAB) {
        image.format = DVC_FORMAT_DIB;
        image.data = bytes.data();
        image.width = width;
        image.height = height;
        image.bitDepth = 8;
    }
};

inline DvcProcessParams Record(std::initializer_list<int> steps, int width, int height) {
    DvcProcessParams r{};
    int i = 0;
    for (int s : steps) r.steps[i++] = s;
    r.regionWidth = width;
    r.regionHeight = height;
    r.outputBinning = 1;
    for (double& f : r.rawFactors) f = 1.0;
    for (double& f : r.furtherFactors) f = 1.0;
    return r;
}

// An acquisition of `runKind` at `exposure` ticks without binning or skips.
inline DvcAcquisParams AcquisitionRecord(int32_t runKind, int32_t exposure) {
    DvcAcquisParams a{};
    a.runKind = runKind;
    a.exposureTicks = exposure;
    for (int32_t& p : a.modeParam) p = 1;
    return a;
}

// A facade set up as the engine sets up its own for an option word, with
// the maximum 2^14 - 1.
inline std::unique_ptr<PavetInterpolationsInterface> ConfiguredFacade(int optionWord) {
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3FFF));
    const double one = 1.0;
    EXPECT_EQ(devcore::SetFacadeBlockInt(f.get(), ID_BMINTERPOLATION_PRM, 8, optionWord & 1), 0);
    EXPECT_EQ(devcore::SetFacadeBlockInt(f.get(), PVI_ID_HF_RANDSCHALTER, 0, ((optionWord >> 8) & 0xFF) == 1 ? 1 : 0),
              0);
    EXPECT_EQ(devcore::SetFacadeBlockInt(f.get(), PVI_ID_MAXGRAUWERT, 0, 16383, &one), 0);
    return f;
}

} // namespace enginetest
