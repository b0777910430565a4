/*
 * Fills one 2 x 2 output cell for each pair of raw rows and each period of raw columns, in a fixed
 * chain of colour steps. Interpolate puts the current cell into the members y, a, o and oc, and
 * the steps read it from there, so one object cannot serve two runs at once. A002 keeps the loop
 * but rebuilds red and blue from differences against the green plane, and A003 changes only how
 * green is estimated.
 */
#include "highframe/HFFarbinterpolation.h"

#include <cstdlib>

HFFarbinterpolationA000::HFFarbinterpolationA000(int p) : HFRahmen(p, 0) {}
HFFarbinterpolationA000::HFFarbinterpolationA000(int p, int randAnzahl) : HFRahmen(p, randAnzahl) {}

bool HFFarbinterpolationA000::EinZeilenBereiche() {
    return DreiEbenenGleich() && Bereiche({2, 1, 1, period / 2}, red);
}

int HFFarbinterpolationA000::ParameterInitUndCheck() { return EinZeilenBereiche() ? 1 : 0; }

HFFarbinterpolationA001::HFFarbinterpolationA001(int p) : HFFarbinterpolationA000(p), d(0) {}

int HFFarbinterpolationA001::ParameterInitUndCheck() {
    // Worked out here and not in the constructor, because period can be rewritten between runs.
    // The forced low bit keeps d odd, so column a + d has the opposite parity to the red column a:
    // period 12 gives 6 + 1 = 7, period 10 gives 4 + 1 = 5.
    d = ((period / 2) & ~1) + 1;
    return HFFarbinterpolationA000::ParameterInitUndCheck();
}

int HFFarbinterpolationA001::Interpolate(CBereich_Offset* r, CI2Matrix* b, CI2Matrix* rot, CI2Matrix* gruen,
                                         CI2Matrix* blau) {
    const bool ok = Beginne(r, b, rot, gruen, blau);
    if (!ok) return 1;
    UpdateArbeitsbereich();
    for (int i = 0; i < outRowCount / 2; ++i) {
        y = firstRow + 2 * i;
        o = outFirstRow + 2 * i;
        for (int k = 0; k < outColumnCount / 2; ++k) {
            a = firstColumn + period * k;
            oc = outFirstColumn + 2 * k;
            // The raw samples and both greens must come first. The colour steps of A002 read the
            // green plane at this cell and would otherwise take differences against values not yet
            // written.
            BayermaskenFarbuebernahme();
            GruenAufBlauInterpolation();
            GruenAufRotInterpolation();
            RotAufHellgruenInterpolation();
            RotAufDunkelgruenInterpolation();
            BlauAufHellgruenInterpolation();
            BlauAufDunkelgruenInterpolation();
            RotAufBlauInterpolation();
            BlauAufRotInterpolation();
        }
    }
    return 1;
}

void HFFarbinterpolationA001::BayermaskenFarbuebernahme() {
    Setze(red, o, oc, X(y, a));
    Setze(green, o, oc + 1, X(y, a + d));
    Setze(green, o + 1, oc, X(y + 1, a));
    Setze(blue, o + 1, oc + 1, X(y + 1, a + d));
}

void HFFarbinterpolationA001::GruenAufBlauInterpolation() { Setze(green, o + 1, oc + 1, Gruen(y + 1, a + d)); }
void HFFarbinterpolationA001::GruenAufRotInterpolation() { Setze(green, o, oc, Gruen(y, a)); }

void HFFarbinterpolationA001::RotAufHellgruenInterpolation() {
    // Both columns share the parity of a and so hold red in row y. At period 12 they are a + 6 and
    // a + 8, the direct neighbours of the green sample, not the red anchors of two cells.
    Setze(red, o, oc + 1, (X(y, a + d - 1) + X(y, a + d + 1)) >> 1);
}
void HFFarbinterpolationA001::RotAufDunkelgruenInterpolation() {
    Setze(red, o + 1, oc, (X(y, a) + X(y + 2, a)) >> 1);
}
void HFFarbinterpolationA001::BlauAufHellgruenInterpolation() {
    Setze(blue, o, oc + 1, (X(y - 1, a + d) + X(y + 1, a + d)) >> 1);
}
void HFFarbinterpolationA001::BlauAufDunkelgruenInterpolation() {
    Setze(blue, o + 1, oc, (X(y + 1, a - 1) + X(y + 1, a + 1)) >> 1);
}
void HFFarbinterpolationA001::RotAufBlauInterpolation() {
    Setze(red, o + 1, oc + 1, Richtung(X(y, a + d + 1), X(y + 2, a + d - 1), X(y, a + d - 1), X(y + 2, a + d + 1)));
}
void HFFarbinterpolationA001::BlauAufRotInterpolation() {
    Setze(blue, o, oc, Richtung(X(y - 1, a + 1), X(y + 1, a - 1), X(y - 1, a - 1), X(y + 1, a + 1)));
}

