/*
 * Computes spectra and tristimulus values of Planckian and daylight radiators and finds the
 * temperature that belongs to a given colour. Raster fixes the number of wavelength samples,
 * JedeWellenlaenge walks them, and Tripel sums spectrum times colour matching functions. Planck
 * and Tageslicht bind a grid to such a sum, so that WinkelSuche and ChromaSuche can run on either
 * locus by narrowing a temperature bracket. The two Robertson functions need no grid: they
 * interpolate in a table of isotemperature lines, one from colour to temperature and offset, the
 * other back.
 */
#include "colour/Lichtquellen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "colour/FarbTabellen.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"

namespace {

// The grid's sample count trunc((end - start) / step + 1); false for a step
// of 0 or less or a count no int holds.
bool Raster(double start, double end, double step, int& n) {
    // Written as a negated comparison so that NaN is refused as well; the test on anzahl below
    // does the same.
    if (!(step > 0)) return false;
    // 380 to 780 in steps of 5 gives 400 / 5 + 1 = 81 samples. An end well below the start gives a
    // negative count, which becomes an empty grid, not an error.
    const double anzahl = std::trunc((end - start) / step + 1);
    if (!(anzahl < static_cast<double>(INT_MAX))) return false;
    n = anzahl > 0 ? static_cast<int>(anzahl) : 0;
    return true;
}

// Each grid wavelength in order; at most n of them (the loop adds step as
// the grid is defined, the count keeps rounding from adding one more).
template <class F>
void JedeWellenlaenge(double start, double end, double step, int n, F f) {
    int k = 0;
    for (double lambda = start; lambda <= end && k < n; lambda += step, ++k) f(k, lambda);
}

// out := the sum over the grid of the spectrum's value times the colour
// matching triple; 0, or -1 for a bad grid (out untouched).
template <class Wert>
int Tripel(double start, double end, double step, FarbTripelVektor* cmf, FarbTripel* out, Wert wert) {
    int n;
    if (!Raster(start, end, step, n)) return -1;
    *out = FarbTripel(0, 0, 0);
    // cmf must hold an entry for each sample, entry 0 belonging to start; its length is not
    // checked here. The sum is not multiplied by step, so its size depends on the grid while its
    // chromaticity hardly does.
    JedeWellenlaenge(start, end, step, n, [&](int k, double l) {
        const double m = wert(l);
        const FarbTripel* w = cmf->GetElement(k);
        out->p1 += m * w->p1;
        out->p2 += m * w->p2;
        out->p3 += m * w->p3;
    });
    return 0;
}

// lambda is in nanometres and T in kelvin, as C2 is in nm K. For 500 nm and 5000 K the exponent is
// about 5.755 and the result about 38.
double PlanckWert(double lambda, double T) {
    const double C1 = 374.1771372192959 * std::pow(10.0, 15);
    const double C2 = 14.387752339950355 * std::pow(10.0, 6);
    const double l2 = lambda * lambda;
    const double l5 = l2 * l2 * lambda;
    return C1 / (l5 * (std::exp(C2 / (lambda * T)) - 1));
}

using Tripelfunktion = std::function<int(double, FarbTripel*)>;

// The bracketing searches shared by both loci; `unten` is the lower stop.
struct Klammer {
    // The bracket is as wide as step. 128 is a power of two, so eight halvings bring it exactly to
    // 0.5, the first width below 1.
    double lo = 4993, hi = 5121, step = 128;

