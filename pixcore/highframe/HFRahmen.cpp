/*
 * Maps a region of a raw frame onto the output planes and fills those planes in passes. Beginne
 * stores the matrices and has the derived class set up the working areas, which Bereiche computes
 * for frame and planes together. The two-row passes each call UpdateArbeitsbereich first; green
 * must be complete before red and blue, which are built from differences to it, and the rows in
 * between come last. The passes share the flag gueltig: a read through E outside its matrix clears
 * it, and the next Setze skips its write and sets it again.
 */
#include "highframe/HFRahmen.h"

#include "core/RandRegeln.h"

#include <algorithm>
#include <cstdlib>

// The whole border list starts at 0 whatever anzahl is, so passes keep the full area until entries
// are set. Begrenzt starts with the range 1 to 16383.
HFRahmen::HFRahmen(int p, int anzahl)
    : region(nullptr), bayer(nullptr), red(nullptr), green(nullptr), blue(nullptr),
      randAnzahl(anzahl), randIndex(0), rand{},
      inputRows(0), inputColumns(0), firstRow(0), firstColumn(0), rowCount(0), columnCount(0),
      period(p), outRows(0), outColumns(0), outFirstRow(0), outFirstColumn(0), outRowCount(0),
      outColumnCount(0), lowerLimit(1), maxGrey(0x3fff), gueltig(true) {}

HFRahmen::~HFRahmen() = default;

// The pointers are stored before ParameterInitUndCheck runs, because that call takes no arguments
// and Bereiche reads region and bayer from the members.
bool HFRahmen::Beginne(CBereich_Offset* r, CI2Matrix* b, CI2Matrix* rot, CI2Matrix* gruen, CI2Matrix* blau) {
    region = r;
    bayer = b;
    red = rot;
    green = gruen;
    blue = blau;
    const bool ok = ParameterInitUndCheck() != 0;
    randIndex = 0;
    return ok;
}

namespace {
bool Brauchbar(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }
bool GleicheGroesse(const CI2Matrix* a, const CI2Matrix* b) {
    return a->rows == b->rows && a->columns == b->columns;
}

// First row or column of the red phase at or after v, then raised by step
// until it reaches least (in 64 bits: a region far outside must not wrap).
int64_t AufPhase(int v, int bit, int step, int least) {
    int64_t f = static_cast<int64_t>(v) - (v & 1) + bit;
    if (f < v) f += 2;
    // Rounds the missing distance up to whole steps, so the position within the period is kept: f
    // = 1, least = 2, step = 6 gives 7.
    if (f < least) f += (least - f + step - 1) / step * step;
    return f;
}
}  // namespace

// Brauchbar comes first because GleicheGroesse dereferences its arguments without a check.
bool HFRahmen::DreiEbenenGleich() const {
    return Brauchbar(red) && Brauchbar(green) && Brauchbar(blue) && GleicheGroesse(red, green) &&
           GleicheGroesse(red, blue);
}

bool HFRahmen::Bereiche(const Abbildung& a, CI2Matrix* groesse) {
    firstRow = firstColumn = rowCount = columnCount = 0;
    outFirstRow = outFirstColumn = outRowCount = outColumnCount = 0;
    // A period below 4 has no cell layout (and 0 would divide by zero).
    if (period < 4 || !region || !Brauchbar(bayer) || !Brauchbar(groesse)) return false;
    inputRows = bayer->rows;
    inputColumns = bayer->columns;
    outRows = groesse->rows;
    outColumns = groesse->columns;

    const CBereich_Offset& b = *region;
    // Bit 1 of redPhase is the parity of the red rows, bit 0 that of the red columns. With
    // firstRow 5 and bit 0, row 4 lies before the region, so 6 is taken. The least row 2 leaves
    // room for the neighbours two rows up.
    int64_t fr = AufPhase(b.firstRow, (b.redPhase >> 1) & 1, 2, 2);
    int64_t fc = AufPhase(b.firstColumn, b.redPhase & 1, period, a.minSpalte);
    int64_t rc = std::max<int64_t>(0, (static_cast<int64_t>(b.lastRow) - b.firstRow + 1) & ~int64_t{1});
    int64_t cc = std::max<int64_t>(0, static_cast<int64_t>(b.lastColumn) - b.firstColumn + 1);
    cc -= cc % period;
    // Shrinking by 2 rows or a period at a time, in one step.
    if (fr + rc > inputRows - 2) rc = std::max<int64_t>(0, (inputRows - 2 - fr) & ~int64_t{1});
    if (fc + cc >= inputColumns) cc = std::max<int64_t>(0, (inputColumns - 1 - fc) / period * period);
    // An empty area still counts as success: the fields cleared at the top stay 0 and only
    // unusable images give false.
    if (rc == 0 || cc == 0) return true;

    const int64_t zf = a.zeilenFaktor, z = a.spaltenZaehler, n = a.spaltenNenner;
    int64_t ofr = zf * (fr - b.firstRow);
    int64_t ofc = (fc - b.firstColumn) * z / n;
    int64_t orc = zf * rc;
    int64_t occ = cc * z / n;
    // Drops whole input row pairs, rounded up, until the area fits. With zf = 2, ofr = 4, orc =
    // 192 and outRows = 190, 6 rows are too many; two pairs (8 rows) go, leaving 184, which ends
    // at 188.
    if (ofr + orc > outRows) orc = std::max<int64_t>(0, orc - (ofr + orc - outRows + 2 * zf - 1) / (2 * zf) * 2 * zf);
    if (ofc + occ > outColumns) occ = std::max<int64_t>(0, occ - (ofc + occ - outColumns + 1) / 2 * 2);
    if (orc == 0 || occ == 0) return true;

    firstRow = static_cast<int>(fr);
    firstColumn = static_cast<int>(fc);
    // The input counts are derived back from the trimmed output counts, so both areas describe the
    // same cells.
    rowCount = static_cast<int>(orc / zf);
    columnCount = static_cast<int>(occ * n / z);
    outFirstRow = static_cast<int>(ofr);
    outFirstColumn = static_cast<int>(ofc);
    outRowCount = static_cast<int>(orc);
    outColumnCount = static_cast<int>(occ);
    return true;
}

