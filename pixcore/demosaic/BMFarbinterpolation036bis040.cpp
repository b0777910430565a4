/*
 * Demosaics a Bayer mosaic by colour ratios in nine passes. Interpolate prepares the run and hands
 * over to Lauf, whose first three passes build the green plane while the other six work on ratios.
 * The red and blue planes first hold tones, then shares of tonskala, and get their colour values
 * in the last pass. The operations share mittel, variation and farbSumme, so a mean or sum has to
 * be formed directly before the step that uses it. Two variants at the end replace the curvature
 * fit and the directional greens.
 */
#include "demosaic/BMFarbinterpolation036bis040.h"

#include "core/Numerik.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using pixcore::Clamp;

namespace {

// One weight per pass, in pass order; the constructor copies them to passWeight, so the length has
// to match passCount.
const int kGewichte036[9] = {2800, 2833, 17540, 18870, 18520, 1872, 10990, 4184, 3861};

// Tones and shares are samples; what the integer steps give is stored as
// its low 16 bits.
uint16_t Probe(long long v) { return pixcore::Low16(v); }

long long MindestensEins(long long v) { return v < 1 ? 1 : v; }

}  // namespace

BMFarbinterpolation036::BMFarbinterpolation036() : tonskala(0x3fff), mittel{}, variation{}, farbSumme(0) {
    passCount = 9;
    for (int i = 0; i < passCount; ++i) {
        border[i] = 4;
        passWeight[i] = kGewichte036[i];
    }
    marginTop = marginLeft = marginBottom = marginRight = 4;
    pixelRest = carriedRest = counter = maxCount = 0;
}

BMFarbinterpolation036::~BMFarbinterpolation036() = default;

// Final colour values are limited before the cast, whereas Probe lets tones and shares wrap.
uint16_t BMFarbinterpolation036::Wert(long long v) const { return static_cast<uint16_t>(Begrenze(v)); }

void BMFarbinterpolation036::Eintrag(int id, const char* text) {
    char zeile[CTimeTable::kTextLength];
    std::snprintf(zeile, sizeof zeile, "%s : %d %d %d %d", text, rows, columns, pixelRest, counter);
    timeTable->AddEintrag(id, zeile);
}

// Each pass covers the whole area before the next begins, because later passes read neighbours to
// the right and below that must already be finished.
template <class Zelle>
void BMFarbinterpolation036::GezaehlterDurchgang(Zelle&& zelle) {
    Durchgang(0, [] {}, zelle, [this] { UpdatePixelCounter(); });
}

int BMFarbinterpolation036::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r, CI2Matrix* g,
                                        CI2Matrix* b) {
    timeTable->Reset();
    const int rc = Beginne(rg, bay, r, g, b);
    if (rc != 0) return rc;
    // An abort leaves the counter by BM_ABBRUCH after the buffers are freed;
    // the whole family answers it as the run's result.
    try {
        return Lauf();
    } catch (int code) {
        return code;
    }
}

