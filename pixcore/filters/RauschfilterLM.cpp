/*
 * Reduces noise by blending each pixel between its input and a low-passed copy, steered by a
 * weight plane: a weight at or above the threshold keeps the input, a small one lets the low pass
 * through. Stage A builds the weight of one plane and leaves a pointer to it; stage B, used on the
 * colour differences, combines that weight with one of its own, so stage A has to run first.
 * Templates carry the six-plane, single-plane and mosaic runs, and the classes pass in their
 * stages and work planes as lambdas. The classes differ in how the weight arises and which low
 * pass is blended in.
 */
#include "filters/RauschfilterLM.h"

#include "core/BildFunktionen.h"
#include "core/FarbDifferenzen.h"
#include "core/Gradient.h"
#include "core/GrauwertArithmetik.h"
#include "core/Numerik.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace rauschlm {

// Type 1 selects the Gaussian mean and any other value the box mean. With copyShort unset, a
// length below 1 is handed on to the mean filter as it is.
void Tiefpass(int type, int length, bool copyShort, CI2Matrix* in, CI2Matrix* out) {
    if (copyShort && length < 1) {
        SchnelleBildCopy(in, out);
        return;
    }
    if (type == 1)
        filterrahmen::GaussMittel(length, in, out);
    else
        filterrahmen::KastenMittel(length, in, out);
}

// The blends divide 64-bit products: weights and thresholds are ints the
// caller chose, so 32 bits would not hold w x + (thr - w) o.
int GewichtA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* w, int thr) {
    // A null plane also counts as a size mismatch. On either code `out` is left as it came in.
    if (!GleichGross(in, out)) return 1;
    if (!GleichGross(in, w)) return 2;
    const int64_t n = int64_t{in->rows} * in->columns;
    const uint16_t* x = in->data;
    const uint16_t* g = w->data;
    uint16_t* o = out->data;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t wi = g[i];
        // `out` is read as well as written: it has to hold the low pass on entry. With thr = 128,
        // weight 32, input 1000 and low pass 600 the result is (32 * 1000 + 96 * 600) / 128 = 700.
        // Weights are unsigned, so a threshold of 0 or below always takes the input and the
        // division never sees it; below the threshold the result lies between the two values and
        // fits 16 bits.
        if (wi >= thr)
            o[i] = x[i];
        else
            o[i] = static_cast<uint16_t>((wi * x[i] + (thr - wi) * o[i]) / thr);
    }
    return 0;
}

// Blends like GewichtA, but under two weights with a threshold each. One weight above its
// threshold is enough to keep the input; otherwise the smaller of the two ratios sets the share of
// the input.
int GewichtB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* wA, int thrA, CI2Matrix* wB, int thrB) {
    if (!GleichGross(in, out)) return 1;
    if (!GleichGross(in, wA) || !GleichGross(in, wB)) return 2;
    const int64_t n = int64_t{in->rows} * in->columns;
    const uint16_t* x = in->data;
    const uint16_t* a = wA->data;
    const uint16_t* b = wB->data;
    uint16_t* o = out->data;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t wa = a[i], wb = b[i];
        // Past this test both thresholds are at least 0, since a negative one is exceeded by any
        // weight. The comparison of products below relies on that.
        if (wa > thrA || wb > thrB) {
            o[i] = x[i];
            continue;
        }
        int64_t w = wb, thr = thrB;
        // Compares wa / thrA with wb / thrB without dividing. For wa = 32, thrA = 128, wb = 90 and
        // thrB = 181 it tests 5792 < 11520, so the pair of A is used and a quarter of the input
        // goes into the result. On a tie the pair of B stays, which is also what happens when thrA
        // and wa are both 0.
        if (wa * thrB < wb * thrA) {
            w = wa;
            thr = thrA;
        }
        // A threshold of 0 with its weight 0 gives no blend ratio: the pixel
        // keeps its input rather than dividing by zero.
        o[i] = thr == 0 ? x[i] : static_cast<uint16_t>((w * x[i] + (thr - w) * o[i]) / thr);
    }
    return 0;
}

}  // namespace rauschlm

