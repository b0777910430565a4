/*
 * Fits colour matrices by weighted least squares, one output channel at a time, and measures in
 * Lab how far their estimates lie from the reference. KanalFit solves one channel's normal
 * equations; the CCKoeffizientenMatrixMitG overloads run it per channel and stack the results as
 * rows. The CCLabDifferenz functions apply a finished matrix patch by patch, and the
 * CCLabDifferenzXYZ functions turn the errors into weights of the type the fit takes. Index k has
 * to mean the same patch in references, terms and weights. Helpers for looking up a white and
 * scaling by it complete the set; nothing is kept between calls.
 */
#include "colour/KalibrierStatistik.h"

#include <algorithm>

#include "colour/KalibrierHilfen.h"
#include "colour/RGBErweiterung.h"
#include "colour/RGBrgbErweiterung.h"

using kalib::Komp;
using kalib::LabDifferenz;
using kalib::Mal;
using kalib::Tripel;

namespace {

double Term(RGBErweiterungVektor* t, int k, int i) { return t->GetRGBErweiterung(k)->terms[i]; }

// C times the terms of patch k.
void Schaetzung(const DMatrix* C, RGBErweiterungVektor* t, int k, double e[3]) {
    RGBErweiterung000* r = t->GetRGBErweiterung(k);
    // The record's own length is passed on, so a matrix with more columns than the patch has terms
    // gives the estimate 0, 0, 0.
    Mal(C, r->terms, r->n, e);
}

// Row `zeile` of C times the first n terms of record r.
double Zeile(const DMatrix* C, int zeile, const RGBErweiterung000* r) {
    if (!C->data || C->rows != 3) return 0;
    // The shorter length decides. A Y row padded by CCVektorZusammenfassung1 is thus read only as
    // far as the RGB record reaches.
    const int n = std::min(C->columns, r->n);
    double s = 0;
    for (int i = 0; i < n; ++i) s += C->data[zeile * C->columns + i] * r->terms[i];
    return s;
}

// The estimate of a chromaticity-model matrix for patch k: x and y from the
// chromaticity terms, Y from the RGB terms. Neither X nor Z is defined for a
// patch without luminance or with y = 0: both are 0 then.
void ChromaSchaetzung(const DMatrix* C, RGBErweiterungVektor* tRGB, RGBErweiterungVektor* tChrom, int k,
                      double e[3]) {
    const RGBErweiterung000* c = tChrom->GetRGBErweiterung(k);
    // The row order is x, Y, y: row 2 holds y, not z, and row 1 goes with the RGB terms.
    const double x = Zeile(C, 0, c), y = Zeile(C, 2, c);
    const double Y = Zeile(C, 1, tRGB->GetRGBErweiterung(k));
    // This guards the divisions by y below. With x = 0.2, y = 0.4 and Y = 20, X is 0.2 * 20 / 0.4
    // = 10 and Z is 0.4 * 20 / 0.4 = 20. Otherwise X and Z are 0 while Y is still passed on, even
    // when negative.
    const bool definiert = Y > 0 && y != 0;
    e[0] = definiert ? x * Y / y : 0.0;
    e[1] = Y;
    e[2] = definiert ? (1.0 - x - y) * Y / y : 0.0;
}

// Patches of non-zero weight in channel c.
int Gewichtete(XYZGewichtVektor* W, int count, int c) {
    int n = 0;
    for (int k = 0; k < count; ++k)
        if (Komp(W->GetElement(k), c) != 0) ++n;
    return n;
}

// One channel's weighted fit on t into a: the kernels' negative code, or
// kCCZuWenigPatches, or 1.
int KanalFit(FarbTripelVektor* y, RGBErweiterungVektor* t, XYZGewichtVektor* W, int c, DVektor* a) {
    // Solves A a = v, with A the weighted products of the terms and v the weighted products of
    // terms and reference.
    const int n = t->GetRGBLen();
    DMatrix A(n, n), Ainv(n, n);
    DVektor v(n);
    int r = CCStatistikMatrixMitG(t, W, c, &A);
    if (r < 0) return r;
    r = CCStatistikVektorMitG(y, t, W, c, &v);
    if (r < 0) return r;
    // Each weighted patch adds at most one to the rank of A, so fewer than n of them cannot
    // determine n coefficients. The test comes before a is created, so a failed fit leaves a
    // alone.
    if (Gewichtete(W, t->count, c) < n) return kCCZuWenigPatches;
    MInvers(&A, &Ainv, 1e-6, 1000);
    a->Create(n);
    MatrixVektorMultiplikation(&Ainv, &v, a);
    return 1;
}

void Leeren(FarbTripelVektor* v) { v->count = 0; }
void Leeren(XYZGewichtVektor* v) { v->count = 0; }

// The white's channel factors, or 1, 1, 1 when a component is not above 0.
void Faktoren(const double w[3], bool norm, double f[3]) {
    if (w[0] > 0 && w[1] > 0 && w[2] > 0) {
        // With norm the white becomes 1, 1, 1; without it the other channels are raised to the
        // largest. A white of 50, 100, 80 gives the factors 2, 1, 1.25, or 0.02, 0.01, 0.0125 with
        // norm.
        const double m = norm ? 1.0 : std::max({w[0], w[1], w[2]});
        for (int c = 0; c < 3; ++c) f[c] = m / w[c];
    } else {
        f[0] = f[1] = f[2] = 1;
    }
}

void Skaliere(FarbTripelVektor* in, const double f[3], FarbTripelVektor* out) {
    out->Create(in->count);
    for (int k = 0; k < in->count; ++k) {
        const FarbTripel* t = in->GetElement(k);
        out->AddFarbTripel(t->p1 * f[0], t->p2 * f[1], t->p3 * f[2]);
    }
}

}  // namespace

