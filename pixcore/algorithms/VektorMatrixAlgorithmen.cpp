/*
 * Measures grey values in 16-bit images behind an abstract interface: profiles along one row,
 * column or circle, and means and spreads over row pairs whose even and odd columns are kept
 * apart, so that each of the four positions of a 2 x 2 cell gets its own result. Callers supply
 * the output arrays and their capacity. The shared helpers check the image and the band before a
 * pixel is read. The measuring methods return 0 even when they refuse their input, so a refusal
 * shows in the count or in untouched arrays, not in the return value. Instances come from the
 * factory function at the end and hold no state but a time table.
 */
#include "pixcore/VektorMatrixAlgorithmenInterface.h"

#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

#include <cmath>
#include <cstddef>
#include <new>

namespace {

bool Leer(const CI2Matrix* m) { return m == nullptr || m->rows < 1 || m->columns < 1 || m->data == nullptr; }

// Does no bounds check, so callers must have ruled out an empty matrix and an index outside it.
// The row is widened before the multiplication because rows times columns may exceed an int.
uint16_t Pixel(const CI2Matrix* m, int r, int c) { return m->data[static_cast<size_t>(r) * m->columns + c]; }

// Column pairs of the band; false when one of them leaves the image.
bool Spaltenpaare(const CI2Matrix* m, int firstColumn, int lastColumn, int& K) {
    if (firstColumn < 0 || lastColumn < firstColumn) return false;
    // A band with an odd number of columns is rounded up to a whole pair: 10 to 12 gives K = 2/2 +
    // 1 = 2 and last column 10 + 2 + 1 = 13. That extra column is why the test against the image
    // width uses letzte and not lastColumn.
    K = (lastColumn - firstColumn) / 2 + 1;
    const int letzte = firstColumn + 2 * (K - 1) + 1;
    return letzte < m->columns;
}

class VektorMatrixAlgorithmenInterface1 : public VektorMatrixAlgorithmenInterface {
public:
    // The allocation does not throw when memory runs out, so zeiten can be null and GetTimeTable
    // then hands out null.
    VektorMatrixAlgorithmenInterface1() : zeiten(new (std::nothrow) CTimeTable()) {}
    ~VektorMatrixAlgorithmenInterface1() override { delete zeiten; }
    // The object deletes zeiten itself; a copy would delete the same table a second time.
    VektorMatrixAlgorithmenInterface1(const VektorMatrixAlgorithmenInterface1&) = delete;
    VektorMatrixAlgorithmenInterface1& operator=(const VektorMatrixAlgorithmenInterface1&) = delete;

    int GetVersion(int& major, int& minor, int& build) override {
        major = 1;
        minor = 1;
        build = 2;
        return 0;
    }
    int GetLastError() override { return 0; }
    int SetParameter(int, int*, double*) override { return 0; }
    int GetParameter(int, int*, double*) override { return 0; }
    int GetParameterLen(int, int& ints, int& doubles) override {
        ints = 0;
        doubles = 0;
        return 0;
    }

    int ZeilenProfilGerade(CI2Matrix* m, int row, int cap, int* pos, int* val, bool) override {
        return Zeile(m, row, cap, pos, val, 0, 2);
    }
    int ZeilenProfilUngerade(CI2Matrix* m, int row, int cap, int* pos, int* val, bool) override {
        return Zeile(m, row, cap, pos, val, 1, 2);
    }
    int ZeilenProfil(CI2Matrix* m, int row, int cap, int* pos, int* val, bool) override {
        return Zeile(m, row, cap, pos, val, 0, 1);
    }
    int SpaltenProfilGerade(CI2Matrix* m, int col, int cap, int* pos, int* val, bool) override {
        return Spalte(m, col, cap, pos, val, 0, 2);
    }
    int SpaltenProfilUngerade(CI2Matrix* m, int col, int cap, int* pos, int* val, bool) override {
        return Spalte(m, col, cap, pos, val, 1, 2);
    }
    int SpaltenProfil(CI2Matrix* m, int col, int cap, int* pos, int* val, bool) override {
        return Spalte(m, col, cap, pos, val, 0, 1);
    }