namespace {

using namespace rauschlm;

// Six-plane run: colour differences, stage A on green (its weight plane is
// left in red out and then moved to green in, which stage A no longer
// needs), stage B on red and on blue, and the sums back with clamping.
// `a(in, out, d)` and `b(in, out, d, thrB, blue)` are the class's stages.
template <class F, class Prepare, class A, class B>
int SechsEbenenLM(F& f, CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                  CI2Matrix* bOut, Prepare prepare, A a, B b) {
    if (!filterrahmen::Ebenen(f, rIn, gIn, bIn, rOut, gOut, bOut)) return 8;
    const int rc = filterrahmen::Fehlercode([&] {
        f.Filterbeginn();
        // Called inside the guarded part, so that a work plane that cannot be had ends the run
        // with its code 2.
        prepare(rIn->rows, rIn->columns);
        const int m = f.maxGrey;
        FarbDifferenzen(&f.region, rIn, gIn, bIn, m);
        f.UpdateUeberwachung("FarbDifferenzenPur", m, 0);
        // Red out serves as the weight plane here because its own result is not written until
        // stage B.
        a(gIn, gOut, rOut);
        SchnelleBildCopy(rOut, gIn);
        // Stage A has left the pointer on red out, which the next call overwrites with the red
        // result; it has to move to the copy first. The plane belongs to the caller and is read by
        // both stage B calls.
        f.greenWeight = gIn;
        f.UpdateUeberwachung("SchnelleBildCopy", 0, 0);
        // Blue out is only scratch space for the red weight here, so red must be finished before
        // blue is written. A colour difference carries the noise of both its planes, hence the
        // threshold combined from the two.
        b(rIn, rOut, bOut, RauschfilterLM000::KombinierteSchwelle(f.thrR, f.thrG), false);
        // Red in is free by now and takes the blue weight, which destroys the red differences in
        // it.
        b(bIn, bOut, rIn, RauschfilterLM000::KombinierteSchwelle(f.thrB, f.thrG), true);
        FarbSummenMitGrenze(&f.region, rOut, gOut, bOut, m);
        f.UpdateUeberwachung("FarbSummenPur", m, 0);
    });
    // Also reached after a stage has thrown, so the work planes are released on that path too.
    f.ParameterExit();
    return rc;
}

// Runs stage A alone, with the green threshold whatever the plane shows. No weight is needed from
// another plane, so stage B has no part in it.
template <class F, class Prepare, class A>
int EineEbeneLM(F& f, CI2Matrix* in, CI2Matrix* out, Prepare prepare, A a) {
    if (!GleichGross(in, out)) return 8;
    f.redIn = in;
    f.redOut = out;
    const int rc = filterrahmen::Fehlercode([&] {
        f.Filterbeginn();
        prepare(in->rows, in->columns);
        a(in, out, f.thrG);
    });
    f.ParameterExit();
    return rc;
}

// Each colour lattice is taken into work plane 2, filtered into work plane
// 3 by `a(in, out, thr)` and put back into the mosaic.
template <class F, class Prepare, class A>
int BayerLM(F& f, CI2Matrix* in, CI2Matrix* out, Prepare prepare, A a) {
    if (!GleichGross(in, out)) return 8;
    f.redIn = in;
    f.redOut = out;
    const int rc = filterrahmen::Fehlercode([&] {
        f.Filterbeginn();
        // An odd last row or column falls outside the lattices: 5 x 7 gives planes of 2 x 3.
        const int rows = in->rows / 2, columns = in->columns / 2;
        // A mosaic without a whole 2 x 2 cell has no colour plane to filter.
        if (rows < 1 || columns < 1) return;
        // Has to create work planes 2 and 3 at lattice size, besides those the stage itself uses.
        prepare(rows, columns);
        // Indexed by cell position: red, the two greens, blue. The thresholds are used singly,
        // since no colour differences are formed in this run; the filter types and lengths are the
        // same for all four positions.
        const int thresholds[4] = {f.thrR, f.thrG, f.thrG, f.thrB};
        for (int p = 0; p < 4; ++p) {
            ExtractFarbeAusBayermatrix(p, in, &f.work2);
            a(&f.work2, &f.work3, thresholds[p]);
            CopyFarbeInBayermatrix(p, &f.work3, out);
        }
    });
    f.ParameterExit();
    return rc;
}

// `ints` needs at least 19 entries. Slots 4 to 15 hold type and length in turn for low pass 1, low
// pass 2, red 3 and 4, and blue 3 and 4; the thresholds follow with green before red. Nothing is
// checked here: a length below 1 later means a copy, a threshold of 0 or below keeps the input.
template <class F>
void Setze(F& f, const int* ints) {
    int* t[12] = {&f.tp1Type,    &f.tp1Length,    &f.tp2Type,     &f.tp2Length,   &f.redTp3Type,   &f.redTp3Length,
                  &f.redTp4Type, &f.redTp4Length, &f.blueTp3Type, &f.blueTp3Length, &f.blueTp4Type, &f.blueTp4Length};
    for (int i = 0; i < 12; ++i) *t[i] = ints[4 + i];
    f.thrG = ints[16];
    f.thrR = ints[17];
    f.thrB = ints[18];
}

// The table must keep the order of the one in Setze, or parameters read and set again would change
// places.
template <class F>
void Lies(const F& f, int* ints) {
    const int t[12] = {f.tp1Type,    f.tp1Length,    f.tp2Type,     f.tp2Length,     f.redTp3Type,  f.redTp3Length,
                       f.redTp4Type, f.redTp4Length, f.blueTp3Type, f.blueTp3Length, f.blueTp4Type, f.blueTp4Length};
    for (int i = 0; i < 12; ++i) ints[4 + i] = t[i];
    ints[16] = f.thrG;
    ints[17] = f.thrR;
    ints[18] = f.thrB;
}

// Type 1 with length 1 makes every low pass a Gaussian mean of length 1 until SetParameter is
// called.
template <class F>
void Grundwerte(F& f) {
    f.tp1Type = f.tp1Length = f.tp2Type = f.tp2Length = 1;
    f.redTp3Type = f.redTp3Length = f.redTp4Type = f.redTp4Length = 1;
    f.blueTp3Type = f.blueTp3Length = f.blueTp4Type = f.blueTp4Length = 1;
    f.thrR = f.thrG = f.thrB = 128;
    // Until a stage A has run there is no green weight. GewichtB answers a null weight plane with
    // 2 and leaves the low pass in `out` unblended.
    f.greenWeight = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- RauschfilterLM000

RauschfilterLM000::RauschfilterLM000() { Grundwerte(*this); }
RauschfilterLM000::~RauschfilterLM000() = default;

// Root of the sum of squares, as for independent noise: 128 and 128 give 181.02, cut to 181. The
// squares are formed in double because they would overflow an int. The sign of a threshold is lost
// in the squaring.
int RauschfilterLM000::KombinierteSchwelle(int a, int b) {
    const double da = a, db = b;
    return pixcore::TruncClamp<int>(std::sqrt(da * da + db * db));
}

int RauschfilterLM000::Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                                 CI2Matrix* bOut) {
    // Needs no work planes of its own: the template lends a caller's plane as scratch space to
    // each stage.
    return SechsEbenenLM(
        *this, rIn, gIn, bIn, rOut, gOut, bOut, [](int, int) {},
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d) {
            FilterA(in, out, d, thrG, tp1Type, tp1Length, tp2Type, tp2Length);
        },
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d, int thr, bool blue) {
            if (blue)
                FilterB(in, out, d, thrG, thr, blueTp3Type, blueTp3Length, blueTp4Type, blueTp4Length);
            else
                FilterB(in, out, d, thrG, thr, redTp3Type, redTp3Length, redTp4Type, redTp4Length);
        });
}

