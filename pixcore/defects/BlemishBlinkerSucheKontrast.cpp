/*
 * Searches for blinking pixels through a contrast image: a filter marks pixels of the region in
 * contrast, and the extraction keeps the marks that have few or no marked neighbours. Suchen
 * checks its arguments and stores the borrowed region, frame and map; Lauf or LaufB then
 * allocates, initialises, filters and extracts in that order. A002 adds a limit to the filter and
 * one to the extraction. B001 puts a box filter between the two and can count its finds in a mark
 * image instead of listing them in a map.
 */
#include "defects/BlemishBlinkerSucheKontrast.h"

#include "core/BildFunktionen.h"
#include "core/GrauwertArithmetik.h"
#include "defects/BlinkerFilter.h"
#include "filters/KastenFilter.h"

#include <memory>

BlemishBlinkerSucheA001::BlemishBlinkerSucheA001(int g)
    : map(nullptr), frame(nullptr), region(nullptr), frameRows(0), frameColumns(0), regionRows(0),
      regionColumns(0), twoRegionRows(0), twoRegionColumns(0), source(nullptr), maxGrey(g), contrastOffset(100),
      contrastThreshold(500), points(nullptr), filterOk_(false) {}

BlemishBlinkerSucheA001::~BlemishBlinkerSucheA001() = default;

int BlemishBlinkerSucheA001::Suchen(CBereich* r, CI2Matrix* f, CBlemishPixel2* m) {
    if (!m || !BlinkerBereichIn(r, f)) return -1;
    region = r;
    frame = f;
    map = m;
    return Lauf();
}

int BlemishBlinkerSucheA001::Lauf() {
    // Set here already because the work images are sized from them before ParameterInitUndCheck
    // runs.
    regionRows = region->Rows();
    regionColumns = region->Columns();
    timeTable.Reset();
    timeTable.Eintrag(0, "Start Suche : %d %d %d %d ", regionRows, regionColumns, 0, 0);
    // Everything is allocated before the map is emptied, so a failure leaves
    // it as it was.
    BlinkerArbeitsBild k(regionRows, regionColumns, contrast);
    // Must stay the same test as in ParameterInitUndCheck, which otherwise would copy into a
    // regionCopy that was not allocated.
    const bool ganz = regionRows == frame->rows && regionColumns == frame->columns;
    std::unique_ptr<BlinkerArbeitsBild> kopie;
    if (!ganz) kopie = std::make_unique<BlinkerArbeitsBild>(regionRows, regionColumns, regionCopy);
    ParameterInitUndCheck();
    timeTable.Eintrag(1, "Init : %d %d %d %d ", regionRows, regionColumns, 0, 0);
    // Any result but 1 skips the extraction; the map is already empty by then, and the search
    // still returns 0.
    filterOk_ = Filter() == 1;
    timeTable.Eintrag(2, "Kontrast Filter : %d %d %d %d ", regionRows, regionColumns, 0, 0);
    if (filterOk_) BlemishExtraktion();
    map->pointCount = points->count;
    timeTable.Eintrag(3, "BlemishExtraktion : %d %d %d %d ", regionRows, regionColumns, 0, 0);
    ParameterExit();
    return 0;
}

// Empties the map, so it has to run after the allocations. For a whole-frame region source is the
// caller's own frame, and a step that wrote through source would change it.
int BlemishBlinkerSucheA001::ParameterInitUndCheck() {
    frameRows = frame->rows;
    frameColumns = frame->columns;
    regionRows = region->Rows();
    regionColumns = region->Columns();
    twoRegionRows = 2 * regionRows;
    twoRegionColumns = 2 * regionColumns;
    if (regionRows == frameRows && regionColumns == frameColumns) {
        source = frame;
    } else {
        BVA_CopyMatrix(region, frame, &regionCopy);
        source = &regionCopy;
    }
    if (map) {
        points = map->points;
        points->count = 0;
        map->pointCount = 0;
    }
    return 1;
}

int BlemishBlinkerSucheA001::ParameterExit() {
    source = nullptr;
    return 1;
}

int BlemishBlinkerSucheA001::Filter() {
    return BlinkerFilter3BM(contrastThreshold, contrastOffset, source, &contrast);
}

// p must point into contrast at least one pixel off each border, since the neighbours are read
// with the region's row length and no check.
int BlemishBlinkerSucheA001::MarkierteNachbarn(const uint16_t* p) const {
    const int c = regionColumns;
    return (p[-c - 1] != 0) + (p[-c] != 0) + (p[-c + 1] != 0) + (p[-1] != 0) + (p[1] != 0) + (p[c - 1] != 0) +
           (p[c] != 0) + (p[c + 1] != 0);
}

