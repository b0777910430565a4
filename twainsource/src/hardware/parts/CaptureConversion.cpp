// The capture's conversion of the delivered samples into bitmap rows, the
// rule a delivered image must meet, the gradation tables and the length of
// the capture's wait.
#include "hardware/parts/HardwareCapture.h"

#include "core/DibPixel.h"
#include "core/Vektorpfad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

double PositivePart(double v) { return v > 0 ? v : 0.0; }

// A table entry: y truncated toward zero, at most `top`.
int TableValue(double y, int top) {
    if (!(y > 0)) return 0;
    if (y >= top) return top;
    return int(y);
}

uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// One output row from `in` (count pixels of Channels samples), folded into
// each vector copy of RunRow. The 8-bit colour rows go through the system's
// one 24-bit pixel store; each of their bytes is masked to 8 bits before
// it, as the byte store truncated it, should a table entry ever exceed the
// output's range. The store reads four pixels before it writes their 12
// bytes, and an output row never starts after its input (see
// ConvertCaptureImage), so converting in place stays behind the reading.
template <int Spp, int Channels, bool Wide, bool RedFirst>
PIXCORE_KERN inline void ConvertRow(const uint8_t* in, uint8_t* out, int count, const uint16_t* t,
                                    unsigned maxSample, int shift) {
    auto put = [&](uint8_t*& o, unsigned v) {
        if (Wide) {
            Store16(o, uint16_t(v << shift));
            o += 2;
        } else {
            *o++ = uint8_t(v >> shift);
        }
    };
    if (Spp == 3 && !Wide) {
        auto pixel = [&](int x) {
            const uint8_t* p = in + 6 * x;
            const unsigned s0 = std::min<unsigned>(Load16(p), maxSample);
            const unsigned s1 = std::min<unsigned>(Load16(p + 2), maxSample);
            const unsigned s2 = std::min<unsigned>(Load16(p + 4), maxSample);
            const uint32_t first = (unsigned(t[RedFirst ? s2 : s0]) >> shift) & 0xFFu;
            const uint32_t second = (unsigned(t[s1]) >> shift) & 0xFFu;
            const uint32_t third = (unsigned(t[RedFirst ? s0 : s2]) >> shift) & 0xFFu;
            return first | second << 8 | third << 16;
        };
        pixcore::StoreDibPixels(out, count, pixel);
        return;
    }
    for (int x = 0; x < count; ++x, in += 2 * Channels) {
        if (Channels == 1) {
            put(out, t[Load16(in)]);
            continue;
        }
        const unsigned s0 = std::min<unsigned>(Load16(in), maxSample);
        const unsigned s1 = std::min<unsigned>(Load16(in + 2), maxSample);
        const unsigned s2 = std::min<unsigned>(Load16(in + 4), maxSample);
        if (Spp == 1) {
            put(out, (77u * t[s2] + 151u * t[s1] + 28u * t[s0]) / 256u);
        } else {
            put(out, t[RedFirst ? s2 : s0]);
            put(out, t[s1]);
            put(out, t[RedFirst ? s0 : s2]);
        }
    }
}

// A row in the vector copy the processor runs best (PixCore's one choice,
// which the control core's per-frame kernels take too).
template <int Spp, int Channels, bool Wide, bool RedFirst>
void RunRow(const uint8_t* in, uint8_t* out, int count, const uint16_t* t, unsigned maxSample, int shift) {
    pixcore::Vektorisiert(
        [=]() PIXCORE_KERN { ConvertRow<Spp, Channels, Wide, RedFirst>(in, out, count, t, maxSample, shift); });
}

using RowConverter = void (*)(const uint8_t*, uint8_t*, int, const uint16_t*, unsigned, int);

RowConverter PickConverter(const CaptureLayout& l) {
    const bool wide = l.bitsPerSample == 16;
    if (l.channels == 1) return wide ? &RunRow<1, 1, true, false> : &RunRow<1, 1, false, false>;
    if (l.samplesPerPixel == 1) return wide ? &RunRow<1, 3, true, false> : &RunRow<1, 3, false, false>;
    if (l.redFirst) return wide ? &RunRow<3, 3, true, true> : &RunRow<3, 3, false, true>;
    return wide ? &RunRow<3, 3, true, false> : &RunRow<3, 3, false, false>;
}

bool LayoutIsValid(const CaptureLayout& l) {
    if (l.width <= 0 || l.height <= 0 || (l.channels != 1 && l.channels != 3)) return false;
    if (l.captureBits < 8 || l.captureBits > 16) return false;
    if ((l.samplesPerPixel != 1 && l.samplesPerPixel != 3) || l.samplesPerPixel > l.channels) return false;
    if (l.bitsPerSample != 8 && l.bitsPerSample != 16) return false;
    const pfui::RECT& r = l.rect;
    return r.left >= 0 && r.top >= 0 && r.right <= l.width && r.bottom <= l.height && r.left < r.right &&
           r.top < r.bottom;
}

} // namespace

uint32_t CaptureRowBytes(const CaptureLayout& layout) {
    if (!LayoutIsValid(layout)) return 0;
    const uint64_t bits = uint64_t(layout.rect.right - layout.rect.left) * uint64_t(layout.samplesPerPixel) *
                          uint64_t(layout.bitsPerSample);
    const uint64_t bytes = (bits + 31) / 32 * 4;
    return bytes <= UINT32_MAX ? uint32_t(bytes) : 0;
}

