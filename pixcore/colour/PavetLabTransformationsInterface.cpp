/*
 * Converts RGB samples to scaled L, a and b, for single pixels or in place for three 16-bit
 * planes, and builds a chroma histogram. InitTML turns matrix, white, factors and resolutions into
 * a normalised matrix, fixed-point coefficients and lookup tables, and sets bereit, which the
 * public pixel and image conversions check first. Init and the other setters do not rebuild the
 * tables, so SetWeiss or GetWeiss must follow them. The integer path runs through matrix, shift by
 * Q, clamped index, table and scaled root differences; the double path evaluates the formulas
 * without tables.
 */
#include "pixcore/PavetLabTransformationsInterface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "colour/FarbHilfen.h"
#include "pixcore/Matrizen.h"

namespace {

constexpr double kSchwelle = 0.008856;
// Resolutions beyond this would make tables of many megabytes and shifts
// that no longer fit the 64-bit sums.
constexpr int kMaxAufloesung = 20;
constexpr int kMaxInversFaktor = 1 << 21;

inline int IntAus(double v) { return pixcore::TruncClamp<int>(v); }
inline int IntAus(int64_t v) { return pixcore::ToInt(v); }

// >> of a signed value as an arithmetic shift, whatever the compiler does
// with negative operands.
inline int64_t Shift(int64_t v, int s) { return v >= 0 ? v >> s : ~((~v) >> s); }

bool Endlich(double v) { return std::isfinite(v); }

}  // namespace

PavetLabTransformationsInterface::~PavetLabTransformationsInterface() = default;

PavetLabTransformationsInterface1::PavetLabTransformationsInterface1() : M(3, 3), normiert(3, 3) {
    EinheitsMatrix(&M, 3);
    EinheitsMatrix(&normiert, 3);
}

PavetLabTransformationsInterface1::~PavetLabTransformationsInterface1() = default;

int PavetLabTransformationsInterface1::GetVersion(int& major, int& minor, int& patch) {
    major = 1;
    minor = 0;
    patch = 1;
    return 0;
}

int PavetLabTransformationsInterface1::GetLastError() { return 0; }

int PavetLabTransformationsInterface1::Init(DMatrix* m) {
    // The normalisation reads three rows of three: anything else is refused.
    if (!m || !m->data || m->columns != 3 || m->rows != 3) return 1;
    // The tables keep the earlier matrix until InitTML runs again, so a call of SetWeiss or
    // GetWeiss has to follow.
    M.Init(m);
    return 0;
}

// Stores the white, then rebuilds from it. kLabFehlerNichtBereit comes back before InitTML has
// touched the tables, so restoring the old white keeps it matched to them; after
// kLabFehlerSpeicher the new white stays.
int PavetLabTransformationsInterface1::SetWeiss(double R, double G, double B) {
    const double alt[3] = {weiss[0], weiss[1], weiss[2]};
    weiss[0] = R;
    weiss[1] = G;
    weiss[2] = B;
    const int res = InitTML();
    // A white the tables cannot be built from is not taken.
    if (res == kLabFehlerNichtBereit) std::memcpy(weiss, alt, sizeof weiss);
    return res;
}

// Not a plain getter: it reruns InitTML and returns its result, which makes a changed matrix,
// maximum or resolution take effect without a new white.
int PavetLabTransformationsInterface1::GetWeiss(double& R, double& G, double& B) {
    R = weiss[0];
    G = weiss[1];
    B = weiss[2];
    return InitTML();
}

int PavetLabTransformationsInterface1::SetFaktor_L(double x) {
    FL = x;
    F = x * Fab;
    O = 50 * x;
    return 0;
}

int PavetLabTransformationsInterface1::GetFaktor_L(double& x) {
    x = FL;
    return 0;
}

// Ka and Kb are the integer path's 500 and 200 with F worked in, cut to whole numbers. They take F
// as it stands here, so SetFaktor_L comes first when both change: factors 2 and 0.5 give F = 1, Ka
// = 500, Kb = 200.
int PavetLabTransformationsInterface1::SetFaktor_ab(double x) {
    Fab = x;
    F = x * FL;
    Ka = IntAus(500 * F);
    Kb = IntAus(200 * F);
    return 0;
}

