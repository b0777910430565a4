#include "demosaic/BMFarbinterpolationD004bisD013.h"

#include "demosaic/DSerieKerne.h"
#include "core/Vektorpfad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <typeinfo>

using dserie::TruncClamp;

namespace {

const long long kMaxMass = 0x3fffffff;

long long Begrenze(long long m) {
    return m > kMaxMass ? kMaxMass : (m < -kMaxMass ? -kMaxMass : m);
}

// Share interpolation at a green site in single precision; the green
// differences to the four neighbours weight the directional estimates, the
// activity of the shares themselves chooses between them.
int AnteilFloat(const uint16_t* h, long w, float dU, float dD, float dL, float dR) {
    const float hW = h[w], hmW = h[-w], h1 = h[1], hm1 = h[-1];
    const float V = dU + dD != 0.0f ? (dU * hW + dD * hmW) / (dU + dD) : (hW + hmW) / 2.0f;
    const float H = dL + dR != 0.0f ? (dR * hm1 + dL * h1) / (dL + dR) : (hm1 + h1) / 2.0f;
    const float aV = std::fabs(hmW + hW - 2.0f * V) + std::fabs(hmW - hW) +
                     (std::fabs(static_cast<float>(h[-3 * w]) - hmW) +
                      std::fabs(hW - static_cast<float>(h[3 * w]))) *
                         0.25f;
    const float aH =
        std::fabs(hm1 + h1 - 2.0f * H) + std::fabs(h1 - hm1) +
        (std::fabs(static_cast<float>(h[3]) - h1) + std::fabs(hm1 - static_cast<float>(h[-3]))) *
            0.25f;
    if (aV + aH != 0.0f) return TruncClamp<int>((H * aV + V * aH) / (aV + aH));
    return TruncClamp<int>((V + H) * 0.5f);
}

// The same in integer arithmetic.
int AnteilInt(const uint16_t* h, long w, long long dU, long long dD, long long dL, long long dR) {
    const long long hW = h[w], hmW = h[-w], h1 = h[1], hm1 = h[-1];
    const long long V = dU + dD != 0 ? (dU * hW + dD * hmW) / (dU + dD) : (hW + hmW) >> 1;
    const long long H = dL + dR != 0 ? (dR * hm1 + dL * h1) / (dL + dR) : (hm1 + h1) >> 1;
    const long long aV = std::llabs(hmW + hW - 2 * V) + std::llabs(hmW - hW) +
                         (std::llabs(h[-3 * w] - hmW) + std::llabs(hW - h[3 * w])) / 4;
    const long long aH = std::llabs(hm1 + h1 - 2 * H) + std::llabs(h1 - hm1) +
                         (std::llabs(h[3] - h1) + std::llabs(hm1 - h[-3])) / 4;
    if (aV + aH != 0) return static_cast<int>((H * aV + V * aH) / (aV + aH));
    return static_cast<int>((V + H) / 2);
}

// FarbtonInterpolationFloat and FarbtonInterpolationInt: both shares at a
// green site, with row length w.
void BeideFloat(uint16_t* r, uint16_t* b, const uint16_t* g, long w) {
    const float g0 = g[0];
    const float dU = std::fabs(g0 - g[-w]), dD = std::fabs(g0 - g[w]);
    const float dL = std::fabs(g0 - g[-1]), dR = std::fabs(g0 - g[1]);
    *r = static_cast<uint16_t>(AnteilFloat(r, w, dU, dD, dL, dR));
    *b = static_cast<uint16_t>(AnteilFloat(b, w, dU, dD, dL, dR));
}

void BeideInt(uint16_t* r, uint16_t* b, const uint16_t* g, long w) {
    const long long g0 = g[0];
    const long long dU = std::llabs(g0 - g[-w]), dD = std::llabs(g0 - g[w]);
    const long long dL = std::llabs(g0 - g[-1]), dR = std::llabs(g0 - g[1]);
    *r = static_cast<uint16_t>(AnteilInt(r, w, dU, dD, dL, dR));
    *b = static_cast<uint16_t>(AnteilInt(b, w, dU, dD, dL, dR));
}

}  // namespace

// ---------------------------------------------------------------------------
// D004

BMFarbinterpolationD004::BMFarbinterpolationD004() = default;
BMFarbinterpolationD004::~BMFarbinterpolationD004() = default;

int BMFarbinterpolationD004::FarbKorrelation3(const uint16_t* v, const uint16_t* u, int sv,
                                              int su) {
    return Korrelation3Ganz(v, u, sv, su, &letztesMass);
}

inline int BMFarbinterpolationD004::Korrelation3Ganz(const uint16_t* v, const uint16_t* u, long sv,
                                                    long su, int* mass) const {
    const long long g0 = v[0], gp = v[sv], gm = v[-sv], yp = u[su], ym = u[-su];
    // Side corrections, product first; only where that green is positive.
    const long long em = gm > 0 ? g0 * (ym - gm) / gm : 0;
    const long long ep = gp > 0 ? g0 * (yp - gp) / gp : 0;
    auto zweiseitig = [&]() {
        const long long wm = std::llabs(g0 - gm), wp = std::llabs(g0 - gp);
        if (wm + wp == 0) return g0 + (ep + em) / 2;
        return g0 + (wm * ep + wp * em) / (wm + wp);
    };
    long long f;
    if (g0 < gm && g0 < gp) {
        f = gm == gp ? g0 + em : zweiseitig();
    } else if (g0 > gm && g0 > gp) {
        if (gm != gp) {
            if (gm > 0 && gp > 0)
                f = zweiseitig();
            else
                f = g0 + (gm > 0 ? em : ep);
        } else {
            f = gm > 0 ? g0 + em : (yp + ym) / 2;
        }
    } else if (gp != gm) {
        f = ym + (yp - ym) * (g0 - gm) / (gp - gm);
    } else {
        f = gm > 0 ? g0 + (em + ep) / 2 : (yp + ym) / 2;
    }
    *mass = static_cast<int>(Begrenze(std::llabs(yp + ym - 2 * f) + std::llabs(yp - ym)));
    return Klemme(f);
}

void BMFarbinterpolationD004::StufeAnteile() {
    if (typeid(*this) == typeid(BMFarbinterpolationD004))
        AnteilPassDirekt<BMFarbinterpolationD004,
                         &BMFarbinterpolationD004::Korrelation3Ganz>(false);
    else
        BMFarbinterpolationD001::StufeAnteile();
}

void BMFarbinterpolationD004::StufeEndAnteile() {
    if (typeid(*this) == typeid(BMFarbinterpolationD004))
        AnteilPassDirekt<BMFarbinterpolationD004,
                         &BMFarbinterpolationD004::Korrelation3Ganz>(true);
    else
        BMFarbinterpolationD001::StufeEndAnteile();
}

// ---------------------------------------------------------------------------
// D008

BMFarbinterpolationD008::BMFarbinterpolationD008() = default;
BMFarbinterpolationD008::~BMFarbinterpolationD008() = default;

