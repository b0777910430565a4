/*
 * Rebuilds full red, green and blue planes from a Bayer mosaic in passes over two-by-two cells,
 * then corrects the first estimates by ratios to their neighbours. A run sets up through Beginne,
 * binds the work planes, forms and iterates green, derives red and blue from the finished green,
 * iterates those, and ends in ParameterExit. Each iteration reads one plane and writes its
 * partner, then the two swap, so n must be even for the result to land in the output plane. The
 * work planes are borrowed from the curvature planes, which fixes the order of the stages. The
 * derived classes change the outcome by overriding single steps, above all FarbRekursion.
 */
#include "demosaic/BMFarbinterpolation026bis035.h"

#include "base/Alloc.h"
#include "core/Numerik.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using pixcore::Low16;
using pixcore::TruncClamp;

// Floating intermediates are single precision, as the members keep them.

namespace {

// A null matrix or one without data is skipped. The cast comes before the product so that rows
// times columns is formed in size_t and cannot overflow an int.
void Fuelle(CI2Matrix* m, uint16_t wert) {
    if (m && m->data) std::fill(m->data, m->data + static_cast<size_t>(m->rows) * m->columns, wert);
}

}  // namespace

// ---------------------------------------------------------------------------
// 026

BMFarbinterpolation026::BMFarbinterpolation026()
    : k(0.8), kf(0.8f), iteration(0), n(2), gruenArbeit(nullptr), rotArbeit(nullptr),
      blauArbeit(nullptr), aenderungsGrenze(100) {
    // Three green passes, n green iterations, one red and blue pass and n colour iterations: 3 + 2
    // + 1 + 2 = 8. A change of n or of the pass sequence must be matched here.
    passCount = 8;
    for (int i = 0; i < passCount; ++i) border[i] = 2;
}

BMFarbinterpolation026::~BMFarbinterpolation026() = default;

// Either pointer may be null and is then ignored. ints needs at least three elements. k and kf
// have to change together: the blends read kf, so assigning k alone has no effect on them.
int BMFarbinterpolation026::SetParameter(int* ints, double* value) {
    if (ints) pikSchwelle = ints[2];
    if (value) {
        k = *value;
        kf = static_cast<float>(k);
    }
    return 1;
}

// Returns the double as it was set, not the rounded single-precision copy.
int BMFarbinterpolation026::GetParameter(int* ints, double* value) {
    if (ints) ints[2] = pikSchwelle;
    if (value) *value = k;
    return 1;
}

void BMFarbinterpolation026::Eintrag(int id, const char* text) { timeTable->AddEintrag(id, text); }

void BMFarbinterpolation026::BindeArbeitsebenen() {
    // The curvature planes are free once the green stage is done, and the
    // green and the blue iterations never overlap in time.
    gruenArbeit = &kruemmungH;
    // The green iterations of 031 read their marks from the vertical curvature plane, so this
    // plane may be overwritten only after they have finished.
    rotArbeit = &kruemmungV;
    blauArbeit = &kruemmungH;
}

// A nonzero code from Beginne is handed back unchanged and no pass runs.
int BMFarbinterpolation026::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r, CI2Matrix* g,
                                        CI2Matrix* b) {
    timeTable->Reset();
    const int rc = Beginne(rg, bay, r, g, b);
    return rc != 0 ? rc : IterierterLauf(true);
}

// The time entries are numbered from n so that none collide: 0 to 3 for the green set-up, then
// with n = 2 the ids 4 and 5 for green, 6 for the first colours, 7 and 8 for the colour iterations
// and 9 for the end.
int BMFarbinterpolation026::IterierterLauf(bool spiegeln) {
    BindeGruenstufe();
    BindeArbeitsebenen();
    passIndex = 0;
    Eintrag(0, "Start BMI");
    Durchgang(0, [this] {
        BayermaskenFarbuebernahme1();
        GruenAufBlauInterpolation();
        GruenAufRotInterpolation();
    });
    Eintrag(1, "Gruen Kruemmungs-IP");
    Durchgang(0, [this] { GruenKrmMinAufBayermaske(); });
    Eintrag(2, "Gruen Richtungswichtung");
    Durchgang(0, [this] { EckenMittelungAufBayermaske(); });
    Eintrag(3, "Gruen Richtungsmittelung");
    // In the first iteration this fill plays the part of the previous value. With the limit at
    // 100, every green below 65435 differs enough from 65535 to be recomputed.
    Fuelle(gruenArbeit, 0xFFFF);
    GruenIterationen(false, 0, true);
    RotBlauInitialisierung();
    Eintrag(4 + n, "Rot-Blau Initialisierung");
    FarbIterationen(true);
    if (spiegeln) RandSpiegelung(1, 1, 1, 1);
    ParameterExit();
    Eintrag(5 + 2 * n, " Bildcopy oder Randspiegelung");
    return 0;
}

