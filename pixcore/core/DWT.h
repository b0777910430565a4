#pragma once
// One-dimensional discrete wavelet transforms: DWT00 runs the multi-level
// decomposition and reconstruction; DWT01 (Daubechies four-tap, periodic
// border) and DWT02 (Haar) supply the single analysis and synthesis steps.
//
// An object made for L levels transforms up to 2^L values forward and, as
// the synthesis steps interleave through work buffer A of 2^(L - 1) values,
// up to 2^(L - 1) values back (a whole signal up to 2^L - 1 values, whose
// power-of-two part is at most that); longer inputs are refused (-1,
// nothing written). The work buffers make an object serve one thread at a
// time.
class DWT00 {
public:
    explicit DWT00(int L);  // L limited to 1 .. 20
    virtual ~DWT00();
    DWT00(const DWT00&) = delete;
    DWT00& operator=(const DWT00&) = delete;

    // Whole signal. A length that is not a power of two transforms its first
    // 2^floor(log2 length) values and passes the rest through unchanged;
    // below four values there is nothing to transform and the input is copied.
    virtual int Transformation(int length, const double* in, double* out);
    virtual int RueckTransformation(int length, const double* in, double* out);
    // 2^n values, n >= 2: out holds the two coarsest low-pass values, then
    // the high-pass values from the coarsest step to the finest. in and out
    // must not overlap.
    virtual int TransformationStufen(int n, const double* in, double* out);
    virtual int TransformationSchritt(int length, const double* in, double* low, double* high) = 0;
    // Inverse of TransformationStufen; n <= 1 writes nothing. out may be in.
    virtual int RueckTransformationStufen(int n, const double* in, double* out);
    virtual int RueckTransformationSchritt(int length, const double* low, const double* high, double* out) = 0;
    // out[2k] = low[k], out[2k + 1] = high[k].
    virtual int Verschraenkung(int half, const double* low, const double* high, double* out);

    int MaxLength() const { return 1 << L; }
    int MaxInverseLength() const { return (1 << L) - 1; }  // whole signals

    double* A;
    double* B;
    int L;
};

class DWT01 : public DWT00 {
public:
    explicit DWT01(int L);
    int TransformationSchritt(int length, const double* in, double* low, double* high) override;
    int RueckTransformationSchritt(int length, const double* low, const double* high, double* out) override;

    double h[4];
};

class DWT02 : public DWT00 {
public:
    explicit DWT02(int L);
    int TransformationSchritt(int length, const double* in, double* low, double* high) override;
    int RueckTransformationSchritt(int length, const double* low, const double* high, double* out) override;
};
