/*
 * Holds the machinery under the demosaicing classes: geometry of the working area, cursors over
 * its cells, shrinking passes, a progress counter and the final mirroring. SetUpRun checks the
 * arguments and computes the area; each pass then starts with ShrinkForPass and StartArea, in that
 * order, because the row starts are derived from the shrunken area. Within a pass StartRow,
 * NextCell and NextRowStep move the cursors while CountRowStep turns finished pixels into counter
 * steps. The two virtual bases at the end wrap these steps and differ in how they reset cell
 * cursors and choose a callback.
 */
#include "demosaic/BMFarbinterpolation000.h"

#include "core/Numerik.h"
#include "core/RandRegeln.h"

#include <climits>
#include <cstring>

namespace {

using bmdetail::EvenCeil;
using bmdetail::EvenPart;
using bmdetail::FitsInt;
using pixcore::SpiegelMitRand;

}  // namespace

namespace bmdetail {

// Does nothing for a missing or empty plane, or when the rectangle has no part inside it.
// Otherwise the rectangle is first clipped to the plane, and only samples outside the clipped part
// are written.
void SpiegelRand(CI2Matrix* plane, int r0, int c0, int nr, int nc) {
    if (!plane || !plane->data || plane->rows <= 0 || plane->columns <= 0) return;
    const int rowsP = plane->rows;
    const int colsP = plane->columns;
    // The far edges are summed in long long so that a large origin plus size cannot overflow
    // before the clipping.
    long long top = r0, left = c0, bottom = static_cast<long long>(r0) + nr,
              right = static_cast<long long>(c0) + nc;
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom > rowsP) bottom = rowsP;
    if (right > colsP) right = colsP;
    if (bottom <= top || right <= left) return;
    const int a0 = static_cast<int>(top), b0 = static_cast<int>(left);
    const int an = static_cast<int>(bottom - top), bn = static_cast<int>(right - left);
    uint16_t* d = plane->data;
    const long stride = colsP;
    const size_t bytes = static_cast<size_t>(bn) * sizeof(uint16_t);

    // The edge sample repeats; bands wider than the kept area keep
    // reflecting inside it.
    for (int r = a0 - 1; r >= 0; --r) {
        // The index is taken relative to the kept area. With a0 = 2 and an = 4, row 1 gives -1 and
        // copies row 2, and row 0 gives -2 and copies row 3. Source rows lie inside the kept area,
        // so memcpy never sees overlapping ranges.
        const int src = a0 + SpiegelMitRand(r - a0, an);
        std::memcpy(d + r * stride + b0, d + src * stride + b0, bytes);
    }
    for (int r = a0 + an; r < rowsP; ++r) {
        const int src = a0 + SpiegelMitRand(r - a0, an);
        std::memcpy(d + r * stride + b0, d + src * stride + b0, bytes);
    }
    // Has to follow the row copies: it runs over all rows, including those just mirrored, and so
    // fills the corners from samples that are already valid.
    for (int r = 0; r < rowsP; ++r) {
        uint16_t* row = d + r * stride;
        for (int c = b0 - 1; c >= 0; --c) row[c] = row[b0 + SpiegelMitRand(c - b0, bn)];
        for (int c = b0 + bn; c < colsP; ++c) row[c] = row[b0 + SpiegelMitRand(c - b0, bn)];
    }
}

}  // namespace bmdetail

// ---------------------------------------------------------------------------
// Walk over the cells

BMZellenlauf::BMZellenlauf()
    : region(nullptr), bayer(nullptr), red(nullptr), green(nullptr), blue(nullptr),
      bayerRowStart(nullptr), bayerCell(nullptr), bayerRowEnd(nullptr),
      redRowStart(nullptr), red00(nullptr), greenRowStart(nullptr), green00(nullptr),
      blueRowStart(nullptr), blue00(nullptr),
      bayerRows(0), bayerColumns(0), bayerRows2(0), bayerColumns2(0),
      firstRow(0), firstColumn(0), rows(0), columns(0),
      outRows(0), outColumns(0), outRows2(0), outColumns2(0),
      outFirstRow(0), outFirstColumn(0), outWorkRows(0), outWorkColumns(0),
      minGrey(1), maxGrey(0x3fff), bayerRowOffset(0), outRowOffset(0) {}