// Even iterations write the work plane and odd ones the output plane. Corrections read only the
// source plane, so the result does not depend on the order in which cells are visited.
void BMFarbinterpolation026::GruenIterationen(bool markiert, int markGrenze, bool beschriften) {
    const int W = outColumns, C = bayerColumns;
    for (iteration = 0; iteration < n; ++iteration) {
        CI2Matrix* quelle = iteration % 2 == 0 ? green : gruenArbeit;
        CI2Matrix* ziel = iteration % 2 == 0 ? gruenArbeit : green;
        // The last two cells of every row step keep their values.
        Durchgang(2, [&] {
            uint16_t* s = quelle->data + zellAus;
            uint16_t* t = ziel->data + zellAus;
            // Offsets 1 and W are the green sites of the mosaic itself. They are carried over
            // unchanged so that the target is a complete green plane too.
            t[1] = s[1];
            t[W] = s[W];
            auto stelle = [&](long o, uint16_t* x) {
                // The target still holds the value from before the previous iteration, so t - s is
                // the change that iteration made. If green went from 1000 to 1150, the second
                // iteration recomputes it; if it went to 1050, the value is just copied. This must
                // be read before t[o] is overwritten.
                const bool neu = markiert ? kv00[o] > markGrenze : std::abs(t[o] - s[o]) > aenderungsGrenze;
                t[o] = neu ? Low16(PikKorrektur(x, s + o)) : s[o];
            };
            stelle(0, bayerCell);
            // The blue site lies one row down and one column right, which is a different offset in
            // each plane because the mosaic and the output have their own row lengths.
            stelle(W + 1, bayerCell + C + 1);
        });
        if (beschriften) Eintrag(4 + iteration, "Gruen Pik-Iteration");
    }
}

void BMFarbinterpolation026::RotBlauInitialisierung() {
    Durchgang(0, [this] { RotBlauZelle(); });
}

// Runs after the green stage, since the corrections read the finished output green and the work
// planes are the ones that stage used. All four sites of the cell are handled for both colours,
// and as source and target are separate planes the order of the calls is free.
void BMFarbinterpolation026::FarbIterationen(bool beschriften) {
    // The fill decides what the first iteration recomputes, because it is compared as the previous
    // value. 0x0101 is 257, so with the limit at 100 a sample of 300 is copied and one of 400 is
    // corrected.
    Fuelle(rotArbeit, 0x0101);
    Fuelle(blauArbeit, 0x0101);
    const long W = outColumns;
    for (iteration = 0; iteration < n; ++iteration) {
        const bool gerade = iteration % 2 == 0;
        CI2Matrix* quelleR = gerade ? red : rotArbeit;
        CI2Matrix* zielR = gerade ? rotArbeit : red;
        CI2Matrix* quelleB = gerade ? blue : blauArbeit;
        CI2Matrix* zielB = gerade ? blauArbeit : blue;
        Durchgang(2, [&] {
            auto stelle = [&](CI2Matrix* q, CI2Matrix* z, long o) {
                uint16_t* s = q->data + zellAus + o;
                uint16_t* t = z->data + zellAus + o;
                *t = std::abs(*t - *s) > aenderungsGrenze ? Low16(PikKorrektur1(green00 + o, s)) : *s;
            };
            // The known mosaic samples take part like the interpolated ones.
            stelle(quelleR, zielR, 0);
            stelle(quelleB, zielB, W + 1);
            stelle(quelleR, zielR, 1);
            stelle(quelleR, zielR, W);
            stelle(quelleR, zielR, W + 1);
            stelle(quelleB, zielB, 1);
            stelle(quelleB, zielB, W);
            stelle(quelleB, zielB, 0);
        });
        if (beschriften) Eintrag(5 + n + iteration, "Rot-Blau Pikiteration");
    }
}

// Scales X0 by the mean of the first-to-second ratios at the two neighbours. With X0 = 100, Gm /
// Xm = 60 / 50 and Gp / Xp = 120 / 80, the terms are 0.2 and 0.5, giving 100 + 50 * 0.7 = 135. A
// side whose X is below 1 is left out to avoid dividing by zero, and with no usable side G0 is
// returned.
float BMFarbinterpolation026::FarbRekursion026(float G0, float Gp, float Gm, float X0, float Xp, float Xm) const {
    // Equal neighbours share one divisor, so a zero here means that both are zero and no ratio
    // exists.
    if (Xp == Xm) {
        if (Xm == 0) return G0;
        const float q = (Gp + Gm - 2 * Xm) / (2 * Xm);
        return Xm + X0 * q;
    }
    float summe = 0;
    int c = 0;
    if (Xm >= 1) {
        summe += (Gm - Xm) / Xm;
        ++c;
    }
    if (Xp >= 1) {
        summe += (Gp - Xp) / Xp;
        ++c;
    }
    if (c == 0) return G0;
    return X0 + (X0 / static_cast<float>(c)) * summe;
}

