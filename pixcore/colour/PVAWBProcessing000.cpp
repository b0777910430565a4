/*
 * Estimates the white of a camera picture from a chroma histogram. The reference whites must be
 * set first, because they fix the mid white that every conversion between RGB and histogram points
 * is measured against. A run then fills the histogram, takes the centroid of its brightest cells,
 * projects it onto the line between the reference points and draws marks. Each step leaves its
 * result in members that the next one reads, so the order in BerechneAWB matters.
 */
#include "colour/PVAWBProcessing000.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "colour/FarbHilfen.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/PavetFarbtransformationsInterface.h"
#include "pixcore/PavetLabTransformationsInterface.h"
#include "colour/SpaltenZeilenHistogramm.h"
#include "pixcore/DMatrix.h"

namespace {

constexpr int kMitte = 500;

// Divisor of a triple scaled by its largest component. A triple without a
// positive component would divide by zero (or flip signs): it stays as it is.
double Groesste(const double* v) {
    const double m = std::max({v[0], v[1], v[2]});
    return m > 0 ? m : 1.0;
}

inline int Index(double v) { return pixcore::TruncClamp(v, INT_MIN, INT_MAX); }

}  // namespace

// A factory that returns null ends in bad_alloc, which the interface's run methods turn into an
// error code; transformers already created are released by their unique_ptr.
PVAWBProcessing000::PVAWBProcessing000(int level, DMatrix* M)
    : level(level),
      vorwaerts(CreatePavetFarbtransformationsInterface(0x3fff)),
      rueckwaerts(CreatePavetFarbtransformationsInterface(0x3fff)),
      lab(CreatePavetLabTransformationsInterface()) {
    if (!vorwaerts || !rueckwaerts || !lab) throw std::bad_alloc();
    DMatrix invers(3, 3);
    EinheitsMatrix(&invers, 3);
    MInvers(M, &invers, 0.0001, 1000);
    vorwaerts->SetFarbTransformation(1, M);
    rueckwaerts->SetFarbTransformation(1, &invers);
    lab->Init(M);
}

PVAWBProcessing000::~PVAWBProcessing000() = default;

void PVAWBProcessing000::WeissXYZ(double* xyz) {
    const double s = level / Groesste(weissMitte);
    vorwaerts->Transformation(weissMitte[0] * s, weissMitte[1] * s, weissMitte[2] * s, xyz, xyz + 1, xyz + 2, 0);
}

// Scaling to the level first makes the point independent of brightness: (1, 2, 1) and (10, 20, 10)
// land on the same cell.
int PVAWBProcessing000::RGBZuHistogrammPunkt(const double* rgb, double* point) {
    double w[3];
    WeissXYZ(w);
    CIE_XYZ weiss(w[0], w[1], w[2]);
    const double s = level / Groesste(rgb);
    double X, Y, Z;
    vorwaerts->Transformation(rgb[0] * s, rgb[1] * s, rgb[2] * s, &X, &Y, &Z, 0);
    CIE_Lab lab1976;
    lab1976.XYZInit(X, Y, Z, &weiss);
    const double L = lab1976.p1;
    // Chroma is stretched in proportion to lightness 100, except near black, where the quotient
    // would explode. With L = 50, a* = 10 and abFaktor 0.4 the column is 500 + 2 * 10 * 10 * 0.4 =
    // 580.
    const double q = L > 1 ? 100 / L : 1;
    point[0] = kMitte + q * lab1976.p2 * 10 * abFaktor;
    point[1] = 10 * L;
    point[2] = kMitte + q * lab1976.p3 * 10 * abFaktor;
    return 0;
}

// Reads the chroma without undoing a lightness stretch; for the found white, whose y is fixed at
// 1000, that stretch is 1. The result is divided by its largest component if that is positive.
int PVAWBProcessing000::HistogrammPunktZuRGB(const double* point, double* rgb) {
    double w[3];
    WeissXYZ(w);
    CIE_XYZ weiss(w[0], w[1], w[2]);
    CIE_Lab lab1976(point[1] / 10, (point[0] - kMitte) / (10 * abFaktor), (point[2] - kMitte) / (10 * abFaktor));
    double X, Y, Z;
    lab1976.ConvertToXYZ(X, Y, Z, &weiss);
    rueckwaerts->Transformation(X, Y, Z, rgb, rgb + 1, rgb + 2, 0);
    const double m = Groesste(rgb);
    for (int k = 0; k < 3; ++k) rgb[k] /= m;
    return 0;
}

int PVAWBProcessing000::SetReferenzWeissAB(const double* B, const double* A) {
    std::copy(B, B + 3, weissB);
    // The conversions measure against weissMitte, so B has to stand there before A is converted.
    std::copy(B, B + 3, weissMitte);
    std::copy(A, A + 3, weissA);
    double p[3];
    RGBZuHistogrammPunkt(weissA, p);
    // Halves the distance from the centre, not the coordinate: column 560 becomes 530.
    p[0] = (p[0] - kMitte) / 2 + kMitte;
    p[2] = (p[2] - kMitte) / 2 + kMitte;
    double mitte[3];
    HistogrammPunktZuRGB(p, mitte);
    std::copy(mitte, mitte + 3, weissMitte);
    // Both points are placed last, because they have to refer to the final mid white.
    RGBZuHistogrammPunkt(weissB, punktB);
    RGBZuHistogrammPunkt(weissA, punktA);
    return 0;
}