int BMFarbinterpolationD008::FarbKorrelation3(const uint16_t* v, const uint16_t* u, int sv,
                                              int su) {
    return Korrelation3Verhaeltnis(v, u, sv, su, &letztesMass);
}

inline int BMFarbinterpolationD008::Korrelation3Verhaeltnis(const uint16_t* v, const uint16_t* u,
                                                           long sv, long su, int* mass) const {
    const long long g0 = v[0], gp = v[sv], gm = v[-sv], yp = u[su], ym = u[-su];
    const float qm = static_cast<float>(ym) * Kehrwert(gm);
    const float qp = static_cast<float>(yp) * Kehrwert(gp);
    long long f;
    if (g0 < gm && g0 < gp) {
        f = TruncClamp<int>((qm * static_cast<float>(gp - g0) + qp * static_cast<float>(gm - g0)) *
                   static_cast<float>(g0) * Kehrwert(gp + gm - 2 * g0));
    } else if (g0 > gm && g0 > gp) {
        if (gm > 0 && gp > 0)
            f = TruncClamp<int>(static_cast<float>(g0) *
                       (qm * static_cast<float>(g0 - gp) + qp * static_cast<float>(g0 - gm)) *
                       Kehrwert(2 * g0 - gp - gm));
        else
            f = (yp + ym) / 2;
    } else {
        f = gp == gm ? (yp + ym) / 2 : ym + (yp - ym) * (g0 - gm) / (gp - gm);
    }
    *mass = static_cast<int>(Begrenze(std::llabs(yp + ym - 2 * f) + std::llabs(yp - ym)));
    return Klemme(f);
}

namespace {
// D012 keeps D008's correlation.
bool KorrelationVonD008(const BMFarbinterpolationD008& a) {
    const std::type_info& t = typeid(a);
    return t == typeid(BMFarbinterpolationD008) || t == typeid(BMFarbinterpolationD012);
}
}  // namespace

void BMFarbinterpolationD008::StufeAnteile() {
    if (KorrelationVonD008(*this))
        AnteilPassDirekt<BMFarbinterpolationD008,
                         &BMFarbinterpolationD008::Korrelation3Verhaeltnis>(false);
    else
        BMFarbinterpolationD004::StufeAnteile();
}

void BMFarbinterpolationD008::StufeEndAnteile() {
    if (KorrelationVonD008(*this))
        AnteilPassDirekt<BMFarbinterpolationD008,
                         &BMFarbinterpolationD008::Korrelation3Verhaeltnis>(true);
    else
        BMFarbinterpolationD004::StufeEndAnteile();
}

int BMFarbinterpolationD008::FarbtonInterpolation(uint16_t* h, const uint16_t* g) {
    const long w = outColumns;
    const float g0 = g[0];
    *h = static_cast<uint16_t>(AnteilFloat(h, w, std::fabs(g0 - g[-w]), std::fabs(g0 - g[w]),
                                           std::fabs(g0 - g[-1]), std::fabs(g0 - g[1])));
    return 1;
}

// ---------------------------------------------------------------------------
// D012

BMFarbinterpolationD012::BMFarbinterpolationD012() : verfeinerungsMass(0) {}
BMFarbinterpolationD012::~BMFarbinterpolationD012() = default;

int BMFarbinterpolationD012::DurchlaufZahl() {
    if (glaettungen > 10) glaettungen = 10;
    return MitGlaettungen(8);
}

int BMFarbinterpolationD012::ChangeTopologieBMtoGruen() {
    TopologieAuf(pR);
    return 1;
}

int BMFarbinterpolationD012::KruemmungsInterpolation1(const uint16_t* v, int s) {
    return Klemme(dserie::KruemmungsFit<int>(v, s, &verfeinerungsMass));
}

int BMFarbinterpolationD012::KruemmungsInterpolation1W(const uint16_t* v) {
    return Klemme(dserie::KruemmungsFit<int>(v, 1, &verfeinerungsMass));
}

int BMFarbinterpolationD012::KruemmungsInterpolation1S(const uint16_t* v) {
    return Klemme(dserie::KruemmungsFit<int>(v, einSpalten, &verfeinerungsMass));
}

int BMFarbinterpolationD012::GruenAusVerfeinerung(const uint16_t* v) {
    const long long eW = KruemmungsInterpolation1W(v);
    const long long mW = verfeinerungsMass;
    const long long eS = KruemmungsInterpolation1S(v);
    const long long mS = verfeinerungsMass;
    if (mW + mS > 0) return Klemme(TabellenMittel(eS * mW + eW * mS, mW + mS));
    return Klemme((eW + eS) / 2);
}

int BMFarbinterpolationD012::GruenAufBlauInterpolation1() {
    const long x = zo + outColumns + 1;
    gruenZiel[x] = static_cast<uint16_t>(GruenAusVerfeinerung(ein + x));
    return 1;
}

int BMFarbinterpolationD012::GruenAufRotInterpolation1() {
    gruenZiel[zo] = static_cast<uint16_t>(GruenAusVerfeinerung(ein + zo));
    return 1;
}

namespace {

// Sites per block of the refinement's row loop.
constexpr int kFitBlock = 256;

// The two fits, along the row and along the column (stride n), with their
// measures at k sites two samples apart from v[0]. Each reads the source
// plane only and writes the block's own arrays, so the loop vectorises.
template <class T>
PIXCORE_KERN inline void FitsZeile(const uint16_t* __restrict v, long n, int k, int32_t* __restrict eW,
                                   int32_t* __restrict mW, int32_t* __restrict eS, int32_t* __restrict mS) {
    for (int j = 0; j < k; ++j) {
        int m;
        eW[j] = dserie::KruemmungsFit<T, true>(v + 2L * j, 1, &m);
        mW[j] = m;
        eS[j] = dserie::KruemmungsFit<T, true>(v + 2L * j, n, &m);
        mS[j] = m;
    }
}

// The combination of the two fits at k sites, for limits 0 <= lo <= hi
// <= 0xffff; false, with nothing written, when a measure of the block is
// 2^19 or more (or below 0), which the cell form then takes. Below that
// the sum of two measures is below 2^20, so the table's reciprocal is
// KehrwertBis2hoch20's, and the numerator (below 2^36) is rounded to
// float as the 64-bit integer is (dserie::FloatSummeZweierProdukte).
PIXCORE_KERN inline bool KombiniereFitsZeile(const int32_t* __restrict eW, const int32_t* __restrict mW,
                                             const int32_t* __restrict eS, const int32_t* __restrict mS,
                                             uint16_t* __restrict out, int k, int32_t lo, int32_t hi) {
    uint32_t gross = 0;
    for (int j = 0; j < k; ++j) gross |= static_cast<uint32_t>(mW[j]) | static_cast<uint32_t>(mS[j]);
    if (gross >= (1u << 19)) return false;
    auto klemme = [lo, hi](int32_t v) PIXCORE_KERN { return v < lo ? lo : (v > hi ? hi : v); };
    for (int j = 0; j < k; ++j) {
        const int32_t a = klemme(eW[j]), b = klemme(eS[j]);
        const int32_t s = mW[j] + mS[j];
        const float zaehler = dserie::FloatSummeZweierProdukte(b, mW[j], a, mS[j]);
        const int32_t q = dserie::TruncClampInt(zaehler * dserie::KehrwertBis2hoch20(s));
        out[j] = static_cast<uint16_t>(klemme(dserie::Waehle(s > 0, q, (a + b) / 2)));
    }
    return true;
}

// The cell's four samples of one refinement pass: the red-row site's value
// (rot), the two greens copied from the source, the blue-row site's value.
PIXCORE_KERN inline void VerfeinerungSpeichern(const uint16_t* __restrict e, const uint16_t* __restrict rot,
                                               const uint16_t* __restrict blau, uint16_t* __restrict z, long w,
                                               int k) {
    for (int j = 0; j < k; ++j) {
        const long x = 2L * j;
        z[x] = rot[j];
        z[x + 1] = e[x + 1];
        z[x + w] = e[x + w];
        z[x + w + 1] = blau[j];
    }
}

}  // namespace

