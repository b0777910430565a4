/*
 * Smooths three colour planes, a single plane or a Bayer mosaic by repeating a kernel pass a
 * chosen number of times. The public run methods wrap one pass in a lambda and hand it to a shared
 * template, which checks the sizes, starts the run, lets Durchgaenge alternate the passes between
 * two planes and calls ParameterExit. In the 000 family the lambda calls the overridable
 * Glaettung, so a derived class swaps the kernel alone, while RauschfilterLM200 binds its kernel
 * directly. Ints thrown inside a run come back as its return code.
 */
#include "filters/RauschfilterKrmGlt.h"

#include "filters/KrmGltFilter.h"

#include "pixcore/Ablauf.h"
#include "core/BildFunktionen.h"
#include "core/FarbDifferenzen.h"
#include "core/Numerik.h"

#include <climits>
#include <cstdint>

namespace {

// The run frame and the three runs, shared by RauschfilterKrmGlt000 and its
// derived classes and by RauschfilterLM200, which have the same fields.
// `pass(area, in, out)` is one kernel pass (area null: whole plane).

// n passes alternating a -> b -> a ..., the result always in b.
template <class F, class Pass>
void Durchgaenge(F& f, Pass pass, int n, CI2Matrix* a, CI2Matrix* b, const char* label,
                 const char* copyLabel) {
    // A pair of passes ends back in a, so a is overwritten as soon as n is 2 or more. With n = 5
    // the loop runs twice and the odd pass below brings the result to b; with n = 4 the result
    // stands in a and has to be copied.
    for (int i = 0; i < n / 2; ++i) {
        pass(a, b);
        f.UpdateUeberwachung(label, 0, 0);
        pass(b, a);
        f.UpdateUeberwachung(label, 0, 0);
    }
    // A count of zero or below skips the loop and lands in the copy branch, so b then holds the
    // unsmoothed input.
    if (n > 0 && n % 2 == 1) {
        pass(a, b);
        f.UpdateUeberwachung(label, 0, 0);
    } else {
        SchnelleBildCopy(a, b);
        f.UpdateUeberwachung(copyLabel, 0, 0);
    }
}

template <class F, class Pass>
int SechsEbenen(F& f, Pass regionPass, CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                CI2Matrix* gOut, CI2Matrix* bOut) {
    // Planes of another size would be read and written past their ends.
    if (!filterrahmen::Ebenen(f, rIn, gIn, bIn, rOut, gOut, bOut)) return 8;
    return filterrahmen::Fehlercode([&] {
        f.Filterbeginn();
        const int m = f.maxGrey;
        // The differences have to be formed before green is smoothed, because two or more green
        // passes overwrite gIn. The sums at the end add the smoothed gOut instead.
        FarbDifferenzen(&f.region, rIn, gIn, bIn, m);
        f.UpdateUeberwachung("FarbDifferenzenPur", m, 0);
        Durchgaenge(f, regionPass, f.greenPasses, gIn, gOut, "KrmGltFilter_Gruen", "SchnelleBildCopy");
        Durchgaenge(f, regionPass, f.redPasses, rIn, rOut, "KrmGltFilter_Rot", "SchnelleBildCopy_Rot");
        Durchgaenge(f, regionPass, f.bluePasses, bIn, bOut, "KrmGltFilter_Blau", "SchnelleBildCopy_Blau");
        FarbSummenMitGrenze(&f.region, rOut, gOut, bOut, m);
        f.UpdateUeberwachung("FarbSummenPurMitGrenze", m, 0);
        // This run does not create the work planes, so a throw that skips this call leaves none of
        // them filled.
        f.ParameterExit();
    });
}

template <class F, class Pass>
int EineEbene(F& f, Pass wholePass, CI2Matrix* in, CI2Matrix* out) {
    if (!filterrahmen::GleichGross(in, out)) return 8;
    f.redIn = in;
    f.redOut = out;
    const int rc = filterrahmen::Fehlercode([&] {
        f.Filterbeginn();
        Durchgaenge(f, wholePass, f.redPasses, in, out, "KrmGltFilter_Rot", "SchnelleBildCopy_Rot");
    });
    // Stands outside the guarded part so that it also runs after a stage has thrown.
    f.ParameterExit();
    return rc;
}

// All four cell positions are smoothed redPasses times; the green and blue counts play no part.
// The passes see the two work planes only, so the alternation never writes into the mosaic `in`,
// and work1 may be spoilt because the next position refills it.
template <class F, class Pass>
int Bayer(F& f, Pass wholePass, CI2Matrix* in, CI2Matrix* out) {
    if (!filterrahmen::GleichGross(in, out)) return 8;
    f.redIn = in;
    f.redOut = out;
    const int rc = filterrahmen::Fehlercode([&] {
        f.Filterbeginn();
        // The halving drops an odd last row or column: a mosaic of 5 x 7 gives planes of 2 x 3.
        const int rows = in->rows / 2, columns = in->columns / 2;
        // A mosaic without a whole 2 x 2 cell has no colour plane to smooth.
        if (rows > 0 && columns > 0) {
            if (f.work1.Create(rows, columns) != 0 || f.work2.Create(rows, columns) != 0) throw 2;
            for (int p = 0; p < 4; ++p) {
                ExtractFarbeAusBayermatrix(p, in, &f.work1);
                Durchgaenge(f, wholePass, f.redPasses, &f.work1, &f.work2, "KrmGltFilter_Rot",
                            "SchnelleBildCopy_Rot");
                CopyFarbeInBayermatrix(p, &f.work2, out);
            }
        }
    });
    f.ParameterExit();
    return rc;
}

// The counts are not validated; a sum past the int range is held at its
// top, where the monitor's count stops anyway.
template <class F>
int MaxSendCount(const F& f) {
    // Two steps for the colour conversions plus the passes, where a plane without passes still
    // counts one for its copy. The default counts 1, 1, 1 give 3 + 1 + 1 = 5. The widened first
    // term makes the whole sum 64 bits wide.
    const int64_t n = (f.greenPasses > 0 ? int64_t{f.greenPasses} + 2 : 3) + (f.redPasses > 0 ? f.redPasses : 1) +
                      (f.bluePasses > 0 ? f.bluePasses : 1);
    return pixcore::ToInt(n);
}

template <class F>
int Ende(F& f) {
    f.work1.Clear();
    f.work2.Clear();
    return 0;
}

} // namespace

