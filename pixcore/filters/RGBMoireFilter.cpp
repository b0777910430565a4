/*
 * Finds colour moire in Bayer images by looking for green pixels that form a valley along one axis
 * and a peak along the other, and repairs green, red and blue there. The base class checks the
 * planes, aligns the working area to the red phase and walks it in 2x2 cells; the derived filters
 * supply what happens in each cell. From 002 on, a classification walk adds marks to a class map
 * of the output's size, and later walks use these marks both as a switch and as blending weights.
 * The walks therefore have to run in order, each on an area two pixels narrower per side than the
 * last.
 */
#include "filters/RGBMoireFilter.h"

#include "core/Numerik.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Pixels per count step of the three passes. 002, 003 and 005 keep them too,
// so no pass ever rescales its remainder by a weight that was never set.
constexpr int kPassGewichte[3] = {2967, 20410, 19230};
constexpr int kStartGewicht = 1000;
// Map entries at or above this value count as positions whose colours are finished. The marks
// collected during classification have to stay below it, or a position would be skipped as done.
constexpr int kFertig = 8192;

// Clamps instead of wrapping, so a sum above 65535 stays at white level and a negative one becomes
// 0.
uint16_t Wert16(int64_t v) { return static_cast<uint16_t>(pixcore::Clamp<int64_t>(v, 0, 65535)); }

// Curvature measured only at a true local extremum: positive in a valley,
// negative at a peak, 0 on a slope.
int ExtremumKruemmung(const uint16_t* x, std::ptrdiff_t d) {
    const int a = x[-d], b = x[d], g = x[0];
    const int lo = std::min(a, b), hi = std::max(a, b);
    // With neighbours 100 and 120, a centre of 90 gives 10, a centre of 130 gives -10 and a centre
    // of 110 gives 0. The distance is taken to the nearer neighbour value, not to their mean.
    if (g < lo) return lo - g;
    if (g > hi) return hi - g;
    return 0;
}

// The last row and column of a region are inclusive, so they must be strictly below the matrix
// size.
bool EnthaeltBereich(const CI2Matrix* m, const CBereich_Offset* r) {
    return m && m->data && r->firstRow >= 0 && r->firstColumn >= 0 && r->lastRow < m->rows &&
           r->lastColumn < m->columns;
}

// Outputs must have exactly the region's size, because their index 0 stands for the region's first
// pixel.
bool HatBereichsgroesse(const CI2Matrix* m, int rows, int columns) {
    return m && m->data && m->rows == rows && m->columns == columns;
}

}  // namespace

// ---------------------------------------------------------------------------
// 000: working area, cell walk, passes and counting

RGBMoireFilter000::RGBMoireFilter000()
    : region(nullptr), in1(nullptr), in2(nullptr), in3(nullptr), out1(nullptr), out2(nullptr), out3(nullptr),
      regionFirstRow(0), regionFirstColumn(0), regionRows(0), regionColumns(0), passCount(0), passIndex(0),
      shrink(), pixelRest(0), startRest(0), passWeight(), currentWeight(kStartGewicht), count(0), maxCount(0),
      interval(1), inRows(0), inColumns(0), areaFirstRow(0), areaFirstColumn(0), areaRows(0), areaColumns(0),
      outRows(0), outColumns(0), outAreaRow(0), outAreaColumn(0), inRowStart(0), inCell(0), outRowStart(0),
      outCell(0), context(0), mode(0), countMsg(nullptr), countMsgmC(nullptr) {
    for (int i = 0; i < 3; ++i) passWeight[i] = kPassGewichte[i];
}

RGBMoireFilter000::~RGBMoireFilter000() = default;

void RGBMoireFilter000::Eintrag(int id, const char* text) { timeTable.AddEintrag(id, text); }

// Derives the part of the region that consists of whole Bayer cells starting at a red pixel. Bit 0
// of redPhase gives the parity of red columns, bit 1 that of red rows. On false the region or area
// fields may already be partly changed.
bool RGBMoireFilter000::SetzeArbeitsbereich() {
    if (!region || !EnthaeltBereich(in1, region) || !EnthaeltBereich(in2, region) || !EnthaeltBereich(in3, region))
        return false;
    regionFirstRow = region->firstRow;
    regionFirstColumn = region->firstColumn;
    regionRows = region->Rows();
    regionColumns = region->Columns();
    inRows = in1->rows;
    inColumns = in1->columns;
    // Every input holds the region; the walk reads them with one stride.
    if (in2->columns != inColumns || in3->columns != inColumns || in2->rows != inRows || in3->rows != inRows)
        return false;

    // Moves the start to the wanted parity, then trims an even length until it fits both region
    // and matrix. For first 3, length 6 and phase 0 the start becomes 4; six pixels would end at
    // 9, past the region's last index 8, so the length drops to 4.
    auto achse = [](int first, int n, int phase, int limit, int& areaFirst, int& areaCount) {
        areaFirst = first + (((first & 1) != phase) ? 1 : 0);
        while (areaFirst < 0) areaFirst += 2;
        areaCount = n & ~1;
        const int last = first + n - 1;
        while (areaCount > 0 && areaFirst + areaCount - 1 > last) areaCount -= 2;
        while (areaCount > 0 && areaFirst + areaCount > limit) areaCount -= 2;
        if (areaCount < 0) areaCount = 0;
    };
    achse(regionFirstColumn, regionColumns, region->redPhase & 1, inColumns, areaFirstColumn, areaColumns);
    achse(regionFirstRow, regionRows, (region->redPhase >> 1) & 1, inRows, areaFirstRow, areaRows);
    // The outputs begin at the region's corner, so the parity shift, 0 or 1 on each axis, is all
    // that separates their first cell from index 0.
    outAreaRow = areaFirstRow - regionFirstRow;
    outAreaColumn = areaFirstColumn - regionFirstColumn;
    return true;
}

// The region has to be evaluated first, since the output check compares against its size.
// passIndex is not touched here; each Korrektur sets it before walking.
int RGBMoireFilter000::ParameterInitUndCheck() {
    if (!SetzeArbeitsbereich()) return RGBMOIRE_FEHLER_GROESSE;
    if (!HatBereichsgroesse(out1, regionRows, regionColumns) || !HatBereichsgroesse(out2, regionRows, regionColumns) ||
        !HatBereichsgroesse(out3, regionRows, regionColumns))
        return RGBMOIRE_FEHLER_GROESSE;
    outRows = out1->rows;
    outColumns = out1->columns;
    pixelRest = startRest;
    currentWeight = kStartGewicht;
    return 0;
}

