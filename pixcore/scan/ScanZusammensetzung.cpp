// Placement, border mirroring and phase balance of a sensor-shift scan.
#include "core/BildFunktionen.h"
#include "core/Numerik.h"
#include "scan/ScanKernels.h"

#include <algorithm>
#include <cstdint>

namespace pixcore::scan {
namespace {

bool Hat(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }

// The index is not checked; the product is formed in size_t so that it does not overflow int on
// large planes.
uint16_t& At(CI2Matrix* m, int r, int c) { return m->data[static_cast<size_t>(r) * m->columns + c]; }
uint16_t At(const CI2Matrix* m, int r, int c) { return m->data[static_cast<size_t>(r) * m->columns + c]; }

// What a cell pixel does in a plane: assign or add.
enum Art { kSetzen, kAddieren };

// One target of a cell pixel: the raw pixel (a, b) of the cell, its offset
// from the cell's plane position, its plane.
struct Ziel {
    int a, b;       // row and column in the raw cell
    int dr, dc;     // offset from q
    CI2Matrix* plane;
    Art art;
};

// The fitting rule, then every whole cell whose targets all lie in their
// planes. `ziele` holds at most four targets.
template <class Pos>
void Platziere(const Pos* pos, const CI2Matrix* raw, const CI2Matrix* first, const Ziel* ziele, int n,
               CI2Matrix* counts, int saturation) {
    // Integer halves: a step of 3 gives an offset of 1, and a step of 1 gives 0, in which case the
    // fitting loops below remove nothing and the test per cell alone keeps the targets inside.
    const int hx = pos->sx / 2, hy = pos->sy / 2;
    // Columns and rows are given up in pairs to keep whole cells. With 100 raw columns, hx = 2 and
    // a plane 190 wide, C falls from 100 to 94, since 95 x 2 = 190 is the first product that fits;
    // 47 cells remain.
    int C = raw->columns, R = raw->rows;
    while (C > 0 && static_cast<int64_t>(C + 1) * hx > first->columns) C -= 2;
    while (R > 0 && static_cast<int64_t>(R + 1) * hy > first->rows) R -= 2;
    // Trimming can take an odd count below zero (1 - 2 = -1), hence the lower bound. The division
    // drops an unpaired last column or row.
    const int zellenX = std::max(C, 0) / 2, zellenY = std::max(R, 0) / 2;
    for (int i = 0; i < zellenY; ++i) {
        // Computed in 64 bits so that a large start or step cannot overflow before the range test.
        const int64_t qr = static_cast<int64_t>(pos->y0) + static_cast<int64_t>(i) * pos->sy;
        for (int j = 0; j < zellenX; ++j) {
            const int64_t qc = static_cast<int64_t>(pos->x0) + static_cast<int64_t>(j) * pos->sx;
            // All targets are tested before the first write, so a cell is either placed completely
            // or leaves no trace, in the counts as well.
            bool innen = true;
            for (int k = 0; k < n && innen; ++k) {
                const int64_t r = qr + ziele[k].dr, c = qc + ziele[k].dc;
                innen = r >= 0 && c >= 0 && r < ziele[k].plane->rows && c < ziele[k].plane->columns;
            }
            if (!innen) continue;
            for (int k = 0; k < n; ++k) {
                const Ziel& z = ziele[k];
                const uint16_t v = At(raw, 2 * i + z.a, 2 * j + z.b);
                uint16_t& d = At(z.plane, static_cast<int>(qr + z.dr), static_cast<int>(qc + z.dc));
                // Adding builds on what the plane already holds, so green planes filled this way
                // need a defined starting content before the first frame.
                d = z.art == kSetzen ? v : static_cast<uint16_t>(d + v);
            }
            // Counts are addressed by raw position, not plane position, so calls for several
            // frames add up per sensor pixel. A value equal to the threshold counts too.
            if (counts)
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b)
                        if (At(raw, 2 * i + a, 2 * j + b) >= saturation) ++At(counts, 2 * i + a, 2 * j + b);
        }
    }
}

// Places of red, row green, column green and blue in the cell of a phase.
struct Zelle {
    int rr, rc;  // red
    int gr, gc;  // row green (beside red in its row)
    int sr, sc;  // column green (below or above red)
    int br, bc;  // blue
};

Zelle ZelleDerPhase(int phase) {
    const int r = phase >> 1, c = phase & 1;
    return {r, c, r, 1 - c, 1 - r, c, 1 - r, 1 - c};
}

bool PhaseGueltig(int phase) { return phase >= 0 && phase <= 3; }

// The pixel's scan-offset target: (a hy, b hx), or (a hx, b hx) rotated.
Ziel Versatz(int a, int b, int hv, int hx, CI2Matrix* plane, Art art) { return {a, b, a * hv, b * hx, plane, art}; }

// Shared by the scan and the rotated form, which differ in the position type and the row offset.
// Both greens go into one plane, and both are added.
template <class Pos>
int Zellen3(int phase, const Pos* pos, const CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
            bool gedreht) {
    if (!pos || !Hat(raw) || !Hat(red) || !Hat(green) || !Hat(blue) || !PhaseGueltig(phase)) return -1;
    const Zelle z = ZelleDerPhase(phase);
    // With sx = 6 and sy = 4 a bottom pixel lies 2 rows down in the scan form and 3 rows down when
    // rotated.
    const int hx = pos->sx / 2, hv = gedreht ? hx : pos->sy / 2;
    const Ziel ziele[4] = {Versatz(z.rr, z.rc, hv, hx, red, kSetzen), Versatz(z.gr, z.gc, hv, hx, green, kAddieren),
                           Versatz(z.sr, z.sc, hv, hx, green, kAddieren), Versatz(z.br, z.bc, hv, hx, blue, kSetzen)};
    // The fit is measured against red alone; smaller green or blue planes are covered by the test
    // per cell.
    Platziere(pos, raw, red, ziele, 4, nullptr, 0);
    return 0;
}

// As Zellen3, but each green has its own plane. counts may be null, which turns the saturation
// count off.
int Zellen4(int phase, const RGBScanPosition* pos, const CI2Matrix* raw, CI2Matrix* red, CI2Matrix* rowGreen,
            CI2Matrix* columnGreen, CI2Matrix* blue, CI2Matrix* counts, int saturation) {
    if (!pos || !Hat(raw) || !Hat(red) || !Hat(rowGreen) || !Hat(columnGreen) || !Hat(blue) ||
        !PhaseGueltig(phase))
        return -1;
    const Zelle z = ZelleDerPhase(phase);
    const int hx = pos->sx / 2, hy = pos->sy / 2;
    const Ziel ziele[4] = {Versatz(z.rr, z.rc, hy, hx, red, kSetzen),
                           Versatz(z.gr, z.gc, hy, hx, rowGreen, kAddieren),
                           Versatz(z.sr, z.sc, hy, hx, columnGreen, kAddieren),
                           Versatz(z.br, z.bc, hy, hx, blue, kSetzen)};
    Platziere(pos, raw, red, ziele, 4, counts, saturation);
    return 0;
}

// Red at q, the chosen green and blue at +-hx in the direction in which
// they lie from red.
int RotRelativ(int phase, const RGBRotPosition* pos, const CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
               CI2Matrix* blue, bool zeilenGruen) {
    // Unlike in the other placements, the offsets can be negative here, and every target is
    // assigned, so earlier plane contents do not matter where a cell lands.
    if (!pos || !Hat(raw) || !Hat(red) || !Hat(green) || !Hat(blue) || !PhaseGueltig(phase)) return -1;
    const Zelle z = ZelleDerPhase(phase);
    const int hx = pos->sx / 2;
    // In phase 3 red is at (1, 1) and blue at (0, 0), so both offsets are -hx and blue lands up
    // and to the left of red. In phase 1 with x0 = 0 the first cell of each row would reach column
    // -hx and is skipped, its red included.
    const int sr = z.br > z.rr ? hx : -hx;  // towards the other row
    const int sc = z.bc > z.rc ? hx : -hx;  // towards the other column
    // Row green shares red's row and moves only sideways; column green moves only up or down.
    const Ziel gruen = zeilenGruen ? Ziel{z.gr, z.gc, 0, sc, green, kSetzen} : Ziel{z.sr, z.sc, sr, 0, green, kSetzen};
    const Ziel ziele[3] = {{z.rr, z.rc, 0, 0, red, kSetzen}, gruen, {z.br, z.bc, sr, sc, blue, kSetzen}};
    // Three targets: the raw pixel of the other green is never read.
    Platziere(pos, raw, red, ziele, 3, nullptr, 0);
    return 0;
}

}  // namespace