// ---------------------------------------------------------------- RauschfilterKrmGlt000

RauschfilterKrmGlt000::RauschfilterKrmGlt000()
    : greenPasses(1), redPasses(1), bluePasses(1) {}

RauschfilterKrmGlt000::~RauschfilterKrmGlt000() = default;

int RauschfilterKrmGlt000::Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                     CI2Matrix* gOut, CI2Matrix* bOut) {
    // The call is virtual, so the derived classes run their own kernel through this same method.
    auto pass = [this](CI2Matrix* a, CI2Matrix* b) { Glaettung(&region, a, b); };
    return SechsEbenen(*this, pass, rIn, gIn, bIn, rOut, gOut, bOut);
}

int RauschfilterKrmGlt000::Filterung(CI2Matrix* in, CI2Matrix* out) {
    auto pass = [this](CI2Matrix* a, CI2Matrix* b) { Glaettung(a, b); };
    return EineEbene(*this, pass, in, out);
}

int RauschfilterKrmGlt000::FilterungBayermask(CI2Matrix* in, CI2Matrix* out) {
    auto pass = [this](CI2Matrix* a, CI2Matrix* b) { Glaettung(a, b); };
    return Bayer(*this, pass, in, out);
}

int RauschfilterKrmGlt000::Glaettung(CI2Matrix* in, CI2Matrix* out) {
    CKrmGltFilter002 k;
    k.Glaettung(in, out);
    return 0;
}

int RauschfilterKrmGlt000::Glaettung(CBereich* area, CI2Matrix* in, CI2Matrix* out) {
    CKrmGltFilter002 k;
    k.Glaettung(area, in, out);
    return 0;
}

int RauschfilterKrmGlt000::ParameterExit() { return Ende(*this); }

int RauschfilterKrmGlt000::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return MaxSendCount(*this); }
// At least 1, since a run without passes still reports its copy.
int RauschfilterKrmGlt000::GetMaxSendCount0(CBereich_Offset*, CI2Matrix*) { return redPasses > 0 ? redPasses : 1; }

// `ints` needs at least 34 entries. The counts are taken unchecked; zero or a negative value turns
// the smoothing of that plane into a plain copy.
int RauschfilterKrmGlt000::SetParameter(int* ints, double*) {
    greenPasses = ints[31];
    redPasses = ints[32];
    bluePasses = ints[33];
    return 1;
}

