/*
 * Computes the red, green and blue planes of one D-series member from a mosaic, together with the
 * log labels and progress counts of the run. A caller fills M, sizes R, G and Bl, sets the
 * parameters and calls SetUp, then Run. Run picks the stages by Glied; the stages work through
 * Pass, which moves the shared working area and hands out 2 x 2 cells in input and output
 * coordinates. Data travels between stages in A, B and C, and in R and Bl, which carry greens,
 * shares or offset differences before they hold colours.
 */
#pragma once
// A slow, index-based formulation of the D-series runs: every plane is
// addressed by (row, column), every step written out as the algorithm reads,
// nothing taken from the library but the plane types. Whole output planes of
// a member are compared against it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace dref {

struct Ebene {
    int rows = 0, cols = 0;
    std::vector<uint16_t> d;
    Ebene() = default;
    Ebene(int r, int c, uint16_t v = 0) : rows(r), cols(c), d(static_cast<size_t>(r) * c, v) {}
    // at(): a reference that reads outside its plane is a fault of the
    // reference or of the area, and must show.
    uint16_t& operator()(int y, int x) {
        // Row and column are tested apart because at() alone sees the flat index: column -1 of row
        // 3 would quietly read the last sample of row 2.
        if (y < 0 || x < 0 || y >= rows || x >= cols) throw std::string("outside the plane");
        return d.at(static_cast<size_t>(y) * cols + x);
    }
};

// The order carries meaning: Ab compares the numeric values, so an enumerator inserted in the
// middle takes over the behaviour that begins before it, such as the FK4 kernels from D013 on.
enum class Glied { D001, D004, D008, D012, D013, D015, D016, D017, D018, D019, D030, D031, D032 };

inline bool Ab(Glied g, Glied von) { return static_cast<int>(g) >= static_cast<int>(von); }

// Reciprocal table entry: 1 / i in extended precision, rounded to float;
// entry 0 is 1. (Beyond the table the library divides directly, which is
// the same number.)
inline float Tab(long long i) {
    // Entry 0 as 1 keeps a quotient over a zero green finite.
    if (i == 0) return 1.0f;
    if (i < 0) i = -i;
    return static_cast<float>(1.0L / static_cast<long double>(i));
}

