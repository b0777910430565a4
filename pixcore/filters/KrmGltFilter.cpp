#include "filters/KrmGltFilter.h"

#include "core/Numerik.h"
#include "core/Vektorpfad.h"

#include <cstddef>
#include <cstring>

namespace {

using I64 = int64_t;

constexpr auto& Abs = pixcore::Abs<I64>;

// Quotient of non-negative values. Nearly all operands fit 32 bits, where
// the division is several times cheaper than a 64-bit one.
inline uint64_t QuotU(uint64_t a, uint64_t b) {
    if ((a | b) <= UINT32_MAX) return static_cast<uint32_t>(a) / static_cast<uint32_t>(b);
    return a / b;
}
inline I64 Quot(I64 a, I64 b) {
    return static_cast<I64>(QuotU(static_cast<uint64_t>(a), static_cast<uint64_t>(b)));
}
inline I64 Max(I64 a, I64 b) { return a > b ? a : b; }

// Neighbourhood of one pixel: centre, the four straight and four diagonal
// neighbours.
struct Nachbarn {
    I64 C, U, D, L, R, UL, UR, DL, DR;
};

// Mean along a direction with end pixels p and q.
enum class Mittel { Schmal, Breit, Ohne };  // (p+q+2C)>>2, (3p+3q+2C)>>3, (p+q)>>1

inline I64 Mitte(Mittel art, I64 p, I64 q, I64 c) {
    switch (art) {
    case Mittel::Schmal: return (p + q + 2 * c) >> 2;
    case Mittel::Breit: return (3 * p + 3 * q + 2 * c) >> 3;
    default: return (p + q) >> 1;
    }
}

// Result and strength of one stage (diagonal or straight): x weighted by
// wx plus y weighted by wy. Callers weigh each direction's mean by the
// curvature across it, so smoothing follows the structure.
struct Stufe {
    I64 wert, staerke;
};

inline Stufe Mische(I64 c, I64 x, I64 wx, I64 y, I64 wy) {
    const I64 s = wx + wy;
    if (s == 0) return {c, 0};
    // With an offset near the int limit both measures approach 2^31 and
    // 2 wx wy passes 2^63; unsigned it stays below 2^64, and the strength
    // itself is at most twice the smaller measure.
    const uint64_t doppelt = 2 * static_cast<uint64_t>(wx) * static_cast<uint64_t>(wy);
    return {Quot(x * wx + y * wy, s), static_cast<I64>(QuotU(doppelt, static_cast<uint64_t>(s)))};
}

// The two-stage variants 002 to 008.
inline I64 ZweiStufen(const Nachbarn& n, bool ersteDifferenz, Mittel art, I64 k) {
    I64 wm = Abs(2 * n.C - n.UL - n.DR);
    I64 wa = Abs(2 * n.C - n.UR - n.DL);
    I64 wh = Abs(2 * n.C - n.L - n.R);
    I64 wv = Abs(2 * n.C - n.U - n.D);
    if (ersteDifferenz) {
        wm += Abs(n.UL - n.DR);
        wa += Abs(n.UR - n.DL);
        wh += Abs(n.L - n.R);
        wv += Abs(n.U - n.D);
    }
    wm += k;
    wa += k;
    wh += k;
    wv += k;
    const I64 Mm = Mitte(art, n.UL, n.DR, n.C);
    const I64 Ma = Mitte(art, n.UR, n.DL, n.C);
    const I64 Mh = Mitte(art, n.L, n.R, n.C);
    const I64 Mv = Mitte(art, n.U, n.D, n.C);
    const Stufe d = Mische(n.C, Ma, wm, Mm, wa);
    const Stufe s = Mische(n.C, Mv, wh, Mh, wv);
    const I64 summe = d.staerke + s.staerke;
    if (summe < 1) return (d.wert + s.wert) >> 1;
    // Straight result trusted where the diagonal curvatures are strong.
    return Quot(s.wert * d.staerke + d.wert * s.staerke, summe);
}

inline I64 Gerade000(const Nachbarn& n) {
    const I64 h = Abs(2 * n.C - n.L - n.R);
    const I64 v = Abs(2 * n.C - n.U - n.D);
    const I64 Mh = (n.L + n.R + 2 * n.C) >> 2;
    const I64 Mv = (n.U + n.D + 2 * n.C) >> 2;
    if (h + v == 0) return (Mh + Mv) / 2;
    return Quot(v * Mh + h * Mv, h + v);
}

inline uint16_t Pixel(I64 v) { return static_cast<uint16_t>(v); }

// 006 and 008 with offsets up to 2^20 on one row of n pixels (pointers at
// the first filtered column). Every measure and mean then stays below 2^21
// and every dividend below 2^40, so all products are exact in double, and
// for a dividend below 2^53 the truncated double quotient equals the integer
// one: a quotient just below an integer n lies at least 1/b under it, more
// than the rounding error a/b * 2^-53. With offsets of at least 1 both
// measures of a stage are at least 1, so no stage strength or their sum is
// 0, and the loop has no branches left to keep the compiler from vectorising it.
constexpr int kSchnellGrenze = 1 << 20;

template <Mittel art>
inline int MitteSchnell(int p, int q, int c) {
    return art == Mittel::Schmal ? (p + q + 2 * c) >> 2 : (p + q) >> 1;
}

constexpr auto& AbsSchnell = pixcore::Abs<int>;

// Measures (offset k included) and means of pixel j's neighbourhood, as
// the row loops take them.
struct Umgebung {
    int32_t wm, wa, wh, wv, Mm, Ma, Mh, Mv;
};

template <Mittel art>
inline __attribute__((always_inline)) Umgebung Miss(const uint16_t* up, const uint16_t* mid, const uint16_t* dn,
                                                    int j, int k) {
    const int32_t C = mid[j], L = mid[j - 1], R = mid[j + 1];
    const int32_t U = up[j], UL = up[j - 1], UR = up[j + 1];
    const int32_t D = dn[j], DL = dn[j - 1], DR = dn[j + 1];
    return {AbsSchnell(2 * C - UL - DR) + k,   AbsSchnell(2 * C - UR - DL) + k, AbsSchnell(2 * C - L - R) + k,
            AbsSchnell(2 * C - U - D) + k,     MitteSchnell<art>(UL, DR, C),    MitteSchnell<art>(UR, DL, C),
            MitteSchnell<art>(L, R, C),        MitteSchnell<art>(U, D, C)};
}

template <Mittel art>
inline __attribute__((always_inline)) void ZeileSchnell(const uint16_t* __restrict up, const uint16_t* __restrict mid, const uint16_t* __restrict dn,
                  uint16_t* __restrict o, int n, int k) {
    for (int j = 0; j < n; ++j) {
        const Umgebung u = Miss<art>(up, mid, dn, j, k);
        const double wm = u.wm, wa = u.wa, wh = u.wh, wv = u.wv;
        const double Mm = u.Mm, Ma = u.Ma, Mh = u.Mh, Mv = u.Mv;
        const double sd = wm + wa, ss = wh + wv;
        const int dWert = static_cast<int>((Ma * wm + Mm * wa) / sd);
        const int dStaerke = static_cast<int>(2 * wm * wa / sd);
        const int sWert = static_cast<int>((Mv * wh + Mh * wv) / ss);
        const int sStaerke = static_cast<int>(2 * wh * wv / ss);
        const double zaehler = static_cast<double>(sWert) * dStaerke + static_cast<double>(dWert) * sStaerke;
        o[j] = static_cast<uint16_t>(static_cast<int>(zaehler / (dStaerke + sStaerke)));
    }
}

// The same row for offsets up to 2^18, in single precision and 32-bit
// integers, eight pixels to a vector: every quotient is first estimated in
// float, then made exact with the remainder in 32-bit integers. Where the
// processor has AVX2 this form takes about two thirds of the double one's
// time; the baseline copy lacks a 32-bit multiply and keeps the double form.
//
// Bounds: measures are below 2^17 + 2^18 < 2^19, their sums below 2^20,
// stage values (weighted means of means) below 2^16, strengths (at most
// twice the smaller measure) below 2^20, the final sum of strengths below
// 2^21 and at least 2 (each measure is at least 1). All operands are whole
// numbers below 2^24, so they convert to float exactly.
//
// Estimate: a dividend formed in float from exact operands by at most two
// products and a sum of positive terms carries a relative error of at most
// 3 x 2^-24; the rounded reciprocal and the product add 2 x 2^-24. So the
// estimate of a quotient q below 2^20 lies within q x 5 x 2^-24 < 1 of it,
// and its truncation q0 is trunc(q) - 1, trunc(q) or trunc(q) + 1.
//
// Correction: the remainder a - q0 x b lies in (-2b, 2b), inside int32,
// so the wrapping 32-bit products and differences give it exactly; below 0
// the quotient is q0 - 1, from b on q0 + 1, else q0.
constexpr int kFloatGrenze = 1 << 18;

inline int32_t QuotientFloat(float schaetzung, uint32_t a, int32_t b) {
    const int32_t q0 = static_cast<int32_t>(schaetzung);
    const int32_t rest = static_cast<int32_t>(a - static_cast<uint32_t>(q0) * static_cast<uint32_t>(b));
    return q0 - (rest < 0 ? 1 : 0) + (rest >= b ? 1 : 0);
}

inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

template <Mittel art>
inline __attribute__((always_inline)) void ZeileFloat(const uint16_t* __restrict up, const uint16_t* __restrict mid,
                                                      const uint16_t* __restrict dn, uint16_t* __restrict o, int n,
                                                      int k) {
    for (int j = 0; j < n; ++j) {
        const Umgebung u = Miss<art>(up, mid, dn, j, k);
        const int32_t wm = u.wm, wa = u.wa, wh = u.wh, wv = u.wv;
        const int32_t Mm = u.Mm, Ma = u.Ma, Mh = u.Mh, Mv = u.Mv;
        const int32_t sd = wm + wa, ss = wh + wv;
        const float fwm = static_cast<float>(wm), fwa = static_cast<float>(wa);
        const float fwh = static_cast<float>(wh), fwv = static_cast<float>(wv);
        const float rd = 1.0f / static_cast<float>(sd), rs = 1.0f / static_cast<float>(ss);
        const int32_t dWert = QuotientFloat(
            (static_cast<float>(Ma) * fwm + static_cast<float>(Mm) * fwa) * rd, U(Ma) * U(wm) + U(Mm) * U(wa), sd);
        const int32_t dStaerke = QuotientFloat(2.0f * fwm * fwa * rd, 2u * U(wm) * U(wa), sd);
        const int32_t sWert = QuotientFloat(
            (static_cast<float>(Mv) * fwh + static_cast<float>(Mh) * fwv) * rs, U(Mv) * U(wh) + U(Mh) * U(wv), ss);
        const int32_t sStaerke = QuotientFloat(2.0f * fwh * fwv * rs, 2u * U(wh) * U(wv), ss);
        const int32_t summe = dStaerke + sStaerke;
        const float zaehler = static_cast<float>(sWert) * static_cast<float>(dStaerke) +
                              static_cast<float>(dWert) * static_cast<float>(sStaerke);
        o[j] = static_cast<uint16_t>(QuotientFloat(zaehler * (1.0f / static_cast<float>(summe)),
                                                   U(sWert) * U(dStaerke) + U(dWert) * U(sStaerke), summe));
    }
}

// Wider vectors where the processor has them; every operation is exact, so
// the width cannot change a value.
template <Mittel art>
void Zeile(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* o, int n, int k) {
    auto doppelt = [=]() PIXCORE_KERN { ZeileSchnell<art>(up, mid, dn, o, n, k); };
    if (k <= kFloatGrenze)
        pixcore::Vektorisiert([=]() PIXCORE_KERN { ZeileFloat<art>(up, mid, dn, o, n, k); }, doppelt);
    else
        pixcore::Vektorisiert(doppelt);
}
void ZeileSchmal(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* o, int n, int k) {
    Zeile<Mittel::Schmal>(up, mid, dn, o, n, k);
}
void ZeileOhne(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* o, int n, int k) {
    Zeile<Mittel::Ohne>(up, mid, dn, o, n, k);
}

} // namespace

