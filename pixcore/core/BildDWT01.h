#pragma once
// Discrete wavelet transforms of image rows or whole images shown as 16-bit
// images, and reconstructions from them. The image-algorithms interface
// owns one object and runs every wavelet operation through it. A
// coefficient rule turns the signed coefficients into non-negative values
// for display; the result is scaled so that its largest value maps to 16383
// (transforms) or to itself (reconstructions).
//
// Results: 0; -1 (nothing written) when in and out differ in size, a row or
// column is longer than the transform object takes (16384 forward, 16383
// for the reconstructions, whose steps interleave through a half-length
// work buffer), or a two-dimensional operation gets a non-square image; -2
// when the largest value to be scaled is 0 (that array is not written).
// Allocation failure raises std::bad_alloc.
class CI2Matrix;
class DWT00;

class BildDWT01 {
public:
    typedef void (*KoeffizientenRegel)(int n, double* values);

    BildDWT01();
    virtual ~BildDWT01();
    BildDWT01(const BildDWT01&) = delete;
    BildDWT01& operator=(const BildDWT01&) = delete;

    // Group 1000 (IDBA_WAVELET_PRM): ints[0] transform kind (1 Haar, else
    // Daubechies and stored as 0), ints[1] coefficient rule (1 negatives
    // become 0, 2 negatives become their absolute value and the others 0,
    // else the absolute value and stored as 0). A changed kind replaces the
    // transform object. 0.
    int SetParameter(const int* ints);

    int WaveletZeilen(CI2Matrix* in, CI2Matrix* out);
    int WaveletZeilenGesamt(CI2Matrix* in, CI2Matrix* out);
    int WaveletRueckZeilen(CI2Matrix* in, CI2Matrix* out);
    int WaveletTransformation(CI2Matrix* in, CI2Matrix* out);
    int WaveletRueck(CI2Matrix* in, CI2Matrix* out);

    int transformKind;
    int coefficientRule;
    DWT00* transform;  // owned
    KoeffizientenRegel rule;
};
