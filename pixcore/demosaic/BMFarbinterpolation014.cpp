/*
 * Fills green, red and blue planes from a Bayer mosaic in five walks over 2x2 cells. Beginne
 * stores the run's planes and sets up the buffers, Gruenstufe makes green in three walks, a fourth
 * corrects green peaks, and the fifth derives red and blue from that green. Durchgang moves the
 * shared cursors through SetzeZelle before each cell, and the cell steps hand the whole object to
 * the bmkrm functions. The order is fixed, because the red and blue planes serve as scratch space
 * until the last walk.
 */
#include "demosaic/BMFarbinterpolation014.h"

#include "core/Numerik.h"
#include "demosaic/KruemmungsSchritte.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using pixcore::Clamp;
using pixcore::Low16;

// Below, X is the mosaic at the cell's red site (stride C), R, G, B, H, V,
// KH, KV the planes at the same cell (stride W). Integer divisions truncate
// toward zero.

BMFarbinterpolation014::BMFarbinterpolation014()
    : bayerDiagMinus(0), bayerDiagPlus(0), outDiagMinus(0), outDiagPlus(0),
      planeH(nullptr), planeV(nullptr), planeKH(nullptr), planeKV(nullptr),
      h00(nullptr), v00(nullptr), kh00(nullptr), kv00(nullptr),
      letzteSchaetzung(0), residuum(0), pikSchwelle(2000), zellBayer(0), zellAus(0),
      zellNummer(0) {
    passCount = 5;
    // One border per Durchgang of a run: three in Gruenstufe, one for the peaks, one for red and
    // blue. Adding or dropping a walk means changing passCount with it.
    for (int i = 0; i < passCount; ++i) border[i] = 2;
    marginTop = marginLeft = marginBottom = marginRight = 2;
}

// The curvature planes are freed by every run; a copy shares them without
// owning them, so this frees them at most once.
BMFarbinterpolation014::~BMFarbinterpolation014() {
    kruemmungV.Clear();
    kruemmungH.Clear();
}

int BMFarbinterpolation014::ParameterInitUndCheck() {
    const int rc = BMFarbinterpolation000::ParameterInitUndCheck();
    if (rc != 0) return rc;
    // Offsets to diagonal neighbours one row down: with a stride of 100 they are 99 (left) and 101
    // (right).
    bayerDiagMinus = bayerColumns - 1;
    bayerDiagPlus = bayerColumns + 1;
    outDiagMinus = outColumns - 1;
    outDiagPlus = outColumns + 1;
    // If the second plane fails, the first stays allocated here; Beginne releases it through
    // ParameterExit.
    if (kruemmungV.Create(outRows, outColumns) != 0 || kruemmungH.Create(outRows, outColumns) != 0)
        return BM_FEHLER_SPEICHER;
    // Needed in every set-up: red and blue change with the run, and a copied object still holds
    // pointers to the curvature planes of its source.
    BindeGruenstufe();
    return 0;
}

int BMFarbinterpolation014::ParameterExit() {
    kruemmungV.Clear();
    kruemmungH.Clear();
    return BMFarbinterpolation000::ParameterExit();
}

// Reads only ints[2], so the array needs at least three entries; a null pointer keeps the current
// threshold.
int BMFarbinterpolation014::SetParameter(int* ints, double*) {
    if (ints) pikSchwelle = ints[2];
    return 1;
}

int BMFarbinterpolation014::GetParameter(int* ints, double*) {
    if (ints) ints[2] = pikSchwelle;
    return 1;
}

void BMFarbinterpolation014::BindeGruenstufe() {
    planeH = red;
    planeV = blue;
    planeKH = &kruemmungH;
    planeKV = &kruemmungV;
}

// The mosaic has its own index because its stride may differ from the output's. All output and
// curvature planes share zo and so must have the same stride.
void BMFarbinterpolation014::SetzeZelle(long zb, long zo) {
    zellBayer = zb;
    zellAus = zo;
    bayerCell = bayer->data + zb;
    red00 = red->data + zo;
    green00 = green->data + zo;
    blue00 = blue->data + zo;
    h00 = planeH->data + zo;
    v00 = planeV->data + zo;
    kh00 = planeKH->data + zo;
    kv00 = planeKV->data + zo;
}

int BMFarbinterpolation014::Begrenze(long long v) const {
    return static_cast<int>(Clamp<long long>(v, minGrey, maxGrey));
}