// The loop leaves out two columns on the left and four on the right: with 10 columns x runs from 2
// to 5. A region with fewer than 5 rows or 7 columns gives no points.
int BlemishBlinkerSucheA001::BlemishExtraktion() {
    for (int y = 2; y <= regionRows - 3; ++y) {
        const uint16_t* z = contrast.data + static_cast<size_t>(y) * regionColumns;
        for (int x = 2; x <= regionColumns - 5; ++x)
            if (z[x] && MarkierteNachbarn(z + x) == 0)
                points->AddPunktDefekt(region->firstRow + y, region->firstColumn + x);
    }
    map->pointCount = points->count;
    return 1;
}

// The indices from 9 on follow those the searches 001 to 005 use, so one array can carry the
// settings of both families.
int BlemishBlinkerSucheA001::SetParameter(int* ints, double*) {
    if (ints) {
        contrastOffset = ints[9];
        contrastThreshold = ints[10];
    }
    return 1;
}

int BlemishBlinkerSucheA001::GetParameter(int* ints, double*) {
    if (ints) {
        ints[9] = contrastOffset;
        ints[10] = contrastThreshold;
    }
    return 1;
}

// ---------------------------------------------------------------------------

BlemishBlinkerSucheA002::BlemishBlinkerSucheA002(int g)
    : BlemishBlinkerSucheA001(g), neighbourLimit(1), failLimit(1) {}

BlemishBlinkerSucheA002::~BlemishBlinkerSucheA002() = default;

int BlemishBlinkerSucheA002::Suchen(CBereich* r, CI2Matrix* f, CBlemishPixel2* m) {
    return BlemishBlinkerSucheA001::Suchen(r, f, m);
}

int BlemishBlinkerSucheA002::Filter() {
    return BlinkerFilter4BM(contrastThreshold, contrastOffset, failLimit, source, &contrast);
}

// The limit is exclusive: the initial 1 admits no marked neighbour, as in A001, 3 admits up to
// two, and 0 finds nothing.
int BlemishBlinkerSucheA002::BlemishExtraktion() {
    for (int y = 2; y <= regionRows - 3; ++y) {
        const uint16_t* z = contrast.data + static_cast<size_t>(y) * regionColumns;
        for (int x = 2; x <= regionColumns - 5; ++x)
            if (z[x] && MarkierteNachbarn(z + x) < neighbourLimit)
                points->AddPunktDefekt(region->firstRow + y, region->firstColumn + x);
    }
    map->pointCount = points->count;
    return 1;
}

int BlemishBlinkerSucheA002::SetParameter(int* ints, double* d) {
    BlemishBlinkerSucheA001::SetParameter(ints, d);
    if (ints) {
        neighbourLimit = ints[11];
        failLimit = ints[12];
    }
    return 1;
}

int BlemishBlinkerSucheA002::GetParameter(int* ints, double* d) {
    BlemishBlinkerSucheA001::GetParameter(ints, d);
    if (ints) {
        ints[11] = neighbourLimit;
        ints[12] = failLimit;
    }
    return 1;
}

// ---------------------------------------------------------------------------

BlemishBlinkerSucheB001::BlemishBlinkerSucheB001(int g) : BlemishBlinkerSucheA002(g), areaLimit(5), boxLength(5) {}

BlemishBlinkerSucheB001::~BlemishBlinkerSucheB001() = default;

// The mark image is checked first, so a wrong size throws the int 8 even where the frame would be
// refused with -1. A null map tells the later steps that there is no list to empty or count.
int BlemishBlinkerSucheB001::Suchen(CBereich* r, CI2Matrix* f, CI2Matrix* marks) {
    if (!marks || !r || marks->rows != r->Rows() || marks->columns != r->Columns() || !marks->data) throw 8;
    if (!BlinkerBereichIn(r, f)) return -1;
    region = r;
    frame = f;
    map = nullptr;
    return LaufB(marks);
}

int BlemishBlinkerSucheB001::Suchen(CBereich* r, CI2Matrix* f, CBlemishPixel2* m) {
    if (!m || !BlinkerBereichIn(r, f)) return -1;
    region = r;
    frame = f;
    map = m;
    return LaufB(nullptr);
}

int BlemishBlinkerSucheB001::ParameterInitUndCheck(CI2Matrix* marks) {
    if (marks && (marks->rows != region->Rows() || marks->columns != region->Columns())) throw 8;
    BlemishBlinkerSucheA001::ParameterInitUndCheck();
    if (map) {
        map->rows = regionRows;
        map->columns = regionColumns;
    }
    return 1;
}

