#include "filters/SchaerfeFilter.h"

#include "filters/FilterRahmen.h"

#include "pixcore/Ablauf.h"
#include "core/BildFunktionen.h"
#include "core/DaempfungsLuts.h"
#include "core/FarbDifferenzen.h"
#include "core/Numerik.h"
#include "core/Vektorpfad.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <typeinfo>
#include <vector>

using filterrahmen::Text;

namespace {

using I64 = int64_t;

constexpr auto& Abs = pixcore::Abs<I64>;
// Shifts outside 0 .. 62 are undefined on 64 bits; no product here reaches
// 2^62, so 62 gives what any larger shift would.
inline int Schub(int s) { return s < 0 ? 0 : (s > 62 ? 62 : s); }
inline long long Zweihoch(int s) { return 1LL << Schub(s); }

// The pass of SchaerfeFilter000 in 32 bits over restrict-qualified planes
// (see PassSchnell), with selects in place of branches; m >= 0.
// `detail(k, G, M)` gives the detail of pixel k.
template <class Detail32>
PIXCORE_KERN inline void PassZeile(const uint16_t* __restrict gIn, uint16_t* __restrict gOut,
                                   const uint16_t* __restrict rIn, uint16_t* __restrict rOut,
                                   const uint16_t* __restrict bIn, uint16_t* __restrict bOut, std::size_t count,
                                   Detail32 detail, int32_t S, int s, int32_t E, int e, int32_t m) {
    // Toward m by h without crossing it; the pivot is m itself.
    auto toward = [m](int32_t D, int32_t h) PIXCORE_KERN {
        const int32_t ab = std::max(D - h, m);
        const int32_t auf = std::min(D + h, m);
        return static_cast<uint16_t>(D > m ? ab : auf);
    };
    for (std::size_t k = 0; k < count; ++k) {
        const int32_t G = gIn[k];
        const int32_t M = gOut[k];
        const int32_t d = detail(k, G, M);
        const int32_t t = (S * d) >> s;
        const int32_t ed = E * d;
        const int32_t h = (ed < 0 ? -ed : ed) >> e;
        const int32_t g = G + t;
        gOut[k] = static_cast<uint16_t>(std::min(std::max(g, 0), m));
        rOut[k] = toward(rIn[k], h);
        bOut[k] = toward(bIn[k], h);
    }
}

// What the 32-bit passes take from a filter.
struct Werte32 {
    const uint16_t* gi;
    uint16_t* go;
    const uint16_t* ri;
    uint16_t* ro;
    const uint16_t* bi;
    uint16_t* bo;
    std::size_t count;
    int32_t S, E, m;
    int s, e;
};

// Whether the pass may run in 32 bits (see PassSchnell), and with what.
bool Pruefe32(const SchaerfeFilter000& f, int64_t detailGrenze, Werte32& w) {
    const CI2Matrix* ebenen[6] = {f.redIn, f.greenIn, f.blueIn, f.redOut, f.greenOut, f.blueOut};
    const std::size_t count = static_cast<std::size_t>(f.redOut->rows) * static_cast<std::size_t>(f.redOut->columns);
    const std::size_t bytes = count * sizeof(uint16_t);
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            if (pixcore::Ueberlappen(ebenen[i]->data, bytes, ebenen[j]->data, bytes)) return false;
    const int64_t grenze = int64_t{1} << 30;
    if (Abs(f.sharpNum) * detailGrenze > grenze || Abs(f.desatNum) * detailGrenze > grenze) return false;
    // With m >= 0 the clamp of the green is a maximum and a minimum.
    if (f.maxGrey < 0) return false;
    w = {f.greenIn->data, f.greenOut->data, f.redIn->data, f.redOut->data, f.blueIn->data, f.blueOut->data, count,
         f.sharpNum, f.desatNum, f.maxGrey, std::min(Schub(f.sharpShift), 31), std::min(Schub(f.desatShift), 31)};
    return true;
}

// Largest entry of t[0 .. last].
int64_t Groesste(const uint16_t* t, int last) {
    int64_t g = 0;
    for (int i = 0; i <= last; ++i) g = std::max<int64_t>(g, t[i]);
    return g;
}

} // namespace

// ---------------------------------------------------------------- SchaerfeFilter000

SchaerfeFilter000::SchaerfeFilter000()
    : sharpNum(1), sharpShift(0), desatNum(1), desatShift(0) {}

