/*
 * Turns reference and measured patch values, one channel at a time, into a field of correction
 * factors. FaktorFeld lays both triplet vectors out as matrices, rebuilds each from its anchor
 * cells through the chart's belegung function and then divides them through its verhaeltnis
 * function. Kalibrierung multiplies the factors into the measured patches, while Shading scales
 * them to 16-bit matrices; both charts share this path and differ in their Tafelart record.
 * Filling runs from the outside inwards, border lines, then lines through the centre, then the
 * blocks between, because each stage reads what the one before has written.
 */
#include "colour/FarbtafelNormierung.h"

#include <cstdint>
#include <initializer_list>

#include "core/Numerik.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/Matrizen.h"

namespace {

constexpr int k240Zeilen = 12, k240Spalten = 20;
constexpr int k140Zeilen = 10, k140Spalten = 14;

// Any c other than 0 and 1 selects p3. SetzeKanal follows the same rule, so both reach the same
// field for the same c.
double Kanal(FarbTripel* t, int c) { return c == 0 ? t->p1 : (c == 1 ? t->p2 : t->p3); }
void SetzeKanal(FarbTripel* t, int c, double v) { (c == 0 ? t->p1 : (c == 1 ? t->p2 : t->p3)) = v; }

bool Ist(const DMatrix* m, int rows, int columns) { return m->rows == rows && m->columns == columns && m->data; }

// The step from row to row is the matrix's own column count, so a matrix wider than the chart is
// addressed correctly too.
double& Zelle(DMatrix* m, int r, int k) { return m->data[r * m->columns + k]; }

// On a field that is linear in row and column, the mean of two cells equals the cell midway
// between them. The quadrant filling relies on this to reproduce a plane.
double Mitte(double a, double b) { return a + (b - a) / 2; }

// Patch p of a grid of `rows` rows lies in row p mod rows, column p div rows.
void VektorInMatrix(FarbTripelVektor* v, int c, DMatrix* M, int rows, int columns) {
    for (int k = 0; k < columns; ++k)
        for (int r = 0; r < rows; ++r) Zelle(M, r, k) = Kanal(v->GetElement(r + rows * k), c);
}

// Inverse of VektorInMatrix: in the 12 x 20 grid, cell (6, 10) goes to element 6 + 12 * 10 = 126.
void MatrixInVektor(DMatrix* M, DVektor* d, int rows, int columns) {
    for (int k = 0; k < columns; ++k)
        for (int r = 0; r < rows; ++r) d->data[r + rows * k] = Zelle(M, r, k);
}

// A border line copied out, ramped, written back.
template <class Rampe>
void Rand(DMatrix* M, bool spalte, int index, int first, int length, Rampe rampe) {
    // For a column, index is the column and first its starting row; for a row, index is the row
    // and first its starting column. The ramp sees just the length cells copied out, so a line can
    // be ramped without touching its remaining cells.
    DVektor v(length);
    if (spalte)
        SpaltenAusschnitt(M, &v, first, index);
    else
        ZeilenAusschnitt(M, &v, index, first);
    rampe(&v);
    if (spalte)
        SpaltenEinbau(M, &v, first, index);
    else
        ZeilenEinbau(M, &v, index, first);
}

// Recomputes the interior of the block alone, so its outer ring must already hold final values.
// The ring is written back unchanged, which lets neighbouring blocks share a ring line.
void Block(DMatrix* M, int rows, int columns, int r, int k) {
    DMatrix Q(rows, columns);
    MatrixAusschnitt(M, &Q, r, k);
    CCNormQuadrantInterpolation(&Q);
    MatrixEinbau(M, &Q, r, k);
}

// x P / M per cell; a cell without measured value keeps the factor 1.
void Faktoren(DMatrix* P, DMatrix* M, double x, bool gueltig) {
    const int n = M->rows * M->columns;
    // With x = 0.5, a cell of reference 80 and measured 32 gets 0.5 * 80 / 32 = 1.25. The factor
    // takes the place of the measured value, so M cannot be divided a second time.
    for (int i = 0; i < n; ++i)
        M->data[i] = (gueltig && M->data[i] != 0) ? x * P->data[i] / M->data[i] : 1.0;
}

// The factor field of channel c of a chart: reference and measured fields
// filled from their anchors, then divided.
struct Tafelart {
    // rows * columns equals patches in both records; MatrixInVektor depends on it when it fills a
    // vector of patches elements.
    int rows, columns, patches;
    int (*belegung)(DMatrix*);
    // Takes the reference field first and the measured field second, and leaves the factors in the
    // second.
    int (*verhaeltnis)(DMatrix*, DMatrix*);
    // The cell that Shading maps to 10000; Kalibrierung does not use it.
    int refZeile, refSpalte;
    bool mindestens;  // 240 forms take at least their patches, 140 forms exactly
};

const Tafelart k240 = {k240Zeilen, k240Spalten, 240, CC240NormMatrixBelegung0, CC240NormMatrixXyzRgb0, 6, 10, true};
const Tafelart k140 = {k140Zeilen, k140Spalten, 140, CC140NormMatrixBelegung0, CC140NormMatrixXyzRgb0, 4, 4, false};

bool PatchesPassen(const Tafelart& t, const FarbTripelVektor* ref, const FarbTripelVektor* meas) {
    if (t.mindestens) return ref->count >= t.patches && meas->count >= t.patches;
    return ref->count == t.patches && meas->count == t.patches;
}

void FaktorFeld(const Tafelart& t, FarbTripelVektor* ref, FarbTripelVektor* meas, int c, DMatrix* M) {
    DMatrix P(t.rows, t.columns);
    M->Create(t.rows, t.columns);
    VektorInMatrix(ref, c, &P, t.rows, t.columns);
    VektorInMatrix(meas, c, M, t.rows, t.columns);
    // Both fields must be rebuilt from their anchors before the division, which would otherwise
    // compare raw patch values instead of smooth fields.
    t.belegung(&P);
    t.belegung(M);
    t.verhaeltnis(&P, M);
}

int Kalibrierung(const Tafelart& t, FarbTripelVektor* ref, FarbTripelVektor* meas) {
    if (!PatchesPassen(t, ref, meas)) return -1;
    for (int c = 0; c < 3; ++c) {
        DMatrix M;
        // A channel's factors are complete before any of its values changes, and no other channel
        // enters them, so meas can be corrected in place.
        FaktorFeld(t, ref, meas, c, &M);
        DVektor f(t.patches);
        MatrixInVektor(&M, &f, t.rows, t.columns);
        // Elements beyond the chart's patch count, which the 240 form accepts, are left as they
        // are.
        for (int k = 0; k < t.patches; ++k) {
            FarbTripel* e = meas->GetElement(k);
            SetzeKanal(e, c, Kanal(e, c) * f.data[k]);
        }
    }
    return 1;
}

int Shading(const Tafelart& t, FarbTripelVektor* ref, FarbTripelVektor* meas, CI2Matrix* out[3]) {
    if (!PatchesPassen(t, ref, meas)) return -1;
    for (int c = 0; c < 3; ++c)
        if (!out[c] || out[c]->rows != t.rows || out[c]->columns != t.columns || !out[c]->data) return -1;
    // All three fields are computed before the first output is written, so a refusal on the last
    // channel still leaves every output untouched. The reference cell is tested because the
    // scaling divides by it; on the 240 chart it is 0, for instance, when the reference patch
    // there is 0 but the measured patch and both centre sums are not.
    DMatrix M[3];
    for (int c = 0; c < 3; ++c) {
        FaktorFeld(t, ref, meas, c, &M[c]);
        if (Zelle(&M[c], t.refZeile, t.refSpalte) == 0) return -1;
    }
    for (int c = 0; c < 3; ++c) CCNormmatrixZuBildMatrix(10000, t.refZeile, t.refSpalte, &M[c], out[c]);
    return 1;
}

}  // namespace

