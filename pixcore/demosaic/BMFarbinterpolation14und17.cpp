/*
 * Demosaics a Bayer mosaic into red, green and blue planes in two ways. The first class makes five
 * passes: horizontal and vertical green estimates, their curvatures, a weighted green, a peak
 * correction and finally red and blue. It borrows the red and blue output planes for the two
 * estimates, so the order of the passes is fixed. The second class does everything in one walk,
 * each cell using the greens of cells above and to the left. Both mirror the border at the end if
 * the region's flag is 0.
 */
#include "demosaic/BMFarbinterpolation14und17.h"

#include "core/Numerik.h"
#include "demosaic/KruemmungsSchritte.h"

#include <cmath>
#include <cstdlib>

using pixcore::Clamp;
using pixcore::Low16;

// Below, Bay is the mosaic at the cell's red site (stride C), R, G, B, H, V,
// KH, KV the planes at the same cell (stride W). Divisions truncate toward
// zero unless a shift is written.

namespace {

// Columns must be equal because the work planes are addressed with the output stride and offset;
// additional rows do no harm.
bool Passt(const CI2Matrix* m, const CI2Matrix* wie) {
    return m && m->data && m->columns == wie->columns && m->rows >= wie->rows;
}

}  // namespace

// ---------------------------------------------------------------------------
// 14

BMFarbinterpolation14::BMFarbinterpolation14()
    : planeH(nullptr), planeV(nullptr), planeKH(nullptr), planeKV(nullptr),
      h00(nullptr), v00(nullptr), kh00(nullptr), kv00(nullptr),
      letzteSchaetzung(0), seitenwert(0), pikSchwelle(2000) {}

BMFarbinterpolation14::~BMFarbinterpolation14() = default;

int BMFarbinterpolation14::ParameterInitUndCheck(int brm, int bcm, int orm, int ocm) {
    const int rc = BMFarbinterpolation::ParameterInitUndCheck(brm, bcm, orm, ocm);
    // Set anew at each run, so a threshold assigned before Interpolate has no effect on it.
    pikSchwelle = 2000;
    return rc;
}

template <class Zelle>
void BMFarbinterpolation14::Durchgang(int rand, Zelle&& zelle) {
    // Counts whole cells of two by two and drops an odd last row or column: 11 rows with rand 0
    // give 5 steps, 10 rows with rand 2 give 3. An even rand keeps bayerCell on a red site.
    const int steps = (rows - 2 * rand) / 2;
    const int cells = (columns - 2 * rand) / 2;
    const long C = bayerColumns, W = outColumns;
    for (int i = 0; i < steps; ++i) {
        const long zb0 = (static_cast<long>(firstRow) + rand + 2L * i) * C + firstColumn + rand;
        const long zo0 = (static_cast<long>(outFirstRow) + rand + 2L * i) * W + outFirstColumn + rand;
        for (int k = 0; k < cells; ++k) {
            const long zb = zb0 + 2L * k, zo = zo0 + 2L * k;
            bayerCell = bayer->data + zb;
            red00 = red->data + zo;
            green00 = green->data + zo;
            blue00 = blue->data + zo;
            h00 = planeH->data + zo;
            v00 = planeV->data + zo;
            kh00 = planeKH->data + zo;
            kv00 = planeKV->data + zo;
            zelle();
        }
    }
}