SchaerfeFilter000::~SchaerfeFilter000() = default;

template <class Middle>
int SchaerfeFilter000::Lauf(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                            CI2Matrix* bOut, Middle middle) {
    return SechsEbenenLauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        FarbDifferenzen(&region, rIn, gIn, bIn, maxGrey);
        UpdateZeitTabelleUndUeberwachung(Text("FarbDifferenzen = %d ", maxGrey).c_str());
        middle();
        const int pass = SchaerfungPlusEntsaettigung();
        if (pass != 0) throw pass;
        UpdateZeitTabelleUndUeberwachung(Text("SchaerfungPlusEntsaettigung S %d/%lld E %d/%lld ", sharpNum,
                                              Zweihoch(sharpShift), desatNum, Zweihoch(desatShift))
                                             .c_str());
        FarbSummenMitGrenze(&region, rOut, gOut, bOut, maxGrey);
        UpdateZeitTabelleUndUeberwachung(Text("FarbSummenMitGrenze GwMax= %d ", maxGrey).c_str());
    });
}

void SchaerfeFilter000::MeanLabel() {
    UpdateZeitTabelleUndUeberwachung(Text("KastenMittelung FilterLen = %d ", filterLength).c_str());
}

int SchaerfeFilter000::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                  CI2Matrix* gOut, CI2Matrix* bOut) {
    return Lauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        filterrahmen::KastenMittel(filterLength, gIn, gOut);
        MeanLabel();
    });
}

template <class Detail>
void SchaerfeFilter000::Pass(Detail detail) {
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(redOut->rows) * redOut->columns;
    const I64 m = maxGrey;
    const int s = Schub(sharpShift), e = Schub(desatShift);
    const I64 S = sharpNum, E = desatNum;
    // Each colour difference moves towards m by h without crossing it. The
    // pivot is m itself, not the offset m + 1 that equal red and green give.
    auto toward = [m](I64 D, I64 h) {
        if (D > m) return D - h < m ? m : D - h;
        return D + h > m ? m : D + h;
    };
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        const I64 G = greenIn->data[k];
        const I64 M = greenOut->data[k];
        const I64 d = detail(G - M, M);
        const I64 t = (S * d) >> s;  // arithmetic: rounds towards minus infinity
        const I64 h = Abs(E * d) >> e;
        const I64 g = G + t;
        greenOut->data[k] = static_cast<uint16_t>(g < 0 ? 0 : (g > m ? m : g));
        redOut->data[k] = static_cast<uint16_t>(toward(redIn->data[k], h));
        blueOut->data[k] = static_cast<uint16_t>(toward(blueIn->data[k], h));
    }
}

// The pass runs once per frame over every pixel. With the products of the
// numerators and every detail below 2^30 in magnitude, each step of Pass
// stays inside 32 bits, where it gives what the 64-bit form gives: the
// sharpened green within 2^30 + 65535, the colour differences moved by
// less than 2^30, and a shift by 31 or more of a value below 2^31 giving 0
// or -1 as it would in 64 bits. Then the pass runs as a loop over
// restrict-qualified planes with selects in place of branches, once per
// instruction set (where the detail needs a table, the table reads keep it
// element by element).
template <class Detail32>
bool SchaerfeFilter000::PassSchnell(Detail32 detail, int64_t detailGrenze) {
    Werte32 w;
    if (!Pruefe32(*this, detailGrenze, w)) return false;
    auto element = [detail](std::size_t, int32_t G, int32_t M) PIXCORE_KERN { return detail(G - M, M); };
    pixcore::Vektorisiert([=]() PIXCORE_KERN {
        PassZeile(w.gi, w.go, w.ri, w.ro, w.bi, w.bo, w.count, element, w.S, w.s, w.E, w.e, w.m);
    });
    return true;
}

int SchaerfeFilter000::SchaerfungPlusEntsaettigung() {
    if (PassSchnell([](int32_t d, int32_t) PIXCORE_KERN { return d; }, 0xffff)) return 0;
    Pass([](I64 d, I64) { return d; });
    return 0;
}

int SchaerfeFilter000::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 4; }

int SchaerfeFilter000::SetAblaufUeberwachungUndZeitTabelle(AblaufUeberwachung* m, CTimeTable* t) {
    SetAblaufUeberwachung(m);
    SetZeitTabelle(t);
    return 0;
}