template <class T>
void BMFarbinterpolationD012::VerfeinerungDirekt() {
    const long w = outColumns, n = einSpalten;
    const uint16_t* const e = ein;
    uint16_t* const z = gruenZiel;
    int letztesMass = verfeinerungsMass;
    auto kombiniere = [this](long long fitW, long long mW, long long fitS, long long mS) {
        const long long eW = Klemme(fitW), eS = Klemme(fitS);
        if (mW + mS > 0) return Klemme(TabellenMittel(eS * mW + eW * mS, mW + mS));
        return Klemme((eW + eS) / 2);
    };
    // The source has the output geometry. A pass writes the target only and
    // reads the source only, so where the two planes share no memory the
    // fits of a whole block may be formed before any value goes in; a
    // caller that hands one plane twice gets the cell walk, whose order
    // then defines the values.
    const std::size_t bytes = static_cast<std::size_t>(outRows) * static_cast<std::size_t>(outColumns) * sizeof(uint16_t);
    if (!pixcore::Ueberlappen(e, bytes, z, bytes)) {
        const int32_t lo = minGrey, hi = obergrenze;
        const bool zeilenGrenzen = lo >= 0 && lo <= hi && hi <= 0xffff;
        ZeilenDurchlauf([w, n, e, z, lo, hi, zeilenGrenzen, &kombiniere, &letztesMass](long, long o, int zellen) {
            int32_t fit[2][4][kFitBlock];
            uint16_t neu[2][kFitBlock];
            for (int start = 0; start < zellen; start += kFitBlock) {
                const int k = std::min(kFitBlock, zellen - start);
                const long x0 = o + 2L * start;
                // Blue-row site (o + w + 1) into fit[0], red-row site (o) into fit[1].
                const bool fertig = pixcore::Vektorisiert([=, &fit, &neu]() PIXCORE_KERN {
                    FitsZeile<T>(e + x0 + w + 1, n, k, fit[0][0], fit[0][1], fit[0][2], fit[0][3]);
                    FitsZeile<T>(e + x0, n, k, fit[1][0], fit[1][1], fit[1][2], fit[1][3]);
                    if (!zeilenGrenzen) return false;
                    if (!KombiniereFitsZeile(fit[0][0], fit[0][1], fit[0][2], fit[0][3], neu[0], k, lo, hi) ||
                        !KombiniereFitsZeile(fit[1][0], fit[1][1], fit[1][2], fit[1][3], neu[1], k, lo, hi))
                        return false;
                    VerfeinerungSpeichern(e + x0, neu[1], neu[0], z + x0, w, k);
                    return true;
                });
                if (!fertig)
                    for (int j = 0; j < k; ++j) {
                        const long x = x0 + 2L * j;
                        z[x + 1] = e[x + 1];
                        z[x + w] = e[x + w];
                        z[x + w + 1] =
                            static_cast<uint16_t>(kombiniere(fit[0][0][j], fit[0][1][j], fit[0][2][j], fit[0][3][j]));
                        z[x] = static_cast<uint16_t>(kombiniere(fit[1][0][j], fit[1][1][j], fit[1][2][j], fit[1][3][j]));
                    }
                letztesMass = fit[1][3][k - 1];
            }
        });
        verfeinerungsMass = letztesMass;
        return;
    }
    auto wert = [=, &letztesMass, &kombiniere](const uint16_t* v) {
        int mW, mS;
        const int fitW = dserie::KruemmungsFit<T>(v, 1, &mW);
        const int fitS = dserie::KruemmungsFit<T>(v, n, &mS);
        letztesMass = mS;
        return kombiniere(fitW, mW, fitS, mS);
    };
    Durchlauf([w, e, z, &wert](long, long o) {
        z[o + 1] = e[o + 1];
        z[o + w] = e[o + w];
        z[o + w + 1] = static_cast<uint16_t>(wert(e + o + w + 1));
        z[o] = static_cast<uint16_t>(wert(e + o));
    });
    verfeinerungsMass = letztesMass;
}

void BMFarbinterpolationD012::StufeVerfeinerung(uint16_t* quelle, uint16_t* ziel) {
    // The source has the output geometry: input and output cursors agree.
    ein = quelle;
    gruenZiel = ziel;
    const long w = outColumns;
    const Direkt d = DirekteSchritte();
    if (!d.bekannt) {
        Durchlauf([this, w](long, long o) {
            zm = zo = o;
            gruenZiel[o + 1] = ein[o + 1];
            gruenZiel[o + w] = ein[o + w];
            GruenAufBlauInterpolation1();
            GruenAufRotInterpolation1();
        });
    } else if (d.fitFloat) {
        VerfeinerungDirekt<float>();
    } else {
        VerfeinerungDirekt<int>();
    }
    UpdateZeitTabelle("GruenAufBlauInterpolation1...");
}

void BMFarbinterpolationD012::GruenTeil(int k, uint16_t* zweitesZiel) {
    StufeGruenSchaetzung("GruenAufBlauInterpolation...");
    StufeAnteile();
    gruenZiel = pR;
    StufeGruenWahl("GruenWichtungAufRot...", true);
    ChangeTopologieBMtoGruen();
    uint16_t* quelle = ein;
    uint16_t* ziel = (k % 2 != 0) ? pG : zweitesZiel;
    for (int i = 0; i < k; ++i) {
        // Each pass moves the grid one column on (the first by the topology
        // change), alternating between green and colour sites.
        if (i > 0) wartenderVersatz += 1;
        StufeVerfeinerung(quelle, ziel);
        quelle = ziel;
        ziel = ziel == pG ? zweitesZiel : pG;
    }
    TopologieZurueck(k % 2 != 0 ? 1 : 0);
    gruenZiel = pG;
}

