#include "filters/KantenGlaettung.h"

#include "filters/FilterRahmen.h"

#include "pixcore/Ablauf.h"
#include "core/BildFunktionen.h"
#include "core/FarbDifferenzen.h"
#include "core/Gradient.h"
#include "core/Numerik.h"

#include <cstddef>
#include <cstring>

using filterrahmen::Text;

namespace {

using I64 = int64_t;

constexpr auto& Abs = pixcore::Abs<I64>;

// Runs `f(A, G, C, M)` -> new C on every pixel of a (products of plane
// values are formed in 64 bits: differences of colour differences reach 17
// bits).
template <class F>
void JedesPixel(CI2Matrix* a, CI2Matrix* g, CI2Matrix* c, CI2Matrix* gMean, F f) {
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(a->rows) * a->columns;
    for (std::ptrdiff_t k = 0; k < count; ++k)
        c->data[k] = static_cast<uint16_t>(f(I64{a->data[k]}, I64{g->data[k]}, I64{c->data[k]}, I64{gMean->data[k]}));
}

// Colour mean where green has detail, the colour itself where it varies.
inline I64 Mischung(I64 A, I64 C, I64 w) {
    const I64 v = Abs(A - C);
    return w + v == 0 ? A : (w * C + v * A) / (w + v);
}

// Pulled towards m in proportion to the weight w (the pivot is m, not the
// m + 1 that equal red and green give).
inline I64 Zug(I64 A, I64 m, I64 w) {
    const I64 u = Abs(A - m);
    return w + u == 0 ? A : (A - m) * u / (w + u) + m;
}

} // namespace

KantenGlaettung000::KantenGlaettung000() = default;

KantenGlaettung000::~KantenGlaettung000() = default;

void KantenGlaettung000::Mittel(CI2Matrix* in, CI2Matrix* out) {
    filterrahmen::Mittel(filterType, filterLength, in, out);
    UpdateZeitTabelleUndUeberwachung(
        Text(filterType == 0 ? "KastenMittelung FilterLen = %d " : "GaussMittelung FilterLen = %d ", filterLength)
            .c_str());
}

void KantenGlaettung000::Gradient(CI2Matrix* in, CI2Matrix* out, const char* label) {
    // The gradient leaves its outer rows and columns alone; a weight of 0
    // there keeps those pixels' colour rather than reusing stale plane data.
    std::memset(out->data, 0, static_cast<std::size_t>(out->rows) * out->columns * sizeof(uint16_t));
    GradientenBetrag1(in, out);
    UpdateZeitTabelleUndUeberwachung(label);
}

void KantenGlaettung000::Differenzen() {
    FarbDifferenzen(&region, redIn, greenIn, blueIn, maxGrey);
    UpdateZeitTabelleUndUeberwachung(Text("FarbDifferenzen = %d ", maxGrey).c_str());
}

void KantenGlaettung000::Summen() {
    FarbSummenMitGrenze(&region, redOut, greenOut, blueOut, maxGrey);
    UpdateZeitTabelleUndUeberwachung(Text("FarbSummenMitGrenze GwMax= %d ", maxGrey).c_str());
}

void KantenGlaettung000::GruenKopie(const char* label) {
    SchnelleBildCopy(greenIn, greenOut);
    UpdateZeitTabelleUndUeberwachung(label);
}

// The means of all three planes, each colour mixed by the green detail,
// green passed through.
void KantenGlaettung000::MittelUndMischung() {
    Mittel(redIn, redOut);
    Mittel(greenIn, greenOut);
    Mittel(blueIn, blueOut);
    Glaettung0(redIn, greenIn, redOut, greenOut);
    UpdateZeitTabelleUndUeberwachung("Glaettung0 ");
    Glaettung0(blueIn, greenIn, blueOut, greenOut);
    UpdateZeitTabelleUndUeberwachung("Glaettung0 ");
    GruenKopie("SchnelleBildCopy ");
}

int KantenGlaettung000::LaufA() {
    Differenzen();
    MittelUndMischung();
    Summen();
    return 0;
}

int KantenGlaettung000::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                   CI2Matrix* gOut, CI2Matrix* bOut) {
    return SechsEbenenLauf(rIn, gIn, bIn, rOut, gOut, bOut, [this] { LaufA(); });
}

int KantenGlaettung000::Glaettung0(CI2Matrix* a, CI2Matrix* g, CI2Matrix* c, CI2Matrix* gMean) {
    JedesPixel(a, g, c, gMean, [](I64 A, I64 G, I64 C, I64 M) { return Mischung(A, C, Abs(G - M)); });
    return 0;
}

int KantenGlaettung000::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 8; }