int SchaerfeFilter000::SetParameter(int* ints, double*) {
    filterLength = ints[0] < 1 ? 1 : ints[0];
    sharpNum = ints[1];
    sharpShift = ints[2] < 0 ? 0 : ints[2];
    desatNum = ints[3];
    desatShift = ints[4] < 0 ? 0 : ints[4];
    filterType = ints[7];
    return 1;
}

int SchaerfeFilter000::GetParameter(int* ints, double*) {
    ints[0] = filterLength;
    ints[1] = sharpNum;
    ints[2] = sharpShift;
    ints[3] = desatNum;
    ints[4] = desatShift;
    ints[7] = filterType;
    return 1;
}

// ---------------------------------------------------------------- SchaerfeFilter001

int SchaerfeFilter001::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                  CI2Matrix* gOut, CI2Matrix* bOut) {
    return Lauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        filterrahmen::GaussMittel(filterLength, gIn, gOut);
        MeanLabel();
    });
}

// ---------------------------------------------------------------- SchaerfeFilter002

SchaerfeFilter002::SchaerfeFilter002() : greenPreLength(1), greenPreType(1) {}

bool SchaerfeFilter002::Vorglaettung(int type, int length, CI2Matrix* in, CI2Matrix* out) {
    if (type == 0)
        filterrahmen::KastenMittel(length, in, out);
    else if (type == 1)
        filterrahmen::GaussMittel(length, in, out);
    else
        return false;
    return true;
}

int SchaerfeFilter002::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                  CI2Matrix* gOut, CI2Matrix* bOut) {
    return Lauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        const bool smoothed = greenPreLength > 0 && Vorglaettung(greenPreType, greenPreLength, gIn, gOut);
        MeanLabel();
        if (smoothed) SchnelleBildCopy(gOut, gIn);
        UpdateZeitTabelleUndUeberwachung("SchnelleBildCopy Gruen");
        filterrahmen::Mittel(filterType, filterLength, gIn, gOut);
        MeanLabel();
    });
}

int SchaerfeFilter002::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 6; }

int SchaerfeFilter002::SetParameter(int* ints, double* reals) {
    SchaerfeFilter000::SetParameter(ints, reals);
    greenPreLength = ints[5];
    greenPreType = ints[8];
    return 1;
}

int SchaerfeFilter002::GetParameter(int* ints, double* reals) {
    SchaerfeFilter000::GetParameter(ints, reals);
    ints[5] = greenPreLength;
    ints[8] = greenPreType;
    return 1;
}

// ---------------------------------------------------------------- SchaerfeFilter003

SchaerfeFilter003::SchaerfeFilter003() : diffPreLength(1), diffPreType(1) {}

int SchaerfeFilter003::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                  CI2Matrix* gOut, CI2Matrix* bOut) {
    return Lauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        bool green = false, red = false, blue = false;
        if (greenPreLength > 0) {
            green = Vorglaettung(greenPreType, greenPreLength, gIn, gOut);
            MeanLabel();
        }
        if (diffPreLength > 0) {
            red = Vorglaettung(diffPreType, diffPreLength, rIn, rOut);
            MeanLabel();
            blue = Vorglaettung(diffPreType, diffPreLength, bIn, bOut);
            MeanLabel();
        }
        if (red) SchnelleBildCopy(rOut, rIn);
        if (green) SchnelleBildCopy(gOut, gIn);
        if (blue) SchnelleBildCopy(bOut, bIn);
        if (red || green || blue) UpdateZeitTabelleUndUeberwachung("SchnelleBildCopy ");
        filterrahmen::Mittel(filterType, filterLength, gIn, gOut);
        MeanLabel();
    });
}

int SchaerfeFilter003::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) {
    const bool p = greenPreLength > 0, q = diffPreLength > 0;
    if (p && q) return 8;
    if (q) return 7;
    if (p) return 6;
    return 4;
}

int SchaerfeFilter003::SetParameter(int* ints, double* reals) {
    SchaerfeFilter002::SetParameter(ints, reals);
    diffPreLength = ints[6];
    diffPreType = ints[9];
    return 1;
}

int SchaerfeFilter003::GetParameter(int* ints, double* reals) {
    SchaerfeFilter002::GetParameter(ints, reals);
    ints[6] = diffPreLength;
    ints[9] = diffPreType;
    return 1;
}

