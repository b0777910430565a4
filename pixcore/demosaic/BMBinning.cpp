/*
 * Averages rows of a Bayer mosaic and undoes the colour blend this causes. CreateBinning takes the
 * mean of n rows, so a column of one averaged row holds two colours; the reconstructions separate
 * them again with weights derived from `factor`, which therefore has to equal that n. DreiFarben
 * writes three colour planes, Bayer and Reconstruction write a mosaic. The first two get their
 * input columns from Spalten, which can follow an increment table that steers around defective
 * columns. That table depends on factor, mode and defect list together, so each setter ends in
 * Neuaufbau. Reconstructions whose arguments do not fit return without writing pixels.
 */
#include "demosaic/BMBinning.h"

#include <algorithm>

#include "pixcore/BlemishDefekte.h"
#include "pixcore/Matrizen.h"

namespace {

// Takes 64 bits so that the weighted differences, which can be negative or far above the pixel
// range, are clamped before they are narrowed.
inline int Begrenze(int64_t v, int maxWert) {
    if (v < 0) return 0;
    if (v > maxWert) return maxWert;
    return static_cast<int>(v);
}

// No bounds check here or in Wert: callers compare the sizes before their loops. The index is
// widened before the multiplication so that large images do not overflow int.
inline uint16_t& Bei(CI2Matrix* m, int row, int column) {
    return m->data[static_cast<int64_t>(row) * m->columns + column];
}

inline int Wert(const CI2Matrix* m, int row, int column) {
    return m->data[static_cast<int64_t>(row) * m->columns + column];
}

inline bool Da(const CI2Matrix* m) { return m && m->data && m->rows >= 0 && m->columns >= 0; }

inline bool Phase(int phase) { return phase >= 0 && phase <= 3; }

}  // namespace

// Mode 1 has no table, so the first table variant that runs goes through Baue and builds one.
BMBinning::BMBinning() : modell(3), maxWert(16383), factor(5), mode(1) {}

BMBinning::~BMBinning() = default;

// ---------------------------------------------------------------- settings

int BMBinning::SetFactor(int n) {
    if (n < 1) return 1;  // a zero factor would divide by zero in the fit
    factor = n;
    Neuaufbau();
    return 0;
}

// Any value is accepted; only 3, 4 and 6 lead to a table.
int BMBinning::SetMode(int m) {
    mode = m;
    Neuaufbau();
    return 0;
}

// Blocks of two output columns (modes 3 and 6) advance 2 x factor input columns per cell, single
// output columns (mode 4) advance factor. Other modes leave the table as it is.
void BMBinning::Neuaufbau() {
    if (mode == 3 || mode == 6) CalculateIncrement(2 * factor);
    if (mode == 4) CalculateIncrement(factor);
}

// The mode stays switched after the reconstruction, so repeated calls of the same variant reuse
// the table. Changes to factor or defects in between have already rebuilt it through their
// setters.
void BMBinning::Baue(int newMode) {
    if (newMode != mode) SetMode(newMode);
}

// Replaces the whole list; null or an empty vector removes all defects and returns to the natural
// grid.
int BMBinning::SetRowDefect(SpaltenDefektVektor* columns) {
    defektSpalten.clear();
    if (columns) {
        for (int i = 0; i < columns->count; ++i) defektSpalten.push_back((*columns)[i].column);
        // The table walks the list once from the left.
        std::sort(defektSpalten.begin(), defektSpalten.end());
    }
    // Needed because Neuaufbau does nothing outside modes 3, 4 and 6 and would leave the old table
    // in place there.
    if (defektSpalten.empty()) inkremente.clear();
    Neuaufbau();
    return 0;
}