// The limit of INT_MAX / 2 lets callers double the sizes without overflow. Planes of size 0 pass
// here; it is the later area checks that compare them with the computed area.
bool BMZellenlauf::PlanesUsable() const {
    return red && green && blue && red->data && green->data && blue->data && red->rows >= 0 &&
           red->columns >= 0 && red->rows <= INT_MAX / 2 && red->columns <= INT_MAX / 2 &&
           green->rows == red->rows && green->columns == red->columns &&
           blue->rows == red->rows && blue->columns == red->columns;
}

// Turns the two offsets into pointers, or into null once an offset leaves its image. With 8 rows
// of 10 columns and a start at 0, the fourth row step gives offset 80, equal to the size, so the
// row start becomes null. The three planes share one offset and become null together.
void BMZellenlauf::SetRowPointers() {
    // After the last row step a row start would point past the end.
    const long bayerSize = static_cast<long>(bayerRows) * bayerColumns;
    const long outSize = static_cast<long>(outRows) * outColumns;
    const bool bayerInside =
        bayer && bayer->data && rows > 0 && bayerRowOffset >= 0 && bayerRowOffset < bayerSize;
    const bool outInside = red && red->data && green && green->data && blue && blue->data &&
                           outWorkRows > 0 && outRowOffset >= 0 && outRowOffset < outSize;
    bayerRowStart = bayerInside ? bayer->data + bayerRowOffset : nullptr;
    redRowStart = outInside ? red->data + outRowOffset : nullptr;
    greenRowStart = outInside ? green->data + outRowOffset : nullptr;
    blueRowStart = outInside ? blue->data + outRowOffset : nullptr;
}

// Needs the geometry to be set. Row 3 and column 1 in a mosaic 10 columns wide give offset 31.
void BMZellenlauf::StartArea() {
    bayerRowOffset = static_cast<long>(firstRow) * bayerColumns + firstColumn;
    outRowOffset = static_cast<long>(outFirstRow) * outColumns + outFirstColumn;
    SetRowPointers();
}

// bayerRowEnd marks the end of the working columns, not of the image row. Without a row start both
// it and bayerCell are null, so a loop running while bayerCell is below bayerRowEnd makes no turn.
void BMZellenlauf::StartRow() {
    bayerCell = bayerRowStart;
    bayerRowEnd = bayerRowStart ? bayerRowStart + columns : nullptr;
    red00 = redRowStart;
    green00 = greenRowStart;
    blue00 = blueRowStart;
}

// Checks nothing, so it may be called only while the cursors point into a row. An even column
// count makes bayerCell land exactly on bayerRowEnd.
void BMZellenlauf::NextCell() {
    bayerCell += 2;
    red00 += 2;
    green00 += 2;
    blue00 += 2;
}

// Advances the offsets rather than the pointers, so stepping past the last row never forms a
// pointer outside the image. The cell cursors stay on the old row until StartRow.
void BMZellenlauf::NextRowStep() {
    bayerRowOffset += 2L * bayerColumns;
    outRowOffset += 2L * outColumns;
    SetRowPointers();
}

// Changes the output area only and leaves the mosaic area alone. Ten rows from row 4 with top and
// bottom 1 become eight rows from row 5. The effect adds up over repeated calls.
void BMZellenlauf::NarrowForMirror(int top, int left, int bottom, int right) {
    outFirstRow += top;
    outFirstColumn += left;
    outWorkRows -= top + bottom;
    outWorkColumns -= left + right;
}

// Uses the output area as it stands, so any unfinished ring must be cut off with NarrowForMirror
// beforehand.
void BMZellenlauf::MirrorPlane(CI2Matrix* plane) const {
    bmdetail::SpiegelRand(plane, outFirstRow, outFirstColumn, outWorkRows, outWorkColumns);
}

// ---------------------------------------------------------------------------
// Passes and counter