int BMFarbinterpolation14::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r, CI2Matrix* g,
                                       CI2Matrix* b, CI2Matrix* workV, CI2Matrix* workH,
                                       CBereichsAbbildung* mapping) {
    region = rg;
    bayer = bay;
    red = r;
    green = g;
    blue = b;
    // The red and blue planes serve as H and V until the last pass fills them with colour, which
    // saves two work planes.
    planeH = r;
    planeV = b;
    planeKH = workH;
    planeKV = workV;
    // The curvatures are addressed like the output planes.
    if (!PlanesUsable() || !Passt(workH, r) || !Passt(workV, r)) return BM_FEHLER_GROESSE;
    const int rc = ParameterInitUndCheck(2, 2, 2, 2);
    // Here 0 means success, while the finished run returns 1; a caller must not take every nonzero
    // result for an error.
    if (rc != 0) return rc;
    if (mapping) *mapping = abbildung;

    // Passes 1 to 3 and 5 cover the same area; this base does not shrink it.
    Durchgang(0, [this] {
        BayermaskenFarbuebernahme1();
        GruenAufBlauInterpolation();
        GruenAufRotInterpolation();
    });
    Durchgang(0, [this] { GruenKrmMinAufBayermaske(); });
    Durchgang(0, [this] { EckenMittelungAufBayermaske(); });
    const long C = bayerColumns, W = outColumns;
    Durchgang(2, [this, C, W] {
        PikKorrektur(bayerCell, green00);
        PikKorrektur(bayerCell + C + 1, green00 + W + 1);
    });
    // Red and blue are written only now, since this destroys the H and V estimates that the
    // curvature and averaging passes need.
    Durchgang(0, [this] {
        BayermaskenFarbuebernahme4();
        RotAufHellgruenInterpolation();
        RotAufDunkelgruenInterpolation();
        RotAufBlauInterpolation();
        BlauAufHellgruenInterpolation();
        BlauAufDunkelgruenInterpolation();
        BlauAufRotInterpolation();
    });
    if (region->flag == 0) RandSpiegelung(1, 1, 1, 1);
    return 1;
}

int BMFarbinterpolation14::EinsZuEinsFarbuebernahme() { return 1; }

int BMFarbinterpolation14::BayermaskenFarbuebernahme1() {
    const long W = outColumns, C = bayerColumns;
    // The measured greens also go into H and V, so that at green sites both directions carry the
    // same value.
    green00[1] = h00[1] = v00[1] = bayerCell[1];
    green00[W] = h00[W] = v00[W] = bayerCell[C];
    return 1;
}

int BMFarbinterpolation14::BayermaskenFarbuebernahme4() {
    bmkrm::BayerFarben(*this);
    return 1;
}

int BMFarbinterpolation14::GruenAufRotInterpolation() {
    bmkrm::GruenAufRot(*this);
    return 1;
}

int BMFarbinterpolation14::GruenAufBlauInterpolation() {
    bmkrm::GruenAufBlau(*this);
    return 1;
}

// The second argument is the offset of the green site within the cell: 1 in the red row,
// outColumns in the blue row.
int BMFarbinterpolation14::GruenAufHellgruenKruemmung() {
    bmkrm::GruenKruemmung(*this, 1);
    return 1;
}

int BMFarbinterpolation14::GruenAufDunkelgruenKruemmung() {
    bmkrm::GruenKruemmung(*this, outColumns);
    return 1;
}

int BMFarbinterpolation14::GruenKrmMinAufBayermaske() {
    bmkrm::KruemmungMinimum(*this);
    return 1;
}

int BMFarbinterpolation14::EckenMittelungAufBayermaske() {
    // 16-bit estimates times 16-bit curvatures pass 32 bits; formed in 64.
    auto mittel = [this](long long H, long long V, long long h, long long v) {
        // Each estimate is weighted with the other direction's curvature, so the smoother one
        // prevails: H = 400, V = 600, h = 30, v = 10 give (4000 + 18000) / 40 = 550. Without any
        // curvature the plain mean is taken.
        const long long g = h + v == 0 ? (H + V) >> 1 : (v * H + h * V) / (h + v);
        return static_cast<uint16_t>(Clamp<long long>(g, minGrey, maxGrey));
    };
    const long W = outColumns;
    green00[0] = mittel(h00[0], v00[0], kh00[0], kv00[0]);
    green00[W + 1] = mittel(h00[W + 1], v00[W + 1], kh00[W + 1], kv00[W + 1]);
    return 1;
}

// The first pair of offsets names the site, the second the step to the neighbours of that colour,
// each for output and mosaic stride. Red lies beside this green site, hence step 1.
int BMFarbinterpolation14::RotAufHellgruenInterpolation() {
    bmkrm::Farbe(*this, red00, 1, 1, 1, 1);
    return 1;
}