// Moves all four sides of both areas inward by the next border entry, and the effect adds up from
// pass to pass. Once the list is used up, e is 0 and the areas stay as they are.
int HFRahmen::UpdateArbeitsbereich() {
    int e = randIndex >= 0 && randIndex < kRandEintraege ? rand[randIndex] : 0;
    if (randIndex < kRandEintraege) ++randIndex;
    firstRow += e;
    firstColumn += e;
    rowCount -= 2 * e;
    columnCount -= 2 * e;
    outFirstRow += e;
    outFirstColumn += e;
    outRowCount -= 2 * e;
    outColumnCount -= 2 * e;
    return 1;
}

// Narrows the output area for good before mirroring, so the given margins are overwritten from the
// samples inside them; the input area is not changed.
int HFRahmen::RandSpiegelung(int top, int left, int bottom, int right) {
    outFirstRow += top;
    outFirstColumn += left;
    outRowCount -= top + bottom;
    outColumnCount -= left + right;
    RandSpiegelung(red);
    RandSpiegelung(green);
    RandSpiegelung(blue);
    return 1;
}

int HFRahmen::RandSpiegelung(CI2Matrix* m) {
    if (!Brauchbar(m) || outRowCount <= 0 || outColumnCount <= 0) return 1;
    // Only the part of the area that lies inside this plane is mirrored.
    const int r0 = std::max(outFirstRow, 0), c0 = std::max(outFirstColumn, 0);
    const int r1 = std::min(outFirstRow + outRowCount, m->rows) - 1;
    const int c1 = std::min(outFirstColumn + outColumnCount, m->columns) - 1;
    if (r0 > r1 || c0 > c1) return 1;
    const auto zeile = [m](int r) { return m->data + static_cast<size_t>(r) * m->columns; };
    // Mirrored once with the edge repeated; beyond one reflection held.
    const auto spiegel = [](int i, int lo, int hi) {
        return lo + pixcore::SpiegelMitRandGehalten(i - lo, hi - lo + 1);
    };
    for (int r = 0; r < m->rows; ++r) {
        if (r >= r0 && r <= r1) continue;
        const uint16_t* q = zeile(spiegel(r, r0, r1));
        std::copy(q + c0, q + c1 + 1, zeile(r) + c0);
    }
    // Runs after the row copy and over every row, so the corners are filled from rows that already
    // hold mirrored data.
    for (int r = 0; r < m->rows; ++r) {
        uint16_t* z = zeile(r);
        for (int c = 0; c < c0; ++c) z[c] = z[spiegel(c, c0, c1)];
        for (int c = c1 + 1; c < m->columns; ++c) z[c] = z[spiegel(c, c0, c1)];
    }
    return 1;
}

int HFRahmen::X(int r, int c) const { return E(bayer, r, c); }

int HFRahmen::E(const CI2Matrix* m, int r, int c) const {
    if (r < 0 || c < 0 || r >= m->rows || c >= m->columns) {
        gueltig = false;
        return 0;
    }
    return m->data[static_cast<size_t>(r) * m->columns + c];
}

// The arguments are evaluated before the body, so reads inside v have already settled gueltig
// here. The cast keeps only 16 bits; colour-difference results therefore pass through Begrenzt
// first.
void HFRahmen::Setze(CI2Matrix* m, int r, int c, int v) const {
    if (gueltig && r >= 0 && c >= 0 && r < m->rows && c < m->columns)
        m->data[static_cast<size_t>(r) * m->columns + c] = static_cast<uint16_t>(v);
    gueltig = true;
}

