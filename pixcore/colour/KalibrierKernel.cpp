/*
 * Fits a 3-row colour matrix in two ways. CCKoeffizientenMatrix_Krl weights each patch by products
 * of Lab derivatives at its reference, builds partial matrices and right-hand sides from the
 * terms, joins them into one 3n x 3n system, solves it and cuts the solution into rows; the other
 * Krl functions are its steps. SpektralMatrixKalibrierung instead divides both vectors by their
 * channel sums, solves one small system per row and scales the result back. The normalisations
 * leave n and the means in its members for Denormiere and Normiere, so they have to run first.
 * BandSummen stands apart and turns a curve into sliding sums.
 */
#include "colour/KalibrierKernel.h"

#include <algorithm>

#include "colour/FarbVektorFunktionen.h"
#include "colour/KalibrierHilfen.h"
#include "colour/RGBErweiterung.h"

using kalib::Komp;
using kalib::LabDifferenz;
using kalib::Tripel;

namespace {

// i has to stay below GetRGBLen, which the loops here take as their bound.
double Term(RGBErweiterungVektor* t, int k, int i) { return t->GetRGBErweiterung(k)->terms[i]; }

bool Quadrat(const DMatrix* m, int n) { return m->rows == n && m->columns == n; }

// Sums of the three channels.
void Summen(FarbTripelVektor* v, double s[3]) {
    s[0] = s[1] = s[2] = 0;
    for (int k = 0; k < v->count; ++k)
        for (int c = 0; c < 3; ++c) s[c] += Komp(v->GetElement(k), c);
}

// An empty vector fails here too, since its sums stay 0, and that keeps the later division by the
// count from dividing by 0. Only an exact 0 is refused; a negative sum passes.
bool Teilbar(const double s[3]) { return s[0] != 0 && s[1] != 0 && s[2] != 0; }

// out := the vector's triples divided by the channel sums s.
void Normiert(FarbTripelVektor* v, const double s[3], FarbTripelVektor* out) {
    out->Create(v->count);
    out->count = 0;
    for (int k = 0; k < v->count; ++k) {
        const FarbTripel* t = v->GetElement(k);
        // After the division each channel of out sums to 1. Kalibriere3x3 builds on that: a matrix
        // row summing to 1 then maps total onto total.
        out->AddFarbTripel(t->p1 / s[0], t->p2 / s[1], t->p3 / s[2]);
    }
}

// Statistics on patch weights: the vectors must reach every patch.
int RechteSeite(CIE_XYZVektor* ref, RGBErweiterungVektor* t, DVektor* out, DVektor* const* w, int nw,
                const int* komp) {
    const int n = t->GetRGBLen();
    if (ref->count != t->count || out->n != n) return -1;
    // Longer weight vectors are accepted. All sizes are checked before the first write, so a
    // refused call leaves out as it was.
    for (int j = 0; j < nw; ++j)
        if (w[j]->n < t->count) return -1;
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int k = 0; k < t->count; ++k) {
            const FarbTripel* r = ref->GetElement(k);
            // f mixes the reference components: weight j goes with component komp[j]. With weights
            // 2 and 3, komp {1, 0} and a reference of X = 10, Y = 20, f is 2 * 20 + 3 * 10 = 70.
            double f = 0;
            for (int j = 0; j < nw; ++j) f += w[j]->data[k] * Komp(r, komp[j]);
            s += f * Term(t, k, i);
        }
        out->data[i] = s;
    }
    return 1;
}

}  // namespace

// a and b may be the same vector, which is how the squares are formed. Entries of out beyond a's
// length keep their values.
int CCWichtungsVektor_Krl(DVektor* a, DVektor* b, DVektor* out) {
    if (b->n < a->n || out->n < a->n) return -1;
    for (int k = 0; k < a->n; ++k) out->data[k] = b->data[k] * a->data[k];
    return 1;
}