int CCStatistikMatrixMitG(RGBErweiterungVektor* t, XYZGewichtVektor* W, int c, DMatrix* A) {
    if (A->rows != A->columns) return -1;
    const int n = t->GetRGBLen();
    if (A->columns != n) return -2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0;
            // Two patches with weights 1 and 2, term i of 3 and 1 and term j of 2 and 4 give 1 * 3
            // * 2 + 2 * 1 * 4 = 14. W has to hold a weight triple for each patch of t.
            for (int k = 0; k < t->count; ++k) s += Komp(W->GetElement(k), c) * Term(t, k, i) * Term(t, k, j);
            A->data[i * n + j] = s;
        }
    return 1;
}

int CCStatistikVektorMitG(FarbTripelVektor* y, RGBErweiterungVektor* t, XYZGewichtVektor* W, int c, DVektor* v) {
    const int n = t->GetRGBLen();
    if (t->count != y->count || v->n != n) return -1;
    for (int i = 0; i < n; ++i) {
        double s = 0;
        // The same weight as in CCStatistikMatrixMitG has to enter here, or the two sides would
        // belong to different fits.
        for (int k = 0; k < t->count; ++k) s += Komp(y->GetElement(k), c) * Komp(W->GetElement(k), c) * Term(t, k, i);
        v->data[i] = s;
    }
    return 1;
}

// M must already be 3 x m, as it is not resized. Each mismatch has its own code, and the checks
// precede the first write.
int CCVektorZusammenfassung(DVektor* a, DVektor* b, DVektor* d, DMatrix* M) {
    const int m = a->n;
    if (b->n != m) return -1;
    if (d->n != m) return -2;
    if (M->columns != m) return -3;
    if (M->rows != 3) return -4;
    for (int i = 0; i < m; ++i) {
        M->data[i] = a->data[i];
        M->data[m + i] = b->data[i];
        M->data[2 * m + i] = d->data[i];
    }
    return 1;
}

int CCVektorZusammenfassung1(DVektor* a, DVektor* b, DVektor* d, DMatrix* M) {
    const int m = a->n;
    // Unlike above, b may be shorter than a: it is the Y row, whose RGB model can have fewer terms
    // than the chromaticity model.
    if (b->n > m) return -1;
    if (d->n != m) return -2;
    if (M->columns != m) return -3;
    if (M->rows != 3) return -4;
    for (int i = 0; i < m; ++i) {
        M->data[i] = a->data[i];
        // With 3 values in b and 6 columns, columns 3 to 5 of the middle row become 0.
        M->data[m + i] = i < b->n ? b->data[i] : 0.0;
        M->data[2 * m + i] = d->data[i];
    }
    return 1;
}

int CCKoeffizientenMatrixMitG(FarbTripelVektor* y, RGBErweiterungVektor* t, XYZGewichtVektor* W, DMatrix* C) {
    DVektor a[3];
    for (int c = 0; c < 3; ++c) {
        const int r = KanalFit(y, t, W, c, &a[c]);
        if (r < 0) return r;
    }
    // C is written only after all three fits have succeeded, so an early return leaves it as it
    // was.
    return CCVektorZusammenfassung(&a[0], &a[1], &a[2], C);
}

