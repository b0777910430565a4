#pragma once
// The engine's shading calibrations: black and white reference blocks built
// from raw images, their brightness checks, the frame accumulator of the
// camera's shading acquisition, and the shading maps computed from the
// blocks for a readout mode, a binning and a target exposure.
//
// Blocks come from the caller (stored and handed back), so each is checked
// (kernels/ShadingBlocks.h) before anything is read; invalid or
// mismatching input gives 2 before anything changes. A block built from a
// frame that is too bright or too dark is complete all the same: 30, 31
// and 32 only warn.
//
// All operations run on the calling thread.
#include "steps/StepCodes.h"
#include "image/CountedBuffer.h"
#include "kernels/ShadingBlocks.h"

#include <devcore/DvcRecords.h>

#include <cstdint>

namespace devcore {

// 30 when the black level exceeded by 5 % of the samples reaches 12 % of
// 2^bits - 2 (integer arithmetic), else 0.
int BlackLevelStatus(int level5, int bits);
// The black level at the white exposure: the long level when the two
// exposures are equal, else interpolated between them, the exposure
// clamped between the two, rounded.
int BlackLevelAtExposure(const ShadingBlockView& black, int whiteTicks);
// 31 when a channel level is at or below 10 % of 2^bits - 2 minus the black
// level, else 32 when one reaches 98 % of 2^bits - 2 minus it, else 0.
int WhiteLevelStatus(const int32_t levels[4], int bits, int blackLevel);

// Measures the black block's 1 % level into its level word; level5 gets the
// level exceeded by 5 %. 0, or 2 for a block that fails its check.
int CheckBlackShadingBlock(void* black, int& level5);

// Black block of two exposures from raw images a (short) and b (long).
int ComputeBlackShadingFromImages(const DvcImage& a, const DvcImage& b, void* block);
// White block from a raw image and a two-exposure black block.
int ComputeWhiteShadingFromImage(const DvcImage& image, const void* black, void* white);
// Subtracts the black from the white block's data and measures its levels
// and factors.
int PrepareWhiteShadingBlock(bool interpolating, const void* black, void* white);

struct ShadingDataRequest {
    int readoutMode = 0;
    int binningKind = 0;
    int xBin = 1;
    int yBin = 1;
    int xBin2 = 1;
    int yBin2 = 1;
    bool keepFactors = false;
    bool bayerAveraging = false;
    const void* black = nullptr;
    const void* black2 = nullptr;
    void* white = nullptr;
    int targetExposure = 0;
};
// Fills the descriptor's maps for its shading mode; 0, or 2 with a target
// exposure of 0.
int ComputeShadingData(const ShadingDataRequest& request, ShadingDescriptor& descriptor);
// The map geometry a caller allocates; 2 when the geometry check fails.
int GetShadingDataSize(int readoutMode, int binningKind, int xBin, int yBin, int xBin2, int yBin2, int width,
                       int height, bool even, int& outWidth, int& outHeight);

// Sums 16-bit frames of one size into 32-bit totals.
class CFrameAccumulator : public CCountedBuffer {
public:
    // The first frame sizes the totals; later frames of another size are
    // ignored. 0, 1 when the totals cannot be had, 2 for a bad frame.
    int Add(const uint16_t* frame, int width, int height);
    // The rounded means; frees the totals and returns the count.
    int Average(uint16_t* out);

private:
    int m_width = 0;
    int m_height = 0;
};

} // namespace devcore