BMArbeitsbereich::BMArbeitsbereich()
    : regionFirstRow(0), regionFirstColumn(0), regionHeight(0), regionWidth(0),
      passCount(0), passIndex(0), pixelRest(0), carriedRest(0), pixelsPerStep(1000),
      counter(0), maxCount(0), interval(1),
      marginTop(0), marginLeft(0), marginBottom(0), marginRight(0), mirrorRing(1) {
    for (int i = 0; i < kMaxPasses; ++i) {
        border[i] = 0;
        // Every pass divides by its weight when it takes over the counter;
        // a weight an algorithm leaves unset must not be 0.
        passWeight[i] = 10000;
    }
}

// passCount is public and may hold anything; limiting it keeps the loops inside border and
// passWeight.
int BMArbeitsbereich::Passes() const {
    return passCount < 0 ? 0 : (passCount > kMaxPasses ? kMaxPasses : passCount);
}

// Does not ask for mosaic data, so the area can be computed from sizes alone. A result of 0 does
// not promise a non-empty area; see the computation of nr and nc.
int BMZellenlauf::SetUpWorkArea() {
    if (!region || !bayer || bayer->rows < 0 || bayer->columns < 0 ||
        bayer->rows > INT_MAX / 2 || bayer->columns > INT_MAX / 2)
        return BM_FEHLER_GROESSE;
    bayerRows = bayer->rows;
    bayerColumns = bayer->columns;
    bayerRows2 = 2 * bayerRows;
    bayerColumns2 = 2 * bayerColumns;

    const long long rfr = region->firstRow, rfc = region->firstColumn;
    const long long height = static_cast<long long>(region->lastRow) - rfr + 1;
    const long long width = static_cast<long long>(region->lastColumn) - rfc + 1;
    if (!FitsInt(height) || !FitsInt(width)) return BM_FEHLER_GROESSE;

    // Finds the first red column not before the region. For rfc = 5, an even red column gives 4
    // and then 6, while an odd one gives 5 at once.
    long long fc = EvenPart(rfc) + (region->redPhase & 1);
    if (fc < rfc) fc += 2;
    long long fr = EvenPart(rfr) + ((region->redPhase >> 1) & 1);
    if (fr < rfr) fr += 2;
    long long nr = EvenPart(height), nc = EvenPart(width);
    // Whole cells only, and none beyond the region.
    long long excess = fr + nr - (rfr + height);
    // A region of 8 rows from row 5 with red on even rows starts at 6; 8 rows would end one past
    // the region, so nr becomes 6.
    if (excess > 0) nr -= EvenCeil(excess);
    excess = fc + nc - (rfc + width);
    if (excess > 0) nc -= EvenCeil(excess);
    long long lr = fr + nr - 1, lc = fc + nc - 1;
    // Then none outside the mosaic.
    if (fr < 0) fr += EvenCeil(-fr);
    // The last row and column were taken before this shift, so moving the start inwards shortens
    // the area instead of sliding it. A start of -3 moves by 4 to 1, which keeps the red phase.
    if (fc < 0) fc += EvenCeil(-fc);
    // With 100 rows, a last row of 104 lies 5 too far and goes back by 6 to 98, so whole cells are
    // dropped.
    if (lr >= bayerRows) lr -= EvenCeil(lr - bayerRows + 1);
    if (lc >= bayerColumns) lc -= EvenCeil(lc - bayerColumns + 1);
    // Becomes zero or negative when the region misses the mosaic: rows 200 to 209 against 100
    // mosaic rows give lr = 99 and nr = -100. SetUpRun refuses this through its minimum size.
    nr = lr - fr + 1;
    nc = lc - fc + 1;
    if (!FitsInt(fr) || !FitsInt(fc) || !FitsInt(nr) || !FitsInt(nc) || !FitsInt(fr - rfr) ||
        !FitsInt(fc - rfc))
        return BM_FEHLER_GROESSE;
    firstRow = static_cast<int>(fr);
    firstColumn = static_cast<int>(fc);
    rows = static_cast<int>(nr);
    columns = static_cast<int>(nc);
    outWorkRows = rows;
    outWorkColumns = columns;
    // Output positions count from the region's corner: a region from row 5 whose first red row is
    // 6 starts writing at plane row 1.
    outFirstRow = static_cast<int>(fr - rfr);
    outFirstColumn = static_cast<int>(fc - rfc);
    return 0;
}

