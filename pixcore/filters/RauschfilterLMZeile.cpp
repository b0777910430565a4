/*
 * Reduces noise with row filters alone: each stage smooths along rows, blends the result with its
 * input by a measure of local detail and leaves its output transposed, so a second pass covers the
 * columns and turns the picture upright again. Three templates drive the six-plane, single-plane
 * and Bayer runs, and the classes pass in their stages as lambdas that share work planes and
 * parameters. In a six-plane run green goes first, because its weight plane also steers red and
 * blue. The classes differ mainly in how they measure detail and whether they weight the mean.
 * Stages fail by throwing an int, which the run turns into its result before it releases the work
 * planes.
 */
#include "filters/RauschfilterLMZeile.h"

#include "filters/ZeilenFilter.h"

#include "core/BildFunktionen.h"
#include "core/DaempfungsLuts.h"
#include "core/FarbDifferenzen.h"
#include "core/GaussFilter.h"
#include "core/Gradient.h"
#include "core/GrauwertArithmetik.h"
#include "core/Numerik.h"

#include <cstdint>
#include <initializer_list>
#include <new>

namespace {

using namespace rauschlm;

// E = max(0, thr - D). The library's complement takes the plane's own
// maximum for a threshold below 1; here such a threshold has no weight
// above 0, as the weighting that follows treats it.
void Komplement(int thr, CI2Matrix* E) {
    // E holds D on entry and is overwritten in place. With thr 20, a D of 5 becomes 15 and a D of
    // 25 becomes 0, so such a pixel adds nothing to a mean weighted by E.
    if (thr >= 1) {
        GrauwertKomplement(thr, E);
        return;
    }
    // A plane without rows, columns or buffer gives n = 0 and the loop does nothing; the product
    // is formed in 64 bits so that large planes do not overflow it.
    const int64_t n = E->rows > 0 && E->columns > 0 && E->data ? int64_t{E->rows} * E->columns : 0;
    for (int64_t k = 0; k < n; ++k) E->data[k] = 0;
}

// The runs exchange the row and column counts of the caller's planes as
// they transpose; every plane gets its own counts back on every way out, so
// a caller never holds a plane whose format no longer matches its buffer.
class Formate {
public:
    // Has to be built before the first stage, since it records the counts as they stand now. Null
    // pointers are skipped, and a plane passed twice is restored twice to the same values.
    Formate(std::initializer_list<CI2Matrix*> planes) {
        for (CI2Matrix* m : planes)
            if (m && n < 6) saved[n++] = {m, m->rows, m->columns};
    }
    // Restores only the counts, never the pixels. After an abort between the two passes a plane
    // can therefore hold transposed data under its original format.
    ~Formate() {
        for (int i = 0; i < n; ++i) {
            saved[i].m->rows = saved[i].rows;
            saved[i].m->columns = saved[i].columns;
        }
    }
    // A copy would write the counts back a second time, at the end of its own lifetime.
    Formate(const Formate&) = delete;
    Formate& operator=(const Formate&) = delete;

private:
    struct Format {
        CI2Matrix* m;
        int rows, columns;
    };
    Format saved[6] = {};
    int n = 0;
};

// Six-plane run: two passes of stage A on green and stage B on red and
// blue, each stage leaving its output transposed; between them the outputs
// become the inputs. `a(in, out, D, thr)` and `b(in, out, D, thrA, thrB,
// blue)` are the class's stages, `work` the planes it creates.
template <class F, class A, class B>
int SechsEbenenZeile(F& f, CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                     CI2Matrix* bOut, std::initializer_list<CI2Matrix*> work, A a, B b) {
    // Leaves before a format is saved, a work plane created or a pixel written, so this way out
    // needs no ParameterExit.
    if (!filterrahmen::Ebenen(f, rIn, gIn, bIn, rOut, gOut, bOut)) return 8;
    const Formate formate{rIn, gIn, bIn, rOut, gOut, bOut};
    const int rc = filterrahmen::Fehlercode([&] {
        f.Filterbeginn();
        for (CI2Matrix* w : work) Arbeitsebene(*w, rIn->rows, rIn->columns);
        const int m = f.maxGrey;
        FarbDifferenzen(&f.region, rIn, gIn, bIn, m);
        f.UpdateUeberwachung("FarbDifferenzenPur", m, 0);
        // Stage B compares against red's and green's thresholds combined: thrR 30 and thrG 40 give
        // 50.
        const int thrRG = RauschfilterLM000::KombinierteSchwelle(f.thrR, f.thrG);
        const int thrBG = RauschfilterLM000::KombinierteSchwelle(f.thrB, f.thrG);
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass needs the first pass's transposed outputs as its inputs, and the
            // work planes in the same turned format.
            if (pass == 1) f.SpiegelungHin();
            // rOut is not needed as an output yet, so it serves as plane D and receives green's
            // weights.
            a(gIn, gOut, rOut, f.thrG);
            // The weights must leave rOut before red's stage overwrites it. gIn is free by now,
            // because stage A has already read it, and it still has the format of rIn and bIn in
            // this pass.
            SchnelleBildCopy(rOut, gIn);
            f.greenWeight = gIn;
            f.UpdateUeberwachung("SchnelleBildCopy", 0, 0);
            // bOut is scratch for red's weights here; blue's stage fills it only afterwards.
            b(rIn, rOut, bOut, f.thrG, thrRG, false);
            // Red's input has been consumed, so rIn can hold blue's weights. Exchanging the red
            // and blue calls would destroy a plane that is still needed.
            b(bIn, bOut, rIn, f.thrG, thrBG, true);
        }
        // Two transpositions have cancelled out, so the three outputs are upright again and match
        // in format when green is added back to the colour differences.
        FarbSummenMitGrenze(&f.region, rOut, gOut, bOut, m);
        f.UpdateUeberwachung("FarbSummenPur", m, 0);
    });
    f.ParameterExit();
    return rc;
}