float BMFarbinterpolation026::FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm) {
    return FarbRekursion026(static_cast<float>(G0), static_cast<float>(Gp), static_cast<float>(Gm),
                            static_cast<float>(X0), static_cast<float>(Xp), static_cast<float>(Xm));
}

// kf is the weight of the old value, not of the estimate: with kf = 0.8, an estimate of 1000 moves
// 500 only to 600. At kf = 1 the corrections have no effect.
int BMFarbinterpolation026::Mische(float h, int wert) const {
    const float v = (1.0f - kf) * h + kf * static_cast<float>(wert);
    return TruncClamp<int>(v, minGrey, maxGrey);
}

// Reads two samples to each side in both directions, because the same colour repeats every second
// site. With A0 = 500 and estimates of 560 and 520, the nearer 520 is blended in, giving 504 at kf
// = 0.8.
int BMFarbinterpolation026::Naeher(uint16_t* a, uint16_t* b, long as, long bs) {
    const int A0 = a[0], B0 = b[0];
    const float r1 = FarbRekursion(A0, a[2], a[-2], B0, b[2], b[-2]);
    const float r2 = FarbRekursion(A0, a[as], a[-as], B0, b[bs], b[-bs]);
    // A tie keeps the horizontal estimate.
    const float h = std::fabs(A0 - r1) > std::fabs(A0 - r2) ? r2 : r1;
    return Mische(h, A0);
}

// Green is the value corrected and the mosaic sample the reference. The vertical strides differ
// because the two planes have different row lengths.
int BMFarbinterpolation026::PikKorrektur(uint16_t* x, uint16_t* g) {
    return Naeher(g, x, 2L * outColumns, 2L * bayerColumns);
}

// The roles are reversed here: the colour is corrected and the finished green is the reference.
// Both are output planes and share one stride.
int BMFarbinterpolation026::PikKorrektur1(uint16_t* g, uint16_t* c) {
    return Naeher(c, g, 2L * outColumns, 2L * outColumns);
}

// Carries the relative colour difference of two neighbours over to the green at the centre. With
// G0 = 100, gm = 80, xm = 100, gp = 100 and xp = 150, the differences are 0.25 and 0.5, so the
// value is 100 + 0.75 * 50 = 137.5. A neighbour with zero green has no quotient and is dropped; if
// both greens are zero, the plain mean of the colours is used.
int BMFarbinterpolation026::FarbKorrelation3(uint16_t* g, uint16_t* x, int s, int t) {
    const float gm = g[-s], gp = g[s], xm = x[-t], xp = x[t], G0 = g[0];
    float wert;
    if (gm != gp) {
        // The plus side's quotient only where its green is positive.
        const float dp = gp > 0 ? (xp - gp) / gp : 0.0f;
        if (gm > 0) {
            const float dm = (xm - gm) / gm;
            wert = gp > 0 ? G0 + (dm + dp) * (G0 * 0.5f) : G0 + G0 * dm;
        } else {
            wert = gp > 0 ? G0 + G0 * dp : (xm + xp) * 0.5f;
        }
    } else {
        wert = gm > 0 ? gm + G0 * ((xm + xp - 2 * gm) / (2 * gm)) : (xm + xp) * 0.5f;
    }
    return TruncClamp<int>(wert, minGrey, maxGrey);
}

// ---------------------------------------------------------------------------
// 030

BMFarbinterpolation030::BMFarbinterpolation030() : pikGrenze(100) {}
BMFarbinterpolation030::~BMFarbinterpolation030() = default;

// ints needs four elements here, one more than the base call reads.
int BMFarbinterpolation030::SetParameter(int* ints, double* value) {
    BMFarbinterpolation026::SetParameter(ints, value);
    if (ints) pikGrenze = ints[3];
    return 1;
}

int BMFarbinterpolation030::GetParameter(int* ints, double* value) {
    BMFarbinterpolation026::GetParameter(ints, value);
    if (ints) ints[3] = pikGrenze;
    return 1;
}

