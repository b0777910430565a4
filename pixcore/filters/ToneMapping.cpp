/*
 * Compresses brightness into 16-bit output with a global curve or one that also looks at the
 * neighbourhood. Init sizes the luminance buffers for an image and mode, SetParameter sets the
 * curve, and the Map methods check their arguments, arrange the planes and hand over to Lauf. Lauf
 * first fills luminanz and its mean, then lokal if the local curve is wanted, and then computes
 * the output from both. Because these buffers are shared members, one object can serve one mapping
 * at a time.
 */
#include "filters/ToneMapping.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/Numerik.h"

CToneMappingIF::~CToneMappingIF() = default;

namespace {

// The four samples of a 2 x 2 cell by the red sample's position: red,
// green, green, blue offsets as (row, column).
struct Zelle {
    int r[2], g1[2], g2[2], b[2];
};
// 0 top left, 1 top right, 2 bottom right, 3 bottom left.
constexpr Zelle kZellen[4] = {
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
    {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
    {{1, 0}, {0, 0}, {1, 1}, {0, 1}},
};

// Truncates rather than rounds: 0.5 gives 32767, not 32768.
uint16_t Ausgabe(double v) { return static_cast<uint16_t>(pixcore::TruncClamp<int>(65535.0 * v, 0, 65535)); }

// 65535 x min(1, max(0, v)) truncated; NaN as 0.
uint16_t Begrenzt(double v) {
    // Written as a negated comparison because comparisons with NaN are false; a test for v <= 0
    // would let NaN through.
    if (!(v > 0)) return 0;
    return Ausgabe(std::min(1.0, v));
}

}  // namespace

CToneMapping::CToneMapping() = default;
CToneMapping::~CToneMapping() = default;

// The caller owns the object and has to delete it. Init must succeed before a mapping can.
CToneMapping* CreateToneMapping() { return new (std::nothrow) CToneMapping(); }

void CToneMapping::Init(int w, int h, int m, int phase) {
    width = w;
    height = h;
    mode = m;
    bayerPhase = phase;
    // Stays false until both buffers exist, so a failed Init also blocks mappings that an earlier
    // Init had made possible.
    bereit = false;
    luminanz.clear();
    lokal.clear();
    if (w < 1 || h < 1) return;
    const size_t n = static_cast<size_t>(w) * h;
    // Bayer modes need one luminance per 2 x 2 cell. With odd sizes this is at least the number of
    // whole cells: 5 x 5 pixels reserve 6 entries for 4 cells.
    const size_t l = (m == 2 || m == 3) ? n / 4 : n;
    try {
        luminanz.assign(l, 0);
        lokal.assign(l, 0);
        bereit = true;
    } catch (const std::bad_alloc&) {
        // Both are emptied because Lauf recognises a failed allocation by an empty luminanz with a
        // positive size, and then returns 2.
        luminanz.clear();
        lokal.clear();
    }
}

// The values are stored unchecked; the window level is tested when a mapping is called. Init
// leaves them alone, so the two may be called in either order.
void CToneMapping::SetParameter(double a, double s, int level) {
    adaptation = a;
    saturation = s;
    windowLevel = level;
}

void CToneMapping::GetParameter(double& a, double& s, int& level) {
    a = adaptation;
    s = saturation;
    level = windowLevel;
}

double CToneMapping::Probe(const void* p, size_t i) const {
    // Samples keep their own scale, 0..255 or 0..65535. The curve evens this out because K grows
    // with the mean: L = 100 at a mean of 100 and factor 1 gives 0.5 at either depth.
    const bool acht = mode == 0 || mode == 2 || mode == 4;
    return acht ? static_cast<const uint8_t*>(p)[i] : static_cast<const uint16_t*>(p)[i];
}

bool CToneMapping::Luminanz(const void* const in[3]) {
    const size_t n = static_cast<size_t>(width) * height;
    double summe = 0;
    if (mode <= 1) {
        // The sum takes the value as stored in luminanz, so the mean matches the integers the
        // curve works on later.
        for (size_t i = 0; i < n; ++i) summe += luminanz[i] = static_cast<uint16_t>(Probe(in[0], i));
        mittelLuminanz = summe / n;
    } else if (mode <= 3) {
        // The phase indexes kZellen, so it must be checked before the table is read.
        if (bayerPhase < 0 || bayerPhase > 3) return false;
        const Zelle& z = kZellen[bayerPhase];
        const int zw = width / 2, zh = height / 2;
        for (int cr = 0; cr < zh; ++cr)
            for (int cc = 0; cc < zw; ++cc) {
                auto v = [&](const int o[2]) { return Probe(in[0], static_cast<size_t>(2 * cr + o[0]) * width + 2 * cc + o[1]); };
                // The two greens share the green weight: 2 x 0.2935 = 0.587, as in the RGB case
                // below.
                const double L = std::trunc(0.299 * v(z.r) + 0.2935 * (v(z.g1) + v(z.g2)) + 0.114 * v(z.b));
                luminanz[static_cast<size_t>(cr) * zw + cc] = static_cast<uint16_t>(pixcore::TruncClamp<int>(L, 0, 65535));
                summe += luminanz[static_cast<size_t>(cr) * zw + cc];
            }
        mittelLuminanz = summe / (static_cast<size_t>(width) * height / 4);
    } else {
        for (size_t i = 0; i < n; ++i) {
            // Truncated to an integer: the samples 10, 20, 30 give 2.99 + 11.74 + 3.42 = 18.15,
            // stored as 18.
            const double L = std::trunc(0.299 * Probe(in[0], i) + 0.587 * Probe(in[1], i) + 0.114 * Probe(in[2], i));
            summe += luminanz[i] = static_cast<uint16_t>(pixcore::TruncClamp<int>(L, 0, 65535));
        }
        mittelLuminanz = summe / n;
    }
    return true;
}

// Fills lokal with the mean of luminanz over a square window. For each row the columns are summed
// over the window height, then a window slides along these sums. Positions too near the border for
// a whole window copy the nearest one that has it. Returns false when the window does not fit.
bool CToneMapping::LokalesMittel() {
    const bool bayer = mode == 2 || mode == 3;
    const int w = bayer ? width / 2 : width, h = bayer ? height / 2 : height;
    // Level 1 gives r = 2 and a 5 x 5 window, level 4 gives r = 5 and 11 x 11.
    const int r = windowLevel + 1, seite = 2 * r + 1;
    if (w < seite || h < seite) return false;
    const double flaeche = static_cast<double>(seite) * seite;
    std::vector<double> spalte(w);
    for (int y = r; y < h - r; ++y) {
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int k = y - r; k <= y + r; ++k) s += luminanz[static_cast<size_t>(k) * w + x];
            spalte[x] = s;
        }
        double fenster = 0;
        for (int x = 0; x < seite; ++x) fenster += spalte[x];
        uint16_t* zeile = &lokal[static_cast<size_t>(y) * w];
        for (int x = r; x < w - r; ++x) {
            // The first position already has its full sum from the loop above; later ones add the
            // column entering on the right and drop the one leaving on the left.
            if (x > r) fenster += spalte[x + r] - spalte[x - r - 1];
            zeile[x] = static_cast<uint16_t>(pixcore::TruncClamp<int>(fenster / flaeche, 0, 65535));
        }
        for (int x = 0; x < r; ++x) zeile[x] = zeile[r];
        for (int x = w - r; x < w; ++x) zeile[x] = zeile[w - r - 1];
    }
    // Whole rows are copied, side borders included, so this must follow the main loop, which
    // finishes rows r and h - r - 1.
    for (int y = 0; y < r; ++y) std::copy(&lokal[static_cast<size_t>(r) * w], &lokal[static_cast<size_t>(r + 1) * w], &lokal[static_cast<size_t>(y) * w]);
    for (int y = h - r; y < h; ++y)
        std::copy(&lokal[static_cast<size_t>(h - r - 1) * w], &lokal[static_cast<size_t>(h - r) * w], &lokal[static_cast<size_t>(y) * w]);
    return true;
}