int RGBMoireFilter000::ParameterExit() { return 1; }

// Moves the area inwards by the pass's shrink on every side, which leaves room for the neighbour
// reads and writes of the next walk. The change is cumulative: 100 rows with a shrink of 2 become
// 96, then 92, then 88. A shrink must be even, or the cells would no longer start at red.
int RGBMoireFilter000::UpdateArbeitsbereich() {
    const int s = shrink[passIndex];
    areaFirstRow += s;
    areaFirstColumn += s;
    areaRows -= 2 * s;
    areaColumns -= 2 * s;
    outAreaRow += s;
    outAreaColumn += s;
    const int w = passWeight[passIndex];
    if (w > 0 && currentWeight > 0) {
        // The remainder is converted to the new weight so that a half-finished step stays half
        // finished: 500 at weight 1000 becomes 500 * 2967 / 1000 = 1483. The product is formed in
        // 64 bits because it can exceed an int.
        pixelRest = pixcore::ToInt(static_cast<int64_t>(pixelRest) * w / currentWeight);
        currentWeight = w;
    }
    // Stays at the last entry once it is reached, so further walks reuse that entry's shrink and
    // weight.
    if (passIndex < kMaxPasses - 1) ++passIndex;
    return 1;
}

int RGBMoireFilter000::InitPointerBereich() {
    UpdateArbeitsbereich();
    // Both positions are plain indices into row-major data. They can be computed only after the
    // area has been narrowed, as inputs and outputs have different strides and origins.
    inRowStart = static_cast<std::ptrdiff_t>(areaFirstRow) * inColumns + areaFirstColumn;
    outRowStart = static_cast<std::ptrdiff_t>(outAreaRow) * outColumns + outAreaColumn;
    inCell = inRowStart;
    outCell = outRowStart;
    return 1;
}

int RGBMoireFilter000::UpdatePointerUndWerteZeilenanfang() {
    inCell = inRowStart;
    outCell = outRowStart;
    return 1;
}

int RGBMoireFilter000::UpdatePointerBayerzelle() {
    inCell += 2;
    outCell += 2;
    return 1;
}

// A cell row covers two pixel rows, so the row starts advance by two strides.
int RGBMoireFilter000::UpdatePointerZeilenende() {
    inRowStart += 2 * static_cast<std::ptrdiff_t>(inColumns);
    outRowStart += 2 * static_cast<std::ptrdiff_t>(outColumns);
    return 1;
}

// Runs the given step once per 2x2 cell, with inCell and outCell at the cell's red pixel. An area
// that has shrunk to zero or below makes the loop conditions fail at once, so tiny regions need no
// special case. Counting happens after each full cell row, which is also where an abort can leave
// the walk by exception.
template <class Z>
void RGBMoireFilter000::Zellenlauf(Z&& zelle, bool zaehlen) {
    InitPointerBereich();
    for (int r = 0; r + 1 < areaRows; r += 2) {
        UpdatePointerUndWerteZeilenanfang();
        for (int c = 0; c + 1 < areaColumns; c += 2) {
            zelle();
            UpdatePointerBayerzelle();
        }
        UpdatePointerZeilenende();
        if (zaehlen) UpdatePixelCounter();
    }
}

int RGBMoireFilter000::Korrektur(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                                 CI2Matrix* o2, CI2Matrix* o3) {
    region = r;
    in1 = i1, in2 = i2, in3 = i3, out1 = o1, out2 = o2, out3 = o3;
    const int rc = ParameterInitUndCheck();
    if (rc != 0) {
        ParameterExit();
        return rc;
    }
    passIndex = 0;
    // The base constructor sets passCount to 0, so a plain 000 object checks its arguments and
    // walks nothing.
    for (int p = 0; p < passCount; ++p) Zellenlauf([] {}, false);
    ParameterExit();
    return 0;
}

int RGBMoireFilter000::CopyMatrix(CI2Matrix* in, CI2Matrix* out) {
    // Copied row by row because the input stride is usually wider than the region. outRows and
    // outColumns come from ParameterInitUndCheck, which must have succeeded before this.
    for (int r = 0; r < outRows; ++r)
        std::memcpy(out->data + static_cast<std::ptrdiff_t>(r) * outColumns,
                    in->data + static_cast<std::ptrdiff_t>(regionFirstRow + r) * in->columns + regionFirstColumn,
                    static_cast<size_t>(outColumns) * sizeof(uint16_t));
    return 1;
}

int RGBMoireFilter000::UpdatePixelCounter() {
    if (currentWeight <= 0) return 1;
    // One cell row is two pixel rows, hence the factor 2. At weight 2967 with 1000 columns the
    // first row leaves 2000 and no step; the second reaches 4000, which gives one step and leaves
    // 1033.
    pixelRest += 2 * std::max(areaColumns, 0);
    const int steps = pixelRest / currentWeight;
    pixelRest %= currentWeight;
    count += steps;
    // A message goes out only when the count has moved and landed exactly on a multiple of the
    // interval. The interval is raised to at least 1 to keep the modulo defined.
    if (mode == 0 || steps == 0 || count % std::max(interval, 1) != 0) return 1;
    int answer = 0;
    if (mode == 1 && countMsg)
        answer = countMsg(count, maxCount);
    else if (mode == 2 && countMsgmC)
        answer = countMsgmC(count, maxCount, context);
    if (answer != 0) {
        // The exception skips the ParameterExit at the end of Korrektur, so the run's resources
        // are released here first. Callers must be ready to catch an int.
        ParameterExit();
        throw static_cast<int>(RGBMOIRE_ABBRUCH);
    }
    return 1;
}

int RGBMoireFilter000::SetCountMsg(void* callback) {
    countMsg = reinterpret_cast<CountMsgFunktion>(callback);
    // The setter called last decides which kind of callback is used. Passing null switches
    // messages off altogether, even if the other callback was set earlier.
    mode = callback ? 1 : 0;
    return 0;
}

int RGBMoireFilter000::SetCountMsgmC(void* callback) {
    countMsgmC = reinterpret_cast<CountMsgFunktionmC>(callback);
    mode = callback ? 2 : 0;
    return 0;
}

