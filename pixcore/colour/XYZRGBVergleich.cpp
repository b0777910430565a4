/*
 * Paints grids of two-tone patches into three 16-bit planes, so that a reference colour can be
 * seen against what a calibration makes of the same patch. A chart method supplies a function that
 * turns a patch index into an upper and a lower display colour; Tafel walks the grid, calls it for
 * each cell and hands both colours to FarbfeldMalen, which draws them through Rechteck. Charts
 * with an output vector also collect a Lab difference per cell in the same order. Init has to
 * supply the planes before anything is painted; without them the colours and differences are still
 * computed.
 */
#include "colour/XYZRGBVergleich.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "colour/FarbTransformation.h"
#include "colour/KalibrierHilfen.h"
#include "colour/RGBErweiterung.h"
#include "colour/RGBrgbErweiterung.h"
#include "core/Numerik.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetFarbtransformationsInterface.h"

namespace {

constexpr int kAnzeigeMax = 16383;

// Fractions are cut, not rounded, and both ends saturate: 812.9 becomes 812, -5 becomes 0 and
// 20000 becomes 16383.
int Anzeige(double v) { return pixcore::TruncClamp<int>(v, 0, kAnzeigeMax); }

RGBIntTripel Anzeige(const double v[3]) { return RGBIntTripel(Anzeige(v[0]), Anzeige(v[1]), Anzeige(v[2])); }

using kalib::LabDifferenz;
using kalib::Mal;
using kalib::Tripel;

// a x b into a new matrix of a's rows and b's columns.
void Produkt(const DMatrix* a, const DMatrix* b, DMatrix* c) {
    c->Create(a->rows, b->columns);
    // On any result but 1 the product is set to zero throughout, so callers, which get no error
    // back, go on with a defined matrix.
    if (MatrixMultiplikation(a, b, c) != 1)
        for (int i = 0; i < c->rows * c->columns; ++i) c->data[i] = 0;
}

void Modell(FarbTransformation000& f, Sensor_RGBVektor* rgb, int p, double out[3]) {
    const FarbTripel* t = rgb->GetElement(p);
    f.Transformation(t->p1, t->p2, t->p3, out[0], out[1], out[2]);
}

void Punkt(PavetFarbtransformationsInterface* t, const double in[3], double out[3]) {
    t->Transformation(in[0], in[1], in[2], &out[0], &out[1], &out[2], 0);
}

RGBIntTripel Skaliert(const double v[3]) {
    return RGBIntTripel(Anzeige(v[0] * kAnzeigeMax), Anzeige(v[1] * kAnzeigeMax), Anzeige(v[2] * kAnzeigeMax));
}

}  // namespace

XYZRGBVergleich000::XYZRGBVergleich000(int patchRows, int patchColumns)
    : R(nullptr), G(nullptr), B(nullptr), hintergrund(0, 0, 0), patchRows(patchRows), patchColumns(patchColumns),
      width(1000), height(600), patchWidth(patchColumns > 0 ? 1000 / patchColumns : 0),
      patchHeight(patchRows > 0 ? 600 / patchRows : 0), randX(4), randY(4), einsatzTeiler(3), halbTeiler(2),
      flag(1) {}

XYZRGBVergleich000::~XYZRGBVergleich000() = default;

// Cell sizes are whole-number quotients, so a chart can leave a strip at the right and bottom
// unpainted: 1000 columns in 30 cells give 33 each and leave 10 over. Sizes are read from r alone,
// which therefore must not be null.
int XYZRGBVergleich000::Init(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b) {
    R = r;
    G = g;
    B = b;
    width = r->columns;
    height = r->rows;
    patchWidth = patchColumns > 0 ? width / patchColumns : 0;
    patchHeight = patchRows > 0 ? height / patchRows : 0;
    return 1;
}

// Both ends of each range are included. Clipping is done per plane, so a cell that reaches past
// the edge loses just the part outside, and a plane that is null or without data is skipped while
// the others still get their component.
void XYZRGBVergleich000::Rechteck(int r0, int r1, int c0, int c1, const RGBIntTripel& farbe) {
    CI2Matrix* ebenen[3] = {R, G, B};
    const int werte[3] = {farbe.r, farbe.g, farbe.b};
    for (int e = 0; e < 3; ++e) {
        CI2Matrix* m = ebenen[e];
        if (!m || !m->data) continue;
        for (int i = std::max(r0, 0); i <= std::min(r1, m->rows - 1); ++i)
            for (int j = std::max(c0, 0); j <= std::min(c1, m->columns - 1); ++j)
                m->data[static_cast<int64_t>(i) * m->columns + j] = static_cast<uint16_t>(werte[e]);
    }
}