// Fits one factor e between green and colour by least squares at three positions: at -s and s the
// measured green against the mean of the adjacent colours, and at the centre the mean green
// against c. The estimate is then c * e. With all colours at 100 and both greens at 120, e is
// 172800 / 144000 = 1.2 and the result 120.
int BMFarbinterpolation030::KruemmungsInterpolation(uint16_t* p, int s) {
    const float c = p[0], m1 = p[-s], p1 = p[s], m2 = p[-2 * s], p2 = p[2 * s];
    float dividend, divisor;
    // Where green varies more than the colour, green is fitted as a multiple of the colour.
    // Otherwise the colour is fitted as a multiple of green and the factor inverted, which is why
    // the squares of green then stand in the dividend.
    if (std::max(std::fabs(c - m2), std::fabs(c - p2)) < std::fabs(p1 - m1)) {
        dividend = 4 * c * (m1 + p1) + 2 * m1 * m2 + 2 * p1 * p2;
        divisor = m2 * m2 + 6 * c * c + p2 * p2 + 2 * c * (m2 + p2);
    } else {
        dividend = 4 * (m1 * m1 + p1 * p1) + (m1 + p1) * (m1 + p1);
        divisor = 2 * (m1 * (m2 + c) + c * (m1 + p1) + p1 * (c + p2));
    }
    float e;
    // A zero divisor means that c is zero or that both greens are, and either way the estimate
    // comes out as 0.
    if (divisor != 0)
        e = dividend / divisor;
    else
        e = c > 0 ? (m1 + p1) / (2 * c) : 1.0f;
    letzteSchaetzung = TruncClamp<int>(c * e);
    return letzteSchaetzung;
}

// One direction close to A0 is enough to keep it, however far off the others are: with A0 = 500, a
// limit of 100 and estimates of 700 and 560, the result is 500. as and bs must describe the same
// direction at each index. The parameter n hides the iteration count of the same name.
int BMFarbinterpolation030::Richtungen(uint16_t* a, uint16_t* b, const long* as, const long* bs, int n) {
    const int A0 = a[0], B0 = b[0];
    float best = 0, bestAbstand = 0;
    for (int i = 0; i < n; ++i) {
        const float e = FarbRekursion(A0, a[as[i]], a[-as[i]], B0, b[bs[i]], b[-bs[i]]);
        const float abstand = std::fabs(A0 - e);
        // A direction that agrees with the value keeps it.
        if (abstand < aenderungsGrenze) return A0;
        // The first direction is taken unconditionally to seed the search, and on a tie the
        // earlier one stays.
        if (i == 0 || abstand < bestAbstand) {
            best = e;
            bestAbstand = abstand;
        }
    }
    return Mische(best, A0);
}

// The directions are horizontal, vertical and the two diagonals, listed in the same order for both
// planes. All step by two, so they land on sites of the same colour.
int BMFarbinterpolation030::PikKorrektur(uint16_t* x, uint16_t* g) {
    const long W = outColumns, C = bayerColumns;
    const long gs[4] = {2, 2 * W, 2 * W + 2, 2 * W - 2};
    const long xs[4] = {2, 2 * C, 2 * C + 2, 2 * C - 2};
    return Richtungen(g, x, gs, xs, 4);
}

int BMFarbinterpolation030::PikKorrektur1(uint16_t* g, uint16_t* c) {
    const long ds[2] = {2, 2L * outColumns};
    return Richtungen(c, g, ds, ds, 2);
}

// Returns G0 exactly unless both second differences exceed pikGrenze. Richtungen then sees a
// distance of 0 and, with a positive change limit, keeps the value, so a single direction without
// a sharp bend stops the correction.
float BMFarbinterpolation030::FarbRekursionScharf(int G0, int Gp, int Gm, int X0, int Xp, int Xm) {
    // The second differences are formed in 64 bits so that doubling and adding cannot overflow an
    // int.
    const long long dG = static_cast<long long>(Gp) + Gm - 2LL * G0;
    const long long dX = static_cast<long long>(Xp) + Xm - 2LL * X0;
    const long long T = pikGrenze;
    if (!(std::llabs(dG) > T && std::llabs(dX) > T)) return static_cast<float>(G0);
    const float g0 = static_cast<float>(G0), gp = static_cast<float>(Gp), gm = static_cast<float>(Gm);
    const float x0 = static_cast<float>(X0), xp = static_cast<float>(Xp), xm = static_cast<float>(Xm);
    // Green is negated to bend the same way as the colour, and the result is negated back. Apart
    // from rounding this matters only in the equal-neighbour branch: with Gp = Gm = 300, X0 = 100
    // and Xp = Xm = 200, the plain call gives 250 and the mirrored one 50.
    if ((dG < 0) != (dX < 0)) return -FarbRekursion026(-g0, -gp, -gm, x0, xp, xm);
    return FarbRekursion026(g0, gp, gm, x0, xp, xm);
}