int RauschfilterLM000::Filterung(CI2Matrix* in, CI2Matrix* out) {
    return EineEbeneLM(
        *this, in, out, [this](int rows, int columns) { Arbeitsebene(work1, rows, columns); },
        [this](CI2Matrix* i, CI2Matrix* o, int thr) {
            FilterA(i, o, &work1, thr, tp1Type, tp1Length, tp2Type, tp2Length);
        });
}

int RauschfilterLM000::FilterungBayermask(CI2Matrix* in, CI2Matrix* out) {
    return BayerLM(
        *this, in, out,
        [this](int rows, int columns) {
            // Plane 1 takes the weight, planes 2 and 3 the lattice before and after filtering.
            Arbeitsebene(work1, rows, columns);
            Arbeitsebene(work2, rows, columns);
            Arbeitsebene(work3, rows, columns);
        },
        [this](CI2Matrix* i, CI2Matrix* o, int thr) {
            FilterA(i, o, &work1, thr, tp1Type, tp1Length, tp2Type, tp2Length);
        });
}

// The second low pass runs on the result of the first, so `out` ends up with L2 and tmp with |L2 -
// L1|, which is small in flat areas and grows at structure. The three planes must be distinct:
// `in` is needed again for the blend, and L1 has to survive until the difference is taken.
int RauschfilterLM000::FilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thr, int type1, int len1,
                               int type2, int len2) {
    TPFilter(type1, len1, in, tmp);
    UpdateUeberwachung("TP1", type1, len1);
    TPFilter(type2, len2, tmp, out);
    UpdateUeberwachung("TP2", type2, len2);
    BildDifferenzAbsolut(out, tmp);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    WichtungsFilterA(in, out, tmp, thr);
    // Kept for stage B. The pointer is borrowed and follows whatever is later written into that
    // plane.
    greenWeight = tmp;
    UpdateUeberwachung("WichtungsFilterA", thr, 0);
    return 0;
}

