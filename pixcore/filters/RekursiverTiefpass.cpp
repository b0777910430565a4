/*
 * Blends an image, sample by sample, with a reference image of the same size, as long as the two
 * differ by less than a threshold that depends on brightness. The parameter calls check their
 * shifts and build two tables indexed by level: T holds the thresholds and G the slope by which
 * the weight falls with the difference. Each step method passes to Step which level indexes the
 * tables, whether a second blend follows and which plane is written. When the reference is
 * written, the next call can continue from the result, which makes the filter recursive over a
 * sequence.
 */
#include "filters/RekursiverTiefpass.h"

#include "base/Alloc.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// Up to 30, a power of two still fits the int tables.
bool Schiebbar(int64_t shift) { return shift >= 0 && shift <= 30; }

} // namespace

// T and G must be null first, because Tabellen deletes the old tables when it succeeds.
RekursiverTiefpass000::RekursiverTiefpass000() : n(0), b(0), c(0), d(0), g(0), f(0), T(nullptr), G(nullptr) {
    Grundeinstellung(14, 10, 1, 10, 8);
}

RekursiverTiefpass000::~RekursiverTiefpass000() {
    delete[] T;
    delete[] G;
}

// The threshold base is 2^(bits - thresholdShift) and the slope base 2^kneeShift, so their product
// is the full scale in Step and the weight runs down to 0 at the threshold.
int RekursiverTiefpass000::SetParameter(int bits, int thresholdShift, int kneeNum, int kneeShift, int blendShift) {
    return Tabellen(bits, thresholdShift, kneeNum, kneeShift, blendShift, kneeShift, bits - thresholdShift);
}

// Derives the slope shift instead of taking kneeShift: 14, 10, 1, 10, 8 give 10 + 30 - 28 - 8 = 4.
int RekursiverTiefpass000::Grundeinstellung(int bits, int a, int kneeNum, int kneeShift, int blendShift) {
    const int64_t gain = static_cast<int64_t>(a) + 30 - 2 * static_cast<int64_t>(bits) - blendShift;
    if (!Schiebbar(gain)) return -1;
    return Tabellen(bits, a, kneeNum, kneeShift, blendShift, static_cast<int>(gain), a);
}

// Builds both tables aside and replaces the old ones only when everything
// is valid, so a refused or failed setting leaves a usable filter.
int RekursiverTiefpass000::Tabellen(int bits, int thresholdShift, int kneeNum, int kneeShift, int blendShift,
                                    int gainShift, int thresholdBase) {
    if (bits < 1 || bits > 16) return -1;
    if (!Schiebbar(kneeShift) || !Schiebbar(blendShift) || !Schiebbar(gainShift) || !Schiebbar(thresholdBase))
        return -1;
    // This sum is the shift Step uses to scale the weight.
    if (!Schiebbar(static_cast<int64_t>(bits) - thresholdShift + gainShift)) return -1;
    const int64_t size = int64_t{1} << bits;
    // 14 bits with 1 and 10 give 16384 >> 10 = 16. A knee at or beyond size leaves both tables
    // flat.
    const int64_t knee = (size * kneeNum) >> kneeShift;
    // A knee of 0 would divide by sqrt(0) above level 0.
    if (knee < 1) return -1;
    int* t = nullptr;
    int* gt = nullptr;
    try {
        t = pfbase::NewArray<int>(static_cast<std::size_t>(size));
        gt = pfbase::NewArray<int>(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        // If the second allocation threw, t is the only one to free.
        delete[] t;
        return 2;
    }
    const double tBase = static_cast<double>(int64_t{1} << thresholdBase);
    const double gBase = static_cast<double>(int64_t{1} << gainShift);
    const double rootK = std::sqrt(static_cast<double>(knee));
    for (int64_t v = 0; v < size; ++v) {
        if (v < knee) {
            t[v] = static_cast<int>(tBase);
            gt[v] = static_cast<int>(gBase);
        } else {
            // Above the knee the threshold grows with the root of the level and the slope shrinks
            // by the same factor: with knee 16, level 64 doubles T and halves G.
            const double rootV = std::sqrt(static_cast<double>(v));
            t[v] = static_cast<int>(tBase * rootV / rootK);
            gt[v] = static_cast<int>(gBase * rootK / rootV);
        }
    }
    delete[] T;
    delete[] G;
    T = t;
    G = gt;
    n = bits;
    b = thresholdShift;
    c = kneeNum;
    d = kneeShift;
    g = blendShift;
    f = gainShift;
    return 0;
}

int RekursiverTiefpass000::Step(int s, CI2Matrix* reference, CI2Matrix* frame, Index index, bool zweite,
                                Ziel ziel) const {
    if (reference->rows != frame->rows || reference->columns != frame->columns) return -1;
    // Without tables (their first allocation failed) there is nothing to blend by.
    if (!T || !G) return -1;
    const int64_t vmax = (int64_t{1} << n) - 1;
    const int sh = n - b + f;
    const int64_t full = int64_t{1} << sh;
    const int64_t ganz = int64_t{1} << g;
    auto clamp = [vmax](int64_t y) { return y < 0 ? 0 : (y > vmax ? vmax : y); };
    // After SetParameter(14, 10, 1, 10, 8), dark levels have T = 16 and G = 1024, and full is
    // 16384. With s = 128 a difference of 8 gives 128 * 8192 >> 14 = 64, half of s.
    auto weight = [&](int64_t delta, int64_t level) { return (s * (full - delta * G[level])) >> sh; };
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(frame->rows) * frame->columns;
    uint16_t* ref = reference->data;
    uint16_t* img = frame->data;
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        // Samples above vmax are capped, since they index tables of 2^n entries.
        const int64_t r = ref[k] < vmax ? ref[k] : vmax;
        const int64_t x = img[k] < vmax ? img[k] : vmax;
        const int64_t delta = r > x ? r - x : x - r;
        const int64_t level = index == Referenz ? r : (index == Bild ? x : (r + x) >> 1);
        const bool blend = delta < T[level];
        int64_t y = x;
        if (blend) {
            const int64_t w = weight(delta, level);
            // The clamp keeps y a valid table index for the second blend, whatever s is.
            y = clamp((r * w + x * (ganz - w)) >> g);
            // The first result takes the reference's place and is blended with x again, at the
            // mean level of the two. In the example above, r = 8 and x = 0 give y = 2, then w2 =
            // 112 and y = 224 >> 8 = 0.
            if (zweite) {
                const int64_t delta2 = y > x ? y - x : x - y;
                const int64_t u = (x + y) >> 1;
                if (delta2 < T[u]) {
                    const int64_t w2 = weight(delta2, u);
                    y = clamp((y * w2 + x * (ganz - w2)) >> g);
                }
            }
        }
        const uint16_t out = static_cast<uint16_t>(y);
        switch (ziel) {
        case InsBild:
            // Unblended samples stay as they were, even those above vmax.
            if (blend) img[k] = out;
            break;
        case InReferenz:
            ref[k] = out;  // x where no blend happened
            break;
        case InBeide:
            ref[k] = out;
            if (blend) img[k] = out;
            break;
        }
    }
    return 0;
}

