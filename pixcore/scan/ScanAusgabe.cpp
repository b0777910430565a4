// Green merges, guided red and blue interpolation and the output
// combinations of a sensor-shift scan.
#include "core/BildFunktionen.h"
#include "core/GaussFilter.h"
#include "core/GrauwertArithmetik.h"
#include "core/Numerik.h"
#include "filters/KrmGltFilter.h"
#include "scan/ScanKernels.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace pixcore::scan {
namespace {

// Thrown as a plain int by Arbeit, so a handler has to catch int; one for std::exception would let
// it pass.
constexpr int kKeinSpeicher = 2;
constexpr int kLaplace = 15003;
constexpr int kLaplaceDifferenz = 15004;
constexpr int kGesteuert = 15005;

// At and Ref below index without any check, so this test and the range tests have to come before
// them.
bool Hat(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }

// Widened to signed 64 bits so that differences of 16-bit samples can go negative and the weighted
// products further down do not overflow.
int64_t At(const CI2Matrix* m, int r, int c) { return m->data[static_cast<size_t>(r) * m->columns + c]; }
uint16_t& Ref(CI2Matrix* m, int r, int c) { return m->data[static_cast<size_t>(r) * m->columns + c]; }

bool HatGroesse(const CI2Matrix* m, int rows, int columns) {
    return Hat(m) && m->rows == rows && m->columns == columns;
}

// The region clipped to a plane; false when nothing is left.
bool Geschnitten(const CBereich* region, const CI2Matrix* m, CBereich& out) {
    // On this early exit out is left as it was; on an empty intersection it has already been
    // overwritten. Use it only after true.
    if (!region || !Hat(m)) return false;
    // Bounds are inclusive and Init takes the column before the row. Region columns -3..20 on a
    // plane of 10 columns become 0..9.
    out.Init(std::max(region->firstColumn, 0), std::max(region->firstRow, 0),
             std::min(region->lastColumn, m->columns - 1), std::min(region->lastRow, m->rows - 1));
    return out.firstRow <= out.lastRow && out.firstColumn <= out.lastColumn;
}

// A work plane released on every path.
struct Arbeit {
    CI2Matrix m;
    Arbeit(int rows, int columns) {
        // A constructor that throws leaves no object, so code holding an Arbeit can rely on the
        // plane being there.
        if (m.Create(rows, columns) != 0) throw kKeinSpeicher;
    }
    ~Arbeit() { m.Clear(); }
    // Copying is off so that exactly one object clears the plane.
    Arbeit(const Arbeit&) = delete;
    Arbeit& operator=(const Arbeit&) = delete;
};

// Chooses how strongly the measured colour value counts against the estimate taken from green; the
// estimate itself is the same for the three kinds.
enum class Art { kGruenLaplace, kLaplaceDifferenz, kGesteuert };

// One output value at P(pr, pc) with G(gr, gc).
int64_t Farbwert(Art art, int64_t maxGrey, int shift, const CI2Matrix* p, int pr, int pc, const CI2Matrix* g,
                 int gr, int gc) {
    // Neighbours are two pixels away in both planes, so the caller must keep both positions at
    // least two rows and columns inside their planes.
    const int64_t P0 = At(p, pr, pc), Pu = At(p, pr - 2, pc), Pd = At(p, pr + 2, pc), Pl = At(p, pr, pc - 2),
                  Pr = At(p, pr, pc + 2);
    const int64_t G0 = At(g, gr, gc), Gu = At(g, gr - 2, gc), Gd = At(g, gr + 2, gc), Gl = At(g, gr, gc - 2),
                  Gr = At(g, gr, gc + 2);
    const int64_t lpv = 2 * P0 - Pu - Pd, lph = 2 * P0 - Pl - Pr;
    const int64_t lgv = 2 * G0 - Gu - Gd, lgh = 2 * G0 - Gl - Gr;
    const int64_t Pv = Abs(lpv), Ph = Abs(lph);
    // The direction in which the colour plane bends less is taken, so that the estimate runs along
    // an edge and not across it. A tie goes to horizontal.
    const bool vertikal = Pv < Ph;
    const int64_t w = vertikal ? Pv : Ph;
    // Green at the point plus the mean colour-minus-green difference of the two neighbours in that
    // direction. With G0 = 100, both P neighbours 60 and both G neighbours 90 this gives 100 +
    // (120 - 180) / 2 = 70.
    const int64_t E = vertikal ? G0 + ((Pd + Pu - Gd - Gu) >> 1) : G0 + ((Pr + Pl - Gr - Gl) >> 1);
    int64_t gewicht;  // weight of P(p)
    switch (art) {
        // Small when colour and green bend alike; then the estimate dominates. Where they
        // disagree, the measured value gains weight.
        case Art::kLaplaceDifferenz: gewicht = vertikal ? Abs(lpv - lgv) : Abs(lph - lgh); break;
        case Art::kGesteuert: {
            const int64_t gl = vertikal ? Abs(lgv) : Abs(lgh);
            // The gate: the measured value stays unless the colour's curvature exceeds green's by
            // more than the factor 2^shift. With gl = 10 and shift = 2, w has to be above 40. Flat
            // green (gl = 0) passes for any w above 0, and the result is then E alone.
            if (!((gl << shift) < w)) return Clamp<int64_t>(P0, 0, maxGrey);
            gewicht = gl;
            break;
        }
        default: gewicht = vertikal ? Abs(lgv) : Abs(lgh); break;
    }
    // The colour's own curvature w weighs the estimate, so a locally flat colour keeps its value.
    // P0 = 80, E = 70, w = 30, gewicht = 10 give (2100 + 800) / 40 = 72. With both weights 0 the
    // division is avoided and P0 stays.
    const int64_t v = w + gewicht > 0 ? (w * E + gewicht * P0) / (w + gewicht) : P0;
    // E can fall below 0 or rise above maxGrey where green has a steep step, and the callers cast
    // the result to 16 bits.
    return Clamp<int64_t>(v, 0, maxGrey);
}

// Gradients are below 2^19: a shift up to 40 stays inside 64 bits.
int Verschiebung(int shift) { return std::clamp(shift, 0, 40); }

// Shared driver of the forms that write to a separate plane. p is addressed in plane coordinates,
// g and out relative to the clipped region's corner, hence the subtraction of firstRow and
// firstColumn in the loop.
int Interpolation(Art art, const CBereich* region, int maxGrey, int shift, const CI2Matrix* p, const CI2Matrix* g,
                  CI2Matrix* out) {
    CBereich b;
    if (!Geschnitten(region, p, b)) return -1;
    const int rows = b.Rows(), cols = b.Columns();
    // Sizes are compared with the clipped region, not the one passed in. out must not be g,
    // because the copy below would overwrite the green guide before it is read.
    if (!HatGroesse(g, rows, cols) || !HatGroesse(out, rows, cols) || out == g) return -1;
    // The two outermost rows and columns stay P.
    if (BVA_CopyMatrix(&b, p, out) != 0) return -1;
    const int s = Verschiebung(shift);
    // A region with fewer than five rows or columns never enters the loop body, and out is then a
    // plain copy of p.
    for (int r = b.firstRow + 2; r <= b.lastRow - 2; ++r)
        for (int c = b.firstColumn + 2; c <= b.lastColumn - 2; ++c)
            Ref(out, r - b.firstRow, c - b.firstColumn) = static_cast<uint16_t>(
                Farbwert(art, maxGrey, s, p, r, c, g, r - b.firstRow, c - b.firstColumn));
    return 0;
}

// The in-place form reads already updated neighbours above and left; its
// region must span the planes' width.
bool SpanntBreite(const CBereich* region, const CI2Matrix* p, CBereich& b) {
    // On success b holds the clipped region. Only the columns must be complete; the rows may be a
    // part of the plane.
    return Geschnitten(region, p, b) && b.firstColumn == 0 && b.lastColumn == p->columns - 1 &&
           region->firstColumn <= 0 && region->lastColumn >= p->columns - 1;
}

}  // namespace

