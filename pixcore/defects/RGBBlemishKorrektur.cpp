/*
 * Repairs single pixels, columns and rows in three colour planes. In the first two classes green
 * is interpolated along several lines, and the other two planes then follow by their ratio to the
 * repaired green along the line with the best quality. The first class blends the lines; the
 * second takes just the best one for columns. The third class works on 2 x 2 blocks instead: it
 * picks a damaged plane and a reference plane by pixel parity, estimates two pixels at once from
 * their ratio, and chooses the better of two directions for each pixel.
 */
#include "defects/RGBBlemishKorrektur.h"

#include "defects/BlemishKorrekturHilfen.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using namespace blemishkorrektur;

namespace {

// Sample k steps from p.
inline int S(const unsigned short* p, int step, int k) { return p[static_cast<std::ptrdiff_t>(k) * step]; }

// A green sample as a ratio denominator: 0 counts as 1.
inline double Nenner(int g) { return g == 0 ? 1.0 : g; }

// Index of the smallest of three qualities; ties go to the earlier one.
template <class Q>
int Kleinste(Q q1, Q q2, Q q3) {
    // The strict comparisons make the first line win a tie, which is the row for a column defect
    // and the column for a row defect.
    int best = 0;
    Q q = q1;
    if (q2 < q) {
        best = 1;
        q = q2;
    }
    if (q3 < q) best = 2;
    return best;
}

} // namespace

// ---------------------------------------------------------------- 000

RGBBlemishKorrektur000::RGBBlemishKorrektur000()
    : firstPlane(nullptr), greenPlane(nullptr), thirdPlane(nullptr), firstData(nullptr), thirdData(nullptr) {}

RGBBlemishKorrektur000::~RGBBlemishKorrektur000() = default;

int RGBBlemishKorrektur000::Clamp(long long v) const { return Klemme(v, minimum, maximum); }

// Planes and map travel as members, so they must be stored before AlleListen works on this object.
int RGBBlemishKorrektur000::Korrektur(CI2Matrix* first, CI2Matrix* green, CI2Matrix* third, CBlemishPixel* m) {
    if (m == nullptr || !UsablePlanes(first, green, third)) return -1;
    firstPlane = first;
    greenPlane = green;
    thirdPlane = third;
    map = m;
    AlleListen(*this);
    return 1;
}

int RGBBlemishKorrektur000::ParameterInitUndCheck() {
    // The planes share the first plane's size (checked by Korrektur), so
    // green's geometry is the first plane's.
    image = greenPlane;
    TakeGeometry(3);
    // The other two data pointers are null whenever pixels is, so the repair methods test only
    // pixels.
    const bool has = pixels != nullptr;
    firstData = has ? firstPlane->data : nullptr;
    thirdData = has ? thirdPlane->data : nullptr;
    TakeLists();
    return 1;
}

int RGBBlemishKorrektur000::InitPointer() { return ResetPointer(); }

int RGBBlemishKorrektur000::GruenRtgInterpolation(unsigned short* g, int step, int& quality) {
    auto P = [g, step](int k) { return static_cast<long long>(S(g, step, k)); };
    // Least-squares fit of the three second differences that contain the gap. Samples 10, 20, gap,
    // 20, 10 give 140 / 6 = 23. The result can be negative or exceed the samples, so callers clamp
    // it.
    const long long e = (4 * P(-1) + 4 * P(1) - P(2) - P(-2)) / 6;
    // The largest remaining second difference: 7, 6 and 7 in that example, so the quality is 7.
    // Smaller is better.
    const long long q = std::max({Abs(P(-2) + e - 2 * P(-1)), Abs(P(-1) + P(1) - 2 * e), Abs(e + P(2) - 2 * P(1))});
    // A perfect fit counts as 1, which keeps the divisors of the blends above 0.
    quality = q == 0 ? 1 : static_cast<int>(q);
    return static_cast<int>(e);
}

// Reads the green value at the pixel itself, so green must be repaired before this is called.
int RGBBlemishKorrektur000::FarbRtgInterpolation(unsigned short* g, unsigned short* plane, int step) {
    const double v = static_cast<double>(S(g, step, 0)) * (S(plane, step, -1) + S(plane, step, 1)) /
                     (Nenner(S(g, step, -1)) + Nenner(S(g, step, 1)));
    return KappeDouble(v);
}

