/*
 * Smooths a 16-bit grey plane in the parameterless Work(): a weighted Sobel sum per pixel, its 5 x
 * 5 mean, then a mean over the window cells those two maps admit. The setters fill the weight
 * table and the mask, which Work() only reads, so they have to run first. The region and mosaic
 * forms go through Gepolstert(), which points the views at a padded copy, runs Work() and hands
 * back the inner part. Maps and views are members, so a new run overwrites those of the last.
 */
#include "filters/NoisefilterPAVET.h"

#include "core/Numerik.h"
#include "core/RandRegeln.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const uint16_t kMaske3[9] = {1, 1, 1, 1, 4, 1, 1, 1, 1};
const uint16_t kMaske5[25] = {0, 1, 1, 1, 0, 1, 1, 2, 1, 1, 1, 2, 6, 2, 1, 1, 1, 2, 1, 1, 0, 1, 1, 1, 0};
const uint16_t kMaske7[49] = {0, 1, 1, 1, 1, 1, 0, 1, 1, 2, 2, 2, 1, 1, 1, 2, 3, 5, 3, 2, 1, 1, 2, 5, 9,
                              5, 2, 1, 1, 2, 3, 5, 3, 2, 1, 1, 1, 2, 2, 2, 1, 1, 0, 1, 1, 1, 1, 1, 0};

bool HatDaten(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }

// Gives the numerator T of the weight table: 0.01 becomes 12.5 and 0.1 becomes 1.25. A factor of 0
// or less yields m, so without the ramp a pixel above 0 is an edge as soon as one Sobel term is
// nonzero; a factor of 1 or more yields 0 and no edges.
double Schwelle(double e, int m) {
    if (e > 0 && e < 1) return 0.125 / e;
    return e <= 0 ? m : 0.0;
}

using pixcore::GleicheParitaetGehalten;
using pixcore::RandGehalten;

}  // namespace

CNoisefilterPAVET::CNoisefilterPAVET()
    : maxGrey(0x3fff), fourDirections(false), ramp(false), fraction(0.05), span(5), mapRows(0), mapColumns(0),
      edgeFactor(0.01), maskMode(2), threshold(12.5), maskWeights{} {
    Voreinstellung();
}

CNoisefilterPAVET::CNoisefilterPAVET(CI2Matrix* in, CI2Matrix* out) : CNoisefilterPAVET() {
    if (!HatDaten(in) || !HatDaten(out) || in->rows != out->rows || in->columns != out->columns) return;
    SetInputOutput(in, out);
    edgeFactor = 0.1;
    threshold = Schwelle(edgeFactor, maxGrey);
    GenerateLUT(ramp, fraction);
}

void CNoisefilterPAVET::Voreinstellung() {
    // Work() applies a window only when its lastRow is at least 1, so four zeros stand for the
    // whole plane.
    window.Init(0, 0, 0, 0);
    std::fill(std::begin(maskWeights), std::end(maskWeights), uint16_t{1});
    threshold = Schwelle(edgeFactor, maxGrey);
    GenerateLUT(ramp, fraction);
}

// The mask weights are not touched: after a change of span SetFilterTyp(1) has to run again,
// because it picks the mask by the span at the time of the call.
void CNoisefilterPAVET::SetParameter(int m, double e, int n, bool r, double f) {
    maxGrey = m;
    edgeFactor = e;
    span = n;
    ramp = r;
    threshold = Schwelle(e, m);
    // The fraction must lie strictly between 0 and 0.5; 0.5 itself falls back to 0.05.
    fraction = f > 0 && f < 0.5 ? f : 0.05;
    GenerateLUT(ramp, fraction);
}

void CNoisefilterPAVET::GetParameter(int* m, double* e, int* n, bool* r, double* f) const {
    if (m) *m = maxGrey;
    if (e) *e = edgeFactor;
    if (n) *n = span;
    if (r) *r = ramp;
    if (f) *f = fraction;
}

void CNoisefilterPAVET::SetEdgeFactor(double e) { threshold = Schwelle(e, maxGrey); }

