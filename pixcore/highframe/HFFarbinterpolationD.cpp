/*
 * Turns each pair of raw rows into four output rows and each period into four output columns.
 * Green is completed over the whole area first, then red and blue follow in two passes built on
 * differences against it, and the rows in between are filled last. The passes cannot be merged,
 * because each reads results of the one before it from the neighbouring row pair.
 */
#include "highframe/HFFarbinterpolation.h"

HFFarbinterpolationD001::HFFarbinterpolationD001(int p) : HFFarbinterpolationA000(p, 4), g(0) {}

int HFFarbinterpolationD001::ParameterInitUndCheck() {
    // Odd by construction, so column g has the other parity than column 0. Period 10 gives 2 + 1 =
    // 3 and the cell columns 0, 3, 5 and 8.
    g = (((period / 2) / 2) & ~1) + 1;
    if (!DreiEbenenGleich() || !Bereiche({2, 2, 4, period}, green)) return 0;
    return 1;
}

// Cell columns ck with even ck hold red over green, odd ck green over blue;
// they land on four consecutive output columns, and input row pair i on the
// output rows 4i and 4i + 2.
int HFFarbinterpolationD001::Interpolate(CBereich_Offset* r, CI2Matrix* b, CI2Matrix* rot, CI2Matrix* gruen,
                                         CI2Matrix* blau) {
    const bool ok = Beginne(r, b, rot, gruen, blau);
    if (!ok) return 1;
    const int paare = outRowCount / 4, zellen = outColumnCount / 4;
    const CI2Matrix* gr = green;

    UpdateArbeitsbereich();
    for (int i = 0; i < paare; ++i)
        for (int j = 0; j < zellen; ++j) {
            const int y = firstRow + 2 * i, a = firstColumn + j * period;
            const int o = outFirstRow + 4 * i, q = outFirstColumn + 4 * j;
            // Native greens are copied, the others found at the colour samples.
            for (int k = 0; k < 4; ++k) {
                const int c = a + Spalte(k);
                // Parity against a, not k, tells the column kind, since P / 2 may be odd: at
                // period 10 the offsets 3 and 5 are green-blue, 0 and 8 red-green.
                if ((c ^ a) & 1) {
                    Setze(green, o, q + k, X(y, c));
                    Setze(green, o + 2, q + k, Gruen(y + 1, c));
                } else {
                    Setze(green, o + 2, q + k, X(y + 1, c));
                    Setze(green, o, q + k, Gruen(y, c));
                }
            }
        }

    // Both following passes read the next row pair.
    UpdateArbeitsbereich();
    const auto diff = [&](int v, int orow, int ocol) { return v - E(gr, orow, ocol); };
    // The last pair is left out because row o + 4 would lie behind it; it only lends its values to
    // the pair above.
    for (int i = 0; i + 1 < paare; ++i)
        for (int j = 0; j < zellen; ++j) {
            const int y = firstRow + 2 * i, a = firstColumn + j * period;
            const int o = outFirstRow + 4 * i, q = outFirstColumn + 4 * j;
            for (int k = 0; k < 4; ++k) {
                const int c = a + Spalte(k), s = q + k;
                if (((c ^ a) & 1) == 0) {
                    // Red between two red rows is the local green plus the mean colour difference
                    // above and below. Reds 120 and 90 over greens 100 and 84 give (20 + 6) >> 1 =
                    // 13, so a green of 110 becomes 123.
                    Setze(red, o + 2, s, Begrenzt(E(gr, o + 2, s) + ((diff(X(y, c), o, s) + diff(X(y + 2, c), o + 4, s)) >> 1)));
                    Setze(red, o, s, X(y, c));
                    Setze(blue, o + 2, s, Begrenzt((X(y + 1, c - 1) + X(y + 1, c + 1)) >> 1));
                } else {
                    Setze(red, o, s, Begrenzt((X(y, c - 1) + X(y, c + 1)) >> 1));
                    Setze(blue, o, s, Begrenzt(E(gr, o, s) + ((diff(X(y - 1, c), o - 2, s) + diff(X(y + 1, c), o + 2, s)) >> 1)));
                    Setze(blue, o + 2, s, X(y + 1, c));
                }
            }
        }

    UpdateArbeitsbereich();
    // Fills red at the blue samples and blue at the red samples. Neither has a raw sample of its
    // colour in its own column, so the values of the second pass at the rows above and below serve
    // instead.
    for (int i = 0; i + 1 < paare; ++i)
        for (int j = 0; j < zellen; ++j) {
            const int a = firstColumn + j * period;
            const int o = outFirstRow + 4 * i, q = outFirstColumn + 4 * j;
            for (int k = 0; k < 4; ++k) {
                const int c = a + Spalte(k), s = q + k;
                if ((c ^ a) & 1)
                    Setze(red, o + 2, s, Begrenzt(E(gr, o + 2, s) + ((diff(E(red, o, s), o, s) + diff(E(red, o + 4, s), o + 4, s)) >> 1)));
                else
                    Setze(blue, o, s, Begrenzt(E(gr, o, s) + ((diff(E(blue, o - 2, s), o - 2, s) + diff(E(blue, o + 2, s), o + 2, s)) >> 1)));
            }
        }

    UpdateArbeitsbereich();
    // The odd output rows are vertical means, so this has to wait until the even rows of all three
    // planes are done.
    MittenZeilen(green);
    MittenZeilen(red);
    MittenZeilen(blue);
    return 1;
}

int HFFarbinterpolationD002::GruenRegel(const HFUmgebung& u) const { return u.TabellenMischung(); }
