// The image operations of the image-algorithms interface that hand their
// arguments to the library's routines. Each runs through Guarded, so an int
// thrown by a filter, or an exhausted allocation, comes back as the result;
// otherwise the routine's own result is dropped and the operation returns 0.
#include "algorithms/BildAlgorithmenInterface1.h"

#include "core/AKastenFilter.h"
#include "core/BayerWeissAbgleich.h"
#include "core/BildAbtastung.h"
#include "core/BildDWT01.h"
#include "core/BildEinfuegen.h"
#include "core/BildFFT01.h"
#include "core/BildFunktionen.h"
#include "core/BildLuts.h"
#include "core/BildShading.h"
#include "core/FarbDifferenzen.h"
#include "core/GammaSRGBLuts.h"
#include "core/GaussFilter.h"
#include "core/Gradient.h"
#include "core/GrauwertArithmetik.h"
#include "core/GruenBild.h"
#include "core/HistogrammGrenzen.h"
#include "core/PixelClusterung.h"
#include "core/TonTabellen.h"
#include "core/VersatzDifferenzen.h"
#include "colour/FarbTon.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

// Runs `f` and drops its result: refusals show in the output images only.
// A thrown int is returned, an exhausted allocation as 2.
template <class F>
int Dropped(F f) {
    // Catches just these two exception kinds, and anything else passes through to the caller.
    // Whatever `f` returns is discarded, so a routine that returns 5 gives 0 here, while one that
    // throws 5 gives 5. The lambdas passed in capture by reference, which is sound because `f` has
    // finished before this function returns.
    try {
        f();
        return 0;
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        // A routine that throws the int 2 itself gives the same result, so a caller cannot tell
        // the two cases apart by the code alone.
        return 2;
    }
}

// Smooths the pixels of one Bayer phase in place: they are pulled out into a half-size plane,
// filtered into a second plane and written back to the mosaic. It returns nothing, so a refusal by
// one of the routines leaves no trace but an unchanged phase, while failed allocation is thrown.
// Callers therefore have to run it inside Guarded, which turns the exception into a result.
void BayerPhaseGauss(int phase, int n, CI2Matrix* bayer) {
    CI2Matrix half, smooth;
    // Integer division drops an odd last row or column: a mosaic of 7 rows and 5 columns gives
    // planes of 3 rows and 2 columns.
    const int rows = bayer->rows / 2, columns = bayer->columns / 2;
    if (half.Create(rows, columns) != 0 || smooth.Create(rows, columns) != 0) {
        // If the second Create fails, the first matrix already holds memory, and the releasing
        // struct below does not exist yet. Both are therefore cleared by hand before the throw.
        half.Clear();
        smooth.Clear();
        throw std::bad_alloc();
    }
    // Scope guard for the two temporary planes. It holds references, not copies, so its destructor
    // clears the very matrices used below, on the early returns, on the normal end and when the
    // filter throws. It has to be declared after the Create check and before the first early
    // return.
    struct Free {
        CI2Matrix& a;
        CI2Matrix& b;
        ~Free() {
            a.Clear();
            b.Clear();
        }
    } release{half, smooth};
    // The success codes differ: the extraction reports success with 0, the Gauss filter below with
    // 1. Testing both the same way would either skip the work or go on after a refusal.
    if (::ExtractFarbeAusBayermatrix(phase, bayer, &half) != 0) return;
    GaussFilter000 filter;
    // The filter writes to a separate plane, so the mosaic is not touched until the copy that
    // follows. Leaving here keeps the phase as it was.
    if (filter.GaussMittelung(n, &half, &smooth) != 1) return;
    ::CopyFarbeInBayermatrix(phase, &smooth, bayer);
}

} // namespace

// ---- copies and placed copies ----

int BildAlgorithmenInterface1::SchnelleBildCopy(CI2Matrix* in, CI2Matrix* out, int) {
    // The leading `::` is needed here and in the like-named calls below. Inside a member function
    // the plain name would find the member first and hide the library function. The unnamed last
    // int is accepted for the interface and has no effect.
    return Dropped([&] { return ::SchnelleBildCopy(in, out); });
}

// The position comes as a CPunkt here, whereas the UmPunkt operations below take it as a pointer
// to int. Both pointers go on unchecked and unconverted, so the two forms are not interchangeable.
int BildAlgorithmenInterface1::BildEinfuegen(CPunkt* at, CI2Matrix* in, CI2Matrix* out, int) {
    return Dropped([&] { return ::BildEinfuegen(at, in, out); });
}