// Here the reference sample selects the table entry.
int RekursiverTiefpass000::TiefpassStep(int s, CI2Matrix* r, CI2Matrix* x) { return Step(s, r, x, Referenz, false, InsBild); }
int RekursiverTiefpass000::TiefpassStepReferenz(int s, CI2Matrix* r, CI2Matrix* x) {
    return Step(s, r, x, Referenz, false, InReferenz);
}
int RekursiverTiefpass000::TiefpassStepBeide(int s, CI2Matrix* r, CI2Matrix* x) { return Step(s, r, x, Referenz, false, InBeide); }

// Here the image sample selects it, so the threshold follows the new picture.
int RekursiverTiefpass001::TiefpassStep(int s, CI2Matrix* r, CI2Matrix* x) { return Step(s, r, x, Bild, false, InsBild); }
int RekursiverTiefpass001::TiefpassStepReferenz(int s, CI2Matrix* r, CI2Matrix* x) {
    return Step(s, r, x, Bild, false, InReferenz);
}
int RekursiverTiefpass001::TiefpassStepBeide(int s, CI2Matrix* r, CI2Matrix* x) { return Step(s, r, x, Bild, false, InBeide); }

// Uses the rounded-down mean of both samples as the level.
int RekursiverTiefpass002::TiefpassStep(int s, CI2Matrix* r, CI2Matrix* x) { return Step(s, r, x, Mittel, false, InsBild); }
int RekursiverTiefpass002::TiefpassStepReferenz(int s, CI2Matrix* r, CI2Matrix* x) {
    return Step(s, r, x, Mittel, false, InReferenz);
}
int RekursiverTiefpass002::TiefpassStepBeide(int s, CI2Matrix* r, CI2Matrix* x) { return Step(s, r, x, Mittel, false, InBeide); }

// Same level as 002, with the second blend switched on.
int RekursiverTiefpass003::TiefpassStep(int s, CI2Matrix* r, CI2Matrix* x) { return Step(s, r, x, Mittel, true, InsBild); }
int RekursiverTiefpass003::TiefpassStepReferenz(int s, CI2Matrix* r, CI2Matrix* x) {
    return Step(s, r, x, Mittel, true, InReferenz);
}
int RekursiverTiefpass003::TiefpassStepBeide(int s, CI2Matrix* r, CI2Matrix* x) { return Step(s, r, x, Mittel, true, InBeide); }