// Stage A twice, the output copied back into the input between the two.
template <class F, class A>
int EineEbeneZeile(F& f, CI2Matrix* in, CI2Matrix* out, std::initializer_list<CI2Matrix*> work, A a) {
    if (!GleichGross(in, out)) return 8;
    const Formate formate{in, out};
    // SpiegelungHinEinzelbild copies between redOut and redIn, so the single plane has to be
    // entered under these names before the stages run.
    f.redIn = in;
    f.redOut = out;
    const int rc = filterrahmen::Fehlercode([&] {
        f.Filterbeginn();
        for (CI2Matrix* w : work) Arbeitsebene(*w, in->rows, in->columns);
        a(in, out, f.thrG);
        f.SpiegelungHinEinzelbild();
        a(in, out, f.thrG);
    });
    // Reached after a thrown error too, because Fehlercode has already turned it into rc.
    f.ParameterExit();
    return rc;
}

// Each colour lattice through stage A twice, from work plane 2 into work
// plane 3; `work` are the stage's own planes, which start every phase in
// the lattice's format.
template <class F, class A>
int BayerZeile(F& f, CI2Matrix* in, CI2Matrix* out, std::initializer_list<CI2Matrix*> work, A a) {
    // The formats of in and out need no saving in this run: only the work planes are turned, while
    // the mosaic is just read from and written to.
    if (!GleichGross(in, out)) return 8;
    f.redIn = in;
    f.redOut = out;
    const int rc = filterrahmen::Fehlercode([&] {
        f.Filterbeginn();
        // Each of the four phases owns one pixel of every 2 x 2 cell, so a 6 x 8 mosaic gives
        // lattices of 3 x 4.
        const int rows = in->rows / 2, columns = in->columns / 2;
        // A mosaic without a whole 2 x 2 cell has no colour plane to filter.
        if (rows < 1 || columns < 1) return;
        for (CI2Matrix* w : work) Arbeitsebene(*w, rows, columns);
        Arbeitsebene(f.work2, rows, columns);
        Arbeitsebene(f.work3, rows, columns);
        const int thresholds[4] = {f.thrR, f.thrG, f.thrG, f.thrB};
        for (int p = 0; p < 4; ++p) {
            // The previous phase left these planes with rows and columns exchanged. Without the
            // reset, a 3 x 4 lattice would meet work planes of 4 x 3 from the second phase on.
            for (CI2Matrix* w : work) {
                w->rows = rows;
                w->columns = columns;
            }
            f.work2.rows = f.work3.rows = rows;
            f.work2.columns = f.work3.columns = columns;
            ExtractFarbeAusBayermatrix(p, in, &f.work2);
            a(&f.work2, &f.work3, thresholds[p]);
            // work3 comes out of the first pass transposed, for instance 4 x 3, and work2 takes
            // over that format with the pixels. The stage's own planes are turned next to match.
            f.KopieMitFormat(&f.work3, &f.work2);
            for (CI2Matrix* w : work) f.FormatTauschen(w);
            // The second transposition brings work3 back to the lattice's upright format, which
            // the copy into the mosaic relies on.
            a(&f.work2, &f.work3, thresholds[p]);
            CopyFarbeInBayermatrix(p, &f.work3, out);
        }
    });
    f.ParameterExit();
    return rc;
}

}  // namespace

