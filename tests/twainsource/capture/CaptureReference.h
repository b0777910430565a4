#pragma once
// What the capture tests compute on their own, written out plainly from the
// rules: the delivered planes, the bitmap rows the conversion defines, the
// bitmap flips and the sharpening filter done out of place.
#include "HardwareCapture.h"
#include "Sharpen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace capturetest {

// The delivered image as the camera API gives it: one plane per channel
// (blue, green, red), each width x height samples.
struct Planes {
    int width, height, channels;
    std::vector<std::vector<uint16_t>> plane;
};

inline Planes MakePlanes(int width, int height, int channels, int bits, unsigned seed) {
    std::mt19937 random(seed);
    Planes p{width, height, channels, {}};
    for (int c = 0; c < channels; ++c) {
        std::vector<uint16_t> samples(size_t(width) * height);
        // Mostly within the bit depth, some beyond it.
        for (uint16_t& s : samples) s = uint16_t(random() % ((1u << bits) + 300));
        p.plane.push_back(samples);
    }
    return p;
}

// The capture buffer's contents: interleaved blue, green, red, rows without gaps.
inline std::vector<uint8_t> Interleave(const Planes& p, size_t bytes) {
    std::vector<uint8_t> buffer(bytes, 0xCD);
    size_t at = 0;
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
        for (int c = 0; c < p.channels; ++c, at += 2) std::memcpy(&buffer[at], &p.plane[size_t(c)][i], 2);
    return buffer;
}

// A table whose entries differ everywhere, so a wrong index shows.
inline std::vector<uint16_t> MakeTable(int liveBits) {
    std::vector<uint16_t> t(65536);
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint16_t((i * 2654435761u >> 9) & ((1u << liveBits) - 1));
    return t;
}

// The rows the conversion defines, pixel by pixel from the planes.
inline std::vector<uint8_t> Expected(const Planes& p, const CaptureLayout& l, const std::vector<uint16_t>& t) {
    const int outW = l.rect.right - l.rect.left, outH = l.rect.bottom - l.rect.top;
    const size_t stride = (size_t(outW) * l.samplesPerPixel * l.bitsPerSample + 31) / 32 * 4;
    std::vector<uint8_t> rows(stride * outH, 0);
    const unsigned maxSample = (1u << l.captureBits) - 1;
    auto put = [&](size_t at, unsigned v) {
        if (l.bitsPerSample == 16) {
            const uint16_t w = uint16_t(v << (16 - l.captureBits));
            std::memcpy(&rows[at], &w, 2);
        } else {
            rows[at] = uint8_t(v >> (l.captureBits - 8));
        }
    };
    const size_t step = size_t(l.bitsPerSample / 8);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const size_t i = size_t(l.rect.top + y) * p.width + size_t(l.rect.left + x);
            const size_t at = y * stride + size_t(x) * l.samplesPerPixel * step;
            if (p.channels == 1) {
                put(at, t[p.plane[0][i]]);
                continue;
            }
            const unsigned blue = std::min<unsigned>(p.plane[0][i], maxSample);
            const unsigned green = std::min<unsigned>(p.plane[1][i], maxSample);
            const unsigned red = std::min<unsigned>(p.plane[2][i], maxSample);
            if (l.samplesPerPixel == 1) {
                put(at, (77 * t[red] + 151 * t[green] + 28 * t[blue]) / 256);
            } else {
                put(at, t[l.redFirst ? red : blue]);
                put(at + step, t[green]);
                put(at + 2 * step, t[l.redFirst ? blue : red]);
            }
        }
    return rows;
}

constexpr int kCentre[kSharpenLevels] = {15, 23, 31, 47, 9};
constexpr int kNeighbour[kSharpenLevels] = {-1, -2, -3, -5, -1};
constexpr int kDivisor[kSharpenLevels] = {7, 7, 7, 7, 1};

// The filter written out directly: every output from a copy of the input.
template <class Sample>
std::vector<Sample> SharpenReference(const std::vector<Sample>& in, int width, int height, int rowLength, int spp,
                              int level, int maximum) {
    std::vector<Sample> out = in;
    if (height < 3) return out;
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            int sb = 0, sr = 0, sl = 0, w = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Sample* p = &in[size_t(y + dy) * rowLength + size_t(x + dx) * spp];
                    const int b = p[0], g = spp == 3 ? p[1] : p[0], r = spp == 3 ? p[2] : p[0];
                    const int l = (59 * g + 11 * b + 30 * r) / 100;
                    sb += b;
                    sr += r;
                    sl += l;
                    w += (dx == 0 && dy == 0 ? kCentre[level] : kNeighbour[level]) * l;
                }
            const int meanL = std::min(sl / 9, maximum);
            int newL = w / kDivisor[level];
            if (newL < 0) newL = 0;
            const int b = std::clamp(sb / 9 - meanL + newL, 0, maximum);
            const int r = std::clamp(sr / 9 - meanL + newL, 0, maximum);
            const int g = std::clamp((100 * newL - 30 * r - 11 * b) / 59, 0, maximum);
            Sample* o = &out[size_t(y) * rowLength + size_t(x) * spp];
            if (spp == 1) {
                o[0] = Sample(std::max(b, 5));
            } else {
                o[0] = Sample(b);
                o[1] = Sample(g);
                o[2] = Sample(r);
            }
        }
    return out;
}

// The rows of a bitmap turned upside down and/or mirrored, pixel by pixel.
inline std::vector<uint8_t> Flipped(const std::vector<uint8_t>& rows, int width, int height, size_t stride,
                                    size_t pixelBytes, bool mirror, bool flip) {
    std::vector<uint8_t> out(rows.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int fromY = flip ? height - 1 - y : y;
            const int fromX = mirror ? width - 1 - x : x;
            std::memcpy(&out[size_t(y) * stride + size_t(x) * pixelBytes],
                        &rows[size_t(fromY) * stride + size_t(fromX) * pixelBytes], pixelBytes);
        }
    return out;
}

} // namespace capturetest