int PavetLabTransformationsInterface1::GetFaktor_ab(double& x) {
    x = Fab;
    return 0;
}

int PavetLabTransformationsInterface1::SetGwMax(int v) {
    gw = v;
    return 0;
}

int PavetLabTransformationsInterface1::GetGwMax(int& v) {
    v = gw;
    return 0;
}

int PavetLabTransformationsInterface1::SetTMAufloesung(int bits) {
    T = bits;
    return 0;
}

int PavetLabTransformationsInterface1::GetTMAufloesung(int& bits) {
    bits = T;
    return 0;
}

// Transformation_a and Transformation_b shift by Rx at call time, but lutXYZ is scaled by the Rx
// it was built with. InitTML must run between this call and the next pixel.
int PavetLabTransformationsInterface1::SetXYZAufloesung(int bits) {
    Rx = bits;
    return 0;
}

int PavetLabTransformationsInterface1::GetXYZAufloesung(int& bits) {
    bits = Rx;
    return 0;
}

int PavetLabTransformationsInterface1::GetMax2erPotenz(int n) {
    if (n <= 2) return 1;
    int k = 1;
    while ((int64_t{1} << k) < n) ++k;
    return k;
}

double PavetLabTransformationsInterface1::Wurzel3(double t) { return std::exp(std::log(t) / 3); }

// ---- Tables ----

bool PavetLabTransformationsInterface1::Normiere(DMatrix& out) const {
    // Scales the white so that its largest channel equals gw, then divides each matrix row by its
    // response to that white. White therefore maps to 1 in X, Y and Z: weiss (2, 1, 1) with gw 100
    // gives w = (100, 50, 50), and a row (1, 0, 0) becomes (0.01, 0, 0).
    if (gw <= 0 || !Endlich(weiss[0]) || !Endlich(weiss[1]) || !Endlich(weiss[2])) return false;
    const double groesste = std::max({weiss[0], weiss[1], weiss[2]});
    if (!(groesste > 0)) return false;
    double w[3];
    for (int j = 0; j < 3; ++j) w[j] = weiss[j] * gw / groesste;
    out.Create(3, 3);
    for (int z = 0; z < 3; ++z) {
        const double* zeile = M.data + 3 * z;
        const double d = zeile[0] * w[0] + zeile[1] * w[1] + zeile[2] * w[2];
        // The white must map to a finite, non-zero ratio in every row.
        if (!Endlich(d) || d == 0) return false;
        for (int j = 0; j < 3; ++j) {
            out.data[3 * z + j] = zeile[j] / d;
            if (!Endlich(out.data[3 * z + j])) return false;
        }
    }
    return true;
}

bool PavetLabTransformationsInterface1::AufloesungPasst() const {
    if (T < 0 || T > kMaxAufloesung || Rx < 0 || Rx > kMaxAufloesung) return false;
    if (Nb + T - Rx < 0) return false;
    return Endlich(FL) && 100 * FL < kMaxInversFaktor;
}

// The tests run before any member changes, so a refused setup leaves the previous tables and
// bereit as they were. After that the order matters: normiert feeds the constants, and the first
// two tables need S and Q from them. bereit is false while tables are replaced, so a failed
// allocation there cannot leave a mixed set in use.
int PavetLabTransformationsInterface1::InitTML() {
    if (!AufloesungPasst()) return kLabFehlerNichtBereit;
    DMatrix neu(3, 3);
    if (!Normiere(neu)) return kLabFehlerNichtBereit;
    const double m = *std::max_element(neu.data, neu.data + 9);
    // The coefficient scale is taken from the largest coefficient; without a
    // positive one the fixed point has no scale.
    if (!(m > 0) || std::ldexp(1.0, T) / m + 0.5 >= INT_MAX) return kLabFehlerNichtBereit;
    try {
        normiert.Init(&neu);
        bereit = false;
        InitIntegerKonstanten();
        InitLutYtoL();
        InitLutXYZtoXYZ();
        InitLutLInverFaktor();
    } catch (const std::bad_alloc&) {
        return kLabFehlerSpeicher;
    }
    bereit = true;
    return 0;
}