// ---------------------------------------------------------------- RauschfilterLM002

RauschfilterLM002::RauschfilterLM002() = default;
RauschfilterLM002::~RauschfilterLM002() = default;

int RauschfilterLM002::Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                                 CI2Matrix* bOut) {
    // Only work4 has to be created, since the template lends the caller's planes as D.
    return SechsEbenenZeile(
        *this, rIn, gIn, bIn, rOut, gOut, bOut, {&work4},
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d, int thr) {
            FilterAZeile(in, out, d, &work4, thr, tp1Type, tp1Length, tp2Type, tp2Length);
        },
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d, int thrA, int thrB, bool blue) {
            if (blue)
                FilterBZeile(in, out, d, &work4, thrA, thrB, blueTp3Type, blueTp3Length, blueTp4Type, blueTp4Length);
            else
                FilterBZeile(in, out, d, &work4, thrA, thrB, redTp3Type, redTp3Length, redTp4Type, redTp4Length);
        });
}

int RauschfilterLM002::Filterung(CI2Matrix* in, CI2Matrix* out) {
    // With just two caller planes there is none to lend as D, so work1 takes that part.
    return EineEbeneZeile(*this, in, out, {&work1, &work4}, [this](CI2Matrix* i, CI2Matrix* o, int thr) {
        FilterAZeile(i, o, &work1, &work4, thr, tp1Type, tp1Length, tp2Type, tp2Length);
    });
}

int RauschfilterLM002::FilterungBayermask(CI2Matrix* in, CI2Matrix* out) {
    return BayerZeile(*this, in, out, {&work1, &work4}, [this](CI2Matrix* i, CI2Matrix* o, int thr) {
        FilterAZeile(i, o, &work1, &work4, thr, tp1Type, tp1Length, tp2Type, tp2Length);
    });
}

// Two passes of 22 steps (7 for green, 1 for the weight copy, 14 for red and blue) plus the colour
// differences, the turn between passes and the colour sums: 44 + 3 = 47. Adding or removing a
// monitor call in a stage changes this number.
int RauschfilterLM002::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 47; }
// Two stages of 7 steps and the turn between them.
int RauschfilterLM002::GetMaxSendCount0(CBereich_Offset*, CI2Matrix*) { return 15; }

// Gives dst the exchanged counts first, so that a 3 x 4 source is written as 4 x 3. Nothing is
// allocated: dst's buffer must already hold as many pixels. src and dst must be different planes,
// as the first assignment would otherwise spoil the count the second one reads.
int RauschfilterLM002::SpiegelungMitFormat(CI2Matrix* src, CI2Matrix* dst) {
    dst->rows = src->columns;
    dst->columns = src->rows;
    BildSpiegelung(src, dst);
    return 0;
}

// Exchanges only the counts. The pixels stay as they are and lose their meaning, so this suits
// scratch planes that the next stage fills anew.
int RauschfilterLM002::FormatTauschen(CI2Matrix* p) {
    const int rows = p->rows;
    p->rows = p->columns;
    p->columns = rows;
    return 0;
}

// Takes over the source's format before copying, because dst may still have the format of the
// previous pass. Its buffer must already hold as many pixels.
int RauschfilterLM002::KopieMitFormat(CI2Matrix* src, CI2Matrix* dst) {
    dst->rows = src->rows;
    dst->columns = src->columns;
    SchnelleBildCopy(src, dst);
    return 0;
}

// Runs once, between the passes. The outputs become inputs along with their transposed format, and
// work4 follows so that the next stage finds all its planes in one size.
int RauschfilterLM002::SpiegelungHin() {
    KopieMitFormat(redOut, redIn);
    KopieMitFormat(greenOut, greenIn);
    KopieMitFormat(blueOut, blueIn);
    FormatTauschen(&work4);
    UpdateUeberwachung("SpiegelungHin", 0, 0);
    return 0;
}

// The single-plane run uses work1 as its weight plane, so it has to be turned together with work4.
int RauschfilterLM002::SpiegelungHinEinzelbild() {
    KopieMitFormat(redOut, redIn);
    FormatTauschen(&work1);
    FormatTauschen(&work4);
    UpdateUeberwachung("SpiegelungHin", 0, 0);
    return 0;
}

