#include "filters/RGGBBitmapDestitch.h"

#include "base/Alloc.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kEins = TRGGBBitmapDestitchHV::kOhneKorrektur;
// Rounds of correction before values past 16 bits are clamped. The rescale
// of the first repeat brings every corrected value near 65520, so a second
// repeat is already rare.
constexpr int kRunden = 4;
// The nodes of a border are about this many pixels apart; a border needs 4.
constexpr int kKnotenAbstand = 40;
constexpr int kMinKnoten = 4;
// Every seam samples 3 x 3 same-channel windows up to 6 pixels to each side
// of it, so each tile must be at least this wide and high.
constexpr long long kMinKachel = 8;

inline int Gerade(int v) { return v & ~1; }

// One move of 2 towards the end; a coordinate at its end stays there.
inline float Schritt(float v, float ende) {
    if (v < ende) return std::min(v + 2.0f, ende);
    if (v > ende) return std::max(v - 2.0f, ende);
    return v;
}

inline void Bewege(TPointF& p, const TPointF& ende) {
    for (int i = 0; i < 3; ++i) {
        p.x = Schritt(p.x, ende.x);
        p.y = Schritt(p.y, ende.y);
    }
}

bool AlleEins(const TSeamFactors& f) {
    return f.f[0] == kEins && f.f[1] == kEins && f.f[2] == kEins && f.f[3] == kEins;
}

}  // namespace

TRGGBBitmapDestitchHV::TRGGBBitmapDestitchHV(uint16_t* d, int w, int h)
    : TRGGBBitmap(d, static_cast<uint32_t>(w < 0 ? 0 : w), static_cast<uint32_t>(h < 0 ? 0 : h)), mode(2) {}

TRGGBBitmapDestitchHV::~TRGGBBitmapDestitchHV() = default;

bool TRGGBBitmapDestitchHV::Kacheln(TRectF tiles[6]) const {
    const long long w = width, h = height;
    const long long c = (w + 48) / 3;
    const long long d = (h / 2) & ~1LL;
    const long long breiten[3] = {c - 24, c, w - 2 * c + 24};
    for (long long b : breiten)
        if (b < kMinKachel) return false;
    if (d < kMinKachel || h - d < kMinKachel) return false;
    const int x[3] = {0, static_cast<int>(c - 24), static_cast<int>(2 * c - 24)};
    for (int i = 0; i < 3; ++i) {
        tiles[i].Set(x[i], 0, static_cast<int>(breiten[i]), static_cast<int>(d));
        tiles[i + 3].Set(x[i], static_cast<int>(d), static_cast<int>(breiten[i]), static_cast<int>(h - d));
    }
    return true;
}

TSeamFactors TRGGBBitmapDestitchHV::MeasureSeamRatio(TPointF aStart, TPointF aEnd, TPointF bStart, TPointF bEnd,
                                                     const uint16_t* pixels) const {
    const std::ptrdiff_t w = width;
    const std::ptrdiff_t versatz[4] = {0, 1, w, w + 1};
    long long total[4] = {0, 0, 0, 0}, ausreisser[4] = {0, 0, 0, 0}, anzahl[4] = {0, 0, 0, 0};
    uint64_t summe[4] = {0, 0, 0, 0};
    const bool bOben = bStart.y < aStart.y;
    // Row sums of the 3 x 3 same-channel window around p.
    auto zeile = [](const uint16_t* p) { return int64_t{p[-2]} + p[0] + p[2]; };
    TPointF a = aStart, b = bStart;
    do {
        const uint16_t* pa = pixels + static_cast<int>(a.x) + static_cast<std::ptrdiff_t>(static_cast<int>(a.y)) * w;
        const uint16_t* pb = pixels + static_cast<int>(b.x) + static_cast<std::ptrdiff_t>(static_cast<int>(b.y)) * w;
        for (int c = 0; c < 4; ++c) {
            const uint16_t* p = pa + versatz[c];
            const uint16_t* q = pb + versatz[c];
            const int64_t ua = zeile(p - 2 * w), la = zeile(p + 2 * w);
            const int64_t ub = zeile(q - 2 * w), lb = zeile(q + 2 * w);
            int64_t sa = ua + zeile(p) + la;
            int64_t sb = ub + zeile(q) + lb;
            // The rows next to the seam count twice.
            if (bOben) {
                sa += ua;
                sb += lb;
            }
            double t;
            if (sb != 0)
                t = static_cast<double>(sa) / static_cast<double>(sb);
            else
                t = sa != 0 ? static_cast<double>(sa) : 1.0;
            if (t >= 0.9 && t <= 1.1) {
                summe[c] += static_cast<uint64_t>(static_cast<int>(t * 32768.0 + 0.5));
                ++anzahl[c];
            } else {
                ++ausreisser[c];
            }
            ++total[c];
        }
        Bewege(a, aEnd);
        Bewege(b, bEnd);
    } while (a.x != aEnd.x || a.y != aEnd.y);

    TSeamFactors f{{kEins, kEins, kEins, kEins}};
    for (int c = 0; c < 4; ++c)
        if (ausreisser[c] > total[c] * 10 / 100) return TSeamFactors{{kEins, kEins, kEins, kEins}};
    for (int c = 0; c < 4; ++c)
        // A channel without a single sample keeps its gain at 1.
        if (anzahl[c] > 0) f.f[c] = static_cast<int32_t>(summe[c] / static_cast<uint64_t>(anzahl[c]));
    return f;
}

