#include "highframe/HFFarbinterpolation.h"

HFFarbinterpolation000::HFFarbinterpolation000() : HFRahmen(12, 0) {}
HFFarbinterpolation000::HFFarbinterpolation000(int randAnzahl) : HFRahmen(12, randAnzahl) {}

int HFFarbinterpolation000::ParameterInitUndCheck() {
    if (!DreiEbenenGleich() || !Bereiche({3, 1, 1, 6}, red)) return 0;
    return 1;
}

// The window of four columns per cell: L and N the green-blue columns left
// and right of the red-green column K, M the next red-green column. Every
// cell takes them at spacing 3 around its own anchor, so that its red and
// blue samples have the same neighbourhood on both sides.
int HFFarbinterpolation001::Interpolate(CBereich_Offset* r, CI2Matrix* b, CI2Matrix* rot, CI2Matrix* gruen,
                                        CI2Matrix* blau) {
    const bool ok = Beginne(r, b, rot, gruen, blau);
    if (!ok) return 1;
    UpdateArbeitsbereich();
    for (int i = 0; i < outRowCount / 2; ++i) {
        const int y = firstRow + 2 * i, o = outFirstRow + 2 * i;
        for (int k = 0; k < outColumnCount / 2; ++k) {
            const int a = firstColumn + 12 * k, oc = outFirstColumn + 2 * k;
            const int L = a - 3, K = a, N = a + 3, M = a + 6;
            Setze(red, o, oc, X(y, K));
            Setze(green, o, oc + 1, X(y, N));
            Setze(green, o + 1, oc, X(y + 1, K));
            Setze(blue, o + 1, oc + 1, X(y + 1, N));
            Setze(green, o + 1, oc + 1, Richtung(X(y, N), X(y + 2, N), X(y + 1, K), X(y + 1, M)));
            Setze(green, o, oc, Richtung(X(y - 1, K), X(y + 1, K), X(y, L), X(y, N)));
            Setze(red, o, oc + 1, (X(y, K) + X(y, M)) >> 1);
            Setze(red, o + 1, oc, (X(y, K) + X(y + 2, K)) >> 1);
            Setze(blue, o, oc + 1, (X(y - 1, N) + X(y + 1, N)) >> 1);
            Setze(blue, o + 1, oc, (X(y + 1, L) + X(y + 1, N)) >> 1);
            Setze(red, o + 1, oc + 1, Richtung(X(y, K), X(y + 2, M), X(y, M), X(y + 2, K)));
            Setze(blue, o, oc, Richtung(X(y - 1, L), X(y + 1, N), X(y - 1, N), X(y + 1, L)));
        }
    }
    return 1;
}

HFFarbinterpolation007::HFFarbinterpolation007() : HFFarbinterpolation000(3) {}

int HFFarbinterpolation007::ParameterInitUndCheck() {
    if (!DreiEbenenGleich() || !Bereiche({3, 2, 1, 3}, red)) return 0;
    return 1;
}

int HFFarbinterpolation007::Interpolate(CBereich_Offset* r, CI2Matrix* b, CI2Matrix* rot, CI2Matrix* gruen,
                                        CI2Matrix* blau) {
    const bool ok = Beginne(r, b, rot, gruen, blau);
    if (ok) ZweiZeilenLauf(6, 3, false);
    return 1;
}