int BMFarbinterpolation036::Lauf() {
    BindeGruenstufe();
    // The ids count finished passes: 0 stands before the first, 9 after the last, and 10 follows
    // ParameterExit.
    Eintrag(0, "Start BMI");
    GezaehlterDurchgang([this] {
        BayermaskenFarbuebernahme1();
        GruenAufBlauInterpolation();
        GruenAufRotInterpolation();
    });
    Eintrag(1, "Gruen Kruemmungs-IP");
    GezaehlterDurchgang([this] { GruenKrmMinAufBayermaske(); });
    Eintrag(2, "Gruen Richtungswichtung");
    GezaehlterDurchgang([this] { EckenMittelungAufBayermaske(); });
    Eintrag(3, "Gruen Richtungsmittelung");

    const long W = outColumns, C = bayerColumns;
    GezaehlterDurchgang([this, W, C] {
        FarbtonBerechnung1(red00, bayerCell, green00);
        FarbtonBerechnung1(blue00 + W + 1, bayerCell + C + 1, green00 + W + 1);
    });
    Eintrag(4, "reduzierte Rot- und Blautoene auf Rot und Blau");

    GezaehlterDurchgang([this, W] {
        // The means land at offsets 1 and W, first for red, then for blue. They read tones of
        // neighbouring cells, such as red00[2], so the tone pass must be complete.
        FarbtonBerechnung2(red00, 1);
        FarbtonBerechnung2(red00, W);
        FarbtonBerechnung2(blue00 - W + 1, W);
        FarbtonBerechnung2(blue00 + W - 1, 1);
    });
    Eintrag(5, "reduzierte Rot- und Blautoene auf HG und DG");

    // Around each green site; the results go to the red and blue sites of
    // the cell, which this pass does not read.
    GezaehlterDurchgang([this, W] {
        // The smoothed tone of the green site at offset 1 is stored at offset 0, that of the site
        // at W at W + 1.
        FarbtonRichtungsMittelung2(red00 + 1);
        FarbtonRichtungsMittelung1(red00);
        FarbtonRichtungsMittelung2(red00 + W);
        FarbtonRichtungsMittelung1(red00 + W + 1);
        FarbtonRichtungsMittelung2(blue00 + 1);
        FarbtonRichtungsMittelung1(blue00);
        FarbtonRichtungsMittelung2(blue00 + W);
        FarbtonRichtungsMittelung1(blue00 + W + 1);
    });
    Eintrag(6, "Richtungsmittelung red. R und B Toene auf HG und DG");

    GezaehlterDurchgang([this, W] {
        // Takes the smoothed tones from where the previous pass stored them and overwrites the
        // green sample with its share; the sample remains readable in the mosaic.
        FarbtonBerechnung3(red00, red00 + 1, green00 + 1, blue00, blue00 + 1);
        FarbtonBerechnung3(red00 + W + 1, red00 + W, green00 + W, blue00 + W + 1, blue00 + W);
    });
    Eintrag(7, "Farbtoene auf Hell- und Dunkelgruen");

    GezaehlterDurchgang([this, W] {
        // The green values are parked at the red and blue sites.
        red00[0] = green00[0];
        blue00[W + 1] = green00[W + 1];
        // These four sites have only green sites as direct neighbours, so no share written here is
        // read again in this pass. The parking must come first, as two of the greens are
        // overwritten here.
        for (uint16_t* v : {green00, green00 + W + 1, red00 + W + 1, blue00}) {
            FarbtonRichtungsMittelung4(v);
            FarbtonRichtungsMittelung3(v);
        }
    });
    Eintrag(8, "Farbtoene auf Rot und Blau");

    GezaehlterDurchgang([this] {
        RotPixelFarben();
        HellgruenPixelFarben();
        DunkelgruenPixelFarben();
        BlauPixelFarben();
    });
    Eintrag(9, "Farbberechnung aller Pixel");

    ParameterExit();
    Eintrag(10, "Bildcopy oder Randspiegelung");
    // The next run's count joins on to this one's.
    const long long proSchritt = pixelsPerStep < 1 ? 1 : pixelsPerStep;
    // The rest is kept in thousandths of a step: 300 pixels of a step of 1200 give 250.
    carriedRest = pixcore::ToInt(static_cast<long long>(pixelRest) * 1000 / proSchritt);
    return 0;
}

// ---------------------------------------------------------------------------
// Tone and colour operations

int BMFarbinterpolation036::FarbtonBerechnung1(uint16_t* out, uint16_t* p, uint16_t* q) {
    // With p = 300 and q = 100 the tone is 300 * 16383 / 400 = 12287. If both are 0, the divisor
    // becomes 1 and the tone 0.
    const long long summe = static_cast<long long>(*p) + *q;
    *out = Probe(static_cast<long long>(*p) * tonskala / (summe == 0 ? 1 : summe));
    return 1;
}

int BMFarbinterpolation036::FarbtonBerechnung2(uint16_t* v, long d) {
    v[d] = static_cast<uint16_t>((v[0] + v[2 * d]) >> 1);
    return 1;
}

int BMFarbinterpolation036::FarbtonRichtungswerte1(uint16_t* v, long d, int& mean, int& var) {
    mean = (v[0] + v[d] + v[-d]) / 3;
    var = std::max(1, std::abs(v[0] - v[-d]) + std::abs(v[d] - v[0]));
    return 1;
}

int BMFarbinterpolation036::FarbtonRichtungswerte2(uint16_t* v, long d, int& mean, int& var) {
    mean = (v[-d] + v[d]) >> 1;
    var = std::max(1, std::abs(v[d] - v[-d]));
    return 1;
}

