/*
 * Evaluates a histogram image in two ways and draws the findings into that same image. One path
 * counts cell values, derives a threshold from the counts and averages the positions of the cells
 * above it; the other accumulates weighted coordinate moments and derives an ellipse from them.
 * Intermediate results stay in members, so the steps depend on their order. Measuring has to come
 * before drawing, because markers replace the cell values being measured.
 */
#include "colour/SpaltenZeilenHistogramm.h"

#include <algorithm>
#include <cmath>

#include "colour/FarbHilfen.h"
#include "pixcore/Matrizen.h"

namespace {
// Both drawing values lie above the default maximum of 1023, so a repeated threshold evaluation
// leaves drawn cells out. The moments have no such limit: there, drawn cells would count with
// their full value.
constexpr int kMarke = 0x3fff;
constexpr int kAchse = 8192;

// Saturates instead of wrapping, so 70000 is stored as 65535.
inline uint16_t Wert(int v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); }
}  // namespace

SpaltenZeilenHistogramm::SpaltenZeilenHistogramm() = default;
SpaltenZeilenHistogramm::~SpaltenZeilenHistogramm() = default;

bool SpaltenZeilenHistogramm::HatBild() const {
    return bild && bild->rows > 0 && bild->columns > 0 && bild->data;
}

void SpaltenZeilenHistogramm::Setze(int64_t row, int64_t column, int value) {
    bild->data[row * bild->columns + column] = Wert(value);
}

// Only the pointer changes. Moments, value histogram and threshold still belong to the previous
// image until they are computed again.
int SpaltenZeilenHistogramm::SetHistogramm(CI2Matrix* image) {
    bild = image;
    return 0;
}

// BerechneMomente adds to the sums, so this has to run before a fresh evaluation; leaving it out
// accumulates several images.
int SpaltenZeilenHistogramm::InitMomente() {
    summeRR = summeCC = summeRC = summeR = summeC = 0;
    gewicht = 0;
    return 0;
}

int SpaltenZeilenHistogramm::BerechneMomente() {
    if (!HatBild()) return 1;
    for (int r = 0; r < bild->rows; ++r)
        for (int c = 0; c < bild->columns; ++c) {
            const int v = bild->data[static_cast<int64_t>(r) * bild->columns + c];
            if (v <= 0) continue;
            const double s = c + 1;
            gewicht += v;
            // The conversion comes before the products, since a value of 65535 at row 200 already
            // gives about 2.6e9, more than an int holds.
            summeRR += static_cast<double>(v) * r * r;
            summeCC += v * s * s;
            summeRC += static_cast<double>(v) * r * s;
            summeR += static_cast<double>(v) * r;
            summeC += v * s;
        }
    return 0;
}

int SpaltenZeilenHistogramm::BerechneWertHistogramm() {
    if (!HatBild() || maximum < 1) return 1;
    wertHistogramm.assign(static_cast<size_t>(maximum) + 1, 0.0);
    // With the threshold at the maximum no cell qualifies for the centroid until
    // BerechneWertHistogrammGrenzeOben lowers it.
    schwelle = maximum;
    belegt = 0;
    const int64_t n = pixcore::PixelCount(bild->columns, bild->rows);
    for (int64_t i = 0; i < n; ++i) {
        const int v = bild->data[i];
        if (v < maximum) {
            wertHistogramm[static_cast<size_t>(v)] += 1;
            if (v > 0) belegt += 1;
        } else {
            wertHistogramm[static_cast<size_t>(maximum)] += 1;
        }
    }
    return 0;
}

int SpaltenZeilenHistogramm::BerechneWertHistogrammGrenzeOben(int limit, double percent) {
    if (wertHistogramm.empty()) return 1;
    // With 2000 occupied cells, 5 percent and a limit of 50, the share is 100 and the limit wins:
    // e = 50.
    const int e = std::min(limit, pixcore::TruncClamp(belegt * percent / 100, INT32_MIN, INT32_MAX));
    schwelle = 1;
    int64_t summe = 0;
    // Counts down from the brightest bin below the maximum and stops at the bin that pushes the
    // sum over e. With e = 5, three cells at 1022 and four at 1021, the sums are 3 and 7, so the
    // threshold is 1021. That bin itself belongs to the selection, which can thus exceed e. If the
    // sum never passes e, the threshold stays 1 and all occupied cells below the maximum qualify.
    for (int n = maximum - 1; n >= 1; --n) {
        summe += static_cast<int64_t>(wertHistogramm[static_cast<size_t>(n)]);
        if (summe > e) {
            schwelle = n;
            break;
        }
    }
    return 0;
}