int CC240VektorZuNormmatrix(FarbTripelVektor* v, int c, DMatrix* M) {
    // M and v may be larger than the chart; the upper left 12 x 20 cells and the first 240
    // elements are used.
    if (M->rows < k240Zeilen || M->columns < k240Spalten || v->count < 240 || !M->data) return -1;
    VektorInMatrix(v, c, M, k240Zeilen, k240Spalten);
    return 1;
}

int CCVektorZuNormmatrix(FarbTripelVektor* v, int c, DMatrix* M) {
    // The product is formed in 64 bits so that large dimensions cannot overflow before the
    // comparison.
    if (static_cast<int64_t>(M->rows) * M->columns != v->count || !M->data) return -1;
    VektorInMatrix(v, c, M, M->rows, M->columns);
    return 1;
}

int CC240NormmatrixZuNormVektor(DMatrix* M, DVektor* d) {
    if (M->rows < k240Zeilen || M->columns < k240Spalten || d->n < 240 || !M->data) return -1;
    MatrixInVektor(M, d, k240Zeilen, k240Spalten);
    return 1;
}

int CCNormmatrixZuNormVektor(DMatrix* M, DVektor* d) {
    if (static_cast<int64_t>(M->rows) * M->columns != d->n || !M->data) return -1;
    MatrixInVektor(M, d, M->rows, M->columns);
    return 1;
}