int AssembleScanCell3(int phase, const RGBScanPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                      CI2Matrix* green, CI2Matrix* blue) {
    return Zellen3(phase, pos, raw, red, green, blue, false);
}

int AssembleRotCell(int phase, const RGBRotPosition* pos, const CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) {
    return Zellen3(phase, pos, raw, red, green, blue, true);
}

int AssembleScanCell4(int phase, const RGBScanPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                      CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue) {
    return Zellen4(phase, pos, raw, red, rowGreen, columnGreen, blue, nullptr, 0);
}

int AssembleScanCell4Sat(int phase, const RGBScanPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                         CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue, int saturation,
                         CI2Matrix* counts) {
    // Counts are kept at raw positions: the plane must hold the raw frame.
    if (!Hat(counts) || !raw || counts->rows < raw->rows || counts->columns < raw->columns) return -1;
    // The remaining checks are made there; raw is tested for null above only because its size is
    // needed first.
    return Zellen4(phase, pos, raw, red, rowGreen, columnGreen, blue, counts, saturation);
}

int AssembleRotCellRowGreen(int phase, const RGBRotPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                            CI2Matrix* green, CI2Matrix* blue) {
    return RotRelativ(phase, pos, raw, red, green, blue, true);
}

int AssembleRotCellColumnGreen(int phase, const RGBRotPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                               CI2Matrix* green, CI2Matrix* blue) {
    return RotRelativ(phase, pos, raw, red, green, blue, false);
}