CKrmGltFilter000::CKrmGltFilter000()
    : in(nullptr), out(nullptr), inRows(0), inColumns(0), outColumns(0), region(), inRow(nullptr),
      inEnd(nullptr), outRow(nullptr), width(0), ersteZeile(0), letzteZeile(-1), ersteSpalte(0),
      letzteSpalte(-1) {}

CKrmGltFilter000::~CKrmGltFilter000() = default;

int CKrmGltFilter000::Glaettung(CI2Matrix* input, CI2Matrix* output) {
    if (!input) return -1;
    CBereich whole;
    whole.Init(0, 0, input->columns - 1, input->rows - 1);
    return Glaettung(&whole, input, output);
}

int CKrmGltFilter000::Glaettung(CBereich* r, CI2Matrix* input, CI2Matrix* output) {
    if (!r || !input || !output) return -1;
    in = input;
    out = output;
    region.Set(r);
    if (InitPointerBereich() != 0) return -1;
    Filterung();
    return 0;
}

int CKrmGltFilter000::InitPointerBereich() {
    inRows = in->rows;
    inColumns = in->columns;
    outColumns = out->columns;
    const int fr = region.firstRow, fc = region.firstColumn, lr = region.lastRow, lc = region.lastColumn;
    // A region outside the input, or an output too small for it, would make
    // the loops read or write past a plane; a plane left by a failed Create
    // claims its size without samples.
    if (!in->data || !out->data) return -1;
    if (fr < 0 || fc < 0 || lr < fr || lc < fc || lr >= inRows || lc >= inColumns) return -1;
    const int regionRows = lr - fr + 1, regionColumns = lc - fc + 1;
    if (out->rows < regionRows || outColumns < regionColumns) return -1;

    auto src = [this](int i, int j) { return in->data + static_cast<std::ptrdiff_t>(i) * inColumns + j; };
    auto dst = [this, fr, fc](int i, int j) {
        return out->data + static_cast<std::ptrdiff_t>(i - fr) * outColumns + (j - fc);
    };
    const std::size_t rowBytes = static_cast<std::size_t>(regionColumns) * sizeof(uint16_t);
    if (fr == 0) std::memcpy(dst(0, fc), src(0, fc), rowBytes);
    if (fc == 0)
        for (int i = fr; i <= lr; ++i) *dst(i, 0) = *src(i, 0);
    if (lr == inRows - 1) std::memcpy(dst(lr, fc), src(lr, fc), rowBytes);
    if (lc == inColumns - 1)
        for (int i = fr; i <= lr; ++i) *dst(i, lc) = *src(i, lc);

    ersteZeile = fr > 1 ? fr : 1;
    letzteZeile = lr < inRows - 2 ? lr : inRows - 2;
    ersteSpalte = fc > 1 ? fc : 1;
    letzteSpalte = lc < inColumns - 2 ? lc : inColumns - 2;
    width = letzteSpalte - ersteSpalte + 1;
    if (width < 0) width = 0;
    inRow = src(ersteZeile < inRows ? ersteZeile : 0, 0);
    inEnd = in->data + static_cast<std::ptrdiff_t>(inRows) * inColumns;
    outRow = out->data;
    return 0;
}