// ---------------------------------------------------------------------------
// 031

BMFarbinterpolation031::BMFarbinterpolation031() {
    // This run has two green passes instead of three, so the count is 2 + n + 1 + n = 7. The loop
    // also clears the eighth border that the base constructor had set.
    passCount = 2 * n + 3;
    for (int i = 0; i < BMArbeitsbereich::kMaxPasses; ++i) border[i] = i < passCount ? 2 : 0;
}

BMFarbinterpolation031::~BMFarbinterpolation031() = default;

// The marks are computed once from the first greens, so both green iterations work on the same set
// of sites. No time entries are written in this run.
int BMFarbinterpolation031::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r, CI2Matrix* g,
                                        CI2Matrix* b) {
    const int rc = Beginne(rg, bay, r, g, b);
    if (rc != 0) return rc;
    BindeGruenstufe();
    BindeArbeitsebenen();
    passIndex = 0;
    Durchgang(0, [this] {
        BayermaskenFarbuebernahme0();
        GruenAufBlauInterpolation();
        GruenAufRotInterpolation();
    });
    // This needs a pass of its own, because the curvature at a site reads greens that belong to
    // neighbouring cells and these must be complete first.
    Durchgang(0, [this] { GruenPikMarkierungAufRotUndBlau(); });
    Fuelle(gruenArbeit, 0x0101);
    GruenIterationen(true, pikGrenze, false);
    RotBlauInitialisierung();
    FarbIterationen(false);
    RandSpiegelung(1, 1, 1, 1);
    ParameterExit();
    return 0;
}

// Takes over only the two measured greens of the cell; red and blue are not written here.
int BMFarbinterpolation031::BayermaskenFarbuebernahme0() {
    green00[1] = bayerCell[1];
    green00[outColumns] = bayerCell[bayerColumns];
    return 1;
}

// Leaves two results in members, the estimate and its residual. The next call overwrites both, so
// a caller must fetch residuum straight away.
int BMFarbinterpolation031::KruemmungsInterpolation(uint16_t* p, int s) {
    const long double e = Kruemmungsverhaeltnis(p, s);
    const long double c = p[0], m1 = p[-s], p1 = p[s], m2 = p[-2 * s], p2 = p[2 * s];
    const long double ec = e * c;
    letzteSchaetzung = TruncClamp<int>(ec);
    // Second differences of the fitted green along the direction.
    const long double r = std::max({std::fabs(m1 + p1 - 2 * ec), std::fabs(ec + e * p2 - 2 * p1),
                                    std::fabs(ec + e * m2 - 2 * m1)});
    // The largest bend is kept. If e = 1.5, the three colours are 100, m1 = 150 and p1 = 180, the
    // fitted greens are 150 and the bends 30, 60 and 0, so the residual is 60.
    residuum = TruncClamp<int>(r);
    return letzteSchaetzung;
}

// Each estimate is weighted by the residual of the other direction, so the better fit counts more.
// With a = 100, rh = 10, v = 200 and rv = 30, the result is (2000 + 3000) / 40 = 125. A zero rh
// bypasses the weighting and takes the plain mean.
int BMFarbinterpolation031::GewichtetesGruen(uint16_t* p) {
    const long long a = KruemmungsInterpolation(p, 1);
    const long long rh = residuum;
    const long long v = KruemmungsInterpolation(p, bayerColumns);
    const long long rv = residuum;
    // Residuals are not negative, so with rh > 0 the divisor is positive;
    // the weighted sum is formed in 64 bits.
    const long long g = rh == 0 ? (a + v) / 2 : (v * rh + a * rv) / (rh + rv);
    return Begrenze(Low16(g));
}

int BMFarbinterpolation031::GruenAufRotInterpolation() {
    green00[0] = static_cast<uint16_t>(GewichtetesGruen(bayerCell));
    return 1;
}

int BMFarbinterpolation031::GruenAufBlauInterpolation() {
    green00[outColumns + 1] = static_cast<uint16_t>(GewichtetesGruen(bayerCell + bayerColumns + 1));
    return 1;
}

// The smaller of the two curvatures is stored, so a mark exceeds the limit only if green bends
// strongly both along the row and along the column. An edge that bends in one direction alone is
// not iterated.
int BMFarbinterpolation031::GruenPikMarkierungAufRotUndBlau() {
    const int W = outColumns;
    auto marke = [this, W](uint16_t* g) {
        return Low16(std::min(Kruemmung1_1d(g, 1), Kruemmung1_1d(g, W)));
    };
    kv00[0] = marke(green00);
    kv00[W + 1] = marke(green00 + W + 1);
    return 1;
}

