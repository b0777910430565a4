/*
 * Applies colour models to pixels in place and builds matrices that lead from XYZ to RGB. The
 * class evaluates an expansion's terms for one colour and multiplies them by the rows of its
 * matrix; Farbe_Trf2 runs that over three planes. Farbe_Trf3 and Farbe_Trf4 share another loop, in
 * which a model estimates XYZ and a 3 x 3 matrix maps it to the channels. A transform object
 * writes into its own term and result buffers on each call, so it must not be used by two threads
 * at once.
 */
#include "colour/FarbTransformation.h"

#include <cstdint>

#include "pixcore/FarbTripel.h"
#include "colour/FarbHilfen.h"
#include "colour/RGBErweiterung.h"
#include "colour/RGBrgbErweiterung.h"
#include "pixcore/Matrizen.h"

// The cached pointers are read from containers that must already be built, which relies on their
// later position in the class declaration.
FarbTransformation000::FarbTransformation000()
    : matrix(3, 3), erweiterung(nullptr), n(0), ergebnis(1), terme(1),
      matrixDaten(matrix.data), ergebnisDaten(ergebnis.data), termDaten(terme.data) {}

FarbTransformation000::FarbTransformation000(DMatrix* m, RGBErweiterung001* e) : FarbTransformation000() {
    // The delegated constructor has already built the members. During construction this call
    // reaches the Init of this class, even when a derived object is being created.
    Init(m, e);
}

FarbTransformation000::~FarbTransformation000() = default;

int FarbTransformation000::Init(DMatrix* m, RGBErweiterung001* e) {
    matrix.Init(m);
    erweiterung = e;
    // The term count is copied, so a later change of e->n takes effect only after another Init.
    n = e ? e->n : 0;
    ergebnis.Create(3);
    // Never fewer slots than the expansion's term capacity could ask for.
    terme.Create(n > 0 ? n : 1);
    // Must come after Init and Create above, so that the pointers follow any new buffer.
    matrixDaten = matrix.data;
    ergebnisDaten = ergebnis.data;
    termDaten = terme.data;
    return 1;
}

int FarbTransformation000::Transformation(double R, double G, double B, double* out3) {
    // A matrix with more columns than terms is accepted; stepping by matrix.columns below skips
    // the surplus.
    if (!erweiterung || n <= 0 || !matrixDaten || matrix.rows < 3 || matrix.columns < n) {
        out3[0] = out3[1] = out3[2] = 0;
        return 0;
    }
    erweiterung->UpdateVektor(R, G, B, termDaten);
    for (int k = 0; k < 3; ++k) {
        const double* zeile = matrixDaten + k * matrix.columns;
        double s = 0;
        for (int j = 0; j < n; ++j) s += zeile[j] * termDaten[j];
        ergebnisDaten[k] = s;
        out3[k] = s;
    }
    return 1;
}

int FarbTransformation000::Transformation(double R, double G, double B, double& o1, double& o2, double& o3) {
    double out[3];
    // Going through the array form means that an override of it takes effect here too.
    const int res = Transformation(R, G, B, out);
    o1 = out[0];
    o2 = out[1];
    o3 = out[2];
    return res;
}

// ---------------------------------------------------------------------------