// Repeats the steps of stage A with the low passes 3 and 4, then blends under two weights. thrA
// belongs to the green weight and thrB to the one built here in tmp.
int RauschfilterLM000::FilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thrA, int thrB, int type3,
                               int len3, int type4, int len4) {
    TPFilter(type3, len3, in, tmp);
    UpdateUeberwachung("TP3", type3, len3);
    TPFilter(type4, len4, tmp, out);
    UpdateUeberwachung("TP4", type4, len4);
    BildDifferenzAbsolut(out, tmp);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    WichtungsFilterB(in, out, greenWeight, thrA, tmp, thrB);
    UpdateUeberwachung("WichtungsFilterB", thrA, thrB);
    return 0;
}

// Passes copyShort as true, so a length below 1 switches this low pass off. With the second one
// off L2 equals L1, the difference is 0 and, under a positive threshold, the blend gives L1
// everywhere.
int RauschfilterLM000::TPFilter(int type, int length, CI2Matrix* in, CI2Matrix* out) {
    Tiefpass(type, length, true, in, out);
    return 0;
}

int RauschfilterLM000::WichtungsFilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* w, int thr) {
    return GewichtA(in, out, w, thr);
}

int RauschfilterLM000::WichtungsFilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* wA, int thrA, CI2Matrix* wB,
                                        int thrB) {
    return GewichtB(in, out, wA, thrA, wB, thrB);
}

int RauschfilterLM000::ParameterExit() {
    work1.Clear();
    work2.Clear();
    work3.Clear();
    return 0;
}

// One step each for the differences, the weight copy and the sums, and four for each of the three
// stage runs: 3 + 3 * 4 = 15. A step added to a stage has to be counted here and in
// GetMaxSendCount0.
int RauschfilterLM000::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 15; }
int RauschfilterLM000::GetMaxSendCount0(CBereich_Offset*, CI2Matrix*) { return 4; }


int RauschfilterLM000::SetParameter(int* ints, double*) {
    Setze(*this, ints);
    return 1;
}
int RauschfilterLM000::GetParameter(int* ints, double*) {
    Lies(*this, ints);
    return 1;
}

// ---------------------------------------------------------------- RauschfilterLM001

RauschfilterLM001::RauschfilterLM001() = default;
RauschfilterLM001::~RauschfilterLM001() = default;