int BildAlgorithmenInterface1::BildEinfuegenZentriert(CI2Matrix* in, CI2Matrix* out, int) {
    return Dropped([&] { return ::BildEinfuegenZentriert(in, out); });
}

int BildAlgorithmenInterface1::BildEinfuegenUmPunkt(int* point, CI2Matrix* in, CI2Matrix* out, int) {
    return Dropped([&] { return ::BildEinfuegenUmPunkt(point, in, out); });
}

// Overloaded on the image type: three-plane images bring three thresholds, t1 to t3, and a single
// matrix brings one. The library function is overloaded in the same way, so the types of `in` and
// `out` decide which routine runs.
int BildAlgorithmenInterface1::BildEinfuegenUeberSchwelle(CPunkt* at, C3I2Matrizen* in, C3I2Matrizen* out, int t1,
                                                         int t2, int t3, int) {
    return Dropped([&] { return ::BildEinfuegenUeberSchwelle(at, in, out, t1, t2, t3); });
}

int BildAlgorithmenInterface1::BildEinfuegenUeberSchwelle(CPunkt* at, CI2Matrix* in, CI2Matrix* out, int threshold,
                                                         int) {
    return Dropped([&] { return ::BildEinfuegenUeberSchwelle(at, in, out, threshold); });
}

int BildAlgorithmenInterface1::BildEinfuegenUeberSchwelleUmPunkt(int* point, C3I2Matrizen* in, C3I2Matrizen* out,
                                                                int t1, int t2, int t3, int) {
    return Dropped([&] { return ::BildEinfuegenUeberSchwelleUmPunkt(point, in, out, t1, t2, t3); });
}

int BildAlgorithmenInterface1::BildEinfuegenUeberSchwelleUmPunkt(int* point, CI2Matrix* in, CI2Matrix* out,
                                                                int threshold, int) {
    return Dropped([&] { return ::BildEinfuegenUeberSchwelleUmPunkt(point, in, out, threshold); });
}

// Both unnamed ints, the leading one and the trailing one, are ignored. The leading one still has
// to be passed, since it holds the place before the position.
int BildAlgorithmenInterface1::BildXOREinfuegen(int, CPunkt* at, CI2Matrix* in, CI2Matrix* out, int) {
    return Dropped([&] { return ::BildXOREinfuegen(at, in, out); });
}

int BildAlgorithmenInterface1::BildXOREinfuegenUmPunkt(int, int* point, CI2Matrix* in, CI2Matrix* out, int) {
    return Dropped([&] { return ::BildXOREinfuegenUmPunkt(point, in, out); });
}

// ---- grey-value arithmetic ----

int BildAlgorithmenInterface1::GrauwertShiftLinksBegrenzt(int shift, int max, CI2Matrix* m, int) {
    // The routine gets `m` as its one image, so source and result share it and a caller who needs
    // the old values has to copy them first. `shift` and `max` are both ints, so exchanging them
    // would compile without complaint.
    return Dropped([&] { return ::GrauwertShiftLinksBegrenzt(shift, max, m); });
}

int BildAlgorithmenInterface1::GrauwertShiftLinks(int shift, CI2Matrix* m, int) {
    return Dropped([&] { return ::GrauwertShiftLinks(shift, m); });
}

int BildAlgorithmenInterface1::GrauwertShiftRechts(int shift, CI2Matrix* m, int) {
    return Dropped([&] { return ::GrauwertShiftRechts(shift, m); });
}

int BildAlgorithmenInterface1::FarbGrauwertAdditionBegrenzt(int offset, int max, C3I2Matrizen* planes, int) {
    return Dropped([&] { return ::FarbGrauwertAdditionBegrenzt(offset, max, planes); });
}

// Unlike the neighbouring operations, this one hands its last argument on: `mode` reaches the
// library routine and can change the outcome. The call is also wrapped in Logged under the
// operation's name.
int BildAlgorithmenInterface1::GrauwertAddition(int value, C3I2Matrizen* planes, int mode) {
    return Logged("GrauwertAddition", [&] { return Dropped([&] { return ::GrauwertAddition(value, planes, mode); }); });
}

int BildAlgorithmenInterface1::GrauwertAdditionBegrenzt(int offset, int max, CI2Matrix* m, int) {
    return Dropped([&] { return ::GrauwertAdditionBegrenzt(offset, max, m); });
}

int BildAlgorithmenInterface1::GrauwertAdditionPositiv(int offset, CI2Matrix* m, int) {
    return Dropped([&] { return ::GrauwertAdditionPositiv(offset, m); });
}

int BildAlgorithmenInterface1::GrauwertMultiplikation(float factor, CI2Matrix* m, int) {
    return Dropped([&] { return ::GrauwertMultiplikation(factor, m); });
}