// Runs like Lauf, with a second work image for the box filter. When the contrast or the box filter
// gives no result, the map stays empty or the marks stay unchanged, and the return value is still
// 0.
int BlemishBlinkerSucheB001::LaufB(CI2Matrix* marks) {
    regionRows = region->Rows();
    regionColumns = region->Columns();
    const int R = regionRows;
    const int C = regionColumns;
    timeTable.Reset();
    timeTable.Eintrag(0, "Start Suche : %d %d %d %d ", R, C, 0, 0);
    BlinkerArbeitsBild k(R, C, contrast);
    BlinkerArbeitsBild b(R, C, box);
    const bool ganz = R == frame->rows && C == frame->columns;
    std::unique_ptr<BlinkerArbeitsBild> kopie;
    if (!ganz) kopie = std::make_unique<BlinkerArbeitsBild>(R, C, regionCopy);
    ParameterInitUndCheck(marks);
    timeTable.Eintrag(1, "Init : %d %d %d %d ", R, C, 0, 0);
    filterOk_ = Filter() == 1;
    timeTable.Eintrag(2, "Kontrast Filter <Swl %d> <Offset %d> <NachbarR2 %d> : %d %d %d %d ", contrastThreshold,
                      contrastOffset, failLimit, R, C, 0, 0);
    if (filterOk_) {
        Digitalisierung(1, 0, 1, &contrast);
        timeTable.Eintrag(3, "Digitalisierung : %d %d %d %d ", R, C, 0, 0);
        // The int 2 stands for a failed allocation and goes on to the caller; other ints end in an
        // empty result.
        try {
            KastenFilter001 kasten;
            kasten.KastenMittelung(boxLength, &contrast, &box);
        } catch (int e) {
            // A box the region cannot hold (or a length below 1) leaves no
            // band to keep: nothing is found.
            if (e == 2) throw;
            filterOk_ = false;
        }
        timeTable.Eintrag(4, "KastenFilter <AreaKante2 %d> : %d %d %d %d ", boxLength, R, C, 0, 0);
    }
    if (filterOk_) {
        Segmentierung0(1, areaLimit, 0, 1, 0, &box);
        timeTable.Eintrag(5, "Segmentierung0 <Area %d> : %d %d %d %d ", areaLimit, R, C, 0, 0);
        // The extraction reads contrast and not box, so the box result takes effect only through
        // this product.
        BildProdukt(&box, &contrast);
        timeTable.Eintrag(6, "BildProdukt : %d %d %d %d ", R, C, 0, 0);
        if (marks)
            BlemishExtraktion(marks);
        else
            BlemishExtraktion();
        timeTable.Eintrag(7, "BlemishExtraktion <NachbarR2 %d> : %d %d %d %d ", failLimit, R, C, 0, 0);
    }
    // Also covers a skipped extraction, where the list is empty and the count becomes 0.
    if (map) map->pointCount = points->count;
    ParameterExit();
    return 0;
}

// The overload with a mark image hides the inherited version by the C++ name rules; this one keeps
// the call without arguments in LaufB resolvable.
int BlemishBlinkerSucheB001::BlemishExtraktion() { return BlemishBlinkerSucheA002::BlemishExtraktion(); }

// Adds 1 per find in region coordinates, so searches over several frames add up in one image; the
// caller has to zero it before the first. The count stops at 65535 instead of wrapping to 0.
int BlemishBlinkerSucheB001::BlemishExtraktion(CI2Matrix* marks) {
    for (int y = 2; y <= regionRows - 3; ++y) {
        const uint16_t* z = contrast.data + static_cast<size_t>(y) * regionColumns;
        uint16_t* mz = marks->data + static_cast<size_t>(y) * regionColumns;
        for (int x = 2; x <= regionColumns - 5; ++x)
            if (z[x] && MarkierteNachbarn(z + x) < neighbourLimit && mz[x] < 65535) ++mz[x];
    }
    return 1;
}

// The base classes read indices 9 to 12 first, so the array needs at least 15 entries here.
int BlemishBlinkerSucheB001::SetParameter(int* ints, double* d) {
    BlemishBlinkerSucheA002::SetParameter(ints, d);
    if (ints) {
        areaLimit = ints[13];
        boxLength = ints[14];
    }
    return 1;
}

int BlemishBlinkerSucheB001::GetParameter(int* ints, double* d) {
    BlemishBlinkerSucheA002::GetParameter(ints, d);
    if (ints) {
        ints[13] = areaLimit;
        ints[14] = boxLength;
    }
    return 1;
}