void HFRahmen::MittenZeilen(CI2Matrix* m) const {
    for (int r = outFirstRow + 1; r < outFirstRow + outRowCount; r += 2)
        for (int c = outFirstColumn; c < outFirstColumn + outColumnCount; ++c)
            Setze(m, r, c, (E(m, r - 1, c) + E(m, r + 1, c)) >> 1);
}

// Averages along the direction with the smaller difference: 100 and 104 against 80 and 140 gives
// 102. A tie takes all four.
int HFRahmen::Richtung(int v1, int v2, int h1, int h2) {
    const int dv = std::abs(v1 - v2), dh = std::abs(h1 - h2);
    if (dv < dh) return (v1 + v2) >> 1;
    if (dh < dv) return (h1 + h2) >> 1;
    return (v1 + v2 + h1 + h2) >> 2;
}

namespace hf {

const int32_t* SchiebeTabelle() {
    static const struct Tabelle {
        int32_t t[kTabellenLaenge];
        Tabelle() : t{} {
            t[0] = t[1] = t[2] = 1;
            // Each run is twice as long as the one before: entries 3 to 5 hold 2, 6 to 11 hold 3,
            // 12 to 23 hold 4. The last run ends exactly at kLetzterEintrag with 14.
            int wert = 2;
            for (int i = 3, lauf = 3; i <= kLetzterEintrag; lauf *= 2, ++wert)
                for (int k = 0; k < lauf && i <= kLetzterEintrag; ++k) t[i++] = wert;
        }
    } tabelle;
    return tabelle.t;
}

}  // namespace hf

// Largest first difference plus the second difference: c = 100, u2 = 104, d2 = 98, u1 = 90, d1 =
// 97 gives 7 + 2 = 9.
int64_t HFUmgebung::V() const {
    const int64_t m = std::max({std::abs(u2 - c), std::abs(d2 - c), std::abs(u1 - d1)});
    return m + std::abs(static_cast<int64_t>(u2) + d2 - 2 * static_cast<int64_t>(c));
}

int64_t HFUmgebung::H() const {
    const int64_t m = std::max({std::abs(r2 - c), std::abs(l2 - c), std::abs(r1 - l1)});
    return m + std::abs(static_cast<int64_t>(l2) + r2 - 2 * static_cast<int64_t>(c));
}

int HFUmgebung::GewichteteMischung() const {
    const int64_t v = V(), h = H();
    // Flat surroundings would otherwise divide by zero. Example for the mix: v = 10, h = 30, means
    // 100 and 200 give (3000 + 2000) / 40 = 125, nearer the calmer vertical.
    if (h + v == 0) return Mittel4();
    return static_cast<int>((vMittel() * h + hMittel() * v) / (h + v));
}

int HFUmgebung::TabellenMischung() const {
    const int64_t v = V() >> 4, h = H() >> 4;
    // The shift approximates the division by h + v. With v = 10, h = 30 the entry at 40 is 5, so
    // means 100 and 200 give 100 + (1000 >> 5) = 131, where the exact mix gives 125.
    const int32_t shift = hf::SchiebeTabelle()[std::min<int64_t>(h + v, hf::kLetzterEintrag)];
    const int64_t vm = vMittel(), hm = hMittel();
    if (h > v) return static_cast<int>(vm + (((hm - vm) * v) >> shift));
    if (h < v) return static_cast<int>(hm + (((vm - hm) * h) >> shift));
    return Mittel4();
}

// ---------------------------------------------------------------------------
// Green at a colour sample

int HFRahmen::Gruen(int r, int c) const {
    HFUmgebung u{};
    u.c = X(r, c);
    u.u1 = X(r - 1, c);
    u.d1 = X(r + 1, c);
    u.l1 = X(r, c - 1);
    u.r1 = X(r, c + 1);
    // A rule that uses V or H needs ZweiteNachbarn to return true; otherwise u2, d2, l2 and r2
    // stay 0 and distort the measures.
    if (ZweiteNachbarn()) {
        u.u2 = X(r - 2, c);
        u.d2 = X(r + 2, c);
        u.l2 = X(r, c - 2);
        u.r2 = X(r, c + 2);
    }
    return GruenRegel(u);
}

int HFRahmen::GruenRegel(const HFUmgebung& u) const { return Richtung(u.u1, u.d1, u.l1, u.r1); }

// ---------------------------------------------------------------------------
// Two output rows per input row