namespace {

constexpr int kGrenze = 16383;

// Truncated; only values above 16383 are replaced by max (which may be lower).
inline uint16_t Trf2Wert(double v, int max) {
    // Written as a negation so that NaN also gives 0.
    if (!(v > 0)) return 0;
    // 16383.9 still truncates to 16383; replacement starts at 16384. With max = 4095, a value of
    // 10000 stays 10000 while 16384 becomes 4095.
    if (v >= kGrenze + 1) return static_cast<uint16_t>(max);
    return static_cast<uint16_t>(static_cast<int>(v));
}

int ModellEbenen(bool intensitaet, DMatrix* C, DMatrix* m3, RGBrgbErweiterung000* model, CI2Matrix* r,
                 CI2Matrix* g, CI2Matrix* b) {
    if (!farbe::GleicheEbenen(r, g, b) || !model || !m3 || !m3->data || m3->rows < 3 || m3->columns < 3) return 0;
    const double* m = m3->data;
    const int sp = m3->columns;
    const int64_t n = pixcore::PixelCount(r->columns, r->rows);
    for (int64_t i = 0; i < n; ++i) {
        double X = 0, Y = 0, Z = 0;
        if (intensitaet)
            model->ComputeXYZ1(r->data[i], g->data[i], b->data[i], C, X, Y, Z);
        else
            model->ComputeXYZ(r->data[i], g->data[i], b->data[i], C, X, Y, Z);
        // The model has read all three samples by now, so overwriting them one after another is
        // harmless.
        uint16_t* ziel[3] = {r->data + i, g->data + i, b->data + i};
        for (int k = 0; k < 3; ++k) {
            const double* zeile = m + k * sp;
            *ziel[k] = static_cast<uint16_t>(pixcore::TruncClamp(zeile[0] * X + zeile[1] * Y + zeile[2] * Z, 0, kGrenze));
        }
    }
    return 1;
}

// Solves a t = rhs for the 3 x 3 matrix whose rows are the three triples,
// through the iterative inverse, and stores t as row `zeile` of out.
void LoeseZeile(const FarbTripel* a, const FarbTripel* b, const FarbTripel* c, const double rhs[3], int zeile,
                DMatrix* out) {
    DMatrix m(3, 3), inv(3, 3);
    const FarbTripel* z[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        m.data[3 * i + 0] = z[i]->p1;
        m.data[3 * i + 1] = z[i]->p2;
        m.data[3 * i + 2] = z[i]->p3;
    }
    MInvers(&m, &inv, 0.001, 1000);
    for (int i = 0; i < 3; ++i) {
        const double* r = inv.data + 3 * i;
        out->data[3 * zeile + i] = r[0] * rhs[0] + r[1] * rhs[1] + r[2] * rhs[2];
    }
}

void EbuMatrix(const CIE_XYZ* red, const CIE_XYZ* green, const CIE_XYZ* blue, const CIE_XYZ& white, double v,
               DMatrix* out) {
    // LoeseZeile writes with a fixed row length of 3, so any other shape has to be replaced first.
    if (out->rows != 3 || out->columns != 3 || !out->data) out->Create(3, 3);
    const double e0[3] = {v, 0, 0}, e1[3] = {0, v, 0}, e2[3] = {0, 0, v};
    // Each row puts the white in the place of its own primary: row 0 must give v for the white and
    // 0 for green and blue. The strength of red then follows from the white, so the length of the
    // primaries' vectors does not matter.
    LoeseZeile(&white, green, blue, e0, 0, out);
    LoeseZeile(red, &white, blue, e1, 1, out);
    LoeseZeile(red, green, &white, e2, 2, out);
}

}  // namespace

int Farbe_Trf2(FarbTransformation000* t, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max) {
    if (!t || !farbe::GleicheEbenen(r, g, b)) return 0;
    const int64_t n = pixcore::PixelCount(r->columns, r->rows);
    for (int64_t i = 0; i < n; ++i) {
        double out[3];
        t->Transformation(r->data[i], g->data[i], b->data[i], out);
        r->data[i] = Trf2Wert(out[0], max);
        g->data[i] = Trf2Wert(out[1], max);
        b->data[i] = Trf2Wert(out[2], max);
    }
    return 1;
}

int Farbe_Trf3(DMatrix* C, DMatrix* m3, RGBrgbErweiterung000* model, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    return ModellEbenen(false, C, m3, model, r, g, b);
}

int Farbe_Trf4(DMatrix* C, DMatrix* m3, RGBrgbErweiterung000* model, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    return ModellEbenen(true, C, m3, model, r, g, b);
}

int TM_EBU_von_XYZ_nach_RGB(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white, DMatrix* out) {
    EbuMatrix(red, green, blue, *white, 1.0, out);
    return 1;
}

int TM_EBU_von_XYZ_nach_RGB(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white, double k, double v,
                            DMatrix* out) {
    // Needs a white with nonzero X. For a white of (95, 100, 109) and k = 190, f is 2 and (190,
    // 200, 218) is what maps to (v, v, v). In effect the matrix of the other overload is
    // multiplied by v / f.
    const double f = k / white->p1;
    const CIE_XYZ skaliert(white->p1 * f, white->p2 * f, white->p3 * f);
    EbuMatrix(red, green, blue, skaliert, v, out);
    return 1;
}