// Swapping i and j gives the same product, so m comes out symmetric. CCMatrixZusammenbau_Krl
// relies on this when it sets m2 and m4 on both sides of the diagonal without transposing them.
int CCStatistikTeilMatrixKrl(RGBErweiterungVektor* t, DVektor* w, DMatrix* m) {
    if (m->rows != m->columns) return -1;
    const int n = t->GetRGBLen();
    if (m->columns != n) return -2;
    if (w->n < t->count) return -1;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k < t->count; ++k) s += w->data[k] * Term(t, k, i) * Term(t, k, j);
            m->data[i * n + j] = s;
        }
    return 1;
}

// The X row also sees the reference's Y, because X and Y meet in Lab a; w1 is the X-X weight, w2
// the X-Y weight.
int CCStatistikVektor_XKrl(CIE_XYZVektor* ref, RGBErweiterungVektor* t, DVektor* w1, DVektor* w2, DVektor* out) {
    DVektor* const w[2] = {w2, w1};
    const int komp[2] = {1, 0};  // w2 Y + w1 X
    return RechteSeite(ref, t, out, w, 2, komp);
}

// Y enters L, a and b, so this row takes all three components: w2 is its own weight, w1 and w3
// couple it to X and Z.
int CCStatistikVektor_YKrl(CIE_XYZVektor* ref, RGBErweiterungVektor* t, DVektor* w1, DVektor* w2, DVektor* w3,
                           DVektor* out) {
    DVektor* const w[3] = {w2, w1, w3};
    const int komp[3] = {1, 0, 2};  // w2 Y + w1 X + w3 Z
    return RechteSeite(ref, t, out, w, 3, komp);
}

// Z meets only Y, in Lab b; w1 is that coupling and w2 the Z-Z weight.
int CCStatistikVektor_ZKrl(CIE_XYZVektor* ref, RGBErweiterungVektor* t, DVektor* w1, DVektor* w2, DVektor* out) {
    DVektor* const w[2] = {w2, w1};
    const int komp[2] = {2, 1};  // w2 Z + w1 Y
    return RechteSeite(ref, t, out, w, 2, komp);
}

int CCMatrixZusammenbau_Krl(DMatrix* m1, DMatrix* m2, DMatrix* m3, DMatrix* m4, DMatrix* m5, DMatrix* out) {
    if (m1->rows != m1->columns) return -1;
    const int n = m1->rows;
    for (const DMatrix* m : {m2, m3, m4, m5})
        if (!Quadrat(m, n)) return -1;
    out->Create(3 * n, 3 * n);
    // The fill supplies the zeros of the two corner blocks, which the list below does not write: X
    // and Z share no Lab coordinate.
    std::fill(out->data, out->data + 9 * n * n, 0.0);
    struct Block {
        const DMatrix* m;
        int zeile, spalte;
    };
    // Positions count in blocks and are multiplied by n on use: with n = 4, m4 at {1, 2} starts at
    // row 4, column 8.
    const Block bloecke[] = {{m1, 0, 0}, {m2, 0, 1}, {m2, 1, 0}, {m3, 1, 1}, {m4, 1, 2}, {m4, 2, 1}, {m5, 2, 2}};
    for (const Block& b : bloecke) MatrixEinbau(out, b.m, b.zeile * n, b.spalte * n);
    return 1;
}

// The order a, b, c has to match the block rows of CCMatrixZusammenbau_Krl, that is X, Y, Z.
int CCVektorZusammenbau_Krl(DVektor* a, DVektor* b, DVektor* c, DVektor* out) {
    const int n = a->n;
    if (b->n != n || c->n != n) return -1;
    out->Create(3 * n);
    std::copy(a->data, a->data + n, out->data);
    std::copy(b->data, b->data + n, out->data + n);
    std::copy(c->data, c->data + n, out->data + 2 * n);
    return 1;
}

// Matrices are stored row by row, so a plain copy splits v: with 4 columns v[0..3] is the X row,
// v[4..7] the Y row, v[8..11] the Z row. The size is compared first, so 8 values for a 2 x 4
// matrix give -2, not -1.
int CCVektorMatrixTransformation_Krl(DVektor* v, DMatrix* m) {
    if (v->n != m->rows * m->columns) return -1;
    if (m->rows != 3) return -2;
    std::copy(v->data, v->data + v->n, m->data);
    return 1;
}