int CCKoeffizientenMatrixMitG(FarbTripelVektor* y, RGBErweiterungVektor* tRGB, RGBErweiterungVektor* tChrom,
                              XYZGewichtVektor* W, DMatrix* C) {
    DVektor a[3];
    for (int c = 0; c < 3; ++c) {
        // Channel 1 alone is fitted on the RGB terms. To suit ChromaSchaetzung, y has to hold x,
        // Y, y per patch here, whereas CCLabDifferenz takes XYZ references.
        const int r = KanalFit(y, c == 1 ? tRGB : tChrom, W, c, &a[c]);
        if (r < 0) return r;
    }
    return CCVektorZusammenfassung1(&a[0], &a[1], &a[2], C);
}

int CCLabDifferenz(FarbTripelVektor* y, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* C, CIE_LabVektor* dLab) {
    // LabDifferenz appends, so the old entries have to go first for element k to belong to patch
    // k.
    Leeren(dLab);
    for (int k = 0; k < y->count; ++k) {
        double r[3], e[3];
        Tripel(y->GetElement(k), r);
        Schaetzung(C, t, k, e);
        LabDifferenz(r, e, white, dLab);
    }
    return 1;
}

int CCLabDifferenz(FarbTripelVektor* y, RGBErweiterungVektor* tRGB, RGBErweiterungVektor* tChrom, CIE_XYZ* white,
                   DMatrix* C, CIE_LabVektor* dLab) {
    Leeren(dLab);
    for (int k = 0; k < y->count; ++k) {
        double r[3], e[3];
        Tripel(y->GetElement(k), r);
        ChromaSchaetzung(C, tRGB, tChrom, k, e);
        LabDifferenz(r, e, white, dLab);
    }
    return 1;
}

int CCLabDifferenz(FarbTripelVektor* y, Sensor_RGBVektor* rgb, RGBrgbErweiterung000* e, CIE_XYZ* white, DMatrix* C,
                   CIE_LabVektor* dLab) {
    Leeren(dLab);
    for (int k = 0; k < y->count; ++k) {
        double r[3], s[3] = {0, 0, 0};
        Tripel(y->GetElement(k), r);
        const FarbTripel* m = rgb->GetElement(k);
        // The estimate comes straight from the sensor triple through e, so no term vector is
        // needed; one e serves all patches.
        e->ComputeXYZ1(m->p1, m->p2, m->p3, C, s[0], s[1], s[2]);
        LabDifferenz(r, s, white, dLab);
    }
    return 1;
}

namespace {

double DeltaE(const double a[3], const double b[3], CIE_XYZ* white) {
    CIE_Lab la, lb;
    la.XYZInit(a[0], a[1], a[2], white);
    lb.XYZInit(b[0], b[1], b[2], white);
    return la.Abstand(&lb);
}

template <class Gewicht>
int LabFehler(FarbTripelVektor* y, RGBErweiterungVektor* t, DMatrix* C, XYZGewichtVektor* W,
              Gewicht gewicht) {
    // W is rebuilt from nothing, one entry per reference patch. The callable receives reference
    // and estimate and fills the three weights. A patch estimated exactly gets weight 0, and
    // KanalFit then no longer counts it.
    Leeren(W);
    for (int k = 0; k < y->count; ++k) {
        double r[3], e[3], g[3];
        Tripel(y->GetElement(k), r);
        Schaetzung(C, t, k, e);
        gewicht(r, e, g);
        W->AddGewicht(g[0], g[1], g[2]);
    }
    return 1;
}

}  // namespace

int CCLabDifferenzXYZ(FarbTripelVektor* y, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* C, XYZGewichtVektor* W) {
    return LabFehler(y, t, C, W, [white](const double* r, const double* e, double* g) {
        for (int c = 0; c < 3; ++c) {
            // Only component c is taken from the estimate, which isolates that channel's share of
            // the error. For reference 40, 50, 60 and estimate 42, 50, 57, g[0] compares 40, 50,
            // 60 with 42, 50, 60, and g[1] is 0.
            double m[3] = {r[0], r[1], r[2]};
            m[c] = e[c];
            g[c] = DeltaE(r, m, white);
        }
    });
}

int CCLabDifferenzXYZ1(FarbTripelVektor* y, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* C, XYZGewichtVektor* W) {
    return LabFehler(y, t, C, W, [white](const double* r, const double* e, double* g) {
        // All channels share the full colour difference, so the three fits weight a patch alike.
        g[0] = g[1] = g[2] = DeltaE(r, e, white);
    });
}

int CCLabDifferenzXYZ2(FarbTripelVektor* y, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* C, XYZGewichtVektor* W) {
    return LabFehler(y, t, C, W, [white](const double* r, const double* e, double* g) {
        // Squaring makes poorly fitted patches count more: a difference of 3 gives the weight 9, a
        // difference of 0.5 only 0.25.
        const double d = DeltaE(r, e, white);
        g[0] = g[1] = g[2] = d * d;
    });
}