// ---------------------------------------------------------------- SchaerfeFilter004

SchaerfeFilter004::SchaerfeFilter004() : dampLength((0x3fff + 1) >> 6), dampTable(nullptr), dampLut(nullptr) {}

int SchaerfeFilter004::SchaerfungPlusEntsaettigung() {
    if (!dampTable) return 7;
    const I64 L = dampLength;
    const uint16_t* table = dampTable;
    const int32_t L32 = dampLength;
    // Table entries and details both stay within 16 bits.
    if (PassSchnell(
            [L32, table](int32_t d, int32_t) PIXCORE_KERN {
                const int32_t a = d < 0 ? -d : d;
                if (a >= L32) return d;
                return d < 0 ? -static_cast<int32_t>(table[a]) : static_cast<int32_t>(table[a]);
            },
            0xffff))
        return 0;
    Pass([L, table](I64 d, I64) {
        const I64 a = Abs(d);
        if (a >= L) return d;
        return d < 0 ? -static_cast<I64>(table[a]) : static_cast<I64>(table[a]);
    });
    return 0;
}

int SchaerfeFilter004::SetParameter(int* ints, double* reals) {
    SchaerfeFilter003::SetParameter(ints, reals);
    dampLength = ints[10];
    UpdateDaempfungsLut();
    return 1;
}

int SchaerfeFilter004::GetParameter(int* ints, double* reals) {
    SchaerfeFilter003::GetParameter(ints, reals);
    ints[10] = dampLength;
    return 1;
}

int SchaerfeFilter004::SetDaempfungsLut(DaempfungsLut000* lut) {
    dampLut = lut;
    return UpdateDaempfungsLut() == 2 ? 2 : 0;
}

int SchaerfeFilter004::UpdateDaempfungsLut() {
    if (!dampLut) return 1;
    try {
        dampLut->Aktualisiere(dampLength);
    } catch (const std::bad_alloc&) {
        // The object kept its old table, built for another length.
        dampTable = nullptr;
        return 2;
    }
    dampTable = dampLut->table;
    return 0;
}

// ---------------------------------------------------------------- SchaerfeFilter005

SchaerfeFilter005::SchaerfeFilter005()
    : rootThreshold(256), shiftA(6), shiftB(6), tableA(nullptr), tableB(nullptr), rootLuts(nullptr) {}

int SchaerfeFilter005::GedaempftesDetail(int detail, int greenMean) {
    if (!tableA || !tableB || !dampTable || !rootLuts) return detail;
    // The tables hold maximum + 1 entries; a mean above it (input above the
    // grey range) reads the last one.
    int top = maxGrey < rootLuts->maximum ? maxGrey : rootLuts->maximum;
    if (top < 0) top = 0;
    const int M = greenMean < 0 ? 0 : (greenMean > top ? top : greenMean);
    const I64 k = (static_cast<I64>(detail) * tableB[M]) >> Schub(shiftB);
    const I64 a = Abs(k);
    if (a >= dampLength) return detail;
    const I64 r = (static_cast<I64>(dampTable[a]) * tableA[M]) >> Schub(shiftA);
    return static_cast<int>(k < 0 ? -r : r);
}

int SchaerfeFilter005::SchaerfungPlusEntsaettigung() {
    if (!dampTable || !tableA || !tableB) return 7;
    // A class derived from 005 may replace the damping; this one's own is
    // written out below in 32 bits, where the tables allow it.
    if (typeid(*this) == typeid(SchaerfeFilter005) && DaempfungSchnell()) return 0;
    Pass([this](I64 d, I64 M) { return static_cast<I64>(GedaempftesDetail(static_cast<int>(d), static_cast<int>(M))); });
    return 0;
}