int BMFarbinterpolation14::RotAufDunkelgruenInterpolation() {
    bmkrm::Farbe(*this, red00, outColumns, bayerColumns, outColumns, bayerColumns);
    return 1;
}

int BMFarbinterpolation14::RotAufBlauInterpolation() {
    bmkrm::FarbeDiagonal(*this, red00, outColumns + 1, bayerColumns + 1);
    return 1;
}

// Blue lies above and below this green site, so the step is a row stride; at the other green site
// the directions are exchanged.
int BMFarbinterpolation14::BlauAufHellgruenInterpolation() {
    bmkrm::Farbe(*this, blue00, 1, 1, outColumns, bayerColumns);
    return 1;
}

int BMFarbinterpolation14::BlauAufDunkelgruenInterpolation() {
    bmkrm::Farbe(*this, blue00, outColumns, bayerColumns, 1, 1);
    return 1;
}

int BMFarbinterpolation14::BlauAufRotInterpolation() {
    bmkrm::FarbeDiagonal(*this, blue00, 0, 0);
    return 1;
}

int BMFarbinterpolation14::KruemmungsInterpolation(uint16_t* v, int a) {
    // The ratio scales the centre sample to give the estimate, which is also kept in
    // letzteSchaetzung.
    const long double q = bmkrm::Verhaeltnis(v, a);
    letzteSchaetzung = pixcore::TruncClamp<int>(q * static_cast<long double>(v[0]));
    return letzteSchaetzung;
}

int BMFarbinterpolation14::Kruemmung_1d(uint16_t* v, int i) { return bmkrm::KruemmungVersetzt(v, i); }

int BMFarbinterpolation14::Differenz_1d(uint16_t* v, int step, int a) { return bmkrm::Spanne(v, step, a); }

int BMFarbinterpolation14::FarbKorrelation3(uint16_t* g, uint16_t* bay, int sp, int sb) {
    return bmkrm::FarbKorrelation(g, bay, sp, sb, maxGrey);
}

int BMFarbinterpolation14::Kruemmung1_1d(uint16_t* v, int i) { return bmkrm::Kruemmung1(v, i); }

int BMFarbinterpolation14::Kruemmung2_1d(uint16_t* v, int a, int b) {
    // Averages the curvature at the four direct neighbours of v, with b as the row stride; the
    // centre's own curvature is not included.
    return (Kruemmung1_1d(v - 1, a) + Kruemmung1_1d(v + 1, a) + Kruemmung1_1d(v - b, a) +
            Kruemmung1_1d(v + b, a)) /
           4;
}

int BMFarbinterpolation14::PikKorrektur(uint16_t* site, uint16_t* gruen) {
    long long wert = 0;
    // wert is used only when Pik reports a peak; otherwise the green keeps its value.
    if (bmkrm::Pik(site, gruen, bayerColumns, outColumns, pikSchwelle, wert))
        gruen[0] = static_cast<uint16_t>(Clamp<long long>(wert, minGrey, maxGrey));
    return 1;
}

// ---------------------------------------------------------------------------
// 17

BMFarbinterpolation17::BMFarbinterpolation17()
    : bayerDiagMinus(0), bayerDiagPlus(0), bayerDiag2Minus(0), bayerDiag2Plus(0),
      outDiagMinus(0), outDiagPlus(0), outDiag2Minus(0), outDiag2Plus(0) {}

BMFarbinterpolation17::~BMFarbinterpolation17() = default;

int BMFarbinterpolation17::ParameterInitUndCheck(int brm, int bcm, int orm, int ocm) {
    const int rc = BMFarbinterpolation::ParameterInitUndCheck(brm, bcm, orm, ocm);
    const int C = bayerColumns, W = outColumns;
    // The strides are read after the base call, so these offsets belong to the planes of the
    // current run.
    bayerDiagMinus = C - 1;
    bayerDiagPlus = C + 1;
    bayerDiag2Minus = 2 * C - 2;
    bayerDiag2Plus = 2 * C + 2;
    outDiagMinus = W - 1;
    outDiagPlus = W + 1;
    outDiag2Minus = 2 * W - 2;
    outDiag2Plus = 2 * W + 2;
    return rc;
}