    int ZeilenpaarMittelwerte(CI2Matrix* m, int firstColumn, int lastColumn, int rowCapacity, int* rA, int* mA,
                              int* rB, int* mB, int* rC, int* mC, int* rD, int* mD, int& count, bool) override {
        count = 0;
        int K = 0;
        if (Leer(m) || !Spaltenpaare(m, firstColumn, lastColumn, K)) return 0;
        int Q = m->rows < rowCapacity ? m->rows : rowCapacity;
        if (Q < 0) Q = 0;
        // An unpaired last row is dropped: 7 rows with enough capacity give Q = 6 and three pairs.
        // The capacity counts image rows, while each output array receives only Q / 2 entries.
        Q -= Q % 2;
        for (int p = 0; p < Q / 2; ++p) {
            long long s[4] = {0, 0, 0, 0};
            for (int i = 0; i < K; ++i) {
                const int x = firstColumn + 2 * i;
                s[0] += Pixel(m, 2 * p, x);
                s[1] += Pixel(m, 2 * p, x + 1);
                s[2] += Pixel(m, 2 * p + 1, x);
                s[3] += Pixel(m, 2 * p + 1, x + 1);
            }
            rA[p] = rB[p] = 2 * p;
            rC[p] = rD[p] = 2 * p + 1;
            // The integer division cuts the fraction off, so a sum of 7 over 2 pixels gives 3. K
            // is at least 1 here because Spaltenpaare accepted the band.
            mA[p] = static_cast<int>(s[0] / K);
            mB[p] = static_cast<int>(s[1] / K);
            mC[p] = static_cast<int>(s[2] / K);
            mD[p] = static_cast<int>(s[3] / K);
        }
        count = Q / 2;
        return 0;
    }

    int ZeilenpaarMittelwerteBayer(int phase, CI2Matrix* m, int firstColumn, int lastColumn, int rowCapacity,
                                   int* r0, int* m0, int* r1, int* m1, int* r2, int* m2, int* r3, int* m3,
                                   int& count, bool b) override {
        const int summe = firstColumn + (phase & 1);
        // An odd negative sum would make c equal to -1 and lead to a negative index into the
        // arrays below.
        if (summe < 0 && (summe % 2) != 0) return 0;
        // The colour position depends on the absolute column, so an odd firstColumn swaps the two
        // columns of the cell just as phase bit 0 does, and both together cancel out. Rows need no
        // such term, since the measurement starts at row 0.
        const int c = summe % 2;
        const int r = (phase >> 1) & 1;
        int* rows[4] = {r0, r1, r2, r3};
        // With phase 1 and firstColumn 0, c = 1 and r = 0 give 1, 0, 3, 2: the columns are
        // swapped. With phase 2, r = 1 gives 2, 3, 0, 1: the rows are swapped. The four targets
        // are distinct for each c and r, so no array is written twice.
        int* means[4] = {m0, m1, m2, m3};
        // Channel receiving result A, B, C, D.
        const int ziel[4] = {c + 2 * r, (1 - c) + 2 * r, c + 2 * (1 - r), (1 - c) + 2 * (1 - r)};
        return ZeilenpaarMittelwerte(m, firstColumn, lastColumn, rowCapacity, rows[ziel[0]], means[ziel[0]],
                                     rows[ziel[1]], means[ziel[1]], rows[ziel[2]], means[ziel[2]], rows[ziel[3]],
                                     means[ziel[3]], count, b);
    }

    int ZeilenpaarStatistik(CI2Matrix* m, int firstColumn, int lastColumn, int firstRow, int lastRow,
                            int rowCapacity, int* rA, float* mA, float* dA, int* rB, float* mB, float* dB, int* rC,
                            float* mC, float* dC, int* rD, float* mD, float* dD, int& count, bool) override {
        count = 0;
        int K = 0;
        if (Leer(m) || !Spaltenpaare(m, firstColumn, lastColumn, K)) return 0;
        // The difference is taken in 64 bits so that extreme row numbers cannot overflow. A
        // capacity of 0 sets lastRow to firstRow - 1 and the loop does not run.
        if (static_cast<long long>(lastRow) - firstRow + 1 > rowCapacity) lastRow = firstRow + rowCapacity - 1;
        if (firstRow < 0) return 0;
        int* rows[4] = {rA, rB, rC, rD};
        float* means[4] = {mA, mB, mC, mD};
        float* devs[4] = {dA, dB, dC, dD};
        int k = 0;
        // lastRow limits only the first row of a pair: rows 0 to 2 measure the pairs (0, 1) and
        // (2, 3) if row 3 exists. Output index k counts pairs, not rows.
        for (int i = firstRow; i <= lastRow; i += 2, ++k) {
            // The pair's second row must lie inside the image.
            if (i + 1 >= m->rows) break;
            for (int ch = 0; ch < 4; ++ch) {
                // Channel numbers 0 to 3 run through the cell row by row: ch / 2 picks the row and
                // ch % 2 the column.
                const int zeile = i + ch / 2;
                float summe = 0.0f;
                long double s = 0.0L, q = 0.0L;
                for (int j = 0; j < K; ++j) {
                    const uint16_t v = Pixel(m, zeile, firstColumn + 2 * j + ch % 2);
                    summe += static_cast<float>(v);
                    s += v;
                    q += static_cast<long double>(v) * v;
                }
                rows[ch][k] = zeile;
                means[ch][k] = summe / static_cast<float>(K);
                // The spread divides by K - 1, so a single sample has none and is reported as 0.
                if (K < 2) {
                    devs[ch][k] = 0.0f;
                } else {
                    // Sample variance from the sum and the sum of squares: the values 1 and 3 give
                    // s = 4, q = 10 and (10 - 16/2) / 1 = 2. For nearly constant pixels rounding
                    // can push the difference slightly below 0, which the clamp catches before the
                    // root.
                    long double var = (q - s * s / K) / (K - 1);
                    if (var < 0) var = 0;
                    devs[ch][k] = static_cast<float>(std::sqrt(var));
                }
            }
        }
        count = k;
        return 0;
    }