// Smooths along rows only; the columns get their turn through the transposition. Type 1 is the
// Gauss mean, type 2 and the remaining types go to two different row filters, and failure leaves
// by a thrown int, not by the return value.
int RauschfilterLM002::ZeilenTPFilter(int type, int length, CI2Matrix* in, CI2Matrix* out) {
    if (length < 1) {
        SchnelleBildCopy(in, out);
        return 0;
    }
    if (type == 1) {
        GaussZeilenFilter000 g;
        const int rc = g.ZeilenMittelung(length, in, out);
        // The binomial row mean refuses by result without writing; the
        // stage cannot go on with an unfilled plane.
        if (rc == -1) throw 8;
        // The size refusal is already handled above, so a negative result here means a length the
        // row cannot take.
        if (rc < 0) throw 7;
    } else if (type == 2) {
        ZeilenFilter001().ZeilenMittelung(length, in, out);
    } else {
        ZeilenFilter000().ZeilenMittelung(length, in, out);
    }
    return 0;
}

// in must stay unchanged until the weighting, which blends it with the twice smoothed row. tmp
// holds in turn the first low pass, the difference and the blended picture; D keeps the weights
// after the call, and the six-plane run takes green's measure from there.
int RauschfilterLM002::FilterAZeile(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* tmp, int thr,
                                    int type1, int len1, int type2, int len2) {
    ZeilenTPFilter(type1, len1, in, tmp);
    UpdateUeberwachung("TP1", type1, len1);
    ZeilenTPFilter(type2, len2, tmp, out);
    UpdateUeberwachung("TP2", type2, len2);
    // Replaces the first low pass in tmp by its distance from the second. Small values mean a flat
    // area, large ones an edge or texture.
    BildDifferenzAbsolut(out, tmp);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    // Smoothing the difference keeps single noisy pixels from switching the blend on and off.
    ZeilenTPFilter(type2, len2, tmp, D);
    UpdateUeberwachung("TP2W", type2, len2);
    // The blend works in place on tmp, which leaves out free to receive the transposed result.
    SchnelleBildCopy(out, tmp);
    UpdateUeberwachung("SchnelleBildCopy", thr, 0);
    // With thr 20, weight 5, input 100 and smoothed value 80 the pixel becomes (5 x 100 + 15 x 80)
    // / 20 = 85.
    WichtungsFilterA(in, tmp, D, thr);
    UpdateUeberwachung("WichtungsFilterA", thr, 0);
    SpiegelungMitFormat(tmp, out);
    UpdateUeberwachung("BildSpiegelung", thr, 0);
    return 0;
}

// Follows the same path as FilterAZeile, but the blend also asks green. greenWeight must therefore
// be set by this pass's green stage and have the same format as in.
int RauschfilterLM002::FilterBZeile(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* tmp, int thrA,
                                    int thrB, int type3, int len3, int type4, int len4) {
    ZeilenTPFilter(type3, len3, in, tmp);
    UpdateUeberwachung("TP3", type3, len3);
    ZeilenTPFilter(type4, len4, tmp, out);
    UpdateUeberwachung("TP4", type4, len4);
    BildDifferenzAbsolut(out, tmp);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
    ZeilenTPFilter(type4, len4, tmp, D);
    UpdateUeberwachung("TP4W", type4, len4);
    SchnelleBildCopy(out, tmp);
    UpdateUeberwachung("SchnelleBildCopy", 0, 0);
    WichtungsFilterB(in, tmp, greenWeight, thrA, D, thrB);
    UpdateUeberwachung("WichtungsFilterBT", thrA, thrB);
    SpiegelungMitFormat(tmp, out);
    UpdateUeberwachung("BildSpiegelung", thrB, 0);
    return 0;
}

// ---------------------------------------------------------------- RauschfilterLM003

RauschfilterLM003::RauschfilterLM003() = default;
RauschfilterLM003::~RauschfilterLM003() = default;

int RauschfilterLM003::Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                                 CI2Matrix* bOut) {
    return SechsEbenenZeile(
        *this, rIn, gIn, bIn, rOut, gOut, bOut, {&work4, &work6, &work7},
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d, int thr) {
            FilterAT(in, out, d, &work4, &work6, &work7, thr, tp1Type, tp1Length, tp2Type, tp2Length);
        },
        [this](CI2Matrix* in, CI2Matrix* out, CI2Matrix* d, int thrA, int thrB, bool blue) {
            if (blue)
                FilterBT(in, out, d, &work4, &work6, &work7, thrA, thrB, blueTp3Type, blueTp3Length, blueTp4Type,
                         blueTp4Length);
            else
                FilterBT(in, out, d, &work4, &work6, &work7, thrA, thrB, redTp3Type, redTp3Length, redTp4Type,
                         redTp4Length);
        });
}

