/*
 * Splits a signal step by step into low-pass and high-pass halves and joins them again. The base
 * class owns the level loops and the two work buffers, while the derived classes supply the single
 * split and join. Forward, the low half of a step feeds the next one through A and B in turn, and
 * the high halves go straight to out. Backward, out itself carries the growing low half, and A
 * holds the interleaved input of the current step.
 */
#include "core/DWT.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

int FloorLog2(int n) {
    int b = 0;
    while ((2 << b) <= n && b < 30) ++b;
    return b;
}

// The Haar factor as the transform has always used it (not the exact
// 1 / sqrt(2), which ends in ...475).
constexpr double kHaar = 0.707106781186547;

} // namespace

DWT00::DWT00(int levels) : A(nullptr), B(nullptr), L(std::clamp(levels, 1, 20)) {
    // Held by a unique_ptr until B exists: the destructor does not run when a constructor throws,
    // so a failed second allocation would otherwise leak the first.
    std::unique_ptr<double[]> a(new double[size_t(1) << (L - 1)]());
    B = new double[size_t(1) << (L - 1)]();
    A = a.release();
}

DWT00::~DWT00() {
    delete[] A;
    delete[] B;
}

int DWT00::Transformation(int length, const double* in, double* out) {
    if (length > MaxLength()) return -1;
    if (length < 4) {
        std::copy(in, in + std::max(length, 0), out);
        return 0;
    }
    const int b = FloorLog2(length);
    TransformationStufen(b, in, out);
    std::copy(in + (1 << b), in + length, out + (1 << b));
    return 0;
}

int DWT00::RueckTransformation(int length, const double* in, double* out) {
    if (length < 4) {
        std::copy(in, in + std::max(length, 0), out);
        return 0;
    }
    const int b = FloorLog2(length);
    if (b > L - 1) return -1;
    RueckTransformationStufen(b, in, out);
    std::copy(in + (1 << b), in + length, out + (1 << b));
    return 0;
}

int DWT00::TransformationStufen(int n, const double* in, double* out) {
    if (n < 2 || n > L) return -1;
    int a = 1 << n;
    const double* input = in;
    double* work = A;
    // For n = 3 the first step reads in, puts its low half into A and its high half into
    // out[4..7]; the last step reads A and fills out[0..3]. Swapping the buffers keeps a step from
    // overwriting its own input.
    while (a > 4) {
        TransformationSchritt(a, input, work, out + a / 2);
        input = work;
        work = work == A ? B : A;
        a /= 2;
    }
    TransformationSchritt(4, input, out, out + 2);
    return 0;
}

int DWT00::RueckTransformationStufen(int n, const double* in, double* out) {
    if (n <= 1) return 0;
    if (n > L - 1) return -1;
    // The first step reads in[0..1] as its low half; copying them first lets
    // every step read its low half from out.
    const double l0 = in[0], l1 = in[1];
    out[0] = l0;
    out[1] = l1;
    int a = 2;
    for (int k = 0; k < n - 1; ++k) {
        // In place this works because a step writes only out[0 .. 2a - 1], so the high halves of
        // the later steps, from 2a on, are still intact.
        RueckTransformationSchritt(2 * a, out, in + a, out);
        a *= 2;
    }
    return 0;
}

int DWT00::Verschraenkung(int half, const double* low, const double* high, double* out) {
    for (int k = 0; k < half; ++k) {
        out[2 * k] = low[k];
        out[2 * k + 1] = high[k];
    }
    return 0;
}

DWT01::DWT01(int levels) : DWT00(levels) {
    const double s = 4.0 * std::sqrt(2.0), r3 = std::sqrt(3.0);
    h[0] = (1.0 + r3) / s;
    h[1] = (3.0 + r3) / s;
    h[2] = (3.0 - r3) / s;
    h[3] = (1.0 - r3) / s;
}

int DWT01::TransformationSchritt(int N, const double* x, double* low, double* high) {
    for (int k = 0; k < N / 2; ++k) {
        // The window wraps at the end: for N = 4 and k = 1 it takes x[2], x[3], x[0], x[1].
        const double a = x[2 * k], b = x[2 * k + 1], c = x[(2 * k + 2) % N], d = x[(2 * k + 3) % N];
        low[k] = h[0] * a + h[1] * b + h[2] * c + h[3] * d;
        high[k] = h[3] * a - h[2] * b + h[1] * c - h[0] * d;
    }
    return 0;
}

int DWT01::RueckTransformationSchritt(int N, const double* low, const double* high, double* out) {
    const int K = N / 2;
    // Interleaved into A first: low may be out itself.
    Verschraenkung(K, low, high, A);
    for (int k = 0; k < K; ++k) {
        const int k1 = (k + 1) % K;
        const double l0 = A[2 * k], h0 = A[2 * k + 1], l1 = A[2 * k1], h1 = A[2 * k1 + 1];
        // Samples 2k + 2 and 2k + 3 lie in the windows of both k and k + 1, so both coefficient
        // pairs contribute; the last k wraps round and writes out[0] and out[1].
        out[(2 * k + 2) % N] = h[2] * l0 + h[1] * h0 + h[0] * l1 + h[3] * h1;
        out[(2 * k + 3) % N] = h[3] * l0 - h[0] * h0 + h[1] * l1 - h[2] * h1;
    }
    return 0;
}

DWT02::DWT02(int levels) : DWT00(levels) {}

int DWT02::TransformationSchritt(int N, const double* x, double* low, double* high) {
    for (int k = 0; k < N / 2; ++k) {
        const double a = x[2 * k], b = x[2 * k + 1];
        low[k] = (a + b) * kHaar;
        high[k] = (a - b) * kHaar;
    }
    return 0;
}

int DWT02::RueckTransformationSchritt(int N, const double* low, const double* high, double* out) {
    const int K = N / 2;
    Verschraenkung(K, low, high, A);
    for (int k = 0; k < K; ++k) {
        const double l = A[2 * k], d = A[2 * k + 1];
        out[2 * k] = (l + d) * kHaar;
        out[2 * k + 1] = (l - d) * kHaar;
    }
    return 0;
}
