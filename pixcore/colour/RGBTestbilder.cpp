/*
 * Paints synthetic patterns into three equally sized 16-bit planes. Each plane-writing function
 * checks the geometry before its first write, so a refused call changes nothing. The gradients go
 * through one shared loop that asks a pattern function for the three values of a cell. The
 * chromaticity images take their cells from Chroma; the marked forms then paint blocks over that
 * background, so a later mark covers an earlier one, and the strip form adds its ramp last.
 */
#include "colour/RGBTestbilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Numerik.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/Matrizen.h"

namespace {

// The pointers are tested before anything is read through them, so a null plane or a plane without
// data simply gives false.
bool GleichGross(const CI2Matrix* R, const CI2Matrix* G, const CI2Matrix* B) {
    return R && G && B && R->data && G->data && B->data && R->rows == G->rows && R->rows == B->rows &&
           R->columns == G->columns && R->columns == B->columns && R->rows > 0 && R->columns > 0;
}

bool Quadratisch(const CI2Matrix* R, const CI2Matrix* G, const CI2Matrix* B) {
    return GleichGross(R, G, B) && R->rows == R->columns;
}

struct Ebenen {
    CI2Matrix* e[3];
    void Setze(int i, int j, int r, int g, int b) {
        // The index is formed in 64 bits, because row times columns can pass the int range on a
        // large image.
        const int64_t k = static_cast<int64_t>(i) * e[0]->columns + j;
        // The cast keeps the low 16 bits: 65536 would be stored as 0. For a gradient, a and a + s
        // * (n - 1) therefore have to lie within 0 to 65535.
        e[0]->data[k] = static_cast<uint16_t>(r);
        e[1]->data[k] = static_cast<uint16_t>(g);
        e[2]->data[k] = static_cast<uint16_t>(b);
    }
    // A mark's block, the part inside the image.
    void Block(int r0, int r1, int c0, int c1, int r, int g, int b, int rows, int cols) {
        // Both ends are inclusive. A block wholly outside the image gives an empty range and
        // writes nothing.
        for (int i = std::max(r0, 0); i <= std::min(r1, rows - 1); ++i)
            for (int j = std::max(c0, 0); j <= std::min(c1, cols - 1); ++j) Setze(i, j, r, g, b);
    }
};

// The gradient patterns at (i, j) of size n.
void Muster0(int n, int i, int j, int a, int s, int v[3]) {
    v[0] = a + s * j;
    v[1] = a + s * (n - 1 - i);
    // Constant along the diagonals, rising from the top right to the bottom left corner. For n =
    // 8, cell (0, 7) gives 3 - 3 = 0, the main diagonal 3 and cell (7, 0) gives 3 + 4 = 7.
    v[2] = a + s * ((n - 1) / 2 + (i - j + 1) / 2);
}
void Muster1(int n, int i, int j, int a, int s, int v[3]) {
    v[0] = a + s * j;
    v[1] = a + s * (n - 1 - i);
    // Zero along the top row and the right column, and largest in the bottom left corner: for n =
    // 4, cell (3, 0) gives 3 and cell (1, 3) gives 0.
    v[2] = a + s * std::min(i, n - 1 - j);
}
// The ramps of Muster1 with green and blue exchanged.
void Muster2(int n, int i, int j, int a, int s, int v[3]) {
    v[0] = a + s * j;
    v[1] = a + s * std::min(i, n - 1 - j);
    v[2] = a + s * (n - 1 - i);
}
// The ramps of Muster1 with red and blue exchanged.
void Muster3(int n, int i, int j, int a, int s, int v[3]) {
    v[0] = a + s * std::min(i, n - 1 - j);
    v[1] = a + s * (n - 1 - i);
    v[2] = a + s * j;
}

using Muster = void (*)(int, int, int, int, int, int[3]);

int Gradient(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s, Muster m) {
    if (!Quadratisch(R, G, B)) return -1;
    Ebenen e{{R, G, B}};
    const int n = R->rows;
    int v[3];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            m(n, i, j, a, s, v);
            e.Setze(i, j, v[0], v[1], v[2]);
        }
    return 1;
}

// The chromaticity square's values at (i, j) of size n.
void Chroma(int n, int i, int j, int a, int v[3]) {
    // c and d depend only on the smaller and the larger index, so the image is symmetric about its
    // main diagonal. The third share is what remains to 1, which is (max - min) / (n + 1). For n =
    // 3 and cell (2, 0) the shares are 1/4, 1/4 and 1/2; with a = 1000 that is 250, 250, 500.
    const double c = (1.0 + std::min(i, j)) / (n + 1);
    const double d = 1.0 - (1.0 + std::max(i, j)) / (n + 1);
    v[0] = pixcore::TruncClamp<int>(a * c);
    v[1] = pixcore::TruncClamp<int>(a * d);
    v[2] = pixcore::TruncClamp<int>(a * (1.0 - c - d));
}

// r, g, b of a triple normalised by its sum; 0, 0, 0 for a sum of 0.
void Normiert(const FarbTripel* t, double& r, double& g, double& b) {
    const double s = t->p1 + t->p2 + t->p3;
    if (s == 0) {
        r = g = b = 0;
        return;
    }
    r = t->p1 / s;
    g = t->p2 / s;
    b = t->p3 / s;
}