// Reads the region only after SetUpWorkArea has succeeded, since the null check is made there.
int BMArbeitsbereich::SetUpArea() {
    const int rc = SetUpWorkArea();
    if (rc != 0) return rc;
    regionFirstRow = region->firstRow;
    regionFirstColumn = region->firstColumn;
    regionHeight = region->lastRow - region->firstRow + 1;
    regionWidth = region->lastColumn - region->firstColumn + 1;
    return 0;
}

// Planes are checked only after the area, because their sizes are compared with it. passIndex and
// counter are not touched and keep what the owner put there.
int BMArbeitsbereich::SetUpRun() {
    const int rc = SetUpArea();
    if (rc != 0) return rc;
    if (!bayer->data || !PlanesUsable()) return BM_FEHLER_GROESSE;
    outRows = red->rows;
    outColumns = red->columns;
    outRows2 = 2 * outRows;
    outColumns2 = 2 * outColumns;

    // The passes and the final mirroring must leave at least one cell;
    // otherwise a pass would read around cells that are not there.
    long long need = 2LL * mirrorRing + 2;
    // Each border is lost on both sides. With mirrorRing 1 and two passes of border 2 the least
    // size is 2 + 2 + 4 + 4 = 12. Negative borders count as 0.
    for (int i = 0; i < Passes(); ++i) need += 2LL * (border[i] > 0 ? border[i] : 0);
    if (rows < need || columns < need) return BM_FEHLER_GROESSE;
    // The computed area, placed relative to the region, must lie in the planes.
    if (static_cast<long long>(outFirstRow) + rows > outRows ||
        static_cast<long long>(outFirstColumn) + columns > outColumns)
        return BM_FEHLER_GROESSE;

    // carriedRest is taken as pixels at 1000 per step; the first ShrinkForPass converts it to that
    // pass's weight.
    pixelRest = carriedRest;
    pixelsPerStep = 1000;
    return 0;
}

// Called once at the start of each pass, as it consumes one entry of border and passWeight. With
// passIndex outside the table the area keeps its size and the weight is 1, yet passIndex still
// advances.
void BMArbeitsbereich::ShrinkForPass() {
    int b = 0;
    int weight = 1;
    if (passIndex >= 0 && passIndex < kMaxPasses) {
        b = border[passIndex];
        weight = passWeight[passIndex];
    }
    // A border of 2 turns 100 x 80 at (0,0) into 96 x 76 at (2,2). Mosaic and output area move
    // together so that both cursors stay on the same cell.
    firstRow += b;
    firstColumn += b;
    outFirstRow += b;
    outFirstColumn += b;
    rows -= 2 * b;
    columns -= 2 * b;
    outWorkRows -= 2 * b;
    outWorkColumns -= 2 * b;
    // The owner may have written any counter state; never divide by zero.
    if (weight < 1) weight = 1;
    if (pixelsPerStep < 1) pixelsPerStep = 1;
    // Keeps the fraction of a step already earned: a rest of 500 at 1000 pixels per step becomes
    // 5000 at 10000, half a step in both cases. The product is formed in long long to avoid
    // overflow.
    pixelRest = static_cast<int>(static_cast<long long>(pixelRest) * weight / pixelsPerStep);
    pixelsPerStep = weight;
    ++passIndex;
}

// A row step covers two rows of the output area. With a rest of 900, 76 columns and 1000 pixels
// per step, 1052 pixels make one step and leave 52 for the next call.
int BMArbeitsbereich::CountRowStep() {
    if (pixelsPerStep < 1) pixelsPerStep = 1;
    const long long total = static_cast<long long>(pixelRest) + 2LL * outWorkColumns;
    const long long steps = total / pixelsPerStep;
    counter = static_cast<int>(counter + steps);
    pixelRest = static_cast<int>(total % pixelsPerStep);
    return static_cast<int>(steps);
}