template <class Kern>
void CKrmGltFilter000::Schleife(Kern kern) {
    const int fr = region.firstRow, fc = region.firstColumn;
    const std::ptrdiff_t s = inColumns;
    for (int i = ersteZeile; i <= letzteZeile; ++i) {
        inRow = in->data + static_cast<std::ptrdiff_t>(i) * s;
        outRow = out->data + static_cast<std::ptrdiff_t>(i - fr) * outColumns;
        for (int j = ersteSpalte; j <= letzteSpalte; ++j) {
            const uint16_t* p = inRow + j;
            Nachbarn n;
            n.C = p[0];
            n.L = p[-1];
            n.R = p[1];
            n.U = p[-s];
            n.D = p[s];
            n.UL = p[-s - 1];
            n.UR = p[-s + 1];
            n.DL = p[s - 1];
            n.DR = p[s + 1];
            outRow[j - fc] = Pixel(kern(n));
        }
    }
}

template <class Zeile>
void CKrmGltFilter000::Zeilen(Zeile zeile) {
    const int fr = region.firstRow, fc = region.firstColumn;
    const std::ptrdiff_t s = inColumns;
    if (width <= 0) return;
    for (int i = ersteZeile; i <= letzteZeile; ++i) {
        inRow = in->data + static_cast<std::ptrdiff_t>(i) * s;
        outRow = out->data + static_cast<std::ptrdiff_t>(i - fr) * outColumns;
        const uint16_t* p = inRow + ersteSpalte;
        zeile(p - s, p, p + s, outRow + (ersteSpalte - fc), width);
    }
}