// The order matters because the rectangles share their border rows and later ones win. A 50 x 50
// cell at the origin with margins of 4 has f = 21 and g = 14: upper fills rows 4 to 25, lower rows
// 25 to 46, and the insets, in columns 18 to 32, rows 14 to 25 and 25 to 35. Row 25 so ends as
// lower, except in the inset columns, where the last call makes it upper.
int XYZRGBVergleich000::FarbfeldMalen(int row, int column, RGBIntTripel* upper, RGBIntTripel* lower) {
    const int r0 = row * patchHeight, c0 = column * patchWidth;
    const int f = (patchHeight - 2 * randY) / halbTeiler;
    const int g = (patchWidth - 2 * randX) / einsatzTeiler;
    Rechteck(r0, r0 + patchHeight - 1, c0, c0 + patchWidth - 1, hintergrund);
    Rechteck(r0 + randY, r0 + randY + f, c0 + randX, c0 + patchWidth - randX, *upper);
    Rechteck(r0 + randY + f, r0 + randY + 2 * f, c0 + randX, c0 + patchWidth - randX, *lower);
    Rechteck(r0 + randY + f / 2, r0 + randY + f, c0 + randX + g, c0 + randX + 2 * g, *lower);
    Rechteck(r0 + randY + f, r0 + randY + f + f / 2, c0 + randX + g, c0 + randX + 2 * g, *upper);
    return 1;
}

// Patch numbers run down the columns: with 12 rows, row 3 of column 2 is patch 2 * 12 + 3 = 27.
// For an empty grid or a zero cell size patch is not called at all, so an output vector reset
// beforehand stays at count 0. The arguments set the loops and the numbering; the cell size comes
// from the members.
template <class Patch>
int XYZRGBVergleich000::Tafel(int rows, int columns, Patch patch) {
    if (rows <= 0 || columns <= 0 || patchWidth <= 0 || patchHeight <= 0) return 1;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            RGBIntTripel oben, unten;
            patch(c * rows + r, oben, unten);
            FarbfeldMalen(r, c, &oben, &unten);
        }
    return 1;
}

int XYZRGBVergleich000::FarbvergleichsTafel(FarbTripelVektor* colours) {
    return Tafel(patchRows, patchColumns, [&](int p, RGBIntTripel& oben, RGBIntTripel& unten) {
        double v[3];
        Tripel(colours->GetElement(p), v);
        // With equal halves the insets vanish and the cell is one plain field inside its border.
        // The triples count as display values already, so no matrix is applied.
        oben = unten = Anzeige(v);
    });
}

int XYZRGBVergleich000::FarbvergleichsTafel(CIE_XYZVektor* ref, RGBErweiterungVektor* terms, DMatrix* C,
                                            DMatrix* D) {
    return FarbvergleichsTafel(ref, terms, C, D, nullptr, nullptr);
}

int XYZRGBVergleich000::FarbvergleichsTafel(CIE_XYZVektor* ref, RGBErweiterungVektor* terms, DMatrix* C,
                                            DMatrix* D, CIE_XYZ* white, CIE_LabVektor* out) {
    // The vector is optional here, unlike in the overloads that reset it without a test.
    if (out) out->count = 0;
    return Tafel(patchRows, patchColumns, [&](int p, RGBIntTripel& oben, RGBIntTripel& unten) {
        double r[3], e[3], v[3];
        Tripel(ref->GetElement(p), r);
        RGBErweiterung000* t = terms->GetRGBErweiterung(p);
        // C times the patch's n terms is the model's estimate e. Reference and estimate both go
        // through D for display, so the halves differ by the model's error alone, while the Lab
        // difference is taken from r and e before D.
        Mal(C, t->terms, t->n, e);
        Mal(D, r, 3, v);
        oben = Anzeige(v);
        Mal(D, e, 3, v);
        unten = Anzeige(v);
        if (out) LabDifferenz(r, e, white, out);
    });
}