// Each walk covers its whole area before the next starts. The third weighs by kh00 and kv00, so
// the curvatures must be complete by then.
void BMFarbinterpolation014::Gruenstufe() {
    Durchgang(0, [this] {
        BayermaskenFarbuebernahme1();
        GruenAufBlauInterpolation();
        GruenAufRotInterpolation();
    });
    Durchgang(0, [this] { GruenKrmMinAufBayermaske(); });
    Durchgang(0, [this] { EckenMittelungAufBayermaske(); });
}

void BMFarbinterpolation014::RotBlauZelle() {
    BayermaskenFarbuebernahme4();
    NachBayerFarben();
    RotAufHellgruenInterpolation();
    RotAufDunkelgruenInterpolation();
    RotAufBlauInterpolation();
    BlauAufHellgruenInterpolation();
    BlauAufDunkelgruenInterpolation();
    BlauAufRotInterpolation();
}

int BMFarbinterpolation014::Beginne(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r, CI2Matrix* g,
                                    CI2Matrix* b) {
    region = rg;
    bayer = bay;
    red = r;
    green = g;
    blue = b;
    // Must follow the assignments above, since the set-up binds planeH and planeV to red and blue.
    const int rc = ParameterInitUndCheck();
    if (rc != 0) ParameterExit();
    passIndex = 0;
    return rc;
}

int BMFarbinterpolation014::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r, CI2Matrix* g,
                                        CI2Matrix* b) {
    const int rc = Beginne(rg, bay, r, g, b);
    // No release is needed here; Beginne has already called ParameterExit.
    if (rc != 0) return rc;
    Gruenstufe();
    // The last two cells of every row step get no peak correction.
    const int C = bayerColumns, W = outColumns;
    // Corrects the green at the red site, then at the blue site one row and one column further.
    // Both are changed in place, so later calls meet greens already corrected.
    Durchgang(2, [this, C, W] {
        PikKorrektur(bayerCell, green00);
        PikKorrektur(bayerCell + C + 1, green00 + W + 1);
    });
    // Colour differences refer to green, so the peak walk has to be finished everywhere first.
    Durchgang(0, [this] { RotBlauZelle(); });
    RandSpiegelung(1, 1, 1, 1);
    ParameterExit();
    return 0;
}

// ---------------------------------------------------------------------------
// Cell steps

int BMFarbinterpolation014::EinsZuEinsFarbuebernahme() { return 1; }

// Puts the two measured greens into H and V as well, so both planes hold real samples between the
// estimates. Only the lower limit applies: with minGrey 16, a sample of 9 is stored as 16.
int BMFarbinterpolation014::BayermaskenFarbuebernahme1() {
    const int W = outColumns, C = bayerColumns;
    const uint16_t g1 = Low16(std::max<int>(bayerCell[1], minGrey));
    const uint16_t g2 = Low16(std::max<int>(bayerCell[C], minGrey));
    green00[1] = h00[1] = v00[1] = g1;
    green00[W] = h00[W] = v00[W] = g2;
    return 1;
}

int BMFarbinterpolation014::BayermaskenFarbuebernahme4() {
    bmkrm::BayerFarben(*this);
    return 1;
}

int BMFarbinterpolation014::GruenAufBlauInterpolation() {
    bmkrm::GruenAufBlau(*this);
    return 1;
}

int BMFarbinterpolation014::GruenAufRotInterpolation() {
    bmkrm::GruenAufRot(*this);
    return 1;
}

int BMFarbinterpolation014::GruenAufHellgruenKruemmung() {
    bmkrm::GruenKruemmung(*this, 1);
    return 1;
}

int BMFarbinterpolation014::GruenAufDunkelgruenKruemmung() {
    bmkrm::GruenKruemmung(*this, outColumns);
    return 1;
}

int BMFarbinterpolation014::GruenKrmMinAufBayermaske() {
    bmkrm::KruemmungMinimum(*this);
    return 1;
}

int BMFarbinterpolation014::EckenMittelungAufBayermaske() {
    // The weighted sum can pass 32 bits (16-bit estimates times 16-bit
    // curvatures); it is formed in 64.
    auto mittel = [this](long long h, long long v, long long kH, long long kV) {
        // Each estimate is weighted by the other direction's curvature, so the flatter direction
        // dominates: h 100, v 200, kH 1, kV 3 give (300 + 200) / 4 = 125. Two zero curvatures
        // would divide by zero, hence the plain mean.
        const long long g = kH + kV == 0 ? (h + v) / 2 : (h * kV + v * kH) / (kH + kV);
        return static_cast<uint16_t>(Begrenze(Low16(g)));
    };
    const int W = outColumns;
    green00[0] = mittel(h00[0], v00[0], kh00[0], kv00[0]);
    green00[W + 1] = mittel(h00[W + 1], v00[W + 1], kh00[W + 1], kv00[W + 1]);
    return 1;
}

