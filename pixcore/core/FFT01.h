#pragma once
// Recursive radix-2 discrete Fourier transform with the positive exponent
// and no normalisation: X[k] = sum_j x[j] e^(+2 pi i j k / N). Lengths that
// are not powers of two are extended to the next one by mirroring the end
// of the signal, and the first n values of the longer spectrum are returned.
//
// All tables and work buffers are allocated by the constructor (for 14
// levels two tables of 8192 and fifteen pairs of 16384 doubles), so a
// transform allocates nothing; the work buffers make an object serve one
// thread at a time.
class FFT01 {
public:
    enum { kLevelSlots = 16 };

    // maxLevel is limited to 1 .. 15 (sixteen work buffer slots).
    explicit FFT01(int maxLevel);
    virtual ~FFT01();
    FFT01(const FFT01&) = delete;
    FFT01& operator=(const FFT01&) = delete;

    // 2^level points, 1 <= level <= maxLevel. The outputs may be the work
    // buffers of level maxLevel. 0; -1 (nothing written) for another level.
    int Transformation(int level, const double* reIn, const double* imIn, double* reOut, double* imOut);
    // n real or complex samples, 2 <= n <= 2^maxLevel; 0, or -1 (nothing
    // written) for another n.
    int TransformationReell(int n, const double* in, double* reOut, double* imOut);
    int TransformationKomplex(int n, const double* reIn, const double* imIn, double* reOut, double* imOut);
    // First n values of an N-point result (all of them when N = n). 0.
    int LaengenAnpassung(int N, int n, const double* reIn, const double* imIn, double* reOut, double* imOut);

    int MaxLength() const { return 1 << maxLevel; }

    double* sine;
    double* cosine;
    double* re[kLevelSlots];
    double* im[kLevelSlots];
    int maxLevel;

private:
    int Prepare(int n, const double* reIn, const double* imIn);
};