int BMFarbinterpolationD012::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        GruenTeil(1, pBl);
        StufeFarbAnpassung();
        StufeEndAnteile();
        for (int i = 0; i < glaettungen; ++i) StufeGlaettung();
        StufeFarbtonInterpolation();
        StufeFarbBerechnung();
    });
}

// ---------------------------------------------------------------------------
// D013

BMFarbinterpolationD013::BMFarbinterpolationD013()
    : anz0(0), anz1(0), spitzenSchwelle(100), schaetzung1(0), schaetzung2(0), mass1(0), mass2(0),
      halbeMasse(false), verfeinerungen(1) {
    for (int i = 0; i < kMaxDurchlaeufe; ++i) {
        border[i] = i < 7 ? 2 : 0;
        pixelsPerStep[i] = 10000;
    }
}

BMFarbinterpolationD013::~BMFarbinterpolationD013() = default;

int BMFarbinterpolationD013::SetParameter(int* p, double* d) {
    if (!p) return 1;
    spitzenSchwelle = p[6] < 0 ? 0 : p[6];
    return BMFarbinterpolationD012::SetParameter(p, d);
}

int BMFarbinterpolationD013::GetParameter(int* p, double* d) {
    if (!p) return 1;
    BMFarbinterpolationD012::GetParameter(p, d);
    p[6] = spitzenSchwelle;
    return 1;
}

int BMFarbinterpolationD013::Verfeinerungen() const {
    return verfeinerungen < 1 ? 1 : (verfeinerungen > 6 ? 6 : verfeinerungen);
}

namespace {
// The three cases of the ratio correlation for one green geometry; f is
// clamped by the caller's clamp, the measure taken from the clamped f.
template <class K, class C>
DSERIE_INLINE void Korrelation4(long long g0, long long gp, long long gm, long long yp,
                                long long ym, K kehrwert, C klemme, int* f, int* mass) {
    const float qm = static_cast<float>(ym) * kehrwert(gm);
    const float qp = static_cast<float>(yp) * kehrwert(gp);
    long long e;
    if (g0 < gm && g0 < gp) {
        e = TruncClamp<int>((qm * static_cast<float>(gp - g0) + qp * static_cast<float>(gm - g0)) *
                   static_cast<float>(g0) * kehrwert(gm + gp - 2 * g0));
    } else if (g0 > gp && g0 >= gm) {
        e = TruncClamp<int>(static_cast<float>(g0) *
                   (qm * static_cast<float>(g0 - gp) + qp * static_cast<float>(g0 - gm)) *
                   kehrwert(2 * g0 - gm - gp));
    } else {
        e = gp == gm ? (yp + ym) / 2 : ym + (g0 - gm) * (yp - ym) / (gp - gm);
    }
    const long long fc = klemme(e);
    *f = static_cast<int>(fc);
    *mass = static_cast<int>(Begrenze(std::llabs(yp + ym - 2 * fc) + std::llabs(yp - ym)));
}
}  // namespace