int SpaltenZeilenHistogramm::BerechneMaximaSchwerpunkt(double& row, double& column) {
    // Set before the image check, so a failed call also reports -1 for both.
    row = column = -1;
    if (!HatBild()) return 1;
    double sr = 0, sc = 0;
    int64_t anzahl = 0;
    for (int r = 0; r < bild->rows; ++r)
        for (int c = 0; c < bild->columns; ++c) {
            const int v = bild->data[static_cast<int64_t>(r) * bild->columns + c];
            // Cells at or above the maximum are excluded. The qualifying cells count equally;
            // their values do not weight the mean.
            if (v > 0 && v < maximum && v >= schwelle) {
                sr += r;
                sc += c + 1;
                ++anzahl;
            }
        }
    if (anzahl > 0) {
        row = sr / anzahl;
        column = sc / anzahl;
    }
    return 0;
}

int SpaltenZeilenHistogramm::MatrixBelegungQuadrat(int row, int column, int value) {
    if (!HatBild()) return 1;
    // 64-bit bounds keep the subtraction and addition from overflowing near the int limits.
    // Clamping folds outside cells onto the border: row -1 covers -5 to 2 and so writes rows 0 to
    // 2, and a square wholly outside still marks the edge.
    for (int64_t r = int64_t{row} - halbeKante; r < int64_t{row} + halbeKante; ++r)
        for (int64_t c = int64_t{column} - halbeKante; c < int64_t{column} + halbeKante; ++c)
            Setze(std::clamp<int64_t>(r, 0, bild->rows - 1), std::clamp<int64_t>(c, 0, bild->columns - 1), value);
    return 0;
}

int SpaltenZeilenHistogramm::MatrixBelegungZeile(int row, int value) {
    // Unlike the square, a line outside the image is refused, not moved to the border.
    if (!HatBild() || row < 0 || row >= bild->rows) return 1;
    for (int c = 0; c < bild->columns; ++c) Setze(row, c, value);
    return 0;
}

int SpaltenZeilenHistogramm::MatrixBelegungSpalte(int column, int value) {
    if (!HatBild() || column < 0 || column >= bild->columns) return 1;
    for (int r = 0; r < bild->rows; ++r) Setze(r, column, value);
    return 0;
}

int SpaltenZeilenHistogramm::ZeichneKoordinatenAchsenInHistogramm() {
    if (!HatBild()) return 1;
    MatrixBelegungZeile(bild->rows / 2, kAchse);
    MatrixBelegungSpalte(bild->columns / 2, kAchse);
    return 0;
}

// The outputs are column first here but row first in BerechneMaximaSchwerpunkt. Both are double,
// so a swap would compile unnoticed.
int SpaltenZeilenHistogramm::BerechneUndZeichneMaximaSchwerpunkt(CI2Matrix* image, double& column, double& row,
                                                                 int limit, double percent) {
    SetHistogramm(image);
    BerechneWertHistogramm();
    BerechneWertHistogrammGrenzeOben(limit, percent);
    BerechneMaximaSchwerpunkt(row, column);
    MatrixBelegungQuadrat(pixcore::TruncClamp(row + 0.5, INT32_MIN, INT32_MAX),
                          pixcore::TruncClamp(column + 0.5, INT32_MIN, INT32_MAX), kMarke);
    ZeichneKoordinatenAchsenInHistogramm();
    return 0;
}

void SpaltenZeilenHistogramm::Mittelwerte(double& mr, double& mc) const {
    // Without weight the mean is defined as 0, which avoids 0 / 0.
    mr = gewicht > 0 ? summeR / gewicht : 0;
    mc = gewicht > 0 ? summeC / gewicht : 0;
}