void CNoisefilterPAVET::SetFilterTyp(int type) {
    if (type == 0) {
        std::fill(std::begin(maskWeights), std::end(maskWeights), uint16_t{1});
        return;
    }
    if (type != 1) return;
    const uint16_t* maske = span == 3 ? kMaske3 : (span == 5 ? kMaske5 : (span == 7 ? kMaske7 : nullptr));
    if (!maske) return;
    // Target rows are 7 apart whatever the span: with span 3 the centre weight maske[4] lands in
    // maskWeights[8], where Work() looks for it.
    for (int a = 0; a < span; ++a)
        for (int b = 0; b < span; ++b) maskWeights[a * 7 + b] = maske[a * span + b];
}

// w[0] stays 0 (also when the ramp is empty: f x m below 1 has no ramp
// entry to take the place of T / 0).
void CNoisefilterPAVET::GenerateLUT(bool mitRampe, double f) {
    const int m = std::max(maxGrey, 0);
    weights.assign(static_cast<size_t>(m) + 1, 0.0);
    const double fm = f * m;
    const int k = mitRampe ? pixcore::TruncClamp<int>(fm) : 0;
    // The ramp replaces T / v for dark pixels, where that quotient grows large. With T = 12.5, f =
    // 0.05 and m = 16383, fm is 819.15 and k is 819: entry 818 is 12.5 x 818 / 819.15^2 = 0.01524
    // and entry 819 is 12.5 / 819 = 0.01526, so the branches meet almost without a step.
    for (int v = 1; v <= m; ++v) weights[static_cast<size_t>(v)] = v < k ? threshold * v / (fm * fm) : threshold / v;
}

double CNoisefilterPAVET::Gewicht(int value) const {
    if (weights.empty()) return 0.0;
    return weights[static_cast<size_t>(std::min<int64_t>(value, static_cast<int64_t>(weights.size()) - 1))];
}

void CNoisefilterPAVET::SetInputOutput(CI2Matrix* in, CI2Matrix* out) {
    // The views refer to the callers' pixels, which have to stay alive until Work() has run. A
    // null plane leaves its view empty, and Work() then returns without writing.
    input = CI2Matrix();
    output = CI2Matrix();
    if (in) input.Init(in->rows, in->columns, in->data);
    if (out) output.Init(out->rows, out->columns, out->data);
    mapRows = out ? std::max(out->rows, 0) : 0;
    mapColumns = out ? std::max(out->columns, 0) : 0;
    const size_t n = static_cast<size_t>(mapRows) * mapColumns;
    edgeMap.assign(n, 0);
    meanEdgeMap.assign(n, 0);
    flatMap.assign(n, 0);
}

// Flood fill over the four direct neighbours; diagonal contact does not connect. The centre is
// selected without a look at its flag, so the count is at least 1 and callers may divide by it.
// Cells are marked when pushed, so none is counted twice.
int CNoisefilterPAVET::Verbunden(const std::vector<uint8_t>& flags, std::vector<uint8_t>& sel) const {
    const int n = span, mitte = (n / 2) * n + n / 2;
    sel.assign(static_cast<size_t>(n) * n, 0);
    std::vector<int> offen{mitte};
    sel[static_cast<size_t>(mitte)] = 1;
    int anzahl = 0;
    while (!offen.empty()) {
        const int k = offen.back();
        offen.pop_back();
        ++anzahl;
        const int a = k / n, b = k % n;
        const int nachbarn[4][2] = {{a - 1, b}, {a + 1, b}, {a, b - 1}, {a, b + 1}};
        for (const auto& p : nachbarn) {
            if (p[0] < 0 || p[0] >= n || p[1] < 0 || p[1] >= n) continue;
            const int q = p[0] * n + p[1];
            if (flags[static_cast<size_t>(q)] && !sel[static_cast<size_t>(q)]) {
                sel[static_cast<size_t>(q)] = 1;
                offen.push_back(q);
            }
        }
    }
    return anzahl;
}

