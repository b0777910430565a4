/*
 * Provides the shared core of the defect searches: running means with thresholds that mark
 * outlying pixels, and the grouping of marked pixels into rectangular regions that become
 * clusters. Two means, A and B, are kept for alternating pixels along a row. An owner sets the
 * image and allocates the marks, then selects a row, seeds the means with InitMeans and steps
 * through the pixels with MarkStep. ClusterPixel grows or joins open regions from the marks, and
 * the closing methods turn them into cluster records, which needs the mark buffer to be still
 * there.
 */
#include "defects/BlemishSuchKern.h"

#include "base/Alloc.h"
#include "pixcore/BlemishDefekte.h"

#include <algorithm>
#include <cstring>

// The region tables get their full size here and are not grown later; openRegions tells how many
// leading slots are in use.
BlemishSuchKern::BlemishSuchKern()
    : rows(0), columns(0), rows2(0), columns2(0), borderRows(0), borderColumns(0), workRows(0), workColumns(0),
      image(nullptr), markBuffer(nullptr), markStride(0), originRow(0), originColumn(0), pixRow(nullptr),
      byteRow(nullptr), passFirst(0), passEnd(0), lowLimit(0), highLimit(0), cursor(0), currentRow(0), meanA(0),
      meanB(0), markAboveA(0), updateAboveA(0), markBelowA(0), updateBelowA(0), markAboveB(0), updateAboveB(0),
      markBelowB(0), updateBelowB(0), weight(0.8), factorMarkAbove(0.1), factorUpdateAbove(0.4),
      factorMarkBelow(0.1), factorUpdateBelow(0.4), regionDistance(8), openRegions(0), matches(kRegionSlots, 0),
      regions(kRegionSlots) {}

// The mark buffer exists only during a call of its owner; a copy never takes
// it over, so neither object frees the other's buffer.
BlemishSuchKern::BlemishSuchKern(const BlemishSuchKern& o) { CopyFrom(o); }

BlemishSuchKern& BlemishSuchKern::operator=(const BlemishSuchKern& o) {
    if (this != &o) {
        // Has to come before CopyFrom, which sets markBuffer to null and would lose the buffer
        // still held.
        FreeMarks();
        CopyFrom(o);
    }
    return *this;
}

BlemishSuchKern::~BlemishSuchKern() { FreeMarks(); }

void BlemishSuchKern::CopyFrom(const BlemishSuchKern& o) {
    rows = o.rows;
    columns = o.columns;
    rows2 = o.rows2;
    columns2 = o.columns2;
    borderRows = o.borderRows;
    borderColumns = o.borderColumns;
    workRows = o.workRows;
    workColumns = o.workColumns;
    image = o.image;
    markBuffer = nullptr;
    markStride = o.markStride;
    originRow = o.originRow;
    originColumn = o.originColumn;
    // The row pointers are not carried over, so a copy needs AllocateMarks and SelectRow before it
    // can mark pixels.
    pixRow = nullptr;
    byteRow = nullptr;
    passFirst = o.passFirst;
    passEnd = o.passEnd;
    lowLimit = o.lowLimit;
    highLimit = o.highLimit;
    cursor = o.cursor;
    currentRow = o.currentRow;
    meanA = o.meanA;
    meanB = o.meanB;
    markAboveA = o.markAboveA;
    updateAboveA = o.updateAboveA;
    markBelowA = o.markBelowA;
    updateBelowA = o.updateBelowA;
    markAboveB = o.markAboveB;
    updateAboveB = o.updateAboveB;
    markBelowB = o.markBelowB;
    updateBelowB = o.updateBelowB;
    weight = o.weight;
    factorMarkAbove = o.factorMarkAbove;
    factorUpdateAbove = o.factorUpdateAbove;
    factorMarkBelow = o.factorMarkBelow;
    factorUpdateBelow = o.factorUpdateBelow;
    regionDistance = o.regionDistance;
    openRegions = o.openRegions;
    matches = o.matches;
    regions = o.regions;
}