// Drops the fraction toward zero and holds values outside the int range at its ends, since a plain
// cast of such a float is undefined. As a float, 2147483647 is 2^31, so the first test already
// catches the smallest value that no longer fits.
inline int Trunc(float f) {
    if (f >= 2147483647.0f) return 2147483647;
    if (f <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(f);
}

inline long long Abs(long long v) { return v < 0 ? -v : v; }

// State of one run. The working area is kept twice, from (fr, fc) in the input and from (ofr, ofc)
// in the output, with one common size nr x nc. Both starts must move together, or the stages pair
// a measured sample with the wrong output pixel. A run uses the area up, so SetUp has to come
// before each Run.
struct Lauf {
    Glied glied;
    // Bounds for Clamp. The lower bound 1 keeps estimated greens above 0, so they can serve as
    // divisors later.
    int maxV = 0x3fff, minV = 1;
    // it counts the smoothing or difference rounds, off is added to the levels in AnteileO, k is
    // the number of green refinement passes, and T is the peak height up to which D013's smoothing
    // leaves a share alone.
    int it = 2, off = 1, k = 1, T = 100;
    int border[40];

    // M is the mosaic; R, G and Bl end as the result. A, B and C are scratch planes whose content
    // changes: A holds directional greens and later D013's mask, B and C hold shares and later
    // smoothing candidates, and B holds the adapted colours in between.
    Ebene M, R, G, Bl, A, B, C;
    Ebene* ein = nullptr;  // input of the stages: M, or an output plane
    int N = 0, W = 0;
    // Working area: start in input and in output coordinates, size.
    int fr = 0, fc = 0, ofr = 0, ofc = 0, nr = 0, nc = 0;
    // Column shift that waits for the next Pass. An odd total swaps the roles in a cell: its
    // corner then lies on a measured green instead of a red site.
    int pending = 0;
    int pass = -1;
    std::vector<std::string> labels;
    // What the monitor is told: -(pixels per step) at the start of each
    // pass, then the pixels of each report.
    std::vector<long long> zaehlung;
    bool proZeile = true;
    // Saved by the topology change.
    int sFr = 0, sFc = 0, sOfr = 0, sOfc = 0;

    explicit Lauf(Glied g) : glied(g) {
        // Two samples is the reach of Fit; with a smaller first frame it would read outside the
        // mosaic when the area fills it.
        for (int i = 0; i < 40; ++i) border[i] = 2;
        // D013 to D019 lose no more pixels from pass 7 on. For D013 that is the second half of the
        // first smoothing round. The other members go on losing 2 pixels per side in each pass.
        if (Ab(g, Glied::D013) && !Ab(g, Glied::D030))
            for (int i = 7; i < 40; ++i) border[i] = 0;
    }

    int Clamp(long long v) const { return static_cast<int>(v < minV ? minV : (v > maxV ? maxV : v)); }

    void Label(const std::string& s) {
        labels.push_back(s + " : " + std::to_string(R.rows) + " " + std::to_string(R.cols) + " 0 0 ");
    }

    // ---- set-up, literally by its steps
    bool SetUp(int r0, int c0, int r1, int c1, int p) {
        // Moves the start to the first site of the wanted parity at or after the corner: bit 0 of
        // p is the column parity, bit 1 the row parity. With c0 = 3 and p = 0 the base 2 lies
        // before the area, so sc becomes 4.
        int sc = c0 - (c0 % 2) + (p & 1);
        if (sc < c0) sc += 2;
        int sr = r0 - (r0 % 2) + ((p >> 1) & 1);
        if (sr < r0) sr += 2;
        // Height in whole cells. The loop takes off row pairs while the moved start pushes the end
        // past r1: r0 = 0, r1 = 9 and sr = 1 turn ten rows into eight, ending at row 8.
        int n = r1 - r0 + 1;
        n -= n % 2;
        while (sr + n > r1 + 1) n -= 2;
        int m = c1 - c0 + 1;
        m -= m % 2;
        while (sc + m > c1 + 1) m -= 2;
        int er = sr + n - 1, ec = sc + m - 1;
        while (sr < 0) sr += 2;
        while (sc < 0) sc += 2;
        // An end beyond the mosaic comes back in even steps, which keeps the cell grid: with 10
        // rows an end of 11 becomes 9 and an end of 12 becomes 8.
        if (er >= M.rows) {
            int d = er - M.rows;
            d -= d % 2;
            er = er - d - 2;
        }
        if (ec >= M.cols) {
            int d = ec - M.cols;
            d -= d % 2;
            ec = ec - d - 2;
        }
        fr = sr;
        fc = sc;
        nr = er - sr + 1;
        nc = ec - sc + 1;
        // The output planes have their origin at the requested corner, not at the mosaic's.
        ofr = sr - r0;
        ofc = sc - c0;
        N = M.cols;
        W = G.cols;
        ein = &M;
        pass = -1;
        pending = 0;
        // The work planes take their size from G, so G has to be sized before SetUp is called.
        A = Ebene(G.rows, G.cols);
        B = Ebene(G.rows, G.cols);
        C = Ebene(G.rows, G.cols);
        return true;
    }

    // ---- one pass: frame, then f(iy, ix, oy, ox) per cell (red site)
    template <class F>
    void Pass(F&& f) {
        // The counter advances even when the area has become too small, so border keeps its index
        // for the passes that follow.
        ++pass;
        const int w = pass < 40 ? border[pass] : 0;
        fc += pending;
        ofc += pending;
        pending = 0;
        fr += w;
        fc += w;
        ofr += w;
        ofc += w;
        // Frames add up over the passes: 90 rows with a frame of 2 leave 86 in the first pass and
        // 82 in the second.
        nr -= 2 * w;
        nc -= 2 * w;
        zaehlung.push_back(-10000);
        if (nr < 2 || nc < 2) return;
        for (int i = 0; i < nr / 2; ++i) {
            for (int j = 0; j < nc / 2; ++j) f(fr + 2 * i, fc + 2 * j, ofr + 2 * i, ofc + 2 * j);
            if (proZeile) zaehlung.push_back(nc);
        }
    }
    // D013's smoothing passes report once per pass.
    void ZaehleFlaeche() {
        if (nr > 0 && nc > 0) zaehlung.push_back(static_cast<long long>(nc) * nr / 2);
    }

    // Makes e the input, so input and output coordinates coincide, and shifts the next pass by one
    // column. The stages that estimated green at red and blue sites then re-estimate it at the
    // measured green sites, from the estimates around them.
    void TopoAuf(Ebene* e) {
        sFr = fr;
        sFc = fc;
        sOfr = ofr;
        sOfc = ofc;
        ein = e;
        fr = ofr;
        fc = ofc;
        pending += 1;
    }
    // Goes back to the mosaic. Frames and shifts taken since TopoAuf are read off the output start
    // and added to the saved input start. The argument has to make the total column shift even, or
    // the cells no longer begin on red.
    void TopoZurueck(int shift) {
        fr = sFr + (ofr - sOfr);
        fc = sFc + (ofc - sOfc);
        ein = &M;
        pending += shift;
    }

    // ---- kernels
    // Curvature fit at e(y, x) along (dy, dx); measure optional.
    int Fit(Ebene& e, int y, int x, int dy, int dx, int* mass) {
        // The offset 128 lifts the values off zero and damps the ratio in dark areas. Three pairs
        // are fitted: twice the centre against the sum of both greens, counted double, and the two
        // colour sums beside it against twice the green that lies between.
        const float c0 = e(y, x) + 128.0f, cm = e(y - 2 * dy, x - 2 * dx) + 128.0f;
        const float cp = e(y + 2 * dy, x + 2 * dx) + 128.0f;
        const float gm = e(y - dy, x - dx) + 128.0f, gp = e(y + dy, x + dx) + 128.0f;
        const float sxy = 2.0f * (2.0f * c0) * (gm + gp) + (cm + c0) * (2.0f * gm) + (c0 + cp) * (2.0f * gp);
        const float sxx = 2.0f * (2.0f * c0) * (2.0f * c0) + (cm + c0) * (cm + c0) + (c0 + cp) * (c0 + cp);
        const float syy = 2.0f * (gm + gp) * (gm + gp) + (2.0f * gm) * (2.0f * gm) + (2.0f * gp) * (2.0f * gp);
        const float mx = std::fabs(c0 - cm) > std::fabs(c0 - cp) ? std::fabs(c0 - cm) : std::fabs(c0 - cp);
        int est;
        const int mittel = ((e(y - dy, x - dx) + 128 + e(y + dy, x + dx) + 128) >> 1) - 128;
        // The slope is sxy / sxx where the greens differ more than the colours, else syy / sxy. On
        // a flat colour both are green over colour: red 3000 and green 5000 give 3128 x 5128 /
        // 3128 - 128 = 5000.
        if (mx < std::fabs(gp - gm))
            est = sxx == 0.0f ? mittel : Trunc(c0 * sxy / sxx) - 128;
        else
            est = sxy == 0.0f ? mittel : Trunc(c0 * syy / sxy) - 128;
        // The measure is taken before clamping, so an estimate far out of range makes its
        // direction count less in the mean that follows.
        if (mass) *mass = static_cast<int>(Abs(e(y, x) - est) + Abs(e(y + dy, x + dx) - e(y - dy, x - dx)));
        return Clamp(est);
    }

    // Second result of FK3, overwritten by each call; it must be read before the next one, as
    // FK3m2 does for m1.
    int letztesMass = 0;
    // Measures are int32 fields; one from an estimate far beyond the range
    // (16-bit data) is held at 2^30 - 1, as the library holds it.
    static int Kappe(long long m) { return static_cast<int>(m > 0x3fffffff ? 0x3fffffff : m); }
    // FarbKorrelation3: v green plane at (vy, vx), u colour plane at
    // (uy, ux), diagonal (dy, dx) (+ side is v[s]).
    int FK3(Ebene& v, int vy, int vx, Ebene& u, int uy, int ux, int dy, int dx) {
        if (glied == Glied::D001) return FK3f(v, vy, vx, u, uy, ux, dy, dx);
        if (glied == Glied::D004) return FK3i(v, vy, vx, u, uy, ux, dy, dx);
        return FK3q(v, vy, vx, u, uy, ux, dy, dx);
    }
    // D001's form in floating point. Outside the two greens, the relative offsets of colour to
    // green are weighted by the distance of g0 to the opposite green and applied to g0. Between
    // them the colour is interpolated linearly: greens 100 and 200 with colours 80 and 120 give
    // 100 at g0 = 150.
    int FK3f(Ebene& v, int vy, int vx, Ebene& u, int uy, int ux, int dy, int dx) {
        const int G0 = v(vy, vx), GP = v(vy + dy, vx + dx), GM = v(vy - dy, vx - dx);
        const float g0 = G0, gp = GP, gm = GM, yp = u(uy + dy, ux + dx), ym = u(uy - dy, ux - dx);
        float dP = 0, dM = 0;
        if (GP > 0) dP = (yp - gp) / gp;
        if (GM > 0) dM = (ym - gm) / gm;
        const int lo = GP < GM ? GP : GM, hi = GP < GM ? GM : GP;
        float f;
        auto gleich = [&]() { return GM > 0 ? g0 + g0 * (dP + dM) / 2.0f : (yp + ym) / 2.0f; };
        if (G0 < lo || G0 > hi) {
            if (GP == GM) {
                f = gleich();
            } else if (GP > 0 && GM > 0) {
                const float a = std::fabs(g0 - gm), b = std::fabs(g0 - gp);
                f = a + b != 0.0f ? g0 + g0 * (dP * a + dM * b) / (a + b) : g0 + g0 * (dP + dM) / 2.0f;
            } else if (GM > 0) {
                f = g0 + g0 * dM;
            } else if (GP > 0) {
                f = g0 + g0 * dP;
            } else {
                f = 0.0f;
            }
        } else {
            f = GP == GM ? gleich() : ym + (g0 - gm) / (gp - gm) * (yp - ym);
        }
        letztesMass = Kappe(static_cast<long long>(Kappe(Trunc(std::fabs(yp + ym - 2.0f * f)))) +
                            Kappe(Trunc(std::fabs(yp - ym))));
        return Clamp(Trunc(f));
    }
    // D004's form, where each integer division truncates at once. For g0 = 100, greens 110 (minus)
    // and 140 (plus) and colours 121 and 112: em = 10, ep = -20, weights a = 10 and b = 40, so f =
    // 100 + (10 x -20 + 40 x 10) / 50 = 104.
    int FK3i(Ebene& v, int vy, int vx, Ebene& u, int uy, int ux, int dy, int dx) {
        const long long g0 = v(vy, vx), gp = v(vy + dy, vx + dx), gm = v(vy - dy, vx - dx);
        const long long yp = u(uy + dy, ux + dx), ym = u(uy - dy, ux - dx);
        const long long em = gm > 0 ? g0 * (ym - gm) / gm : 0, ep = gp > 0 ? g0 * (yp - gp) / gp : 0;
        auto zwei = [&]() {
            const long long a = Abs(g0 - gm), b = Abs(g0 - gp);
            return a + b == 0 ? g0 + (ep + em) / 2 : g0 + (a * ep + b * em) / (a + b);
        };
        long long f;
        if (g0 < gm && g0 < gp)
            f = gm == gp ? g0 + em : zwei();
        else if (g0 > gm && g0 > gp)
            f = gm != gp ? ((gm > 0 && gp > 0) ? zwei() : g0 + (gm > 0 ? em : ep))
                         : (gm > 0 ? g0 + em : (yp + ym) / 2);
        else
            f = gp != gm ? ym + (yp - ym) * (g0 - gm) / (gp - gm) : (gm > 0 ? g0 + (em + ep) / 2 : (yp + ym) / 2);
        letztesMass = Kappe(Abs(yp + ym - 2 * f) + Abs(yp - ym));
        return Clamp(f);
    }
    // Works with quotients of colour over green instead of relative offsets. The order of the
    // float products belongs to the result, because the truncation after them can turn a changed
    // last bit into a changed level.
    int FK3q(Ebene& v, int vy, int vx, Ebene& u, int uy, int ux, int dy, int dx) {
        const long long g0 = v(vy, vx), gp = v(vy + dy, vx + dx), gm = v(vy - dy, vx - dx);
        const long long yp = u(uy + dy, ux + dx), ym = u(uy - dy, ux - dx);
        // A quotient over a zero green is formed but not used: the branch below both greens needs
        // greens larger than g0, and the one above falls back to the colour mean.
        const float qm = static_cast<float>(ym) * Tab(gm), qp = static_cast<float>(yp) * Tab(gp);
        long long f;
        if (g0 < gm && g0 < gp)
            f = Trunc((qm * static_cast<float>(gp - g0) + qp * static_cast<float>(gm - g0)) * static_cast<float>(g0) *
                      Tab(gp + gm - 2 * g0));
        else if (g0 > gm && g0 > gp)
            f = (gm > 0 && gp > 0) ? Trunc(static_cast<float>(g0) *
                                           (qm * static_cast<float>(g0 - gp) + qp * static_cast<float>(g0 - gm)) *
                                           Tab(2 * g0 - gp - gm))
                                   : (yp + ym) / 2;
        else
            f = gp == gm ? (yp + ym) / 2 : ym + (yp - ym) * (g0 - gm) / (gp - gm);
        letztesMass = Kappe(Abs(yp + ym - 2 * f) + Abs(yp - ym));
        return Clamp(f);
    }
    // Each estimate is weighted by the other's measure, so the steadier direction leads: estimates
    // 100 and 200 with measures 30 and 10 give (200 x 30 + 100 x 10) / 40 = 175. Two zero measures
    // give the plain mean.
    int Mittel(long long e1, long long m1, long long e2, long long m2) {
        if (m1 + m2 > 0) return Trunc(static_cast<float>(e2 * m1 + e1 * m2) * Tab(m1 + m2));
        return static_cast<int>((e1 + e2) / 2);
    }
    // FarbKorrelation3m2 (and Neu): anti-diagonal first (v[W-1] is one row
    // down, one column left), then the main diagonal.
    int FK3m2(Ebene& v, int vy, int vx, Ebene& u, int uy, int ux) {
        const int e1 = FK3(v, vy, vx, u, uy, ux, 1, -1);
        const int m1 = letztesMass;
        const int e2 = FK3(v, vy, vx, u, uy, ux, 1, 1);
        const int m2 = letztesMass;
        return Mittel(e1, m1, e2, m2);
    }
    // FarbKorrelation4 for one green geometry and one colour pair.
    void FK4(long long g0, long long gp, long long gm, long long yp, long long ym, int* f, int* m) {
        const float qm = static_cast<float>(ym) * Tab(gm), qp = static_cast<float>(yp) * Tab(gp);
        long long e;
        if (g0 < gm && g0 < gp)
            e = Trunc((qm * static_cast<float>(gp - g0) + qp * static_cast<float>(gm - g0)) * static_cast<float>(g0) *
                      Tab(gm + gp - 2 * g0));
        else if (g0 > gp && g0 >= gm)
            e = Trunc(static_cast<float>(g0) * (qm * static_cast<float>(g0 - gp) + qp * static_cast<float>(g0 - gm)) *
                      Tab(2 * g0 - gm - gp));
        else
            e = gp == gm ? (yp + ym) / 2 : ym + (g0 - gm) * (yp - ym) / (gp - gm);
        *f = Clamp(e);
        *m = Kappe(Abs(yp + ym - 2 * *f) + Abs(yp - ym));
    }
    int Komb(int e1, int m1, int e2, int m2) {
        if (static_cast<long long>(m1) + m2 < 1) return static_cast<int>((static_cast<long long>(e1) + e2) / 2);
        return Trunc(static_cast<float>(static_cast<long long>(e2) * m1 + static_cast<long long>(e1) * m2) *
                     Tab(static_cast<long long>(m1) + m2));
    }

    // Red and blue as parts of r + g + b, with 32767 for the whole; grey 1000 gives 32767 x 1000 /
    // 3000 = 10922. Shares thus stay below 0x8000, which FG2 uses as a flag. Green is the first
    // argument here, but red is the first in AnteileO.
    void Anteile(long long g, long long r, long long b, uint16_t& rs, uint16_t& bs) {
        const long long s = g + r + b;
        rs = static_cast<uint16_t>(s < 1 ? 0 : 32767 * r / s);
        bs = static_cast<uint16_t>(s < 1 ? 0 : 32767 * b / s);
    }
    // off pulls very dark pixels toward grey: levels 0, 0 and 3 with off = 1 give red a sixth and
    // blue four sixths, instead of nothing and the whole.
    void AnteileO(long long r, long long g, long long b, int& rs, int& bs) {
        const long long s = (r + off) + (g + off) + (b + off);
        rs = s < 1 ? 0 : static_cast<int>(32767 * (r + off) / s);
        bs = s < 1 ? 0 : static_cast<int>(32767 * (b + off) / s);
    }

    int KM(Ebene& v, int y, int x, int dy, int dx) {
        return static_cast<int>(Abs(v(y + dy, x + dx) - v(y - dy, x - dx)) +
                                Abs(v(y - dy, x - dx) + v(y + dy, x + dx) - 2 * v(y, x)));
    }

    // Rescales the measured colour by what refinement did to the greens beside it, leaning on the
    // side whose green is closer to the centre's. Measured greens of 1000 refined to 1100 turn a
    // colour of 2000 into about 2200.
    int FarbAnpassung(int cy, int cx, int gy, int gx, int dy, int dx) {
        const float qm = static_cast<float>(G(gy - dy, gx - dx)) * Tab(M(cy - dy, cx - dx));
        const float qp = static_cast<float>(G(gy + dy, gx + dx)) * Tab(M(cy + dy, cx + dx));
        const long long dm = Abs(G(gy, gx) - G(gy - dy, gx - dx)), dp = Abs(G(gy, gx) - G(gy + dy, gx + dx));
        const float q = dm + dp > 0 ? (static_cast<float>(dm) * qp + static_cast<float>(dp) * qm) * Tab(dm + dp)
                                    : (qp + qm) * 0.5f;
        return Clamp(Trunc(static_cast<float>(M(cy, cx)) * q));
    }

    // Height by which the centre stands outside the span of its two neighbours, 0 inside it:
    // between 100 and 120, a centre of 150 gives 30 and one of 90 gives 10.
    int Pik(Ebene& v, int y, int x, int dy, int dx) {
        const int a = v(y - dy, x - dx), b = v(y + dy, x + dx), c = v(y, x);
        const int lo = a < b ? a : b, hi = a < b ? b : a;
        return c < lo ? lo - c : (c > hi ? c - hi : 0);
    }
    // FarbtonGlaettung with a step (dy, dx).
    int FG3(Ebene& h, int y, int x, int dy, int dx) {
        // Each share is multiplied by the green distance of the opposite side, so the neighbour
        // with the closer green weighs more.
        const long long dp = Abs(G(y, x) - G(y + dy, x + dx)), dm = Abs(G(y, x) - G(y - dy, x - dx));
        if (dp + dm == 0) return (h(y + dy, x + dx) + h(y - dy, x - dx)) >> 1;
        return static_cast<int>((h(y - dy, x - dx) * dp + h(y + dy, x + dx) * dm) / (dp + dm));
    }
    // Candidate; thr < 0: D001's form (peak at least 1), else D013's.
    int FG2(Ebene& h, int y, int x, long long thr, Ebene* maske, int my, int mx) {
        // a is the peak along the anti-diagonal, b along the main diagonal. The result packs value
        // and direction into 16 bits: 0 is no candidate, an added 0x8000 means the main diagonal,
        // anything else the anti-diagonal.
        const long long a = Pik(h, y, x, 1, -1), b = Pik(h, y, x, 1, 1);
        const long long t = thr < 0 ? 0 : thr;
        if (a <= t && b <= t) {
            if (maske) (*maske)(my, mx) = 0;
            return 0;
        }
        if (a <= t) return FG3(h, y, x, 1, 1) + 0x8000;
        if (b <= t) return FG3(h, y, x, 1, -1);
        // With peaks on both diagonals each mean is weighted by its own peak, and the flag names
        // the larger. For a = 30, b = 10, main mean 9000 and anti-diagonal mean 10000 this is (10
        // x 9000 + 30 x 10000) / 40 = 9750 without flag. A tie goes to the anti-diagonal.
        const long long c = (b * FG3(h, y, x, 1, 1) + a * FG3(h, y, x, 1, -1)) / (a + b);
        return static_cast<int>(a < b ? c + 0x8000 : c);
    }
    int ersetzt = 0;
    void FG1(Ebene& k, Ebene& h, int y, int x) {
        int v = k(y, x);
        if (v == 0) return;
        int dy = 1, dx = -1;
        if (v >= 0x8000) {
            v -= 0x8000;
            dx = 1;
        }
        // A candidate beside it on the same diagonal means the mean was built from a share that is
        // itself in doubt, so a quarter of the old value stays. An isolated peak is replaced
        // outright.
        if (k(y - dy, x - dx) + k(y + dy, x + dx) > 0)
            h(y, x) = static_cast<uint16_t>((h(y, x) + 3 * v) / 4);
        else
            h(y, x) = static_cast<uint16_t>(v);
    }

    // D001's share interpolation at a green site.
    void FTI1(Ebene& h, int y, int x) {
        // Shares are blended toward the direction in which green changes less. The direct
        // neighbours of a green site are red and blue sites, which this pass does not write, so
        // working in place is possible.
        const long long g0 = G(y, x);
        const long long wo = Abs(g0 - G(y + 1, x)), wu = Abs(g0 - G(y - 1, x));
        const long long V = wo + wu > 0 ? (h(y - 1, x) * wo + h(y + 1, x) * wu) / (wo + wu) : (h(y - 1, x) + h(y + 1, x)) / 2;
        const long long wl = Abs(g0 - G(y, x + 1)), wr = Abs(g0 - G(y, x - 1));
        const long long H = wl + wr > 0 ? (h(y, x - 1) * wl + h(y, x + 1) * wr) / (wl + wr) : (h(y, x - 1) + h(y, x + 1)) / 2;
        const long long aH = Abs(G(y, x - 1) + G(y, x + 1) - 2 * g0) + Abs(G(y, x + 1) - G(y, x - 1));
        const long long aV = Abs(G(y - 1, x) + G(y + 1, x) - 2 * g0) + Abs(G(y - 1, x) - G(y + 1, x));
        h(y, x) = static_cast<uint16_t>(aH + aV > 0 ? (V * aH + H * aV) / (aH + aV) : (V + H) / 2);
    }
    // D008's float form, for one share plane.
    void FTIf(Ebene& h, int y, int x) {
        // Judges the directions by the shares themselves, not by the greens as FTI1 does, and
        // looks 3 samples out with a quarter weight. Distances 1 and 3 both land on the other
        // colour of the chequerboard, so the in-place write does not feed back within a pass.
        const float g0 = G(y, x);
        const float dU = std::fabs(g0 - G(y - 1, x)), dD = std::fabs(g0 - G(y + 1, x));
        const float dL = std::fabs(g0 - G(y, x - 1)), dR = std::fabs(g0 - G(y, x + 1));
        const float hu = h(y - 1, x), hd = h(y + 1, x), hl = h(y, x - 1), hr = h(y, x + 1);
        const float V = dU + dD != 0.0f ? (dU * hd + dD * hu) / (dU + dD) : (hd + hu) / 2.0f;
        const float H = dL + dR != 0.0f ? (dR * hl + dL * hr) / (dL + dR) : (hl + hr) / 2.0f;
        const float aV = std::fabs(hu + hd - 2.0f * V) + std::fabs(hu - hd) +
                         (std::fabs(static_cast<float>(h(y - 3, x)) - hu) + std::fabs(hd - static_cast<float>(h(y + 3, x)))) * 0.25f;
        const float aH = std::fabs(hl + hr - 2.0f * H) + std::fabs(hr - hl) +
                         (std::fabs(static_cast<float>(h(y, x + 3)) - hr) + std::fabs(hl - static_cast<float>(h(y, x - 3)))) * 0.25f;
        h(y, x) = static_cast<uint16_t>(aV + aH != 0.0f ? Trunc((H * aV + V * aH) / (aV + aH)) : Trunc((V + H) * 0.5f));
    }
    // D013's integer form, for one share plane.
    void FTIi(Ebene& h, int y, int x) {
        // The steps of FTIf, but V and H are truncated to whole numbers before the measures are
        // formed, so the two forms can differ in the last levels.
        const long long g0 = G(y, x);
        const long long dU = Abs(g0 - G(y - 1, x)), dD = Abs(g0 - G(y + 1, x));
        const long long dL = Abs(g0 - G(y, x - 1)), dR = Abs(g0 - G(y, x + 1));
        const long long hu = h(y - 1, x), hd = h(y + 1, x), hl = h(y, x - 1), hr = h(y, x + 1);
        const long long V = dU + dD != 0 ? (dU * hd + dD * hu) / (dU + dD) : (hd + hu) >> 1;
        const long long H = dL + dR != 0 ? (dR * hl + dL * hr) / (dL + dR) : (hl + hr) >> 1;
        const long long aV = Abs(hu + hd - 2 * V) + Abs(hu - hd) + (Abs(h(y - 3, x) - hu) + Abs(hd - h(y + 3, x))) / 4;
        const long long aH = Abs(hl + hr - 2 * H) + Abs(hr - hl) + (Abs(h(y, x + 3) - hr) + Abs(hl - h(y, x - 3))) / 4;
        h(y, x) = static_cast<uint16_t>(aV + aH != 0 ? (H * aV + V * aH) / (aV + aH) : (V + H) / 2);
    }

    void FarbBerechnung(int y, int x) {
        const unsigned long long r = R(y, x), b = Bl(y, x), g = G(y, x);
        const unsigned long long t = r + b;
        // The sum of the three levels follows from green and its share 32767 - t. Grey 1000 with
        // both shares 10922 gives S = 32767 x 1000 / 10923 = 2999 and then 2999 x 10922 / 32767 =
        // 999. If no green share is left, S falls back to three times the green.
        unsigned long long S = t < 32767 ? 32767 * g / (32767 - t) : 3 * g;
        // The largest sum possible with this green and both colours at the maximum; it holds S
        // when the green share is close to 0.
        const unsigned long long lim = g + 2ull * static_cast<unsigned>(maxV);
        if (S > lim) S = lim;
        R(y, x) = static_cast<uint16_t>(Clamp(S == 0 ? 0 : static_cast<long long>(S * r / 32767)));
        Bl(y, x) = static_cast<uint16_t>(Clamp(S == 0 ? 0 : static_cast<long long>(S * b / 32767)));
    }

    // ---- stages
    void S1(const char* label) {
        // Each red or blue site yields two greens: the horizontal estimate goes to its own place
        // in A, the vertical one to the green place on its right. Later stages call this pair slot
        // 0 and slot 1.
        Pass([&](int iy, int ix, int oy, int ox) {
            Ebene& e = *ein;
            A(oy + 1, ox + 1) = static_cast<uint16_t>(Fit(e, iy + 1, ix + 1, 0, 1, nullptr));
            A(oy + 1, ox + 2) = static_cast<uint16_t>(Fit(e, iy + 1, ix + 1, 1, 0, nullptr));
            A(oy, ox) = static_cast<uint16_t>(Fit(e, iy, ix, 0, 1, nullptr));
            A(oy, ox + 1) = static_cast<uint16_t>(Fit(e, iy, ix, 1, 0, nullptr));
        });
        Label(label);
    }
    void S2() {
        const bool d13 = Ab(glied, Glied::D013);
        Pass([&](int iy, int ix, int oy, int ox) {
            Ebene& e = *ein;
            // red site, then blue site
            for (int site = 0; site < 2; ++site) {
                // est is the colour missing at the site, once per slot. Moving the neighbour
                // columns by s pairs horizontal estimates with horizontal ones and vertical with
                // vertical ones.
                const int y = oy + site, x = ox + site, my = iy + site, mx = ix + site;
                int est[2];
                if (d13) {
                    int e1[2], m1[2], e2[2], m2[2];
                    for (int s = 0; s < 2; ++s) {
                        FK4(A(y, x + s), A(y + 1, x + s - 1), A(y - 1, x + s + 1), e(my + 1, mx - 1), e(my - 1, mx + 1), &e1[s], &m1[s]);
                        FK4(A(y, x + s), A(y + 1, x + s + 1), A(y - 1, x + s - 1), e(my + 1, mx + 1), e(my - 1, mx - 1), &e2[s], &m2[s]);
                        est[s] = Komb(e1[s], m1[s], e2[s], m2[s]);
                    }
                } else {
                    for (int s = 0; s < 2; ++s) est[s] = FK3m2(A, y, x + s, e, my, mx);
                }
                for (int s = 0; s < 2; ++s) {
                    if (site == 0)
                        Anteile(A(y, x + s), e(my, mx), est[s], B(y, x + s), C(y, x + s));
                    else
                        Anteile(A(y, x + s), est[s], e(my, mx), B(y, x + s), C(y, x + s));
                }
            }
        });
        Label("FarbtonAufRotBerechnung... KntAnz 0 ExtAnz 0");
    }
    void S3(const char* label, bool kopiere, Ebene& ziel) {
        Pass([&](int iy, int ix, int oy, int ox) {
            // The first green round has to bring the measured greens into its target. The second
            // round writes into the plane it reads, where they already are.
            if (kopiere) {
                ziel(oy, ox + 1) = (*ein)(iy, ix + 1);
                ziel(oy + 1, ox) = (*ein)(iy + 1, ix);
            }
            for (int site = 0; site < 2; ++site) {
                const int y = oy + site, x = ox + site;
                // a is the horizontal unrest of both share planes, b the vertical one from slot 1.
                // Each green is weighted with the other's figure, so the direction with steadier
                // shares leads.
                const long long a = KM(B, y, x, 0, 2) + KM(C, y, x, 0, 2);
                const long long b = KM(B, y, x + 1, 2, 0) + KM(C, y, x + 1, 2, 0);
                const long long h = A(y, x), v = A(y, x + 1);
                ziel(y, x) = static_cast<uint16_t>(Clamp(a + b > 0 ? Trunc(static_cast<float>(h * b + v * a) * Tab(a + b)) : (h + v) / 2));
            }
        });
        Label(label);
    }
    int Verf(Ebene& q, int y, int x) {
        int mW, mS;
        const long long eW = Fit(q, y, x, 0, 1, &mW);
        const long long eS = Fit(q, y, x, 1, 0, &mS);
        if (static_cast<long long>(mW) + mS > 0) return Clamp(Trunc(static_cast<float>(eS * mW + eW * mS) * Tab(static_cast<long long>(mW) + mS)));
        return Clamp((eW + eS) / 2);
    }
    void Verfeinerung(Ebene& q, Ebene& z) {
        // q and z must be different planes: Fit reads sites two samples away that this pass
        // computes too, and in place it would mix refined with unrefined greens.
        Pass([&](int, int, int oy, int ox) {
            z(oy, ox + 1) = q(oy, ox + 1);
            z(oy + 1, ox) = q(oy + 1, ox);
            z(oy + 1, ox + 1) = static_cast<uint16_t>(Verf(q, oy + 1, ox + 1));
            z(oy, ox) = static_cast<uint16_t>(Verf(q, oy, ox));
        });
        Label("GruenAufBlauInterpolation1...");
    }
    void S7() {
        // Needs the mosaic coordinates restored by TopoZurueck, because M and G are compared at
        // the same spot. B takes the adapted colours in the slot layout of S1.
        Pass([&](int iy, int ix, int oy, int ox) {
            B(oy, ox) = static_cast<uint16_t>(FarbAnpassung(iy, ix, oy, ox, 0, 1));
            B(oy, ox + 1) = static_cast<uint16_t>(FarbAnpassung(iy, ix, oy, ox, 1, 0));
            B(oy + 1, ox + 1) = static_cast<uint16_t>(FarbAnpassung(iy + 1, ix + 1, oy + 1, ox + 1, 0, 1));
            B(oy + 1, ox + 2) = static_cast<uint16_t>(FarbAnpassung(iy + 1, ix + 1, oy + 1, ox + 1, 1, 0));
        });
        Label("RotWertAnpassungAnGruenRichtung...");
    }
    void S8() {
        const bool d13 = Ab(glied, Glied::D013);
        Pass([&](int, int, int oy, int ox) {
            for (int site = 0; site < 2; ++site) {
                const int y = oy + site, x = ox + site;
                int est[2];
                for (int s = 0; s < 2; ++s) {
                    if (d13) {
                        int e1, m1, e2, m2;
                        FK4(G(y, x), G(y + 1, x - 1), G(y - 1, x + 1), B(y + 1, x + s - 1), B(y - 1, x + s + 1), &e1, &m1);
                        FK4(G(y, x), G(y + 1, x + 1), G(y - 1, x - 1), B(y + 1, x + s + 1), B(y - 1, x + s - 1), &e2, &m2);
                        est[s] = Komb(e1, m1, e2, m2);
                    } else {
                        // FarbKorrelation3m2Neu(G at the site, B at the slot):
                        // the slot's diagonal neighbours are B of the same slot.
                        const int e1 = FK3d(y, x, s, 1, -1);
                        const int m1 = letztesMass;
                        const int e2 = FK3d(y, x, s, 1, 1);
                        est[s] = Mittel(e1, m1, e2, letztesMass);
                    }
                }
                int rs[2], bs[2];
                for (int s = 0; s < 2; ++s) {
                    if (site == 0)
                        AnteileO(B(y, x + s), G(y, x), est[s], rs[s], bs[s]);
                    else
                        AnteileO(est[s], G(y, x), B(y, x + s), rs[s], bs[s]);
                }
                // The slot whose red and blue shares lie closer together weighs more. Slot 0 with
                // 11000 and 10000 and slot 1 with 12000 and 9000 give dH = 1000 and dV = 3000, so
                // red becomes (11000 x 3000 + 12000 x 1000) / 4000 = 11250.
                const long long dH = Abs(rs[0] - bs[0]), dV = Abs(rs[1] - bs[1]);
                if (dH + dV == 0) {
                    R(y, x) = static_cast<uint16_t>(rs[0]);
                    Bl(y, x) = static_cast<uint16_t>(bs[0]);
                } else {
                    R(y, x) = static_cast<uint16_t>((rs[0] * dV + rs[1] * dH) / (dH + dV));
                    Bl(y, x) = static_cast<uint16_t>((bs[0] * dV + bs[1] * dH) / (dH + dV));
                }
            }
        });
        Label("FarbtonAufRotBerechnung... KntAnz 0 ExtAnz 0");
    }
    // FarbKorrelation3 with v = G at (y, x) and u = B at the slot (y, x + s):
    // u[k] is B k samples from the slot.
    int FK3d(int y, int x, int s, int dy, int dx) {
        // Shift B one column for the vertical slot so that the same (y, x)
        // addresses both planes.
        if (s == 0) return FK3(G, y, x, B, y, x, dy, dx);
        return FK3(G, y, x, B, y, x + 1, dy, dx);
    }
    void S9D001() {
        // Candidates are collected from unchanged shares first and applied in a second pass; in a
        // single pass FG2 would see neighbours that are already smoothed.
        Pass([&](int, int, int oy, int ox) {
            for (int site = 0; site < 2; ++site) {
                const int y = oy + site, x = ox + site;
                B(y, x) = static_cast<uint16_t>(FG2(R, y, x, -1, nullptr, 0, 0));
                C(y, x) = static_cast<uint16_t>(FG2(Bl, y, x, -1, nullptr, 0, 0));
            }
        });
        Label("FarbtonGlaettung...");
        ersetzt = 0;
        Pass([&](int, int, int oy, int ox) {
            for (int site = 0; site < 2; ++site) {
                const int y = oy + site, x = ox + site;
                if (B(y, x)) ++ersetzt;
                FG1(B, R, y, x);
                if (C(y, x)) ++ersetzt;
                FG1(C, Bl, y, x);
            }
        });
        Label("FarbtonGlaettung1... Anz " + std::to_string(ersetzt) + " ");
    }
    void S9D013() {
        // A becomes the mask, with one word per site and share: red at the site, blue one column
        // to the right. Nonzero means still to be examined, so the first round looks at the whole
        // area.
        if (it > 0) std::fill(A.d.begin(), A.d.end(), static_cast<uint16_t>(0x0101));
        proZeile = false;
        for (int i = 0; i < it; ++i) {
            // (mask offset, candidate plane, share plane, site offset)
            Pass([&](int, int, int oy, int ox) {
                struct P { int my, mx; Ebene* k; Ebene* h; int y, x; };
                P p[4] = {{oy, ox, &B, &R, oy, ox}, {oy + 1, ox + 1, &B, &R, oy + 1, ox + 1},
                          {oy, ox + 1, &C, &Bl, oy, ox}, {oy + 1, ox + 2, &C, &Bl, oy + 1, ox + 1}};
                for (P& q : p)
                    if (A(q.my, q.mx) != 0)
                        (*q.k)(q.y, q.x) = static_cast<uint16_t>(FG2(*q.h, q.y, q.x, T, &A, q.my, q.mx));
            });
            ZaehleFlaeche();
            Label("FarbtonGlaettung... Anz0 0 Anz1 0 ");
            Pass([&](int, int, int oy, int ox) {
                struct P { int my, mx; Ebene* k; Ebene* h; int y, x; };
                P p[4] = {{oy, ox, &B, &R, oy, ox}, {oy + 1, ox + 1, &B, &R, oy + 1, ox + 1},
                          {oy, ox + 1, &C, &Bl, oy, ox}, {oy + 1, ox + 2, &C, &Bl, oy + 1, ox + 1}};
                // With a frame of 0, FG1 looks at diagonal sites outside the area, where B and C
                // still hold what S7 and S2 left. Clearing them beforehand can change the pixels
                // at the rim.
                for (P& q : p)
                    if ((*q.k)(q.y, q.x) != 0) {
                        // A replaced share can turn its diagonal neighbours into peaks, so their
                        // mask words are set for the next round.
                        A(q.my - 1, q.mx - 1) = A(q.my - 1, q.mx + 1) = A(q.my + 1, q.mx - 1) = A(q.my + 1, q.mx + 1) = 1;
                        FG1(*q.k, *q.h, q.y, q.x);
                    }
            });
            ZaehleFlaeche();
            Label("FarbtonGlaettung1... Anz 0 ");
        }
        proZeile = true;
    }
    bool Ganz() const { return maxV <= 0x3fff; }
    // Share pass at the two offsets (dy, dx) of each cell; form: 0 D001,
    // 1 float one plane at a time (D008/D012), 2 float, 3 int.
    void S10(const std::string& label, int form, int y1, int x1, int y2, int x2) {
        // Forms 1 and 2 end in the same calls: neither share plane reads the other, so the order
        // of the planes does not matter.
        Pass([&](int, int, int oy, int ox) {
            for (int q = 0; q < 2; ++q) {
                const int y = oy + (q ? y2 : y1), x = ox + (q ? x2 : x1);
                if (form == 0) {
                    FTI1(R, y, x);
                    FTI1(Bl, y, x);
                } else if (form == 3) {
                    FTIi(R, y, x);
                    FTIi(Bl, y, x);
                } else {
                    FTIf(R, y, x);
                    FTIf(Bl, y, x);
                }
            }
        });
        Label(label);
    }
    void S11() {
        // From here on R and Bl hold levels, so no stage that expects shares may follow.
        Pass([&](int, int, int oy, int ox) {
            FarbBerechnung(oy, ox);
            FarbBerechnung(oy, ox + 1);
            FarbBerechnung(oy + 1, ox);
            FarbBerechnung(oy + 1, ox + 1);
        });
        Label("FarbBerechnung...");
    }

    // ---- green part of D012 and later (k refinement passes)
    void GruenTeil(int kk, Ebene& zweites) {
        S1("GruenAufBlauInterpolation...");
        S2();
        // R serves as a green plane until the shares or differences overwrite it.
        S3("GruenWichtungAufRot...", true, R);
        TopoAuf(&R);
        Ebene* q = &R;
        // The targets alternate, and the first is chosen so that the last pass writes G: one pass
        // writes G, two write zweites and then G. kk has to be at least 1 for G to be filled.
        Ebene* z = kk % 2 ? &G : &zweites;
        for (int i = 0; i < kk; ++i) {
            if (i > 0) pending += 1;
            Verfeinerung(*q, *z);
            q = z;
            z = z == &G ? &zweites : &G;
        }
        // TopoAuf shifted by 1 and the loop by kk - 1, so an odd kk needs one more column to land
        // on red again.
        TopoZurueck(kk % 2 ? 1 : 0);
    }

    // ---- difference part of D030 to D032
    static uint16_t St(long long d) {
        // Stores a signed difference in an unsigned sample with 0x3fff as zero, held to 16 bits:
        // -5000 becomes 11383.
        const long long s = d + 0x3fff;
        return static_cast<uint16_t>(s < 0 ? 0 : (s > 0xffff ? 0xffff : s));
    }
    int FDA(int my, int mx, int gy, int gx, int dy, int dx) {
        const long long c0 = M(my, mx), g0 = G(gy, gx);
        // o and w tell how far the refined greens moved from the measured ones along the row and
        // along (dy, dx), u and a how strongly green bends there. The straighter direction counts
        // more in D.
        const long long o = Abs(G(gy, gx - 1) + G(gy, gx + 1) - M(my, mx - 1) - M(my, mx + 1)) >> 1;
        const long long w = Abs(G(gy - dy, gx - dx) + G(gy + dy, gx + dx) - M(my - dy, mx - dx) - M(my + dy, mx + dx)) >> 1;
        const long long u = Abs(G(gy, gx - 1) + G(gy, gx + 1) - 2 * g0) >> 1;
        const long long a = Abs(G(gy - dy, gx - dx) + G(gy + dy, gx + dx) - 2 * g0) >> 1;
        const long long D = a + u != 0 ? Abs((o * a + w * u) / (a + u)) : Abs((w + o) / 2);
        // D pulls the difference toward 0 and stops there. With o = u = 800 and w = a = 300, D is
        // 480000 / 1100 = 436: a difference of 4000 becomes 3564, one of 40 becomes 0.
        const long long d = c0 - g0;
        return St(d >= 0 ? (d - D > 0 ? d - D : 0) : (d + D < 0 ? d + D : 0));
    }
    void FDK(Ebene& p, int y, int x, int oy, int ox) {
        // A centre between its two neighbours comes out unchanged, while a peak is drawn back into
        // their span: l = 90, r = 130 and c = 140 give (130 x 50 + 90 x 10) / 60 = 123.
        const long long c = p(y, x) - 0x3fff, l = p(y, x - 2) - 0x3fff, r = p(y, x + 2) - 0x3fff;
        const long long u = p(y - 2, x) - 0x3fff, b = p(y + 2, x) - 0x3fff;
        const long long H = Abs(l - c) + Abs(r - c) != 0 ? (r * Abs(l - c) + l * Abs(r - c)) / (Abs(l - c) + Abs(r - c)) : (l + r) / 2;
        const long long V = Abs(u - c) + Abs(b - c) != 0 ? (b * Abs(u - c) + u * Abs(b - c)) / (Abs(u - c) + Abs(b - c)) : (u + b) / 2;
        const long long aH = Abs(l + r - 2 * c) / 2, aV = Abs(u + b - 2 * c) / 2;
        p(oy, ox) = St(aH + aV != 0 ? (H * aV + V * aH) / (aH + aV) : (H + V) / 2);
    }
    // FarbDifferenzInterpolation along (iy, ix) and (jy, jx).
    void FDI(Ebene& d, int y, int x, int iy, int ix, int jy, int jx) {
        auto eins = [](long long v) { return v == 0 ? 1LL : v; };
        const long long g0 = G(y, x);
        const long long gim = eins(G(y - iy, x - ix)), gip = eins(G(y + iy, x + ix));
        const long long gjm = eins(G(y - jy, x - jx)), gjp = eins(G(y + jy, x + jx));
        const long long dim = d(y - iy, x - ix), dip = d(y + iy, x + ix), djm = d(y - jy, x - jx), djp = d(y + jy, x + jx);
        const long long ai = Abs(gip - gim) + (Abs(gim + gip - 2 * g0) >> 1);
        const long long aj = Abs(gjp - gjm) + (Abs(gjm + gjp - 2 * g0) >> 1);
        // D030 interpolates the ratio of difference to green and multiplies it by the green here;
        // the other two interpolate the difference itself.
        if (glied == Glied::D030) {
            auto E = [&](long long gm, long long gp, long long vm, long long vp) {
                const long long dm = Abs(gm - g0), dp = Abs(gp - g0);
                const float rp = static_cast<float>(vp - 0x3fff) * Tab(gp);
                const float rm = static_cast<float>(vm - 0x3fff) * Tab(gm);
                return dm + dp != 0 ? (rp * static_cast<float>(dm) + rm * static_cast<float>(dp)) * Tab(dm + dp) : (rp + rm) * 0.5f;
            };
            const long long Ai = Trunc(static_cast<float>(g0) * E(gim, gip, dim, dip));
            const long long Aj = Trunc(static_cast<float>(g0) * E(gjm, gjp, djm, djp));
            d(y, x) = St(ai + aj != 0 ? Trunc(static_cast<float>(Ai * aj + ai * Aj) * Tab(ai + aj)) : (Ai + Aj) / 2);
            return;
        }
        // D031 multiplies by the rounded reciprocal and D032 divides in integers.
        const bool tab = glied == Glied::D031;
        auto mittel = [tab](long long z, long long s) -> long long {
            return tab ? Trunc(static_cast<float>(z) * Tab(s)) : z / s;
        };
        auto E = [&](long long gm, long long gp, long long vm, long long vp) -> long long {
            const long long dm = Abs(gm - g0), dp = Abs(gp - g0);
            // 32766 is twice the offset 0x3fff. The shift rounds an odd negative sum down, where a
            // division would round toward zero: -3 gives -2, not -1.
            if (dm + dp == 0) return (vp + vm - 32766) >> 1;
            return mittel((vm - 0x3fff) * dp + (vp - 0x3fff) * dm, dm + dp);
        };
        const long long Ei = E(gim, gip, dim, dip), Ej = E(gjm, gjp, djm, djp);
        d(y, x) = St(ai + aj != 0 ? mittel(Ei * aj + ai * Ej, ai + aj) : (Ei + Ej) / 2);
    }
    void FarbAddition(Ebene& c, int y, int x) {
        // The lower limit is 0, not minV as in Clamp, so a colour of 0 is kept.
        const long long s = static_cast<long long>(c(y, x)) + G(y, x) - 0x3fff;
        c(y, x) = static_cast<uint16_t>(s < 0 ? 0 : (s > maxV ? maxV : s));
    }
    void DifferenzTeil() {
        Pass([&](int iy, int ix, int oy, int ox) {
            // The differences are parked one column to the right of their sites. FDK reads them
            // there and writes to the sites, so it never meets a value it has already reduced; the
            // first green step overwrites the parked ones.
            R(oy, ox + 1) = static_cast<uint16_t>(FDA(iy, ix, oy, ox, 1, 0));
            Bl(oy + 1, ox + 2) = static_cast<uint16_t>(FDA(iy + 1, ix + 1, oy + 1, ox + 1, 1, 0));
        });
        Label("FarbDifferenzAnpassung...");
        Pass([&](int, int, int oy, int ox) {
            FDK(R, oy, ox + 1, oy, ox);
            FDK(Bl, oy + 1, ox + 2, oy + 1, ox + 1);
        });
        Label("FarbDifferenzKruemmungsreduktion...");
        Pass([&](int, int, int oy, int ox) {
            // Red is filled at the blue site and blue at the red site from the four diagonal
            // neighbours. The green step needs both differences on all four sides, so this has to
            // come first.
            FDI(R, oy + 1, ox + 1, 1, -1, 1, 1);
            FDI(Bl, oy, ox, 1, -1, 1, 1);
        });
        Label("FarbDifferenzInterpolation...");
        auto an = [&](const char* label, int y1, int x1, int y2, int x2) {
            Pass([&](int, int, int oy, int ox) {
                FDI(R, oy + y1, ox + x1, 0, 1, 1, 0);
                FDI(Bl, oy + y1, ox + x1, 0, 1, 1, 0);
                FDI(R, oy + y2, ox + x2, 0, 1, 1, 0);
                FDI(Bl, oy + y2, ox + x2, 0, 1, 1, 0);
            });
            Label(label);
        };
        an("FarbDifferenzInterpolation Gruen...", 1, 0, 0, 1);
        for (int i = 0; i < it; ++i) {
            an("FarbDifferenzInterpolation Farbe...", 0, 0, 1, 1);
            an("FarbDifferenzInterpolation Gruen...", 1, 0, 0, 1);
        }
        Pass([&](int, int, int oy, int ox) {
            for (int q = 0; q < 4; ++q) {
                FarbAddition(R, oy + q / 2, ox + q % 2);
                FarbAddition(Bl, oy + q / 2, ox + q % 2);
            }
        });
        Label("FarbAddition...");
    }

    // ---- the runs
    void Run() {
        labels.clear();
        Label("ParameterInitUndCheck");
        // These members estimate green twice, the second time on the first result with the cells
        // shifted by one column, instead of using refinement passes.
        if (glied == Glied::D001 || glied == Glied::D004 || glied == Glied::D008) {
            S1("GruenAufBlauInterpolation...");
            S2();
            S3("GruenWichtungAufRot...", true, G);
            TopoAuf(&G);
            S1("2. IP GruenAufBlauInterpolation...");
            S2();
            S3("2. IP GruenWichtungAufRot...", false, G);
            TopoZurueck(1);
            S7();
            S8();
            for (int i = 0; i < it; ++i) S9D001();
            S10("FarbtonInterpolation...", glied == Glied::D008 ? 1 : 0, 0, 1, 1, 0);
            S11();
            return;
        }
        // The remaining members run exactly one refinement pass, whatever k says.
        const bool mehrere = glied == Glied::D016 || glied == Glied::D017 || Ab(glied, Glied::D018);
        GruenTeil(mehrere ? k : 1, Bl);
        if (Ab(glied, Glied::D030)) {
            DifferenzTeil();
            return;
        }
        S7();
        S8();
        const bool wahl = glied == Glied::D015 || glied == Glied::D017 || glied == Glied::D019;
        const int form = wahl && Ganz() ? 3 : 2;
        const std::string lab = !wahl ? "FarbtonInterpolation..." : (Ganz() ? "FarbtonInterpolationInt..." : "FarbtonInterpolationFloat...");
        if (glied == Glied::D012) {
            for (int i = 0; i < it; ++i) S9D001();
            S10("FarbtonInterpolation...", 1, 0, 1, 1, 0);
        } else if (glied == Glied::D018 || glied == Glied::D019) {
            // Shares are interpolated at the green sites, then at the red and blue sites from
            // those results, then at the green sites again. There is no peak smoothing here; it
            // merely switches the third pass on.
            S10(lab, form, 0, 1, 1, 0);
            S10(lab, form, 0, 2, 1, 1);
            if (it > 0) S10(lab, form, 0, 1, 1, 0);
        } else {
            S9D013();
            S10(lab, form, 0, 1, 1, 0);
        }
        S11();
    }
};

}  // namespace dref
