#pragma once
// Fourier spectra of vectors, image rows and whole images as 16-bit images
// (magnitude or phase, centred or not), reconstructions from the spectrum,
// and convolution and Wiener-type deconvolution with a kernel image. The
// image-algorithms interface owns one object and runs every Fourier
// operation through it.
//
// Results are scaled so that the largest value maps to 16383 (spectra) or
// to itself (reconstructions). Every operation allocates its double work
// arrays per call.
//
// Results: 0; -1 (nothing written) when the sizes do not fit: in, out and
// kernel of one size, vectors and rows of 2 .. 16384 values (the transform
// object's length), square images for the two-dimensional operations, and a
// kernel whose pixel sum is not 0; -2 when every value to be scaled is the
// same (that array is not written). Allocation failure raises std::bad_alloc.
#include "core/FFT01.h"

class CI2Matrix;
class IVektor;

class BildFFT01 {
public:
    BildFFT01();
    virtual ~BildFFT01();
    BildFFT01(const BildFFT01&) = delete;
    BildFFT01& operator=(const BildFFT01&) = delete;

    // Group 1300 (IDBA_FOURIER_PRM): smoothing = ints[0] != 0, output mode =
    // ints[1], spare factor = doubles[0], regularisation = doubles[1]. 0.
    int SetParameter(const int* ints, const double* doubles);

    int FourierBetragVektor(IVektor* in, IVektor* out);
    int FourierBetragVektorGesamt(IVektor* in, IVektor* out);
    int FourierBetragVektorZentriert(IVektor* in, IVektor* out);
    int FourierPhaseVektor(IVektor* in, IVektor* out);
    int FourierPhaseVektorGesamt(IVektor* in, IVektor* out);
    int FourierPhaseVektorZentriert(IVektor* in, IVektor* out);
    int FourierRueckVektor(IVektor* in, IVektor* out);

    int FourierBetragZeilen(CI2Matrix* in, CI2Matrix* out);
    int FourierBetragZeilenGesamt(CI2Matrix* in, CI2Matrix* out);
    int FourierPhaseZeilen(CI2Matrix* in, CI2Matrix* out);
    int FourierPhaseZeilenGesamt(CI2Matrix* in, CI2Matrix* out);
    int FourierRueckZeilen(CI2Matrix* in, CI2Matrix* out);

    int FourierBetrag(CI2Matrix* in, CI2Matrix* out);
    int FourierBetragZentriert(CI2Matrix* in, CI2Matrix* out);
    int FourierLeistungZentriert(CI2Matrix* in, CI2Matrix* out);
    int FourierPhase(CI2Matrix* in, CI2Matrix* out);
    int FourierPhaseZentriert(CI2Matrix* in, CI2Matrix* out);
    int FourierRueck(CI2Matrix* in, CI2Matrix* out);
    int FourierFaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out);
    // Output mode 0 magnitude, 1 phase, other the real part.
    int FourierEntfaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out);

    FFT01 transform;
    bool smoothing;
    double spareFactor;  // stored, read by nothing
    double regularisation;
    int outputMode;

private:
    int Vector(IVektor* in, IVektor* out, bool phase, bool centred);
    int Rows(CI2Matrix* in, CI2Matrix* out, bool phase, bool whole);
    int Image(CI2Matrix* in, CI2Matrix* out, bool phase, bool centred);
};