namespace {

// Row form of the share pass (Korrelation4 for both diagonals of both
// estimates, Kombiniere, Anteile) for runs whose limits satisfy
// 0 <= lo <= hi <= 0xffff, without halved measures. Ranges then: samples
// and estimates are 16-bit, every clamped estimate f lies in [0, 0xffff],
// every measure below 2^18 (so Begrenze never bites) and every sum of two
// below 2^19; the combined value lies in [0, 2^16]. Each step is the cell
// form's operation on the same values:
// - reciprocals of whole numbers below 2^20 as KehrwertBis2hoch20;
// - the linear case's product (below 2^32) over a divisor below 2^16,
//   truncated toward zero as dserie::Quot does, exactly wherever it can
//   change the clamped result (LinearQuot);
// - the combination's numerator (below 2^36) rounded to float as the
//   64-bit integer is (dserie::FloatSummeZweierProdukte);
// - the shares' quotients skala x colour / sum for a scale below 2^15
//   (numerator below 2^31, sum at least the colour) through one float
//   reciprocal of the sum and an exact integer correction (AnteilQuot).
// Every branch is a select of values formed on all paths.
struct Korrelation4Ergebnis {
    int32_t f, mass;
};

// The linear case's quotient a b / n truncated toward zero, for |a|, |b|,
// |n| below 2^16 (n 0 taken as 1), where it matters: ym plus it is
// clamped into [lo, hi] within [0, 0xffff], so a quotient of magnitude
// 2^16 or more gives the clamped value of any other as large of its sign.
// The magnitude |a b| / |n| is estimated as |a| x |b| x (1 / |n|) in float
// (the factors exact, three roundings of 2^-24), held at 2^20 first: below
// 2^17 the estimate is within 0.024 of the quotient, its truncation c the
// floor or one either side, and the remainder |a b| - c |n| (below 2^17 in
// magnitude, exact in 32-bit unsigned arithmetic taken as int32, |a b|
// being below 2^32) puts it right; above, c and its correction stay above
// 2^16. The double divider did the same on half as many lanes per vector.
PIXCORE_KERN inline int32_t LinearQuot(int32_t a, int32_t b, int32_t n) {
    const int32_t aa = a < 0 ? -a : a, bb = b < 0 ? -b : b;
    const int32_t nn = (n < 0 ? -n : n) | (n == 0);
    const float schaetzung = static_cast<float>(aa) * static_cast<float>(bb) * (1.0f / static_cast<float>(nn));
    const float t = std::min(schaetzung, 0x1p20f);
    const int32_t c = static_cast<int32_t>(t);
    const uint32_t produkt = static_cast<uint32_t>(aa) * static_cast<uint32_t>(bb);
    const int32_t rest = static_cast<int32_t>(produkt - static_cast<uint32_t>(c) * static_cast<uint32_t>(nn));
    const int32_t betrag = c - (rest < 0) + (rest >= nn);
    // All ones where the quotient is negative (n 0 counts as positive).
    const int32_t minus = (a ^ b ^ n) >> 31;
    return (betrag ^ minus) - minus;
}

PIXCORE_KERN inline Korrelation4Ergebnis Korrelation4Zeile(int32_t g0, int32_t gp, int32_t gm, int32_t yp,
                                                           int32_t ym, int32_t lo, int32_t hi) {
    using dserie::KehrwertBis2hoch20;
    using dserie::TruncClampInt;
    using dserie::Waehle;
    const float qm = static_cast<float>(ym) * KehrwertBis2hoch20(gm);
    const float qp = static_cast<float>(yp) * KehrwertBis2hoch20(gp);
    const bool tal = (g0 < gm) & (g0 < gp);
    const bool gipfel = (g0 > gp) & (g0 >= gm);
    // gm + gp - 2 g0 in the valley, its negation on the peak: positive
    // there, below 2^17 either way.
    const int32_t krumm = gm + gp - 2 * g0;
    const float k = KehrwertBis2hoch20(krumm < 0 ? -krumm : krumm);
    const float eTal =
        (qm * static_cast<float>(gp - g0) + qp * static_cast<float>(gm - g0)) * static_cast<float>(g0) * k;
    // The peak's value g0 x (qm x (g0 - gp) + qp x (g0 - gm)) x k is the
    // valley's expression with both differences negated: negation is exact
    // and rounding to nearest is symmetric about 0, so it is -eTal to the
    // bit.
    const float eGipfel = -eTal;
    const int32_t nenner = gp - gm;
    const int32_t eLinear = Waehle(nenner == 0, (yp + ym) / 2, ym + LinearQuot(g0 - gm, yp - ym, nenner));
    int32_t e = Waehle(tal | gipfel, TruncClampInt(tal ? eTal : eGipfel), eLinear);
    e = e < lo ? lo : (e > hi ? hi : e);
    const int32_t a = yp + ym - 2 * e, b = yp - ym;
    return {e, (a < 0 ? -a : a) + (b < 0 ? -b : b)};
}

PIXCORE_KERN inline int32_t KombiniereZeile(Korrelation4Ergebnis x1, Korrelation4Ergebnis x2) {
    const int32_t s = x1.mass + x2.mass;
    const float z = dserie::FloatSummeZweierProdukte(x2.f, x1.mass, x1.f, x2.mass);
    const int32_t q = dserie::TruncClampInt(z * dserie::KehrwertBis2hoch20(s));
    return dserie::Waehle(s < 1, (x1.f + x2.f) / 2, q);
}

// The two shares divide by one sum s = g + r + b (each part in
// [0, 2^16], so s < 2^18): the quotients skala x colour / s for skala in
// [0, 2^15) have numerators N below 2^31 and lie in [0, skala], all in
// 32-bit lanes. With the float reciprocal of s (exact in float) the
// estimate t = float(N) x (1 / s) is within three roundings of 2^-24 of
// N / s, so within 0.006 of it; its truncation c is floor(N / s) or one
// either side. The remainder N - c s, below 2^19 in magnitude, is exact in
// 32-bit unsigned arithmetic taken as int32 and puts c right: one less
// where it is negative, one more where it reaches s. Eight lanes per AVX2
// vector where the double reciprocal gave four and split every vector.
PIXCORE_KERN inline int32_t AnteilQuot(int32_t zaehler, int32_t s, float kehrwert) {
    const int32_t c = static_cast<int32_t>(static_cast<float>(zaehler) * kehrwert);
    const int32_t rest = static_cast<int32_t>(static_cast<uint32_t>(zaehler) -
                                              static_cast<uint32_t>(c) * static_cast<uint32_t>(s));
    return c - (rest < 0) + (rest >= s);
}

// Both shares as the cell form stores them (to 16 bits).
struct AnteilPaar {
    uint32_t rot, blau;
};

PIXCORE_KERN inline AnteilPaar AnteileZeile(int32_t skala, int32_t g, int32_t r, int32_t b) {
    const int32_t s = g + r + b;
    const int32_t teiler = s < 1 ? 1 : s;
    const float kehrwert = 1.0f / static_cast<float>(teiler);
    const int32_t qr = AnteilQuot(skala * r, teiler, kehrwert);
    const int32_t qb = AnteilQuot(skala * b, teiler, kehrwert);
    return {static_cast<uint32_t>(dserie::Waehle(s < 1, 0, qr)) & 0xffffu,
            static_cast<uint32_t>(dserie::Waehle(s < 1, 0, qb)) & 0xffffu};
}

// p[0] and p[1] from one 32-bit word, in memory order (see dserie::Vor).
struct Paar {
    int32_t erst, zweit;
};
PIXCORE_KERN inline Paar PaarBei(const uint16_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return {static_cast<int32_t>(v & 0xffffu), static_cast<int32_t>(v >> 16)};
}
PIXCORE_KERN inline void PaarNach(uint16_t* p, uint32_t erst, uint32_t zweit) {
    const uint32_t v = erst | (zweit << 16);
    std::memcpy(p, &v, sizeof v);
}

// The combined value of the row (or, kSpalte, the column) estimate from
// both diagonals at k sites, into out; m and a as for AnteileStellen.
template <bool kSpalte>
PIXCORE_KERN inline void KombiniertZeile(const uint16_t* __restrict m, const uint16_t* __restrict a,
                                         int32_t* __restrict out, long n, long w, int k, int32_t lo, int32_t hi) {
    auto wahl = [](Paar p) PIXCORE_KERN { return kSpalte ? p.zweit : p.erst; };
    for (int j = 0; j < k; ++j) {
        const long x = 2L * j;
        const uint16_t* const mx = m + x;
        const int32_t ym1 = dserie::Vor(mx, n - 1), yp1 = dserie::Nach(mx, n - 1);
        const int32_t ym2 = dserie::Vor(mx, n + 1), yp2 = dserie::Nach(mx, n + 1);
        const int32_t g0 = wahl(PaarBei(a + x));
        const Korrelation4Ergebnis e1 =
            Korrelation4Zeile(g0, wahl(PaarBei(a + x + w - 1)), wahl(PaarBei(a + x - w + 1)), yp1, ym1, lo, hi);
        const Korrelation4Ergebnis e2 =
            Korrelation4Zeile(g0, wahl(PaarBei(a + x + w + 1)), wahl(PaarBei(a + x - w - 1)), yp2, ym2, lo, hi);
        out[j] = KombiniereZeile(e1, e2);
    }
}

// Sites per block of the share loops.
constexpr int kAnteilBlock = 256;

// The shares at k sites of one kind two samples apart: m the mosaic at the
// first site (row length n), a the estimates (row and column estimate side
// by side, row length w), the shares into b and c beside them. At a red
// site the combined value is the blue, at a blue site the red.
// Three loops per block (the row estimate's value, the column estimate's,
// the shares) instead of one: the one loop held more values than the
// vector registers and spilled them on every site, and interleaved its
// 16-bit results one by one. Each estimate and share pair is read and
// written as the 32-bit word it forms with its neighbour, which the cell
// walk reads or writes too.
template <bool kBlau>
PIXCORE_KERN inline void AnteileStellen(const uint16_t* __restrict m, const uint16_t* __restrict a,
                                        uint16_t* __restrict b, uint16_t* __restrict c, long n, long w,
                                        int k, int32_t lo, int32_t hi, int32_t skala) {
    int32_t hs[kAnteilBlock], vs[kAnteilBlock];
    for (int s0 = 0; s0 < k; s0 += kAnteilBlock) {
        const int len = std::min(kAnteilBlock, k - s0);
        const uint16_t* const ms = m + 2L * s0;
        const uint16_t* const as = a + 2L * s0;
        KombiniertZeile<false>(ms, as, hs, n, w, len, lo, hi);
        KombiniertZeile<true>(ms, as, vs, n, w, len, lo, hi);
        uint16_t* const bs = b + 2L * s0;
        uint16_t* const cs = c + 2L * s0;
        for (int j = 0; j < len; ++j) {
            const long x = 2L * j;
            const int32_t c0 = dserie::Vor(ms + x, 0);
            const Paar g = PaarBei(as + x);
            const int32_t h = hs[j], v = vs[j];
            const AnteilPaar ah = AnteileZeile(skala, g.erst, kBlau ? h : c0, kBlau ? c0 : h);
            const AnteilPaar av = AnteileZeile(skala, g.zweit, kBlau ? v : c0, kBlau ? c0 : v);
            PaarNach(bs + x, ah.rot, av.rot);
            PaarNach(cs + x, ah.blau, av.blau);
        }
    }
}

}  // namespace

