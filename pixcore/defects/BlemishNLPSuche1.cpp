/*
 * Fits a straight line to each pixel's grey values over the exposures and measures how far the
 * values stray from it. The inverse normal matrix depends on the exposures alone, so it is
 * computed once per run, before the pixel loop. One pointer per frame then walks the images in
 * step; at each pixel the line is fitted first and the deviation taken from that fit. Suchen turns
 * large deviations into point defects, Klassifizieren writes them to an image.
 */
#include "defects/BlemishNLPSuche1.h"

#include "core/Numerik.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

#include <cmath>

namespace {

bool Bild(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }

}  // namespace

BlemishNLPSuche1::BlemishNLPSuche1()
    : frames(nullptr), out(nullptr), exposures(nullptr), count(0), map(nullptr), points(nullptr), rows(0),
      columns(0), firstStart(nullptr), firstEnd(nullptr), outWalk(nullptr), inverse11(0), inverse12(0),
      inverse21(0), inverse22(0), fits(false), slope(0), intercept(0), largestDeviation(0), threshold(0.2) {}

BlemishNLPSuche1::~BlemishNLPSuche1() = default;

// Equal sizes matter because all frames are walked together and only the first one's end stops the
// loop. The length of the exposure array cannot be tested here; it has to hold n entries.
bool BlemishNLPSuche1::Pruefen(int n, CI2Matrix** f, int* x) const {
    if (n < 2 || !f || !x || !Bild(f[0])) return false;
    for (int i = 1; i < n; ++i)
        if (!Bild(f[i]) || f[i]->rows != f[0]->rows || f[i]->columns != f[0]->columns) return false;
    return true;
}

// Sx, Sxx and det in 64 bits: exposures near 30 000 already pass 32 bits.
// False when even 64 bits cannot hold them.
bool BlemishNLPSuche1::Normalmatrix() {
    int64_t sx = 0, sxx = 0, nsxx = 0, sx2 = 0, det = 0;
    for (int i = 0; i < count; ++i) {
        // Widened before squaring: an int squared is at most 2^62 and fits, so only the running
        // sums need the overflow test.
        const int64_t x = exposures[i];
        if (__builtin_add_overflow(sx, x, &sx) || __builtin_add_overflow(sxx, x * x, &sxx)) return false;
    }
    if (__builtin_mul_overflow(static_cast<int64_t>(count), sxx, &nsxx) || __builtin_mul_overflow(sx, sx, &sx2) ||
        __builtin_sub_overflow(nsxx, sx2, &det))
        return false;
    // Fewer than two different exposures: no line, and no division by det.
    fits = det != 0;
    // Exposures 1, 2, 3 give sx = 6, sxx = 14 and det = 3 * 14 - 36 = 6, hence inverse11 = 0.5,
    // inverse12 = -1 and inverse22 = 14 / 6.
    if (fits) {
        const double d = static_cast<double>(det);
        inverse11 = count / d;
        inverse12 = -static_cast<double>(sx) / d;
        inverse21 = inverse12;
        inverse22 = static_cast<double>(sxx) / d;
    } else {
        inverse11 = inverse12 = inverse21 = inverse22 = 0;
    }
    return true;
}

// Puts every walking pointer back on its first pixel, so it has to run before each pass; count and
// frames must already be set.
void BlemishNLPSuche1::Zeiger() {
    rows = frames[0]->rows;
    columns = frames[0]->columns;
    walk.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) walk[static_cast<size_t>(i)] = frames[i]->data;
    firstStart = frames[0]->data;
    firstEnd = firstStart + static_cast<std::ptrdiff_t>(rows) * columns;
}

int BlemishNLPSuche1::ParameterInitUndCheck() {
    Zeiger();
    outWalk = out->data;
    return 1;
}

int BlemishNLPSuche1::ParameterInitUndCheckS() {
    Zeiger();
    points = map->points;
    map->rows = rows;
    map->columns = columns;
    // The map's earlier points are dropped, so a search replaces the list instead of adding to it.
    points->count = 0;
    map->pointCount = 0;
    return 1;
}