int MirrorPlaneBorders(int phase, const RGBScanPosition* pos, CI2Matrix* red, CI2Matrix* rowGreen,
                       CI2Matrix* columnGreen, CI2Matrix* blue) {
    if (!pos || !Hat(red) || !Hat(rowGreen) || !Hat(columnGreen) || !Hat(blue)) return -1;
    // The last columns and rows in the table derive from these. A plane 100 wide with sx = 4 gives
    // a = 96; in phase 0 red then keeps columns 0..95 and row green 1..96. Both are taken from
    // red's size and applied to the other planes too.
    const int a = red->columns - pos->sx, c = red->rows - pos->sy;
    // (first column, first row, last column, last row) per plane.
    struct R4 {
        int fc, fr, lc, lr;
    };
    // First index the phase, second the plane in the order red, row green, column green, blue. The
    // planes array below must keep that order.
    const R4 tabelle[4][4] = {
        {{0, 0, a - 1, c - 1}, {1, 0, a, c - 1}, {0, 1, a - 1, c}, {1, 1, a, c}},
        {{1, 0, a, c - 1}, {0, 0, a - 1, c - 1}, {1, 1, a, c}, {0, 1, a - 1, c}},
        {{0, 1, a - 1, c}, {1, 1, a, c}, {0, 0, a, c}, {1, 0, a, c - 1}},
        {{1, 1, a, c}, {0, 1, a - 1, c}, {1, 0, a, c - 1}, {0, 0, a - 1, c - 1}},
    };
    const R4* zeile = tabelle[PhaseGueltig(phase) ? phase : 0];
    CI2Matrix* planes[4] = {red, rowGreen, columnGreen, blue};
    for (int k = 0; k < 4; ++k) {
        CBereich b;
        b.Init(zeile[k].fc, zeile[k].fr, zeile[k].lc, zeile[k].lr);
        BVA_RandSpiegelung(&b, planes[k]);
    }
    return 0;
}