int PavetLabTransformationsInterface1::InitIntegerKonstanten() {
    const double m = *std::max_element(normiert.data, normiert.data + 9);
    // S brings the largest coefficient to roughly 2^T or up to twice that. With T = 12 and a
    // largest coefficient of 1/16383, 2^12 * 16383 = 67104768 gives S = 26 and k = 4096.
    S = GetMax2erPotenz(m > 0 ? IntAus(std::ldexp(1.0, T) / m + 0.5) : 0);
    for (int i = 0; i < 9; ++i) k[i] = IntAus(std::ldexp(normiert.data[i], S));
    // Q drops the surplus bits so that the matrix result becomes a table index: with Nb = 14 and
    // Rx = 10, Q is 16, and a sample of 16383 gives 4096 * 16383 >> 16 = 1023.
    Q = Nb + T - Rx;
    return 0;
}

// Entry i stands for the ratio i * 2^(Q - S), which undoes the scaling of the integer matrix step.
// With Q = 16 and S = 26, i = 1024 is ratio 1 and yields 100 * FL.
int PavetLabTransformationsInterface1::InitLutYtoL() {
    const int n = 4 << Rx;
    std::vector<int> lut(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double L = 0;
        Transformation2_L(std::ldexp(static_cast<double>(i), Q - S), L);
        lut[static_cast<size_t>(i)] = IntAus(L);
    }
    lutYtoL.swap(lut);
    return 0;
}

int PavetLabTransformationsInterface1::InitLutXYZtoXYZ() {
    // N is the index limit IntegerPixel applies to X, Y and Z. Y also indexes lutYtoL, so both
    // tables must keep the length 4 << Rx.
    N = 4 << Rx;
    std::vector<int> lut(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
        double f = 0;
        Transformation2_xyz(std::ldexp(static_cast<double>(i), Q - S), f);
        lut[static_cast<size_t>(i)] = IntAus(std::ldexp(f, Rx));
    }
    lutXYZ.swap(lut);
    return 0;
}

// Entry i is n / i with T fraction bits, rounded to nearest. For FL = 1 and T = 12, i = 50 holds
// (409600 + 25) / 50 = 8192, that is 2.0: chroma at lightness 50 is doubled to match lightness
// 100. Entry 0 stays 0.
int PavetLabTransformationsInterface1::InitLutLInverFaktor() {
    const int n = IntAus(100 * FL);
    std::vector<int> lut(static_cast<size_t>(n > 0 ? 8 * n : 0));
    const int64_t zaehler = static_cast<int64_t>(n) << T;
    for (size_t i = 1; i < lut.size(); ++i) {
        const int64_t ii = static_cast<int64_t>(i);
        lut[i] = IntAus((zaehler + ii / 2) / ii);
    }
    lutLInvers.swap(lut);
    return 0;
}

int PavetLabTransformationsInterface1::InverserFaktor(int L) const {
    // Lightness outside the table (possible only with odd factors) scales the
    // chroma to 0, as lightness 0 does.
    if (L <= 0 || static_cast<size_t>(L) >= lutLInvers.size()) return 0;
    return lutLInvers[static_cast<size_t>(L)];
}

// ---- Single values ----

int PavetLabTransformationsInterface1::Transformation2_xyz(double t, double& f) {
    f = t > kSchwelle ? Wurzel3(t) : 7.787 * t + 16.0 / 116.0;
    return 0;
}

int PavetLabTransformationsInterface1::Transformation2_L(double t, double& L) {
    // Ratio 0.125 takes the root and gives FL * (116 * 0.5 - 16) = 42 * FL; ratio 0.001 is on the
    // line and gives 0.9033 * FL. Zero and negative ratios thus never reach the logarithm.
    L = FL * (t > kSchwelle ? 116 * Wurzel3(t) - 16 : 903.3 * t);
    return 0;
}