int Trunc(double x) { return pixcore::TruncClamp<int>(x); }

// Triangle (j <= i) and marks in the n x n square at the top of the planes.
void Dreieck(Ebenen& e, int n, Sensor_RGBVektor* marks, int a, int half) {
    int v[3];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (j <= i)
                Chroma(n, i, j, a, v);
            else
                v[0] = v[1] = v[2] = 0;
            e.Setze(i, j, v[0], v[1], v[2]);
        }
    for (int k = 0; k < marks->count; ++k) {
        double r, g, b;
        Normiert(marks->GetElement(k), r, g, b);
        const int I = Trunc((1.0 - g) * (n + 1) - 1);
        const int K = Trunc(r * (n + 1) - 1);
        const int zeile = std::min(I, K), spalte = std::max(I, K);
        // Block includes its last row and column, hence the - 1: half = 4 covers zeile - 4 to
        // zeile + 3, eight rows.
        e.Block(zeile - half, zeile + half - 1, spalte - half, spalte + half - 1, Trunc(a * r), Trunc(a * g),
                Trunc(a * b), n, n);
    }
}

}  // namespace

int SetRectInI2MatrixAufWert(CBereich* region, CI2Matrix* m, int value) {
    // A matrix without data also answers 1, so the result does not tell whether anything was
    // written.
    if (!m->data) return 1;
    for (int i = std::max(region->firstRow, 0); i <= std::min(region->lastRow, m->rows - 1); ++i)
        for (int j = std::max(region->firstColumn, 0); j <= std::min(region->lastColumn, m->columns - 1); ++j)
            m->data[static_cast<int64_t>(i) * m->columns + j] = static_cast<uint16_t>(value);
    return 1;
}

int CreateRGBTestbild(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s) { return Gradient(R, G, B, a, s, Muster0); }
int CreateRGBTestbild1(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s) { return Gradient(R, G, B, a, s, Muster1); }
int CreateRGBTestbild2(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s) { return Gradient(R, G, B, a, s, Muster2); }
int CreateRGBTestbild3(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s) { return Gradient(R, G, B, a, s, Muster3); }

int CreateRGBTestbild4(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s) {
    if (!Quadratisch(R, G, B)) return -1;
    Ebenen e{{R, G, B}};
    // For an odd size the division drops the remainder, and the last row and column keep their old
    // samples.
    const int h = R->rows / 2;
    int v[3];
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < h; ++j) {
            // The mirrored indices make the quadrants agree where they touch: at the centre red is
            // a and green is a + s * (h - 1) in all four.
            Muster0(h, h - 1 - i, h - 1 - j, a, s, v);
            e.Setze(i, j, v[0], v[1], v[2]);
            Muster1(h, h - 1 - i, j, a, s, v);
            e.Setze(i, h + j, v[0], v[1], v[2]);
            Muster2(h, h - 1 - i, h - 1 - j, a, s, v);
            e.Setze(h + i, j, v[0], v[1], v[2]);
            Muster3(h, i, j, a, s, v);
            e.Setze(h + i, h + j, v[0], v[1], v[2]);
        }
    return 1;
}

int Create_rgb_Testbild(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a) {
    if (!Quadratisch(R, G, B)) return -1;
    Ebenen e{{R, G, B}};
    const int n = R->rows;
    int v[3];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            Chroma(n, i, j, a, v);
            e.Setze(i, j, v[0], v[1], v[2]);
        }
    return 1;
}

int Create_rgb_Testbild(Sensor_RGBVektor* marks, CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a) {
    if (!Quadratisch(R, G, B)) return -1;
    Ebenen e{{R, G, B}};
    Dreieck(e, R->rows, marks, a, 4);
    return 1;
}

int Create_rgb_Testbild(Sensor_RGBVektor* marks, int white, CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a,
                        int half, int strip, int top) {
    // The square part is columns x columns and the strip must fill exactly the rows below it. A
    // strip of 0 is accepted and leaves the ramp loop empty.
    if (!GleichGross(R, G, B) || strip < 0 || R->rows - strip != R->columns) return -1;
    Ebenen e{{R, G, B}};
    const int n = R->columns;
    Dreieck(e, n, marks, a, half);
    double r, g, b;
    Normiert(marks->GetElement(white), r, g, b);
    // Dividing by the largest share makes the brightest channel climb by top / n per column while
    // the mark's hue is kept. With n = 100, top = 1000 and a largest share of 0.5, f is 20 and the
    // last column reaches 99 * 20 * 0.5 = 990, just short of top.
    const double hoechster = std::max({r, g, b});
    // A black mark has no colour to ramp: its strip stays black.
    const double f = hoechster > 0 ? top / (n * hoechster) : 0.0;
    for (int i = n; i < R->rows; ++i)
        for (int k = 0; k < n; ++k) e.Setze(i, k, Trunc(k * f * r), Trunc(k * f * g), Trunc(k * f * b));
    return 1;
}

int Create_rgb_Testbild(Sensor_RGBVektor* marks, CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int half,
                        int strip, int top) {
    return Create_rgb_Testbild(marks, 113, R, G, B, a, half, strip, top);
}