int BildAlgorithmenInterface1::GrauwertKomplement(int max, CI2Matrix* m, int) {
    return Dropped([&] { return ::GrauwertKomplement(max, m); });
}

// Takes a pointer to several numerators, where GrauwertKehrwert below takes one value for the
// whole matrix. The shift is a single value in both.
int BildAlgorithmenInterface1::BayerKehrwert(int* numerators, int shift, CI2Matrix* bayer, int) {
    return Dropped([&] { return ::BayerKehrwert(numerators, shift, bayer); });
}

int BildAlgorithmenInterface1::GrauwertKehrwert(int numerator, int shift, CI2Matrix* m, int) {
    return Dropped([&] { return ::GrauwertKehrwert(numerator, shift, m); });
}

// `in` comes before `inout` in all the two-image operations of this group. The types are equal, so
// a swapped call compiles and makes the routine treat the wrong image as its target.
int BildAlgorithmenInterface1::BildMischungMitEigengewicht(int max, CI2Matrix* in, CI2Matrix* inout, int) {
    return Dropped([&] { return ::BildMischungMitEigengewicht(max, in, inout); });
}

// The weight image is a third matrix and follows `inout`, so the target is the middle one of the
// three images, not the last.
int BildAlgorithmenInterface1::BildMischungMitGewichtsbild(int max, CI2Matrix* in, CI2Matrix* inout,
                                                          CI2Matrix* weight, int) {
    return Dropped([&] { return ::BildMischungMitGewichtsbild(max, in, inout, weight); });
}

int BildAlgorithmenInterface1::BildMischung(int a, int b, CI2Matrix* in, CI2Matrix* inout, int) {
    return Dropped([&] { return ::BildMischung(a, b, in, inout); });
}

int BildAlgorithmenInterface1::BildSummeOffset(int offset, CI2Matrix* in, CI2Matrix* inout, int) {
    return Dropped([&] { return ::BildSummeOffset(offset, in, inout); });
}

int BildAlgorithmenInterface1::BildDifferenzOffset(int offset, CI2Matrix* in, CI2Matrix* inout, int) {
    return Dropped([&] { return ::BildDifferenzOffset(offset, in, inout); });
}

int BildAlgorithmenInterface1::BildDifferenzPlusNull(CI2Matrix* in, CI2Matrix* inout, int) {
    return Dropped([&] { return ::BildDifferenzPlusNull(in, inout); });
}

int BildAlgorithmenInterface1::BildQuotientUmNiveau(int scale, int level, CI2Matrix* in, CI2Matrix* inout, int) {
    return Dropped([&] { return ::BildQuotientUmNiveau(scale, level, in, inout); });
}

int BildAlgorithmenInterface1::BildProduktNormiert(int divisor, CI2Matrix* in, CI2Matrix* inout, int) {
    return Dropped([&] { return ::BildProduktNormiert(divisor, in, inout); });
}

int BildAlgorithmenInterface1::BildProduktShift(int shift, CI2Matrix* in, CI2Matrix* inout, int) {
    return Dropped([&] { return ::BildProduktShift(shift, in, inout); });
}

// ---- Fourier filters ----

#define BAI_FOURIER(Name, In)                                                   \
    int BildAlgorithmenInterface1::Name(In* in, In* out, int) {                 \
        return Guarded([&] { return Dropped([&] { return Fourier().Name(in, out); }); }); \
    }

// Each line expands to one member that calls the BildFFT01 method of the same name on the object
// from Fourier(). The second argument chooses the data type, IVektor or CI2Matrix, for input and
// output alike. A new filter needs a method of exactly that name taking `in` and `out`. The
// members' trailing int is unused.
BAI_FOURIER(FourierBetragVektor, IVektor)
BAI_FOURIER(FourierBetrag, CI2Matrix)
BAI_FOURIER(FourierBetragVektorZentriert, IVektor)
BAI_FOURIER(FourierBetragZentriert, CI2Matrix)
BAI_FOURIER(FourierPhaseVektor, IVektor)
BAI_FOURIER(FourierPhase, CI2Matrix)
BAI_FOURIER(FourierPhaseVektorZentriert, IVektor)
BAI_FOURIER(FourierPhaseZentriert, CI2Matrix)
BAI_FOURIER(FourierRueckVektor, IVektor)
BAI_FOURIER(FourierRueck, CI2Matrix)
BAI_FOURIER(FourierLeistungZentriert, CI2Matrix)
BAI_FOURIER(FourierBetragZeilen, CI2Matrix)
BAI_FOURIER(FourierBetragZeilenGesamt, CI2Matrix)
BAI_FOURIER(FourierPhaseZeilen, CI2Matrix)
BAI_FOURIER(FourierPhaseZeilenGesamt, CI2Matrix)
BAI_FOURIER(FourierRueckZeilen, CI2Matrix)
BAI_FOURIER(FourierBetragVektorGesamt, IVektor)
BAI_FOURIER(FourierPhaseVektorGesamt, IVektor)
#undef BAI_FOURIER