int RGBMoireFilter000::GetMaxSendCount(CBereich_Offset* r, CI2Matrix* in) {
    if (!r || !in) return 0;
    region = r;
    // The area is taken from the one plane given.
    CI2Matrix* gespeichert[3] = {in1, in2, in3};
    // The planes are swapped in just for the area calculation and put back on success and failure
    // alike. The area fields keep the new values; a run computes them again.
    in1 = in2 = in3 = in;
    const bool ok = SetzeArbeitsbereich();
    in1 = gespeichert[0], in2 = gespeichert[1], in3 = gespeichert[2];
    if (!ok) return 1;
    // The remainder is carried from pass to pass as a run carries it
    // (rescaled by the pass weight over the weight before it), so that a
    // run ends one step below this count.
    int64_t rows = areaRows, columns = areaColumns, u = 0, n = 0, vorher = kStartGewicht;
    // For an area of 1000 x 1000, three passes with shrink 2 and the standard weights: 996 * 996
    // pixels give 334 steps, 992 * 992 plus the carried rest give 48, and 988 * 988 plus rest give
    // 51. The result is 433 + 1 = 434.
    for (int p = 0; p < passCount && p < kMaxPasses; ++p) {
        rows -= 2 * shrink[p];
        columns -= 2 * shrink[p];
        const int64_t w = passWeight[p] > 0 ? passWeight[p] : vorher;
        u = u * w / vorher;
        vorher = w;
        if (rows > 0 && columns > 0) u += rows * columns;
        n += u / w;
        u %= w;
    }
    return pixcore::ToInt(n + 1);
}

// ---------------------------------------------------------------------------
// 001: fuzzy classification

namespace {

// Rule table: {horizontal, vertical, diagonal, anti-diagonal, rule}, classes
// 0 peak, 1 flat, 2 valley.
constexpr int kRegelTabelle[][5] = {
    {2, 0, 1, 1, 2}, {0, 2, 1, 1, 2}, {0, 0, 2, 0, 1}, {0, 2, 0, 0, 1}, {2, 0, 0, 0, 1},
    {0, 0, 0, 2, 1}, {2, 2, 0, 2, 1}, {2, 2, 2, 0, 1}, {0, 2, 2, 2, 1}, {2, 0, 2, 2, 1},
};

}  // namespace

RGBMoireFilter001::RGBMoireFilter001()
    : fuzzy1(new CFuzzySet2(kHalbeTabelle)), fuzzy2(new CFuzzySet2(kHalbeTabelle)), centre1(nullptr),
      centre2(nullptr), parameter{200, 400, 4000, 5000}, regeln(), regel1Grad(0), regel2Grad(0), letztePosition(0) {
    passCount = 1;
    shrink[0] = 2;
}

RGBMoireFilter001::~RGBMoireFilter001() = default;

// Each object allocates its own fuzzy sets. The centre pointers start as null, since they point
// into those sets and are filled in by the next ParameterInitUndCheck.
RGBMoireFilter001::RGBMoireFilter001(const RGBMoireFilter001& o)
    : RGBMoireFilter000(o), fuzzy1(new CFuzzySet2(kHalbeTabelle)), fuzzy2(new CFuzzySet2(kHalbeTabelle)),
      centre1(nullptr), centre2(nullptr), klassen1(o.klassen1), klassen2(o.klassen2), regel1Grad(o.regel1Grad),
      regel2Grad(o.regel2Grad), letztePosition(o.letztePosition) {
    std::copy(o.parameter, o.parameter + 4, parameter);
    std::copy(o.regeln, o.regeln + kRegeln, regeln);
}

RGBMoireFilter001& RGBMoireFilter001::operator=(const RGBMoireFilter001& o) {
    if (this == &o) return *this;
    RGBMoireFilter000::operator=(o);
    // The own fuzzy sets stay; they are rebuilt from the parameters per run.
    std::copy(o.parameter, o.parameter + 4, parameter);
    std::copy(o.regeln, o.regeln + kRegeln, regeln);
    klassen1 = o.klassen1;
    klassen2 = o.klassen2;
    regel1Grad = o.regel1Grad;
    regel2Grad = o.regel2Grad;
    letztePosition = o.letztePosition;
    return *this;
}

int RGBMoireFilter001::ParameterInitUndCheck() {
    const int rc = RGBMoireFilter000::ParameterInitUndCheck();
    if (rc != 0) return rc;
    if (!fuzzy1 || !fuzzy1->table || !fuzzy2 || !fuzzy2->table) return RGBMOIRE_FEHLER_SPEICHER;
    // The first two parameters shape the set for horizontal and vertical curvature, the last two
    // the one for the diagonals. Building the sets here means that new parameters take effect with
    // the next run.
    fuzzy1->Init(parameter[0], parameter[1], 0, 128, 256);
    fuzzy2->Init(parameter[2], parameter[3], 0, 128, 256);
    centre1 = fuzzy1->table + kHalbeTabelle;
    centre2 = fuzzy2->table + kHalbeTabelle;
    std::fill(regeln, regeln + kRegeln, 0);
    // Spreads the short rule list over a flat table indexed by four classes in base 4. The rule
    // {2, 0, 1, 1, 2} lands at 16 * (4 * 2 + 0) + 4 * 1 + 1 = 133 with value 2. Entries that stay
    // 0 mean that no rule applies.
    for (const auto& z : kRegelTabelle) regeln[16 * (4 * z[0] + z[1]) + 4 * z[2] + z[3]] = z[4];
    return 0;
}

int RGBMoireFilter001::Zugehoerigkeit(const CFuzzySet2& set, int curvature) const {
    // Curvatures of inputs above 16383 leave the table's range; they take
    // its end values.
    const int k = pixcore::Clamp(curvature, -kHalbeTabelle, kHalbeTabelle - 1);
    return set.table[k + kHalbeTabelle];
}

// Mean of the two neighbours minus the centre: 100 and 120 around 90 give 20. Valleys are positive
// and peaks negative, and an uneven slope can give a value other than 0 too.
int RGBMoireFilter001::GruenKruemmung(const uint16_t* x, std::ptrdiff_t d) { return ((x[-d] + x[d]) >> 1) - x[0]; }