int RauschfilterLM003::Filterung(CI2Matrix* in, CI2Matrix* out) {
    // The stage needs four scratch planes here, work1 among them for the weights.
    return EineEbeneZeile(*this, in, out, {&work1, &work4, &work6, &work7},
                          [this](CI2Matrix* i, CI2Matrix* o, int thr) {
                              FilterAT(i, o, &work1, &work4, &work6, &work7, thr, tp1Type, tp1Length, tp2Type,
                                       tp2Length);
                          });
}

int RauschfilterLM003::FilterungBayermask(CI2Matrix* in, CI2Matrix* out) {
    return BayerZeile(*this, in, out, {&work1, &work4, &work6, &work7}, [this](CI2Matrix* i, CI2Matrix* o, int thr) {
        FilterAT(i, o, &work1, &work4, &work6, &work7, thr, tp1Type, tp1Length, tp2Type, tp2Length);
    });
}

// Frees the two planes this class adds, then lets the base class release its own. The run
// templates call it at the end of a run, whether or not a stage failed.
int RauschfilterLM003::ParameterExit() {
    work6.Clear();
    work7.Clear();
    return RauschfilterLM002::ParameterExit();
}

// Same turn as in the base class, but all three work planes must change format, or the stage would
// mix upright and transposed planes.
int RauschfilterLM003::SpiegelungHin() {
    KopieMitFormat(redOut, redIn);
    KopieMitFormat(greenOut, greenIn);
    KopieMitFormat(blueOut, blueIn);
    for (CI2Matrix* w : {&work4, &work6, &work7}) FormatTauschen(w);
    UpdateUeberwachung("SpiegelungHin", 0, 0);
    return 0;
}

int RauschfilterLM003::SpiegelungHinEinzelbild() {
    KopieMitFormat(redOut, redIn);
    for (CI2Matrix* w : {&work1, &work4, &work6, &work7}) FormatTauschen(w);
    UpdateUeberwachung("SpiegelungHin", 0, 0);
    return 0;
}

// A stage has 10 steps here: two passes of 10 + 1 + 20, plus the 3 steps outside the stages.
int RauschfilterLM003::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 65; }
// Two stages of 10 steps and one turn.
int RauschfilterLM003::GetMaxSendCount0(CBereich_Offset*, CI2Matrix*) { return 21; }

// W holds the weight of each pixel and N the row mean of these weights. The row filter expects
// them in the opposite order, N before W. For L below 1 neither is read and the input is copied.
int RauschfilterLM003::NormierteZeilenMittelung(int L, CI2Matrix* in, CI2Matrix* out, CI2Matrix* W, CI2Matrix* N) {
    if (L < 1)
        SchnelleBildCopy(in, out);
    else
        ZeilenFilter005().GewichteteZeilenMittelung(L, in, out, N, W);
    return 0;
}

// Turns out from the second low pass into the measure of detail. This step is separate so that a
// derived class can measure differently; the flag that tells stage B from stage A is not needed
// for a plain difference.
void RauschfilterLM003::Differenz(CI2Matrix* P, CI2Matrix* out, bool) {
    BildDifferenzAbsolut(P, out);
    UpdateUeberwachung("BildDifferenzAbsolut", 0, 0);
}

// Uses the measure twice: as weights of a second mean, so that pixels beyond an edge hardly enter
// it, and then for the blend with the input. P keeps the first low pass throughout, because that
// mean is taken of it.
int RauschfilterLM003::FilterAT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N,
                                CI2Matrix* P, int thr, int type1, int len1, int type2, int len2) {
    ZeilenTPFilter(type1, len1, in, P);
    UpdateUeberwachung("TP1", type1, len1);
    ZeilenTPFilter(type2, len2, P, out);
    UpdateUeberwachung("TP2", type2, len2);
    // The second low pass is lost here. It served only for the measure, and out is filled again by
    // the weighted mean.
    Differenz(P, out, false);
    ZeilenTPFilter(type2, len2, out, D);
    UpdateUeberwachung("TP2W", type2, len2);
    // D itself is still needed for the blend, so the complement is formed in a copy.
    SchnelleBildCopy(D, E);
    Komplement(thr, E);
    UpdateUeberwachung("Komplement", thr, thr);
    // The norm is the mean of the weights over the same length as the weighted mean that follows;
    // changing one length without the other would shift the brightness.
    ZeilenTPFilter(2, len2, E, N);
    UpdateUeberwachung("FilterNormierung", 2, len2);
    NormierteZeilenMittelung(len2, P, out, E, N);
    UpdateUeberwachung("FilterNormierung", len2, len2);
    // The weights in E are used up; the plane now takes the smoothed picture for the blend in
    // place.
    SchnelleBildCopy(out, E);
    UpdateUeberwachung("SchnelleBildCopy", thr, 0);
    WichtungsFilterA(in, E, D, thr);
    UpdateUeberwachung("WichtungsFilterAT", thr, 0);
    SpiegelungMitFormat(E, out);
    UpdateUeberwachung("BildSpiegelung", thr, 0);
    return 0;
}