int BildAlgorithmenInterface1::FourierFaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out, int) {
    return Guarded([&] { return Dropped([&] { return Fourier().FourierFaltung(in, kernel, out); }); });
}

// Differs from the convolution above in that stored settings may be applied to the filter before
// it runs.
int BildAlgorithmenInterface1::FourierEntfaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out, int) {
    return Guarded([&] {
        // Bound as a reference, so the parameters set next go to the very object that then does
        // the work, not to a copy. Both steps lie outside Dropped, and an exception from them is
        // left to Guarded.
        BildFFT01& f = Fourier();
        // The stored values are forwarded only when `set` is true; otherwise the filter runs with
        // the parameters it already has. The call has to precede FourierEntfaltung to have an
        // effect on this run.
        if (fourier1300.set) f.SetParameter(fourier1300.ints, fourier1300.doubles);
        return Dropped([&] { return f.FourierEntfaltung(in, kernel, out); });
    });
}

// ---- wavelet filters ----

#define BAI_WAVELET(Name)                                                         \
    int BildAlgorithmenInterface1::Name(CI2Matrix* in, CI2Matrix* out, int reserved) { \
        return Guarded([&] {                                                      \
            InitDWT(reserved);                                                    \
            return Dropped([&] { return wavelet->Name(in, out); });               \
        });                                                                       \
    }

// Here the last argument is used in spite of its name: `reserved` goes to InitDWT on every call,
// before `wavelet` is dereferenced. That order must stay. InitDWT runs outside Dropped, so what it
// throws is handled by Guarded, and the transform is then not started.
BAI_WAVELET(WaveletTransformation)
BAI_WAVELET(WaveletRueck)
BAI_WAVELET(WaveletZeilen)
BAI_WAVELET(WaveletZeilenGesamt)
BAI_WAVELET(WaveletRueckZeilen)
#undef BAI_WAVELET

// ---- colour differences and chromaticities ----

int BildAlgorithmenInterface1::FarbDifferenzenHalb(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c,
                                                  int max, int) {
    // The five region operations share one argument order: region, three matrices, then `max`. No
    // matrix is set apart as output, and the region pointer is handed on without a check, so
    // whatever the routine demands of it is the caller's duty.
    return Dropped([&] { return ::FarbDifferenzenHalb(region, a, b, c, max); });
}

int BildAlgorithmenInterface1::FarbDifferenzenInvers(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c,
                                                    int max, int) {
    return Dropped([&] { return ::FarbDifferenzenInvers(region, a, b, c, max); });
}

int BildAlgorithmenInterface1::FarbDifferenzenPaarweise(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c,
                                                       int max, int) {
    return Dropped([&] { return ::FarbDifferenzenPaarweise(region, a, b, c, max); });
}

int BildAlgorithmenInterface1::FarbAbweichungenVomMittel(CBereich* region, CI2Matrix* a, CI2Matrix* b,
                                                        CI2Matrix* c, int max, int) {
    return Dropped([&] { return ::FarbAbweichungenVomMittel(region, a, b, c, max); });
}

int BildAlgorithmenInterface1::FarbAbweichungsBetraege(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c,
                                                      int max, int) {
    return Dropped([&] { return ::FarbAbweichungsBetraege(region, a, b, c, max); });
}

// The three planes are the only images passed, so the routine has no separate target to write to.
// The inverse below takes the same arguments in the same order, including `scale`.
int BildAlgorithmenInterface1::Farb_Ton1(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale, int) {
    return Dropped([&] { return ::Farb_Ton1(red, green, blue, scale); });
}

int BildAlgorithmenInterface1::Farb_Ton1Invers(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale, int) {
    return Dropped([&] { return ::Farb_Ton1Invers(red, green, blue, scale); });
}

// ---- gradients and shifted differences ----

#define BAI_GRADIENT(Name)                                                   \
    int BildAlgorithmenInterface1::Name(CI2Matrix* in, CI2Matrix* out, int) { \
        return Dropped([&] { return ::Name(in, out); });                     \
    }