// Near a reference the Lab error is taken as linear in the XYZ error: da = aX dX + aY dY, dL = LY
// dY, db = bY dY + bZ dZ. Minimising the summed squares couples the three matrix rows through dY,
// so all 3n coefficients are solved together.
int CCKoeffizientenMatrix_Krl(CIE_XYZVektor* ref, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* out) {
    const int n = t->GetRGBLen();
    const int N = t->count;
    if (ref->count != N) return -1;
    if (out->rows != 3 || out->columns != n) return -2;

    DVektor aX, aY, LY, bY, bZ;
    CreateCIE_LabAbleitung_aX(ref, white, &aX);
    CreateCIE_LabAbleitung_aY(ref, white, &aY);
    CreateCIE_LabAbleitung_LY(ref, white, &LY);
    CreateCIE_LabAbleitung_bY(ref, white, &bY);
    CreateCIE_LabAbleitung_bZ(ref, white, &bZ);

    // These are the factors left after expanding the squares. Y occurs in all three coordinates,
    // so its weight adds aY aY, LY LY and bY bY: for 2, 3 and 1 that is 4 + 9 + 1 = 14.
    DVektor wXX(N), wXY(N), wYZ(N), wZZ(N), wYY(N), t1(N), t2(N), t3(N);
    CCWichtungsVektor_Krl(&aX, &aX, &wXX);
    CCWichtungsVektor_Krl(&aX, &aY, &wXY);
    CCWichtungsVektor_Krl(&bY, &bZ, &wYZ);
    CCWichtungsVektor_Krl(&bZ, &bZ, &wZZ);
    CCWichtungsVektor_Krl(&aY, &aY, &t1);
    CCWichtungsVektor_Krl(&LY, &LY, &t2);
    CCWichtungsVektor_Krl(&bY, &bY, &t3);
    VektorAddition(&t1, &t2, &wYY);
    VektorAddition(&wYY, &t3, &wYY);

    DMatrix M1(n, n), M2(n, n), M3(n, n), M4(n, n), M5(n, n);
    // Weight i fills block i, in the order CCMatrixZusammenbau_Krl takes them: the X-X block
    // first, Y-Y in the middle, Z-Z last.
    DVektor* const gewichte[5] = {&wXX, &wXY, &wYY, &wYZ, &wZZ};
    DMatrix* const matrizen[5] = {&M1, &M2, &M3, &M4, &M5};
    for (int i = 0; i < 5; ++i) {
        const int r = CCStatistikTeilMatrixKrl(t, gewichte[i], matrizen[i]);
        if (r < 0) return r;
    }
    DVektor f(n), e(n), d(n);
    int r = CCStatistikVektor_XKrl(ref, t, &wXX, &wXY, &f);
    if (r >= 0) r = CCStatistikVektor_YKrl(ref, t, &wXY, &wYY, &wYZ, &e);
    if (r >= 0) r = CCStatistikVektor_ZKrl(ref, t, &wYZ, &wZZ, &d);
    if (r < 0) return r;

    DMatrix S, Sinv(3 * n, 3 * n);
    DVektor rechts, c(3 * n);
    CCMatrixZusammenbau_Krl(&M1, &M2, &M3, &M4, &M5, &S);
    CCVektorZusammenbau_Krl(&f, &e, &d, &rechts);
    MInvers(&S, &Sinv, 1e-4, 1000);
    MatrixVektorMultiplikation(&Sinv, &rechts, &c);
    // out is first written here, so the negative returns above leave it untouched.
    return CCVektorMatrixTransformation_Krl(&c, out);
}

int BandSummen(FarbTripelVektor* src, FarbTripelVektor* dst, int halfWidth) {
    const int w = std::max(halfWidth, 1);
    const int N = src->count;
    if (N < 2 * w) return 0;
    // One place for the total plus N - 2 w full windows: 10 samples with w = 2 give m = 7, the
    // bands centred on samples 2 to 7 in elements 1 to 6. With N = 2 w no window fits and only the
    // total is written.
    const int m = N - 2 * w + 1;
    dst->Create(m);
    dst->count = m;
    for (int i = w; i <= N - w - 1; ++i) {
        double s[3] = {0, 0, 0};
        for (int k = i - w; k <= i + w; ++k)
            for (int c = 0; c < 3; ++c) s[c] += Komp(src->GetElement(k), c);
        *dst->GetElement(i - w + 1) = FarbTripel(s[0], s[1], s[2]);
    }
    // The total is raised by its own mean: 4 samples summing to 8 give 8 + 8 / 4 = 10.
    double T[3];
    Summen(src, T);
    *dst->GetElement(0) = FarbTripel(T[0] + T[0] / N, T[1] + T[1] / N, T[2] + T[2] / N);
    return m;
}