void HFRahmen::ZweiZeilenLauf(int w, int e, bool differenz) {
    // The cell counts are fixed before any border entry is taken, while zelle reads the current
    // area origin. Border entries must be even: an odd one would move firstRow to the other colour
    // row.
    const int paare = outRowCount / 4, zellen = outColumnCount / 2;
    const auto zelle = [&](int i, int j, int& y, int& a, int& o, int& q) {
        y = firstRow + 2 * i;
        a = firstColumn + j * w;
        o = outFirstRow + 4 * i;
        q = outFirstColumn + 2 * j;
    };
    UpdateArbeitsbereich();
    for (int i = 0; i < paare; ++i)
        for (int j = 0; j < zellen; ++j) {
            int y, a, o, q;
            zelle(i, j, y, a, o, q);
            Setze(green, o, q + 1, X(y, a + e));
            Setze(green, o + 2, q, X(y + 1, a));
            Setze(green, o + 2, q + 1, Gruen(y + 1, a + e));
            Setze(green, o, q, Gruen(y, a));
        }

    // Each cell also reads the next row pair, so the last one is left out.
    UpdateArbeitsbereich();
    const CI2Matrix* g = green;
    for (int i = 0; i + 1 < paare; ++i)
        for (int j = 0; j < zellen; ++j) {
            int y, a, o, q;
            zelle(i, j, y, a, o, q);
            // Red: the block of output rows o, o + 2 and columns q, q + 1.
            const auto dR = [&](int r, int c, int orow, int ocol) { return X(r, c) - E(g, orow, ocol); };
            Setze(red, o, q, X(y, a));
            if (differenz)
                Setze(red, o, q + 1, Begrenzt(E(g, o, q + 1) + ((dR(y, a, o, q) + dR(y, a + w, o, q + 2)) >> 1)));
            else
                Setze(red, o, q + 1, Begrenzt((X(y, a + e - 1) + X(y, a + e + 1)) >> 1));
            // Mean red-minus-green of this red sample and the one two input rows down: differences
            // 20 and 30 give 25, which is added to the green between them.
            int dv = (dR(y, a, o, q) + dR(y + 2, a, o + 4, q)) >> 1;
            bool dvGut = gueltig;  // the next value needs dv too
            Setze(red, o + 2, q, Begrenzt(E(g, o + 2, q) + dv));
            int d2 = (dR(y, a + w, o, q + 2) + dR(y + 2, a + w, o + 4, q + 2)) >> 1;
            // The Setze just above has set gueltig again, so the saved validity of dv is joined
            // back in; otherwise a dv built from a missing sample could be written.
            gueltig = gueltig && dvGut;
            Setze(red, o + 2, q + 1, Begrenzt(E(g, o + 2, q + 1) + ((d2 + dv) >> 1)));

            // Blue: the same block two output rows down and one column right.
            const int b = a + e;
            // Blue begins at row o + 2 and column q + 1, so this pass writes no blue in the first
            // output row and column of the area.
            Setze(blue, o + 2, q + 1, X(y + 1, b));
            if (differenz)
                Setze(blue, o + 2, q + 2,
                      Begrenzt(E(g, o + 2, q + 2) + ((dR(y + 1, b, o + 2, q + 1) + dR(y + 1, b + w, o + 2, q + 3)) >> 1)));
            else
                Setze(blue, o + 2, q + 2, Begrenzt((X(y + 1, a + w - 1) + X(y + 1, a + w + 1)) >> 1));
            dv = (dR(y + 1, b, o + 2, q + 1) + dR(y + 3, b, o + 6, q + 1)) >> 1;
            dvGut = gueltig;
            Setze(blue, o + 4, q + 1, Begrenzt(E(g, o + 4, q + 1) + dv));
            d2 = (dR(y + 1, b + w, o + 2, q + 3) + dR(y + 3, b + w, o + 6, q + 3)) >> 1;
            gueltig = gueltig && dvGut;
            Setze(blue, o + 4, q + 2, Begrenzt(E(g, o + 4, q + 2) + ((d2 + dv) >> 1)));
        }

    UpdateArbeitsbereich();
    MittenZeilen(green);
    MittenZeilen(red);
    MittenZeilen(blue);
}

// Copies the raw samples without interpolation, then averages the rows between them. The second
// border entry must be even, or MittenZeilen would overwrite the sample rows.
void HFRahmen::ZweiZeilenGrau(int w, int e, CI2Matrix* grey) {
    const int paare = outRowCount / 4, zellen = outColumnCount / 2;
    UpdateArbeitsbereich();
    for (int i = 0; i < paare; ++i)
        for (int j = 0; j < zellen; ++j) {
            const int y = firstRow + 2 * i, a = firstColumn + j * w;
            const int o = outFirstRow + 4 * i, q = outFirstColumn + 2 * j;
            Setze(grey, o, q, X(y, a));
            Setze(grey, o, q + 1, X(y, a + e));
            Setze(grey, o + 2, q, X(y + 1, a));
            Setze(grey, o + 2, q + 1, X(y + 1, a + e));
        }
    UpdateArbeitsbereich();
    MittenZeilen(grey);
}