float BMFarbinterpolation031::FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm) {
    return FarbRekursionScharf(G0, Gp, Gm, X0, Xp, Xm);
}

// ---------------------------------------------------------------------------
// 033

BMFarbinterpolation033::BMFarbinterpolation033() = default;
BMFarbinterpolation033::~BMFarbinterpolation033() = default;

// Compares sums of two samples, so a limit of 100 means that the horizontal and vertical means
// differ by less than 50. With sums of 2010 and 2070, both directional greens become 4080 >> 2 =
// 1020. Anything steeper goes to the directional estimate of 014.
int BMFarbinterpolation033::GruenAufRotInterpolation() {
    const long C = bayerColumns;
    const int sH = bayerCell[-1] + bayerCell[1];
    const int sV = bayerCell[-C] + bayerCell[C];
    if (std::abs(sH - sV) < aenderungsGrenze) {
        h00[0] = v00[0] = static_cast<uint16_t>((sH + sV) >> 2);
        return 1;
    }
    return BMFarbinterpolation014::GruenAufRotInterpolation();
}

// The same test around the blue site at row 1, column 1, which reads one row below and one column
// to the right of the cell.
int BMFarbinterpolation033::GruenAufBlauInterpolation() {
    const long C = bayerColumns, W = outColumns;
    const int sV = bayerCell[1] + bayerCell[2 * C + 1];
    const int sH = bayerCell[C] + bayerCell[C + 2];
    if (std::abs(sH - sV) < aenderungsGrenze) {
        h00[W + 1] = v00[W + 1] = static_cast<uint16_t>((sH + sV) >> 2);
        return 1;
    }
    return BMFarbinterpolation014::GruenAufBlauInterpolation();
}

float BMFarbinterpolation033::FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm) {
    return FarbRekursionScharf(G0, Gp, Gm, X0, Xp, Xm);
}

// ---------------------------------------------------------------------------
// 034

BMFarbinterpolation034::BMFarbinterpolation034()
    : zeilen{nullptr, nullptr, nullptr, nullptr},
      blauOben(nullptr), blauAktuell(nullptr), rotAktuell(nullptr), rotNaechste(nullptr) {
    k = 0.8;
    kf = 0.8f;
}

// A run frees its rows on every way out; this only covers a run left by an
// exception no member throws.
BMFarbinterpolation034::~BMFarbinterpolation034() {
    for (float* z : zeilen) pfbase::Free(z);
}

// The base set-up comes first, so a rejected run allocates no rows. If an allocation fails, the
// rows obtained so far remain in zeilen, where ParameterExit or the destructor can release them.
int BMFarbinterpolation034::ParameterInitUndCheck() {
    const int rc = BMFarbinterpolation033::ParameterInitUndCheck();
    if (rc != 0) return rc;
    for (float*& z : zeilen) {
        z = static_cast<float*>(pfbase::Malloc(static_cast<size_t>(outColumns) * sizeof(float)));
        if (!z) return BM_FEHLER_SPEICHER;
    }
    // These four only name the current role of a row. Ownership stays with zeilen, and nothing may
    // be freed through them.
    blauOben = zeilen[0];
    blauAktuell = zeilen[1];
    rotAktuell = zeilen[2];
    rotNaechste = zeilen[3];
    return 0;
}

// The pointers are cleared as well as freed, because NachBayerFarben tests blauAktuell and the
// destructor goes through zeilen again.
int BMFarbinterpolation034::ParameterExit() {
    for (float*& z : zeilen) {
        pfbase::Free(z);
        z = nullptr;
    }
    blauOben = blauAktuell = rotAktuell = rotNaechste = nullptr;
    return BMFarbinterpolation033::ParameterExit();
}

int BMFarbinterpolation034::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r, CI2Matrix* g,
                                        CI2Matrix* b) {
    timeTable->Reset();
    const int rc = Beginne(rg, bay, r, g, b);
    // The facade runs border strips, so the border is left as it is.
    return rc != 0 ? rc : IterierterLauf(false);
}

// dy and dx count mosaic samples from the cell's red site, and each plane applies its own row
// length. Green must already be final at that place, including the row above and the column to the
// left. The call is virtual, so 035 gets differences instead.
float BMFarbinterpolation034::Quotient(long dy, long dx) {
    return FarbQuotient1(bayerCell + dy * bayerColumns + dx, green00 + dy * outColumns + dx);
}

