/*
 * Finds single pixels that differ from their smoothed surroundings while their same-colour
 * neighbours do not. Suchen cuts a tall region into overlapping strips and runs Suchen1 on each;
 * Suchen1 and Markieren both go through Durchlauf, which copies the region, smooths it, forms the
 * difference, marks it and extracts. The steps share work, regionCopy and markBuffer, which are
 * set up only for the length of a pass, so a single step cannot run on its own. Derived classes
 * replace the difference, the marking or the extraction and inherit the rest.
 */
#include "defects/BlemishBlinkerSuche.h"

#include "core/BildFunktionen.h"
#include "core/GlaettungsFilter.h"

#include <algorithm>

namespace {

// The eight same-colour neighbours, two rows and/or two columns away.
constexpr int kGleicheFarbe[8][2] = {{-2, -2}, {-2, 0}, {-2, 2}, {0, -2}, {0, 2}, {2, -2}, {2, 0}, {2, 2}};

}  // namespace

BlemishBlinkerSuche001::BlemishBlinkerSuche001(int g)
    : map(nullptr), frame(nullptr), region(nullptr), frameRows(0), frameColumns(0), regionRows(0), regionColumns(0),
      twoRegionRows(0), twoRegionColumns(0), source(nullptr), markBuffer(nullptr), overlap(3), maxGrey(g),
      smoothingLength(1), brightThreshold(300), darkThreshold(-300), stripSize(262144), points(nullptr) {}

BlemishBlinkerSuche001::~BlemishBlinkerSuche001() = default;

// A region lower than one strip goes straight through Suchen1, which empties the map; a cut region
// appends to it. Each strip reports into a map of its own, from which only the rows of the current
// band are taken over.
int BlemishBlinkerSuche001::Suchen(CBereich* r, CI2Matrix* f, CBlemishPixel2* m) {
    if (!m || !BlinkerBereichIn(r, f)) return -1;
    timeTable.Reset();
    overlap = 2 * smoothingLength + 1;
    const int mm = overlap;
    const int rows = r->Rows();
    // At least 4m + 1 rows, so that every strip advances past the overlap
    // of 2m rows whatever the width and the smoothing length.
    const int hoehe = std::max(stripSize / r->Columns() + 1, 4 * mm + 1);
    if (rows < hoehe) return Suchen1(r, f, m);

    const int vorher = m->points->count;
    // Points are only appended, so cutting the list back to its old length removes what this call
    // added.
    auto zurueck = [m, vorher] {
        m->points->count = std::min(m->points->count, vorher);
        m->pointCount = m->points->count;
    };
    int ergebnis = 0;
    try {
        CBlemishPixel2 streifenKarte(10000);
        const int last = r->lastRow;
        int begin = r->firstRow;
        int end = std::min(begin + hoehe, last);
        int bandFirst = begin;
        for (;;) {
            CBereich streifen;
            streifen.Init(r->firstColumn, begin, r->lastColumn, end);
            // Suchen1 empties the strip map first, so it holds the points of this strip alone.
            if (Suchen1(&streifen, f, &streifenKarte) < 0) {
                zurueck();
                ergebnis = -1;
                break;
            }
            // A cut's rows go to the strip in which they lie at least m rows
            // from it: up to end - m from this strip, the rest from the next.
            const int bandLast = end == last ? last : end - mm;
            AddBlinkerPixel(bandFirst, bandLast, &streifenKarte, m);
            if (end == last) break;
            bandFirst = bandLast + 1;
            // With 1000 columns and smoothing length 1, hoehe is 263 and m is 3: a strip over rows
            // 0 to 263 gives rows 0 to 260, and the next one starts at 257 and gives rows from 261
            // on.
            begin = end - 2 * mm;
            end = std::min(begin + hoehe, last);
        }
    } catch (...) {
        zurueck();
        region = r;
        map = m;
        throw;
    }
    // Suchen1 left region and map on the local strip and its map, so both go back to the caller's
    // objects.
    region = r;
    frame = f;
    map = m;
    return ergebnis;
}

int BlemishBlinkerSuche001::Suchen1(CBereich* r, CI2Matrix* f, CBlemishPixel2* m) {
    if (!m || !BlinkerBereichIn(r, f)) return -1;
    region = r;
    frame = f;
    map = m;
    return Durchlauf(nullptr);
}