// Without the test on steps, a counter resting on a multiple of interval would be reported again
// for every row step that adds nothing.
bool BMArbeitsbereich::IsReportDue(int steps) const {
    const int every = interval < 1 ? 1 : interval;
    return steps != 0 && counter % every == 0;
}

// The first border enters twice: borders 2 and 4 give 2 + 2 + 4 = 8. Without passes the result is
// 0.
int BMArbeitsbereich::MaxRandFromBorders() const {
    const int n = Passes();
    if (n == 0) return 0;
    int sum = border[0];
    for (int i = 0; i < n; ++i) sum += border[i];
    return sum;
}

// Plays the passes through on area sizes alone. One pass of border 2 and weight 1000 on 100 x 80
// leaves 7296 pixels, so 7 steps, and returns 8. It replaces region, mosaic and working area, so
// it must not be called in the middle of a run. A failed set-up gives 0.
int BMArbeitsbereich::MaxSendCountFor(CBereich_Offset* rg, CI2Matrix* bay) {
    region = rg;
    bayer = bay;
    if (SetUpArea() != 0) return 0;
    long long r = rows, c = columns, count = 0, rest = 0;
    const long long w0 = passWeight[0] < 1 ? 1 : passWeight[0];
    for (int i = 0; i < Passes(); ++i) {
        r -= 2LL * border[i];
        c -= 2LL * border[i];
        const long long wi = passWeight[i] < 1 ? 1 : passWeight[i];
        // Two negative sides would multiply to a positive area, hence the test of both.
        const long long area = (r > 0 && c > 0) ? r * c : 0;
        rest = rest * wi / w0 + area;
        count += rest / wi;
        rest %= wi;
    }
    return pixcore::ToInt(count + 1);
}

// ---------------------------------------------------------------------------
// BMFarbinterpolation000

BMFarbinterpolation000::BMFarbinterpolation000()
    : context(0), mode(0), countMsg(nullptr), countMsgmC(nullptr) {}

BMFarbinterpolation000::~BMFarbinterpolation000() = default;

int BMFarbinterpolation000::ParameterInitUndCheck() { return SetUpRun(); }

// Has nothing to release here. UpdatePixelCounter calls it before throwing, so an override gets
// its chance to clean up.
int BMFarbinterpolation000::ParameterExit() { return 1; }

int BMFarbinterpolation000::UpdateArbeitsbereich() {
    ShrinkForPass();
    return 1;
}

// Each call uses up one pass. The cell cursors are not set until
// UpdatePointerUndWerteZeilenanfang.
int BMFarbinterpolation000::InitPointerBereich() {
    UpdateArbeitsbereich();
    StartArea();
    return 1;
}

int BMFarbinterpolation000::UpdatePointerUndWerteZeilenanfang() {
    StartRow();
    return 1;
}

int BMFarbinterpolation000::UpdatePointerBayerzelle() {
    NextCell();
    return 1;
}

int BMFarbinterpolation000::UpdatePointerZeilenende() {
    NextRowStep();
    return 1;
}

int BMFarbinterpolation000::RandSpiegelung(CI2Matrix* plane) {
    MirrorPlane(plane);
    return 1;
}

// The single-plane overload is virtual, so a derived class that replaces it changes all three
// calls.
int BMFarbinterpolation000::RandSpiegelung(int top, int left, int bottom, int right) {
    NarrowForMirror(top, left, bottom, right);
    RandSpiegelung(red);
    RandSpiegelung(green);
    RandSpiegelung(blue);
    return 1;
}

int BMFarbinterpolation000::GetMaxRand() { return MaxRandFromBorders(); }

// The counter advances even when nobody listens; mode alone decides which callback is asked.
int BMFarbinterpolation000::UpdatePixelCounter() {
    const int steps = CountRowStep();
    if (mode == 0 || !IsReportDue(steps)) return 1;
    int answer = 0;
    if (mode == 1 && countMsg)
        answer = countMsg(counter, maxCount);
    else if (mode == 2 && countMsgmC)
        answer = countMsgmC(counter, maxCount, context);
    if (answer != 0) {
        ParameterExit();
        // The cast matters: a handler for int does not catch a thrown enumerator, as exception
        // matching makes no integral conversions.
        throw static_cast<int>(BM_ABBRUCH);
    }
    return 1;
}