// merged and mean first hold the smoothed versions of g1 and g2 and are replaced pixel by pixel by
// the results, so the two outputs double as work planes.
int MergeGreenSmoothWeighted(const CBereich* region, const CI2Matrix* g1, const CI2Matrix* g2, CI2Matrix* merged,
                             CI2Matrix* mean) {
    if (!region || !Hat(g1) || !Hat(g2)) return -1;
    const CI2Matrix* a = g1;
    const CI2Matrix* b = g2;
    CBereich r;
    r.Set(region);
    std::unique_ptr<Arbeit> ka, kb;
    // Two planes that already have the region's size are taken as cut out and read from their own
    // origin, whatever the region's position. Otherwise both are read at the region, through
    // copies.
    if (!(HatGroesse(g1, r.Rows(), r.Columns()) && HatGroesse(g2, r.Rows(), r.Columns()))) {
        // Clipping is done against g1 only, so g2 must still contain the clipped region's last row
        // and column.
        if (!Geschnitten(region, g1, r) || r.lastRow >= g2->rows || r.lastColumn >= g2->columns) return -1;
        ka = std::make_unique<Arbeit>(r.Rows(), r.Columns());
        kb = std::make_unique<Arbeit>(r.Rows(), r.Columns());
        BVA_CopyMatrix(&r, g1, &ka->m);
        BVA_CopyMatrix(&r, g2, &kb->m);
        a = &ka->m;
        b = &kb->m;
    }
    const int rows = a->rows, cols = a->columns;
    // The binomial smoothing needs three columns and two rows.
    if (rows < 2 || cols < 3 || !HatGroesse(merged, rows, cols) || !HatGroesse(mean, rows, cols) || merged == mean)
        return -1;
    GaussFilter000 gauss;
    // The loop below reads a and b again after the smoothing, so the filter has to leave its input
    // unchanged.
    if (gauss.GaussMittelung(1, const_cast<CI2Matrix*>(a), merged) < 0) return -1;
    if (gauss.GaussMittelung(1, const_cast<CI2Matrix*>(b), mean) < 0) return -1;
    const size_t n = static_cast<size_t>(rows) * cols;
    for (size_t i = 0; i < n; ++i) {
        // All four values are fetched before either output is written, since S1 and S2 lie in the
        // very pixels about to be replaced.
        const int64_t G1 = a->data[i], G2 = b->data[i], S1 = merged->data[i], S2 = mean->data[i];
        // The weights are crossed: each green is weighted by the other's deviation, so the calmer
        // one wins. G1 = S1 = 100, G2 = 140 and S2 = 130 give u = 10, v = 0 and a merged value of
        // 100. With no deviation in either, the mean is used.
        const int64_t u = Abs(G2 - S2), v = Abs(G1 - S1);
        merged->data[i] = static_cast<uint16_t>(u + v == 0 ? (G1 + G2) >> 1 : (G1 * u + G2 * v) / (u + v));
        mean->data[i] = static_cast<uint16_t>((G1 + G2) >> 1);
    }
    return 0;
}