int CCNormmatrixZuBildMatrix(int scale, int r, int k, DMatrix* M, CI2Matrix* out) {
    if (out->rows != M->rows || out->columns != M->columns || !M->data || !out->data) return -1;
    if (r < 0 || k < 0 || r >= M->rows || k >= M->columns) return -1;
    const double referenz = Zelle(M, r, k);
    if (referenz == 0) return -1;
    // With a reference cell of 0.5 and a scale of 10000, s is 20000: a cell of 0.75 becomes 15000,
    // and cells above 3.27675 stop at 65535.
    const double s = scale / referenz;
    const int n = M->rows * M->columns;
    for (int i = 0; i < n; ++i) out->data[i] = static_cast<uint16_t>(pixcore::TruncClamp<int>(M->data[i] * s, 0, 65535));
    return 1;
}

int CC240NormMatrixBelegung0(DMatrix* M) {
    if (!Ist(M, k240Zeilen, k240Spalten)) return -1;
    Rand(M, true, 0, 0, 11, [](DVektor* v) { RandVektorInterpolation0(v, 2); });
    Rand(M, true, 19, 1, 11, [](DVektor* v) { RandVektorInterpolation1(v, 2); });
    Rand(M, false, 0, 0, 20, [](DVektor* v) { RandVektorInterpolation0(v, 5); });
    Rand(M, false, 11, 0, 20, [](DVektor* v) { RandVektorInterpolation1(v, 5); });
    // Rows 5 and 6 are filled between the border and the centre cells in columns 9 and 10, then
    // those columns between the border and rows 5 and 6. Together with the border they close the
    // rings of the four 6 x 10 blocks, which tile the grid without overlap.
    for (int r : {5, 6}) {
        SpaltenInterpolation(M, r, 0, 0, 9, 10);
        SpaltenInterpolation(M, r, 10, 10, 19, 10);
    }
    for (int k : {9, 10}) {
        ZeilenInterpolation(M, 0, k, 0, 5, 6);
        ZeilenInterpolation(M, 6, k, 6, 11, 6);
    }
    Block(M, 6, 10, 0, 0);
    Block(M, 6, 10, 0, 10);
    Block(M, 6, 10, 6, 0);
    Block(M, 6, 10, 6, 10);
    return 1;
}