// Reads all eight neighbours of x, so x must lie at least one pixel inside the plane. The degrees
// are also kept in regel1Grad and regel2Grad, where the marking steps pick them up; they are valid
// until the next call.
int RGBMoireFilter001::PixelKlassifizierung(const uint16_t* x, int* regel1, int* regel2) {
    const std::ptrdiff_t row = inColumns;
    const int h = Zugehoerigkeit(*fuzzy1, GruenKruemmung(x, 1));
    const int v = Zugehoerigkeit(*fuzzy1, GruenKruemmung(x, row));
    const int d1 = Zugehoerigkeit(*fuzzy2, GruenKruemmung(x, row + 1));
    const int d2 = Zugehoerigkeit(*fuzzy2, GruenKruemmung(x, row - 1));
    klassen1.InitKlassifizierung(h);
    klassen1.AddKlassifizierung(v);
    klassen2.InitKlassifizierung(d1);
    klassen2.AddKlassifizierung(d2);
    int g1 = 0, g2 = 0;
    for (int i = 0; i < klassen1.count; ++i)
        for (int j = 0; j < klassen2.count; ++j) {
            const int regel = regeln[16 * klassen1.codes[i] + klassen2.codes[j]];
            // A pixel may belong to several classes at once, so each pair of classes adds its
            // share to the rule it matches. The shift treats 128 as full membership: weights 64
            // and 128 give 8192 >> 7 = 64.
            const int w = (klassen1.weights[i] * klassen2.weights[j]) >> 7;
            if (regel == 1) g1 += w;
            if (regel == 2) g2 += w;
        }
    regel1Grad = g1;
    regel2Grad = g2;
    if (regel1) *regel1 = g1;
    if (regel2) *regel2 = g2;
    return g2;
}

int RGBMoireFilter001::PixelKorrektur() {
    // The degrees of the last classification into the two mark planes.
    const std::ptrdiff_t x = letztePosition, row = outColumns;
    // The centre gets four times the degree and each diagonal neighbour the plain degree, so marks
    // of adjacent hits build up. In this filter out1 and out3 carry marks, rule 2 and rule 1,
    // instead of colours.
    auto verteile = [&](CI2Matrix* m, int grad) {
        m->data[x] = Wert16(m->data[x] + 4 * grad);
        for (std::ptrdiff_t d : {-row - 1, -row + 1, row - 1, row + 1}) m->data[x + d] = Wert16(m->data[x + d] + grad);
    };
    verteile(out3, regel1Grad);
    verteile(out1, regel2Grad);
    return 1;
}

int RGBMoireFilter001::GruenAufRotKorrektur() {
    PixelKlassifizierung(in2->data + inCell, nullptr, nullptr);
    // Classification reads the input and marking writes the output, which differ in stride and
    // origin, so the output position has to be set separately before PixelKorrektur.
    letztePosition = outCell;
    return PixelKorrektur();
}

int RGBMoireFilter001::GruenAufBlauKorrektur() {
    PixelKlassifizierung(in2->data + inCell + inColumns + 1, nullptr, nullptr);
    letztePosition = outCell + outColumns + 1;
    return PixelKorrektur();
}

// Works on the cell the walk currently stands on: all four green values are copied, while out1 and
// out3 are zeroed at the two green places and keep their values at red and blue.
int RGBMoireFilter001::FarbOutIniAufBayermaske() {
    for (std::ptrdiff_t d : {std::ptrdiff_t{0}, std::ptrdiff_t{1}})
        for (std::ptrdiff_t e : {std::ptrdiff_t{0}, std::ptrdiff_t{1}})
            out2->data[outCell + d * outColumns + e] = in2->data[inCell + d * inColumns + e];
    for (std::ptrdiff_t g : {std::ptrdiff_t{1}, static_cast<std::ptrdiff_t>(outColumns)}) {
        out1->data[outCell + g] = 0;
        out3->data[outCell + g] = 0;
    }
    return 1;
}

int RGBMoireFilter001::Korrektur(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                                 CI2Matrix* o2, CI2Matrix* o3) {
    region = r;
    in1 = i1, in2 = i2, in3 = i3, out1 = o1, out2 = o2, out3 = o3;
    const int rc = ParameterInitUndCheck();
    if (rc != 0) {
        ParameterExit();
        return rc;
    }
    CopyMatrix(in2, out2);
    const size_t n = static_cast<size_t>(outRows) * static_cast<size_t>(outColumns);
    // PixelKorrektur adds to what is already there, so both mark planes must be zero before the
    // walk. The border that the walk leaves out stays 0 unless a neighbour marks it.
    std::fill(out1->data, out1->data + n, uint16_t{0});
    std::fill(out3->data, out3->data + n, uint16_t{0});
    passIndex = 0;
    Zellenlauf(
        [this] {
            GruenAufRotKorrektur();
            GruenAufBlauKorrektur();
        },
        false);
    ParameterExit();
    return 0;
}

int RGBMoireFilter001::SetParameter(int* ints, double*) {
    if (ints) std::copy(ints, ints + 4, parameter);
    return 1;
}

int RGBMoireFilter001::GetParameter(int* ints, double*) {
    if (ints) std::copy(parameter, parameter + 4, ints);
    return 1;
}

// ---------------------------------------------------------------------------
// 002: the three-pass filter

RGBMoireFilter002::RGBMoireFilter002(int m)
    : mapRowStart(0), mapCell(0), minimum(1), maxGrey(m), blendScale(128), greenTotal(4096), blendShift(7),
      greenShift(12), doneMark(kFertig), inStride(1), outStride(1) {
    // The weighting constants come in pairs: blendScale 128 is 1 << 7 and greenTotal 4096 is 1 <<
    // 12. A pair has to be changed together, or the weighted means no longer add up to one.
    passCount = 3;
    shrink[0] = shrink[1] = shrink[2] = 2;
}

RGBMoireFilter002::~RGBMoireFilter002() { klassenKarte.Clear(); }

// A copy never takes the class map: it exists only during a run of its
// owner.
RGBMoireFilter002::RGBMoireFilter002(const RGBMoireFilter002& o)
    : RGBMoireFilter001(o), klassenKarte(), mapRowStart(0), mapCell(0), minimum(o.minimum), maxGrey(o.maxGrey),
      blendScale(o.blendScale), greenTotal(o.greenTotal), blendShift(o.blendShift), greenShift(o.greenShift),
      doneMark(o.doneMark), inStride(o.inStride), outStride(o.outStride) {}

RGBMoireFilter002& RGBMoireFilter002::operator=(const RGBMoireFilter002& o) {
    if (this == &o) return *this;
    RGBMoireFilter001::operator=(o);
    klassenKarte.Clear();
    mapRowStart = mapCell = 0;
    minimum = o.minimum;
    maxGrey = o.maxGrey;
    blendScale = o.blendScale;
    greenTotal = o.greenTotal;
    blendShift = o.blendShift;
    greenShift = o.greenShift;
    doneMark = o.doneMark;
    inStride = o.inStride;
    outStride = o.outStride;
    return *this;
}