int CToneMapping::Lauf(const void* const in[3], uint16_t* const out[3], bool mitLokal, int ebenen) {
    // No buffers although the size is valid means that memory was short (2); without a valid size
    // the object was not initialised (1).
    if (!bereit || luminanz.empty()) return luminanz.empty() && width > 0 && height > 0 ? 2 : 1;
    for (int k = 0; k < ebenen; ++k)
        if (!in[k] || !out[k]) return 1;
    if (!Luminanz(in)) return 1;
    if (mitLokal && !LokalesMittel()) return 1;
    const double K = adaptation * mittelLuminanz;
    const bool bayer = mode == 2 || mode == 3;
    // Must not be called for L = 0, because the local term divides by L. With L = 100 and K = 100
    // the global gain is 0.5; a brighter surround of M = 200 lowers it to about 0.30, a darker one
    // of M = 50 raises it to about 0.60. The 0.001 keeps the logarithm finite when M is 0.
    auto gewinn = [&](size_t j) {
        const double L = luminanz[j];
        if (!mitLokal) return L / (L + K);
        const double M = lokal[j];
        return L / (L + K + M * std::log(M / L + 0.001));
    };
    if (mode <= 1) {
        const size_t n = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < n; ++i) {
            if (luminanz[i] == 0) {
                out[0][i] = 0;
                continue;
            }
            // The local gain can exceed 1 when K is small and the surround darker than the pixel,
            // hence the limit in Begrenzt.
            out[0][i] = mitLokal ? Begrenzt(gewinn(i)) : Ausgabe(static_cast<double>(luminanz[i]) / (luminanz[i] + K));
        }
        return 0;
    }
    auto probe = [&](int ebene, size_t i, double L, double g) {
        // Luminance is truncated, so a dark pixel with a single blue sample of 5 has L = 0 and
        // comes out black.
        if (L == 0) return uint16_t(0);
        // An exponent of 1 keeps the sample's ratio to L, 0 gives grey. Sample 200 with L = 100,
        // exponent 0.5 and g = 0.4 gives 1.414 x 0.4 = 0.566, stored as 37072.
        return Begrenzt(std::pow(Probe(in[ebene], i) / L, saturation) * g);
    };
    if (bayer) {
        const int zw = width / 2, zh = height / 2;
        for (int cr = 0; cr < zh; ++cr)
            for (int cc = 0; cc < zw; ++cc) {
                const size_t j = static_cast<size_t>(cr) * zw + cc;
                const double L = luminanz[j];
                const double g = L == 0 ? 0 : gewinn(j);
                // The four samples of a cell share L and g, so the Bayer phase matters for the
                // luminance but no longer here.
                for (int dr = 0; dr < 2; ++dr)
                    for (int dc = 0; dc < 2; ++dc) {
                        const size_t i = static_cast<size_t>(2 * cr + dr) * width + 2 * cc + dc;
                        out[0][i] = probe(0, i, L, g);
                    }
            }
        return 0;
    }
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        const double L = luminanz[i];
        const double g = L == 0 ? 0 : gewinn(i);
        for (int k = 0; k < 3; ++k) out[k][i] = probe(k, i, L, g);
    }
    return 0;
}