// A pixel position counts only if all four planes lie within low..high there, so the four means of
// a phase rest on the same positions and can be compared.
int ScanPhaseMeans(const RGBScanPosition* pos, const CBereich* region, const CI2Matrix* p1, const CI2Matrix* p2,
                   const CI2Matrix* p3, const CI2Matrix* p4, int low, int high, int count, double* m1, double* m2,
                   double* m3, double* m4) {
    if (!pos || !region || !Hat(p1) || !m1 || !m2 || !m3 || !m4) return -1;
    const CI2Matrix* p[4] = {p1, p2, p3, p4};
    for (const CI2Matrix* q : p)
        if (!Hat(q) || q->rows != p1->rows || q->columns != p1->columns) return -1;
    const int sx = pos->sx, sy = pos->sy;
    // The tables hold 40 phases; the outputs the caller's count.
    if (sx < 1 || sy < 1 || static_cast<int64_t>(sx) * sy > count || count > kScanPhasenMax) return -1;
    // Sums are kept in 64 bits, so the number of 16-bit samples in a large plane cannot overflow
    // them.
    int64_t summe[4][kScanPhasenMax] = {};
    int64_t anzahl[kScanPhasenMax] = {};
    // Clipping to 0 also keeps r and c non-negative, which the remainders below need to give valid
    // phase indices.
    const int r0 = std::max(region->firstRow, 0), r1 = std::min(region->lastRow, p1->rows - 1);
    const int c0 = std::max(region->firstColumn, 0), c1 = std::min(region->lastColumn, p1->columns - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            int v[4];
            bool drin = true;
            for (int k = 0; k < 4; ++k) {
                v[k] = At(p[k], r, c);
                drin = drin && v[k] >= low && v[k] <= high;
            }
            if (!drin) continue;
            // Taken from plane coordinates, not from the region's corner, so that it agrees with
            // the index in ApplyScanPhaseGains. With sx = 3 and sy = 2, pixel (5, 7) has phase 1 +
            // 1 x 3 = 4.
            const int phase = c % sx + (r % sy) * sx;
            ++anzahl[phase];
            for (int k = 0; k < 4; ++k) summe[k][phase] += v[k];
        }
    double* m[4] = {m1, m2, m3, m4};
    // Only sx x sy entries are written; further entries up to count stay as the caller left them.
    // A phase without samples gets 0, which ScanPhaseGains turns into gain 1.
    for (int ph = 0; ph < sx * sy; ++ph)
        for (int k = 0; k < 4; ++k)
            m[k][ph] = anzahl[ph] ? static_cast<double>(summe[k][ph]) / static_cast<double>(anzahl[ph]) : 0.0;
    return 0;
}

int ScanPhaseGains(int count, int offset, const double* const means[4], double* const gains[4]) {
    if (count < 0 || count > kScanPhasenMax) return -1;
    for (int k = 0; k < 4; ++k) {
        // max_element of an empty range returns its end, which must not be read.
        if (count == 0) continue;
        // Each plane is balanced against its own brightest phase, so the gains are never below 1.
        // Means of 500 and 420 with offset 100 give 1 and 400 / 320 = 1.25.
        const double groesster = *std::max_element(means[k], means[k] + count);
        for (int i = 0; i < count; ++i) {
            const double m = means[k][i];
            // An empty phase (mean 0) or one at the offset would give a
            // negative or infinite gain: it keeps its values.
            gains[k][i] = (m == 0.0 || m <= offset) ? 1.0 : (groesster - offset) / (m - offset);
        }
    }
    return 0;
}