// Everything of stage B except the transposition, with its result left in E. Keeping the turn out
// lets a caller repeat the stage in the same direction.
void RauschfilterLM003::StufeB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N,
                               CI2Matrix* P, int thrA, int thrB, int type3, int len3, int type4, int len4) {
    ZeilenTPFilter(type3, len3, in, P);
    UpdateUeberwachung("TP3", type3, len3);
    ZeilenTPFilter(type4, len4, P, out);
    UpdateUeberwachung("TP4", type4, len4);
    Differenz(P, out, true);
    ZeilenTPFilter(type4, len4, out, D);
    UpdateUeberwachung("TP4W", type4, len4);
    SchnelleBildCopy(D, E);
    Komplement(thrB, E);
    UpdateUeberwachung("Komplement", thrB, thrB);
    ZeilenTPFilter(2, len4, E, N);
    UpdateUeberwachung("FilterNormierung", 2, len4);
    NormierteZeilenMittelung(len4, P, out, E, N);
    UpdateUeberwachung("FilterNormierung", len4, len4);
    SchnelleBildCopy(out, E);
    UpdateUeberwachung("SchnelleBildCopy", thrA, 0);
    WichtungsFilterB(in, E, greenWeight, thrA, D, thrB);
    UpdateUeberwachung("WichtungsFilterBT", thrA, thrB);
}

int RauschfilterLM003::FilterBT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N,
                                CI2Matrix* P, int thrA, int thrB, int type3, int len3, int type4, int len4) {
    StufeB(in, out, D, E, N, P, thrA, thrB, type3, len3, type4, len4);
    SpiegelungMitFormat(E, out);
    UpdateUeberwachung("BildSpiegelung", thrA, 0);
    return 0;
}

// ---------------------------------------------------------------- RauschfilterLM003A

RauschfilterLM003A::RauschfilterLM003A() : repetitions(1) {}
RauschfilterLM003A::~RauschfilterLM003A() = default;

// Repeats stage B along the same rows before turning the picture once. Green's weights stay the
// same for each repetition, while the colour weights are measured anew from the smoother input.
int RauschfilterLM003A::FilterBT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N,
                                 CI2Matrix* P, int thrA, int thrB, int type3, int len3, int type4, int len4) {
    const int n = Wiederholungen();
    for (int r = 0; r < n; ++r) {
        if (r > 0) {
            // Overwrites the stage's input, which the six-plane run allows: it reads these planes
            // again only after refilling them.
            SchnelleBildCopy(E, in);
            UpdateUeberwachung("SchnelleBildCopy", thrA, 0);
        }
        StufeB(in, out, D, E, N, P, thrA, thrB, type3, len3, type4, len4);
    }
    // Reads E, which only StufeB fills, so at least one repetition must have run.
    SpiegelungMitFormat(E, out);
    UpdateUeberwachung("BildSpiegelung", thrA, 0);
    return 0;
}

// The count is stored as given, and the array must reach at least index 19. The runs use the value
// from Wiederholungen().
int RauschfilterLM003A::SetParameter(int* ints, double* doubles) {
    RauschfilterLM000::SetParameter(ints, doubles);
    repetitions = ints[19];
    return 1;
}

int RauschfilterLM003A::GetParameter(int* ints, double* doubles) {
    RauschfilterLM000::GetParameter(ints, doubles);
    ints[19] = repetitions;
    return 1;
}

// With n repetitions a stage B takes 9n steps, n - 1 copies and one turn, so 10n; four such stages
// make 40n. The other 25 are two green stages of 10, two weight copies and 3 single steps. One
// repetition gives 65, two give 105.
int RauschfilterLM003A::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) {
    return pixcore::ToInt(40 * int64_t{Wiederholungen()} + 25);
}

// ---------------------------------------------------------------- RauschfilterLM003B

RauschfilterLM003B::RauschfilterLM003B()
    : rootThreshold(256), shiftA(6), shiftB(6), tableA(nullptr), tableB(nullptr), luts(nullptr), tableLength(0) {}
RauschfilterLM003B::~RauschfilterLM003B() = default;