int RauschfilterKrmGlt000::GetParameter(int* ints, double*) {
    ints[31] = greenPasses;
    ints[32] = redPasses;
    ints[33] = bluePasses;
    return 1;
}

// ---------------------------------------------------------------- RauschfilterKrmGlt001 / 002

RauschfilterKrmGlt001::RauschfilterKrmGlt001() : kernelConstant(1) {}
RauschfilterKrmGlt001::~RauschfilterKrmGlt001() = default;

// The constant is read anew at every pass, and the temporary kernel lives for this one call.
int RauschfilterKrmGlt001::Glaettung(CI2Matrix* in, CI2Matrix* out) {
    CKrmGltFilter006(kernelConstant).Glaettung(in, out);
    return 0;
}

int RauschfilterKrmGlt001::Glaettung(CBereich* area, CI2Matrix* in, CI2Matrix* out) {
    CKrmGltFilter006(kernelConstant).Glaettung(area, in, out);
    return 0;
}

// `ints` needs at least 35 entries here, because the constant follows the three counts of the base
// class.
int RauschfilterKrmGlt001::SetParameter(int* ints, double* doubles) {
    RauschfilterKrmGlt000::SetParameter(ints, doubles);
    kernelConstant = ints[34];
    return 1;
}

int RauschfilterKrmGlt001::GetParameter(int* ints, double* doubles) {
    RauschfilterKrmGlt000::GetParameter(ints, doubles);
    ints[34] = kernelConstant;
    return 1;
}

RauschfilterKrmGlt002::RauschfilterKrmGlt002() = default;
RauschfilterKrmGlt002::~RauschfilterKrmGlt002() = default;

// The constant and its parameter slot come from 001; the two passes are all that differs.
int RauschfilterKrmGlt002::Glaettung(CI2Matrix* in, CI2Matrix* out) {
    CKrmGltFilter008(kernelConstant).Glaettung(in, out);
    return 0;
}

int RauschfilterKrmGlt002::Glaettung(CBereich* area, CI2Matrix* in, CI2Matrix* out) {
    CKrmGltFilter008(kernelConstant).Glaettung(area, in, out);
    return 0;
}

// ---------------------------------------------------------------- RauschfilterLM200

RauschfilterLM200::RauschfilterLM200()
    : greenPasses(1), redPasses(1), bluePasses(1) {}

RauschfilterLM200::~RauschfilterLM200() = default;

int RauschfilterLM200::Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                 CI2Matrix* gOut, CI2Matrix* bOut) {
    // One kernel object serves every pass of the run. The lambda holds it by reference, which
    // works because SechsEbenen has finished the last pass before it returns.
    CKrmGltFilter002 k;
    auto pass = [this, &k](CI2Matrix* a, CI2Matrix* b) { k.Glaettung(&region, a, b); };
    return SechsEbenen(*this, pass, rIn, gIn, bIn, rOut, gOut, bOut);
}

int RauschfilterLM200::Filterung(CI2Matrix* in, CI2Matrix* out) {
    CKrmGltFilter002 k;
    auto pass = [&k](CI2Matrix* a, CI2Matrix* b) { k.Glaettung(a, b); };
    return EineEbene(*this, pass, in, out);
}

int RauschfilterLM200::FilterungBayermask(CI2Matrix* in, CI2Matrix* out) {
    CKrmGltFilter002 k;
    auto pass = [&k](CI2Matrix* a, CI2Matrix* b) { k.Glaettung(a, b); };
    return Bayer(*this, pass, in, out);
}

int RauschfilterLM200::ParameterExit() { return Ende(*this); }
int RauschfilterLM200::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return MaxSendCount(*this); }
int RauschfilterLM200::GetMaxSendCount0(CBereich_Offset*, CI2Matrix*) { return redPasses > 0 ? redPasses : 1; }
// `ints` needs at least 14 entries; the counts are as unchecked as in the 000 class.
int RauschfilterLM200::SetParameter(int* ints, double*) {
    greenPasses = ints[5];
    redPasses = ints[9];
    bluePasses = ints[13];
    return 1;
}

int RauschfilterLM200::GetParameter(int* ints, double*) {
    ints[5] = greenPasses;
    ints[9] = redPasses;
    ints[13] = bluePasses;
    return 1;
}