bool BMFarbinterpolationD013::AnteileInZeilen() {
    const int lo = minGrey, hi = obergrenze;
    if (halbeMasse || lo < 0 || lo > hi || hi > 0xffff) return false;
    // The shares' quotients are formed in 32-bit lanes (AnteilQuot).
    if (anteilSkala < 0 || anteilSkala > 0x7fff) return false;
    // The pass reads the mosaic and the estimates and writes the two share
    // planes; the work planes are the run's own, apart from each other and
    // from the input.
    const std::size_t ebene = static_cast<std::size_t>(outRows) * static_cast<std::size_t>(outColumns) * sizeof(uint16_t);
    const std::size_t mosaik = static_cast<std::size_t>(bayerRows) * static_cast<std::size_t>(einSpalten) * sizeof(uint16_t);
    for (const uint16_t* p : {pB, pC})
        if (pixcore::Ueberlappen(p, ebene, ein, mosaik) || pixcore::Ueberlappen(p, ebene, pA, ebene))
            return false;
    if (pixcore::Ueberlappen(pB, ebene, pC, ebene)) return false;
    const long n = einSpalten, w = outColumns;
    const uint16_t* const e = ein;
    const uint16_t* const a = pA;
    uint16_t* const b = pB;
    uint16_t* const c = pC;
    const int32_t skala = anteilSkala;
    long letzteM = -1, letzteO = -1;
    ZeilenDurchlauf([=, &letzteM, &letzteO](long zm0, long o, int zellen) {
        pixcore::Vektorisiert([=]() PIXCORE_KERN {
            AnteileStellen<false>(e + zm0, a + o, b + o, c + o, n, w, zellen, lo, hi, skala);
            AnteileStellen<true>(e + zm0 + n + 1, a + o + w + 1, b + o + w + 1, c + o + w + 1, n, w, zellen,
                                 lo, hi, skala);
        });
        letzteM = zm0 + 2L * (zellen - 1);
        letzteO = o + 2L * (zellen - 1);
    });
    // The fields keep the blue site's diagonal estimates of the last cell,
    // as the cell walk leaves them.
    if (letzteO >= 0) {
        const uint16_t* mb = ein + letzteM + n + 1;
        const long ob = letzteO + w + 1;
        Korrelation4_0(mb, pA + ob, pA + ob + 1, diagPlus, outDiagPlus, &schaetzung1, &mass1, &schaetzung2,
                       &mass2);
    }
    return true;
}

inline void BMFarbinterpolationD013::Korrelation4_0(const uint16_t* c, const uint16_t* p,
                                                    const uint16_t* q, long sc, long sg, int* e1,
                                                    int* m1, int* e2, int* m2) const {
    auto kw = [this](long long i) { return Kehrwert(i); };
    auto kl = [this](long long v) { return Klemme(v); };
    Korrelation4(p[0], p[sg], p[-sg], c[sc], c[-sc], kw, kl, e1, m1);
    Korrelation4(q[0], q[sg], q[-sg], c[sc], c[-sc], kw, kl, e2, m2);
}

int BMFarbinterpolationD013::FarbKorrelation4_0(const uint16_t* c, const uint16_t* p,
                                                const uint16_t* q, int sc, int sg) {
    Korrelation4_0(c, p, q, sc, sg, &schaetzung1, &mass1, &schaetzung2, &mass2);
    return 1;
}

inline void BMFarbinterpolationD013::Korrelation4_1(const uint16_t* p, const uint16_t* q,
                                                    const uint16_t* g, long s, int* e1, int* m1,
                                                    int* e2, int* m2) const {
    auto kw = [this](long long i) { return Kehrwert(i); };
    auto kl = [this](long long v) { return Klemme(v); };
    Korrelation4(g[0], g[s], g[-s], p[s], p[-s], kw, kl, e1, m1);
    Korrelation4(g[0], g[s], g[-s], q[s], q[-s], kw, kl, e2, m2);
}

int BMFarbinterpolationD013::FarbKorrelation4_1(const uint16_t* p, const uint16_t* q,
                                                const uint16_t* g, int s) {
    Korrelation4_1(p, q, g, s, &schaetzung1, &mass1, &schaetzung2, &mass2);
    return 1;
}

int BMFarbinterpolationD013::FarbtonAufRotBerechnung() {
    const uint16_t* m = ein + zm;
    const long o = zo;
    FarbKorrelation4_0(m, pA + o, pA + o + 1, diagMinus, outDiagMinus);
    const int eH1 = schaetzung1, mH1 = mass1, eV1 = schaetzung2, mV1 = mass2;
    FarbKorrelation4_0(m, pA + o, pA + o + 1, diagPlus, outDiagPlus);
    const int bH = Kombiniere(eH1, mH1, schaetzung1, mass1);
    const int bV = Kombiniere(eV1, mV1, schaetzung2, mass2);
    dserie::Anteile(anteilSkala, pA[o], m[0], bH, pB + o, pC + o);
    dserie::Anteile(anteilSkala, pA[o + 1], m[0], bV, pB + o + 1, pC + o + 1);
    return 1;
}

int BMFarbinterpolationD013::FarbtonAufBlauBerechnung() {
    const uint16_t* m = ein + zm + einSpalten + 1;
    const long o = zo + outColumns + 1;
    FarbKorrelation4_0(m, pA + o, pA + o + 1, diagMinus, outDiagMinus);
    const int eH1 = schaetzung1, mH1 = mass1, eV1 = schaetzung2, mV1 = mass2;
    FarbKorrelation4_0(m, pA + o, pA + o + 1, diagPlus, outDiagPlus);
    const int rH = Kombiniere(eH1, mH1, schaetzung1, mass1);
    const int rV = Kombiniere(eV1, mV1, schaetzung2, mass2);
    dserie::Anteile(anteilSkala, pA[o], rH, m[0], pB + o, pC + o);
    dserie::Anteile(anteilSkala, pA[o + 1], rV, m[0], pB + o + 1, pC + o + 1);
    return 1;
}