// From a green site all eight offsets lead to other green sites. FarbtonRichtungsMittelung1 reads
// the arrays filled here and must follow directly.
int BMFarbinterpolation036::FarbtonRichtungsMittelung2(uint16_t* v) {
    const long W = outColumns;
    const long d[4] = {2, 2 * W, W + 1, W - 1};
    for (int k = 0; k < 4; ++k) {
        mittel[k] = (v[0] + v[d[k]] + v[-d[k]]) / 3;
        variation[k] = std::max(1, std::abs(v[d[k]] - v[0]) + std::abs(v[0] - v[-d[k]]));
    }
    return 1;
}

// Each mean has the weight L - variation, so smooth directions count more, and the weights add up
// to 3 * L. Means 100, 100, 100, 180 with variations 1, 1, 1, 5 give (8 * 480 - 1200) / 24 = 110.
int BMFarbinterpolation036::FarbtonRichtungsMittelung1(uint16_t* out) {
    // L times the sum of four means passes 32 bits for wide tones.
    long long L = 0, summe = 0, gewichtet = 0;
    for (int k = 0; k < 4; ++k) {
        L += variation[k];
        summe += mittel[k];
        gewichtet += static_cast<long long>(variation[k]) * mittel[k];
    }
    *out = Probe((L * summe - gewichtet) / (3 * L));
    return 1;
}

// Leaves out the centre, which does not hold a share yet, and uses only the first two slots.
int BMFarbinterpolation036::FarbtonRichtungsMittelung4(uint16_t* v) {
    const long W = outColumns;
    FarbtonRichtungswerte2(v, 1, mittel[0], variation[0]);
    FarbtonRichtungswerte2(v, W, mittel[1], variation[1]);
    return 1;
}

int BMFarbinterpolation036::FarbtonRichtungsMittelung3(uint16_t* out) {
    // Each mean is weighted with the other direction's variation: means 100 and 200 with
    // variations 1 and 3 give (300 + 200) / 4 = 125.
    const long long h = mittel[0], v = mittel[1], vh = variation[0], vv = variation[1];
    *out = Probe((h * vv + v * vh) / (vh + vv));
    return 1;
}

// Inverts the tone: t = M * c / (c + g) gives c = t * g / (M - t). Green 100 with tones 12287 and
// 8191 yields r = 299, b = 99, S = 498 and the shares 9836, 3256 and 3289 for red, blue and green.
int BMFarbinterpolation036::FarbtonBerechnung3(uint16_t* tR, uint16_t* outR, uint16_t* g, uint16_t* tB,
                                               uint16_t* outB) {
    const long long M = tonskala;
    const long long gruen = *g, rotTon = *tR, blauTon = *tB;
    // A tone is below M while the green is positive; held at 1 below it
    // all the same, so no quotient is formed by zero.
    long long r = rotTon * gruen / MindestensEins(M - rotTon);
    long long b = blauTon * gruen / MindestensEins(M - blauTon);
    r = MindestensEins(r);
    b = MindestensEins(b);
    const long long gg = MindestensEins(gruen);
    const long long S = r + b + gg;
    *g = Probe(M * gg / S);
    *outR = Probe(M * r / S);
    *outB = Probe(M * b / S);
    return 1;
}

int BMFarbinterpolation036::FarbSummenberechnung1(uint16_t* p, uint16_t* q, uint16_t* r) {
    const long long M = tonskala;
    farbSumme = pixcore::ToInt(M * *p / MindestensEins(M - *q - *r));
    return 1;
}

// A known value divided by its share gives the sum of all three colours: 100 with share 3289 gives
// 498.
int BMFarbinterpolation036::FarbSummenberechnung2(uint16_t* p, uint16_t* q) {
    const long long M = tonskala;
    farbSumme = pixcore::ToInt(static_cast<long long>(*p) * M / (*q == 0 ? 1 : *q));
    return 1;
}

int BMFarbinterpolation036::Farbwertberechnung1(uint16_t* p) {
    const long long M = MindestensEins(tonskala);
    *p = Wert(static_cast<long long>(*p) * farbSumme / M);
    return 1;
}