// Gate of the three runs: -1 without a table object, 2 when the tables cannot be allocated, 0 when
// ready. A nonzero result ends the run before a plane is touched.
int RauschfilterLM003B::Bereit() {
    if (!luts) return -1;
    // Fitted to the current values, so the table covers every index the
    // weights can ask for, even after m changed since the last refresh.
    return UpdateWurzelLuts() == 2 ? 2 : 0;
}

int RauschfilterLM003B::Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                                  CI2Matrix* bOut) {
    if (const int rc = Bereit()) return rc;
    return RauschfilterLM003A::Filterung(rIn, gIn, bIn, rOut, gOut, bOut);
}

int RauschfilterLM003B::Filterung(CI2Matrix* in, CI2Matrix* out) {
    if (const int rc = Bereit()) return rc;
    return RauschfilterLM003A::Filterung(in, out);
}

int RauschfilterLM003B::FilterungBayermask(CI2Matrix* in, CI2Matrix* out) {
    if (const int rc = Bereit()) return rc;
    return RauschfilterLM003A::FilterungBayermask(in, out);
}

// Passes the call on unchanged; what sets this class apart in the stage is its own Differenz.
int RauschfilterLM003B::FilterAT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N,
                                 CI2Matrix* P, int thr, int type1, int len1, int type2, int len2) {
    return RauschfilterLM003A::FilterAT(in, out, D, E, N, P, thr, type1, len1, type2, len2);
}

int RauschfilterLM003B::FilterBT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N,
                                 CI2Matrix* P, int thrA, int thrB, int type3, int len3, int type4, int len4) {
    return RauschfilterLM003A::FilterBT(in, out, D, E, N, P, thrA, thrB, type3, len3, type4, len4);
}

// Scales the distance of the two low passes by a table value chosen from the pixel. Green and
// single planes are indexed by brightness, colour differences by their distance from neutral.
void RauschfilterLM003B::Differenz(CI2Matrix* P, CI2Matrix* out, bool stageB) {
    if (stageB)
        WichtungsBerechnungB(P, out);
    else
        WichtungsBerechnungA(P, out);
    UpdateUeberwachung("WichtungsBerechnung", 0, 0);
}

namespace {

// X := (|L - X| x B[index(X)]) >> c in 64 bits, the shift held to 0..30
// and the index to the table. -1 (nothing written) without a table or for
// planes of different size.
template <class Index>
int Gewichte(const CI2Matrix* L, CI2Matrix* X, const uint16_t* table, int length, int shift, Index index) {
    if (!table || length < 1 || !GleichGross(L, X)) return -1;
    // A shift by a negative count or by the full width is undefined, so -2 acts as 0 and 40 as 30.
    const int c = pixcore::Clamp(shift, 0, 30);
    const int64_t n = int64_t{X->rows} * X->columns;
    for (int64_t i = 0; i < n; ++i) {
        // X is both the second low pass and the target, so its old value must be read for distance
        // and index before the result replaces it.
        const int64_t x = X->data[i];
        const int64_t d = x > L->data[i] ? x - L->data[i] : L->data[i] - x;
        const int64_t k = pixcore::Clamp<int64_t>(index(x), 0, length - 1);
        // A distance of 12 with table value 96 and shift 6 gives 1152 >> 6 = 18.
        X->data[i] = static_cast<uint16_t>((d * table[k]) >> c);
    }
    return 0;
}

}  // namespace

// Brightness above maxGrey shares the last entry: with m = 255, an x of 300 uses index 255.
int RauschfilterLM003B::WichtungsBerechnungA(CI2Matrix* L1, CI2Matrix* X) {
    const int64_t m = maxGrey;
    return Gewichte(L1, X, tableB, tableLength, shiftB, [m](int64_t x) { return x < m ? x : m; });
}

// Colour differences carry an offset of m + 1, so the index is the distance from m on either side,
// held to m. With m = 255, x = 300 gives 45, x = 200 gives 55 and x = 600 gives 255 instead of
// 345.
int RauschfilterLM003B::WichtungsBerechnungB(CI2Matrix* L3, CI2Matrix* X) {
    const int64_t m = maxGrey;
    return Gewichte(L3, X, tableB, tableLength, shiftB, [m](int64_t x) {
        const int64_t d = x > m ? x - m : m - x;
        return d < m ? d : m;
    });
}

// Keeps the pointer without owning it, so the object must outlive the runs that use it. A null
// pointer is accepted with 0; the runs then answer -1.
int RauschfilterLM003B::SetWurzelLuts(WurzelLuts000* l) {
    luts = l;
    return UpdateWurzelLuts() == 2 ? 2 : 0;
}