int ApplyScanPhaseGains(const RGBScanPosition* pos, int offset, int maxGrey, int count,
                        const double* const gains[4], CI2Matrix* const planes[4]) {
    if (!pos || pos->sx < 1 || pos->sy < 1 || static_cast<int64_t>(pos->sx) * pos->sy > count ||
        count > kScanPhasenMax)
        return -1;
    for (int k = 0; k < 4; ++k) {
        CI2Matrix* p = planes[k];
        // A missing plane is passed over here, whereas ScanPhaseMeans refuses the whole call.
        if (!Hat(p)) continue;
        int64_t fix[kScanPhasenMax];
        // Fixed point with 13 fraction bits: 1.25 becomes 10240. All count entries are read, so
        // each gain table must be filled that far, even when sx x sy is smaller.
        for (int i = 0; i < count; ++i) fix[i] = TruncToInt64(gains[k][i] * 8192.0);
        for (int r = 0; r < p->rows; ++r) {
            uint16_t* zeile = p->data + static_cast<size_t>(r) * p->columns;
            const int basis = (r % pos->sy) * pos->sx;
            for (int c = 0; c < p->columns; ++c) {
                // Only the part above the offset is scaled: 420 with offset 100 and gain 1.25
                // becomes (320 x 10240 >> 13) + 100 = 500. A value below the offset moves further
                // down instead.
                const int64_t v = ((static_cast<int64_t>(zeile[c]) - offset) * fix[basis + c % pos->sx] >> 13) + offset;
                // Limited before the cast, since a scaled value can leave the 16-bit range. The
                // inner maximum keeps the upper bound from falling below the lower one when
                // maxGrey is negative.
                zeile[c] = static_cast<uint16_t>(Clamp<int64_t>(v, 0, std::max(maxGrey, 0)));
            }
        }
    }
    return 0;
}

int ScanBalanceKernel(const RGBScanPosition* pos, int low, int maxGrey, CI2Matrix* p1, CI2Matrix* p2,
                      CI2Matrix* p3, CI2Matrix* p4) {
    if (!pos || !Hat(p1)) return -1;
    const int64_t phasen = static_cast<int64_t>(pos->sx) * pos->sy;
    // The steps are tested singly as well, because two negative ones have a positive product. The
    // tables below hold no more than 40 phases.
    if (pos->sx < 1 || pos->sy < 1 || phasen > kScanPhasenMax) return -1;
    const int n = static_cast<int>(phasen);
    double mittel[4][kScanPhasenMax] = {};
    double gain[4][kScanPhasenMax] = {};
    CBereich ganz;
    ganz.Init(0, 0, p1->columns - 1, p1->rows - 1);
    // Doubling is done in 64 bits and then held to the int range, as 2 x low can exceed it.
    const int64_t unten = Clamp<int64_t>(2 * static_cast<int64_t>(low), INT32_MIN, INT32_MAX);
    // Avoids the overflow of subtracting 1 from the smallest int.
    const int oben = maxGrey > INT32_MIN ? maxGrey - 1 : maxGrey;
    const int rc = ScanPhaseMeans(pos, &ganz, p1, p2, p3, p4, static_cast<int>(unten), oben, n, mittel[0],
                                  mittel[1], mittel[2], mittel[3]);
    if (rc != 0) return rc;
    const double* const m[4] = {mittel[0], mittel[1], mittel[2], mittel[3]};
    double* const g[4] = {gain[0], gain[1], gain[2], gain[3]};
    // The result can be ignored: n is between 1 and 40 here, which the function accepts.
    ScanPhaseGains(n, low, m, g);
    CI2Matrix* const planes[4] = {p1, p2, p3, p4};
    const double* const gc[4] = {gain[0], gain[1], gain[2], gain[3]};
    // The first write to the planes happens here, so an error from the means leaves them
    // unchanged. If no pixel lay within the bounds, all gains are 1 and only the limit to
    // 0..maxGrey takes effect.
    return ApplyScanPhaseGains(pos, low, maxGrey, n, gc, planes);
}

}  // namespace pixcore::scan