int RauschfilterLM001::Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                                 CI2Matrix* bOut) {
    return SechsEbenenLM(
        *this, rIn, gIn, bIn, rOut, gOut, bOut,
        [this](int rows, int columns) { Arbeitsebene(work1, rows, columns); },
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d) {
            FilterAW(in, out, d, &work1, thrG, tp1Type, tp1Length, tp2Type, tp2Length);
        },
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d, int thr, bool blue) {
            if (blue)
                FilterBW(in, out, d, &work1, thrG, thr, blueTp3Type, blueTp3Length, blueTp4Type, blueTp4Length);
            else
                FilterBW(in, out, d, &work1, thrG, thr, redTp3Type, redTp3Length, redTp4Type, redTp4Length);
        });
}

int RauschfilterLM001::Filterung(CI2Matrix* in, CI2Matrix* out) {
    // Without caller planes to borrow, the stage needs two work planes: plane 1 for the smoothed
    // weight and plane 4 for the raw difference.
    return EineEbeneLM(
        *this, in, out,
        [this](int rows, int columns) {
            Arbeitsebene(work1, rows, columns);
            Arbeitsebene(work4, rows, columns);
        },
        [this](CI2Matrix* i, CI2Matrix* o, int thr) {
            FilterAW(i, o, &work1, &work4, thr, tp1Type, tp1Length, tp2Type, tp2Length);
        });
}

int RauschfilterLM001::FilterungBayermask(CI2Matrix* in, CI2Matrix* out) {
    return BayerLM(
        *this, in, out,
        [this](int rows, int columns) {
            for (CI2Matrix* w : {&work1, &work4, &work2, &work3}) Arbeitsebene(*w, rows, columns);
        },
        [this](CI2Matrix* i, CI2Matrix* o, int thr) {
            FilterAW(i, o, &work1, &work4, thr, tp1Type, tp1Length, tp2Type, tp2Length);
        });
}

// Differs from FilterA in that the weight is itself low-passed before use, so that a single
// outlier in the difference is spread over its neighbours instead of deciding its pixel alone.
int RauschfilterLM001::FilterAW(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* tmp, int thr, int type1,
                                int len1, int type2, int len2) {
    TPFilter(type1, len1, in, tmp);
    UpdateUeberwachung("TP1", type1, len1);
    TPFilter(type2, len2, tmp, out);
    UpdateUeberwachung("TP2", type2, len2);
    BildDifferenzAbsolut(out, tmp);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    // The low pass reads one plane and writes another, which is why D and tmp are separate. The
    // raw difference in tmp is not needed after this.
    TPFilter(type2, len2, tmp, D);
    UpdateUeberwachung("TP2W", type2, len2);
    WichtungsFilterA(in, out, D, thr);
    // Stage B is thus steered by the smoothed green weight, not by the raw difference in tmp.
    greenWeight = D;
    UpdateUeberwachung("WichtungsFilterA", thr, 0);
    return 0;
}

// Smooths its own weight with low pass 4 and takes the green weight as FilterAW left it. In the
// six-plane run tmp is the same work plane that FilterAW used, so nothing in it may be relied on
// from one stage to the next.
int RauschfilterLM001::FilterBW(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* tmp, int thrA, int thrB,
                                int type3, int len3, int type4, int len4) {
    TPFilter(type3, len3, in, tmp);
    UpdateUeberwachung("TP3", type3, len3);
    TPFilter(type4, len4, tmp, out);
    UpdateUeberwachung("TP4", type4, len4);
    BildDifferenzAbsolut(out, tmp);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    TPFilter(type4, len4, tmp, D);
    UpdateUeberwachung("TP4W", type4, len4);
    WichtungsFilterB(in, out, greenWeight, thrA, D, thrB);
    UpdateUeberwachung("WichtungsFilterB", thrA, thrB);
    return 0;
}

// Releases the extra plane first and leaves the other three to the base class.
int RauschfilterLM001::ParameterExit() {
    work4.Clear();
    return RauschfilterLM000::ParameterExit();
}