int PVAWBProcessing000::SetReferenzWeissABDirekt(const double* B, const double* mid, const double* A) {
    std::copy(B, B + 3, weissB);
    std::copy(mid, mid + 3, weissMitte);
    std::copy(A, A + 3, weissA);
    RGBZuHistogrammPunkt(weissB, punktB);
    RGBZuHistogrammPunkt(weissA, punktA);
    return 0;
}

int PVAWBProcessing000::BerechneAbHistogramm(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* histogram) {
    lab->SetFaktor_L(10);
    lab->SetFaktor_ab(abFaktor);
    lab->SetGwMax(level);
    const int res = lab->SetWeiss(weissMitte[0], weissMitte[1], weissMitte[2]);
    if (res != 0) return res;
    const int n = lab->Berechne_abHistogrammL2(r, g, b, histogram);
    if (n < 0) return n;
    gesaettigt = n;
    return 0;
}

int PVAWBProcessing000::BerechneHelligkeitsGuete(CI2Matrix* histogram) {
    SpaltenZeilenHistogramm h;
    h.maximum = 1023;
    double spalte, zeile;
    h.BerechneUndZeichneMaximaSchwerpunkt(histogram, spalte, zeile, grenzeOben, prozentOben);
    punktW[0] = spalte;
    punktW[1] = 1000;
    punktW[2] = zeile;
    const double ziel = 10 * zielHelligkeit;
    double s = std::fabs(ziel - 1000);
    // A target of exactly L* = 100 leaves no scale; one unit keeps the
    // quality defined instead of dividing by zero.
    if (!(s > 0)) s = 1;
    // With a target of 85, ziel is 850 and s is 150. A threshold of 700 gives 100 - 25 * 150 / 150
    // = 75; too many saturated samples give 125. The score is held at 0 from below but has no
    // upper limit of 100.
    const double c = gesaettigt > grenzeOben ? -s : ziel - h.schwelle;
    guete2 = std::max(0, pixcore::TruncClamp(100 - std::trunc(25 * c / s), INT_MIN, INT_MAX));
    return 0;
}

int PVAWBProcessing000::AbstandXZ(const double* p, const double* q, double* out) {
    *out = std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[2] - p[2]) * (q[2] - p[2]));
    return 0;
}

int PVAWBProcessing000::ProjiziereWeiss() {
    const double dx = punktA[0] - punktB[0];
    const double dz = punktA[2] - punktB[2];
    double nenner = dx * dx + dz * dz;
    // Coinciding reference whites have dx = dz = 0, so t becomes 0 and the projection is B itself.
    if (nenner == 0) nenner = 1;
    // t is 0 at B and 1 at A and stays unclamped; only the foot point is held within the
    // overshoot. For B = (500, 500), A = (600, 500) and W = (620, 530), t is 1.2, the distance 30
    // and guete1 = 100 - 50 * (20 + 30) / 100 = 75.
    t = ((punktW[0] - punktB[0]) * dx + (punktW[2] - punktB[2]) * dz) / nenner;
    const double e = std::clamp(t, -ueberschwingen, 1 + ueberschwingen);
    punktP[0] = punktB[0] + e * dx;
    punktP[1] = punktW[1];
    punktP[2] = punktB[2] + e * dz;
    const double o = t < 0 ? -t : t > 1 ? t - 1 : 0;
    double g;
    AbstandXZ(punktB, punktA, &g);
    if (!(g > 0)) g = 1;
    AbstandXZ(punktW, punktP, &abstandWP);
    guete1 = std::max(0, pixcore::TruncClamp(100 - steigung * (o * g + abstandWP) / g, INT_MIN, INT_MAX));
    return 0;
}

int PVAWBProcessing000::MarkiereQuadrat(CI2Matrix* histogram, const double* point, int value) {
    SpaltenZeilenHistogramm h;
    h.SetHistogramm(histogram);
    return h.MatrixBelegungQuadrat(Index(point[2]), Index(point[0]), value);
}

int PVAWBProcessing000::BerechneAWB(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* histogram) {
    const int res = BerechneAbHistogramm(r, g, b, histogram);
    if (res != 0) return res;
    BerechneHelligkeitsGuete(histogram);
    ProjiziereWeiss();
    // The marks go into the histogram itself, so they may only be drawn after it has been
    // evaluated.
    MarkiereQuadrat(histogram, punktB, 8192);
    MarkiereQuadrat(histogram, punktA, 8192);
    MarkiereQuadrat(histogram, punktP, 4096);
    return 0;
}

int PVAWBProcessing000::BerechneAWB2(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* histogram,
                                     double* column, double* row) {
    const int res = BerechneAWB(r, g, b, histogram);
    if (res != 0) return res;
    if (column) *column = punktW[0];
    if (row) *row = punktW[2];
    return 0;
}

int PVAWBProcessing000::GetAWBErgebnis(double* white, int* quality1, int* quality2) {
    HistogrammPunktZuRGB(punktP, weissErgebnis);
    std::copy(weissErgebnis, weissErgebnis + 3, white);
    *quality1 = guete1;
    *quality2 = guete2;
    return 0;
}