// Both planes use the same step as each other, and the repaired green in pixels links them.
void RGBBlemishKorrektur000::FarbeNachziehen(std::ptrdiff_t i, int step) {
    thirdData[i] = static_cast<uint16_t>(Clamp(FarbRtgInterpolation(pixels + i, thirdData + i, step)));
    firstData[i] = static_cast<uint16_t>(Clamp(FarbRtgInterpolation(pixels + i, firstData + i, step)));
}

int RGBBlemishKorrektur000::PunktdefektKorrektur(int index) {
    if (points == nullptr || index < 0 || index >= pointCount || pixels == nullptr) return 0;
    const PunktDefekt& d = points->data[index];
    const int r = Versetzt(d.row, rowOffset), c = Versetzt(d.column, columnOffset);
    // Skips a pixel too close to the edge; the limit at the far side leaves four more rows and
    // columns beyond it.
    if (r < borderRows || r > rows - 5 || c < borderColumns || c > columns - 5) return 0;
    const std::ptrdiff_t i = Index(r, c);
    int qH = 1, qV = 1;
    const long long eH = GruenRtgInterpolation(pixels + i, 1, qH);
    const long long eV = GruenRtgInterpolation(pixels + i, columns, qV);
    // Each estimate is weighted by the other one's quality. With eH = 100, qH = 1 and eV = 130, qV
    // = 2 the result is (130 + 200) / 3 = 110, nearer the better line.
    pixels[i] = static_cast<uint16_t>(Clamp((eV * qH + eH * qV) / (static_cast<long long>(qH) + qV)));
    // On equal qualities the colours follow the row.
    FarbeNachziehen(i, qV < qH ? columns : 1);
    return 1;
}

// Cuts the row range to the usable area but does not reject an empty one: first may end up above
// last, and the caller's loop then does nothing.
bool RGBBlemishKorrektur000::SpaltePlatzieren(int index, int& c, int& first, int& last) const {
    if (columnDefects == nullptr || index < 0 || index >= columnDefectCount || pixels == nullptr) return false;
    const SpaltenDefekt& d = columnDefects->data[index];
    c = Versetzt(d.column, columnOffset);
    if (c < borderColumns || c > columns - 5) return false;
    first = std::max(Versetzt(d.firstRow, rowOffset), borderRows);
    // Three rows stay free below the last one, which is as far as the two-pixel blocks of the
    // third class read down.
    last = std::min(Versetzt(d.lastRow, rowOffset), rows - 4);
    return true;
}

bool RGBBlemishKorrektur000::ZeilePlatzieren(int index, int& r, int& first, int& last) const {
    if (rowDefects == nullptr || index < 0 || index >= rowDefectCount || pixels == nullptr) return false;
    const ZeilenDefekt& d = rowDefects->data[index];
    r = Versetzt(d.row, rowOffset);
    if (r < borderRows || r > rows - 5) return false;
    first = std::max(Versetzt(d.firstColumn, columnOffset), borderColumns);
    // The same reserve to the right: from columns - 4 a read three further ends in the last
    // column.
    last = std::min(Versetzt(d.lastColumn, columnOffset), columns - 4);
    return true;
}

int RGBBlemishKorrektur000::SpaltendefektKorrektur(int index) {
    int c = 0, first = 0, last = -1;
    if (!SpaltePlatzieren(index, c, first, last)) return 0;
    // Every step leaves the damaged column, so no sample comes from it and pixels repaired higher
    // up are not read again.
    const int steps[3] = {1, columns - 1, columns + 1};
    for (int r = first; r <= last; ++r) {
        const std::ptrdiff_t i = Index(r, c);
        int q[3];
        double e[3];
        for (int k = 0; k < 3; ++k) e[k] = GruenRtgInterpolation(pixels + i, steps[k], q[k]);
        // Each weight is the product of the other two qualities, which is proportional to the
        // inverse of its own.
        const double w1 = static_cast<double>(q[1]) * q[2], w2 = static_cast<double>(q[0]) * q[2],
                     w3 = static_cast<double>(q[0]) * q[1];
        pixels[i] = static_cast<uint16_t>(KlemmeDouble((w1 * e[0] + w2 * e[1] + w3 * e[2]) / (w1 + w2 + w3), minimum, maximum));
        // The colours take a single line, not the blend: the one with the smallest quality number.
        FarbeNachziehen(i, steps[Kleinste(q[0], q[1], q[2])]);
    }
    return 1;
}