SpektralMatrixKalibrierung::SpektralMatrixKalibrierung()
    : n(0), rgbNorm(1), xyzNorm(1), SRR(3, 3), SXR(3, 3), G(3, 3), Ginv(3, 3), hX(3), hY(3), hZ(3), aX(3), aY(3),
      aZ(3), N(3, 3) {}

SpektralMatrixKalibrierung::~SpektralMatrixKalibrierung() = default;

int SpektralMatrixKalibrierung::SummenNormierungRGB(FarbTripelVektor* rgb) {
    double s[3];
    Summen(rgb, s);
    if (!Teilbar(s)) return -1;
    Normiert(rgb, s, &rgbNorm);
    // n comes from the RGB vector alone, yet Denormiere and Normiere multiply both means by it.
    // The XYZ sums come back only when both vectors have the same count.
    n = rgb->count;
    mittelRGB = Sensor_RGB(s[0] / n, s[1] / n, s[2] / n);
    return 0;
}

int SpektralMatrixKalibrierung::SummenNormierungXYZ(FarbTripelVektor* xyz) {
    double s[3];
    Summen(xyz, s);
    if (!Teilbar(s)) return -1;
    Normiert(xyz, s, &xyzNorm);
    const int k = xyz->count;
    mittelXYZ = CIE_XYZ(s[0] / k, s[1] / k, s[2] / k);
    return 0;
}

int SpektralMatrixKalibrierung::KreuzproduktSumme(FarbTripelVektor* u, FarbTripelVektor* v, DMatrix* m) {
    m->Create(3, 3);
    const int K = std::max(u->count, v->count);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < K; ++k) s += Komp(u->GetElement(k), i) * Komp(v->GetElement(k), j);
            m->data[i * 3 + j] = s;
        }
    return 0;
}