// Releases an earlier buffer first, so repeated calls do not leak. Throws 2 for negative sizes,
// which would turn into huge values as size_t, and when memory runs out. The buffer starts zeroed,
// meaning no pixel is marked.
void BlemishSuchKern::AllocateMarks(int bufferRows, int stride) {
    FreeMarks();
    if (bufferRows < 0 || stride < 0) throw 2;
    size_t n = static_cast<size_t>(bufferRows) * static_cast<size_t>(stride);
    // An empty buffer still asks for one byte, so that a null result can only mean failure.
    markBuffer = static_cast<uint8_t*>(pfbase::Calloc(n ? n : 1, 1));
    if (!markBuffer) throw 2;
    markStride = stride;
}

void BlemishSuchKern::FreeMarks() {
    if (markBuffer) pfbase::Free(markBuffer);
    markBuffer = nullptr;
    // byteRow points into the freed buffer, so it is cleared along with it.
    byteRow = nullptr;
}

// Needs the image and an allocated mark buffer. The offset is computed as ptrdiff_t because row
// times width can exceed an int in a large image.
void BlemishSuchKern::SelectRow(int r) {
    currentRow = r;
    pixRow = image->data + static_cast<ptrdiff_t>(r) * image->columns;
    byteRow = &ByteAt(r, 0);
}

// The thresholds are distances from the mean and scale with it, so this must follow each change of
// meanA.
void BlemishSuchKern::UpdateThresholdsA() {
    markAboveA = factorMarkAbove * meanA;
    updateAboveA = factorUpdateAbove * meanA;
    markBelowA = factorMarkBelow * meanA;
    updateBelowA = factorUpdateBelow * meanA;
}

void BlemishSuchKern::UpdateThresholdsB() {
    markAboveB = factorMarkAbove * meanB;
    updateAboveB = factorUpdateAbove * meanB;
    markBelowB = factorMarkBelow * meanB;
    updateBelowB = factorUpdateBelow * meanB;
}

namespace {

// Both limits are positive distances and the comparison is strict: with a mean of 1000 and both
// limits at 100, 900 and 1100 still pass while 899 and 1101 do not.
bool Outlier(double d, double markAbove, double markBelow) { return d > markAbove || d < -markBelow; }

int RoundUpEven(int a) { return a + (a & 1); }

} // namespace

// The first window without an outlier seeds the means; pixels before it are
// left to the pass running the other way. Backward, phase A is the phase of
// the pass' first (rightmost) pixel and offsets count leftwards.
int BlemishSuchKern::InitMeans(int length, bool forward) {
    // length has to be even: pixels are read in pairs, one for each phase, and half is the number
    // of samples per mean.
    int half = length / 2;
    int dir = forward ? 1 : -1;
    int a = 0;
    for (;;) {
        int at0 = forward ? passFirst + a : passEnd - 1 - a;
        int far = at0 + dir * (length - 1);
        // With passFirst 0, passEnd 100 and length 10, the last offset that fits is 90. If no
        // later window fits, the means of the last one examined stay in use, outliers included.
        if (forward ? far >= passEnd : far < passFirst) break;  // no longer fits in the row
        double sumA = 0, sumB = 0;
        for (int k = 0; k < length; k += 2) {
            sumA += pixRow[at0 + dir * k];
            sumB += pixRow[at0 + dir * (k + 1)];
        }
        meanA = sumA / half;
        meanB = sumB / half;
        UpdateThresholdsA();
        UpdateThresholdsB();
        int last = -1;
        for (int k = 0; k < length; ++k) {
            double d = pixRow[at0 + dir * k] - ((k & 1) ? meanB : meanA);
            bool out = (k & 1) ? Outlier(d, markAboveB, markBelowB) : Outlier(d, markAboveA, markBelowA);
            if (out) last = k;
        }
        if (last < 0) break;
        // Restarts behind the last outlier, since a window starting earlier would contain it
        // again. The offset is kept even so that A and B stay on their own pixels: an outlier at k
        // = 4 in the first window moves the start to 6, not 5.
        a = RoundUpEven(a + last + 1);
    }
    // The cursor is left on the first pixel beyond the seeding window in running direction, and
    // the return value is the number of pixels passed over, the window included.
    cursor = forward ? passFirst + a + length : passEnd - 1 - (a + length);
    return a + length;
}