// Entry j is the distance from the start of cell j - 1 to that of cell j. Example with step 10 and
// a defect at column 21: cell 2 would read 20 and 21, so it moves to 22; entry 2 becomes 12 and
// entry 3 becomes 8, giving starts 0, 10, 22, 30.
int BMBinning::CalculateIncrement(int step) {
    if (defektSpalten.empty() || step < 1 || step > INT16_MAX / 4) {
        inkremente.clear();  // the natural grid is used
        return 0;
    }
    inkremente.assign(kTabelle, static_cast<int16_t>(step));
    size_t d = 0;
    while (d < defektSpalten.size() && defektSpalten[d] < 2) ++d;  // columns 0 and 1 are ignored
    if (d == defektSpalten.size()) return 0;
    for (int j = 1; j < kTabelle; ++j) {
        // The natural start, not the shifted one of the previous cell, so shifts do not add up
        // along the row.
        int64_t s = static_cast<int64_t>(j) * step;
        int k = 0;
        for (;;) {
            while (d < defektSpalten.size() && defektSpalten[d] < s) ++d;
            if (d < defektSpalten.size() && (defektSpalten[d] == s || defektSpalten[d] == s + 1)) {
                // Moving by two keeps the column parity and with it the Bayer colours of the cell.
                // The loop then tests the new pair, as neighbouring columns may be defective too.
                s += 2;
                k += 2;
                continue;
            }
            break;
        }
        if (k > 0) {
            // The next entry gives the shift back, which returns cell j + 1 to its natural start.
            // It may then receive a shift of its own on top.
            inkremente[j] = static_cast<int16_t>(inkremente[j] + k);
            if (j + 1 < kTabelle) inkremente[j + 1] = static_cast<int16_t>(inkremente[j + 1] - k);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- arithmetic

int BMBinning::Entmischung(int x, int y) const {
    const int64_t p = factor / 2 + 1, q = factor / 2;
    return Begrenze(p * x - q * y, maxWert);
}

// Solves a 2 x 2 cell for three colours, both green estimates being combined. First letter after
// s: row rich in red or blue; second: red or blue column. With n = 5 and r, g, b = 100, 50, 25 the
// averages are srr 80, srb 40, sbr 70, sbb 35; rz = 1300, nenner = 65, and 5 x (1300 / 65) = 100.
// The division truncates before the multiplication by n.
void BMBinning::Anpassung(int srr, int srb, int sbr, int sbb, int& r, int& g, int& b) const {
    const int64_t n = factor, p = factor / 2 + 1, q = factor / 2;
    const int64_t nenner = n * (p * p + q * q);
    const int64_t rz = p * p * p * srr + p * q * q * sbb - q * q * q * sbr - p * p * q * srb;
    const int64_t bz = p * p * p * sbb + p * q * q * srr - p * p * q * sbr - q * q * q * srb;
    const int64_t gz = p * (sbr + srb) - q * (sbb + srr);
    r = Begrenze(n * (rz / nenner), maxWert);
    b = Begrenze(n * (bz / nenner), maxWert);
    g = Begrenze(n * (gz / (2 * n)), maxWert);
}

// Sorts by the absolute input position, so a cell may start on any row or column parity. The
// caller guarantees that row + 1 and column + 1 exist.
BMBinning::Zelle BMBinning::Lies(const CI2Matrix* in, int row, int column, int phase) const {
    Zelle z{};
    for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) {
            const int v = Wert(in, row + dr, column + dc);
            const bool rr = Rotreich(row + dr, phase), rs = Rotspalte(column + dc, phase);
            (rr ? (rs ? z.srr : z.srb) : (rs ? z.sbr : z.sbb)) = v;
        }
    return z;
}

// Fills `out` with the start column of each of n cells. False means the grid cannot be used; `out`
// may then be only partly filled.
bool BMBinning::Spalten(int n, int step, bool tabelle, std::vector<int>& out) {
    out.assign(n > 0 ? n : 0, 0);
    // Applies to table variants even while the table is empty, so the limit does not depend on
    // whether defects are set.
    if (tabelle && n > kMaxZellen) return false;
    const bool mitTabelle = tabelle && !inkremente.empty();
    int64_t c = 0;
    for (int j = 0; j < n; ++j) {
        // Entry 0 is never added: the first cell stays at column 0.
        if (j > 0) c += mitTabelle ? inkremente[j] : step;
        // Leaves room for the callers to add up to 2 to a start without overflow.
        if (c < 0 || c > INT32_MAX - 2) return false;
        out[j] = static_cast<int>(c);
    }
    return true;
}

// ---------------------------------------------------------------- size changes

int BMBinning::Thinning(CI2Matrix* in, CI2Matrix* out, int sx, int sy) {
    // Steps of one in both directions would change nothing and are refused.
    if (sx <= 1 && sy < 2) return 1;
    if (sx < 1 || sy < 1 || !Da(in) || !Da(out)) return 1;
    const int rows = in->rows / sy, columns = in->columns / sx;
    if (static_cast<int64_t>(rows) * columns > static_cast<int64_t>(out->rows) * out->columns) return 1;
    // Samples are packed without gaps, so the row length in the buffer is in->columns / sx,
    // whatever out->columns says; only the total capacity is checked.
    uint16_t* o = out->data;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) *o++ = static_cast<uint16_t>(Wert(in, i * sy, j * sx));
    return 0;
}

int BMBinning::CreateBinning(CI2Matrix* in, CI2Matrix* out, int n) {
    // An odd n makes the averaged rows alternate like the mosaic: with n = 5, row 0 holds three
    // even and two odd input rows, row 1 (input rows 5 to 9) three odd and two even.
    if (n < 2 || n % 2 == 0) return 1;
    if (!Da(in) || !Da(out) || out->rows > in->rows / n || out->columns > in->columns) return 1;
    for (int i = 0; i < out->rows; ++i)
        for (int j = 0; j < out->columns; ++j) {
            int64_t sum = 0;
            for (int k = 0; k < n; ++k) sum += Wert(in, i * n + k, j);
            Bei(out, i, j) = static_cast<uint16_t>(sum / n);
        }
    return 0;
}

// ---------------------------------------------------------------- three planes

void BMBinning::DreiFarben(CI2Matrix* in, CI2Matrix* blue, CI2Matrix* green, CI2Matrix* red, int phase,
                           int variant) {
    if (!Phase(phase) || !Da(in) || !Da(blue) || !Da(green) || !Da(red)) return;
    const int H = blue->rows, W = blue->columns;
    if (green->rows != H || red->rows != H || green->columns != W || red->columns != W) return;
    const int n = factor;
    const bool tabelle = variant == 3 || variant == 4;
    if (variant == 3) Baue(3);
    if (variant == 4) Baue(4);

    // Block variants spread one cell over 2 x 2 output pixels; an odd last row or column stays
    // unwritten. The others compute one pixel per cell from overlapping row pairs.
    const bool bloecke = variant == 1 || variant == 3;
    const int zeilen = bloecke ? H / 2 : H - 1;                         // computed rows (cells)
    const int zellen = bloecke ? W / 2 : variant == 7 ? W - 1 : W;       // computed columns (cells)
    if (zeilen < 1 || zellen < 1) return;
    const int step = variant == 7 ? 1 : bloecke ? 2 * n : n;
    std::vector<int> spalte;
    if (!Spalten(zellen, step, tabelle, spalte)) return;
    // Last input row read, the lower row of the last cell.
    const int letzteZeile = bloecke ? 2 * zeilen - 1 : zeilen;
    if (letzteZeile >= in->rows || spalte.back() + 1 >= in->columns) return;

    for (int i = 0; i < zeilen; ++i) {
        const int row = bloecke ? 2 * i : i;
        for (int j = 0; j < zellen; ++j) {
            const Zelle z = Lies(in, row, spalte[j], phase);
            int r, g, b;
            Anpassung(z.srr, z.srb, z.sbr, z.sbb, r, g, b);
            if (bloecke) {
                for (int dr = 0; dr < 2; ++dr)
                    for (int dc = 0; dc < 2; ++dc) {
                        Bei(red, row + dr, 2 * j + dc) = static_cast<uint16_t>(r);
                        Bei(green, row + dr, 2 * j + dc) = static_cast<uint16_t>(g);
                        Bei(blue, row + dr, 2 * j + dc) = static_cast<uint16_t>(b);
                    }
            } else {
                Bei(red, row, j) = static_cast<uint16_t>(r);
                Bei(green, row, j) = static_cast<uint16_t>(g);
                Bei(blue, row, j) = static_cast<uint16_t>(b);
            }
        }
    }
    if (bloecke) return;
    CI2Matrix* planes[] = {red, green, blue};
    for (CI2Matrix* p : planes) {
        // The column copy comes first so that the row copy below also fills the corner. The
        // earlier test for at least one cell guarantees that the copied row and column exist.
        if (variant == 7)
            for (int i = 0; i < H - 1; ++i) Bei(p, i, W - 1) = Bei(p, i, W - 2);
        for (int j = 0; j < W; ++j) Bei(p, H - 1, j) = Bei(p, H - 2, j);
    }
}

void BMBinning::ReconstructionCI1(CI2Matrix* in, CI2Matrix* b, CI2Matrix* g, CI2Matrix* r, int phase) {
    DreiFarben(in, b, g, r, phase, 1);
}
void BMBinning::ReconstructionCI2(CI2Matrix* in, CI2Matrix* b, CI2Matrix* g, CI2Matrix* r, int phase) {
    DreiFarben(in, b, g, r, phase, 2);
}
void BMBinning::ReconstructionCI3(CI2Matrix* in, CI2Matrix* b, CI2Matrix* g, CI2Matrix* r, int phase) {
    DreiFarben(in, b, g, r, phase, 3);
}
void BMBinning::ReconstructionCI4(CI2Matrix* in, CI2Matrix* b, CI2Matrix* g, CI2Matrix* r, int phase) {
    DreiFarben(in, b, g, r, phase, 4);
}
void BMBinning::ReconstructionCI7(CI2Matrix* in, CI2Matrix* b, CI2Matrix* g, CI2Matrix* r, int phase) {
    DreiFarben(in, b, g, r, phase, 7);
}

// ---------------------------------------------------------------- Bayer output

void BMBinning::Bayer(CI2Matrix* in, CI2Matrix* out, int phase, bool tabelle) {
    if (!Phase(phase) || !Da(in) || !Da(out)) return;
    if (tabelle) Baue(6);
    const int H = out->rows, W = out->columns;
    const int zellen = (W + 1) / 2;  // an odd width takes the first column of one more cell
    if (H < 2 || zellen < 1) return;
    std::vector<int> spalte;
    // The step is even and table shifts are too, so output and input columns keep the same parity
    // and `phase` holds for both.
    if (!Spalten(zellen, 2 * factor, tabelle, spalte)) return;
    if (H > in->rows) return;
    for (int j = 0; j < zellen; ++j) {
        // The single column of a last odd cell needs one input column less.
        const int breite = 2 * j + 1 < W ? 2 : 1;
        if (spalte[j] + breite > in->columns) return;
    }

    // Unmixes input column c at rows row and row + 1 into the output
    // column oc; only the rows from `ab` on are written.
    auto spalteEntmischen = [&](int row, int c, int oc, int ab) {
        const int a = Wert(in, row, c), b = Wert(in, row + 1, c);
        // Asked for each pair, because the extra pair of an odd height starts on an odd row and
        // has the roles swapped.
        const bool obenRotreich = Rotreich(row, phase);
        const int x = obenRotreich ? a : b, y = obenRotreich ? b : a;
        const int rotreich = Entmischung(x, y), blaureich = Entmischung(y, x);
        if (ab <= row) Bei(out, row, oc) = static_cast<uint16_t>(obenRotreich ? rotreich : blaureich);
        Bei(out, row + 1, oc) = static_cast<uint16_t>(obenRotreich ? blaureich : rotreich);
    };
    const int paare = H / 2;
    for (int i = 0; i < paare; ++i)
        for (int j = 0; j < zellen; ++j)
            for (int dc = 0; dc < 2 && 2 * j + dc < W; ++dc) spalteEntmischen(2 * i, spalte[j] + dc, 2 * j + dc, 0);
    // The last row has no partner below, so it is unmixed with row H - 2. That row was already
    // written from its own pair and `ab` keeps it unchanged.
    if (H % 2)
        for (int j = 0; j < zellen; ++j)
            for (int dc = 0; dc < 2 && 2 * j + dc < W; ++dc)
                spalteEntmischen(H - 2, spalte[j] + dc, 2 * j + dc, H - 1);
}

void BMBinning::ReconstructionCI5(CI2Matrix* in, CI2Matrix* out, int phase) { Bayer(in, out, phase, false); }
void BMBinning::ReconstructionCI6(CI2Matrix* in, CI2Matrix* out, int phase) { Bayer(in, out, phase, true); }

void BMBinning::Reconstruction(CI2Matrix* in, CI2Matrix* out, int phase) {
    if (!Phase(phase) || !Da(in) || !Da(out)) return;
    const int n = factor;
    const int zeilen = out->rows / 2, zellen = out->columns / 2;
    if (zeilen < 1 || zellen < 1) return;
    // Model 1 takes its second column n further on, which spaces the samples evenly; for odd n it
    // still has the opposite parity and thus the other colour.
    const int abstand = modell == 1 ? n : 1;
    // Last input column read: n = 5, four cells and abstand 1 give 31, so 32 columns are needed.
    const int64_t letzte = 2 * static_cast<int64_t>(n) * (zellen - 1) + abstand;
    if (2 * zeilen > in->rows || letzte >= in->columns) return;
    for (int i = 0; i < zeilen; ++i)
        for (int j = 0; j < zellen; ++j) {
            const int c0 = 2 * n * j;
            const int spalten[2] = {c0, c0 + abstand};
            int wert[2][2];
            bool gruen[2][2];
            for (int dr = 0; dr < 2; ++dr)
                for (int dc = 0; dc < 2; ++dc)
                    gruen[dr][dc] = Rotreich(2 * i + dr, phase) != Rotspalte(spalten[dc], phase);
            // Model 3 fits the whole cell, so both green pixels get the same value; the other
            // models unmix each column separately.
            if (modell == 3) {
                const Zelle z = Lies(in, 2 * i, c0, phase);
                int r, g, b;
                Anpassung(z.srr, z.srb, z.sbr, z.sbb, r, g, b);
                for (int dr = 0; dr < 2; ++dr)
                    for (int dc = 0; dc < 2; ++dc)
                        wert[dr][dc] = gruen[dr][dc] ? g : Rotreich(2 * i + dr, phase) ? r : b;
            } else {
                for (int dc = 0; dc < 2; ++dc) {
                    const int a = Wert(in, 2 * i, spalten[dc]), b = Wert(in, 2 * i + 1, spalten[dc]);
                    const bool oben = Rotreich(2 * i, phase);
                    const int x = oben ? a : b, y = oben ? b : a;
                    wert[0][dc] = oben ? Entmischung(x, y) : Entmischung(y, x);
                    wert[1][dc] = oben ? Entmischung(y, x) : Entmischung(x, y);
                }
                if (modell == 2) {
                    int summe = 0;
                    for (int dr = 0; dr < 2; ++dr)
                        for (int dc = 0; dc < 2; ++dc)
                            if (gruen[dr][dc]) summe += wert[dr][dc] >> 1;
                    for (int dr = 0; dr < 2; ++dr)
                        for (int dc = 0; dc < 2; ++dc)
                            if (gruen[dr][dc]) wert[dr][dc] = summe;
                }
            }
            for (int dr = 0; dr < 2; ++dr)
                for (int dc = 0; dc < 2; ++dc)
                    Bei(out, 2 * i + dr, 2 * j + dc) = static_cast<uint16_t>(wert[dr][dc]);
        }
}