int RGBMoireFilter002::ParameterInitUndCheck() {
    const int rc = RGBMoireFilter001::ParameterInitUndCheck();
    if (rc != 0) return rc;
    inStride = inColumns;
    outStride = outColumns;
    klassenKarte.Clear();
    // The map has the size of the outputs and must start at 0, because classification adds to it.
    // If it cannot be created, Vorbereiten passes the error on after calling ParameterExit.
    if (klassenKarte.Create(outRows, outColumns) != 0) return RGBMOIRE_FEHLER_SPEICHER;
    std::fill(klassenKarte.data, klassenKarte.data + static_cast<size_t>(outRows) * static_cast<size_t>(outColumns),
              uint16_t{0});
    return 0;
}

int RGBMoireFilter002::ParameterExit() {
    klassenKarte.Clear();
    return 1;
}

int RGBMoireFilter002::InitPointerBereich() {
    RGBMoireFilter000::InitPointerBereich();
    // Map and output planes have the same size, so one index serves both. The correction steps
    // rely on this when they use x for Karte and for out1 to out3 alike.
    mapRowStart = mapCell = outRowStart;
    return 1;
}

int RGBMoireFilter002::UpdatePointerUndWerteZeilenanfang() {
    RGBMoireFilter000::UpdatePointerUndWerteZeilenanfang();
    mapCell = mapRowStart;
    return 1;
}

int RGBMoireFilter002::UpdatePointerBayerzelle() {
    RGBMoireFilter000::UpdatePointerBayerzelle();
    mapCell += 2;
    return 1;
}

int RGBMoireFilter002::UpdatePointerZeilenende() {
    RGBMoireFilter000::UpdatePointerZeilenende();
    mapRowStart += 2 * outStride;
    return 1;
}

std::ptrdiff_t RGBMoireFilter002::Position(int position, std::ptrdiff_t stride) const {
    switch (position) {
        case 0: return 0;               // red
        case 1: return stride + 1;      // blue
        case 2: return 1;               // green, top right
        default: return stride;         // green, bottom left
    }
}

// Classifies the input green at the chosen place of the cell, then calls k with its map index and
// a pointer to that input pixel. The order matters: k reads regel2Grad, which the classification
// has just set.
template <class K>
void RGBMoireFilter002::Klassifiziere(int position, K&& k) {
    const uint16_t* g = in2->data + inCell + Position(position, inStride);
    PixelKlassifizierung(g, nullptr, nullptr);
    k(mapCell + Position(position, outStride), g);
}

int RGBMoireFilter002::GruenAufRotKlassifizierung() {
    Klassifiziere(0, [this](std::ptrdiff_t x, const uint16_t* g) { PixelKorrektur0(x, g); });
    return 1;
}

int RGBMoireFilter002::GruenAufBlauKlassifizierung() {
    Klassifiziere(1, [this](std::ptrdiff_t x, const uint16_t* g) { PixelKorrektur0(x, g); });
    return 1;
}

int RGBMoireFilter002::GruenAufRotKorrektur1() { return PixelKorrektur1(mapCell); }

int RGBMoireFilter002::GruenAufBlauKorrektur1() { return PixelKorrektur1(mapCell + outStride + 1); }

int RGBMoireFilter002::PixelKorrektur0(std::ptrdiff_t x, const uint16_t* g) {
    const int b = regel2Grad;
    if (b > 0) {
        const std::ptrdiff_t row = outStride;
        // The four direct neighbours are green pixels, and each gets a different power of two. A
        // green pixel meets each of its four colour neighbours once, so its entry stays a sum
        // between 0 and 15. Diagonal neighbours are colour positions and collect the degree
        // itself.
        Karte(x - 1) = Wert16(Karte(x - 1) + 1);
        Karte(x + 1) = Wert16(Karte(x + 1) + 2);
        Karte(x - row) = Wert16(Karte(x - row) + 4);
        Karte(x + row) = Wert16(Karte(x + row) + 8);
        for (std::ptrdiff_t d : {-row - 1, -row + 1, row - 1, row + 1}) Karte(x + d) = Wert16(Karte(x + d) + b);
        for (CI2Matrix* m : {out1, out3})
            m->data[x] = Wert16((static_cast<int64_t>(b) * g[0] + static_cast<int64_t>(blendScale - b) * m->data[x]) >>
                                blendShift);
    }
    Karte(x) = Wert16(Karte(x) + 4 * b);
    return 1;
}

int RGBMoireFilter002::GruenGewichtet(std::ptrdiff_t x, const uint16_t* g) const {
    const std::ptrdiff_t row = outStride, in = inStride;
    const int64_t wL = Karte(x - 1), wR = Karte(x + 1), wU = Karte(x - row), wD = Karte(x + row);
    // Neighbours are weighted by their marks and the centre takes the rest of greenTotal. With a
    // left mark of 1024, no others, centre 200 and left pixel 100, the result is (3072 * 200 +
    // 1024 * 100) >> 12 = 175. Greens come from the input, so pixels already corrected do not
    // influence their neighbours.
    const int64_t v = (greenTotal - wL - wR - wU - wD) * g[0] + wL * g[-1] + wR * g[1] + wU * g[-in] + wD * g[in];
    return Wert16(v >> greenShift);
}

int RGBMoireFilter002::PixelKorrektur2(std::ptrdiff_t x, const uint16_t* g) {
    if (Karte(x) == 0) return 1;
    out2->data[x] = static_cast<uint16_t>(GruenGewichtet(x, g));
    // Clearing a green entry does not disturb the weights of other green pixels, since those are
    // read from colour positions.
    Karte(x) = 0;
    return 1;
}

int RGBMoireFilter002::PixelKorrektur1(std::ptrdiff_t x) {
    if (Karte(x) == 0) return 1;
    const std::ptrdiff_t row = outStride;
    // The diagonal neighbours, which are colour positions, are rebuilt before the four green ones
    // because the green ones interpolate between colour positions. The first direction passed to
    // each diagonal call is the one that runs through x.
    FarbKorrelation2(x - row - 1, row + 1, row - 1);
    FarbKorrelation2(x + row + 1, row + 1, row - 1);
    FarbKorrelation2(x - row + 1, row - 1, row + 1);
    FarbKorrelation2(x + row - 1, row - 1, row + 1);
    FarbKorrelation1(x - row, row);
    FarbKorrelation1(x + row, row);
    FarbKorrelation1(x - 1, 1);
    FarbKorrelation1(x + 1, 1);
    return 1;
}