// Each line yields a member that forwards to the global function of the same name. No state of the
// interface object is read, so Dropped alone is enough and neither Guarded nor a filter object is
// involved.
BAI_GRADIENT(GradientenBetrag1)
BAI_GRADIENT(GradientenBetrag2)
BAI_GRADIENT(DiagonalGradientenBetrag1)
BAI_GRADIENT(ZeilenGradientenBetrag1)
BAI_GRADIENT(ZeilenGradientenBetrag2)
BAI_GRADIENT(SpaltenGradientenBetrag1)
BAI_GRADIENT(SpaltenGradientenBetrag2)
#undef BAI_GRADIENT

int BildAlgorithmenInterface1::ZeilenVersatzDifferenz(int offset, int shift, CI2Matrix* in, CI2Matrix* out, int) {
    // In this operation and the three after it, `offset` comes before `shift`. Both are ints, so
    // the compiler will not notice an exchange.
    return Dropped([&] { return ::ZeilenVersatzDifferenz(offset, shift, in, out); });
}

int BildAlgorithmenInterface1::SpaltenVersatzDifferenz(int offset, int shift, CI2Matrix* in, CI2Matrix* out, int) {
    return Dropped([&] { return ::SpaltenVersatzDifferenz(offset, shift, in, out); });
}

int BildAlgorithmenInterface1::ZeilenVersatzDifferenzZumMittel(int offset, int shift, CI2Matrix* in,
                                                              CI2Matrix* out, int) {
    return Dropped([&] { return ::ZeilenVersatzDifferenzZumMittel(offset, shift, in, out); });
}

int BildAlgorithmenInterface1::SpaltenVersatzDifferenzZumMittel(int offset, int shift, CI2Matrix* in,
                                                               CI2Matrix* out, int) {
    return Dropped([&] { return ::SpaltenVersatzDifferenzZumMittel(offset, shift, in, out); });
}

// ---- resampling ----

int BildAlgorithmenInterface1::BildUnterAbtastung(int step, int firstRow, int firstColumn, CI2Matrix* in,
                                                 CI2Matrix* out, int) {
    // The starting row comes before the starting column, and `step` before both. All three are
    // plain ints that go on as given, with no range check at this level.
    return Dropped([&] { return ::BildUnterAbtastung(step, firstRow, firstColumn, in, out); });
}

// Reads one mosaic and has three target planes, which the caller supplies in the order red, green,
// blue.
int BildAlgorithmenInterface1::BayerUnterAbtastung(int step, int phase, CI2Matrix* bayer, CI2Matrix* red,
                                                  CI2Matrix* green, CI2Matrix* blue, int) {
    return Dropped([&] { return ::BayerUnterAbtastung(step, phase, bayer, red, green, blue); });
}

int BildAlgorithmenInterface1::BildVergroesserung(int factor, CI2Matrix* in, CI2Matrix* out, int) {
    return Dropped([&] { return ::BildVergroesserung(factor, in, out); });
}

// Has no factor to choose, unlike BildVergroesserung, and calls a routine of its own instead of
// passing a fixed factor to the general one.
int BildAlgorithmenInterface1::BildVergroesserung2(CI2Matrix* in, CI2Matrix* out, int) {
    return Dropped([&] { return ::BildVergroesserung2(in, out); });
}

// ---- tone transfer ----

int BildAlgorithmenInterface1::SRGBTransformation(int count, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                                 int variant) {
    return Guarded([&] {
        return Dropped([&] {
            // Only the value 1 selects the first routine. Every other value, 0 and negative
            // numbers included, selects the second, so an unknown variant is not refused. Both
            // branches take the same arguments.
            return variant == 1 ? SRGBLutAnwenden(count, red, green, blue) : SRGBLutAnwenden2(count, red, green, blue);
        });
    });
}

int BildAlgorithmenInterface1::SRGBInversTransformation(int count, CI2Matrix* red, CI2Matrix* green,
                                                       CI2Matrix* blue, int variant) {
    return Guarded([&] {
        return Dropped([&] {
            // The variant is chosen by the same rule as in SRGBTransformation, so passing the same
            // number to both operations picks the matching pair of routines.
            return variant == 1 ? SRGBInversLutAnwenden(count, red, green, blue)
                                : SRGBInversLutAnwenden2(count, red, green, blue);
        });
    });
}

int BildAlgorithmenInterface1::GammaTransformation(double gamma, int count, CI2Matrix* red, CI2Matrix* green,
                                                  CI2Matrix* blue, int) {
    return Guarded([&] { return Dropped([&] { return GammaLutAnwenden(gamma, count, red, green, blue); }); });
}