int RGBBlemishKorrektur000::ZeilendefektKorrektur(int index) {
    int r = 0, first = 0, last = -1;
    if (!ZeilePlatzieren(index, r, first, last)) return 0;
    // No step runs along the row, since that would read the other damaged pixels.
    const int steps[3] = {columns, columns - 1, columns + 1};
    for (int c = first; c <= last; ++c) {
        const std::ptrdiff_t i = Index(r, c);
        int q[3];
        long long e[3];
        for (int k = 0; k < 3; ++k) e[k] = GruenRtgInterpolation(pixels + i, steps[k], q[k]);
        // Widened before multiplying, because two qualities of 50000 already make 2.5 thousand
        // million, beyond a 32-bit int.
        const long long w1 = static_cast<long long>(q[1]) * q[2], w2 = static_cast<long long>(q[0]) * q[2],
                        w3 = static_cast<long long>(q[0]) * q[1];
        pixels[i] = static_cast<uint16_t>(Clamp((w1 * e[0] + w2 * e[1] + w3 * e[2]) / (w1 + w2 + w3)));
        FarbeNachziehen(i, steps[Kleinste(q[0], q[1], q[2])]);
    }
    return 1;
}

int RGBBlemishKorrektur000::SetParameter(int* ints, double*) { return StoreOffsets(ints); }

int RGBBlemishKorrektur000::GetParameter(int* ints, double*) { return ReadOffsets(ints); }

// ---------------------------------------------------------------- 001

RGBBlemishKorrektur001::RGBBlemishKorrektur001() = default;
RGBBlemishKorrektur001::~RGBBlemishKorrektur001() = default;

// Uses the best line's estimate alone, without blending, so poorer directions cannot soften an
// edge.
int RGBBlemishKorrektur001::SpaltendefektKorrektur(int index) {
    if (columnDefects == nullptr || index < 0 || index >= columnDefectCount || pixels == nullptr) return 0;
    const SpaltenDefekt& d = columnDefects->data[index];
    const int firstRaw = Versetzt(d.firstRow, rowOffset), lastRaw = Versetzt(d.lastRow, rowOffset);
    // Answers 0 when the column's rows miss the usable area; the base method would run an empty
    // loop and answer 1.
    if (lastRaw < borderRows || firstRaw >= rows - 4) return 0;
    int c = 0, first = 0, last = -1;
    if (!SpaltePlatzieren(index, c, first, last)) return 0;
    const int steps[3] = {1, columns - 1, columns + 1};
    for (int r = first; r <= last; ++r) {
        const std::ptrdiff_t i = Index(r, c);
        int q[3], e[3];
        for (int k = 0; k < 3; ++k) e[k] = GruenRtgInterpolation(pixels + i, steps[k], q[k]);
        const int best = Kleinste(q[0], q[1], q[2]);
        pixels[i] = static_cast<uint16_t>(Clamp(e[best]));
        // Same line for the colours as for green, so one direction decides all three planes at
        // this pixel.
        FarbeNachziehen(i, steps[best]);
    }
    return 1;
}

// ---------------------------------------------------------------- 002

RGBBlemishKorrektur002::RGBBlemishKorrektur002() : phase(0) {}
RGBBlemishKorrektur002::~RGBBlemishKorrektur002() = default;

// Fits the ratio of plane to reference through the samples at -2, -1, 2 and 3 and scales it by the
// reference at 0 and 1. The reference must therefore be usable at the two gap positions, while the
// plane is not read there.
int RGBBlemishKorrektur002::ZweiPixelKorrelation(unsigned short* reference, unsigned short* plane, int step,
                                                 int& first, int& second, float& quality) {
    auto R = [reference, step](int k) { return std::max(1, S(reference, step, k)); };
    auto C = [plane, step](int k) { return static_cast<long long>(S(plane, step, k)); };
    // Ratios 1, 2, gap, gap, 5, 6 give 60 / 20 = 3 and 80 / 20 = 4, so a straight run is continued
    // exactly.
    const float a = static_cast<float>(C(-2)) / static_cast<float>(R(-2));
    const float b = static_cast<float>(C(-1)) / static_cast<float>(R(-1));
    const float c = static_cast<float>(C(2)) / static_cast<float>(R(2));
    const float d = static_cast<float>(C(3)) / static_cast<float>(R(3));
    // A dark reference beside a bright plane makes the ratios large: the
    // estimates are held inside the int range before they are truncated.
    first = KappeDouble(static_cast<double>((20 * b + 10 * c - 6 * a - 4 * d) * static_cast<float>(R(0)) / 20));
    second = KappeDouble(static_cast<double>((10 * b + 20 * c - 6 * d - 4 * a) * static_cast<float>(R(1)) / 20));
    const long long f = first, s = second;
    // Four second and four first differences of the plane with both estimates filled in. It may be
    // 0, since the callers only compare it and do not divide by it.
    const long long q = Abs(C(3) - 2 * C(2) + s) + Abs(C(-2) - 2 * C(-1) + f) + Abs(C(-1) - 2 * f + s) +
                        Abs(f - 2 * s + C(2)) + Abs(C(-2) - f) + Abs(C(-1) - s) + Abs(f - C(2)) + Abs(s - C(3));
    quality = static_cast<float>(q);
    return 0;
}