    bool Weiter(double unten) const { return !(hi - lo < 1 || hi > 25000) && !(lo < unten); }
    // A converged bracket gives its centre, 6500 to 6500.5 for example 6500.25. A search that ran
    // past a limit gives the inner edge: climbing in steps of 128, hi goes from 24961 to 25089 and
    // T becomes 24961. If no test applies, T keeps the caller's value.
    double Ergebnis(double T, double unten) const {
        if (hi - lo < 1) T = (lo + hi) / 2;
        if (hi > 25000) T = lo;
        if (lo < unten) T = hi;
        return T;
    }
};

// Far beyond any search that converges; only a degenerate target (NaN) could
// keep a search going, and it then ends with the bracket as it stands.
constexpr int kMaxSchritte = 100000;

// Tests one end of the bracket at a time. An obtuse angle at that end, between the target and the
// other end, means the target lies beyond it, so the bracket moves that way; otherwise the
// opposite end is drawn in and tested next. For a target on the locus at 5500 the bracket climbs
// to 5377..5505, then becomes 5441..5505, 5441..5473 and 5473..5489.
void WinkelSuche(double& T, FarbTripel* target, const Tripelfunktion& tripel, double unten) {
    Klammer k;
    FarbTripel L, H;
    tripel(k.lo, &L);
    tripel(k.hi, &H);
    // The last two flags keep the step at 128 while the bracket walks in one direction and let it
    // halve once the search has turned.
    bool testOben = true, nachUntenGewendet = false, nachObenBewegt = false;
    for (int i = 0; i < kMaxSchritte; ++i) {
        if (testOben) {
            if (WinkelKosinus(&H, target, &L) < 0) {
                k.lo = k.hi;
                L = H;
                nachObenBewegt = true;
                if (nachUntenGewendet) k.step /= 2;
                k.hi += k.step;
                tripel(k.hi, &H);
            } else {
                testOben = false;
                nachUntenGewendet = true;
                if (nachObenBewegt) k.step /= 2;
                k.lo = k.hi - k.step;
                tripel(k.lo, &L);
            }
        } else {
            if (WinkelKosinus(&L, target, &H) < 0) {
                k.hi = k.lo;
                H = L;
                if (nachObenBewegt) k.step /= 2;
                k.lo -= k.step;
                tripel(k.lo, &L);
            } else {
                testOben = true;
                if (nachUntenGewendet) k.step /= 2;
                k.hi = k.lo + k.step;
                tripel(k.hi, &H);
            }
        }
        // Has to follow every move directly. Above 25000 K the daylight function leaves its triple
        // unwritten, and this test ends the search before that triple is compared.
        if (!k.Weiter(unten)) break;
    }
    T = k.Ergebnis(T, unten);
}

// Compares only x, which falls as the temperature rises on both loci. If x at hi is still above
// the target's, the target is hotter and the bracket moves up; if x at lo is below it, the bracket
// moves down. Otherwise the target is enclosed and the bracket is bisected, 4993..5121 at 5057.
void ChromaSuche(double& T, FarbTripel* target, const Tripelfunktion& tripel, double unten) {
    Klammer k;
    const double xt = ChromatizitaetX(target);
    FarbTripel L, H, M;
    tripel(k.lo, &L);
    tripel(k.hi, &H);
    double xlo = ChromatizitaetX(&L), xhi = ChromatizitaetX(&H);
    for (int i = 0; i < kMaxSchritte; ++i) {
        if (xhi > xt) {
            k.lo = k.hi;
            L = H;
            xlo = xhi;
            k.hi += k.step;
            tripel(k.hi, &H);
            xhi = ChromatizitaetX(&H);
        } else if (xlo < xt) {
            k.hi = k.lo;
            H = L;
            xhi = xlo;
            k.lo -= k.step;
            tripel(k.lo, &L);
            xlo = ChromatizitaetX(&L);
        } else {
            k.step /= 2;
            const double mitte = k.lo + k.step;
            tripel(mitte, &M);
            const double xm = ChromatizitaetX(&M);
            if (xt > xm) {
                k.hi = mitte;
                H = M;
                xhi = xm;
            } else {
                k.lo = mitte;
                L = M;
                xlo = xm;
            }
        }
        if (!k.Weiter(unten)) break;
    }
    T = k.Ergebnis(T, unten);
}

// The returned function keeps the cmf pointer, so the vector must outlive it. The searches ignore
// the code it returns.
Tripelfunktion Planck(double start, double end, double step, FarbTripelVektor* cmf) {
    return [=](double T, FarbTripel* out) { return PlanckStrahlungsTripel(T, start, end, step, cmf, out); };
}

Tripelfunktion Tageslicht(double start, double end, double step, FarbTripelVektor* cmf) {
    return [=](double T, FarbTripel* out) { return TageslichtStrahlungsTripel(T, start, end, step, cmf, out); };
}

// Unit direction of the isotemperature lines of rows a and b, weighted f : 1 - f.
void Richtung(int a, int b, double f, double& du, double& dv) {
    const double na = std::sqrt(1 + kRobertson[a].t * kRobertson[a].t);
    const double nb = std::sqrt(1 + kRobertson[b].t * kRobertson[b].t);
    // Each line has the unit direction (1, t) / sqrt(1 + t * t). For f from 0 to 1 the sum keeps a
    // positive u part, so the length divided by below is not 0.
    du = f / na + (1 - f) / nb;
    dv = f * kRobertson[a].t / na + (1 - f) * kRobertson[b].t / nb;
    const double l = std::sqrt(du * du + dv * dv);
    du /= l;
    dv /= l;
}

// x of the daylight locus at T (repeated multiplication for the powers).
double TageslichtX(double T) {
    const double T2 = T * T, T3 = T2 * T;
    const double e3 = 10.0 * 10.0 * 10.0, e6 = e3 * e3, e9 = e6 * e3;
    // Exactly 7000 belongs to the second polynomial. For 6500 the first gives -0.01678 + 0.07024 +
    // 0.01525 + 0.24406 = 0.3128.
    if (T < 7000) return -4.607 * e9 / T3 + 2.9678 * e6 / T2 + 0.09911 * e3 / T + 0.244063;
    return -2.0064 * e9 / T3 + 1.9018 * e6 / T2 + 0.24748 * e3 / T + 0.23704;
}

struct Tageslichtgewichte {
    double M1, M2;
    // Goes from T to x, from x to y on the daylight locus, and from both to the weights of the
    // second and third component. For 6500 K, x = 0.3128 and y = 0.3292 give M1 of about -0.296
    // and M2 of about -0.688.
    explicit Tageslichtgewichte(double T) {
        const double x = TageslichtX(T);
        const double y = -3 * x * x + 2.87 * x - 0.275;
        const double M = 0.0241 + 0.2562 * x - 0.7341 * y;
        M1 = (-1.3515 - 1.7703 * x + 5.9114 * y) / M;
        M2 = (0.03 - 31.4424 * x + 30.0717 * y) / M;
    }
    double Zeile(int k) const {
        const double* s = kTageslichtKomponenten[k];
        return s[0] + M1 * s[1] + M2 * s[2];
    }
    double Wert(double lambda) const {
        // Table rows lie 5 nm apart from 300 on: 562 nm gives row 52 (560 nm) and two fifths of
        // the way to row 53. Limiting the value before the cast keeps far-off wavelengths within
        // int.
        const int k = static_cast<int>(std::max(-1.0, std::min(1000.0, std::trunc((lambda - 300) / 5))));
        if (k < 0) return Zeile(0);
        if (k >= kTageslichtZeilen - 1) return Zeile(kTageslichtZeilen - 1);
        return Zeile(k) + (Zeile(k + 1) - Zeile(k)) * (lambda - (300 + 5 * k)) / 5;
    }
};

// A caller cannot tell a temperature that is too low from a bad grid, since both give -1.
int TageslichtGueltig(double T) {
    if (T < 4000) return -1;
    if (T > 25000) return -2;
    return 0;
}

double Positiv(double v) { return std::max(v, 0.0); }

}  // namespace