// p and q are table roots with Rx fraction bits. With Rx = 10 and Ka = 500 a difference of 512
// gives 250; negative results round down, so a difference of -1 gives -1, not 0.
int PavetLabTransformationsInterface1::Transformation_a(int p, int q, int& a) {
    a = IntAus(Shift((static_cast<int64_t>(p) - q) * Ka, Rx));
    return 0;
}

int PavetLabTransformationsInterface1::Transformation_a(double p, double q, double& a) {
    a = (p - q) * 500 * F;
    return 0;
}

int PavetLabTransformationsInterface1::Transformation_b(int p, int q, int& b) {
    b = IntAus(Shift((static_cast<int64_t>(p) - q) * Kb, Rx));
    return 0;
}

int PavetLabTransformationsInterface1::Transformation_b(double p, double q, double& b) {
    b = (p - q) * 200 * F;
    return 0;
}

int PavetLabTransformationsInterface1::Transformation_xyz(int R, int G, int B, int& X, int& Y, int& Z) {
    // 64-bit sums: coefficients of up to 2^(T+1) times 16-bit samples.
    auto zeile = [&](int z) {
        return IntAus(Shift(int64_t{k[3 * z]} * R + int64_t{k[3 * z + 1]} * G + int64_t{k[3 * z + 2]} * B, Q));
    };
    X = zeile(0);
    Y = zeile(1);
    Z = zeile(2);
    return 0;
}

int PavetLabTransformationsInterface1::Transformation_xyz(double R, double G, double B, double& X, double& Y,
                                                          double& Z) {
    const double* m = normiert.data;
    X = m[0] * R + m[1] * G + m[2] * B;
    Y = m[3] * R + m[4] * G + m[5] * B;
    Z = m[6] * R + m[7] * G + m[8] * B;
    return 0;
}

// Needs the tables from InitTML. Negative coefficients or samples far above white can push X, Y or
// Z out of the tables, hence the clamp; L comes from the clamped Y as well.
void PavetLabTransformationsInterface1::IntegerPixel(int R, int G, int B, int& L, int& a, int& b) {
    int X, Y, Z;
    Transformation_xyz(R, G, B, X, Y, Z);
    X = std::clamp(X, 0, N - 1);
    Y = std::clamp(Y, 0, N - 1);
    Z = std::clamp(Z, 0, N - 1);
    const int fX = lutXYZ[static_cast<size_t>(X)];
    const int fY = lutXYZ[static_cast<size_t>(Y)];
    const int fZ = lutXYZ[static_cast<size_t>(Z)];
    L = lutYtoL[static_cast<size_t>(Y)];
    Transformation_a(fX, fY, a);
    Transformation_b(fY, fZ, b);
}

int PavetLabTransformationsInterface1::Transformation(int R, int G, int B, int& L, int& a, int& b) {
    if (!bereit) return kLabFehlerNichtBereit;
    IntegerPixel(R, G, B, L, a, b);
    return 0;
}

int PavetLabTransformationsInterface1::Transformation(double R, double G, double B, double& L, double& a,
                                                      double& b) {
    // No table is read here, but InitTML also fills normiert, so the check is still needed.
    if (!bereit) return kLabFehlerNichtBereit;
    double X, Y, Z, fX, fY, fZ;
    Transformation_xyz(R, G, B, X, Y, Z);
    Transformation2_xyz(X, fX);
    Transformation2_xyz(Y, fY);
    Transformation2_xyz(Z, fZ);
    Transformation2_L(Y, L);
    Transformation_a(fX, fY, a);
    Transformation_b(fY, fZ, b);
    return 0;
}

// ---- Images ----