void TRGGBBitmapDestitchHV::SmoothFactors(TSeamFactors* factors, int n) {
    for (int k = 1; k < n - 1; ++k)
        for (int c = 0; c < 4; ++c)
            factors[k].f[c] = (factors[k - 1].f[c] + factors[k].f[c] + factors[k + 1].f[c]) / 3;
}

void TRGGBBitmapDestitchHV::ApplyFactors(uint16_t* p, int w, TSeamFactors f, std::ptrdiff_t step,
                                         unsigned int& reached, long cells, bool clamp, unsigned pixels) {
    const std::ptrdiff_t zelle[4] = {0, 1, w, static_cast<std::ptrdiff_t>(w) + 1};
    for (long j = 0; j < cells && !AlleEins(f); ++j) {
        if (j > 0) p += step;
        for (int c = 0; c < 4; ++c) {
            if (!(pixels >> c & 1u)) continue;
            uint16_t& px = p[zelle[c]];
            const uint64_t faktor = static_cast<uint64_t>(f.f[c] > 0 ? f.f[c] : 1);
            uint64_t v = step < 0 ? uint64_t{px} * faktor / 32768u : uint64_t{px} * 32768u / faktor;
            if (clamp && v > 65535u) v = 65535u;
            // Without clamping only the low 16 bits are kept: a value past
            // them makes the caller start again from the rescaled copy.
            px = static_cast<uint16_t>(v);
            if (v > reached) reached = static_cast<unsigned int>(std::min<uint64_t>(v, 0xFFFFFFFFu));
        }
        for (int c = 0; c < 4; ++c) {
            int32_t& g = f.f[c];
            if (g > kEins + 2)
                g -= 2;
            else if (g < kEins - 2)
                g += 2;
            else
                g = kEins;
        }
    }
}

void TRGGBBitmapDestitchHV::Knoten(float start, float length, int n, int* x) {
    const float ende = start + length - 2.0f;
    const int s = static_cast<int>((length - 2.0f) / static_cast<float>(n - 1));
    const int half = Gerade(Gerade(s) / 2);
    x[0] = static_cast<int>(start);
    x[1] = x[0] + half + 2;
    x[n - 1] = static_cast<int>(ende);
    x[n - 2] = x[n - 1] - half - 2;
    for (int k = 2; k <= n - 3; ++k) x[k] = Gerade((x[n - 2] - x[k - 1]) / (n - 1 - k) + x[k - 1]);
}

void TRGGBBitmapDestitchHV::Messen(const int* x, int n, bool horizontal, int a, int b, const uint16_t* pixels,
                                   TSeamFactors* factors) const {
    TPointF aStart(0, 0), aEnd(0, 0), bStart(0, 0), bEnd(0, 0);
    for (int k = 0; k < n; ++k) {
        int von, bis;
        if (k == 0) {
            von = Gerade(x[0] + 2);
            bis = Gerade((x[1] + x[0]) / 2);
        } else if (k < n - 1) {
            von = Gerade((x[k] + x[k - 1]) / 2);
            bis = Gerade((x[k] + x[k + 1]) / 2);
        } else {
            // The last segment runs leftwards (upwards) from the tile's end.
            von = Gerade(x[n - 1] - 2);
            bis = Gerade((x[n - 2] + x[n - 1]) / 2);
        }
        if (horizontal) {
            aStart.Set(von, a);
            aEnd.Set(bis, a);
            bStart.Set(von, b);
            bEnd.Set(bis, b);
        } else {
            aStart.Set(a, von);
            aEnd.Set(a, bis);
            bStart.Set(b, von);
            bEnd.Set(b, bis);
        }
        factors[k] = MeasureSeamRatio(aStart, aEnd, bStart, bEnd, pixels);
    }
    SmoothFactors(factors, n);
}