int BlemishBlinkerSuche001::Markieren(CBereich* r, CI2Matrix* f, CI2Matrix* marks) {
    if (!BlinkerBereichIn(r, f) || !marks || !marks->data || marks->rows != r->Rows() ||
        marks->columns != r->Columns())
        return -1;
    timeTable.Reset();
    region = r;
    frame = f;
    map = nullptr;
    return Durchlauf(marks);
}

// The buffers must exist before the region is copied in, and the smoothing must fill work before
// BildDifferenz overwrites it with the difference. A missing difference image still gives 0: the
// mark buffer starts zeroed, so no point is found.
int BlemishBlinkerSuche001::Durchlauf(CI2Matrix* marks) {
    const int R = region->Rows();
    const int C = region->Columns();
    timeTable.Eintrag(0, "Start Suche : %d %d %d %d ", R, C, 0, 0);
    BlinkerArbeitsBild w(R, C, work);
    BlinkerArbeitsBild kopie(R, C, regionCopy);
    FilterPuffer<uint8_t> marken(static_cast<size_t>(R) * static_cast<size_t>(C));
    markBuffer = marken.get();
    ParameterInitUndCheck();
    timeTable.Eintrag(1, "Init : %d %d %d %d ", R, C, 0, 0);
    // Smoothed before the map is emptied: a refused length leaves it.
    if (SchnelleGaussMittelungBM(smoothingLength, source, &work) < 0) {
        ParameterExit();
        return -1;
    }
    if (map) {
        points = map->points;
        points->count = 0;
        map->pointCount = 0;
    }
    timeTable.Eintrag(2, "Gauss Tiefpass : %d %d %d %d ", R, C, 0, 0);
    const bool differenz = BildDifferenz() >= 0;
    timeTable.Eintrag(3, "BildDifferenz : %d %d %d %d ", R, C, 0, 0);
    // Without a difference image there is nothing to mark.
    if (differenz) BlinkerMarkierung();
    timeTable.Eintrag(4, "BlinkerMarkierung : %d %d %d %d ", R, C, 0, 0);
    if (marks)
        BlinkerMarkierung(marks);
    else
        BlemishExtraktion();
    timeTable.Eintrag(5, "BlemishExtraktion : %d %d %d %d ", R, C, 0, 0);
    ParameterExit();
    return 0;
}

int BlemishBlinkerSuche001::ParameterInitUndCheck() {
    frameRows = frame->rows;
    frameColumns = frame->columns;
    regionRows = region->Rows();
    regionColumns = region->Columns();
    twoRegionRows = 2 * regionRows;
    twoRegionColumns = 2 * regionColumns;
    BVA_CopyMatrix(region, frame, &regionCopy);
    source = &regionCopy;
    return 1;
}

int BlemishBlinkerSuche001::ParameterExit() {
    source = nullptr;
    markBuffer = nullptr;
    return 1;
}

// Stores half the difference around the middle grey h, so that both signs fit an unsigned pixel.
// With maxGrey 16383, h is 8191, and 3000 over a smoothed 2000 gives 8191 + 500 = 8691. Because of
// the halving, the default threshold of 300 is first passed at a difference of 602.
int BlemishBlinkerSuche001::BildDifferenz() {
    const int h = maxGrey / 2;
    if (h <= 0) return -1;
    const size_t n = static_cast<size_t>(regionRows) * static_cast<size_t>(regionColumns);
    for (size_t i = 0; i < n; ++i) {
        const int d = h + (static_cast<int>(source->data[i]) - static_cast<int>(work.data[i])) / 2;
        work.data[i] = static_cast<uint16_t>(std::clamp(d, 0, maxGrey));
    }
    return 1;
}