int CToneMapping::MapGlobalRGB(const void* r, const void* g, const void* b, uint16_t* ro, uint16_t* go, uint16_t* bo) {
    if (mode != 4 && mode != 5) return 1;
    const void* const in[3] = {r, g, b};
    uint16_t* const out[3] = {ro, go, bo};
    return Lauf(in, out, false, 3);
}

namespace {
// Modes 4 and 5 take their three planes one after the other in one buffer.
void Teile(int mode, size_t n, const void* in, uint16_t* out, const void* ein[3], uint16_t* aus[3]) {
    const size_t bytes = (mode == 4) ? 1 : 2;
    for (int k = 0; k < 3; ++k) {
        // The input offset counts bytes, the output offset 16-bit elements: in mode 5 with n =
        // 1000 the second plane starts at byte 2000 of the input and at element 1000 of the
        // output.
        ein[k] = static_cast<const uint8_t*>(in) + k * n * bytes;
        aus[k] = out + k * n;
    }
}
}  // namespace

int CToneMapping::MapGlobal(const void* in, uint16_t* out) {
    if (mode < 0 || mode > 5) return 1;
    // Tested before Teile, since an offset added to a null pointer would get past the null test in
    // Lauf.
    if (!in || !out) return 1;
    const void* ein[3] = {in, nullptr, nullptr};
    uint16_t* aus[3] = {out, nullptr, nullptr};
    if (mode >= 4) Teile(mode, static_cast<size_t>(width) * height, in, out, ein, aus);
    return Lauf(ein, aus, false, mode >= 4 ? 3 : 1);
}

int CToneMapping::MapLocalRGB(const void* r, const void* g, const void* b, uint16_t* ro, uint16_t* go, uint16_t* bo) {
    if (mode != 4 && mode != 5) return 1;
    // Levels outside 1..4, negative ones included, select the global curve here.
    if (windowLevel < 1 || windowLevel > 4) return MapGlobalRGB(r, g, b, ro, go, bo);
    const void* const in[3] = {r, g, b};
    uint16_t* const out[3] = {ro, go, bo};
    return Lauf(in, out, true, 3);
}

int CToneMapping::MapLocal(const void* in, uint16_t* out) {
    // Here level 0 alone selects the global curve; other levels outside 1..4 return 1.
    if (windowLevel == 0) return MapGlobal(in, out);
    if (windowLevel < 0 || windowLevel > 4 || mode < 0 || mode > 5) return 1;
    if (!in || !out) return 1;
    const void* ein[3] = {in, nullptr, nullptr};
    uint16_t* aus[3] = {out, nullptr, nullptr};
    if (mode >= 4) Teile(mode, static_cast<size_t>(width) * height, in, out, ein, aus);
    return Lauf(ein, aus, true, mode >= 4 ? 3 : 1);
}