int PavetLabTransformationsInterface1::Transformation(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3) {
    if (!farbe::GleicheEbenen(p1, p2, p3)) return kLabFehlerArgument;
    if (!bereit) return kLabFehlerNichtBereit;
    // The planes are overwritten in place: p1 receives a, p2 L and p3 b. After SetFaktor_L(2) the
    // ceiling is 800, the offset for a and b is 100 and a saturated pixel gets L = 400.
    const int oben = std::clamp(IntAus(400 * FL), 0, 65535);
    const int versatz = IntAus(O);
    const int hell = IntAus(200 * FL);
    const int64_t n = pixcore::PixelCount(p1->columns, p1->rows);
    int gesaettigt = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int R = p1->data[i], G = p2->data[i], B = p3->data[i];
        int L, a, b;
        IntegerPixel(R, G, B, L, a, b);
        // One channel at the maximum is enough: L is replaced, while a and b stay as computed.
        if (R >= gw || G >= gw || B >= gw) {
            L = hell;
            ++gesaettigt;
        }
        p1->data[i] = static_cast<uint16_t>(std::clamp(int64_t{a} + versatz, int64_t{0}, int64_t{oben}));
        p2->data[i] = static_cast<uint16_t>(std::clamp(L, 0, oben));
        p3->data[i] = static_cast<uint16_t>(std::clamp(int64_t{b} + versatz, int64_t{0}, int64_t{oben}));
    }
    return gesaettigt;
}

int PavetLabTransformationsInterface1::Transformationd(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3) {
    if (!farbe::GleicheEbenen(p1, p2, p3)) return kLabFehlerArgument;
    if (!bereit) return kLabFehlerNichtBereit;
    const int oben = std::clamp(IntAus(400 * FL), 0, 65535);
    const int64_t n = pixcore::PixelCount(p1->columns, p1->rows);
    for (int64_t i = 0; i < n; ++i) {
        const int R = p1->data[i], G = p2->data[i], B = p3->data[i];
        double L, a, b;
        Transformation(static_cast<double>(R), static_cast<double>(G), static_cast<double>(B), L, a, b);
        if (R >= gw || G >= gw || B >= gw) L = 200 * FL;
        p1->data[i] = static_cast<uint16_t>(pixcore::TruncClamp(a + O, 0, oben));
        p2->data[i] = static_cast<uint16_t>(pixcore::TruncClamp(L, 0, oben));
        p3->data[i] = static_cast<uint16_t>(pixcore::TruncClamp(b + O, 0, oben));
    }
    return 0;
}

// Columns stand for a and rows for b, both scaled to lightness 100 * FL; a cell keeps the largest
// L that fell into it. Saturated pixels are counted but not entered, and points outside the matrix
// are dropped.
int PavetLabTransformationsInterface1::Berechne_abHistogrammL2(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                                                               CI2Matrix* histogram) {
    if (!farbe::GleicheEbenen(p1, p2, p3) || !histogram) return kLabFehlerArgument;
    const int64_t zellen = pixcore::PixelCount(histogram->columns, histogram->rows);
    if (zellen > 0 && !histogram->data) return kLabFehlerArgument;
    if (!bereit) return kLabFehlerNichtBereit;
    if (zellen > 0) std::memset(histogram->data, 0, static_cast<size_t>(zellen) * sizeof(uint16_t));
    const int versatz = IntAus(O);
    const int64_t n = pixcore::PixelCount(p1->columns, p1->rows);
    int gesaettigt = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int R = p1->data[i], G = p2->data[i], B = p3->data[i];
        if (R >= gw || G >= gw || B >= gw) {
            ++gesaettigt;
            continue;
        }
        int L, a, b;
        IntegerPixel(R, G, B, L, a, b);
        const int64_t faktor = InverserFaktor(L);
        // With T = 12, FL = 1, L = 50 and a = 10 the factor 8192 gives 20, and the offset 50 makes
        // it column 70. An L of 0 or less gives factor 0 and so the cell at (versatz, versatz).
        const int64_t spalte = Shift(faktor * a, T) + versatz;
        const int64_t zeile = Shift(faktor * b, T) + versatz;
        if (spalte < 0 || spalte >= histogram->columns || zeile < 0 || zeile >= histogram->rows) continue;
        uint16_t& zelle = histogram->data[zeile * histogram->columns + spalte];
        const int wert = std::clamp(L, 0, 65535);
        if (zelle < wert) zelle = static_cast<uint16_t>(wert);
    }
    return gesaettigt;
}

// The caller owns the returned object; nullptr means memory ran out.
PavetLabTransformationsInterface* CreatePavetLabTransformationsInterface() {
    try {
        return new PavetLabTransformationsInterface1();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