int CC140NormMatrixBelegung0(DMatrix* M) {
    if (!Ist(M, k140Zeilen, k140Spalten)) return -1;
    Rand(M, true, 0, 0, 10, [](DVektor* v) { RandVektorInterpolation2(v, 3); });
    Rand(M, true, 13, 0, 10, [](DVektor* v) { RandVektorInterpolation2(v, 3); });
    Rand(M, false, 0, 0, 14, [](DVektor* v) { RandVektorInterpolation3(v, 3); });
    Rand(M, false, 9, 0, 14, [](DVektor* v) { RandVektorInterpolation3(v, 3); });
    // The inner anchors are (4, 4) and (5, 9), each joined to the border first. On the way column
    // 9 yields (4, 9) and column 4 yields (5, 4), which the last two calls need as ends for rows 4
    // and 5 between columns 4 and 9.
    SpaltenInterpolation(M, 4, 0, 0, 4, 5);
    SpaltenInterpolation(M, 5, 9, 9, 13, 5);
    ZeilenInterpolation(M, 0, 4, 0, 4, 5);
    ZeilenInterpolation(M, 4, 4, 4, 9, 6);
    ZeilenInterpolation(M, 0, 9, 0, 5, 6);
    ZeilenInterpolation(M, 5, 9, 5, 9, 5);
    SpaltenInterpolation(M, 4, 4, 4, 9, 6);
    SpaltenInterpolation(M, 5, 4, 4, 9, 6);
    // These blocks share ring lines: row 4 in columns 0 to 4 belongs to both the first and the
    // third. As no block's interior lies on another's ring, their order is free.
    Block(M, 5, 5, 0, 0);
    Block(M, 5, 5, 5, 9);
    Block(M, 6, 5, 4, 0);
    Block(M, 6, 5, 0, 9);
    Block(M, 5, 6, 0, 4);
    Block(M, 5, 6, 5, 4);
    return 1;
}

int CCNormQuadrantInterpolation(DMatrix* Q) {
    if (!Q->data || Q->rows < 3 || Q->columns < 3) return 1;
    int top = 1, bottom = Q->rows - 2, left = 1, right = Q->columns - 2;
    auto z = [Q](int i, int k) -> double& { return Zelle(Q, i, k); };
    // top..bottom and left..right bound the part still unfilled. Each pass sets its four corners,
    // fills the shorter pair of sides between them and moves that pair inwards. A 5 x 5 block gets
    // columns 1 and 3 first, then column 2 as the mean of its neighbours.
    while (top < bottom) {
        if (left >= right) {
            if (left == right)
                for (int i = top; i <= bottom; ++i) z(i, left) = Mitte(z(i, left - 1), z(i, left + 1));
            return 1;
        }
        // In the first pass (1, 1) becomes the mean of (0, 2) and (2, 0). The cells read for the
        // corners all lie outside the unfilled rectangle, so the four assignments do not depend on
        // each other.
        z(top, left) = Mitte(z(top - 1, left + 1), z(top + 1, left - 1));
        z(bottom, right) = Mitte(z(bottom - 1, right + 1), z(bottom + 1, right - 1));
        z(bottom, left) = Mitte(z(bottom - 1, left - 1), z(bottom + 1, left + 1));
        z(top, right) = Mitte(z(top - 1, right - 1), z(top + 1, right + 1));
        const int w = right - left, h = bottom - top;
        if (h > w) {
            if (w <= 1) {
                // Two columns are left and their corners are set; the rows between are drawn
                // across from the known cells at left - 1 to those at right + 1.
                for (int i = top + 1; i <= bottom - 1; ++i)
                    SpaltenInterpolation(Q, i, left - 1, left - 1, right + 1, right - left + 3);
                bottom = top;
                break;
            }
            SpaltenInterpolation(Q, top, left, left, right, right - left);
            SpaltenInterpolation(Q, bottom, left, left, right, right - left);
            ++top;
            --bottom;
        } else {
            if (h <= 1) {
                for (int k = left + 1; k <= right - 1; ++k)
                    ZeilenInterpolation(Q, top - 1, k, top - 1, bottom + 1, bottom - top + 3);
                right = left;
            } else {
                ZeilenInterpolation(Q, top, left, top, bottom, bottom - top);
                ZeilenInterpolation(Q, top, right, top, bottom, bottom - top);
                ++left;
                --right;
            }
        }
    }
    // A block of three rows and more than three columns skips the loop and gets its one inner row
    // here.
    if (top == bottom && left < right)
        for (int k = left; k <= right; ++k) z(top, k) = Mitte(z(top - 1, k), z(top + 1, k));
    return 1;
}