namespace {

// diag(x) m diag(1 / r), or its inverse diag(1 / x) m diag(r), into out.
void Skalierte(const DMatrix* m, const double x[3], const double r[3], bool invers, DMatrix* out) {
    // Building the result in a matrix of its own lets out be the same object as m. With an X sum
    // of 200 and an R sum of 100 an entry 0.5 becomes 200 * 0.5 / 100 = 1, and the inverse 1 * 100
    // / 200 leads back to 0.5.
    DMatrix ergebnis(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ergebnis.data[i * 3 + j] =
                invers ? m->data[i * 3 + j] * r[j] / x[i] : x[i] * m->data[i * 3 + j] / r[j];
    out->Init(&ergebnis);
}

}  // namespace

int SpektralMatrixKalibrierung::Denormiere(DMatrix* m, DMatrix* out) {
    // Count times mean gives back the channel sums the vectors were divided by.
    const double x[3] = {n * mittelXYZ.p1, n * mittelXYZ.p2, n * mittelXYZ.p3};
    const double r[3] = {n * mittelRGB.p1, n * mittelRGB.p2, n * mittelRGB.p3};
    Skalierte(m, x, r, false, out);
    return 0;
}

int SpektralMatrixKalibrierung::Normiere(DMatrix* out, DMatrix* m) {
    const double x[3] = {n * mittelXYZ.p1, n * mittelXYZ.p2, n * mittelXYZ.p3};
    const double r[3] = {n * mittelRGB.p1, n * mittelRGB.p2, n * mittelRGB.p3};
    Skalierte(m, x, r, true, out);
    return 0;
}

int SpektralMatrixKalibrierung::MatrixMalTripel(Sensor_RGB* rgb, CIE_XYZ* out, DMatrix* m) {
    double v[3], e[3];
    Tripel(rgb, v);
    kalib::Mal(m, v, 3, e);
    *out = CIE_XYZ(e[0], e[1], e[2]);
    return 0;
}

int SpektralMatrixKalibrierung::SetNormierteMatrix(FarbTripelVektor* rgb, FarbTripelVektor* xyz,
                                                   Sensor_RGB* meanRgbOut, CIE_XYZ* meanXyzOut, DMatrix* m,
                                                   DMatrix* out) {
    if (SummenNormierungRGB(rgb) < 0 || SummenNormierungXYZ(xyz) < 0) return -1;
    Denormiere(m, out);
    *meanRgbOut = mittelRGB;
    *meanXyzOut = mittelXYZ;
    return 0;
}

int SpektralMatrixKalibrierung::GetNormierteMatrix(FarbTripelVektor* rgb, FarbTripelVektor* xyz, Sensor_RGB* meanRgb,
                                                   CIE_XYZ* meanXyz, DMatrix* out, DMatrix* m) {
    if (SummenNormierungRGB(rgb) < 0 || SummenNormierungXYZ(xyz) < 0) return -1;
    // The normalisations above set n, but their means give way to the caller's, so m is scaled
    // with the means that SetNormierteMatrix handed out earlier.
    mittelRGB = *meanRgb;
    mittelXYZ = *meanXyz;
    Normiere(out, m);
    return 0;
}

int SpektralMatrixKalibrierung::LabDifferenzen(FarbTripelVektor* rgb, FarbTripelVektor* xyz, CIE_XYZ* white,
                                               DMatrix* m, CIE_LabVektor* out) {
    out->count = 0;
    for (int k = 0; k < xyz->count; ++k) {
        double r[3], x[3], e[3];
        Tripel(rgb->GetElement(k), r);
        Tripel(xyz->GetElement(k), x);
        kalib::Mal(m, r, 3, e);
        LabDifferenz(x, e, white, out);
    }
    return 1;
}

int SpektralMatrixKalibrierung::Kalibriere3x3(FarbTripelVektor* rgb, FarbTripelVektor* xyz, Sensor_RGB* meanRgbOut,
                                              CIE_XYZ* whiteOut, DMatrix* out, CIE_LabVektor* lab) {
    if (SummenNormierungRGB(rgb) < 0 || SummenNormierungXYZ(xyz) < 0) return -1;
    KreuzproduktSumme(&rgbNorm, &rgbNorm, &SRR);
    KreuzproduktSumme(&xyzNorm, &rgbNorm, &SXR);
    const double* s = SRR.data;
    // Least squares with the row sum fixed at 1 gives three equations sharing one unknown
    // multiplier. Subtracting the third from the other two removes it, and the freed last row
    // states that the coefficients sum to 1. SRR is symmetric, so s[2] and s[5] stand in for s[6]
    // and s[7].
    const double g[9] = {s[0] - s[2], s[1] - s[5], s[2] - s[8],  //
                         s[3] - s[2], s[4] - s[5], s[5] - s[8],  //
                         1, 1, 1};
    std::copy(g, g + 9, G.data);
    MInvers(&G, &Ginv, 1e-6, 1000);
    DVektor* const h[3] = {&hX, &hY, &hZ};
    DVektor* const a[3] = {&aX, &aY, &aZ};
    for (int c = 0; c < 3; ++c) {
        const double* x = SXR.data + 3 * c;
        // The right-hand side needs the same subtraction as G's rows; the 1 is the required row
        // sum.
        h[c]->data[0] = x[0] - x[2];
        h[c]->data[1] = x[1] - x[2];
        h[c]->data[2] = 1;
        MatrixVektorMultiplikation(&Ginv, h[c], a[c]);
        std::copy(a[c]->data, a[c]->data + 3, N.data + 3 * c);
    }
    Denormiere(&N, out);
    *meanRgbOut = mittelRGB;
    // Total onto total also means mean onto mean, so whiteOut equals mittelXYZ up to the error of
    // the inversion. The Lab differences below use mittelXYZ itself.
    MatrixMalTripel(&mittelRGB, whiteOut, out);
    CIE_XYZ weiss = mittelXYZ;
    LabDifferenzen(rgb, xyz, &weiss, out, lab);
    return 0;
}