bool ConvertCaptureImage(uint8_t* buffer, size_t bytes, const CaptureLayout& layout, const uint16_t* table) {
    if (!buffer || !table) return false;
    const uint32_t stride = CaptureRowBytes(layout);
    if (stride == 0) return false;
    const int outWidth = layout.rect.right - layout.rect.left;
    const int outHeight = layout.rect.bottom - layout.rect.top;
    const uint64_t pixelBytes = 2 * uint64_t(layout.channels);
    const uint64_t inRowBytes = uint64_t(layout.width) * pixelBytes;
    if (inRowBytes * uint64_t(layout.height) > bytes || uint64_t(stride) * uint64_t(outHeight) > bytes) return false;

    const unsigned maxSample = (1u << layout.captureBits) - 1u;
    const int shift = layout.bitsPerSample == 16 ? 16 - layout.captureBits : layout.captureBits - 8;
    const RowConverter convert = PickConverter(layout);
    const uint32_t dataBytes = uint32_t(outWidth) * uint32_t(layout.samplesPerPixel) * uint32_t(layout.bitsPerSample / 8);
    const uint64_t inUsedBytes = uint64_t(outWidth) * pixelBytes;
    auto inputAt = [&](int y) { return uint64_t(layout.rect.top + y) * inRowBytes + uint64_t(layout.rect.left) * pixelBytes; };

    // Output rows are never longer than their input rows except where a
    // 16-bit row is padded to whole words; then an output row may reach
    // input it has not read yet, and that input is copied aside first.
    std::vector<std::vector<uint8_t>> aside(static_cast<size_t>(outHeight));
    int checkedUpTo = 0;   // rows below this one were looked at for the rows written so far
    for (int y = 0; y < outHeight; ++y) {
        const uint64_t outStart = uint64_t(y) * stride;
        const uint64_t outEnd = outStart + stride;
        auto copyAside = [&](int row) {
            const uint8_t* from = buffer + inputAt(row);
            aside[size_t(row)].assign(from, from + inUsedBytes);
        };
        // Writing left to right stays behind reading as long as the row
        // starts no later than its input.
        if (aside[size_t(y)].empty() && outStart > inputAt(y)) copyAside(y);
        int row = std::max(checkedUpTo, y + 1);
        for (; row < outHeight && inputAt(row) < outEnd; ++row)
            if (aside[size_t(row)].empty()) copyAside(row);
        checkedUpTo = row;

        const uint8_t* in = aside[size_t(y)].empty() ? buffer + inputAt(y) : aside[size_t(y)].data();
        uint8_t* out = buffer + outStart;
        convert(in, out, outWidth, table, maxSample, shift);
        std::memset(out + dataBytes, 0, stride - dataBytes);
        std::vector<uint8_t>().swap(aside[size_t(y)]);
    }
    return true;
}

bool CaptureImageFits(const UcxImage* image, const CaptureTarget& target) {
    if (!image || !target.buffer || image->dimX <= 0 || image->dimY <= 0) return false;
    if (image->channels != 1 && image->channels != 3) return false;
    if (image->dimX != target.width || image->dimY != target.height || image->channels != target.channels)
        return false;
    if (image->bytesperPixel == 1) return false;
    const uint64_t samples = uint64_t(image->dimX) * uint64_t(image->dimY);
    if (samples * uint64_t(image->channels) * 2 > target.bytes) return false;
    if (image->channelBytes != 0 && uint64_t(image->channelBytes) < samples * 2) return false;
    if (image->channels == 3) return image->pBlue && image->pGreen && image->pRed;
    return image->pBw != nullptr;
}

bool FillGradationTables(const GradationSettings& s, uint16_t* table16, uint8_t* table8) {
    if (s.bits < 1 || s.bits > 16 || !table16 || !table8) return false;
    const int n = 1 << s.bits;
    const double N = n;
    const double S = std::ldexp(1.0, s.bits - 8);
    const double shadow = s.shadow * S;
    const double highlight = s.highlight * S;
    const double gamma = s.gamma >= 0.1 ? s.gamma : 0.1;
    const double gain = s.gain;

    const double k = gain * N / (highlight - shadow + 0.001);
    const double o = k * shadow / gain;
    const double c = N / std::pow(N, gamma);
    for (int i = 0; i < n; ++i) {
        const double v = PositivePart(PositivePart(i * k) - o);
        const int y = TableValue(c * std::pow(v, gamma), n - 1);
        table16[i] = uint16_t(s.negative ? (n - 1) - y : y);
    }

    const double shadow8 = shadow / S;
    const double highlight8 = highlight / S;
    const double k8 = 256.0 * gain / (highlight8 - shadow8 + 0.001);
    const double o8 = k8 * shadow8 / gain;
    const double c8 = 256.0 / std::pow(256.0, gamma);
    for (int i = 0; i < 256; ++i) {
        const double v = PositivePart(PositivePart(i * k8) - o8);
        const int y = TableValue(c8 * std::pow(v, gamma), 255);
        table8[i] = uint8_t(s.negative ? 255 - y : y);
    }
    return true;
}

int64_t CaptureWaitLimitMs(double exposureSeconds, double factor, bool qvora) {
    int64_t count = 600;
    int64_t interval = 100;
    const double effective = exposureSeconds * 1000.0 * factor;
    if (effective > 1000.0) {
        // Beyond a day per interval nobody waits anyway; the cap keeps the
        // product in range.
        interval = effective < 86400000.0 ? int64_t(std::trunc(effective)) : int64_t(86400000);
        count = qvora ? 600 : 60;
    }
    return count * interval;
}