// Returns 1 without a table object, 2 when memory runs out, else 0. The table pointers are views
// into the object's own arrays and have to be fetched again after each refresh.
int RauschfilterLM003B::UpdateWurzelLuts() {
    if (!luts) return 1;
    try {
        luts->Aktualisiere(rootThreshold, shiftA, shiftB, maxGrey);
    } catch (const std::bad_alloc&) {
        // The refresh may have given up the old arrays, so the pointers are dropped together with
        // the length.
        tableA = tableB = nullptr;
        tableLength = 0;
        return 2;
    }
    tableA = luts->rising;
    tableB = luts->falling;
    // Indices run from 0 to maximum, hence one entry more; a maximum of 255 gives 256.
    tableLength = (luts->maximum < 0 ? 0 : luts->maximum) + 1;
    return 0;
}

// Reads up to ints[37]. The result of the refresh is not reported here, but each run repeats it
// through Bereit and returns a failure there.
int RauschfilterLM003B::SetParameter(int* ints, double* doubles) {
    RauschfilterLM003A::SetParameter(ints, doubles);
    rootThreshold = ints[35];
    shiftA = ints[36];
    shiftB = ints[37];
    UpdateWurzelLuts();
    return 1;
}

// Writes to the same positions SetParameter reads, so the array needs at least 38 entries.
int RauschfilterLM003B::GetParameter(int* ints, double* doubles) {
    RauschfilterLM003A::GetParameter(ints, doubles);
    ints[35] = rootThreshold;
    ints[36] = shiftA;
    ints[37] = shiftB;
    return 1;
}

// ---------------------------------------------------------------- RauschfilterLM013

RauschfilterLM013::RauschfilterLM013() = default;
RauschfilterLM013::~RauschfilterLM013() = default;

// Measures detail by the row gradient of the first low pass and uses it unsmoothed as D. The
// second low pass falls away, so its type is ignored and only len2 counts.
int RauschfilterLM013::FilterAT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N,
                                CI2Matrix* P, int thr, int type1, int len1, int, int len2) {
    ZeilenTPFilter(type1, len1, in, P);
    UpdateUeberwachung("TP1", type1, len1);
    ZeilenGradientenBetrag2(P, D);
    UpdateUeberwachung("AbsDifferenzWaagerecht2", 0, 0);
    SchnelleBildCopy(D, E);
    Komplement(thr, E);
    UpdateUeberwachung("Komplement", thr, thr);
    ZeilenTPFilter(2, len2, E, N);
    UpdateUeberwachung("FilterNormierung", 2, len2);
    // The mean is taken of the input, not of P, so the picture is smoothed once; the first low
    // pass only steadies the gradient.
    NormierteZeilenMittelung(len2, in, out, E, N);
    UpdateUeberwachung("FilterNormierung", len2, len2);
    SchnelleBildCopy(out, E);
    UpdateUeberwachung("SchnelleBildCopy", thr, 0);
    WichtungsFilterA(in, E, D, thr);
    UpdateUeberwachung("WichtungsFilterAT", thr, 0);
    SpiegelungMitFormat(E, out);
    UpdateUeberwachung("BildSpiegelung", thr, 0);
    return 0;
}

// Stage B on the same principle, with the gradient of the colour difference compared to thrB and
// green's weights to thrA. Since the rows are columns in the second pass, each pass sees the
// gradient of its own direction.
int RauschfilterLM013::FilterBT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N,
                                CI2Matrix* P, int thrA, int thrB, int type3, int len3, int, int len4) {
    ZeilenTPFilter(type3, len3, in, P);
    UpdateUeberwachung("TP3", type3, len3);
    ZeilenGradientenBetrag2(P, D);
    UpdateUeberwachung("AbsDifferenzWaagerecht2", 0, 0);
    SchnelleBildCopy(D, E);
    Komplement(thrB, E);
    UpdateUeberwachung("Komplement", thrB, thrB);
    ZeilenTPFilter(2, len4, E, N);
    UpdateUeberwachung("FilterNormierung", 2, len4);
    NormierteZeilenMittelung(len4, in, out, E, N);
    UpdateUeberwachung("FilterNormierung", len4, len4);
    SchnelleBildCopy(out, E);
    UpdateUeberwachung("SchnelleBildCopy", thrA, 0);
    WichtungsFilterB(in, E, greenWeight, thrA, D, thrB);
    UpdateUeberwachung("WichtungsFilterBT", thrA, thrB);
    SpiegelungMitFormat(E, out);
    UpdateUeberwachung("BildSpiegelung", thrA, 0);
    return 0;
}