// basis is the image value for no difference. A same-colour neighbour fails when it passes a tenth
// of the threshold on the same side: with basis 8191 and threshold 300 a bright pixel needs more
// than 8491, and a neighbour fails above 8221. Graded marks run from 9 for no failing neighbour
// down to 1 for eight, so 0 still means unmarked.
int BlemishBlinkerSuche001::Markierung(int basis, bool pixelNull, bool gestuft) {
    const int hell = basis + brightThreshold / 10;
    const int dunkel = basis + darkThreshold / 10;
    const int C = regionColumns;
    // The neighbours lie up to two rows and columns away, so two pixels stay free at each border;
    // a region with fewer than 5 rows or columns gets no marks.
    for (int y = 2; y <= regionRows - 3; ++y)
        for (int x = 2; x <= C - 3; ++x) {
            const uint16_t* p = Differenz(y, x);
            const int t = *p - basis;
            int fehler = 0;
            if (t > brightThreshold) {
                for (const auto& o : kGleicheFarbe) fehler += p[o[0] * C + o[1]] > hell;
            } else if (t < darkThreshold) {
                // In the relative image of 002 a source pixel of 0 gives exactly 0; it skips the
                // neighbour test and gets the highest mark.
                if (!(pixelNull && *p == 0))
                    for (const auto& o : kGleicheFarbe) fehler += p[o[0] * C + o[1]] < dunkel;
            } else {
                continue;
            }
            markBuffer[static_cast<size_t>(y) * C + x] =
                static_cast<uint8_t>(gestuft ? 9 - fehler : (fehler ? 1 : 2));
        }
    return 1;
}

int BlemishBlinkerSuche001::BlinkerMarkierung() {
    if (maxGrey / 2 <= 0) return -1;
    return Markierung(maxGrey / 2, false, false);
}

int BlemishBlinkerSuche001::BlinkerMarkierung(CI2Matrix* marks) {
    const int C = regionColumns;
    for (int y = 2; y <= regionRows - 3; ++y)
        for (int x = 2; x <= C - 3; ++x)
            marks->data[static_cast<size_t>(y) * C + x] =
                static_cast<uint16_t>(markBuffer[static_cast<size_t>(y) * C + x] * 1000);
    return 1;
}

// Counts the directly adjacent pixels, not those of kGleicheFarbe, and a weak mark of 1 counts
// too. y and x must lie at least one pixel off the border.
int BlemishBlinkerSuche001::MarkierteNachbarn(int y, int x) const {
    const int C = regionColumns;
    const uint8_t* p = markBuffer + static_cast<size_t>(y) * C + x;
    return (p[-C - 1] != 0) + (p[-C] != 0) + (p[-C + 1] != 0) + (p[-1] != 0) + (p[1] != 0) + (p[C - 1] != 0) +
           (p[C] != 0) + (p[C + 1] != 0);
}

// Two marked pixels side by side rule each other out. The region's origin is added so that points
// of different strips share the frame's coordinates and AddBlinkerPixel can compare rows directly.
int BlemishBlinkerSuche001::BlemishExtraktion() {
    const int C = regionColumns;
    for (int y = 2; y <= regionRows - 3; ++y)
        for (int x = 2; x <= C - 3; ++x)
            if (markBuffer[static_cast<size_t>(y) * C + x] == 2 && MarkierteNachbarn(y, x) == 0)
                points->AddPunktDefekt(region->firstRow + y, region->firstColumn + x);
    map->pointCount = points->count;
    return 1;
}

// Both row limits are inclusive. Duplicates are not looked for; the bands Suchen passes do not
// overlap, so no row is taken twice.
int BlemishBlinkerSuche001::AddBlinkerPixel(int firstRow, int lastRow, CBlemishPixel2* from, CBlemishPixel2* to) {
    for (int i = 0; i < from->pointCount; ++i) {
        const PunktDefekt p = (*from->points)[i];
        if (p.row >= firstRow && p.row <= lastRow) to->points->AddPunktDefekt(p.row, p.column);
    }
    to->pointCount = to->points->count;
    return 0;
}

int BlemishBlinkerSuche001::SetParameter(int* ints, double*) {
    if (ints) {
        smoothingLength = ints[0];
        brightThreshold = ints[1];
        darkThreshold = ints[2];
    }
    return 1;
}

int BlemishBlinkerSuche001::GetParameter(int* ints, double*) {
    if (ints) {
        ints[0] = smoothingLength;
        ints[1] = brightThreshold;
        ints[2] = darkThreshold;
    }
    return 1;
}

// ---------------------------------------------------------------------------

BlemishBlinkerSuche002::BlemishBlinkerSuche002(int g) : BlemishBlinkerSuche001(g) {
    // In per mille of the smoothed value: by default a pixel is bright above about 1.5 times and
    // dark below about 0.7 times its smoothed value.
    brightThreshold = 500;
    darkThreshold = -300;
}

BlemishBlinkerSuche002::~BlemishBlinkerSuche002() = default;