int BildAlgorithmenInterface1::GammaInversTransformation(double gamma, int count, CI2Matrix* red, CI2Matrix* green,
                                                        CI2Matrix* blue, int) {
    return Guarded([&] { return Dropped([&] { return GammaInversLutAnwenden(gamma, count, red, green, blue); }); });
}

// The library routine wants the matrix first, while the interface puts it last. `count` and `bits`
// keep their relative order; as both are ints, a swap would go unnoticed. The two operations below
// reorder their arguments in the same way.
int BildAlgorithmenInterface1::WurzelTransformation(int count, int bits, CI2Matrix* m, int) {
    return Guarded([&] { return Dropped([&] { return ::WurzelTransformation(m, count, bits); }); });
}

int BildAlgorithmenInterface1::QuadratTransformation(int count, int bits, CI2Matrix* m, int) {
    return Guarded([&] { return Dropped([&] { return ::QuadratTransformation(m, count, bits); }); });
}

int BildAlgorithmenInterface1::WurzelQuadratTransformation(int count, int bits, CI2Matrix* m, int) {
    return Guarded([&] { return Dropped([&] { return ::WurzelQuadratTransformation(m, count, bits); }); });
}

// ---- smoothing ----

int BildAlgorithmenInterface1::BayerGaussMittelung(int n, CI2Matrix* bayer, int) {
    return Guarded([&] {
        // The four phases are handled one after another on the same mosaic. A phase whose routine
        // refuses is left as it was and the loop goes on. An exception ends the loop, and phases
        // already written back stay smoothed: if phase 2 throws, 0 and 1 are done while 3 is
        // untouched.
        for (int phase = 0; phase < 4; ++phase) BayerPhaseGauss(phase, n, bayer);
        return 0;
    });
}

// Treats a single phase, numbered as in the loop above from 0 to 3, and leaves the other three out
// of the work. A refusal inside the helper still gives 0; an exhausted allocation is reported
// through Guarded.
int BildAlgorithmenInterface1::BayerFarbeGaussMittelung(int phase, int n, CI2Matrix* bayer, int) {
    return Guarded([&] {
        BayerPhaseGauss(phase, n, bayer);
        return 0;
    });
}

int BildAlgorithmenInterface1::GaussMittelung(int n, CI2Matrix* in, CI2Matrix* out, int) {
    return Guarded([&] {
        // The filter lives for this one call, so no setting carries over to the next. It is
        // constructed outside Dropped but inside Guarded, so an exception from the constructor
        // also becomes a result.
        GaussFilter000 filter;
        return Dropped([&] { return filter.GaussMittelung(n, in, out); });
    });
}

int BildAlgorithmenInterface1::KastenMittelung(int radius, CI2Matrix* in, CI2Matrix* out, int) {
    return Guarded([&] {
        AKastenFilter000 filter;
        return Dropped([&] { return filter.KastenMittelung(radius, in, out); });
    });
}

// The phase moves from first place in the interface to last place in the library call.
// GaussSchaerfungsFilter below does the same with `max`.
int BildAlgorithmenInterface1::SchachbrettFilter(int phase, CI2Matrix* bayer, CI2Matrix* green, int) {
    return Logged("SchachbrettFilter", [&] { return Dropped([&] { return ::SchachbrettFilter(bayer, green, phase); }); });
}

int BildAlgorithmenInterface1::GaussSchaerfungsFilter(int max, CI2Matrix* in, CI2Matrix* out, int) {
    return Logged("GaussSchaerfungsFilter",
                  [&] { return Dropped([&] { return ::GaussSchaerfungsFilter(in, out, max); }); });
}

// ---- point operations and clustering ----

int BildAlgorithmenInterface1::Digitalisierung(int threshold, int below, int above, CI2Matrix* m, int) {
    return Dropped([&] { return ::Digitalisierung(threshold, below, above, m); });
}

// The two limits come first, then the three values in the order low, middle, high. All five are
// ints passed straight through, so their order is the only thing that tells them apart.
int BildAlgorithmenInterface1::Segmentierung0(int low, int high, int vLow, int vMid, int vHigh, CI2Matrix* m, int) {
    return Dropped([&] { return ::Segmentierung0(low, high, vLow, vMid, vHigh, m); });
}

int BildAlgorithmenInterface1::PixelClusterung(int threshold, CI2Matrix* in, CI2Matrix* labels, int) {
    return Guarded([&] {
        // The clustering object is built anew with 1000 for every call, so a label count set for
        // one run does not linger in the next.
        PixelClusterung000 clustering(1000);
        // A stored value replaces the default only if it is greater than 1: with 256,
        // SetLabelAnzahl(256) is called, while 1, 0 or a negative number leaves the constructor's
        // 1000 in force. It has to happen before Clusterung starts.
        if (clustering1200.ints[0] > 1) clustering.SetLabelAnzahl(clustering1200.ints[0]);
        return Dropped([&] { return clustering.Clusterung(threshold, in, labels); });
    });
}