int RGBMoireFilter002::FarbKorrelation1(std::ptrdiff_t y, std::ptrdiff_t d) {
    if (Karte(y) >= doneMark) return 1;
    for (CI2Matrix* m : {out1, out3})
        m->data[y] = static_cast<uint16_t>(FarbKorrelation3(out2->data + y, m->data + y, d));
    Karte(y) = static_cast<uint16_t>(doneMark);
    return 1;
}

int RGBMoireFilter002::FarbKorrelation2(std::ptrdiff_t y, std::ptrdiff_t d1, std::ptrdiff_t d2) {
    if (Karte(y) >= doneMark) return 1;
    for (CI2Matrix* m : {out1, out3}) {
        const int a = FarbKorrelation3(out2->data + y, m->data + y, d1);
        const int b = FarbKorrelation3(out2->data + y, m->data + y, d2);
        m->data[y] = static_cast<uint16_t>((a + b) >> 1);
    }
    Karte(y) = static_cast<uint16_t>(doneMark);
    return 1;
}

int RGBMoireFilter002::FarbKorrelation3(const uint16_t* green, const uint16_t* colour, std::ptrdiff_t d) {
    const float g0 = green[0], gm = green[-d], gp = green[d];
    const float cm = colour[-d], cp = colour[d];
    float e;
    if (green[-d] == green[d]) {
        // Estimates a colour from the colour-to-green ratio of two opposite neighbours, scaled to
        // the green at this place. Equal greens of 100 with colours 150 and 150 give 100 + 100 *
        // 120 / 200 = 160 for a green of 120. The test for 0 avoids a division by zero and falls
        // back to the plain mean.
        e = gm > 0 ? gm + (cm + cp - 2.0f * gm) * g0 / (2.0f * gm) : (cm + cp) / 2.0f;
    } else {
        float summe = 0.0f;
        int n = 0;
        // Unequal greens use the mean relative difference. Greens 100 and 200 with colours 150 and
        // 300 each contribute 0.5, so a green of 120 becomes 120 + 60 * 1 = 180. A neighbour whose
        // green is 0 is left out of the mean.
        if (gm > 0) summe += (cm - gm) / gm, ++n;
        if (gp > 0) summe += (cp - gp) / gp, ++n;
        e = n > 0 ? g0 + g0 / static_cast<float>(n) * summe : (cm + cp) / 2.0f;
    }
    // Keeps the upper limit from falling below the lower one when maxGrey is 0 or negative.
    const int hoechstens = std::max(minimum, std::min(maxGrey, 65535));
    return pixcore::TruncClamp<int>(e, minimum, hoechstens);
}

// Shared start of the full corrections. The outputs begin as copies of the region, and the later
// walks change the marked places in them while the inputs stay as the reference. On an error
// nothing has been copied.
int RGBMoireFilter002::Vorbereiten(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                                   CI2Matrix* o2, CI2Matrix* o3) {
    region = r;
    in1 = i1, in2 = i2, in3 = i3, out1 = o1, out2 = o2, out3 = o3;
    const int rc = ParameterInitUndCheck();
    if (rc != 0) {
        ParameterExit();
        return rc;
    }
    CopyMatrix(in2, out2);
    CopyMatrix(in1, out1);
    CopyMatrix(in3, out3);
    return 0;
}

void RGBMoireFilter002::Klassifikationslauf(bool zaehlen) {
    Zellenlauf(
        [this] {
            GruenAufRotKlassifizierung();
            GruenAufBlauKlassifizierung();
        },
        zaehlen);
}

void RGBMoireFilter002::Gruenlauf(bool zaehlen) {
    Zellenlauf(
        [this] {
            // Visits just the two green places of the cell, top right and bottom left.
            PixelKorrektur2(mapCell + 1, in2->data + inCell + 1);
            PixelKorrektur2(mapCell + outStride, in2->data + inCell + inStride);
        },
        zaehlen);
}

void RGBMoireFilter002::RotBlauLauf() {
    Zellenlauf(
        [this] {
            GruenAufRotKorrektur1();
            GruenAufBlauKorrektur1();
        },
        false);
}

int RGBMoireFilter002::Korrektur(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                                 CI2Matrix* o2, CI2Matrix* o3) {
    timeTable.Reset();
    Eintrag(0, "Start Antimoire");
    const int rc = Vorbereiten(r, i1, i2, i3, o1, o2, o3);
    if (rc != 0) return rc;
    Eintrag(1, "erstellen der Bildcopy");
    passIndex = 0;
    Klassifikationslauf(false);
    Eintrag(2, "Klassifikation");
    // Resets the choice of shrink and weight, not the area: the green walk continues inwards from
    // where classification ended. It must not start earlier, because a green pixel needs the marks
    // from all four of its neighbours.
    passIndex = 0;
    Gruenlauf(false);
    Eintrag(3, "Gruenkorrektur");
    RotBlauLauf();
    Eintrag(4, "Rot-Blau Korrektur");
    ParameterExit();
    return 0;
}

// ---------------------------------------------------------------------------
// 003: curvature at true extrema, limited repair

RGBMoireFilter003::RGBMoireFilter003(int m) : RGBMoireFilter002(m) { shrink[2] = 2; }

int RGBMoireFilter003::GruenKruemmung(const uint16_t* x, std::ptrdiff_t d) { return ExtremumKruemmung(x, d); }

int RGBMoireFilter003::PixelKorrektur1(std::ptrdiff_t x) {
    // Skips positions that are already finished, where 002 would still repair their surroundings.
    // The test matters for 005, whose FarbKorrelation2 marks colour positions as done.
    if (Karte(x) == 0 || Karte(x) >= doneMark) return 1;
    return RGBMoireFilter002::PixelKorrektur1(x);
}

int RGBMoireFilter003::FarbKorrelation2(std::ptrdiff_t y, std::ptrdiff_t d1, std::ptrdiff_t d2) {
    if (Karte(y) >= doneMark) return 1;
    for (CI2Matrix* m : {out1, out3}) {
        const int a = FarbKorrelation3(out2->data + y, m->data + y, d1);
        const int b = FarbKorrelation3(out2->data + y, m->data + y, d2);
        m->data[y] = static_cast<uint16_t>((a + b) >> 1);
    }
    // Unlike 002, no done mark is set here. The entry keeps its classification mark, so the
    // position can still start its own repair and can be rebuilt again from another marked
    // diagonal neighbour.
    return 1;
}