void CNoisefilterPAVET::Work() {
    if (!Gueltig()) return;
    if (!HatDaten(&input) || !HatDaten(&output) || input.rows != output.rows || input.columns != output.columns)
        return;
    const int rows = input.rows, cols = input.columns;
    // The copy supplies the pixels that the main pass does not write, such as the outer frame.
    // memmove allows the planes to overlap.
    if (input.data != output.data)
        std::memmove(output.data, input.data, static_cast<size_t>(rows) * cols * sizeof(uint16_t));
    if (span < 3) return;
    // The maps follow the plane and start every run cleared.
    mapRows = rows;
    mapColumns = cols;
    const size_t n0 = static_cast<size_t>(rows) * cols;
    edgeMap.assign(n0, 0);
    meanEdgeMap.assign(n0, 0);
    flatMap.assign(n0, 0);

    int r0 = 1, r1 = rows - 1, c0 = 1, c1 = cols - 1;
    if (window.lastRow >= 1) {
        // The window's outermost rows and columns serve only as neighbours: first row 10 and last
        // row 20 give centre rows 11 to 19, as r1 is exclusive.
        r0 = std::max(window.firstRow + 1, 1);
        r1 = std::min(window.lastRow, rows - 1);
        c0 = std::max(window.firstColumn + 1, 1);
        c1 = std::min(window.lastColumn, cols - 1);
    }
    const uint16_t* in = input.data;
    uint16_t* out = output.data;
    auto I = [&](int y, int x) -> int { return in[static_cast<size_t>(y) * cols + x]; };
    auto at = [&](std::vector<uint16_t>& map, int y, int x) -> uint16_t& { return map[static_cast<size_t>(y) * cols + x]; };

    // Edge map.
    for (int y = r0; y < r1; ++y)
        for (int x = c0; x < c1; ++x) {
            const int tl = I(y - 1, x - 1), t = I(y - 1, x), tr = I(y - 1, x + 1);
            const int l = I(y, x - 1), c = I(y, x), r = I(y, x + 1);
            const int bl = I(y + 1, x - 1), b = I(y + 1, x), br = I(y + 1, x + 1);
            const double w = Gewicht(c);
            int terme[4] = {std::abs((tl + 2 * t + tr) - (bl + 2 * b + br)), std::abs((tl + 2 * l + bl) - (tr + 2 * r + br)), 0, 0};
            int anzahl = 2;
            if (fourDirections) {
                terme[2] = std::abs((2 * tl + t + l) - (2 * br + b + r));
                terme[3] = std::abs((2 * tr + t + r) - (2 * bl + b + l));
                anzahl = 4;
            }
            int64_t e = 0;
            // Each weighted term is cut to a whole number before it is added, so E is 0 when every
            // term stays below 1. At a centre of 1000 with T = 12.5 the weight is 0.0125: a
            // straight step of 15 gives 4 x 15 x 0.0125 = 0.75 and E = 0, a step of 25 gives 1.25
            // and E = 1.
            for (int k = 0; k < anzahl; ++k) e += pixcore::TruncClamp<int64_t>(w * terme[k], 0, INT64_C(1) << 40);
            // Only E = 0 and a 5 x 5 sum below 25 matter: 16 bits saturated keep both.
            at(edgeMap, y, x) = static_cast<uint16_t>(std::min<int64_t>(e, 65535));
            // This is more than edgeMap == 0: pixels outside the computed area hold 0 in both maps
            // and so do not count as flat.
            at(flatMap, y, x) = e == 0 ? 1 : 0;
        }
    // Mean-edge map.
    for (int y = r0 + 2; y < r1 - 2; ++y)
        for (int x = c0 + 2; x < c1 - 2; ++x) {
            // The integer division makes M = 0 mean that the 25 edge values add up to at most 24,
            // so a few weak edge pixels do not end a flat area. Starting 2 further in keeps
            // uncomputed zeros out of the sum.
            int64_t s = 0;
            for (int a = -2; a <= 2; ++a)
                for (int b = -2; b <= 2; ++b) s += at(edgeMap, y + a, x + b);
            at(meanEdgeMap, y, x) = static_cast<uint16_t>(std::min<int64_t>(s / 25, 65535));
        }

    // Main pass.
    const int t = span / 2, n = span;
    // These bounds keep each window on computed cells of the mean-edge map. Span 5 on 100 rows
    // without a window gives r0 = 1, r1 = 99 and output rows 5 to 94.
    const int y0 = r0 + 2 + t, y1 = r1 - 2 - t, x0 = c0 + 2 + t, x1 = c1 - 2 - t;
    std::vector<uint8_t> flags(static_cast<size_t>(n) * n), sel, vorher;
    const bool regionMode = maskMode != 0 && maskMode != 2;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int m = at(meanEdgeMap, y, x);
            const bool flach = at(flatMap, y, x) == 1;
            if (!regionMode) {
                if (m == 0) {
                    // The centre itself has M = 0, so k is at least 1. Cells need no connection to
                    // the centre here.
                    int64_t s = 0, k = 0;
                    for (int a = -t; a <= t; ++a)
                        for (int b = -t; b <= t; ++b)
                            if (at(meanEdgeMap, y + a, x + b) == 0) {
                                s += I(y + a, x + b);
                                ++k;
                            }
                    out[static_cast<size_t>(y) * cols + x] = static_cast<uint16_t>(s / k);
                } else if (flach && (maskMode == 2 || x == x0)) {
                    // Near an edge only flat cells linked to the centre count, which keeps flat
                    // pixels on the far side of an unbroken edge out of the mean.
                    for (int a = 0; a < n; ++a)
                        for (int b = 0; b < n; ++b) flags[static_cast<size_t>(a * n + b)] = static_cast<uint8_t>(at(flatMap, y - t + a, x - t + b));
                    const int k = Verbunden(flags, sel);
                    int64_t s = 0;
                    for (int q = 0; q < n * n; ++q)
                        if (sel[static_cast<size_t>(q)]) s += I(y - t + q / n, x - t + q % n);
                    out[static_cast<size_t>(y) * cols + x] = static_cast<uint16_t>(s / k);
                }
                continue;
            }
            // Region mode: the selection, then its weighted mean.
            if (m == 0 && x != x0 && at(meanEdgeMap, y, x - 1) == 0 && !sel.empty()) {
                // The previous selection, shifted, grown into the new right column.
                vorher = sel;
                // The selection is updated, not rebuilt: columns move one to the left and keep
                // their marks, so a cell once linked only through the dropped column stays
                // selected. The new centre is marked already, as it was the right neighbour of the
                // old one.
                for (int a = 0; a < n; ++a) {
                    for (int b = 0; b + 1 < n; ++b) sel[static_cast<size_t>(a * n + b)] = vorher[static_cast<size_t>(a * n + b + 1)];
                    sel[static_cast<size_t>(a * n + n - 1)] = 0;
                }
                auto frei = [&](int a) { return at(meanEdgeMap, y - t + a, x + t) == 0; };
                // Free cells with a selected left neighbour seed the new column; the loop below
                // spreads them up and down within it until a pass changes nothing. Columns further
                // left gain no cells.
                for (int a = 0; a < n; ++a)
                    if (frei(a) && sel[static_cast<size_t>(a * n + n - 2)]) sel[static_cast<size_t>(a * n + n - 1)] = 1;
                for (bool geaendert = true; geaendert;) {
                    geaendert = false;
                    for (int a = 0; a < n; ++a) {
                        uint8_t& s = sel[static_cast<size_t>(a * n + n - 1)];
                        if (s || !frei(a)) continue;
                        if ((a > 0 && sel[static_cast<size_t>((a - 1) * n + n - 1)]) ||
                            (a + 1 < n && sel[static_cast<size_t>((a + 1) * n + n - 1)])) {
                            s = 1;
                            geaendert = true;
                        }
                    }
                }
            } else if (m == 0 || flach) {
                for (int a = 0; a < n; ++a)
                    for (int b = 0; b < n; ++b) {
                        const int yy = y - t + a, xx = x - t + b;
                        flags[static_cast<size_t>(a * n + b)] =
                            m == 0 ? at(meanEdgeMap, yy, xx) == 0 : at(flatMap, yy, xx) == 1;
                    }
                Verbunden(flags, sel);
            } else {
                // An edge pixel selects only itself, so the weighted mean gives back its own
                // value.
                sel.assign(static_cast<size_t>(n) * n, 0);
                sel[static_cast<size_t>(t * n + t)] = 1;
            }
            int64_t sw = 0, sv = 0;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    if (sel[static_cast<size_t>(a * n + b)]) {
                        const int64_t w = maskWeights[a * 7 + b];
                        sw += w;
                        sv += w * I(y - t + a, x - t + b);
                    }
            out[static_cast<size_t>(y) * cols + x] = sw > 0 ? static_cast<uint16_t>(sv / sw) : 0;
        }
}

