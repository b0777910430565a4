#include "hardware/parts/Sharpen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Kernel {
    int centre;
    int neighbour;
    int divisor;
};

constexpr Kernel kKernels[kSharpenLevels] = {
    {15, -1, 7}, {23, -2, 7}, {31, -3, 7}, {47, -5, 7}, {9, -1, 1},
};

// Grey values below this are raised to it: a filtered grey pixel never
// turns fully black.
constexpr int kGreyFloor = 5;

template <class Sample, int Channels>
inline int Luminance(const Sample* p) {
    if (Channels == 1) return (59 * p[0] + 11 * p[0] + 30 * p[0]) / 100;
    return (59 * int(p[1]) + 11 * int(p[0]) + 30 * int(p[2])) / 100;
}

// One filtered row `y` into `out` (a copy of the row whose inner pixels are
// replaced). Sums are kept in int: at 16 bits the largest, 47 x 65535 x 9,
// stays far below its range.
template <class Sample, int Channels>
void FilterRow(const Sample* image, int width, int rowLength, int y, const Kernel& k, int maximum, Sample* out) {
    const Sample* rows[3] = {image + size_t(y - 1) * size_t(rowLength), image + size_t(y) * size_t(rowLength),
                             image + size_t(y + 1) * size_t(rowLength)};
    std::memcpy(out, rows[1], size_t(rowLength) * sizeof(Sample));
    for (int x = 1; x < width - 1; ++x) {
        int sumB = 0, sumR = 0, sumL = 0, weighted = 0;
        for (int dy = 0; dy < 3; ++dy) {
            const Sample* p = rows[dy] + size_t(x - 1) * Channels;
            for (int dx = 0; dx < 3; ++dx, p += Channels) {
                const int l = Luminance<Sample, Channels>(p);
                sumB += p[0];
                sumR += p[Channels == 1 ? 0 : 2];
                sumL += l;
                weighted += (dy == 1 && dx == 1 ? k.centre : k.neighbour) * l;
            }
        }
        const int meanB = sumB / 9;
        const int meanR = sumR / 9;
        const int meanL = std::min(sumL / 9, maximum);
        const int newL = std::max(weighted / k.divisor, 0);
        const int b = std::clamp(meanB - meanL + newL, 0, maximum);
        Sample* o = out + size_t(x) * Channels;
        if (Channels == 1) {
            o[0] = Sample(std::max(b, kGreyFloor));
            continue;
        }
        const int r = std::clamp(meanR - meanL + newL, 0, maximum);
        const int g = std::clamp((100 * newL - 30 * r - 11 * b) / 59, 0, maximum);
        o[0] = Sample(b);
        o[1] = Sample(g);
        o[2] = Sample(r);
    }
}

template <class Sample, int Channels>
void Filter(int width, int height, Sample* pixels, int rowLength, SharpenProgressProc progress, void* context,
            const Kernel& k, int maximum) {
    // Row r's result waits in one buffer while row r + 1 is computed into
    // the other, as row r + 1 still needs row r unfiltered.
    std::vector<Sample> buffers[2] = {std::vector<Sample>(size_t(rowLength) + 10),
                                      std::vector<Sample>(size_t(rowLength) + 10)};
    for (int y = 1; y < height - 1; ++y) {
        Sample* current = buffers[y & 1].data();
        FilterRow<Sample, Channels>(pixels, width, rowLength, y, k, maximum, current);
        if (y > 1)
            std::memcpy(pixels + size_t(y - 1) * size_t(rowLength), buffers[(y - 1) & 1].data(),
                        size_t(rowLength) * sizeof(Sample));
        if (progress) progress(y - 1, height - 2, context);
    }
    std::memcpy(pixels + size_t(height - 2) * size_t(rowLength), buffers[(height - 2) & 1].data(),
                size_t(rowLength) * sizeof(Sample));
}

template <class Sample>
void Sharpen(int width, int height, Sample* pixels, int rowLength, SharpenProgressProc progress, void* context,
             int level, int maximum) {
    if (!pixels || width < 1 || height < 3 || rowLength < width || level < 0 || level >= kSharpenLevels) return;
    const Kernel& k = kKernels[level];
    // The samples per pixel follow from the row length; rows padded to whole
    // words never reach three samples per pixel in grey.
    if (int64_t(rowLength) >= 3 * int64_t(width))
        Filter<Sample, 3>(width, height, pixels, rowLength, progress, context, k, maximum);
    else
        Filter<Sample, 1>(width, height, pixels, rowLength, progress, context, k, maximum);
}

} // namespace

void SharpenImage8(int width, int height, uint8_t* pixels, int rowLength, SharpenProgressProc progress,
                   void* context, int level) {
    Sharpen<uint8_t>(width, height, pixels, rowLength, progress, context, level, 255);
}

void SharpenImage16(int width, int height, uint16_t* pixels, int rowLength, SharpenProgressProc progress,
                    void* context, int level) {
    Sharpen<uint16_t>(width, height, pixels, rowLength, progress, context, level, 65535);
}