// GedaempftesDetail in 32 bits: a detail (|d| <= 65535) times an entry of
// table B below 2^15 stays below 2^31, as does a damping entry times an
// entry of table A below 2^31; shifts by 31 or more of such values give 0
// or -1 as in 64 bits. The damped detail is then at most that product
// shifted, or the detail itself.
bool SchaerfeFilter005::DaempfungSchnell() {
    if (!rootLuts) return PassSchnell([](int32_t d, int32_t) PIXCORE_KERN { return d; }, 0xffff);
    int top = maxGrey < rootLuts->maximum ? maxGrey : rootLuts->maximum;
    if (top < 0) top = 0;
    const int32_t L = dampLength;
    const int64_t maxB = Groesste(tableB, top);
    const int64_t maxA = Groesste(tableA, top);
    const int64_t maxD = L > 0 ? Groesste(dampTable, L - 1) : 0;
    if (maxB >= (1 << 15) || maxD * maxA >= (int64_t{1} << 31)) return false;
    const int sA = std::min(Schub(shiftA), 31), sB = std::min(Schub(shiftB), 31);
    const uint16_t* A = tableA;
    const uint16_t* B = tableB;
    const uint16_t* T = dampTable;
    const int64_t grenze = std::max<int64_t>(0xffff, (maxD * maxA) >> sA);
    // Without a damping entry every detail stays as it is.
    if (L < 1) return PassSchnell([](int32_t d, int32_t) PIXCORE_KERN { return d; }, 0xffff);
    Werte32 w;
    if (!Pruefe32(*this, grenze, w)) return false;
    std::vector<uint32_t> paare;
    try {
        paare.resize(static_cast<std::size_t>(top) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i <= top; ++i) paare[i] = A[i] | (static_cast<uint32_t>(B[i]) << 16);
    const uint32_t* AB = paare.data();
    // Three table reads per pixel keep a loop element by element; here they
    // have a loop of their own over a block of pixels (table A and B at the
    // clamped mean, then the damping entry at the normalised detail, L for
    // details that stay, whose entry exists), so that the arithmetic after
    // them runs in vectors: the damped detail, then the pass.
    pixcore::Vektorisiert([=]() PIXCORE_KERN {
        constexpr std::size_t kBlock = 512;
        int32_t a[kBlock], b[kBlock], eintrag[kBlock], detail[kBlock];
        for (std::size_t start = 0; start < w.count; start += kBlock) {
            const std::size_t n = std::min(kBlock, w.count - start);
            const uint16_t* G = w.gi + start;
            const uint16_t* M = w.go + start;
            for (std::size_t i = 0; i < n; ++i) {
                const uint32_t ab = AB[std::min(static_cast<int32_t>(M[i]), top)];
                a[i] = static_cast<int32_t>(ab & 0xffff);
                b[i] = static_cast<int32_t>(ab >> 16);
                const int32_t k = ((G[i] - M[i]) * b[i]) >> sB;
                eintrag[i] = T[std::min(k < 0 ? -k : k, L)];
            }
            for (std::size_t i = 0; i < n; ++i) {
                const int32_t d = G[i] - M[i];
                const int32_t k = (d * b[i]) >> sB;
                const int32_t r = (eintrag[i] * a[i]) >> sA;
                detail[i] = (k < 0 ? -k : k) < L ? (k < 0 ? -r : r) : d;
            }
            PassZeile(G, w.go + start, w.ri + start, w.ro + start, w.bi + start, w.bo + start, n,
                      [&detail](std::size_t i, int32_t, int32_t) PIXCORE_KERN { return detail[i]; }, w.S, w.s, w.E,
                      w.e, w.m);
        }
    });
    return true;
}

int SchaerfeFilter005::SetParameter(int* ints, double* reals) {
    SchaerfeFilter004::SetParameter(ints, reals);
    rootThreshold = ints[11];
    shiftA = ints[12];
    shiftB = ints[13];
    UpdateWurzelLuts();
    return 1;
}

int SchaerfeFilter005::GetParameter(int* ints, double* reals) {
    SchaerfeFilter004::GetParameter(ints, reals);
    ints[11] = rootThreshold;
    ints[12] = shiftA;
    ints[13] = shiftB;
    return 1;
}

int SchaerfeFilter005::SetWurzelLuts(WurzelLuts000* luts) {
    rootLuts = luts;
    return UpdateWurzelLuts() == 2 ? 2 : 0;
}

int SchaerfeFilter005::UpdateWurzelLuts() {
    if (!rootLuts) return 1;
    try {
        rootLuts->Aktualisiere(rootThreshold, shiftA, shiftB, maxGrey);
    } catch (const std::bad_alloc&) {
        tableA = tableB = nullptr;
        return 2;
    }
    tableA = rootLuts->rising;
    tableB = rootLuts->falling;
    return 0;
}