template <class Q, class Z>
bool CNoisefilterPAVET::Gepolstert(int rows, int columns, int d, Q&& quelle, Z&& ziel) {
    const int pr = rows + 2 * d, pc = columns + 2 * d;
    std::vector<uint16_t> ein, aus;
    try {
        ein.resize(static_cast<size_t>(pr) * pc);
        aus.resize(static_cast<size_t>(pr) * pc);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // For spans from 3 on, Work() leaves a frame of span / 2 + 3 pixels unfiltered, which is the d
    // both callers pass. With no window set, the inner part is therefore filtered completely.
    for (int y = 0; y < pr; ++y)
        for (int x = 0; x < pc; ++x) ein[static_cast<size_t>(y) * pc + x] = quelle(y - d, x - d);
    CI2Matrix a, b;
    a.Init(pr, pc, ein.data());
    b.Init(pr, pc, aus.data());
    SetInputOutput(&a, &b);
    Work();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) ziel(y, x, aus[static_cast<size_t>(y + d) * pc + x + d]);
    // The buffers end with this function, so the views must not go on pointing at them.
    input = CI2Matrix();
    output = CI2Matrix();
    return true;
}

namespace {
bool Passend(const CBereich_Offset* region, const CI2Matrix* in, const CI2Matrix* out, int maxGrey) {
    if (maxGrey <= 0 || !region || !HatDaten(in) || !HatDaten(out)) return false;
    if (out->rows != region->Rows() || out->columns != region->Columns()) return false;
    return region->firstRow >= 0 && region->firstColumn >= 0 && region->lastRow < in->rows &&
           region->lastColumn < in->columns && region->Rows() > 0 && region->Columns() > 0;
}
}  // namespace