inline void BMFarbinterpolationD013::AnteileDirekt(long zelleM, long o) {
    int e1, m1, e2, m2, eH1, mH1, eV1, mV1;
    // At the red site, then at the blue site, as the two steps do.
    const uint16_t* m = ein + zelleM;
    Korrelation4_0(m, pA + o, pA + o + 1, diagMinus, outDiagMinus, &eH1, &mH1, &eV1, &mV1);
    Korrelation4_0(m, pA + o, pA + o + 1, diagPlus, outDiagPlus, &e1, &m1, &e2, &m2);
    int h = Kombiniere(eH1, mH1, e1, m1);
    int v = Kombiniere(eV1, mV1, e2, m2);
    dserie::Anteile(anteilSkala, pA[o], m[0], h, pB + o, pC + o);
    dserie::Anteile(anteilSkala, pA[o + 1], m[0], v, pB + o + 1, pC + o + 1);
    m = ein + zelleM + einSpalten + 1;
    const long ob = o + outColumns + 1;
    Korrelation4_0(m, pA + ob, pA + ob + 1, diagMinus, outDiagMinus, &eH1, &mH1, &eV1, &mV1);
    Korrelation4_0(m, pA + ob, pA + ob + 1, diagPlus, outDiagPlus, &e1, &m1, &e2, &m2);
    h = Kombiniere(eH1, mH1, e1, m1);
    v = Kombiniere(eV1, mV1, e2, m2);
    dserie::Anteile(anteilSkala, pA[ob], h, m[0], pB + ob, pC + ob);
    dserie::Anteile(anteilSkala, pA[ob + 1], v, m[0], pB + ob + 1, pC + ob + 1);
    schaetzung1 = e1;
    mass1 = m1;
    schaetzung2 = e2;
    mass2 = m2;
}

void BMFarbinterpolationD013::StufeAnteile() {
    if (!DirekteSchritte().bekannt) {
        BMFarbinterpolationD012::StufeAnteile();
        return;
    }
    if (!AnteileInZeilen()) Durchlauf([this](long m, long o) { AnteileDirekt(m, o); });
    Beschrifte("FarbtonAufRotBerechnung... KntAnz %d ExtAnz %d", kntAnz, extAnz);
}

inline void BMFarbinterpolationD013::EndAnteileDirekt(long o) {
    using dserie::AnteileMitOffset;
    int e1, m1, e2, m2, eH1, mH1, eV1, mV1;
    // FarbtonAufRotBerechnungNeu, FarbtonAufBlauBerechnungNeu and
    // FarbtonAnpassungRotUndBlau.
    Korrelation4_1(pB + o, pB + o + 1, pG + o, outDiagMinus, &eH1, &mH1, &eV1, &mV1);
    Korrelation4_1(pB + o, pB + o + 1, pG + o, outDiagPlus, &e1, &m1, &e2, &m2);
    int h = Kombiniere(eH1, mH1, e1, m1);
    int v = Kombiniere(eV1, mV1, e2, m2);
    AnteileMitOffset(anteilSkala, anteilOffset, pB[o], pG[o], h, &rotH_R, &blauH_R);
    AnteileMitOffset(anteilSkala, anteilOffset, pB[o + 1], pG[o], v, &rotV_R, &blauV_R);
    const long ob = o + outColumns + 1;
    Korrelation4_1(pB + ob, pB + ob + 1, pG + ob, outDiagMinus, &eH1, &mH1, &eV1, &mV1);
    Korrelation4_1(pB + ob, pB + ob + 1, pG + ob, outDiagPlus, &e1, &m1, &e2, &m2);
    h = Kombiniere(eH1, mH1, e1, m1);
    v = Kombiniere(eV1, mV1, e2, m2);
    AnteileMitOffset(anteilSkala, anteilOffset, h, pG[ob], pB[ob], &rotH_B, &blauH_B);
    AnteileMitOffset(anteilSkala, anteilOffset, v, pG[ob], pB[ob + 1], &rotV_B, &blauV_B);
    schaetzung1 = e1;
    mass1 = m1;
    schaetzung2 = e2;
    mass2 = m2;
    zo = o;
    BMFarbinterpolationD001::FarbtonAnpassungRotUndBlau();
}

void BMFarbinterpolationD013::StufeEndAnteile() {
    if (!DirekteSchritte().bekannt) {
        BMFarbinterpolationD012::StufeEndAnteile();
        return;
    }
    Durchlauf([this](long, long o) { EndAnteileDirekt(o); });
    Beschrifte("FarbtonAufRotBerechnung... KntAnz %d ExtAnz %d", kntAnz, extAnz);
}

int BMFarbinterpolationD013::FarbtonAufRotBerechnungNeu() {
    const long o = zo;
    FarbKorrelation4_1(pB + o, pB + o + 1, pG + o, outDiagMinus);
    const int eH1 = schaetzung1, mH1 = mass1, eV1 = schaetzung2, mV1 = mass2;
    FarbKorrelation4_1(pB + o, pB + o + 1, pG + o, outDiagPlus);
    const int bH = Kombiniere(eH1, mH1, schaetzung1, mass1);
    const int bV = Kombiniere(eV1, mV1, schaetzung2, mass2);
    dserie::AnteileMitOffset(anteilSkala, anteilOffset, pB[o], pG[o], bH, &rotH_R, &blauH_R);
    dserie::AnteileMitOffset(anteilSkala, anteilOffset, pB[o + 1], pG[o], bV, &rotV_R, &blauV_R);
    return 1;
}

int BMFarbinterpolationD013::FarbtonAufBlauBerechnungNeu() {
    const long o = zo + outColumns + 1;
    FarbKorrelation4_1(pB + o, pB + o + 1, pG + o, outDiagMinus);
    const int eH1 = schaetzung1, mH1 = mass1, eV1 = schaetzung2, mV1 = mass2;
    FarbKorrelation4_1(pB + o, pB + o + 1, pG + o, outDiagPlus);
    const int rH = Kombiniere(eH1, mH1, schaetzung1, mass1);
    const int rV = Kombiniere(eV1, mV1, schaetzung2, mass2);
    dserie::AnteileMitOffset(anteilSkala, anteilOffset, rH, pG[o], pB[o], &rotH_B, &blauH_B);
    dserie::AnteileMitOffset(anteilSkala, anteilOffset, rV, pG[o], pB[o + 1], &rotV_B, &blauV_B);
    return 1;
}

int BMFarbinterpolationD013::FarbtonGlaettungM(const uint16_t* h, const uint16_t* g,
                                               uint16_t* maske) {
    const int w = outColumns;
    const long long a = PikDetektion(h, w - 1);
    const long long b = PikDetektion(h, w + 1);
    // A threshold below 0 would leave a zero weight sum below.
    const long long t = spitzenSchwelle < 0 ? 0 : spitzenSchwelle;
    if (a <= t && b <= t) {
        *maske = 0;
        return 0;
    }
    if (a <= t) return FarbtonGlaettung(h, g, w + 1) + 0x8000;
    if (b <= t) return FarbtonGlaettung(h, g, w - 1);
    const long long c =
        (b * FarbtonGlaettung(h, g, w + 1) + a * FarbtonGlaettung(h, g, w - 1)) / (a + b);
    return static_cast<int>(a < b ? c + 0x8000 : c);
}