// Three steps outside the stages and five in each of the three stage runs, the additional one
// being the smoothing of the weight: 3 + 3 * 5 = 18.
int RauschfilterLM001::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 18; }
int RauschfilterLM001::GetMaxSendCount0(CBereich_Offset*, CI2Matrix*) { return 5; }

// ---------------------------------------------------------------- RauschfilterLM010

RauschfilterLM010::RauschfilterLM010() = default;
RauschfilterLM010::~RauschfilterLM010() = default;

namespace {

// The gradient leaves its two outer rows and columns unwritten; they get
// weight 0 (smoothed fully, as in the edge smoothing) instead of whatever
// the plane held before.
void Gradient(CI2Matrix* l1, CI2Matrix* w) {
    // The size is multiplied in size_t, so a large plane does not overflow an int. A plane without
    // data is skipped because memset must not be given a null pointer.
    if (w->data) std::memset(w->data, 0, sizeof(uint16_t) * static_cast<size_t>(w->rows) * w->columns);
    GradientenBetrag2(l1, w);
}

}  // namespace

// Takes the weight from the gradient of the first low pass instead of the difference of two. `out`
// holds that low pass only until the gradient is formed.
int RauschfilterLM010::FilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thr, int type1, int len1,
                               int type2, int len2) {
    TPFilter(type1, len1, in, out);
    UpdateUeberwachung("TP1", type1, len1);
    Gradient(out, tmp);
    // The gradient step appears in the time table under the label that LM000 uses for its
    // difference.
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    // Starts from `in` again, not from the first low pass, so the two filters do not add up. It
    // must come after the gradient, because it overwrites the plane the gradient reads.
    TPFilter(type2, len2, in, out);
    UpdateUeberwachung("TP2", type2, len2);
    WichtungsFilterA(in, out, tmp, thr);
    greenWeight = tmp;
    UpdateUeberwachung("WichtungsFilterA", thr, 0);
    return 0;
}

// Same course as FilterA above with the low passes 3 and 4: the gradient in tmp is the second
// weight, next to the green one from stage A.
int RauschfilterLM010::FilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thrA, int thrB, int type3,
                               int len3, int type4, int len4) {
    TPFilter(type3, len3, in, out);
    UpdateUeberwachung("TP3", type3, len3);
    Gradient(out, tmp);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    TPFilter(type4, len4, in, out);
    UpdateUeberwachung("TP4", type4, len4);
    WichtungsFilterB(in, out, greenWeight, thrA, tmp, thrB);
    UpdateUeberwachung("WichtungsFilterB", thrA, thrB);
    return 0;
}

// ---------------------------------------------------------------- RauschfilterLM100

RauschfilterLM100::RauschfilterLM100() { Grundwerte(*this); }
RauschfilterLM100::~RauschfilterLM100() = default;

int RauschfilterLM100::Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                                 CI2Matrix* bOut) {
    return SechsEbenenLM(
        *this, rIn, gIn, bIn, rOut, gOut, bOut, [](int, int) {},
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d) {
            FilterA(in, out, d, thrG, tp1Type, tp1Length, tp2Type, tp2Length);
        },
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d, int thr, bool blue) {
            if (blue)
                FilterB(in, out, d, thrG, thr, blueTp3Type, blueTp3Length, blueTp4Type, blueTp4Length);
            else
                FilterB(in, out, d, thrG, thr, redTp3Type, redTp3Length, redTp4Type, redTp4Length);
        });
}

int RauschfilterLM100::Filterung(CI2Matrix* in, CI2Matrix* out) {
    return EineEbeneLM(
        *this, in, out, [this](int rows, int columns) { Arbeitsebene(work1, rows, columns); },
        [this](CI2Matrix* i, CI2Matrix* o, int thr) {
            FilterA(i, o, &work1, thr, tp1Type, tp1Length, tp2Type, tp2Length);
        });
}

