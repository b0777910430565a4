// The smoothing filters against plain, slow formulations of their rules on
// seeded random planes of many small sizes: every border case (short lines,
// odd sizes, windows reaching the mirror on both ends) meets the same
// definition as the interior.
#include "core/AKastenFilter.h"
#include "core/GaussFilter.h"
#include "core/GlaettungsFilter.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using pixtest::Ebene;

namespace {

using Line = std::vector<int>;

// Whole-sample mirror about the first and last sample.
int WholeMirror(int i, int n) { return i < 0 ? -i : (i >= n ? 2 * (n - 1) - i : i); }
// Half-sample mirror: x(-k) = x(k - 1), x(n - 1 + k) = x(n - k).
int HalfMirror(int i, int n) { return i < 0 ? -i - 1 : (i >= n ? 2 * n - 1 - i : i); }

// Cascade of pair means over stages s_k(j) = (s_{k-1}(j) + s_{k-1}(j-1)) >> 1,
// order 2 x length, with the shorter kernels at both ends.
Line FastGaussLine(const Line& x, int length) {
    // Each stage adds one pair mean, so 2 x length stages give a symmetric kernel whose centre
    // lies length samples behind the newest one. The line needs at least 2 x length samples.
    const int n = 2 * length, count = static_cast<int>(x.size());
    std::vector<Line> s(n + 1, Line(count, 0));
    // A position that no branch below fills keeps -1, which AlongLines turns into 65535.
    Line out(count, -1);
    for (int j = 0; j < count; ++j) {
        s[0][j] = x[j];
        // Stage k needs k earlier samples, so near the start only stages up to j exist. Each stage
        // floors separately, so one weighted sum with a single division could give a different
        // result.
        for (int k = 1; k <= std::min(j, n); ++k) s[k][j] = (s[k - 1][j] + s[k - 1][j - 1]) >> 1;
        if (j < n) {
            // Stage j at sample j spans samples 0 to j and is centred on j / 2, which is a whole
            // position only for even j. With length 2, out[0] is x[0] and out[1] is the 1, 2, 1
            // mean of the first three samples.
            if (j % 2 == 0) out[j / 2] = s[j][j];
        } else {
            out[j - length] = s[n][j];
        }
    }
    // The end mirrors the start: stage 2d at the last sample is centred d samples before it. For a
    // line of exactly 2 x length samples there is no full kernel, and the two halves meet without
    // a gap.
    for (int d = 0; d < length; ++d) out[count - 1 - d] = s[2 * d][count - 1];
    return out;
}

// Level vectors: level 0 the mean of the newest two samples, level t + 1 the
// mean of level t for this and the previous sample; the start copies the top
// level for the samples mirrored left of x(0), the end reflects about the
// last sample.
Line PairMeanBinomialLine(const Line& x, int n) {
    // The line must hold at least n + 1 samples, since the start-up reads x[1] to x[n]. For 10,
    // 20, 30, 40 and n = 1 the result is 15, 20, 30, 35.
    const int count = static_cast<int>(x.size());
    Line out;
    Line prev(2 * n + 1, 0), cur(2 * n + 1, 0);
    int last = x[0];
    // Start-up consumes n samples without output, because the first result is centred on x[0] and
    // reaches n samples to the right.
    for (int j = 1; j <= n; ++j) {
        cur[0] = (last + x[j]) >> 1;
        last = x[j];
        for (int t = 0; t <= 2 * j - 3; ++t) cur[t + 1] = (cur[t] + prev[t]) >> 1;
        // The next round reads prev[2j - 1], which the loop above does not reach. By symmetry
        // about x[0] the mirrored neighbour has the same mean, so copying the level below supplies
        // it.
        cur[2 * j - 1] = cur[2 * j - 2];
        std::swap(cur, prev);
    }
    out.push_back(prev[2 * n - 1]);
    // What remains is the rest of the line plus n reflected samples, starting at x[count - 2] so
    // that the last sample is not repeated. Together with the value already stored this yields
    // exactly count results.
    Line rest(x.begin() + n + 1, x.end());
    for (int j = count - 2; j >= count - 1 - n; --j) rest.push_back(x[j]);
    for (int sample : rest) {
        cur[0] = (last + sample) >> 1;
        last = sample;
        for (int t = 0; t <= 2 * n - 2; ++t) cur[t + 1] = (cur[t] + prev[t]) >> 1;
        out.push_back(cur[2 * n - 1]);
        // The swap makes this sample's levels the previous ones for the next step. The old
        // contents left in cur are overwritten level by level before they are read.
        std::swap(cur, prev);
    }
    return out;
}

// WholeMirror folds an index back only once, so r must not exceed n - 1. Callers compare only
// radii that keep to this.
Line MirroredBoxLine(const Line& x, int r) {
    const int n = static_cast<int>(x.size());
    Line out(n);
    for (int j = 0; j < n; ++j) {
        int64_t sum = 0;
        for (int k = -r; k <= r; ++k) sum += x[WholeMirror(j + k, n)];
        out[j] = static_cast<int>(sum / (2 * r + 1));
    }
    return out;
}

// Window mean without its minimum and maximum; at the first r + 1 and the
// last r positions an extreme that the window holds more than once leaves
// with its mirrored twin.
Line TrimmedLine(const Line& x, int r) {
    const int n = static_cast<int>(x.size());
    Line out(n);
    for (int j = 0; j < n; ++j) {
        Line w;
        for (int k = -r; k <= r; ++k) w.push_back(x[WholeMirror(j + k, n)]);
        std::sort(w.begin(), w.end());
        int64_t sum = 0;
        for (int v : w) sum += v;
        const int lo = w.front(), hi = w.back();
        // One minimum and one maximum leave the 2r + 1 samples, so 2r - 1 remain.
        int64_t s = sum - lo - hi, d = 2 * r - 1;
        if (j <= r || j >= n - r) {
            int64_t s2 = s, d2 = d;
            if (std::count(w.begin(), w.end(), lo) > 1) s2 -= lo, --d2;
            if (std::count(w.begin(), w.end(), hi) > 1) s2 -= hi, --d2;
            // With r = 1 a single sample is left after the first removal, so a second removal is
            // ignored. From r = 2 on at least one sample survives.
            if (d2 >= 1) s = s2, d = d2;  // r = 1 would divide by 0
        }
        out[j] = static_cast<uint16_t>(s / d);
    }
    return out;
}

// Applies a line filter to the rows (or columns) of `p`, separately on the
// even and odd samples when `bayer`.
template <class F>
std::vector<int> AlongLines(const std::vector<int>& p, int rows, int columns, bool alongRows, bool bayer, F f) {
    // The result starts as a copy, but the phases together cover each index of a line, so every
    // sample is replaced by the line filter's output.
    std::vector<int> out(p);
    const int lines = alongRows ? rows : columns, length = alongRows ? columns : rows;
    const int phases = bayer ? 2 : 1;
    for (int l = 0; l < lines; ++l)
        for (int ph = 0; ph < phases; ++ph) {
            std::vector<int> idx;
            // Gathering plane indices first lets one loop serve both directions and both phases.
            // For a row of four with bayer set, the lines are columns 0, 2 and then 1, 3.
            for (int i = ph; i < length; i += phases) idx.push_back(alongRows ? l * columns + i : i * columns + l);
            Line x;
            for (int i : idx) x.push_back(p[i]);
            const Line y = f(x);
            for (size_t k = 0; k < idx.size(); ++k) out[idx[k]] = static_cast<uint16_t>(y[k]);
        }
    return out;
}

// The pixels are kept a second time as ints, so expected values come from a copy that the filter
// under test cannot touch.
struct Case {
    int rows, columns;
    Ebene in;
    std::vector<int> pixels;
};

// Sizes 2 .. 15 in both directions, values full-scale, small, or mid-range.
std::vector<Case> RandomPlanes(int count, int minSize, int spread, bool even) {
    // The fixed seed makes each call produce the same planes, so a failing size can be reproduced.
    std::mt19937 rng(4711);
    std::vector<Case> cases;
    // The ranges alternate by plane. Full-scale values test sums for overflow, and the range of 16
    // produces many equal samples, which matter for the repeated-extreme rule in TrimmedLine.
    const int ranges[3] = {65536, 16, 4000};
    for (int i = 0; i < count; ++i) {
        int r = minSize + static_cast<int>(rng() % spread), c = minSize + static_cast<int>(rng() % spread);
        // Odd sizes are rounded up, so 15 becomes 16 and both colour phases of a line have the
        // same length.
        if (even) r += r & 1, c += c & 1;
        Case k{r, c, Ebene(r, c), {}};
        for (int p = 0; p < r * c; ++p) {
            k.in.pixels[p] = static_cast<uint16_t>(rng() % ranges[i % 3]);
            k.pixels.push_back(k.in.pixels[p]);
        }
        cases.push_back(std::move(k));
    }
    return cases;
}

std::vector<int> Values(const Ebene& p) {
    const std::vector<uint16_t> v = p.values();
    return std::vector<int>(v.begin(), v.end());
}

TEST(SmoothingReference, FastGaussMatchesTheCascadeOnEverySize) {
    for (Case& k : RandomPlanes(60, 2, 14, false)) {
        for (int length = 1; length <= 4; ++length) {
            Ebene out(k.rows, k.columns);
            const int rc = SchnelleGaussMittelung(length, &k.in.m, &out.m);
            // Equality is allowed: a line of exactly 2 x length samples is served entirely by the
            // shortened end kernels.
            const bool fits = 2 * length <= k.columns && 2 * length <= k.rows;
            ASSERT_EQ(rc, fits ? 0 : -2) << k.rows << "x" << k.columns << " length " << length;
            if (!fits) continue;
            auto line = [length](const Line& x) { return FastGaussLine(x, length); };
            // Rows come first and the columns then work on the floored row results. Swapping the
            // passes could change values by rounding, so the comparison fixes the order too.
            const auto h = AlongLines(k.pixels, k.rows, k.columns, true, false, line);
            EXPECT_EQ(Values(out), AlongLines(h, k.rows, k.columns, false, false, line))
                << k.rows << "x" << k.columns << " length " << length;
        }
    }
}

TEST(SmoothingReference, BayerGaussAndBoxMatchTheirLineRulesPerColour) {
    for (Case& k : RandomPlanes(60, 2, 14, true)) {
        for (int len = 1; len <= 3; ++len) {
            auto gauss = [len](const Line& x) { return FastGaussLine(x, len); };
            Ebene g(k.rows, k.columns), gc(k.rows, k.columns);
            // Each colour line has half the plane's length, so small planes may be refused. Only
            // accepted sizes are compared, which also keeps the reference within the lengths it
            // can handle.
            if (SchnelleGaussMittelungBM(len, &k.in.m, &g.m) == 0) {
                const auto h = AlongLines(k.pixels, k.rows, k.columns, true, true, gauss);
                EXPECT_EQ(Values(g), AlongLines(h, k.rows, k.columns, false, true, gauss));
            }
            // The column form has no row pass before it, so its reference starts from the original
            // pixels.
            if (SchnelleGaussMittelungBMSpalte(len, &k.in.m, &gc.m) == 0) {
                EXPECT_EQ(Values(gc), AlongLines(k.pixels, k.rows, k.columns, false, true, gauss));
            }

            auto box = [len](const Line& x) { return MirroredBoxLine(x, len); };
            Ebene b(k.rows, k.columns);
            if (SchnelleKastenMittelungBM(len, &k.in.m, &b.m) == 0) {
                const auto h = AlongLines(k.pixels, k.rows, k.columns, true, true, box);
                EXPECT_EQ(Values(b), AlongLines(h, k.rows, k.columns, false, true, box))
                    << k.rows << "x" << k.columns << " radius " << len;
            }
        }
    }
}

TEST(SmoothingReference, ColumnBoxAndTrimmedMeanMatchTheirWindows) {
    SchnelleFilterBMmitAbbruch filter(nullptr);
    for (Case& k : RandomPlanes(16, 20, 14, true)) {
        // Rows run from 20 to 34, so this bound gives radii from 1 up to 4. A colour line then has
        // at least 10 samples, and the window never needs more than one reflection.
        for (int r = 1; r <= k.rows / 4 - 4; ++r) {
            Ebene box(k.rows, k.columns), trimmed(k.rows, k.columns);
            ASSERT_EQ(SchnelleKastenMittelungBMSpalte(r, &k.in.m, &box.m), 0);
            ASSERT_EQ(filter.SchnelleKastenMittelungOhneMinMaxBMSpalte(r, &k.in.m, &trimmed.m), 0);
            EXPECT_EQ(Values(box), AlongLines(k.pixels, k.rows, k.columns, false, true,
                                              [r](const Line& x) { return MirroredBoxLine(x, r); }));
            EXPECT_EQ(Values(trimmed), AlongLines(k.pixels, k.rows, k.columns, false, true,
                                                  [r](const Line& x) { return TrimmedLine(x, r); }))
                << k.rows << "x" << k.columns << " radius " << r;
        }
    }
}

TEST(SmoothingReference, PairMeanBinomialClassesMatchTheLevelCascade) {
    for (Case& k : RandomPlanes(60, 2, 14, false)) {
        for (int n = 1; n <= 5; ++n) {
            auto line = [n](const Line& x) { return PairMeanBinomialLine(x, n); };
            Ebene both(k.rows, k.columns), rows(k.rows, k.columns), cols(k.rows, k.columns);
            GaussFilter000 g;
            GaussZeilenFilter000 zr, zc;
            // Both directions must fit: the width needs n + 2 columns, while the bottom reflection
            // manages with n + 1 rows.
            const bool fits = n <= k.columns - 2 && n <= k.rows - 1;
            const int rc = g.GaussMittelung(n, &k.in.m, &both.m);
            ASSERT_EQ(rc == 1, fits) << k.rows << "x" << k.columns << " n " << n;
            if (fits) {
                const auto h = AlongLines(k.pixels, k.rows, k.columns, true, false, line);
                EXPECT_EQ(Values(both), AlongLines(h, k.rows, k.columns, false, false, line))
                    << k.rows << "x" << k.columns << " n " << n;
            }
            // The single-direction calls have their own limits, so they may run on planes that
            // GaussMittelung refuses, for example when there are too few rows.
            if (zr.ZeilenMittelung(n, &k.in.m, &rows.m) == 1) {
                EXPECT_EQ(Values(rows), AlongLines(k.pixels, k.rows, k.columns, true, false, line));
            }
            if (zc.SpaltenMittelung(n, &k.in.m, &cols.m) == 1) {
                EXPECT_EQ(Values(cols), AlongLines(k.pixels, k.rows, k.columns, false, false, line));
            }
        }
    }
}

TEST(SmoothingReference, EvenBoxMeanIsTheMeanOfTheHalfMirroredBlock) {
    for (Case& k : RandomPlanes(60, 4, 14, false)) {
        for (int L = 1; L <= 4; ++L) {
            Ebene out(k.rows, k.columns);
            AKastenFilter000 f;
            int rc;
            try {
                rc = f.KastenMittelung(L, &k.in.m, &out.m);
            } catch (int code) {
                // A thrown code is negated so that a refusal is compared like a return value: a
                // thrown 7 and a returned -7 both satisfy the check.
                rc = -code;
            }
            const bool fits = 2 * L <= k.columns - 2 && 2 * L <= k.rows - 2;
            ASSERT_EQ(rc, fits ? 1 : -7) << k.rows << "x" << k.columns << " L " << L;
            if (!fits) continue;
            std::vector<int> expect(k.pixels.size());
            for (int r = 0; r < k.rows; ++r)
                for (int c = 0; c < k.columns; ++c) {
                    int64_t sum = 0;
                    // An even window has no centre sample. It reaches L - 1 back and L forward, so
                    // L = 2 covers offsets -1 to 2 on each axis.
                    for (int a = r - (L - 1); a <= r + L; ++a)
                        for (int b = c - (L - 1); b <= c + L; ++b)
                            sum += k.pixels[HalfMirror(a, k.rows) * k.columns + HalfMirror(b, k.columns)];
                    // The whole block is summed before one truncating division by its 4 x L x L
                    // samples, so no rounding happens between the axes, unlike in the two-pass
                    // references above.
                    expect[r * k.columns + c] = static_cast<int>(sum / (4 * L * L));
                }
            EXPECT_EQ(Values(out), expect) << k.rows << "x" << k.columns << " L " << L;
        }
    }
}

} // namespace