int BMFarbinterpolationD013::FarbtonGlaettung1M(const uint16_t* k, uint16_t* h, uint16_t* maske) {
    const long w = outColumns;
    // A change here makes the diagonal neighbours worth examining again.
    maske[-(w - 1)] = maske[w - 1] = maske[-(w + 1)] = maske[w + 1] = 1;
    *h = static_cast<uint16_t>(dserie::KandidatAnwenden(k, *h, w));
    return 1;
}

int BMFarbinterpolationD013::FarbtonInterpolationFloat(uint16_t* r, uint16_t* b,
                                                       const uint16_t* g) {
    BeideFloat(r, b, g, outColumns);
    return 1;
}

int BMFarbinterpolationD013::FarbtonInterpolationInt(uint16_t* r, uint16_t* b, const uint16_t* g) {
    BeideInt(r, b, g, outColumns);
    return 1;
}

int BMFarbinterpolationD013::FarbtonInterpolation(uint16_t* r, uint16_t* b, const uint16_t* g) {
    const long w = outColumns;
    const long long g0 = g[0];
    const long long dU = std::llabs(g0 - g[-w]), dD = std::llabs(g0 - g[w]);
    const long long dL = std::llabs(g0 - g[-1]), dR = std::llabs(g0 - g[1]);
    auto mittel = [this](long long zaehler, long long summe) -> long long {
        return TabellenMittel(zaehler, summe);
    };
    for (uint16_t* h : {r, b}) {
        const long long hW = h[w], hmW = h[-w], h1 = h[1], hm1 = h[-1];
        const long long V = dU + dD != 0 ? mittel(dU * hW + dD * hmW, dU + dD) : (hW + hmW) >> 1;
        const long long H = dL + dR != 0 ? mittel(dR * hm1 + dL * h1, dL + dR) : (hm1 + h1) >> 1;
        const long long aV = std::llabs(hmW + hW - 2 * V) + std::llabs(hmW - hW) +
                             (std::llabs(h[-3 * w] - hmW) + std::llabs(hW - h[3 * w])) / 4;
        const long long aH = std::llabs(hm1 + h1 - 2 * H) + std::llabs(h1 - hm1) +
                             (std::llabs(h[3] - h1) + std::llabs(hm1 - h[-3])) / 4;
        *h = static_cast<uint16_t>(aV + aH != 0 ? mittel(H * aV + V * aH, aV + aH) : (V + H) / 2);
    }
    return 1;
}

void BMFarbinterpolationD013::StufeGlaettungMaske() {
    if (glaettungen < 1) return;
    // Every mask word non-zero: the first iteration examines every share.
    std::memset(pA, 0x01, static_cast<size_t>(outRows) * outColumns * sizeof(uint16_t));
    const long w = outColumns;
    struct Paar {
        long maske;
        uint16_t* kandidat;
        uint16_t* anteil;
    };
    auto paare = [this, w](long o, Paar* p) {
        const long ob = o + w + 1;
        p[0] = {o, pB + o, pR + o};
        p[1] = {ob, pB + ob, pR + ob};
        p[2] = {o + 1, pC + o, pBl + o};
        p[3] = {ob + 1, pC + ob, pBl + ob};
    };
    auto zaehleDurchlauf = [this] {
        if (outWorkRows > 0 && outWorkColumns > 0)
            ZaehlePixel(static_cast<long long>(outWorkColumns) * outWorkRows / 2);
    };
    for (int it = 0; it < glaettungen; ++it) {
        anz0 = anz1 = 0;
        Durchlauf(
            [this, &paare, w](long, long o) {
                Paar p[4];
                paare(o, p);
                const long site[4] = {o, o + w + 1, o, o + w + 1};
                for (int i = 0; i < 4; ++i)
                    if (pA[p[i].maske] != 0)
                        *p[i].kandidat = static_cast<uint16_t>(
                            FarbtonGlaettungM(p[i].anteil, pG + site[i], pA + p[i].maske));
            },
            false);
        zaehleDurchlauf();
        Beschrifte("FarbtonGlaettung... Anz0 %d Anz1 %d ", anz0, anz1);
        ersetzungen = 0;
        Durchlauf(
            [this, &paare](long, long o) {
                Paar p[4];
                paare(o, p);
                for (int i = 0; i < 4; ++i)
                    if (*p[i].kandidat != 0)
                        FarbtonGlaettung1M(p[i].kandidat, p[i].anteil, pA + p[i].maske);
            },
            false);
        zaehleDurchlauf();
        Beschrifte("FarbtonGlaettung1... Anz %d ", ersetzungen, 0);
    }
}

void BMFarbinterpolationD013::StufeAnteilInterpolation(const char* label, bool ganzzahlig, long d1,
                                                       long d2) {
    const long w = outColumns;
    if (!DirekteSchritte().bekannt)
        Durchlauf([this, ganzzahlig, d1, d2](long, long o) {
            for (long x : {o + d1, o + d2}) {
                if (ganzzahlig)
                    FarbtonInterpolationInt(pR + x, pBl + x, pG + x);
                else
                    FarbtonInterpolationFloat(pR + x, pBl + x, pG + x);
            }
        });
    else if (ganzzahlig)
        Durchlauf([this, d1, d2, w](long, long o) {
            for (long x : {o + d1, o + d2}) BeideInt(pR + x, pBl + x, pG + x, w);
        });
    else
        Durchlauf([this, d1, d2, w](long, long o) {
            for (long x : {o + d1, o + d2}) BeideFloat(pR + x, pBl + x, pG + x, w);
        });
    UpdateZeitTabelle(label);
}

namespace {
const char* AnteilLabel(bool wahl, bool ganzzahlig) {
    if (!wahl) return "FarbtonInterpolation...";
    return ganzzahlig ? "FarbtonInterpolationInt..." : "FarbtonInterpolationFloat...";
}
}  // namespace

void BMFarbinterpolationD013::FarbTeil(bool wahl) {
    StufeFarbAnpassung();
    StufeEndAnteile();
    StufeGlaettungMaske();
    const bool ganz = wahl && GanzzahligGewaehlt();
    StufeAnteilInterpolation(AnteilLabel(wahl, ganz), ganz, 1, outColumns);
    StufeFarbBerechnung();
}

void BMFarbinterpolationD013::FarbTeilOhneGlaettung(bool wahl) {
    StufeFarbAnpassung();
    StufeEndAnteile();
    const bool ganz = wahl && GanzzahligGewaehlt();
    const long w = outColumns;
    const char* label = AnteilLabel(wahl, ganz);
    StufeAnteilInterpolation(label, ganz, 1, w);
    // The colour sites again, from the shares of their four green neighbours.
    StufeAnteilInterpolation(label, ganz, 2, w + 1);
    if (glaettungen > 0) StufeAnteilInterpolation(label, ganz, 1, w);
    StufeFarbBerechnung();
}

int BMFarbinterpolationD013::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        GruenTeil(1, pBl);
        FarbTeil(false);
    });
}