int BMFarbinterpolation17::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r, CI2Matrix* g,
                                       CI2Matrix* b, CBereichsAbbildung* mapping) {
    region = rg;
    bayer = bay;
    red = r;
    green = g;
    blue = b;
    const int rc = ParameterInitUndCheck(2, 2, 2, 2);
    if (rc != 0) return rc;
    if (mapping) *mapping = abbildung;
    InitPointerBereich();
    for (int i = 0; i < rows / 2; ++i) {
        // The pointers move on by these calls alone, so every cell step needs its
        // UpdatePointerBayerzelle and every row its start and end call.
        UpdatePointerUndWerteZeilenanfang();
        for (int k = 0; k < columns / 2; ++k) {
            BayermaskenInterpolation();
            UpdatePointerBayerzelle();
        }
        UpdatePointerZeilenende();
    }
    if (region->flag == 0) RandSpiegelung(1, 1, 1, 1);
    return 1;
}

// Green is finished for the own cell first, as the colour differences need it. Red at offsets 1, W
// and W + 1 is left to the cells to the right and below, which write it as their R[-1], R[-W] and
// R[-W - 1].
int BMFarbinterpolation17::BayermaskenInterpolation() {
    const uint16_t* p = bayerCell;
    uint16_t* R = red00;
    uint16_t* G = green00;
    uint16_t* B = blue00;
    const long C = bayerColumns, W = outColumns;
    const int lo = minGrey, hi = maxGrey;
    auto klemme = [lo, hi](int v) { return static_cast<uint16_t>(Clamp(v, lo, hi)); };

    R[0] = p[0];
    G[1] = p[1];
    G[W] = p[C];
    B[W + 1] = p[C + 1];

    // Green at the red site, then at the blue site. Where 017 floors by a
    // shift, these divisions truncate.
    int dH = 2 * p[0] - p[-2] - p[2];
    int dV = 2 * p[0] - p[-2 * C] - p[2 * C];
    // The direction with the smaller second difference wins, and a tie goes to the vertical. With
    // p[0] = 100, 90 on both horizontal sides and 40 on both vertical ones, dH is 20 and dV 120;
    // horizontal greens of 200 then give 200 + 5 = 205.
    G[0] = klemme(std::abs(dH) < std::abs(dV) ? (p[-1] + p[1]) / 2 + dH / 4 : (p[-C] + p[C]) / 2 + dV / 4);
    const uint16_t* q = p + C + 1;
    dH = 2 * q[0] - q[-2] - q[2];
    dV = 2 * q[0] - q[-2 * C] - q[2 * C];
    G[W + 1] = klemme(std::abs(dH) < std::abs(dV) ? (q[-1] + q[1]) / 2 + dH / 4 : (q[-C] + q[C]) / 2 + dV / 4);

    // The differences are taken against the green after limiting, so a limited green also shifts
    // the neighbouring red values.
    const int dR0 = p[0] - G[0];
    const int dRl = p[-2] - G[-2];
    const int dRu = p[-2 * C] - G[-2 * W];
    const int dRul = p[-2 * C - 2] - G[-2 * W - 2];
    R[-1] = klemme(G[-1] + (dRl + dR0) / 2);
    R[-W] = klemme(G[-W] + (dRu + dR0) / 2);
    R[-W - 1] = klemme(G[-W - 1] + (dRul + dRu + dRl + dR0) / 4);

    const int dB0 = p[C + 1] - G[W + 1];
    const int dBu = p[-C + 1] - G[-W + 1];
    const int dBl = p[C - 1] - G[W - 1];
    const int dBul = p[-C - 1] - G[-W - 1];
    // Blue is completed within the cell, as the blue sites above and to the left already have
    // their green.
    B[1] = klemme(p[1] + (dBu + dB0) / 2);
    B[W] = klemme(p[C] + (dBl + dB0) / 2);
    B[0] = klemme(G[0] + (dBul + dBl + dBu + dB0) / 4);
    return 1;
}