void TRGGBBitmapDestitchHV::Laufen(const int* x, int n, const TSeamFactors* factors, bool horizontal, int start,
                                   int side, uint16_t* pixels, unsigned int& reached, bool clamp) {
    const std::ptrdiff_t w = width;
    // Cells of the walk that lie inside the frame: a cell's second row (or
    // column) must exist going forwards, its first going backwards.
    const long grenze = horizontal ? static_cast<long>(height) : static_cast<long>(width);
    const long cells = side == 0 ? (grenze - 2 - start >= 0 ? (grenze - 2 - start) / 2 + 1 : 0)
                                 : (start >= 0 ? start / 2 + 1 : 0);
    if (cells <= 0) return;
    const std::ptrdiff_t step = (side == 0 ? 2 : -2) * (horizontal ? w : 1);
    auto zelle = [&](int entlang) {
        return horizontal ? GetPixelPtr(pixels, entlang, start) : GetPixelPtr(pixels, start, entlang);
    };
    // The factors are per channel (R, G1, G2, B); a cell that starts on an
    // odd column or row holds its channels in another order, and each pixel
    // takes its own channel's factor. The walk moves by two, so a cell's
    // order holds along it.
    auto lauf = [&](int entlang, const TSeamFactors& f, bool halb) {
        const int spalte = horizontal ? entlang : start, zeile = horizontal ? start : entlang;
        const int phase = ((zeile & 1) << 1) | (spalte & 1);
        TSeamFactors g;
        for (int c = 0; c < 4; ++c) g.f[c] = f.f[c ^ phase];
        // Half a cell: its first column (row) only, the next belongs to the
        // next interval.
        const unsigned pixel = !halb ? 0xFu : (horizontal ? 0x5u : 0x3u);
        ApplyFactors(zelle(entlang), static_cast<int>(w), g, step, reached, cells, clamp, pixel);
    };
    // Nodes an odd distance apart (a tile that starts or ends on an odd
    // column or row) end their interval with half a cell, so every line of
    // the border is corrected once.
    for (int k = 0; k + 1 < n; ++k) {
        const int laenge = x[k + 1] - x[k];
        int m = (laenge + 1) / 2;
        const int zellen = m;
        TSeamFactors aktuell = factors[k];
        for (int i = 0; i < zellen; ++i) {
            lauf(x[k] + 2 * i, aktuell, 2 * i + 1 == laenge);
            for (int c = 0; c < 4; ++c) aktuell.f[c] += (factors[k + 1].f[c] - aktuell.f[c]) / m;
            --m;
        }
    }
    lauf(x[n - 1], factors[n - 1], false);
}

void TRGGBBitmapDestitchHV::Rand(TRectF tile, bool horizontal, uint16_t* pixels, unsigned int& reached, int side,
                                 bool clamp) {
    tile.RoundToPixels();
    // Along the border: the tile's columns below it, its rows right of it.
    const float start = horizontal ? tile.x : tile.y;
    const float laenge = horizontal ? tile.width : tile.height;
    const int n = Gerade(static_cast<int>(laenge / kKnotenAbstand));
    if (n < kMinKnoten) return;
    std::vector<int> x(n);
    std::vector<TSeamFactors> f(n);
    Knoten(start, laenge, n, x.data());
    const float kante = horizontal ? tile.Bottom() : tile.Right();
    const int naht = static_cast<int>(kante);
    // Level below (right) over level above (left).
    Messen(x.data(), n, horizontal, Gerade(static_cast<int>(kante + 2)), Gerade(static_cast<int>(kante - 4)), pixels,
           f.data());
    Laufen(x.data(), n, f.data(), horizontal, side == 0 ? naht : naht - 2, side, pixels, reached, clamp);
}

void TRGGBBitmapDestitchHV::DestitchHorizontal(TRectF tile, uint16_t* pixels, unsigned int& reached, int side,
                                               bool clamp) {
    Rand(tile, true, pixels, reached, side, clamp);
}

void TRGGBBitmapDestitchHV::DestitchVertical(TRectF tile, uint16_t* pixels, unsigned int& reached, int side,
                                             bool clamp) {
    Rand(tile, false, pixels, reached, side, clamp);
}

unsigned int TRGGBBitmapDestitchHV::Destitch() {
    TRectF kacheln[6];
    if (!Kacheln(kacheln)) return GetMaxValue();
    const size_t n = static_cast<size_t>(width) * height;
    std::unique_ptr<uint16_t[]> kopie(pfbase::NewArray<uint16_t>(n));
    std::memcpy(kopie.get(), data, n * sizeof(uint16_t));

    unsigned int reached = 0;
    for (int runde = 0; runde < kRunden; ++runde) {
        const bool begrenzt = runde == kRunden - 1;
        if (reached > 65535u) {
            // 65520 x 1024: the largest value expected after correction lands
            // near 65520.
            const uint32_t faktor = 67092480u / reached;
            for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint16_t>((faktor * kopie[i]) >> 10);
        }
        // Computed once while stale; the rescaled pixels are not measured.
        reached = GetMaxValue();
        if (mode & 1) {
            for (int side : {1, 0})
                for (int t : {0, 1, 3, 4}) DestitchVertical(kacheln[t], data, reached, side, begrenzt);
        }
        if (mode & 2) {
            for (int side : {0, 1})
                for (int t : {0, 1, 2}) DestitchHorizontal(kacheln[t], data, reached, side, begrenzt);
        }
        if (reached < 65536u) break;
    }
    stale = true;
    return reached;
}