    int KreisProfil(CI2Matrix* m, int centreRow, int centreColumn, int pointRow, int pointColumn, int capacity,
                    int* angles, int* values, int divisions, double shortening, int& count, bool) override {
        const double zweiPi = 6.283185307178;
        if (divisions < 1) divisions = 1;
        // A factor below 1 would ask for more than a full turn.
        if (shortening < 1.0) shortening = 1.0;
        const double schritt = zweiPi / divisions;
        const double dr = pointRow - centreRow, dc = pointColumn - centreColumn;
        const double radius = std::sqrt(dr * dr + dc * dc);
        // Rows grow downwards while angles grow anticlockwise, hence the reversed row difference
        // here and the minus sign when the angle is turned back into a row. The profile therefore
        // begins at the given point.
        const double start = std::atan2(static_cast<double>(centreRow - pointRow), dc);
        // The shortening cuts the arc and leaves the step as it is: 360 divisions with a
        // shortening of 4 give about 90 samples one degree apart, a quarter turn.
        const int n = static_cast<int>(zweiPi / (schritt * shortening));
        // A profile that does not fit is refused as a whole, not cut short.
        if (capacity < n) {
            count = 0;
            return 0;
        }
        for (int k = 0; k < n; ++k) {
            const double winkel = start + k * schritt;
            // Angles are stored in thousandths of a radian, cut to whole numbers, and run on from
            // the start angle without wrapping at a full turn.
            angles[k] = static_cast<int>(winkel * 1000);
            const int spalte = static_cast<int>(centreColumn + radius * std::cos(winkel) + 0.5);
            const int zeile = static_cast<int>(centreRow - radius * std::sin(winkel) + 0.5);
            // Samples outside the image keep their place in the profile and are marked -1, which
            // no 16-bit pixel can be.
            values[k] = (Leer(m) || zeile < 0 || spalte < 0 || zeile >= m->rows || spalte >= m->columns)
                            ? -1
                            : Pixel(m, zeile, spalte);
        }
        count = n;
        return 0;
    }

    // The table stays owned by this object and must not be used after the object is deleted.
    CTimeTable* GetTimeTable() override { return zeiten; }

private:
    int Zeile(CI2Matrix* m, int row, int cap, int* pos, int* val, int erste, int schritt) {
        if (Leer(m) || row < 0 || row >= m->rows || cap < m->columns) return 0;
        for (int p = erste; p < m->columns; p += schritt) {
            // Dividing by the step packs the entries without gaps: with start 1 and step 2, the
            // positions 1, 3, 5 land at 0, 1, 2.
            pos[p / schritt] = p;
            val[p / schritt] = Pixel(m, row, p);
        }
        return 0;
    }
    int Spalte(CI2Matrix* m, int col, int cap, int* pos, int* val, int erste, int schritt) {
        if (Leer(m) || col < 0 || col >= m->columns || cap < m->columns) return 0;
        // The number of entries the loop will write: 5 rows at step 2 give 3 from start 0 (rows 0,
        // 2, 4) and 2 from start 1 (rows 1, 3).
        const int eintraege = erste == 0 ? (m->rows + schritt - 1) / schritt : m->rows / schritt;
        if (cap < eintraege) return 0;
        for (int p = erste; p < m->rows; p += schritt) {
            pos[p / schritt] = p;
            val[p / schritt] = Pixel(m, p, col);
        }
        return 0;
    }

    CTimeTable* zeiten;
};

}  // namespace

// The caller owns the result and deletes it through the interface. The argument has no effect, and
// an exception during construction becomes a null result.
VektorMatrixAlgorithmenInterface* CreateVektorMatrixAlgorithmenInterface(int) {
    try {
        return new VektorMatrixAlgorithmenInterface1();
    } catch (...) {
        return nullptr;
    }
}

int GetVektorMatrixAlgorithmenVersion(int& a, int& b, int& c, int& d, int& e, int& f, int& g) {
    VektorMatrixAlgorithmenInterface* i = CreateVektorMatrixAlgorithmenInterface(0);
    // The same numbers GetVersion reports, so the answer is the same when no object could be
    // created.
    int x = 1, y = 1, z = 2;
    if (i != nullptr) {
        i->GetVersion(x, y, z);
        delete i;
    }
    // The version, 1 and 1, then its second and third number again.
    a = x;
    b = y;
    c = z;
    d = 1;
    e = 1;
    f = y;
    g = z;
    return 0;
}