// Multiplies the inverse matrix by the sums of x * v and v at the current pixel. With exposures 1,
// 2, 3 and values 10, 20, 30 the sums are 140 and 60, giving slope 70 - 60 = 10 and intercept 0.
int BlemishNLPSuche1::UpdateLinearParameter() {
    double sv = 0, sxv = 0;
    for (int i = 0; i < count; ++i) {
        const double v = *walk[static_cast<size_t>(i)];
        sv += v;
        sxv += exposures[i] * v;
    }
    slope = sxv * inverse11 + sv * inverse12;
    intercept = sxv * inverse21 + sv * inverse22;
    return 1;
}

// Uses the slope and intercept just fitted, so it has to follow UpdateLinearParameter at the same
// pixel. A value of 100 where the line gives 130 deviates by 0.3.
int BlemishNLPSuche1::UpdateError() {
    largestDeviation = 0;
    for (int i = 0; i < count; ++i) {
        const uint16_t g = *walk[static_cast<size_t>(i)];
        const double v = g == 0 ? 1.0 : g;
        const double abweichung = std::fabs(v - slope * exposures[i] - intercept) / v;
        if (abweichung > largestDeviation) largestDeviation = abweichung;
    }
    return 1;
}

int BlemishNLPSuche1::UpdatePointerS() {
    for (const uint16_t*& p : walk) ++p;
    return 1;
}

// Moves the output along with the frames. Suchen has no output image and calls UpdatePointerS
// directly.
int BlemishNLPSuche1::UpdatePointer() {
    UpdatePointerS();
    ++outWalk;
    return 1;
}

int BlemishNLPSuche1::Suchen(int n, CI2Matrix** f, int* x, CBlemishPixel2* m) {
    if (!Pruefen(n, f, x) || !m) return -1;
    count = n;
    frames = f;
    exposures = x;
    // Has to precede the map's reset, so that refused exposures leave the old list intact.
    if (!Normalmatrix()) return -1;
    map = m;
    ParameterInitUndCheckS();
    while (walk[0] < firstEnd) {
        if (fits) {
            UpdateLinearParameter();
            UpdateError();
            // Strictly greater: a deviation equal to the threshold is no defect.
            if (threshold < largestDeviation) {
                // The linear index gives the position: with 100 columns, 250 is row 2, column 50.
                const std::ptrdiff_t index = walk[0] - firstStart;
                points->AddPunktDefekt(static_cast<int>(index / columns), static_cast<int>(index % columns));
                map->pointCount = points->count;
            }
        }
        UpdatePointerS();
    }
    map->pointCount = points->count;
    return 1;
}

int BlemishNLPSuche1::Klassifizieren(int n, CI2Matrix** f, int* x, CI2Matrix* o) {
    if (!Pruefen(n, f, x) || !Bild(o) || o->rows != f[0]->rows || o->columns != f[0]->columns) return -1;
    count = n;
    frames = f;
    exposures = x;
    if (!Normalmatrix()) return -1;
    out = o;
    ParameterInitUndCheck();
    while (walk[0] < firstEnd) {
        // Cleared for each pixel so that 0 is written when there is no line to fit.
        largestDeviation = 0;
        if (fits) {
            UpdateLinearParameter();
            UpdateError();
        }
        // Saturates: a pixel far off its line must not read as a small
        // deviation.
        *outWalk = pixcore::TruncClamp<uint16_t>(largestDeviation * 100.0, uint16_t{0}, uint16_t{65535});
        UpdatePointer();
    }
    return 1;
}

// The array needs at least seven entries. A null array keeps the current threshold and still
// returns 1.
int BlemishNLPSuche1::SetParameter(int*, double* doubles) {
    if (doubles) threshold = doubles[6] / 100.0;
    return 1;
}

int BlemishNLPSuche1::GetParameter(int*, double* doubles) {
    if (doubles) doubles[6] = threshold * 100.0;
    return 1;
}