int CKrmGltFilter000::Filterung() {
    Schleife([](const Nachbarn& n) { return Gerade000(n); });
    return 0;
}

CKrmGltFilter001::CKrmGltFilter001() : shift(0) {}

int CKrmGltFilter001::Filterung() {
    // Shifts of 64 or more are undefined; every 17-bit curvature is 0 by then.
    const int sh = shift < 0 ? 0 : (shift > 63 ? 63 : shift);
    Schleife([sh](const Nachbarn& n) {
        const I64 h = Abs(2 * n.C - n.L - n.R), v = Abs(2 * n.C - n.U - n.D);
        const I64 m = Abs(2 * n.C - n.UL - n.DR), a = Abs(2 * n.C - n.UR - n.DL);
        return Max(m, a) < (Max(h, v) >> sh) ? Gerade000(n) : n.C;
    });
    return 0;
}

int CKrmGltFilter002::Filterung() {
    Schleife([](const Nachbarn& n) { return ZweiStufen(n, false, Mittel::Schmal, 0); });
    return 0;
}

int CKrmGltFilter003::Filterung() {
    Schleife([](const Nachbarn& n) { return ZweiStufen(n, true, Mittel::Schmal, 0); });
    return 0;
}

int CKrmGltFilter004::Filterung() {
    Schleife([](const Nachbarn& n) { return ZweiStufen(n, false, Mittel::Breit, 0); });
    return 0;
}