// ---------------------------------------------------------------------------
// 005: green corrected at the colour positions too

RGBMoireFilter005::RGBMoireFilter005(int m) : RGBMoireFilter003(m), colourGreenTotal(2048), colourGreenShift(11) {}

int RGBMoireFilter005::PixelKorrektur0(std::ptrdiff_t x, const uint16_t* g) {
    const int b = regel2Grad;
    if (b > 0) {
        const std::ptrdiff_t row = outStride;
        // All eight neighbours collect the degree, where 002 gives the direct ones direction
        // values. The entries at green pixels thus become weights, which GruenFarbpixel needs.
        for (std::ptrdiff_t d : {-row - 1, -row, -row + 1, std::ptrdiff_t{-1}, std::ptrdiff_t{1}, row - 1, row, row + 1})
            Karte(x + d) = Wert16(Karte(x + d) + b);
        for (CI2Matrix* m : {out1, out3})
            m->data[x] = Wert16((static_cast<int64_t>(b) * g[0] + static_cast<int64_t>(blendScale - b) * m->data[x]) >>
                                blendShift);
    }
    Karte(x) = Wert16(Karte(x) + 4 * b);
    return 1;
}

int RGBMoireFilter005::PixelKorrektur2(std::ptrdiff_t x, const uint16_t* g) {
    if (Karte(x) == 0) return 1;
    // The mark is kept, unlike in 002, because the walk over the colour positions reads it as a
    // weight.
    out2->data[x] = static_cast<uint16_t>(GruenGewichtet(x, g));
    return 1;
}

int RGBMoireFilter005::GruenFarbpixel(std::ptrdiff_t x) const {
    const std::ptrdiff_t row = outStride;
    const uint16_t* g = out2->data + x;
    const int64_t wL = Karte(x - 1), wR = Karte(x + 1), wU = Karte(x - row), wD = Karte(x + row);
    const int64_t d = g[0] != 0 ? g[0] : 1;
    // Reads the corrected greens of out2, so it has to follow the green walk. With all four
    // weights at 256, neighbours of 200 and a centre of 100, the result is (1024 * 200 + 1024 *
    // 100) >> 11 = 150.
    const int64_t v = wL * g[-1] + wR * g[1] + wU * g[-row] + wD * g[row] + d * (colourGreenTotal - wL - wR - wU - wD);
    return Wert16(v >> colourGreenShift);
}

int RGBMoireFilter005::PixelKorrektur4(std::ptrdiff_t x) {
    if (Karte(x) == 0) return 1;
    // The old green must be taken before out2 is overwritten, because both colours are scaled by
    // new over old: green going from 100 to 150 turns a colour of 80 into 120. An old green of 0
    // counts as 1 to avoid a division by zero.
    const int64_t d = out2->data[x] != 0 ? out2->data[x] : 1;
    const int64_t neu = GruenFarbpixel(x);
    out2->data[x] = static_cast<uint16_t>(neu);
    // Held at the maximum grey value, as 006 holds its rescaled colours.
    const int64_t m = std::min(maxGrey, 65535);
    for (CI2Matrix* c : {out1, out3}) c->data[x] = Wert16(std::min<int64_t>(neu * c->data[x] / d, m));
    return 1;
}

int RGBMoireFilter005::FarbKorrelation1(std::ptrdiff_t y, std::ptrdiff_t d) {
    if (Karte(y) >= doneMark) return 1;
    for (CI2Matrix* m : {out1, out3})
        m->data[y] = static_cast<uint16_t>(FarbKorrelation3(out2->data + y, m->data + y, d));
    // Adds the done mark instead of replacing the entry, so the weight below it survives.
    Karte(y) = Wert16(Karte(y) + doneMark);
    return 1;
}

int RGBMoireFilter005::FarbKorrelation2(std::ptrdiff_t y, std::ptrdiff_t d1, std::ptrdiff_t d2) {
    // The called version returns the same value whether it worked or skipped, so the test is
    // needed here as well. Without it a finished position would have the mark added a second time.
    if (Karte(y) >= doneMark) return 1;
    RGBMoireFilter003::FarbKorrelation2(y, d1, d2);
    Karte(y) = Wert16(Karte(y) + doneMark);
    return 1;
}

// Visits the red and blue places. Each one reads greens from its four direct neighbours, which
// this walk does not change, so the order of the cells has no effect on the result.
void RGBMoireFilter005::Farbpixellauf() {
    Zellenlauf(
        [this] {
            PixelKorrektur4(mapCell);
            PixelKorrektur4(mapCell + outStride + 1);
        },
        false);
}

int RGBMoireFilter005::Korrektur(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                                 CI2Matrix* o2, CI2Matrix* o3) {
    timeTable.Reset();
    Eintrag(0, "Start Antimoire");
    const int rc = Vorbereiten(r, i1, i2, i3, o1, o2, o3);
    if (rc != 0) return rc;
    Eintrag(1, "erstellen der Bildcopy");
    passIndex = 0;
    Klassifikationslauf(false);
    Eintrag(2, "Klassifikation");
    passIndex = 0;
    Gruenlauf(false);
    Eintrag(3, "Gruenkorrektur Gruenpixel");
    // This walk needs corrected greens and untouched marks, so it sits between the green and the
    // red-blue walk. With four walks of shrink 2 the last one starts eight pixels inside the area.
    Farbpixellauf();
    Eintrag(4, "Gruenkorrektur Farbpixel");
    RotBlauLauf();
    Eintrag(5, "Rot-Blau Korrektur");
    ParameterExit();
    return 0;
}

// ---------------------------------------------------------------------------
// 006: rescaling that keeps the colour's shares

RGBMoireFilter006::RGBMoireFilter006(int m) : RGBMoireFilter002(m), colourGreenTotal(2048), colourGreenShift(11) {}

int RGBMoireFilter006::GruenKruemmung(const uint16_t* x, std::ptrdiff_t d) { return ExtremumKruemmung(x, d); }

int RGBMoireFilter006::GruenAufRotKlassifizierung() {
    Klassifiziere(0, [this](std::ptrdiff_t x, const uint16_t* g) { PixelKlassifizierung0(x, g); });
    return 1;
}

int RGBMoireFilter006::GruenAufBlauKlassifizierung() {
    Klassifiziere(1, [this](std::ptrdiff_t x, const uint16_t* g) { PixelKlassifizierung0(x, g); });
    return 1;
}