// a is updated while it is scanned, so its neighbours above and to the left are already merged
// within the region, whereas b is read unchanged throughout. Changing the scan order changes the
// result.
int MergeGreenLaplaceWeighted(const CBereich* region, CI2Matrix* a, const CI2Matrix* b) {
    if (!region || !Hat(a) || !HatGroesse(b, a->rows, a->columns)) return -1;
    // Only the plane's outermost pixels are left out, because the Laplacian needs four neighbours.
    // At an inner region edge it reads pixels outside the region.
    const int r0 = std::max(region->firstRow, 1), r1 = std::min(region->lastRow, a->rows - 2);
    const int c0 = std::max(region->firstColumn, 1), c1 = std::min(region->lastColumn, a->columns - 2);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const int64_t A = At(a, r, c), B = At(b, r, c);
            const int64_t la = Abs(4 * A - At(a, r - 1, c) - At(a, r + 1, c) - At(a, r, c - 1) - At(a, r, c + 1));
            const int64_t lb = Abs(4 * B - At(b, r - 1, c) - At(b, r + 1, c) - At(b, r, c - 1) - At(b, r, c + 1));
            // Crossed weights again: la = 30, lb = 10, A = 100, B = 120 give (30 x 120 + 10 x 100)
            // / 40 = 115, nearer to the smoother plane b.
            Ref(a, r, c) = static_cast<uint16_t>(la + lb == 0 ? (A + B) >> 1 : (la * B + lb * A) / (la + lb));
        }
    return 0;
}

int InterpolateColourGreenLaplace(const CBereich* region, int maxGrey, const CI2Matrix* p, const CI2Matrix* g,
                                  CI2Matrix* out) {
    // The shift of 0 is a filler; only the gated kind reads it.
    return Interpolation(Art::kGruenLaplace, region, maxGrey, 0, p, g, out);
}

int InterpolateColourLaplaceDifference(const CBereich* region, int maxGrey, const CI2Matrix* p,
                                       const CI2Matrix* g, CI2Matrix* out) {
    return Interpolation(Art::kLaplaceDifferenz, region, maxGrey, 0, p, g, out);
}