// ---- look-up tables ----

int BildAlgorithmenInterface1::LookUpTransformation2(int count, unsigned short* lut, C3I2Matrizen* planes, int) {
    // The library routine takes bare dimensions and plane pointers, so the image is unpacked here.
    // `planes` is dereferenced without a check and must not be null. One pair of rows and columns
    // serves all three planes, which therefore have to be of equal size.
    return Logged("LookUpTransformation2", [&] {
        return Dropped([&] {
            return LookUpTransformationRGB(planes->rows, planes->columns, planes->plane1, planes->plane2,
                                           planes->plane3, count, lut);
        });
    });
}

int BildAlgorithmenInterface1::LookUpTransformation2(int count, short* lut, CI2Matrix* m, int) {
    return Logged("LookUpTransformation2", [&] {
        return Dropped([&] {
            // The table arrives as signed short but is read as unsigned, without converting or
            // copying it: an entry of -1 counts as 65535. `m` must not be null, since its fields
            // are read here.
            return LookUpTransformationEbene(m->rows, m->columns, m->data, count,
                                             reinterpret_cast<const uint16_t*>(lut));
        });
    });
}

int BildAlgorithmenInterface1::InverseLookUpTransformation2(int count, unsigned short* lut, C3I2Matrizen* planes,
                                                           int reserved) {
    return Guarded([&] {
        // A count outside 0 to 65535 ends the operation with 0 and the image unchanged. The test
        // has to precede the allocation, because a negative count converted to size_t would ask
        // for an enormous table.
        if (count < 0 || count > 65535) return 0;
        // `count` is the highest index, not the number of entries: 255 gives 256 entries and 65535
        // gives 65536, one for each unsigned short value. The vector starts out as zeros, so an
        // entry the inversion does not write stays 0.
        std::vector<unsigned short> inverse(size_t(count) + 1);
        ::CreateInverseLut(count, lut, inverse.data());
        // Calls the three-plane member above, not a library function, so its result code is passed
        // on. The table's storage belongs to the local vector and is released on return, after the
        // look-up is finished. The caller's own `lut` is not what gets applied.
        return LookUpTransformation2(count, inverse.data(), planes, reserved);
    });
}

int BildAlgorithmenInterface1::InverseLookUpTransformation2(int count, unsigned short* lut, CI2Matrix* m,
                                                           int reserved) {
    return Guarded([&] {
        if (count < 0 || count > 65535) return 0;
        std::vector<unsigned short> inverse(size_t(count) + 1);
        ::CreateInverseLut(count, lut, inverse.data());
        // The cast only fits the table to the matrix overload's signature, and that overload casts
        // it back to unsigned. The bits stay the same: 40000 travels as -25536 and is read as
        // 40000 again.
        return LookUpTransformation2(count, reinterpret_cast<short*>(inverse.data()), m, reserved);
    });
}

// Builds the table with the generator chosen by the stored settings: `ints[0]` is the selector and
// `doubles` holds the parameters of all generators side by side. Gauss takes elements 0 and 1 as
// height and sigma, the power table element 2, and both Bezier variants elements 3 to 7. The
// closing 0 in the calls fills the members' unused last parameter. The chosen member's result is
// returned as it is.
int BildAlgorithmenInterface1::CreateLut(int count, unsigned short* lut) {
    const double* d = lut1400.doubles;
    // Copied into a local array because the Bezier members take a pointer to non-const double,
    // while `d` points to const. The stored settings thus cannot be altered through that pointer.
    double bezier[5] = {d[3], d[4], d[5], d[6], d[7]};
    switch (lut1400.ints[0]) {
    case 0: return CreateLinearLut(count, lut, 0);
    case 1: return CreateGaussLut(count, lut, d[0], d[1], 0);
    case 2: return CreatePotenzLut(count, d[2], lut, 0);
    case 3: return CreateExpLut(count, lut, 0);
    case 4: return CreateLogLut(count, lut, 0);
    case 5: return CreateBezierLut(count, bezier, lut, 0);
    case 6: return CreateBezierLut2(count, bezier, lut, 0);
    case 7: return CreateSRGBLut(count, lut, 0);
    default: return 0;  // no generator: the table stays as it was
    }
}

int BildAlgorithmenInterface1::CreateLinearLut(int count, unsigned short* lut, int) {
    return Dropped([&] { return LinearLutErzeugen(count, lut); });
}