// Sets marks only. The colours are not blended here as in 002, so out1 and out3 still hold the
// copied input when the correction steps rescale them.
int RGBMoireFilter006::PixelKlassifizierung0(std::ptrdiff_t x, const uint16_t*) {
    const int b = regel2Grad;
    if (b > 0) {
        const std::ptrdiff_t row = outStride;
        for (std::ptrdiff_t d : {-row - 1, -row, -row + 1, std::ptrdiff_t{-1}, std::ptrdiff_t{1}, row - 1, row, row + 1})
            Karte(x + d) = Wert16(Karte(x + d) + b);
    }
    Karte(x) = Wert16(Karte(x) + 4 * b);
    return 1;
}

int RGBMoireFilter006::PixelKorrektur2(std::ptrdiff_t x, const uint16_t* g) {
    if (Karte(x) == 0) return 1;
    const int64_t neu = GruenGewichtet(x, g);
    out2->data[x] = static_cast<uint16_t>(neu);
    const int64_t R = out1->data[x], B = out3->data[x], G = g[0];
    // Each value is raised by 8, which makes S at least 24 and the divisions defined even for
    // black. For R 192, G 92 and B 92, S is 400 and the shares are 8192, 4096 and 4096. A new
    // green of 142 gives T = 150 * 16384 / 4096 = 600, and from it red 300 and blue 150.
    const int64_t S = R + G + B + 24;
    const int64_t rR = (R + 8) * 16384 / S;
    const int64_t rG = std::max<int64_t>(1, (G + 8) * 16384 / S);
    const int64_t rB = (B + 8) * 16384 / S;
    const int64_t T = (neu + 8) * 16384 / rG;
    const int64_t m = std::min(maxGrey, 65535);
    out1->data[x] = Wert16(std::min(m, rR * T / 16384));
    out3->data[x] = Wert16(std::min(m, rB * T / 16384));
    return 1;
}

int RGBMoireFilter006::PixelKorrektur4(std::ptrdiff_t x) {
    if (Karte(x) == 0) return 1;
    const std::ptrdiff_t row = outStride;
    const uint16_t* g = out2->data + x;
    const int64_t G = g[0];
    const int64_t wL = Karte(x - 1), wR = Karte(x + 1), wU = Karte(x - row), wD = Karte(x + row);
    const int64_t d = G != 0 ? G : 1;
    const int64_t neu =
        Wert16((wL * g[-1] + wR * g[1] + wU * g[-row] + wD * g[row] + d * (colourGreenTotal - wL - wR - wU - wD)) >>
               colourGreenShift);
    out2->data[x] = static_cast<uint16_t>(neu);
    const int64_t R = out1->data[x], B = out3->data[x];
    const int64_t S = R + G + B;
    // With all three values at 0 there are no shares to keep. The new green is already stored by
    // then, and the colours stay 0.
    if (S == 0) return 1;
    const int64_t rR = R * 16384 / S, rB = B * 16384 / S;
    const int64_t rG = std::max<int64_t>(1, G * 16384 / S);
    // T is the sum that the three values must have for the new green to keep its share. R 200, G
    // 100 and B 100 with a new green of 150 give 600, so red becomes 300 and blue 150. rG is held
    // at 1 or more because it is the divisor.
    const int64_t T = neu * 16384 / rG;
    const int64_t m = std::min(maxGrey, 65535);
    out1->data[x] = Wert16(std::min(m, rR * T / 16384));
    out3->data[x] = Wert16(std::min(m, rB * T / 16384));
    return 1;
}

void RGBMoireFilter006::Eintrag4(int id, const char* label) {
    char text[CTimeTable::kTextLength];
    // Text that does not fit the buffer is cut off. The first entry of a run is written before
    // Vorbereiten, so its numbers are those left in the object from before.
    std::snprintf(text, sizeof text, "%s : %d %d %d %d", label, areaRows, areaColumns, pixelRest, count);
    Eintrag(id, text);
}

void RGBMoireFilter006::Farbpixellauf() {
    Zellenlauf(
        [this] {
            PixelKorrektur4(mapCell);
            PixelKorrektur4(mapCell + outStride + 1);
        },
        true);
}

int RGBMoireFilter006::Korrektur(CBereich_Offset* r, CI2Matrix* i1, CI2Matrix* i2, CI2Matrix* i3, CI2Matrix* o1,
                                 CI2Matrix* o2, CI2Matrix* o3) {
    timeTable.Reset();
    Eintrag4(0, "Start Antimoire");
    const int rc = Vorbereiten(r, i1, i2, i3, o1, o2, o3);
    if (rc != 0) return rc;
    Eintrag4(1, "erstellen der Bildcopy");
    // Set once for all three walks, so they use weights 0, 1 and 2 in turn, the same sequence that
    // GetMaxSendCount assumes. These walks count, so a callback can end the run with an exception.
    passIndex = 0;
    Klassifikationslauf(true);
    Eintrag4(2, "Klassifikation");
    Gruenlauf(true);
    Eintrag4(3, "Gruenkorrektur");
    Farbpixellauf();
    Eintrag4(4, "Gruenkorrektur");
    ParameterExit();
    return 0;
}

// ---------------------------------------------------------------------------
// 007: curvature relative to brightness

RGBMoireFilter007::RGBMoireFilter007(int m) : RGBMoireFilter006(m) {}

int RGBMoireFilter007::GruenKruemmung(const uint16_t* x, std::ptrdiff_t d) {
    const int a = x[-d], b = x[d], g = x[0];
    const int lo = std::min(a, b), hi = std::max(a, b);
    // Curvature in thousandths of the centre value: neighbours 110 and 120 around 100 give (110 -
    // 100) * 1000 / 100 = 100. A dark centre could give very large values, hence the cap of 1000,
    // which a centre of 0 takes directly.
    if (g < lo) return g == 0 ? 1000 : std::min(1000, (lo - g) * 1000 / g);
    // The centre is larger than both neighbours here and so cannot be 0.
    if (g > hi) return std::max(-1000, (hi - g) * 1000 / g);
    return 0;
}

int RGBMoireFilter007::SetParameter(int* ints, double*) {
    // This filter's four values sit at positions 4 to 7, so the array must hold at least eight
    // ints. The first four are ignored here, and GetParameter leaves them unwritten.
    if (ints) std::copy(ints + 4, ints + 8, parameter);
    return 1;
}

int RGBMoireFilter007::GetParameter(int* ints, double*) {
    if (ints) std::copy(parameter, parameter + 4, ints + 4);
    return 1;
}