int SpaltenZeilenHistogramm::ZeichneHaeufigkeitsellipseInHistogramm() {
    // Cleared first so that axes from an earlier image do not survive when no new ones are
    // computed.
    lambda1 = lambda2 = 0;
    e1[0] = e1[1] = e2[0] = e2[1] = 0;
    // A spread needs two units of weight; fewer would divide by N - 1 = 0.
    if (gewicht >= 2) {
        const double N = static_cast<double>(gewicht);
        // Sample covariance from the running sums. Two cells of weight 1 in rows 0 and 2 give
        // summeR = 2 and summeRR = 4, so the row variance is (4 - 2 * 2 / 2) / 1 = 2.
        const double cov = (summeRC - summeR * summeC / N) / (N - 1);
        const double vr = (summeRR - summeR * summeR / N) / (N - 1);
        const double vc = (summeCC - summeC * summeC / N) / (N - 1);
        const double h = (vr + vc) / 2;
        // h * h - vr * vc equals the square of (vr - vc) / 2, so the root of D is half the
        // distance between the eigenvalues. For vr = 5, vc = 1 and cov = 0, h is 3, D is 4 and the
        // eigenvalues are 5 and 1.
        const double D = cov * cov + h * h - vr * vc;
        if (D > 0) {
            lambda1 = h + std::sqrt(D);
            lambda2 = h - std::sqrt(D);
            auto achse = [&](double lambda, double* e) {
                const double norm = std::sqrt(cov * cov + (vr - lambda) * (vr - lambda));
                // Without correlation the eigenvalue equal to the row variance
                // belongs to the row axis; the formula would give 0 / 0.
                if (norm == 0) {
                    e[0] = 1;
                    e[1] = 0;
                } else {
                    // (cov, lambda - vr) solves the first row of the eigenvector equation. In the
                    // example above lambda = 1 gives (0, -1), the column axis.
                    e[0] = cov / norm;
                    e[1] = (lambda - vr) / norm;
                }
            };
            achse(lambda1, e1);
            achse(lambda2, e2);
        }
    }
    if (!HatBild()) return 1;
    double mr, mc;
    Mittelwerte(mr, mc);
    auto markiere = [&](double r, double c) {
        const int64_t zr = pixcore::TruncClamp(r, INT32_MIN, INT32_MAX);
        const int64_t zc = pixcore::TruncClamp(c, INT32_MIN, INT32_MAX);
        // Axis ends can lie outside the image; they are dropped, because clamping would show a
        // false end on the border.
        if (zr >= 0 && zr < bild->rows && zc >= 0 && zc < bild->columns) Setze(zr, zc, kMarke);
    };
    // Rounding can leave the smaller eigenvalue a hair below 0.
    const double s1 = 3 * std::sqrt(std::max(lambda1, 0.0));
    const double s2 = 3 * std::sqrt(std::max(lambda2, 0.0));
    markiere(mr, mc);
    markiere(mr + s1 * e1[0], mc + s1 * e1[1]);
    markiere(mr - s1 * e1[0], mc - s1 * e1[1]);
    markiere(mr + s2 * e2[0], mc + s2 * e2[1]);
    markiere(mr - s2 * e2[0], mc - s2 * e2[1]);
    return 0;
}

// Reads the eigenvalues and axes left by ZeichneHaeufigkeitsellipseInHistogramm, which has to run
// first. The deviations are written minor first, the axis components major first.
int SpaltenZeilenHistogramm::BelegeHaeufigkeitsellipse(double* out8) {
    if (!out8) return 1;
    double mr, mc;
    Mittelwerte(mr, mc);
    out8[0] = mc;
    out8[1] = mr;
    out8[2] = std::sqrt(std::max(lambda2, 0.0));
    out8[3] = std::sqrt(std::max(lambda1, 0.0));
    out8[4] = e1[1];
    out8[5] = e2[1];
    out8[6] = e1[0];
    out8[7] = e2[0];
    return 0;
}

int SpaltenZeilenHistogramm::BerechneUndZeichneHaeufigkeitsellipse(CI2Matrix* image, double* out8) {
    SetHistogramm(image);
    InitMomente();
    BerechneMomente();
    // Computes the axes as well as drawing them, so it must precede the report below. A null out8
    // skips only the report.
    ZeichneHaeufigkeitsellipseInHistogramm();
    BelegeHaeufigkeitsellipse(out8);
    ZeichneKoordinatenAchsenInHistogramm();
    return 0;
}