int InterpolateColourGated(const CBereich* region, int maxGrey, int shift, const CI2Matrix* p, const CI2Matrix* g,
                           CI2Matrix* out) {
    return Interpolation(Art::kGesteuert, region, maxGrey, shift, p, g, out);
}

int InterpolateColourGatedInPlace(const CBereich* region, int maxGrey, int shift, CI2Matrix* p,
                                  const CI2Matrix* g) {
    CBereich b;
    // p and g must be different planes, otherwise the guide would change while it is still being
    // read.
    if (!Hat(p) || !HatGroesse(g, p->rows, p->columns) || p == g || !SpanntBreite(region, p, b)) return -1;
    const int s = Verschiebung(shift);
    // Each call leaves the two outermost rows of its region unchanged, so processing a plane in
    // bands does not give the same result as one call.
    for (int r = b.firstRow + 2; r <= b.lastRow - 2; ++r)
        for (int c = b.firstColumn + 2; c <= b.lastColumn - 2; ++c)
            Ref(p, r, c) = static_cast<uint16_t>(Farbwert(Art::kGesteuert, maxGrey, s, p, r, c, g, r, c));
    return 0;
}

int ScanOutputCopy(const CBereich* region, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4,
                   CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) {
    if (!region || !Hat(p1) || !Hat(p2) || !Hat(p3) || !Hat(p4) || !Hat(o1) || !Hat(o2) || !Hat(o3)) return -1;
    // Has to come first: the green output is taken from p3 afterwards.
    if (BildSummeShift(1, p2, p3) != 0) return -1;
    // The first failure ends the chain, and outputs written before it keep their new contents.
    int rc = BVA_CopyMatrix(region, p1, o1);
    if (rc == 0) rc = BVA_CopyMatrix(region, p3, o2);
    if (rc == 0) rc = BVA_CopyMatrix(region, p4, o3);
    return rc;
}

int ScanOutputSmoothed(const CBereich* region, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4,
                       CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) {
    if (!region || !Hat(p1) || !Hat(p2) || !Hat(p3) || !Hat(p4) || !Hat(o1) || !Hat(o2) || !Hat(o3)) return -1;
    if (BildSummeShift(1, p2, p3) != 0) return -1;
    CBereich b;
    // Glaettung gets a local copy, so the caller's const region stays untouched.
    b.Set(region);
    int rc = CKrmGltFilter000().Glaettung(&b, p1, o1);
    if (rc == 0) rc = CKrmGltFilter000().Glaettung(&b, p3, o2);
    if (rc == 0) rc = CKrmGltFilter000().Glaettung(&b, p4, o3);
    return rc;
}

namespace {

int Farbe(int kind, const CBereich* region, int maxGrey, int shift, const CI2Matrix* p, const CI2Matrix* g,
          CI2Matrix* out) {
    switch (kind) {
        case kLaplace: return InterpolateColourGreenLaplace(region, maxGrey, p, g, out);
        case kLaplaceDifferenz: return InterpolateColourLaplaceDifference(region, maxGrey, p, g, out);
        // kind is not checked: any value other than 15003 and 15004 runs the gated form.
        default: return InterpolateColourGated(region, maxGrey, shift, p, g, out);
    }
}

// Smoothing of a whole plane: 000, or 001 with its shift when `selektiv`.
int Glaetten(bool selektiv, int filterShift, CI2Matrix* in, CI2Matrix* out) {
    if (!selektiv) return CKrmGltFilter000().Glaettung(in, out);
    CKrmGltFilter001 f;
    f.shift = filterShift;
    return f.Glaettung(in, out);
}

// Green has to be finished first, because its smoothed plane o2 guides both colours. The work
// plane holds the unsmoothed merged green, then red, then blue, each smoothed from there into its
// output.
int Gefiltert(int kind, bool selektiv, const CBereich* region, int maxGrey, int shift, int filterShift,
              CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2,
              CI2Matrix* o3) {
    if (!region || !Hat(p1) || !Hat(p4) || !Hat(o1) || !Hat(o2) || !Hat(o3)) return -1;
    // Sized like o2, so the merge refuses the call when o2 does not match the region. p2 and p3
    // are checked there too.
    Arbeit t(o2->rows, o2->columns);
    // The mean written to o2 is a by-product that the next step overwrites.
    int rc = MergeGreenSmoothWeighted(region, p2, p3, &t.m, o2);
    if (rc == 0) rc = Glaetten(selektiv, filterShift, &t.m, o2);
    if (rc == 0) rc = Farbe(kind, region, maxGrey, shift, p1, o2, &t.m);
    if (rc == 0) rc = Glaetten(selektiv, filterShift, &t.m, o1);
    if (rc == 0) rc = Farbe(kind, region, maxGrey, shift, p4, o2, &t.m);
    if (rc == 0) rc = Glaetten(selektiv, filterShift, &t.m, o3);
    return rc;
}

}  // namespace

