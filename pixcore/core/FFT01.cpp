/*
 * Computes Fourier transforms by splitting the samples into even and odd halves, recursively.
 * TransformationReell and TransformationKomplex copy the input into the level 0 buffers,
 * Transformation parks each level's split in that level's own buffers, and the spectrum collects
 * in the top level's buffers before the caller's arrays are written. Input and output arrays of
 * those two calls may therefore be the same.
 */
#include "core/FFT01.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// Smallest L with 2^L >= n.
int LevelFor(int n) {
    int level = 0;
    while ((1 << level) < n) ++level;
    return level;
}

} // namespace

FFT01::FFT01(int levels) : sine(nullptr), cosine(nullptr), re(), im(), maxLevel(std::clamp(levels, 1, 15)) {
    const int half = 1 << (maxLevel - 1);
    const int full = 1 << maxLevel;
    try {
        sine = new double[half];
        cosine = new double[half];
        for (int k = 0; k < half; ++k) {
            sine[k] = std::sin(k * kPi / half);
            cosine[k] = std::cos(k * kPi / half);
        }
        for (int l = 0; l <= maxLevel; ++l) {
            re[l] = new double[full]();
            im[l] = new double[full]();
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the arrays are freed here;
        // slots not yet reached are still null.
        delete[] sine;
        delete[] cosine;
        for (int l = 0; l < kLevelSlots; ++l) {
            delete[] re[l];
            delete[] im[l];
        }
        throw;
    }
}

FFT01::~FFT01() {
    delete[] sine;
    delete[] cosine;
    for (int l = 0; l < kLevelSlots; ++l) {
        delete[] re[l];
        delete[] im[l];
    }
}

int FFT01::Transformation(int level, const double* reIn, const double* imIn, double* reOut, double* imOut) {
    if (level < 1 || level > maxLevel) return -1;
    if (level == 1) {
        const double r0 = reIn[0], r1 = reIn[1], i0 = imIn[0], i1 = imIn[1];
        reOut[0] = r0 + r1;
        reOut[1] = r0 - r1;
        imOut[0] = i0 + i1;
        imOut[1] = i0 - i1;
        return 0;
    }
    const int n = 1 << level, h = n / 2;
    // The split goes into this level's buffers before anything is written,
    // so the outputs may be the top level's buffers.
    double* sr = re[level];
    double* si = im[level];
    for (int j = 0; j < h; ++j) {
        const double er = reIn[2 * j], ei = imIn[2 * j], orr = reIn[2 * j + 1], oi = imIn[2 * j + 1];
        sr[j] = er;
        si[j] = ei;
        sr[h + j] = orr;
        si[h + j] = oi;
    }
    // The halves run one after the other, so both can use the buffers of level - 1. If reOut is
    // this level's own buffer, the first call overwrites only the even half, after reading it.
    Transformation(level - 1, sr, si, reOut, imOut);
    Transformation(level - 1, sr + h, si + h, reOut + h, imOut + h);
    // The angle needed is k * pi / h. With maxLevel 14 and level 3 the stride is 2048, and k = 1
    // reads entry 2048 of 8192, which is pi / 4.
    const int stride = 1 << (maxLevel - level);
    for (int k = 0; k < h; ++k) {
        const double c = cosine[k * stride], s = sine[k * stride];
        const double v = c * reOut[h + k] - s * imOut[h + k];
        const double w = s * reOut[h + k] + c * imOut[h + k];
        // The upper value comes first because it needs reOut[k] before v is added.
        reOut[h + k] = reOut[k] - v;
        imOut[h + k] = imOut[k] - w;
        reOut[k] += v;
        imOut[k] += w;
    }
    return 0;
}

// Level 0's buffers take the samples, mirrored at the end up to the next
// power of two; returns that power's level, or -1 for a length we cannot take.
int FFT01::Prepare(int n, const double* reIn, const double* imIn) {
    if (n < 2 || n > MaxLength()) return -1;
    const int level = LevelFor(n);
    const int N = 1 << level;
    double* r = re[0];
    double* i = im[0];
    for (int j = 0; j < n; ++j) {
        r[j] = reIn[j];
        i[j] = imIn ? imIn[j] : 0.0;
    }
    // The last sample is repeated once, then the signal runs backwards.
    for (int j = 0; n + j < N; ++j) {
        // n = 5 gives N = 8: samples 4, 3, 2 go to places 5, 6, 7. N stays below 2n, so the source
        // index cannot become negative.
        r[n + j] = r[n - 1 - j];
        i[n + j] = i[n - 1 - j];
    }
    return level;
}

int FFT01::TransformationReell(int n, const double* in, double* reOut, double* imOut) {
    const int level = Prepare(n, in, nullptr);
    if (level < 0) return -1;
    Transformation(level, re[0], im[0], re[maxLevel], im[maxLevel]);
    return LaengenAnpassung(1 << level, n, re[maxLevel], im[maxLevel], reOut, imOut);
}

int FFT01::TransformationKomplex(int n, const double* reIn, const double* imIn, double* reOut, double* imOut) {
    const int level = Prepare(n, reIn, imIn);
    if (level < 0) return -1;
    Transformation(level, re[0], im[0], re[maxLevel], im[maxLevel]);
    return LaengenAnpassung(1 << level, n, re[maxLevel], im[maxLevel], reOut, imOut);
}

int FFT01::LaengenAnpassung(int N, int n, const double* reIn, const double* imIn, double* reOut, double* imOut) {
    const int m = std::min(N, n);
    std::copy(reIn, reIn + m, reOut);
    std::copy(imIn, imIn + m, imOut);
    return 0;
}