void BMFarbinterpolation034::RotBlauInitialisierung() {
    // Each quotient is formed once and kept in the row of its colour row;
    // at the end of a row step the rows change roles.
    bool erste = true;
    Durchgang(
        0,
        [&] {
            // The first row step has no predecessor to inherit from, so the blue row above and its
            // own red row are computed in full.
            if (erste) {
                const int zellen = columns / 2;
                // Entry j holds the red at column 2j and the blue at column 2j - 1, so cell 3
                // finds its own blue, at column 7, under index 4. The loop includes the last index
                // because each cell also reads zellNummer + 1.
                for (int j = 0; j <= zellen; ++j) {
                    blauOben[j] = Quotient(-1, 2L * j - 1);
                    rotAktuell[j] = Quotient(0, 2L * j);
                }
                erste = false;
            }
            // NachBayerFarben fills index 1 and up, so the entries left of the first cell have to
            // be set here.
            blauAktuell[0] = Quotient(1, -1);
            rotNaechste[0] = Quotient(2, 0);
        },
        [this] { RotBlauZelle(); },
        [this] {
            // The next row step starts two mosaic rows lower: this step's blue row becomes the one
            // above, and the next red row becomes the current one. Only pointers move, and the two
            // spent rows are reused as buffers.
            float* blau = blauOben;
            float* rot = rotAktuell;
            blauOben = blauAktuell;
            rotAktuell = rotNaechste;
            blauAktuell = blau;
            rotNaechste = rot;
        });
}

// Must run before the cell's colour steps, since qB11 and qR22 read exactly these two entries. The
// entries at zellNummer come from the previous cell or from the start of the row.
void BMFarbinterpolation034::NachBayerFarben() {
    if (!blauAktuell) return;  // outside the colour pass of a run
    blauAktuell[zellNummer + 1] = Quotient(1, 1);
    rotNaechste[zellNummer + 1] = Quotient(2, 2);
}

// Relative difference of colour and green: 120 against 100 gives 0.2. A zero green is replaced by
// 1 as the divisor.
float BMFarbinterpolation034::FarbQuotient1(uint16_t* x, uint16_t* g) {
    const float gg = g[0] == 0 ? 1.0f : static_cast<float>(g[0]);
    return (static_cast<float>(x[0]) - static_cast<float>(g[0])) / gg;
}

int BMFarbinterpolation034::FarbKorrelation4(uint16_t* g, float q1, float q2) {
    const float v = ((q1 + q2) * 0.5f + 1.0f) * static_cast<float>(g[0]);
    return TruncClamp<int>(v, minGrey, maxGrey);
}

int BMFarbinterpolation034::RotAufHellgruenInterpolation() {
    red00[1] = Low16(FarbKorrelation4(green00 + 1, qR00(), qR02()));
    return 1;
}

int BMFarbinterpolation034::RotAufDunkelgruenInterpolation() {
    const int W = outColumns;
    red00[W] = Low16(FarbKorrelation4(green00 + W, qR00(), qR20()));
    return 1;
}

// Red surrounds a blue site on the diagonals. Each diagonal is estimated and limited by itself
// before the two are averaged.
int BMFarbinterpolation034::RotAufBlauInterpolation() {
    const int W = outColumns;
    uint16_t* g = green00 + W + 1;
    const long long a = FarbKorrelation4(g, qR00(), qR22());
    const long long b = FarbKorrelation4(g, qR02(), qR20());
    red00[W + 1] = Low16((a + b) / 2);
    return 1;
}

int BMFarbinterpolation034::BlauAufDunkelgruenInterpolation() {
    const int W = outColumns;
    blue00[W] = Low16(FarbKorrelation4(green00 + W, qB11(), qB1m()));
    return 1;
}

int BMFarbinterpolation034::BlauAufHellgruenInterpolation() {
    blue00[1] = Low16(FarbKorrelation4(green00 + 1, qB11(), qBm1()));
    return 1;
}

// The counterpart for blue at the red site, whose upper two neighbours come from the row kept from
// the previous row step.
int BMFarbinterpolation034::BlauAufRotInterpolation() {
    const long long a = FarbKorrelation4(green00, qB11(), qBmm());
    const long long b = FarbKorrelation4(green00, qB1m(), qBm1());
    blue00[0] = Low16((a + b) / 2);
    return 1;
}