// Unlike the sharpening filters' start, this one counts a step.
int KantenGlaettung000::InitZeitTabelleUndUeberwachung(const char* label) {
    Laufbeginn(kSchritt, true);
    UpdateZeitTabelleUndUeberwachung(label);
    return 0;
}

int KantenGlaettung000::SetParameter(int* ints, double*) {
    filterLength = ints[0] < 1 ? 1 : ints[0];
    filterType = ints[7];
    return 1;
}

int KantenGlaettung000::GetParameter(int* ints, double*) {
    ints[0] = filterLength;
    ints[7] = filterType;
    return 1;
}

// ---------------------------------------------------------------- 001, 002

int KantenGlaettung001::Glaettung0(CI2Matrix* a, CI2Matrix* g, CI2Matrix* c, CI2Matrix* gMean) {
    const I64 m = maxGrey;
    JedesPixel(a, g, c, gMean, [m](I64 A, I64 G, I64, I64 M) { return Zug(A, m, Abs(G - M)); });
    return 0;
}

int KantenGlaettung002::Glaettung0(CI2Matrix* a, CI2Matrix* g, CI2Matrix* c, CI2Matrix* gMean) {
    const I64 m = maxGrey;
    JedesPixel(a, g, c, gMean, [m](I64 A, I64 G, I64 C, I64 M) {
        const I64 w = Abs(G - M);
        return Zug(Mischung(A, C, w), m, w);
    });
    return 0;
}

// ---------------------------------------------------------------- 003 (run B)

int KantenGlaettung003::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                   CI2Matrix* gOut, CI2Matrix* bOut) {
    return SechsEbenenLauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        Differenzen();
        Gradient(gIn, gOut, "SchnellerGradient ");
        Fortschritt(kSchritt);
        Glaettung1(rIn, gOut, rOut);
        UpdateZeitTabelleUndUeberwachung("Glaettung1");
        Glaettung1(bIn, gOut, bOut);
        UpdateZeitTabelleUndUeberwachung("Glaettung1");
        GruenKopie("SchnelleBildCopy ");
        Summen();
    });
}

// The start, the colour differences, the gradient's two steps, the two
// pulls, the copy and the colour sums: what the run counts, so that its
// progress ends at its announced maximum and not beyond.
int KantenGlaettung003::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 8; }

int KantenGlaettung003::Glaettung1(CI2Matrix* a, CI2Matrix* weight, CI2Matrix* out) {
    const I64 m = maxGrey;
    JedesPixel(a, weight, out, weight, [m](I64 A, I64 W, I64, I64) { return Zug(A, m, W); });
    return 0;
}

// ---------------------------------------------------------------- 004 (run C)

int KantenGlaettung004::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                   CI2Matrix* gOut, CI2Matrix* bOut) {
    // Run A without the colour differences.
    return SechsEbenenLauf(rIn, gIn, bIn, rOut, gOut, bOut, [this] { MittelUndMischung(); });
}

int KantenGlaettung004::Glaettung0(CI2Matrix* a, CI2Matrix* g, CI2Matrix* c, CI2Matrix* gMean) {
    const I64 m = maxGrey;
    JedesPixel(a, g, c, gMean, [m](I64, I64 G, I64 C, I64 M) {
        const I64 v = C + G - M;
        return v < 0 ? 0 : (v > m ? m : v);
    });
    return 0;
}

int KantenGlaettung004::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 6; }

// ---------------------------------------------------------------- 005 (run D)

int KantenGlaettung005::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                   CI2Matrix* gOut, CI2Matrix* bOut) {
    return SechsEbenenLauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        Differenzen();
        Gradient(gIn, gOut, "SchnellerGradient Gruen");
        Mittel(rIn, rOut);
        Gradient(rIn, bOut, "SchnellerGradient Rot");
        GradientenGlaettung(rIn, rOut, bOut, gOut);
        UpdateZeitTabelleUndUeberwachung("Glaettung0 Rot");
        Mittel(bIn, bOut);
        Gradient(bIn, rIn, "SchnellerGradient Blau");  // the red input is no longer needed
        GradientenGlaettung(bIn, bOut, rIn, gOut);
        UpdateZeitTabelleUndUeberwachung("Glaettung0 Blau");
        GruenKopie("SchnelleBildCopy Gruen");
        Summen();
    });
}

int KantenGlaettung005::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 10; }

int KantenGlaettung005::GradientenGlaettung(CI2Matrix* a, CI2Matrix* aMean, CI2Matrix* aGradient,
                                            CI2Matrix* gGradient) {
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(a->rows) * a->columns;
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        const I64 A = a->data[k], C = aMean->data[k], P = aGradient->data[k], Q = gGradient->data[k];
        aMean->data[k] = static_cast<uint16_t>(P + Q == 0 ? A : (A * P + C * Q) / (P + Q));
    }
    return 0;
}