// Stores the relative difference in per mille plus 1000, held to 0 .. 10000: 3000 over a smoothed
// 1500 gives 1000 + 1000 = 2000. The smoothed value counts as at least 1, so a black area does not
// divide by zero.
int BlemishBlinkerSuche002::BildDifferenz() {
    const size_t n = static_cast<size_t>(regionRows) * static_cast<size_t>(regionColumns);
    for (size_t i = 0; i < n; ++i) {
        const long long s = std::max<int>(work.data[i], 1);
        // A negative offset could leave no positive denominator.
        const long long nenner = std::max(Nenner(static_cast<int>(s)), 1);
        const long long r = (static_cast<long long>(source->data[i]) - s) * 1000 / nenner;
        work.data[i] = static_cast<uint16_t>(r < 9001 ? std::max<long long>(r + 1000, 0) : 10000);
    }
    return 1;
}

int BlemishBlinkerSuche002::BlinkerMarkierung() { return Markierung(1000, true, false); }

// Does not call the base version, which would load the absolute thresholds in ints[1] and ints[2]
// into the per-mille ones.
int BlemishBlinkerSuche002::SetParameter(int* ints, double*) {
    if (ints) {
        smoothingLength = ints[0];
        brightThreshold = ints[3];
        darkThreshold = ints[4];
    }
    return 1;
}

int BlemishBlinkerSuche002::GetParameter(int* ints, double*) {
    if (ints) {
        ints[0] = smoothingLength;
        ints[3] = brightThreshold;
        ints[4] = darkThreshold;
    }
    return 1;
}

// ---------------------------------------------------------------------------

BlemishBlinkerSuche003::BlemishBlinkerSuche003(int g) : BlemishBlinkerSuche002(g), denominatorOffset(250) {}

BlemishBlinkerSuche003::~BlemishBlinkerSuche003() = default;

int BlemishBlinkerSuche003::SetParameter(int* ints, double* d) {
    BlemishBlinkerSuche002::SetParameter(ints, d);
    // The offset damps dark areas: 100 over a smoothed 50 gives 1000 per mille without it, but
    // 50000 / 300 = 166 with 250, which stays below the bright threshold of 500.
    if (ints) denominatorOffset = ints[5];
    return 1;
}

int BlemishBlinkerSuche003::GetParameter(int* ints, double* d) {
    BlemishBlinkerSuche002::GetParameter(ints, d);
    if (ints) ints[5] = denominatorOffset;
    return 1;
}

// ---------------------------------------------------------------------------

BlemishBlinkerSuche005::BlemishBlinkerSuche005(int g)
    : BlemishBlinkerSuche003(g), combinedLimit(0), neighbourLimit(0), sameColourLimit(0) {}

BlemishBlinkerSuche005::~BlemishBlinkerSuche005() = default;

int BlemishBlinkerSuche005::BlinkerMarkierung() { return Markierung(1000, true, true); }

// f is the number of failing same-colour neighbours, read back from the grade. With the three
// limits at their initial 0 this accepts the same pixels as the plain marking. The combined limit
// can be stricter than the other two: with limits 2, 2 and 3, a pixel with f = 2 and n = 2 is
// dropped because 4 > 3.
int BlemishBlinkerSuche005::BlemishExtraktion() {
    const int C = regionColumns;
    for (int y = 2; y <= regionRows - 3; ++y)
        for (int x = 2; x <= C - 3; ++x) {
            const int k = markBuffer[static_cast<size_t>(y) * C + x];
            if (!k) continue;
            const int f = 9 - k;
            const int n = MarkierteNachbarn(y, x);
            if (f <= sameColourLimit && n <= neighbourLimit && n + f <= combinedLimit)
                points->AddPunktDefekt(region->firstRow + y, region->firstColumn + x);
        }
    map->pointCount = points->count;
    return 1;
}

// With the base classes this reads indices up to 8, so the array needs at least 9 entries.
int BlemishBlinkerSuche005::SetParameter(int* ints, double* d) {
    BlemishBlinkerSuche003::SetParameter(ints, d);
    if (ints) {
        combinedLimit = ints[6];
        neighbourLimit = ints[7];
        sameColourLimit = ints[8];
    }
    return 1;
}

int BlemishBlinkerSuche005::GetParameter(int* ints, double* d) {
    BlemishBlinkerSuche003::GetParameter(ints, d);
    if (ints) {
        ints[6] = combinedLimit;
        ints[7] = neighbourLimit;
        ints[8] = sameColourLimit;
    }
    return 1;
}