int RauschfilterLM100::FilterungBayermask(CI2Matrix* in, CI2Matrix* out) {
    return BayerLM(
        *this, in, out,
        [this](int rows, int columns) {
            for (CI2Matrix* w : {&work1, &work2, &work3}) Arbeitsebene(*w, rows, columns);
        },
        [this](CI2Matrix* i, CI2Matrix* o, int thr) {
            FilterA(i, o, &work1, thr, tp1Type, tp1Length, tp2Type, tp2Length);
        });
}

// Blends towards the first low pass: out holds L1, tmp |L1 - L2|.
int RauschfilterLM100::FilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thr, int type1, int len1,
                               int type2, int len2) {
    Tiefpass(type1, len1, true, in, out);
    UpdateUeberwachung("TP1", type1, len1);
    // Writes the second low pass into tmp and leaves the first in `out`, the reverse of LM000. The
    // blend therefore goes to the less smoothed L1, and L2 serves the weight alone.
    Tiefpass(type2, len2, true, out, tmp);
    UpdateUeberwachung("TP2", type2, len2);
    BildDifferenzAbsolut(out, tmp);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    GewichtA(in, out, tmp, thr);
    greenWeight = tmp;
    UpdateUeberwachung("WichtungsFilterA", thr, 0);
    return 0;
}

// As in FilterA above, `out` keeps the first of the two low passes, here number 3, and the blend
// goes towards it.
int RauschfilterLM100::FilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thrA, int thrB, int type3,
                               int len3, int type4, int len4) {
    Tiefpass(type3, len3, true, in, out);
    UpdateUeberwachung("TP3", type3, len3);
    Tiefpass(type4, len4, true, out, tmp);
    UpdateUeberwachung("TP4", type4, len4);
    BildDifferenzAbsolut(out, tmp);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    GewichtB(in, out, greenWeight, thrA, tmp, thrB);
    UpdateUeberwachung("WichtungsFilterB", thrA, thrB);
    return 0;
}

int RauschfilterLM100::ParameterExit() {
    work1.Clear();
    work2.Clear();
    work3.Clear();
    return 0;
}

// Counted as for LM000: three steps outside the stages and four in each of the three stage runs.
int RauschfilterLM100::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 15; }
int RauschfilterLM100::GetMaxSendCount0(CBereich_Offset*, CI2Matrix*) { return 4; }
int RauschfilterLM100::SetParameter(int* ints, double*) {
    Setze(*this, ints);
    return 1;
}
int RauschfilterLM100::GetParameter(int* ints, double*) {
    Lies(*this, ints);
    return 1;
}

// ---------------------------------------------------------------- RauschFilterA000

RauschFilterA000::RauschFilterA000() : settings{1, 1, 1, 1, 1, 1, 1, 1}, thresholdA(128), thresholdB(128), weight(nullptr) {}
RauschFilterA000::~RauschFilterA000() = default;

// copyShort is false here, so a length below 1 reaches the mean filter instead of giving a copy as
// in the LM classes.
int RauschFilterA000::TPFilter(int type, int length, CI2Matrix* in, CI2Matrix* out) {
    Tiefpass(type, length, false, in, out);
    return 0;
}

int RauschFilterA000::WichtungsFilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* w, int thr) {
    return GewichtA(in, out, w, thr);
}

int RauschFilterA000::WichtungsFilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* wA, int, CI2Matrix* wB, int) {
    if (!GleichGross(in, out)) return 1;
    if (!GleichGross(in, wA) || !GleichGross(in, wB)) return 2;
    return 0;
}

// FilterB supplies what the blend needs: the second low pass in `out` and the absolute difference
// of both in tmp. tmp stays the caller's plane; `weight` merely points to it.
int RauschFilterA000::FilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp) {
    FilterB(in, out, tmp);
    WichtungsFilterA(in, out, tmp, thresholdA);
    weight = tmp;
    return 0;
}

// Uses the first four settings as two pairs of type and length. It stops before any blend, so
// `out` holds the plain second low pass on return.
int RauschFilterA000::FilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp) {
    TPFilter(settings[0], settings[1], in, tmp);
    TPFilter(settings[2], settings[3], tmp, out);
    BildDifferenzAbsolut(out, tmp);
    return 0;
}
