/*
 * Corrects lens distortion by looking up, for each corrected pixel, where it lies in the distorted
 * source image. SetKameraModell stores camera matrix, coefficients and size;
 * ErzeugeKorrekturTabellen turns them into a source position per pixel, split into whole index and
 * fraction; the two correction methods then just follow the tables. Passt guards both corrections
 * by comparing the images and the stored size with the size the tables were built for.
 */
#include "filters/Verzeichnungskorrektur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Numerik.h"

CKameraVerzeichnungskorrektur000::CKameraVerzeichnungskorrektur000() : model(0), columns(0), rows(0) {
    std::fill(matrix, matrix + 9, 0.0);
    std::fill(coefficients, coefficients + 10, 0.0);
}

CKameraVerzeichnungskorrektur000::~CKameraVerzeichnungskorrektur000() {
    spalten.Clear();
    zeilen.Clear();
    spaltenAnteil.Clear();
    zeilenAnteil.Clear();
}

// New coefficients take effect with the next ErzeugeKorrekturTabellen. Until then the old tables
// remain in use if the size is the same; after a change of size the corrections refuse.
int CKameraVerzeichnungskorrektur000::SetKameraModell(const double m[9], int modell, const double* k, int c, int r) {
    model = modell;
    std::copy(m, m + 9, matrix);
    std::fill(coefficients, coefficients + 10, 0.0);
    std::copy(k, k + (modell == 1 ? 5 : 4), coefficients);
    columns = c;
    rows = r;
    return 0;
}

int CKameraVerzeichnungskorrektur000::ErzeugeKorrekturTabellen() {
    const double fx = matrix[0], cx = matrix[2], fy = matrix[4], cy = matrix[5];
    if (fx == 0 || fy == 0) return -1;
    // Source indices are stored in 16 bits.
    if (columns < 1 || rows < 1 || columns > 65536 || rows > 65536) return -1;
    const double k1 = coefficients[0], k2 = coefficients[1];
    const double k3 = model == 1 ? coefficients[2] : 0.0;
    const double p1 = coefficients[model == 1 ? 3 : 2], p2 = coefficients[model == 1 ? 4 : 3];
    // Built in local matrices first, so that a failed allocation leaves the existing tables
    // usable.
    CI2Matrix t[4];
    for (CI2Matrix& m : t)
        if (m.Create(rows, columns) != 0) {
            for (CI2Matrix& n : t) n.Clear();
            return 2;
        }
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) {
            // Runs from the corrected pixel to the distorted one, so no inversion of the model is
            // needed. With fx = 1000, cx = 500, k1 = -0.125, the other coefficients 0 and y = 0,
            // column 1000 has x = 0.5 and radial = 0.96875, hence u = 984.375: index 984, fraction
            // 0.375 x 512 = 192.
            const double x = (col - cx) / fx, y = (row - cy) / fy, r2 = x * x + y * y;
            const double radial = 1 + r2 * (k1 + r2 * (k2 + r2 * k3));
            const double xd = x * radial + 2 * p1 * x * y + p2 * (r2 + x * x);
            const double yd = y * radial + p1 * (r2 + y * y) + 2 * p2 * x * y;
            const double u = fx * xd + cx, v = fy * yd + cy;
            const int iu = pixcore::TruncClamp<int>(u, 0, columns - 1);
            const int iv = pixcore::TruncClamp<int>(v, 0, rows - 1);
            // A source outside the image repeats its border pixel: the
            // fraction that says "this pixel alone" (256) instead of the
            // remainder beyond the border.
            auto anteil = [](double rest) {
                // The limits -1 and 512 serve as marks for "outside": u = -3 gives index 0 and a
                // remainder of -3, clamped to -1 and stored as 256.
                const int f = pixcore::TruncClamp<int>(rest * 512, -1, 512);
                return f >= 0 && f <= 511 ? f : 256;
            };
            const size_t i = static_cast<size_t>(row) * columns + col;
            t[0].data[i] = static_cast<uint16_t>(iu);
            t[1].data[i] = static_cast<uint16_t>(iv);
            t[2].data[i] = static_cast<uint16_t>(anteil(u - iu));
            t[3].data[i] = static_cast<uint16_t>(anteil(v - iv));
        }
    CI2Matrix* ziele[4] = {&spalten, &zeilen, &spaltenAnteil, &zeilenAnteil};
    for (int k = 0; k < 4; ++k) {
        ziele[k]->Clear();
        *ziele[k] = std::move(t[k]);
    }
    // Recorded after all four tables are in place, because Passt takes these sizes as proof that
    // the tables match.
    tabellenSpalten = columns;
    tabellenZeilen = rows;
    return 0;
}

