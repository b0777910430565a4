/*
 * Derives the cell measures from the period and hands them to the inherited two-row run, which
 * fills the planes. The derived classes steer that run through GruenRegel, the estimate of green
 * from the neighbourhood u.
 */
#include "highframe/HFFarbinterpolation.h"

#include <cstdlib>

HFFarbinterpolationB001::HFFarbinterpolationB001(int p) : HFFarbinterpolationA000(p, 3), zellenBreite(0), e(0) {}

bool HFFarbinterpolationB001::ZellenMasse() {
    zellenBreite = period / 2;
    const int viertel = period / 4;
    // An odd e puts the green-blue column on the other parity than the red one. Period 12 gives 3,
    // period 10 gives 2 - 1 = 1; below 4 it would be -1, which the return value rules out.
    e = viertel & 1 ? viertel : viertel - 1;
    return period >= 4;
}

int HFFarbinterpolationB001::ParameterInitUndCheck() {
    if (!ZellenMasse() || !DreiEbenenGleich() || !Bereiche({2, 2, 1, period / 4}, green)) return 0;
    return 1;
}

int HFFarbinterpolationB001::Interpolate(CBereich_Offset* r, CI2Matrix* b, CI2Matrix* rot, CI2Matrix* gruen,
                                         CI2Matrix* blau) {
    const bool ok = Beginne(r, b, rot, gruen, blau);
    if (ok) ZweiZeilenLauf(zellenBreite, e, FarbdifferenzInZeile());
    return 1;
}

int HFFarbinterpolationB001::InterpolateGrau(CBereich_Offset* r, CI2Matrix* b, CI2Matrix* grey) {
    region = r;
    bayer = b;
    green = grey;
    randIndex = 0;
    // Beginne is bypassed, so the cell measures are computed here. A null grey plane or a period
    // below 4 writes nothing and still returns 1.
    if (ZellenMasse() && grey && Bereiche({2, 2, 1, period / 4}, grey)) ZweiZeilenGrau(zellenBreite, e, grey);
    return 1;
}

int HFFarbinterpolationB002::GruenRegel(const HFUmgebung& u) const {
    const int64_t dv = std::abs(u.u1 - u.d1), dh = std::abs(u.r1 - u.l1);
    // Both pairs are level, so there is no weight to divide by. Otherwise each mean is weighted by
    // the other direction's gradient: dv = 10, dh = 30, hMittel 200 and vMittel 100 give 5000 / 40
    // = 125.
    if (dv + dh == 0) return u.u1;
    return static_cast<int>((u.hMittel() * dv + u.vMittel() * dh) / (dv + dh));
}

int HFFarbinterpolationB004::Wahl(const HFUmgebung& u, int64_t h, int64_t v) {
    if (h < v) return u.hMittel();
    if (h > v) return u.vMittel();
    return u.Mittel4();
}

int HFFarbinterpolationB004::GruenRegel(const HFUmgebung& u) const {
    // Curvature of the outer samples around c plus the gradient of the inner pair: u2 = 100, d2 =
    // 104, c = 110, u1 = 50, d1 = 53 give 16 + 3 = 19.
    const int64_t v = std::abs(static_cast<int64_t>(u.u2) + u.d2 - 2 * static_cast<int64_t>(u.c)) + std::abs(u.u1 - u.d1);
    const int64_t h = std::abs(static_cast<int64_t>(u.l2) + u.r2 - 2 * static_cast<int64_t>(u.c)) + std::abs(u.r1 - u.l1);
    return Wahl(u, h, v);
}

int HFFarbinterpolationB006::GruenRegel(const HFUmgebung& u) const { return Wahl(u, u.H(), u.V()); }
int HFFarbinterpolationB007::GruenRegel(const HFUmgebung& u) const { return u.GewichteteMischung(); }
int HFFarbinterpolationB008::GruenRegel(const HFUmgebung& u) const { return u.TabellenMischung(); }