int PlanckStrahlungsSpektrum(double T, double start, double end, double step, DVektor* out) {
    int n;
    if (!Raster(start, end, step, n)) return -1;
    // Sized only after the grid is accepted, so a refused call leaves out as it was.
    out->Create(n);
    JedeWellenlaenge(start, end, step, n, [&](int k, double l) { out->data[k] = PlanckWert(l, T); });
    return 0;
}

int PlanckStrahlungsTripel(double T, double start, double end, double step, FarbTripelVektor* cmf, FarbTripel* out) {
    return Tripel(start, end, step, cmf, out, [T](double l) { return PlanckWert(l, T); });
}

int PlanckStrahlungsTemperatur(double& T, double start, double end, double step, FarbTripelVektor* cmf,
                               FarbTripel* target) {
    WinkelSuche(T, target, Planck(start, end, step, cmf), 1024);
    return 0;
}

int PlanckStrahlungsTemperatur2(double& T, double start, double end, double step, FarbTripelVektor* cmf,
                                FarbTripel* target) {
    ChromaSuche(T, target, Planck(start, end, step, cmf), 1024);
    return 0;
}

int PlanckStrahlungsTemperaturRobertson(double& T, double& distance, CIE_XYZ* xyz) {
    const double S = xyz->p1 + xyz->p2 + xyz->p3;
    const double x = S > 0 ? xyz->p1 / S : 0.0, y = S > 0 ? xyz->p2 / S : 0.0;
    // Converts x, y to the CIE 1960 u, v plane, in which the table's lines are given. A triple
    // without a positive sum counts as x = y = 0.
    const double d = 1.5 - x + 6 * y;
    const double u = 2 * x / d, v = 3 * y / d;
    double di = 0, dVorher = 0;
    int i = 1;
    for (; i < kRobertsonZeilen; ++i) {
        const RobertsonZeile& z = kRobertson[i];
        // Signed distance of the point from the line of row i. The first row where it is no longer
        // positive closes the interval that holds the point.
        di = ((v - z.v) - z.t * (u - z.u)) / std::sqrt(1 + z.t * z.t);
        if (di <= 0) break;
        if (i == kRobertsonZeilen - 1) {
            di = 0;
            break;
        }
        dVorher = di;
    }
    // Weight of row i - 1. Distances 0.003 and then -0.001 give f = 0.25, so with rows at 150 and
    // 175 mired the result is 168.75 mired, about 5926 K. With i = 1 no earlier distance exists
    // and row 1 is used alone; past the last row di = 0 selects that row.
    const double f = i == 1 ? 0.0 : -di / (dVorher - di);
    T = 1e6 / (f * kRobertson[i - 1].mired + (1 - f) * kRobertson[i].mired);
    double du, dv;
    Richtung(i - 1, i, f, du, dv);
    const double up = f * kRobertson[i - 1].u + (1 - f) * kRobertson[i].u;
    const double vp = f * kRobertson[i - 1].v + (1 - f) * kRobertson[i].v;
    // The offset is measured along the interpolated line and scaled: 0.01 in its direction gives
    // -30. PlanckStrahlungsXYZTripelRobertson divides by the same -3000, so both must change
    // together.
    distance = -3000 * ((u - up) * du + (v - vp) * dv);
    return 0;
}