int CC240NormQuadrantInterpolation(DMatrix* Q) {
    if (!Ist(Q, 6, 10)) return -1;
    auto z = [Q](int i, int k) -> double& { return Zelle(Q, i, k); };
    // Works inwards from both short sides: i = 0 fills columns 1 and 8, i = 3 columns 4 and 5.
    // Rows 1 and 4 take the mean of two diagonal neighbours, one of them in the column finished by
    // the pass before, so the passes cannot be reordered.
    for (int i = 0; i < 4; ++i) {
        const int m = 7 - i;
        z(1, i + 1) = Mitte(z(0, i + 2), z(2, i));
        z(4, m + 1) = Mitte(z(3, m + 2), z(5, m));
        z(4, i + 1) = Mitte(z(3, i), z(5, i + 2));
        z(1, m + 1) = Mitte(z(0, m), z(2, m + 2));
        ZeilenInterpolation(Q, 1, i + 1, 1, 4, 3);
        ZeilenInterpolation(Q, 1, m + 1, 1, 4, 3);
    }
    return 1;
}

int CC240NormMatrixXyzRgb0(DMatrix* P, DMatrix* M) {
    if (!Ist(P, k240Zeilen, k240Spalten) || !Ist(M, k240Zeilen, k240Spalten)) return -1;
    double sp = 0, sm = 0;
    for (int r : {5, 6})
        for (int k : {9, 10}) {
            sp += Zelle(P, r, k);
            sm += Zelle(M, r, k);
        }
    // With centre sums of 400 in P and 200 in M, x is 0.5, and a cell holding 90 in P and 50 in M
    // gets 0.9.
    Faktoren(P, M, sp != 0 ? sm / sp : 0.0, sp != 0);
    return 1;
}

int CC140NormMatrixXyzRgb0(DMatrix* P, DMatrix* M) {
    if (!Ist(P, k140Zeilen, k140Spalten) || !Ist(M, k140Zeilen, k140Spalten)) return -1;
    const double p = Zelle(P, 4, 4);
    // Cell (4, 4) itself gets the factor 1, apart from rounding, so the correction is relative to
    // this one patch.
    Faktoren(P, M, p != 0 ? Zelle(M, 4, 4) / p : 0.0, p != 0);
    return 1;
}

int CC240NormMatrixXyzRgb1(DMatrix* P, DMatrix* M, double a, double b) {
    if (!Ist(P, k240Zeilen, k240Spalten) || !Ist(M, k240Zeilen, k240Spalten) || a == 0) return -1;
    Faktoren(P, M, b / a, true);
    return 1;
}

int CC240Kalibrierung2(FarbTripelVektor* ref, FarbTripelVektor* meas) { return Kalibrierung(k240, ref, meas); }
int CC140Kalibrierung2(FarbTripelVektor* ref, FarbTripelVektor* meas) { return Kalibrierung(k140, ref, meas); }

int CC240ShadingMatrix(FarbTripelVektor* ref, FarbTripelVektor* meas, CI2Matrix* out0, CI2Matrix* out1,
                       CI2Matrix* out2) {
    CI2Matrix* out[3] = {out0, out1, out2};
    return Shading(k240, ref, meas, out);
}

int CC140ShadingMatrix(FarbTripelVektor* ref, FarbTripelVektor* meas, CI2Matrix* out0, CI2Matrix* out1,
                       CI2Matrix* out2) {
    CI2Matrix* out[3] = {out0, out1, out2};
    return Shading(k140, ref, meas, out);
}