int BMFarbinterpolation014::RotAufHellgruenInterpolation() {
    // Site offset, then neighbour step, each given for the plane and for the mosaic: the reds lie
    // left and right of this green. The dark green uses the strides, as its reds lie above and
    // below.
    bmkrm::Farbe(*this, red00, 1, 1, 1, 1);
    return 1;
}

int BMFarbinterpolation014::RotAufDunkelgruenInterpolation() {
    bmkrm::Farbe(*this, red00, outColumns, bayerColumns, outColumns, bayerColumns);
    return 1;
}

int BMFarbinterpolation014::RotAufBlauInterpolation() {
    bmkrm::FarbeDiagonal(*this, red00, outColumns + 1, bayerColumns + 1);
    return 1;
}

int BMFarbinterpolation014::BlauAufHellgruenInterpolation() {
    // Steps are swapped against red: here the blues lie above and below, at the dark green left
    // and right.
    bmkrm::Farbe(*this, blue00, 1, 1, outColumns, bayerColumns);
    return 1;
}

int BMFarbinterpolation014::BlauAufDunkelgruenInterpolation() {
    bmkrm::Farbe(*this, blue00, outColumns, bayerColumns, 1, 1);
    return 1;
}

int BMFarbinterpolation014::BlauAufRotInterpolation() {
    bmkrm::FarbeDiagonal(*this, blue00, 0, 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Value steps

long double BMFarbinterpolation014::Kruemmungsverhaeltnis(const uint16_t* p, int s) const {
    return bmkrm::Verhaeltnis(p, s);
}

// The estimate is not held in the grey range. Both members are overwritten by the next call, so
// read residuum before it. With neighbours 100 and 110, c 200 and e 0.5, the estimate is 100 and
// the residual |210 - 200| + 10 = 20.
int BMFarbinterpolation014::KruemmungsInterpolation(uint16_t* p, int s) {
    const long double e = Kruemmungsverhaeltnis(p, s);
    const long long c = p[0], m1 = p[-s], p1 = p[s];
    const long double ec = e * static_cast<long double>(c);
    letzteSchaetzung = pixcore::TruncClamp<int>(ec);
    const long double rest = std::abs(static_cast<long double>(m1 + p1) - 2 * ec) +
                             static_cast<long double>(std::llabs(p1 - m1));
    residuum = pixcore::TruncClamp<int>(rest);
    return letzteSchaetzung;
}

int BMFarbinterpolation014::Kruemmung_1d(uint16_t* p, int a) { return bmkrm::KruemmungVersetzt(p, a); }

int BMFarbinterpolation014::Differenz_1d(uint16_t* p, int step, int n) { return bmkrm::Spanne(p, step, n); }

int BMFarbinterpolation014::FarbKorrelation3(uint16_t* g, uint16_t* x, int s, int t) {
    return bmkrm::FarbKorrelation(g, x, s, t, maxGrey);
}

int BMFarbinterpolation014::Kruemmung1_1d(uint16_t* p, int a) { return bmkrm::Kruemmung1(p, a); }

// Averages Kruemmung1_1d at the left, right, upper and lower neighbours, b being the row stride;
// an override of Kruemmung1_1d therefore acts here too.
int BMFarbinterpolation014::Kruemmung2_1d(uint16_t* p, int a, int b) {
    return (Kruemmung1_1d(p - 1, a) + Kruemmung1_1d(p + 1, a) + Kruemmung1_1d(p - b, a) +
            Kruemmung1_1d(p + b, a)) /
           4;
}

int BMFarbinterpolation014::PikKorrektur(uint16_t* x, uint16_t* g) {
    long long wert = 0;
    // Without a detected peak the green stays untouched; wert is clamped before narrowing, so it
    // cannot wrap.
    if (bmkrm::Pik(x, g, bayerColumns, outColumns, pikSchwelle, wert)) g[0] = static_cast<uint16_t>(Begrenze(wert));
    return 1;
}