namespace {

// One pair's two estimates and quality.
struct Paar {
    int first = 0;
    int second = 0;
    float quality = 0;
};

} // namespace

// Fills a 2 x 2 block whose top left pixel the pointers name. Each pixel is covered by one row
// pair and one column pair, so z0 and z1 are the upper and lower row, s0 and s1 the left and right
// column.
int RGBBlemishKorrektur002::PunktdefektKorrektur(unsigned short* ref, unsigned short* plane) {
    const int C = columns;
    Paar z0, z1, s0, s1;
    ZweiPixelKorrelation(ref, plane, 1, z0.first, z0.second, z0.quality);
    ZweiPixelKorrelation(ref + C, plane + C, 1, z1.first, z1.second, z1.quality);
    ZweiPixelKorrelation(ref, plane, C, s0.first, s0.second, s0.quality);
    ZweiPixelKorrelation(ref + 1, plane + 1, C, s1.first, s1.second, s1.quality);
    // Each position: its row pair against its column pair; a tie takes the
    // column.
    plane[0] = static_cast<uint16_t>(Clamp(z0.quality < s0.quality ? z0.first : s0.first));
    // The right column's pair starts at this pixel, so its first estimate belongs here and its
    // second to the pixel below.
    plane[1] = static_cast<uint16_t>(Clamp(z0.quality < s1.quality ? z0.second : s1.first));
    plane[C] = static_cast<uint16_t>(Clamp(z1.quality < s0.quality ? z1.first : s0.second));
    plane[C + 1] = static_cast<uint16_t>(Clamp(z1.quality < s1.quality ? z1.second : s1.second));
    return 0;
}

// The column direction is left out because it runs along the defect; the two diagonals of the
// block take its place.
int RGBBlemishKorrektur002::SpaltendefektKorrektur(unsigned short* ref, unsigned short* plane) {
    const int C = columns;
    Paar z0, z1, dg, ad;
    ZweiPixelKorrelation(ref, plane, 1, z0.first, z0.second, z0.quality);
    ZweiPixelKorrelation(ref + C, plane + C, 1, z1.first, z1.second, z1.quality);
    ZweiPixelKorrelation(ref, plane, C + 1, dg.first, dg.second, dg.quality);
    // Starts at the upper right pixel and steps down to the left, so its second estimate falls on
    // plane[C].
    ZweiPixelKorrelation(ref + 1, plane + 1, C - 1, ad.first, ad.second, ad.quality);
    // Row pair against the diagonal through the position; a tie takes the
    // diagonal.
    plane[0] = static_cast<uint16_t>(Clamp(z0.quality < dg.quality ? z0.first : dg.first));
    plane[C + 1] = static_cast<uint16_t>(Clamp(z1.quality < dg.quality ? z1.second : dg.second));
    plane[1] = static_cast<uint16_t>(Clamp(z0.quality < ad.quality ? z0.second : ad.first));
    plane[C] = static_cast<uint16_t>(Clamp(z1.quality < ad.quality ? z1.first : ad.second));
    return 0;
}

// Here the row direction is left out, as it runs along the defect. Both diagonals compete with the
// two column pairs.
int RGBBlemishKorrektur002::ZeilendefektKorrektur(unsigned short* ref, unsigned short* plane) {
    const int C = columns;
    Paar s0, s1, dg, ad;
    ZweiPixelKorrelation(ref, plane, C, s0.first, s0.second, s0.quality);
    ZweiPixelKorrelation(ref + 1, plane + 1, C, s1.first, s1.second, s1.quality);
    ZweiPixelKorrelation(ref, plane, C + 1, dg.first, dg.second, dg.quality);
    ZweiPixelKorrelation(ref + 1, plane + 1, C - 1, ad.first, ad.second, ad.quality);
    // Diagonal against the column pair; a tie takes the column.
    plane[0] = static_cast<uint16_t>(Clamp(dg.quality < s0.quality ? dg.first : s0.first));
    plane[C + 1] = static_cast<uint16_t>(Clamp(dg.quality < s1.quality ? dg.second : s1.second));
    plane[1] = static_cast<uint16_t>(Clamp(ad.quality < s1.quality ? ad.first : s1.first));
    plane[C] = static_cast<uint16_t>(Clamp(ad.quality < s0.quality ? ad.second : s0.second));
    return 0;
}