// Null switches reporting off altogether, even if the other callback is set. The other pointer is
// kept but unused while mode is 1.
int BMFarbinterpolation000::SetCountMsg(void* cb) {
    countMsg = reinterpret_cast<CountMsgFunktion>(cb);
    mode = cb ? 1 : 0;
    return 0;
}

int BMFarbinterpolation000::SetCountMsgmC(void* cb) {
    countMsgmC = reinterpret_cast<CountMsgFunktionmC>(cb);
    mode = cb ? 2 : 0;
    return 0;
}

int BMFarbinterpolation000::GetMaxSendCount(CBereich_Offset* rg, CI2Matrix* bay) {
    return MaxSendCountFor(rg, bay);
}

// Both pointers are ignored, so null is accepted.
int BMFarbinterpolation000::SetParameter(int*, double*) { return 1; }
int BMFarbinterpolation000::GetParameter(int*, double*) { return 1; }

// ---------------------------------------------------------------------------
// BMFarbinterpolation000_ZBS01

BMFarbinterpolation000_ZBS01::BMFarbinterpolation000_ZBS01() : countMsg(nullptr) {}

BMFarbinterpolation000_ZBS01::~BMFarbinterpolation000_ZBS01() = default;

int BMFarbinterpolation000_ZBS01::ParameterInitUndCheck() { return SetUpRun(); }

int BMFarbinterpolation000_ZBS01::ParameterExit() { return 1; }

int BMFarbinterpolation000_ZBS01::UpdateArbeitsbereich() {
    ShrinkForPass();
    return 1;
}

// Shrinking, row starts and cell cursors build on one another in this order; afterwards the first
// row can be walked at once.
int BMFarbinterpolation000_ZBS01::InitPointerBereich() {
    UpdateArbeitsbereich();
    StartArea();
    UpdatePointerUndWerteZeilenanfang();
    return 1;
}

int BMFarbinterpolation000_ZBS01::UpdatePointerUndWerteZeilenanfang() {
    StartRow();
    return 1;
}

int BMFarbinterpolation000_ZBS01::UpdatePointerBayerzelle() {
    NextCell();
    return 1;
}

// Resets the cursors through StartRow directly, so an override of
// UpdatePointerUndWerteZeilenanfang is not run here, whereas InitPointerBereich does call it. Past
// the last image row the cursors become null.
int BMFarbinterpolation000_ZBS01::UpdatePointerZeilenende() {
    NextRowStep();
    StartRow();
    return 1;
}

int BMFarbinterpolation000_ZBS01::RandSpiegelung(CI2Matrix* plane) {
    MirrorPlane(plane);
    return 1;
}

int BMFarbinterpolation000_ZBS01::RandSpiegelung(int top, int left, int bottom, int right) {
    NarrowForMirror(top, left, bottom, right);
    RandSpiegelung(red);
    RandSpiegelung(green);
    RandSpiegelung(blue);
    return 1;
}

int BMFarbinterpolation000_ZBS01::GetMaxRand() { return MaxRandFromBorders(); }

// There is no mode here: a null countMsg means counting without reports. A non-zero answer ends
// the run by the same int exception as in the sibling base.
int BMFarbinterpolation000_ZBS01::UpdatePixelCounter() {
    const int steps = CountRowStep();
    if (!countMsg || !IsReportDue(steps)) return 1;
    if (countMsg(counter, maxCount) != 0) {
        ParameterExit();
        throw static_cast<int>(BM_ABBRUCH);
    }
    return 1;
}

int BMFarbinterpolation000_ZBS01::GetMaxSendCount(CBereich_Offset* rg, CI2Matrix* bay) {
    return MaxSendCountFor(rg, bay);
}

int BMFarbinterpolation000_ZBS01::SetParameter(int*, double*) { return 1; }
int BMFarbinterpolation000_ZBS01::GetParameter(int*, double*) { return 1; }