int BildAlgorithmenInterface1::CreateGaussLut(int count, unsigned short* lut, double height, double sigma, int) {
    return Dropped([&] { return GaussLutErzeugen(count, lut, height, sigma); });
}

// The power changes place: second in the interface, last in the library call. `count` and the
// table keep their order.
int BildAlgorithmenInterface1::CreatePotenzLut(int count, double power, unsigned short* lut, int) {
    return Dropped([&] { return PotenzLutErzeugen(count, lut, power); });
}

int BildAlgorithmenInterface1::CreateExpLut(int count, unsigned short* lut, int) {
    return Dropped([&] { return ExpLutErzeugen(count, lut); });
}

int BildAlgorithmenInterface1::CreateLogLut(int count, unsigned short* lut, int) {
    return Dropped([&] { return LogLutErzeugen(count, lut); });
}

// Gives callers direct access to the inversion that InverseLookUpTransformation2 performs
// internally. There is no check of `count` here, and both tables are the caller's, so `inverse`
// must already have room for the entries written.
int BildAlgorithmenInterface1::CreateInverseLut(int count, unsigned short* lut, unsigned short* inverse, int) {
    return Guarded([&] { return Dropped([&] { return ::CreateInverseLut(count, lut, inverse); }); });
}

int BildAlgorithmenInterface1::CreateBezierLut(int count, double* params, unsigned short* lut, int) {
    return Guarded([&] { return Dropped([&] { return ::CreateBezierLut(count, params, lut); }); });
}

int BildAlgorithmenInterface1::CreateBezierLut2(int count, double* params, unsigned short* lut, int) {
    return Guarded([&] { return Dropped([&] { return ::CreateBezierLut2(count, params, lut); }); });
}

int BildAlgorithmenInterface1::CreateSRGBLut(int count, unsigned short* lut, int) {
    return Dropped([&] { return SRGBLutErzeugen(count, lut); });
}

// ---- white balance, shading, histogram limits ----

int BildAlgorithmenInterface1::WeissAbgleichRGB(int max, double* whites, int level, CI2Matrix* first,
                                               CI2Matrix* second, CI2Matrix* third, int) {
    // The arguments are regrouped for the library: the three planes go first, then `max`, `whites`
    // and `level`.
    return Dropped([&] { return ::WeissAbgleichRGB(first, second, third, max, whites, level); });
}

int BildAlgorithmenInterface1::WeissAbgleich(int max, double* whites, int type, int level, CI2Matrix* bayer,
                                            int mode) {
    return Logged("WeissAbgleich", [&] {
        return Dropped([&] {
            // `mode` is evaluated here: 1 selects the Fix routine, and any other value the general
            // one. Both get the same arguments with the mosaic moved to the front, so the choice
            // alters the method and nothing else.
            return mode == 1 ? WeissAbgleichBayermatrixFix(bayer, max, whites, type, level)
                             : WeissAbgleichBayermatrix(bayer, max, whites, type, level);
        });
    });
}

int BildAlgorithmenInterface1::BlackShading(int max, int offset, CI2Matrix* image, CI2Matrix* black, int) {
    return Dropped([&] { return ::BlackShading(max, offset, image, black); });
}

int BildAlgorithmenInterface1::WhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* gain, int) {
    return Dropped([&] { return ::WhiteShading(max, level, shift, image, gain); });
}

// Takes both correction images in one call, black before gain. They have the same type, so the
// order has to be kept. Its `level` and `shift` correspond to those of WhiteShading; there is no
// `offset` as in BlackShading.
int BildAlgorithmenInterface1::BlackWhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* black,
                                                CI2Matrix* gain, int) {
    return Dropped([&] { return ::BlackWhiteShading(max, level, shift, image, black, gain); });
}

// `limit` is a reference captured by reference, so the routine writes straight into the caller's
// variable. As a refusal also gives 0, the return value does not prove that a limit was found; a
// caller can preset the variable to recognise that case.
int BildAlgorithmenInterface1::HistogrammGrenze(int count, double percent, CI2Matrix* m, int& limit, int) {
    return Guarded([&] { return Dropped([&] { return ::HistogrammGrenze(count, percent, m, limit); }); });
}

// Delivers its limits through a pointer, not a reference, into an array the caller provides and
// owns. Its size is not checked here.
int BildAlgorithmenInterface1::BayerHistogrammGrenzen(int count, double percent, CI2Matrix* bayer, int* limits,
                                                     int) {
    return Guarded([&] { return Dropped([&] { return ::BayerHistogrammGrenzen(count, percent, bayer, limits); }); });
}