int XYZRGBVergleich000::FarbvergleichsTafel(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBErweiterung001* model,
                                            DMatrix* C, DMatrix* D, CIE_XYZ* white, CIE_LabVektor* out) {
    out->count = 0;
    DMatrix DC;
    // Folding D and C into one matrix gives the lower display colour in a single transformation.
    // The second transformation with C alone is still needed, since the Lab difference wants the
    // values before D. DC is declared first and so outlives anzeige, which is built from its
    // address.
    Produkt(D, C, &DC);
    FarbTransformation000 anzeige(&DC, model), modell(C, model);
    return Tafel(patchRows, patchColumns, [&](int p, RGBIntTripel& oben, RGBIntTripel& unten) {
        double r[3], e[3], v[3];
        Tripel(ref->GetElement(p), r);
        Mal(D, r, 3, v);
        oben = Anzeige(v);
        Modell(anzeige, rgb, p, v);
        unten = Anzeige(v);
        Modell(modell, rgb, p, e);
        LabDifferenz(r, e, white, out);
    });
}

namespace {

// The two charts with a further matrix A differ only in their white.
template <class Tafel>
int MitA(Tafel tafel, CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBErweiterung001* model, DMatrix* C, DMatrix* D,
         DMatrix* A, int w, CIE_LabVektor* out, bool weissAusReferenz) {
    out->count = 0;
    DMatrix DC, DA;
    Produkt(D, C, &DC);
    Produkt(D, A, &DA);
    FarbTransformation000 anzeige(&DC, model), modell(C, model);
    double weiss[3];
    // The white for the Lab differences is either patch w of the reference taken through A, or the
    // model's result for the sensor values of patch w. The second choice ties the white to the
    // model, so a model error at w shifts the Lab values of the whole chart.
    if (weissAusReferenz) {
        double r[3];
        Tripel(ref->GetElement(w), r);
        Mal(A, r, 3, weiss);
    } else {
        Modell(modell, rgb, w, weiss);
    }
    CIE_XYZ white(weiss[0], weiss[1], weiss[2]);
    return tafel([&](int p, RGBIntTripel& oben, RGBIntTripel& unten) {
        double r[3], ar[3], e[3], v[3];
        Tripel(ref->GetElement(p), r);
        // A is applied to the reference side alone: the upper half is D A r and the lower half D C
        // applied to the model's terms. C must therefore already lead into the space that A maps
        // the reference to, as the comparison of ar with e also requires.
        Mal(&DA, r, 3, v);
        oben = Anzeige(v);
        Modell(anzeige, rgb, p, v);
        unten = Anzeige(v);
        Mal(A, r, 3, ar);
        Modell(modell, rgb, p, e);
        LabDifferenz(ar, e, &white, out);
    });
}

}  // namespace

int XYZRGBVergleich000::FarbvergleichsTafel(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBErweiterung001* model,
                                            DMatrix* C, DMatrix* D, DMatrix* A, int w, CIE_LabVektor* out) {
    // Tafel is a private member template that the free function MitA cannot call. The generic
    // lambda is created inside the member and so has access, and it also fixes the grid.
    return MitA([&](auto patch) { return Tafel(patchRows, patchColumns, patch); }, ref, rgb, model, C, D, A, w,
                out, false);
}

int XYZRGBVergleich000::FarbvergleichsTafelXYZ(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBErweiterung001* model,
                                               DMatrix* C, DMatrix* D, DMatrix* A, int w, CIE_LabVektor* out) {
    return MitA([&](auto patch) { return Tafel(patchRows, patchColumns, patch); }, ref, rgb, model, C, D, A, w,
                out, true);
}