// Looser than FarbRekursionScharf: G0 is kept only if neither second difference exceeds the limit,
// so one bend is enough to compute. With a limit of 100, bends of 150 and 20 use the plain form,
// while -150 and 150 use the mirrored one, where green goes in negated and the result is negated
// back.
template <class F>
float BMFarbinterpolation034::Entscheide(int G0, int Gp, int Gm, int X0, int Xp, int Xm, F&& rechne) const {
    const long long dG = static_cast<long long>(Gp) + Gm - 2LL * G0;
    const long long dX = static_cast<long long>(Xp) + Xm - 2LL * X0;
    const long long T = pikGrenze;
    if (std::llabs(dG) <= T && std::llabs(dX) <= T) return static_cast<float>(G0);
    const float g0 = static_cast<float>(G0), gp = static_cast<float>(Gp), gm = static_cast<float>(Gm);
    const float x0 = static_cast<float>(X0), xp = static_cast<float>(Xp), xm = static_cast<float>(Xm);
    if ((dG < -T && dX > T) || (dG > T && dX < -T)) return -rechne(-g0, -gp, -gm, x0, xp, xm);
    return rechne(g0, gp, gm, x0, xp, xm);
}

float BMFarbinterpolation034::FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm) {
    return Entscheide(G0, Gp, Gm, X0, Xp, Xm, [this](float g0, float gp, float gm, float x0, float xp, float xm) {
        return FarbRekursion026(g0, gp, gm, x0, xp, xm);
    });
}

// ---------------------------------------------------------------------------
// 035

BMFarbinterpolation035::BMFarbinterpolation035() = default;
BMFarbinterpolation035::~BMFarbinterpolation035() = default;

// The float rows therefore hold plain differences in this class. FarbKorrelation4 expects relative
// ones, which is why all six colour steps are overridden along with this method.
float BMFarbinterpolation035::FarbQuotient1(uint16_t* x, uint16_t* g) {
    return static_cast<float>(x[0]) - static_cast<float>(g[0]);
}

// Equals g[0] * (x1 + x2) / (g1 + g2), where g1 and g2 are the greens at the sites of d1 and d2. s
// must therefore point along the same direction as the differences. With greens 100 and 300,
// differences 20 and 60 and g[0] = 200, the result is 200 * (80 / 400 + 1) = 240.
int BMFarbinterpolation035::FarbKorrelation5(uint16_t* g, int s, float d1, float d2) {
    const int summe = g[-s] + g[s];
    const float S = summe == 0 ? 1.0f : static_cast<float>(summe);
    const float v = ((d1 + d2) / S + 1.0f) * static_cast<float>(g[0]);
    return TruncClamp<int>(v, minGrey, maxGrey);
}

int BMFarbinterpolation035::RotAufHellgruenInterpolation() {
    red00[1] = Low16(FarbKorrelation5(green00 + 1, 1, qR00(), qR02()));
    return 1;
}

int BMFarbinterpolation035::RotAufDunkelgruenInterpolation() {
    const int W = outColumns;
    red00[W] = Low16(FarbKorrelation5(green00 + W, W, qR00(), qR20()));
    return 1;
}

// W + 1 runs from upper left to lower right and pairs with qR00 and qR22; W - 1 runs from upper
// right to lower left and pairs with qR02 and qR20. Swapping them would divide by the wrong
// greens.
int BMFarbinterpolation035::RotAufBlauInterpolation() {
    const int W = outColumns;
    uint16_t* g = green00 + W + 1;
    const long long a = FarbKorrelation5(g, W + 1, qR00(), qR22());
    const long long b = FarbKorrelation5(g, W - 1, qR02(), qR20());
    red00[W + 1] = Low16((a + b) / 2);
    return 1;
}

int BMFarbinterpolation035::BlauAufDunkelgruenInterpolation() {
    const int W = outColumns;
    blue00[W] = Low16(FarbKorrelation5(green00 + W, 1, qB11(), qB1m()));
    return 1;
}

int BMFarbinterpolation035::BlauAufHellgruenInterpolation() {
    blue00[1] = Low16(FarbKorrelation5(green00 + 1, outColumns, qB11(), qBm1()));
    return 1;
}

int BMFarbinterpolation035::BlauAufRotInterpolation() {
    const int W = outColumns;
    const long long a = FarbKorrelation5(green00, W + 1, qB11(), qBmm());
    const long long b = FarbKorrelation5(green00, W - 1, qB1m(), qBm1());
    blue00[0] = Low16((a + b) / 2);
    return 1;
}

// Uses one ratio of sums instead of a mean of two ratios, so the neighbour with the larger colour
// value weighs more. With x0 = 100, greens summing to 300 and colours to 200, the estimate is 150.
// The centre green serves only in the decision made by Entscheide, and a zero colour sum is
// replaced by 1.
float BMFarbinterpolation035::FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm) {
    return Entscheide(G0, Gp, Gm, X0, Xp, Xm, [](float, float gp, float gm, float x0, float xp, float xm) {
        const float summe = xp + xm;
        const float S = summe == 0 ? 1.0f : summe;
        return x0 * ((gp + gm - S) / S + 1.0f);
    });
}