int CCGetWeiss(int i, CIE_XYZVektor* v, CIE_XYZ* out) {
    *static_cast<FarbTripel*>(out) = *v->GetElement(i);
    return 1;
}

int CCGetWeiss(int i, Sensor_RGBVektor* v, Sensor_RGB* out) {
    *static_cast<FarbTripel*>(out) = *v->GetElement(i);
    return 1;
}

int CCGetWeiss(CIE_XYZVektor* v, CIE_XYZ* out) { return CCGetWeiss(kCCWeissIndex, v, out); }
int CCGetWeiss(Sensor_RGBVektor* v, Sensor_RGB* out) { return CCGetWeiss(kCCWeissIndex, v, out); }

// The white as the model estimates it, not as measured; 0, 0, 0 when C does not fit the terms.
int CCGetWeiss(int i, RGBErweiterungVektor* t, DMatrix* C, CIE_XYZ* out) {
    double e[3];
    Schaetzung(C, t, i, e);
    *out = CIE_XYZ(e[0], e[1], e[2]);
    return 1;
}

int CCGetWeiss(RGBErweiterungVektor* t, DMatrix* C, CIE_XYZ* out) { return CCGetWeiss(kCCWeissIndex, t, C, out); }

// X and Z come back as 0 when the patch's estimate has no positive Y or has y = 0.
int CCGetWeiss(int i, RGBErweiterungVektor* tRGB, RGBErweiterungVektor* tChrom, DMatrix* C, CIE_XYZ* out) {
    double e[3];
    ChromaSchaetzung(C, tRGB, tChrom, i, e);
    *out = CIE_XYZ(e[0], e[1], e[2]);
    return 1;
}

int CCGetWeiss(RGBErweiterungVektor* tRGB, RGBErweiterungVektor* tChrom, DMatrix* C, CIE_XYZ* out) {
    return CCGetWeiss(kCCWeissIndex, tRGB, tChrom, C, out);
}

int CCGetWeiss1(int i, Sensor_RGBVektor* rgb, RGBrgbErweiterung000* e, DMatrix* C, CIE_XYZ* out) {
    const FarbTripel* m = rgb->GetElement(i);
    double s[3] = {0, 0, 0};
    e->ComputeXYZ1(m->p1, m->p2, m->p3, C, s[0], s[1], s[2]);
    *out = CIE_XYZ(s[0], s[1], s[2]);
    return 1;
}

int CCGetWeiss1(Sensor_RGBVektor* rgb, RGBrgbErweiterung000* e, DMatrix* C, CIE_XYZ* out) {
    return CCGetWeiss1(kCCWeissIndex, rgb, e, C, out);
}

// w holds the factors themselves: 2, 1, 1 doubles X and keeps the rest. The Sensor_RGB overload
// derives its factors from w instead.
int CCWeissAbgleich(CIE_XYZVektor* in, CIE_XYZ* w, CIE_XYZVektor* out) {
    const double f[3] = {w->p1, w->p2, w->p3};
    Skaliere(in, f, out);
    return 0;
}

int CCWeissAbgleich(Sensor_RGBVektor* in, Sensor_RGB* w, Sensor_RGBVektor* out) {
    double wt[3], f[3];
    Tripel(w, wt);
    // A white with a component of 0 or below yields factors of 1, so the triples are passed on
    // unscaled.
    Faktoren(wt, false, f);
    Skaliere(in, f, out);
    return 0;
}

int CCWeissAbgleich(Sensor_RGBVektor* in, int i, Sensor_RGBVektor* out) {
    Sensor_RGB w;
    CCGetWeiss(i, in, &w);
    return CCWeissAbgleich(in, &w, out);
}

int CCWeissAbgleichNorm(Sensor_RGBVektor* in, int i, Sensor_RGBVektor* out) {
    double wt[3], f[3];
    Tripel(in->GetElement(i), wt);
    // Here the chosen patch itself ends up at 1, 1, 1, where CCWeissAbgleich would bring it to its
    // own largest channel.
    Faktoren(wt, true, f);
    Skaliere(in, f, out);
    return 0;
}

int CCBlindCopy(CIE_XYZVektor* in, Sensor_RGBVektor* out) {
    // Factors of 1 keep the numbers as they are: XYZ values are merely stored as RGB, with no
    // colour conversion.
    const double eins[3] = {1, 1, 1};
    Skaliere(in, eins, out);
    return 0;
}
