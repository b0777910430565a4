#pragma once
// What the raw kernels share: the region and steps rule, bit depths and the
// 16-bit form of linearisation tables.
//
// A kernel's outputs along one axis form a prefix 0..n-1 of the destination:
// - pixel kernels: output j takes source start + j*step, n = min(ceil(w/step), d);
// - Bayer kernels keep whole 2x2 cells: the start is rounded down to even,
//   output j takes source start + (j/2)*2*step + j%2, as far as it lies in
//   the region and the destination.
// Every count is also cut so that no source position leaves the limit the
// caller gave (stride, frame, map), whatever the region says.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devcore {

struct KernelRegion {
    int x0 = 0;
    int y0 = 0;
    int width = 0;
    int height = 0;
};

// Samples are 16-bit: depths are taken as 1..16.
inline int KernelBits(int bits) { return std::clamp(bits, 1, 16); }
inline int MaxSample(int bits) { return (1 << KernelBits(bits)) - 1; }
inline int NormalStep(int step) { return step < 2 ? 1 : step; }

class KernelAxis {
public:
    KernelAxis() = default;
    static KernelAxis Pixel(int start, int width, int step, int destination) {
        KernelAxis a;
        a.m_start = start;
        a.m_step = NormalStep(step);
        a.m_bayer = false;
        if (width > 0 && destination > 0) a.m_count = std::min((width - 1) / a.m_step + 1, destination);
        return a;
    }
    static KernelAxis Bayer(int start, int width, int step, int destination, bool roundStart = true) {
        KernelAxis a;
        a.m_start = roundStart ? (start & ~1) : start;
        a.m_step = NormalStep(step);
        a.m_bayer = true;
        if (width <= 0 || destination <= 0) return a;
        int adjusted = width;
        if (a.m_step >= 2) {
            if (destination < (width - 1) / a.m_step + 2) adjusted = (destination - 2) * a.m_step + 1;
        } else {
            adjusted = std::min(width, destination);
        }
        if (adjusted <= 0) return a;
        const long long cells = (adjusted - 1) / (2LL * a.m_step) + 1;
        long long n = std::min<long long>(destination, 2 * cells);
        // Only the last cell's second column can fall outside the region.
        if (n > 0 && (n & 1) == 0 && 2LL * ((n - 1) / 2) * a.m_step + 1 >= width) --n;
        a.m_count = int(n);
        return a;
    }

    int Count() const { return m_count; }
    int Source(int j) const {
        return m_bayer ? m_start + (j >> 1) * 2 * m_step + (j & 1) : m_start + j * m_step;
    }
    // Cuts the outputs whose source position + offset is not inside [0, limit).
    void Limit(long long offset, long long limit) {
        if (m_count > 0 && offset + Source(0) < 0) {
            m_count = 0;
            return;
        }
        while (m_count > 0 && offset + Source(m_count - 1) >= limit) --m_count;
    }

private:
    int m_start = 0;
    int m_step = 1;
    bool m_bayer = false;
    int m_count = 0;
};

// A linearisation table as 16-bit-range entries: entry i = the table value
// rounded into [0, top], where top is 2^bits, not the largest sample; NaN
// gives 0.
uint32_t LinearEntry(double value, uint32_t top);

// The four tables by Bayer position (one-plane kernels use the first), used
// only when every pointer needed is set and the length is at least 2^bits.
class LinearTables {
public:
    LinearTables(const double* const* tables, int count, int length, int bits) {
        const int b = KernelBits(bits);
        const int n = 1 << b;
        if (tables == nullptr || length < n) return;
        for (int t = 0; t < count; ++t)
            if (tables[t] == nullptr) return;
        m_entries.resize(std::size_t(count) * std::size_t(n));
        for (int t = 0; t < count; ++t)
            for (int i = 0; i < n; ++i) m_entries[std::size_t(t) * n + i] = LinearEntry(tables[t][i], uint32_t(n));
        m_length = n;
    }
    bool Used() const { return m_length > 0; }
    // Entry of a sample, its index cut to the table.
    uint32_t At(int table, uint32_t sample) const {
        const uint32_t i = sample < uint32_t(m_length) ? sample : uint32_t(m_length - 1);
        return m_entries[std::size_t(table) * std::size_t(m_length) + i];
    }

private:
    std::vector<uint32_t> m_entries;
    int m_length = 0;
};

} // namespace devcore