int ScanOutputMerged(int kind, const CBereich* region, int maxGrey, int shift, CI2Matrix* p1, CI2Matrix* p2,
                     CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) {
    // o3 takes the unneeded mean here and serves as scratch until blue is written to it by the
    // last step.
    int rc = MergeGreenSmoothWeighted(region, p2, p3, o2, o3);
    if (rc == 0) rc = Farbe(kind, region, maxGrey, shift, p1, o2, o1);
    if (rc == 0) rc = Farbe(kind, region, maxGrey, shift, p4, o2, o3);
    return rc;
}

int FilteredOutputGreenLaplace(const CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                               CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) {
    return Gefiltert(kLaplace, false, region, maxGrey, 0, 0, p1, p2, p3, p4, o1, o2, o3);
}

int FilteredOutputLaplaceDifference(const CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2,
                                    CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) {
    return Gefiltert(kLaplaceDifferenz, false, region, maxGrey, 0, 0, p1, p2, p3, p4, o1, o2, o3);
}

int FilteredOutputGated(const CBereich* region, int maxGrey, int shift, CI2Matrix* p1, CI2Matrix* p2,
                        CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) {
    return Gefiltert(kGesteuert, false, region, maxGrey, shift, 0, p1, p2, p3, p4, o1, o2, o3);
}

int FilteredOutputGatedSelective(const CBereich* region, int maxGrey, int shift, int filterShift, CI2Matrix* p1,
                                 CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2,
                                 CI2Matrix* o3) {
    return Gefiltert(kGesteuert, true, region, maxGrey, shift, filterShift, p1, p2, p3, p4, o1, o2, o3);
}

int ScanOutputInPlace(const CBereich* region, int maxGrey, int shift, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                      CI2Matrix* p4) {
    CBereich b;
    // Checked before anything is written.
    if (!Hat(p2) || !SpanntBreite(region, p2, b) || !HatGroesse(p1, p2->rows, p2->columns) ||
        !HatGroesse(p4, p2->rows, p2->columns))
        return -1;
    // Merging precedes both interpolations, since p2 is their guide. p3 is only read.
    int rc = MergeGreenLaplaceWeighted(region, p2, p3);
    if (rc == 0) rc = InterpolateColourGatedInPlace(region, maxGrey, shift, p1, p2);
    if (rc == 0) rc = InterpolateColourGatedInPlace(region, maxGrey, shift, p4, p2);
    return rc;
}

int FilteredOutputInPlace(const CBereich* region, int maxGrey, int shift, int filterShift, CI2Matrix* p1,
                          CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4) {
    CBereich b;
    if (!Hat(p3) || !SpanntBreite(region, p3, b)) return -1;
    for (const CI2Matrix* p : {p1, p2, p4})
        if (!HatGroesse(p, p3->rows, p3->columns)) return -1;
    // The roles of p2 and p3 are swapped against ScanOutputInPlace: the merge builds up in p3 so
    // that the smoothing can write the final green to p2, after which p3 is free as scratch.
    int rc = MergeGreenLaplaceWeighted(region, p3, p2);
    // Smoothing covers the whole plane, so rows outside the region change as well, although merge
    // and interpolation stay within it.
    if (rc == 0) rc = Glaetten(true, filterShift, p3, p2);
    // Each colour is interpolated in place, copied to p3 and smoothed back from there. Green in p2
    // is not changed by this, so both colours see the same guide.
    for (CI2Matrix* farbe : {p1, p4}) {
        if (rc == 0) rc = InterpolateColourGatedInPlace(region, maxGrey, shift, farbe, p2);
        if (rc == 0) rc = SchnelleBildCopy(farbe, p3);
        if (rc == 0) rc = Glaetten(true, filterShift, p3, farbe);
    }
    return rc;
}

}  // namespace pixcore::scan