int CKrmGltFilter005::Filterung() {
    Schleife([](const Nachbarn& n) { return ZweiStufen(n, true, Mittel::Breit, 0); });
    return 0;
}

CKrmGltFilter006::CKrmGltFilter006(int k) : offset(k) {}

int CKrmGltFilter006::Filterung() {
    const I64 k = offset < 1 ? 1 : offset;
    if (k <= kSchnellGrenze) {
        Zeilen([k](const uint16_t* u, const uint16_t* m, const uint16_t* d, uint16_t* o, int n) {
            ZeileSchmal(u, m, d, o, n, static_cast<int>(k));
        });
        return 0;
    }
    Schleife([k](const Nachbarn& n) { return ZweiStufen(n, false, Mittel::Schmal, k); });
    return 0;
}

int CKrmGltFilter007::Filterung() {
    Schleife([](const Nachbarn& n) { return ZweiStufen(n, false, Mittel::Ohne, 0); });
    return 0;
}

CKrmGltFilter008::CKrmGltFilter008(int k) : offset(k) {}

int CKrmGltFilter008::Filterung() {
    const I64 k = offset < 1 ? 1 : offset;
    if (k <= kSchnellGrenze) {
        Zeilen([k](const uint16_t* u, const uint16_t* m, const uint16_t* d, uint16_t* o, int n) {
            ZeileOhne(u, m, d, o, n, static_cast<int>(k));
        });
        return 0;
    }
    Schleife([k](const Nachbarn& n) { return ZweiStufen(n, false, Mittel::Ohne, k); });
    return 0;
}