int CNoisefilterPAVET::Work(CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) {
    if (!Gueltig() || !Passend(region, in, out, maxGrey)) return 1;
    const int d = span / 2 + 3;
    // Coordinates are relative to the region and may be negative. Padding takes real pixels where
    // the plane goes on around the region; the index is held only beyond the plane.
    auto quelle = [&](int y, int x) {
        const int yy = RandGehalten(region->firstRow + y, in->rows);
        const int xx = RandGehalten(region->firstColumn + x, in->columns);
        return in->data[static_cast<size_t>(yy) * in->columns + xx];
    };
    auto ziel = [&](int y, int x, uint16_t v) { out->data[static_cast<size_t>(y) * out->columns + x] = v; };
    return Gepolstert(out->rows, out->columns, d, quelle, ziel) ? 0 : 1;
}

int CNoisefilterPAVET::WorkBM(CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) {
    if (!Gueltig() || !Passend(region, in, out, maxGrey)) return 1;
    const int d = span / 2 + 3;
    for (int phase = 0; phase < 4; ++phase) {
        const int zr = phase >> 1, sp = phase & 1;
        // Rounding up counts the samples of a phase: 5 rows give 3 at offset 0 and 2 at offset 1,
        // while a single row gives none at offset 1.
        const int rows = (region->Rows() - zr + 1) / 2, cols = (region->Columns() - sp + 1) / 2;
        if (rows <= 0 || cols <= 0) continue;
        const int zeile0 = region->firstRow + zr, spalte0 = region->firstColumn + sp;
        auto quelle = [&](int y, int x) {
            // The parity is that of the plane row, not of the region row, so an index held at the
            // border still meets the same colour.
            const int yy = GleicheParitaetGehalten(zeile0 + 2 * y, zeile0 & 1, in->rows);
            const int xx = GleicheParitaetGehalten(spalte0 + 2 * x, spalte0 & 1, in->columns);
            return in->data[static_cast<size_t>(yy) * in->columns + xx];
        };
        auto ziel = [&](int y, int x, uint16_t v) {
            out->data[static_cast<size_t>(zr + 2 * y) * out->columns + sp + 2 * x] = v;
        };
        if (!Gepolstert(rows, cols, d, quelle, ziel)) return 1;
    }
    return 0;
}