bool CKameraVerzeichnungskorrektur000::Passt(const C3I2Matrizen* in, const C3I2Matrizen* out) const {
    if (!in || !out || !spalten.data || tabellenSpalten != columns || tabellenZeilen != rows) return false;
    return in->columns == columns && in->rows == rows && out->columns == columns && out->rows == rows &&
           in->plane1 && in->plane2 && in->plane3 && out->plane1 && out->plane2 && out->plane3;
}

// Uses the whole indices and ignores the fractions. Input and output planes must be separate
// buffers, since a later pixel may read a position that has already been written; the same holds
// for KorrekturInterpoliert.
int CKameraVerzeichnungskorrektur000::KorrekturNaechsterNachbar(const C3I2Matrizen* in, C3I2Matrizen* out) {
    if (!Passt(in, out)) return -1;
    const uint16_t* ein[3] = {in->plane1, in->plane2, in->plane3};
    uint16_t* aus[3] = {out->plane1, out->plane2, out->plane3};
    const size_t n = static_cast<size_t>(rows) * columns;
    for (size_t i = 0; i < n; ++i) {
        const size_t s = static_cast<size_t>(zeilen.data[i]) * columns + spalten.data[i];
        for (int k = 0; k < 3; ++k) aus[k][i] = ein[k][s];
    }
    return 0;
}

int CKameraVerzeichnungskorrektur000::KorrekturInterpoliert(const C3I2Matrizen* in, C3I2Matrizen* out) {
    if (!Passt(in, out)) return -1;
    const uint16_t* ein[3] = {in->plane1, in->plane2, in->plane3};
    uint16_t* aus[3] = {out->plane1, out->plane2, out->plane3};
    const size_t n = static_cast<size_t>(rows) * columns;
    for (size_t i = 0; i < n; ++i) {
        const int cu = spalten.data[i], cv = zeilen.data[i];
        const int fu = spaltenAnteil.data[i], fv = zeilenAnteil.data[i];
        const size_t s = static_cast<size_t>(cv) * columns + cu;
        for (int k = 0; k < 3; ++k) {
            const uint16_t* e = ein[k];
            const int c = e[s];
            int wu, h, wv, w;
            // Fraction 256 marks the middle of the pixel, where it has full weight; above it the
            // right neighbour joins in, below it the left one. At the image border the pixel
            // stands in for the missing neighbour. For fu = 192, c = 100 and h = 200 the blend is
            // (192 x 100 + 64 x 200) >> 8 = 125.
            if (fu > 256) {
                wu = 512 - fu;
                h = cu < columns - 1 ? e[s + 1] : c;
            } else {
                wu = fu;
                h = cu > 0 ? e[s - 1] : c;
            }
            if (fv > 256) {
                wv = 512 - fv;
                w = cv < rows - 1 ? e[s + columns] : c;
            } else {
                wv = fv;
                w = cv > 0 ? e[s - columns] : c;
            }
            // The result is the mean of the horizontal and the vertical blend, with fractions
            // dropped at each shift: 125 and 100 give 112.
            aus[k][i] = static_cast<uint16_t>((((wu * c + (256 - wu) * h) >> 8) + ((wv * c + (256 - wv) * w) >> 8)) >> 1);
        }
    }
    return 0;
}