int PlanckStrahlungsXYZTripelRobertson(double T, double distance, CIE_XYZ* out) {
    if (!(T > 0)) return -1;
    const double m = 1e6 / T, w = distance * (-1.0 / 3000);
    int k = 1;
    while (k < kRobertsonZeilen - 1 && !(m < kRobertson[k].mired)) ++k;
    const RobertsonZeile &a = kRobertson[k - 1], &b = kRobertson[k];
    // Weight of row a: 160 mired between 150 and 175 gives 15 / 25 = 0.6. Beyond the last row f
    // drops below 0 and the last interval is extended in a straight line.
    const double f = (b.mired - m) / (b.mired - a.mired);
    double du, dv;
    Richtung(k - 1, k, f, du, dv);
    const double u = (1 - f) * b.u + f * a.u + w * du;
    const double v = (1 - f) * b.v + f * a.v + w * dv;
    // Back from u, v to x, y. The triple written below is scaled to a sum of 1, not to Y = 1.
    const double n = u - 4 * v + 2;
    const double x = 1.5 * u / n, y = v / n;
    *out = CIE_XYZ(x, y, 1 - x - y);
    return 0;
}

int TageslichtStrahlungsSpektrum(double T, double start, double end, double step, DVektor* out) {
    if (const int r = TageslichtGueltig(T)) return r;
    int n;
    if (!Raster(start, end, step, n)) return -1;
    const Tageslichtgewichte g(T);
    out->Create(n);
    JedeWellenlaenge(start, end, step, n, [&](int k, double l) { out->data[k] = g.Wert(l); });
    return 0;
}