int XYZRGBVergleich000::FarbvergleichsTafelB(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, DMatrix* M, int w,
                                             CIE_LabVektor* out) {
    out->count = 0;
    DMatrix Minv(3, 3);
    MInvers(M, &Minv, 0.001, 1000);
    double rw[3], W[3], refW[3];
    Tripel(rgb->GetElement(w), rw);
    Mal(&Minv, rw, 3, W);
    Tripel(ref->GetElement(w), refW);
    // Scales the reference per component so that its patch w lands on the white W recovered from
    // the sensor values. With W = (45, 50, 48) and refW = (90, 100, 80), S is (0.5, 0.5, 0.6) and
    // a patch (20, 30, 40) becomes (10, 15, 24). Patch w itself then agrees in both halves up to
    // rounding and the accuracy of the inverse. No component of refW may be 0.
    const double S[3] = {W[0] / refW[0], W[1] / refW[1], W[2] / refW[2]};
    CIE_XYZ white(W[0], W[1], W[2]);
    return Tafel(patchRows, patchColumns, [&](int p, RGBIntTripel& oben, RGBIntTripel& unten) {
        double r[3], sr[3], m[3], e[3];
        Tripel(ref->GetElement(p), r);
        for (int k = 0; k < 3; ++k) sr[k] = S[k] * r[k];
        Mal(M, sr, 3, m);
        oben = Anzeige(m);
        Tripel(rgb->GetElement(p), m);
        unten = Anzeige(m);
        Mal(&Minv, m, 3, e);
        LabDifferenz(sr, e, &white, out);
    });
}

namespace {
using Schaetzer = int (RGBrgbErweiterung000::*)(double, double, double, DMatrix*, double&, double&, double&);
}

// Shared by the two charts that differ just in the estimator, passed as a member pointer whose
// type also selects the matching overload. The result code of the estimator is not looked at; e
// starts at zero, so an estimator that writes nothing yields a black lower half.
template <class Tafel>
static int ChromaTafel(Tafel tafel, CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBrgbErweiterung000* model,
                       DMatrix* C, DMatrix* D, Schaetzer schaetze) {
    return tafel([&](int p, RGBIntTripel& oben, RGBIntTripel& unten) {
        double r[3], e[3] = {0, 0, 0}, v[3];
        Tripel(ref->GetElement(p), r);
        Mal(D, r, 3, v);
        oben = Anzeige(v);
        const FarbTripel* t = rgb->GetElement(p);
        (model->*schaetze)(t->p1, t->p2, t->p3, C, e[0], e[1], e[2]);
        Mal(D, e, 3, v);
        unten = Anzeige(v);
    });
}

int XYZRGBVergleich000::FarbvergleichsTafel(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb, RGBrgbErweiterung000* model,
                                            DMatrix* C, DMatrix* D) {
    return ChromaTafel([&](auto patch) { return Tafel(12, 20, patch); }, ref, rgb, model, C, D,
                       &RGBrgbErweiterung000::ComputeXYZ);
}

int XYZRGBVergleich000::FarbvergleichsTafel1(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb,
                                             RGBrgbErweiterung000* model, DMatrix* C, DMatrix* D) {
    return ChromaTafel([&](auto patch) { return Tafel(12, 20, patch); }, ref, rgb, model, C, D,
                       &RGBrgbErweiterung000::ComputeXYZ1);
}

// t1 takes sensor values to the space of the Lab comparison and t3 takes the reference there; t2
// leads from sensor values to display, t4 from the comparison space to display. Both display
// results are expected in 0 to 1. The white is t1 of sensor patch w, so it shares the scale of e.
int XYZRGBVergleich000::FarbvergleichsTafel(CIE_XYZVektor* ref, Sensor_RGBVektor* rgb,
                                            PavetFarbtransformationsInterface* t1,
                                            PavetFarbtransformationsInterface* t2,
                                            PavetFarbtransformationsInterface* t3,
                                            PavetFarbtransformationsInterface* t4, int w, CIE_LabVektor* out) {
    out->count = 0;
    double rw[3], weiss[3];
    Tripel(rgb->GetElement(w), rw);
    Punkt(t1, rw, weiss);
    CIE_XYZ white(weiss[0], weiss[1], weiss[2]);
    return Tafel(patchRows, patchColumns, [&](int p, RGBIntTripel& oben, RGBIntTripel& unten) {
        double r[3], s[3], v[3], m[3], e[3];
        Tripel(ref->GetElement(p), r);
        Punkt(t3, r, s);
        Punkt(t4, s, v);
        oben = Skaliert(v);
        Tripel(rgb->GetElement(p), m);
        Punkt(t2, m, v);
        unten = Skaliert(v);
        Punkt(t1, m, e);
        LabDifferenz(s, e, &white, out);
    });
}