// Percent become fractions in entries 2 to 5. The thresholds follow only when they are next
// recomputed from a mean.
void BlemishSuchKern::SetFactors(const double* values) {
    if (!values) return;
    factorMarkAbove = values[2] / 100.0;
    factorUpdateAbove = values[3] / 100.0;
    factorMarkBelow = values[4] / 100.0;
    factorUpdateBelow = values[5] / 100.0;
}

void BlemishSuchKern::GetFactors(double* values) const {
    if (!values) return;
    values[2] = factorMarkAbove * 100.0;
    values[3] = factorUpdateAbove * 100.0;
    values[4] = factorMarkBelow * 100.0;
    values[5] = factorUpdateBelow * 100.0;
}

// Without a border the working area equals the image.
void BlemishSuchKern::TakeWholeImage() {
    rows = image->rows;
    columns = image->columns;
    rows2 = 2 * rows;
    columns2 = 2 * columns;
    borderRows = borderColumns = 0;
    workRows = rows;
    workColumns = columns;
}

// Marks a pixel too far from its phase's mean; otherwise, if it is within the update limits,
// blends it in. With mean 1000, factors 0.1 and 0.4 and weight 0.8, a pixel of 1050 is accepted
// and moves the mean to 1010, while 1150 is marked and leaves the mean alone, so defects do not
// pull it towards themselves. Marks are set but not cleared here, so passes over the same row add
// up.
void BlemishSuchKern::MarkStep(int column, bool phaseA) {
    double& mean = phaseA ? meanA : meanB;
    double markAbove = phaseA ? markAboveA : markAboveB;
    double markBelow = phaseA ? markBelowA : markBelowB;
    double updateAbove = phaseA ? updateAboveA : updateAboveB;
    double updateBelow = phaseA ? updateBelowA : updateBelowB;
    double p = pixRow[column];
    double d = p - mean;
    if (d > markAbove || d < -markBelow) {
        byteRow[column] = 1;
    } else if (d < updateAbove && d > -updateBelow) {
        mean = p * (1.0 - weight) + mean * weight;
        if (phaseA) UpdateThresholdsA();
        else UpdateThresholdsB();
    }
}

// Returns 1 if a marked pixel lies in the region and within distance of r, c in both directions.
// Searching for marks rather than testing the rectangle keeps a pixel from joining through an
// empty corner. For a region on rows 0 to 5, a pixel in row 10 and distance 8, rows 2 to 5 are
// searched.
int BlemishSuchKern::Near(const CBereich* region, int r, int c, int distance) const {
    long long top = std::max<long long>(static_cast<long long>(r) - distance, region->firstRow);
    long long bottom = std::min<long long>(static_cast<long long>(r) + distance, region->lastRow);
    long long left = std::max<long long>(static_cast<long long>(c) - distance, region->firstColumn);
    long long right = std::min<long long>(static_cast<long long>(c) + distance, region->lastColumn);
    // The square around the pixel misses the region, so no marks need reading.
    if (top > bottom || left > right) return 0;
    top = std::max<long long>(top, 0);
    left = std::max<long long>(left, 0);
    bottom = std::min<long long>(bottom, rows - 1);
    right = std::min<long long>(right, columns - 1);
    for (long long y = top; y <= bottom; ++y)
        for (long long x = left; x <= right; ++x)
            if (ByteAt(static_cast<int>(y), static_cast<int>(x))) return 1;
    return 0;
}