int TageslichtStrahlungsTripel(double T, double start, double end, double step, FarbTripelVektor* cmf,
                               FarbTripel* out) {
    if (const int r = TageslichtGueltig(T)) return r;
    const Tageslichtgewichte g(T);
    return Tripel(start, end, step, cmf, out, [&g](double l) { return g.Wert(l); });
}

int TageslichtStrahlungsTemperatur(double& T, double start, double end, double step, FarbTripelVektor* cmf,
                                   FarbTripel* target) {
    // The lower stop 4096 lies above the 4000 K limit of the daylight formula, so a triple refused
    // for a low temperature ends the search before it is used.
    WinkelSuche(T, target, Tageslicht(start, end, step, cmf), 4096);
    return 0;
}

int TageslichtStrahlungsTemperatur2(double& T, double start, double end, double step, FarbTripelVektor* cmf,
                                    FarbTripel* target) {
    ChromaSuche(T, target, Tageslicht(start, end, step, cmf), 4096);
    return 0;
}

double ChromatizitaetX(FarbTripel* t) {
    const double X = Positiv(t->p1), s = X + Positiv(t->p2) + Positiv(t->p3);
    // Testing X alone is enough: a positive X makes the sum positive, and a zero X gives 0 without
    // dividing 0 by 0.
    return X == 0 ? 0.0 : X / s;
}

double ChromatizitaetY(FarbTripel* t) {
    const double Y = Positiv(t->p2), s = Positiv(t->p1) + Y + Positiv(t->p3);
    return Y == 0 ? 0.0 : Y / s;
}

int NormiereFarbTripel(FarbTripel* t) {
    t->p1 = Positiv(t->p1);
    t->p2 = Positiv(t->p2);
    t->p3 = Positiv(t->p3);
    const double s = t->p1 + t->p2 + t->p3;
    // A triple without a positive component stays all zero, and the call still returns 0.
    if (s > 0) {
        t->p1 /= s;
        t->p2 /= s;
        t->p3 /= s;
    }
    return 0;
}

// Cosine of the angle at A between the directions to B and C in the x, y plane; negative when B
// lies on the side of A turned away from C.
double WinkelKosinus(FarbTripel* A, FarbTripel* B, FarbTripel* C) {
    auto xy = [](const FarbTripel* t, double& x, double& y) {
        double s = Positiv(t->p1) + Positiv(t->p2) + Positiv(t->p3);
        if (s == 0) s = 0.001;
        x = t->p1 / s;
        y = t->p2 / s;
    };
    double ax, ay, bx, by, cx, cy;
    xy(A, ax, ay);
    xy(B, bx, by);
    xy(C, cx, cy);
    const double ux = bx - ax, uy = by - ay, vx = cx - ax, vy = cy - ay;
    const double punkt = ux * vx + uy * vy;
    const double laengen = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    // Coinciding points give 0, which WinkelSuche reads as not lying beyond the tested end.
    return laengen == 0 ? punkt : punkt / laengen;
}