// Chooses the damaged plane from the pixel's parity, and of the other two planes the one that is
// brighter at this pixel as reference.
void RGBBlemishKorrektur002::PunktEbenen(int r, int c, uint16_t*& plane, uint16_t*& reference) const {
    const std::ptrdiff_t i = Index(r, c);
    const int p = (c & 1) + 2 * (r & 1);
    if (p == phase) {
        plane = firstData;
        reference = pixels[i] >= thirdData[i] ? pixels : thirdData;
    } else if (p == (phase ^ 3)) {
        // Flipping both bits gives the diagonally opposite parity: phase 1, odd column and even
        // row, becomes 2, even column and odd row.
        plane = thirdData;
        reference = pixels[i] >= firstData[i] ? pixels : firstData;
    } else {
        plane = pixels;
        // On equal values the third plane is the reference.
        reference = thirdData[i] < firstData[i] ? firstData : thirdData;
    }
}

// Along one line the damaged plane alternates while the reference stays the same. It is the plane
// that no pixel of this line selects, so the line's own defects do not spoil it.
void RGBBlemishKorrektur002::LinienEbenen(int r, int c, bool gegenPhase, uint16_t*& plane,
                                          uint16_t*& reference) const {
    const int p = (c & 1) + 2 * (r & 1);
    if (!gegenPhase) {
        // The line through the red pixels: red there, green between.
        reference = thirdData;
        plane = p == phase ? firstData : pixels;
    } else {
        reference = firstData;
        plane = p == (phase ^ 3) ? thirdData : pixels;
    }
}

// Places the defect and hands over to the overload with pointers, which does the repair. The
// answer is 0 both for a repaired and for a skipped pixel, unlike in the base class.
int RGBBlemishKorrektur002::PunktdefektKorrektur(int index) {
    if (points == nullptr || index < 0 || index >= pointCount || pixels == nullptr) return 0;
    const PunktDefekt& d = points->data[index];
    const int r = Versetzt(d.row, rowOffset), c = Versetzt(d.column, columnOffset);
    // The far limits leave room for the block, which reaches one pixel further, and for its
    // samples up to three further.
    if (r < borderRows || r > rows - 5 || c < borderColumns || c > columns - 5) return 0;
    uint16_t *plane = nullptr, *ref = nullptr;
    PunktEbenen(r, c, plane, ref);
    const std::ptrdiff_t i = Index(r, c);
    PunktdefektKorrektur(ref + i, plane + i);
    return 0;
}

int RGBBlemishKorrektur002::SpaltendefektKorrektur(int index) {
    int c = 0, first = 0, last = -1;
    if (!SpaltePlatzieren(index, c, first, last)) return 0;
    // Compares column parities only. With phase 1 the red pixels sit in odd columns, so column 4
    // is on the other side and takes the first plane as reference.
    const bool gegenPhase = (c & 1) != (phase & 1);
    // Two rows at a time, one per colour of the column; walking them in
    // order is the same, and a last single row comes alone.
    for (int r = first; r <= last; ++r) {
        uint16_t *plane = nullptr, *ref = nullptr;
        LinienEbenen(r, c, gegenPhase, plane, ref);
        const std::ptrdiff_t i = Index(r, c);
        // Blocks of neighbouring rows overlap by a row but lie in different planes, so one does
        // not overwrite the other.
        SpaltendefektKorrektur(ref + i, plane + i);
    }
    return 0;
}

int RGBBlemishKorrektur002::ZeilendefektKorrektur(int index) {
    int r = 0, first = 0, last = -1;
    if (!ZeilePlatzieren(index, r, first, last)) return 0;
    // The upper bit of phase is the row parity of the red pixels; phase 1 means even rows, so row
    // 5 is on the other side.
    const bool gegenPhase = (r & 1) != ((phase >> 1) & 1);
    for (int c = first; c <= last; ++c) {
        uint16_t *plane = nullptr, *ref = nullptr;
        LinienEbenen(r, c, gegenPhase, plane, ref);
        const std::ptrdiff_t i = Index(r, c);
        // The plane changes with every column, so here too overlapping neighbour blocks write to
        // different planes.
        ZeilendefektKorrektur(ref + i, plane + i);
    }
    return 0;
}