// The third share is what p and q leave of M. They come from separately weighted means, so the
// rest can be negative; Wert limits it.
int BMFarbinterpolation036::Farbwertberechnung2(uint16_t* out, uint16_t* p, uint16_t* q) {
    const long long M = MindestensEins(tonskala);
    *out = Wert((tonskala - static_cast<long long>(*p) - *q) * farbSumme / M);
    return 1;
}

int BMFarbinterpolation036::RotPixelFarben() {
    const uint16_t geparkt = red00[0];
    // Red comes before blue because it needs the blue share that Farbwertberechnung1 then
    // overwrites in place.
    FarbSummenberechnung2(red00, green00);
    Farbwertberechnung2(red00, green00, blue00);
    Farbwertberechnung1(blue00);
    green00[0] = geparkt;
    return 1;
}

int BMFarbinterpolation036::HellgruenPixelFarben() {
    // The share in green00[1] has to enter the sum before the mosaic sample replaces it.
    FarbSummenberechnung2(bayerCell + 1, green00 + 1);
    Farbwertberechnung1(red00 + 1);
    Farbwertberechnung1(blue00 + 1);
    green00[1] = bayerCell[1];
    return 1;
}

int BMFarbinterpolation036::DunkelgruenPixelFarben() {
    const long W = outColumns, C = bayerColumns;
    FarbSummenberechnung2(bayerCell + C, green00 + W);
    Farbwertberechnung1(red00 + W);
    Farbwertberechnung1(blue00 + W);
    green00[W] = bayerCell[C];
    return 1;
}

int BMFarbinterpolation036::BlauPixelFarben() {
    const long W = outColumns;
    const uint16_t geparkt = blue00[W + 1];
    FarbSummenberechnung2(blue00 + W + 1, green00 + W + 1);
    Farbwertberechnung2(blue00 + W + 1, green00 + W + 1, red00 + W + 1);
    Farbwertberechnung1(red00 + W + 1);
    green00[W + 1] = geparkt;
    return 1;
}

// ---------------------------------------------------------------------------
// 037 and 040

BMFarbinterpolation037::BMFarbinterpolation037() = default;
BMFarbinterpolation037::~BMFarbinterpolation037() = default;

// Fits the ratio q between inner and outer samples, so that C * q is the estimate at v[0]. With 72
// at v[0] and both v[2 * a] sides and 172 at both v[a] sides, the lifted values are 200 and 300, q
// is 1440000 / 960000 = 1.5 and the result 172.
int BMFarbinterpolation037::KruemmungsInterpolation(uint16_t* v, int a) {
    // The lift of 128 keeps the fit bounded on dark data.
    const float P = v[a] + 128.0f, N = v[-a] + 128.0f, C = v[0] + 128.0f;
    const float P2 = v[2 * a] + 128.0f, N2 = v[-2 * a] + 128.0f;
    const float E = C + N2, Gs = C + P2, S = N + P;
    float q = 1.0f;
    bool teilerNull;
    // Both branches are least-squares fits: the first predicts N, P and S from C, N2 and P2, the
    // second fits the other way round and takes the reciprocal.
    if (std::fabs(P - N) > std::max(std::fabs(C - N2), std::fabs(C - P2))) {
        const float T = 8 * C * C + E * E + Gs * Gs;
        teilerNull = T == 0;
        if (!teilerNull) q = 2 * (P * Gs + N * E + 2 * S * C) / T;
    } else {
        const float D = 2 * (P * Gs + N * E + 2 * S * C);
        teilerNull = D == 0;
        if (!teilerNull) q = (2 * S * S + (2 * N) * (2 * N) + (2 * P) * (2 * P)) / D;
    }
    if (teilerNull && C > 0) q = static_cast<float>(static_cast<double>(S) / (2.0 * C));
    letzteSchaetzung = pixcore::TruncClamp<int>(C * q - 128.0f, minGrey, maxGrey);
    return letzteSchaetzung;
}

BMFarbinterpolation040::BMFarbinterpolation040() = default;
BMFarbinterpolation040::~BMFarbinterpolation040() = default;

// The qualified name selects 014's version past any override in between; an unqualified call would
// recurse into this method.
int BMFarbinterpolation040::GruenAufBlauInterpolation() {
    return BMFarbinterpolation014::GruenAufBlauInterpolation();
}

int BMFarbinterpolation040::GruenAufRotInterpolation() { return BMFarbinterpolation014::GruenAufRotInterpolation(); }