// ---------------------------------------------------------------------------
// A002: three of the six values belong to the cell or row pair before, whose
// right or lower neighbours are known only now.

int HFFarbinterpolationA002::Differenz(int r, int c, int orow, int ocol) const {
    // (r, c) is a raw position and (orow, ocol) the output position of the same site, whose green
    // must already be written. The result is negative where green is larger.
    return X(r, c) - E(green, orow, ocol);
}

// The raw samples s and t only choose the diagonal; the result comes from the differences d and e.
// With s = 100, 104 and t = 90, 120 the gaps are 4 and 30, so d = 10, 14 gives 12.
int HFFarbinterpolationA002::Diagonal(int s1, int s2, int d1, int d2, int t1, int t2, int e1, int e2) {
    const int a1 = std::abs(s1 - s2), a2 = std::abs(t1 - t2);
    if (a1 < a2) return (d1 + d2) >> 1;
    if (a2 < a1) return (e1 + e2) >> 1;
    return (d1 + d2 + e1 + e2) >> 2;
}

void HFFarbinterpolationA002::RotAufHellgruenInterpolation() {
    const int dr = (Differenz(y, a - period, o, oc - 2) + Differenz(y, a, o, oc)) >> 1;
    // Column oc - 1 belongs to the cell on the left; the green at its right-hand red neighbour
    // exists only since this cell's green step.
    Setze(red, o, oc - 1, Begrenzt(E(green, o, oc - 1) + dr));
}
void HFFarbinterpolationA002::RotAufDunkelgruenInterpolation() {
    const int dr = (Differenz(y - 2, a, o - 2, oc) + Differenz(y, a, o, oc)) >> 1;
    // Row o - 1 is the lower row of the pair above, completed now that the red below it has its
    // green.
    Setze(red, o - 1, oc, Begrenzt(E(green, o - 1, oc) + dr));
}
void HFFarbinterpolationA002::BlauAufHellgruenInterpolation() {
    const int db = (Differenz(y - 1, a + d, o - 1, oc + 1) + Differenz(y + 1, a + d, o + 1, oc + 1)) >> 1;
    Setze(blue, o, oc + 1, Begrenzt(E(green, o, oc + 1) + db));
}
void HFFarbinterpolationA002::BlauAufDunkelgruenInterpolation() {
    const int db = (Differenz(y + 1, a + d - period, o + 1, oc - 1) + Differenz(y + 1, a + d, o + 1, oc + 1)) >> 1;
    Setze(blue, o + 1, oc, Begrenzt(E(green, o + 1, oc) + db));
}
void HFFarbinterpolationA002::RotAufBlauInterpolation() {
    // Diagonals of the red samples around the blue site (o - 1, oc - 1).
    const int v = Diagonal(X(y - 2, a), X(y, a - period), Differenz(y - 2, a, o - 2, oc),
                           Differenz(y, a - period, o, oc - 2), X(y, a), X(y - 2, a - period),
                           Differenz(y, a, o, oc), Differenz(y - 2, a - period, o - 2, oc - 2));
    Setze(red, o - 1, oc - 1, Begrenzt(E(green, o - 1, oc - 1) + v));
}
void HFFarbinterpolationA002::BlauAufRotInterpolation() {
    // The blue columns of this cell and of the one to its left, at period 12 a + 7 and a - 5. No
    // blue beyond row y + 1 is needed, so this value can go to the current cell.
    const int ad = a + d, ap = a + d - period;
    const int v = Diagonal(X(y - 1, ad), X(y + 1, ap), Differenz(y - 1, ad, o - 1, oc + 1),
                           Differenz(y + 1, ap, o + 1, oc - 1), X(y + 1, ad), X(y - 1, ap),
                           Differenz(y + 1, ad, o + 1, oc + 1), Differenz(y - 1, ap, o - 1, oc - 1));
    Setze(blue, o, oc, Begrenzt(E(green, o, oc) + v));
}

int HFFarbinterpolationA003::GruenRegel(const HFUmgebung& u) const { return u.GewichteteMischung(); }