void BlemishSuchKern::ClusterPixel(int r, int c) {
    int n = 0;
    // Matches are collected in ascending order; the joining below depends on that.
    for (int i = 0; i < openRegions; ++i)
        if (Near(&regions[static_cast<size_t>(i)], r, c, regionDistance)) matches[static_cast<size_t>(n++)] = i;
    if (n == 0) {
        // A full table takes the region into its last slot, where the next
        // new region overwrites it: the pixel stays marked but unclustered.
        int slot = openRegions < kRegionSlots - 1 ? openRegions++ : kRegionSlots - 1;
        regions[static_cast<size_t>(slot)].Init(c, r, c, r);
        return;
    }
    // The lowest matching region absorbs the pixel and the other matches. The reference stays
    // valid because the removals below touch only higher slots.
    CBereich& first = regions[static_cast<size_t>(matches[0])];
    auto widen = [&first](int top, int left, int bottom, int right) {
        first.firstRow = std::min(first.firstRow, top);
        first.firstColumn = std::min(first.firstColumn, left);
        first.lastRow = std::max(first.lastRow, bottom);
        first.lastColumn = std::max(first.lastColumn, right);
    };
    widen(r, c, r, c);
    for (int j = 1; j < n; ++j) {
        const CBereich& o = regions[static_cast<size_t>(matches[static_cast<size_t>(j)])];
        widen(o.firstRow, o.firstColumn, o.lastRow, o.lastColumn);
    }
    // Removes from the highest index down, because RemoveRegion moves the last region into the
    // gap. With matches 0, 2, 4 of five regions, removing 2 first would move region 4 into slot 2
    // and the later removal of 4 would find nothing, leaving a region that has already been
    // absorbed.
    for (int j = n - 1; j >= 1; --j) RemoveRegion(matches[static_cast<size_t>(j)]);
}

// Fills the gap with the last open region, so the order of regions is not kept and indices held by
// a caller may go stale. Returns the number left, or -1 for an index that is not open.
int BlemishSuchKern::RemoveRegion(int index) {
    if (index < 0 || index >= openRegions) return -1;
    regions[static_cast<size_t>(index)] = regions[static_cast<size_t>(openRegions - 1)];
    --openRegions;
    return openRegions;
}

namespace {

// Regions are kept in image coordinates, while the mark buffer is addressed with the origin added:
// image row 5 with originRow 8 is buffer row 13.
void AddRegion(const BlemishSuchKern& k, const CBereich& region, ClusterDefektVektor* clusters) {
    CBereich inBuffer;
    inBuffer.Init(region.firstColumn + k.originColumn, region.firstRow + k.originRow,
                  region.lastColumn + k.originColumn, region.lastRow + k.originRow);
    clusters->AddClusterDefekt(&inBuffer, k.markBuffer, k.markStride, k.originRow, k.originColumn);
}

} // namespace

// Turns regions that end above firstOpenRow into clusters and frees their slots. While row r is
// processed, r - regionDistance is a suitable limit: a region ending earlier can no longer be
// reached from row r or below.
int BlemishSuchKern::CloseRegionsAbove(int firstOpenRow, ClusterDefektVektor* clusters) {
    int i = 0;
    while (i < openRegions) {
        const CBereich& region = regions[static_cast<size_t>(i)];
        if (region.lastRow < firstOpenRow) {
            AddRegion(*this, region, clusters);
            // The index stays put, because another region may have moved into this slot; region
            // must not be used after this call.
            RemoveRegion(i);
        } else {
            ++i;
        }
    }
    return openRegions;
}

// For the end of a search, when no further pixel can join. The slots are not cleared; resetting
// the count is enough to free them.
void BlemishSuchKern::CloseAllRegions(ClusterDefektVektor* clusters) {
    for (int i = 0; i < openRegions; ++i) AddRegion(*this, regions[static_cast<size_t>(i)], clusters);
    openRegions = 0;
}
