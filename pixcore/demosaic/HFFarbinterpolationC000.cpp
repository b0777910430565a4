/*
 * Resamples a Bayer region into three planes in fixed stages that share the geometry and the
 * matrix pointers held in the object. Lauf checks and stores the matrices, lets one
 * ParameterInitUndCheck variant fix the sizes, and then fills the rows that have input data. Green
 * is finished first, along the rows and then down the columns, because the colour rules add colour
 * differences to the finished green. Averaged rows and the mirrored bottom come last, as they copy
 * from completed rows. Since this state lives in the object, one object can carry out only one run
 * at a time.
 */
#include "demosaic/HFFarbinterpolationC000.h"

#include <cstring>

#include "demosaic/BMFarbinterpolation000.h"
#include "pixcore/Matrizen.h"

// Starts with a 14-bit grey range of 1 to 16383 and with both smoothings and the final mirroring
// switched on.
HFFarbinterpolationC000::HFFarbinterpolationC000()
    : region(nullptr), input(nullptr), red(nullptr), green(nullptr), blue(nullptr), redRow(nullptr),
      greenRow(nullptr), blueRow(nullptr), endRow(nullptr), inputRows(0), inputColumns(0), firstRow(0),
      firstColumn(0), rows(0), columns(0), planeRows(0), planeWidth(0), dataRowStep(0), outputRows(0),
      validWidth(0), inputRow(nullptr), inputEnd(nullptr), minGrauwert(1), maxGrauwert(0x3fff),
      zeilenGlaettung(1), spaltenGlaettung(1), schlussSchritt(1) {}

// The matrix pointers are borrowed from the caller of the last run, so nothing is released here.
HFFarbinterpolationC000::~HFFarbinterpolationC000() = default;

int HFFarbinterpolationC000::GetMaxRand() { return 0; }

// ---------------------------------------------------------------- geometry

void HFFarbinterpolationC000::Eingangsgeometrie() {
    inputRows = input->rows;
    inputColumns = input->columns;
    // Bit 0 of the phase is the column parity of red and bit 1 its row parity.
    const int phase = region->redPhase;
    // Finds the first red column at or after the region's start. With firstColumn 5 and phase 0
    // this gives 4, which lies before the region, so the next line moves it to 6. The rows are
    // handled the same way.
    int64_t c = region->firstColumn - region->firstColumn % 2 + (phase & 1);
    if (c < region->firstColumn) c += 2;
    int64_t r = region->firstRow - region->firstRow % 2 + ((phase >> 1) & 1);
    if (r < region->firstRow) r += 2;
    while (r < 0) r += 2;
    while (c < 0) c += 2;
    // The region's last row and column are inclusive. The size is cut to whole row pairs and whole
    // groups of ten, so 47 columns become 40. The 64-bit type keeps the differences of extreme
    // region values from overflowing.
    int64_t n = static_cast<int64_t>(region->lastRow) - region->firstRow + 1;
    n -= n % 2;
    int64_t m = static_cast<int64_t>(region->lastColumn) - region->firstColumn + 1;
    m -= m % 10;
    if (n < 0) n = 0;
    if (m < 0) m = 0;
    // Whatever would run past the matrix is cut in the same units, which keeps the red start and
    // the row pairing intact: with 64 input columns and a start at column 1, 63 remain and 60 are
    // used.
    if (r + n > inputRows) n = r >= inputRows ? 0 : (inputRows - r) / 2 * 2;
    if (c + m > inputColumns) m = c >= inputColumns ? 0 : (inputColumns - c) / 10 * 10;
    firstRow = static_cast<int>(r < inputRows ? r : inputRows);
    firstColumn = static_cast<int>(c < inputColumns ? c : inputColumns);
    rows = static_cast<int>(n);
    columns = static_cast<int>(m);
}

// Trims rows and columns further until the result fits the planes, so it needs the values
// Eingangsgeometrie has just set. Plane sizes are taken from red alone; Lauf has already made sure
// that green and blue match.
void HFFarbinterpolationC000::Ausgabegeometrie(Art art) {
    planeRows = red->rows;
    planeWidth = red->columns;
    dataRowStep = 2 * planeWidth;
    const bool zweiZeilen = art == k10_8_12 || art == k10_4_12;
    const int proGruppe = art == k10_8_12 ? 8 : art == k10_2_11 ? 2 : 4;
    // ZeilenInterpolation_10_8 reads two samples beyond its group, so the last group serves only
    // as a source for its neighbour. A single group therefore yields no output.
    if (art == k10_8_12) columns -= 10;
    // The output must fit the planes: drop whole groups and row pairs.
    for (;;) {
        // For example, 60 columns at four per group give 24; in a plane 20 wide one group is
        // dropped and validWidth becomes 20.
        const int gruppen = columns > 0 ? columns / 10 : 0;
        validWidth = gruppen * proGruppe;
        if (validWidth <= planeWidth || columns <= 0) break;
        columns -= 10;
    }
    for (;;) {
        // In the 1:2 runs nothing follows the last input row, hence 2 x rows - 1. Six rows would
        // need 11; with only 10 plane rows, one pair is dropped and four rows give 7.
        outputRows = zweiZeilen ? 2 * rows - 1 : rows;
        if (outputRows <= planeRows || rows <= 0) break;
        rows -= 2;
    }
}

// The input geometry has to come first in this and the three variants below, because the output
// step trims the rows and columns it leaves behind.
int HFFarbinterpolationC000::ParameterInitUndCheck() {
    Eingangsgeometrie();
    Ausgabegeometrie(k10_4_11);
    return 0;
}
int HFFarbinterpolationC000::ParameterInitUndCheck2() {
    Eingangsgeometrie();
    Ausgabegeometrie(k10_8_12);
    return 0;
}
int HFFarbinterpolationC000::ParameterInitUndCheck3() {
    Eingangsgeometrie();
    Ausgabegeometrie(k10_2_11);
    return 0;
}
int HFFarbinterpolationC000::ParameterInitUndCheck4() {
    Eingangsgeometrie();
    Ausgabegeometrie(k10_4_12);
    return 0;
}

// ---------------------------------------------------------------- rows

uint16_t* HFFarbinterpolationC000::Zeile(CI2Matrix* plane, int row) const {
    return plane->data + static_cast<int64_t>(row) * planeWidth;
}

// Fills the columns right of validWidth by reflection with the edge sample repeated: with
// validWidth 20 and planeWidth 23, columns 20, 21, 22 take 19, 18, 17. It stops when the source
// reaches column 0, so at most validWidth columns are added.
void HFFarbinterpolationC000::Spiegelspalten(uint16_t* row) const {
    if (!schlussSchritt) return;
    for (int i = 0; validWidth + i < planeWidth && validWidth - 1 - i >= 0; ++i)
        row[validWidth + i] = row[validWidth - 1 - i];
}

// The upper limit is applied last, so it wins should it ever be set below the lower one.
uint16_t HFFarbinterpolationC000::Begrenze(int v) const {
    if (v < minGrauwert) v = minGrauwert;
    if (v > maxGrauwert) v = maxGrauwert;
    return static_cast<uint16_t>(v);
}

// The averages place the second sample of each colour midway between its two sources, at columns 5
// and 6. Outputs are thus exactly five columns apart, also across group borders.
int HFFarbinterpolationC000::ZeilenInterpolation_10_2(uint16_t* in, uint16_t* even, uint16_t* odd) {
    const int gruppen = columns / 10;
    for (int g = 0; g < gruppen; ++g, in += 10) {
        *even++ = in[0];
        *even++ = static_cast<uint16_t>((in[4] + in[6]) >> 1);
        *odd++ = in[1];
        *odd++ = static_cast<uint16_t>((in[5] + in[7]) >> 1);
    }
    return 0;
}

// Even samples end up centred on columns 0, 3, 5, 8 and odd ones on 1, 3, 6, 8, near the ideal
// spacing of 2.5, without reading outside the group.
int HFFarbinterpolationC000::ZeilenInterpolation_10_4(uint16_t* in, uint16_t* even, uint16_t* odd) {
    const int gruppen = columns / 10;
    for (int g = 0; g < gruppen; ++g, in += 10) {
        *even++ = in[0];
        *even++ = static_cast<uint16_t>((in[2] + in[4]) >> 1);
        *even++ = static_cast<uint16_t>((in[4] + in[6]) >> 1);
        *even++ = in[8];
        *odd++ = in[1];
        *odd++ = in[3];
        *odd++ = static_cast<uint16_t>((in[5] + in[7]) >> 1);
        *odd++ = static_cast<uint16_t>((in[7] + in[9]) >> 1);
    }
    return 0;
}

// The nested averages weight the nearer sample 3 to 1: p0 = 100 and p2 = 200 give 150, then 175,
// which stands for column 1.5. This approximates a spacing of 1.25 columns with shifts alone, each
// rounding down.
int HFFarbinterpolationC000::ZeilenInterpolation_10_8(uint16_t* in, uint16_t* even, uint16_t* odd) {
    // Reads the first two samples of the group after the last one: the
    // geometry keeps that group out of the count.
    const int gruppen = columns / 10;
    for (int g = 0; g < gruppen; ++g, in += 10) {
        const uint32_t p0 = in[0], p1 = in[1], p2 = in[2], p3 = in[3], p4 = in[4], p5 = in[5];
        const uint32_t p6 = in[6], p7 = in[7], p8 = in[8], p9 = in[9], p10 = in[10], p11 = in[11];
        *even++ = static_cast<uint16_t>(p0);
        *even++ = static_cast<uint16_t>((p2 + ((p0 + p2) >> 1)) >> 1);
        *even++ = static_cast<uint16_t>((p2 + p4) >> 1);
        *even++ = static_cast<uint16_t>(p4);
        *even++ = static_cast<uint16_t>((p4 + p6) >> 1);
        *even++ = static_cast<uint16_t>((p6 + ((p6 + p8) >> 1)) >> 1);
        *even++ = static_cast<uint16_t>(p8);
        *even++ = static_cast<uint16_t>((p8 + p10) >> 1);
        *odd++ = static_cast<uint16_t>(p1);
        *odd++ = static_cast<uint16_t>((p1 + p3) >> 1);
        *odd++ = static_cast<uint16_t>(p3);
        *odd++ = static_cast<uint16_t>((p5 + ((p3 + p5) >> 1)) >> 1);
        *odd++ = static_cast<uint16_t>((p5 + p7) >> 1);
        *odd++ = static_cast<uint16_t>(p7);
        *odd++ = static_cast<uint16_t>((p7 + p9) >> 1);
        *odd++ = static_cast<uint16_t>((p9 + ((p9 + p11) >> 1)) >> 1);
    }
    return 0;
}

// Both 10:4 kinds share one row rule, as they differ only in where the rows are placed. Mirroring
// follows at once, so later stages that work across the whole plane width find values there.
int HFFarbinterpolationC000::Zeilen(Art art, uint16_t* in, uint16_t* even, uint16_t* odd) {
    if (art == k10_2_11)
        ZeilenInterpolation_10_2(in, even, odd);
    else if (art == k10_8_12)
        ZeilenInterpolation_10_8(in, even, odd);
    else
        ZeilenInterpolation_10_4(in, even, odd);
    Spiegelspalten(even);
    Spiegelspalten(odd);
    return 0;
}

// Works in place with weights 1, 2, 1, so the left neighbour's old value is carried in a variable;
// reading it back from the row would feed in the smoothed one. The samples 100, 200, 100 give 150
// in the middle. The first and last valid columns stay as they are.
int HFFarbinterpolationC000::Zeilenfilterung_Gauss3x1(uint16_t* row) {
    if (validWidth < 3) return 0;
    uint32_t links = row[0];
    for (int c = 1; c < validWidth - 1; ++c) {
        const uint32_t mitte = row[c];
        row[c] = static_cast<uint16_t>((links + 2 * mitte + row[c + 1]) >> 2);
        links = mitte;
    }
    return 0;
}

// Overwrites the middle row, so the caller must pass an unsmoothed copy as the row above. With
// mirroring on, the mirrored columns are smoothed too.
int HFFarbinterpolationC000::Spaltenfilterung_Gauss1x3(uint16_t* above, uint16_t* row, uint16_t* below) {
    const int n = schlussSchritt ? planeWidth : validWidth;
    for (int c = 0; c < n; ++c)
        row[c] = static_cast<uint16_t>((static_cast<uint32_t>(above[c]) + 2u * row[c] + below[c]) >> 2);
    return 0;
}

// ---------------------------------------------------------------- colour rules

int HFFarbinterpolationC000::MittenInterpolation(uint16_t* colour, uint16_t* green, int step) {
    // Rebuilds the row s below the pointers from the rows at 0 and 2s: its green plus the mean
    // colour difference of both. Colours 500 and 520 over greens 400 and 410 give 105, so a green
    // of 405 becomes 510.
    const int64_t s = static_cast<int64_t>(step) * planeWidth;
    for (int c = 0; c < planeWidth; ++c) {
        const int sum = colour[c] - green[c] - green[c + 2 * s] + colour[c + 2 * s];
        colour[c + s] = Begrenze(green[c + s] + (sum >> 1));
    }
    return 0;
}

// At the top there is a data row only below, so its single colour difference is carried over
// unchanged; the bottom rule mirrors this.
int HFFarbinterpolationC000::RandObenInterpolation(uint16_t* colour, uint16_t* green) {
    for (int c = 0; c < planeWidth; ++c)
        colour[c] = Begrenze(green[c] + colour[c + planeWidth] - green[c + planeWidth]);
    return 0;
}

int HFFarbinterpolationC000::RandUntenInterpolation(uint16_t* colour, uint16_t* green) {
    for (int c = 0; c < planeWidth; ++c)
        colour[c + planeWidth] = Begrenze(green[c + planeWidth] + colour[c] - green[c]);
    return 0;
}

// The 1:2 form of the top rule: data rows lie two plane rows apart, so row 0 is rebuilt from row
// 2.
int HFFarbinterpolationC000::RandObenInterpolation2(uint16_t* colour, uint16_t* green) {
    for (int c = 0; c < planeWidth; ++c)
        colour[c] = Begrenze(green[c] + colour[c + dataRowStep] - green[c + dataRowStep]);
    return 0;
}

int HFFarbinterpolationC000::RandUntenInterpolation2(uint16_t* colour, uint16_t* green) {
    for (int c = 0; c < planeWidth; ++c)
        colour[c + dataRowStep] = Begrenze(green[c + dataRowStep] + colour[c] - green[c]);
    return 0;
}

// Here the pointers address the row being built itself, and the rows directly above and below must
// both be complete. A mean of two samples cannot leave their range, so no clamping is needed.
int HFFarbinterpolationC000::MittenInterpolation2(uint16_t* r, uint16_t* g, uint16_t* b) {
    uint16_t* planes[] = {g, b, r};
    for (uint16_t* p : planes)
        for (int c = 0; c < planeWidth; ++c)
            p[c] = static_cast<uint16_t>((static_cast<uint32_t>(p[c - planeWidth]) + p[c + planeWidth]) >> 1);
    return 0;
}

// ---------------------------------------------------------------- cursors

int HFFarbinterpolationC000::InitPointerBereich_ZeilenInterpolation() {
    // Input rows are taken as contiguous, with the matrix's column count as stride; the start is
    // the red sample found by the geometry.
    inputRow = input->data + static_cast<int64_t>(firstRow) * inputColumns + firstColumn;
    inputEnd = inputRow + static_cast<int64_t>(rows) * inputColumns;
    redRow = red->data;
    greenRow = green->data;
    blueRow = blue->data;
    return 0;
}

int HFFarbinterpolationC000::InitPointerBereich_MittenInterpolation(int rowsBeforeEnd) {
    redRow = red->data;
    greenRow = green->data;
    blueRow = blue->data;
    endRow = Zeile(red, outputRows - rowsBeforeEnd);
    return 0;
}

int HFFarbinterpolationC000::InitPointerBereich_MittenInterpolation2() {
    redRow = Zeile(red, 1);
    greenRow = Zeile(green, 1);
    blueRow = Zeile(blue, 1);
    endRow = Zeile(red, outputRows - 1);
    return 0;
}

// ---------------------------------------------------------------- runs

int HFFarbinterpolationC000::Lauf(Art art, CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* r, CI2Matrix* g,
                                  CI2Matrix* b) {
    if (!reg || !in || !r || !g || !b || !in->data || !r->data || !g->data || !b->data) return BM_FEHLER_GROESSE;
    // All three planes are addressed with one width and one row count, so differing sizes would
    // send row pointers to the wrong place.
    if (r->rows != g->rows || r->rows != b->rows || r->columns != g->columns || r->columns != b->columns)
        return BM_FEHLER_GROESSE;
    if (in->rows < 0 || in->columns < 0 || r->rows < 0 || r->columns < 0) return BM_FEHLER_GROESSE;
    region = reg;
    input = in;
    red = r;
    green = g;
    blue = b;
    switch (art) {
        case k10_4_11: ParameterInitUndCheck(); break;
        case k10_8_12: ParameterInitUndCheck2(); break;
        case k10_2_11: ParameterInitUndCheck3(); break;
        case k10_4_12: ParameterInitUndCheck4(); break;
    }
    // Leaves before the first write; the rules below need at least one data row of each colour.
    if (validWidth < 1 || rows < 2) return 0;

    const bool zweiZeilen = art == k10_8_12 || art == k10_4_12;
    const int s = zweiZeilen ? 2 : 1;  // output rows between two input rows
    const int glattBreite = schlussSchritt ? planeWidth : validWidth;

    InitPointerBereich_ZeilenInterpolation();
    for (int i = 0; i < rows; i += 2) {
        uint16_t* in0 = inputRow + static_cast<int64_t>(i) * inputColumns;
        uint16_t* in1 = in0 + inputColumns;
        const int o0 = s * i;
        const int o1 = o0 + s;
        // The block starts on a red sample, so even input rows hold red at even and green at odd
        // positions, and the following row holds green, then blue. Swapping the arguments would
        // exchange colours.
        Zeilen(art, in0, Zeile(red, o0), Zeile(green, o0));
        if (zeilenGlaettung) Zeilenfilterung_Gauss3x1(Zeile(green, o0));
        Zeilen(art, in1, Zeile(green, o1), Zeile(blue, o1));
        if (zeilenGlaettung) Zeilenfilterung_Gauss3x1(Zeile(green, o1));
    }

    // Column smoothing reads each row above as it was before its own
    // smoothing; that copy waits in a row that a later stage rebuilds.
    if (spaltenGlaettung) {
        InitPointerBereich_MittenInterpolation(2);
        const size_t bytes = static_cast<size_t>(glattBreite) * sizeof(uint16_t);
        uint16_t* vorher = Zeile(green, 0);
        // The first and last green rows lack a neighbour and stay unsmoothed. With 11 output rows
        // and s = 2, rows 2, 4, 6 and 8 are treated.
        for (int k = s; k + s < outputRows; k += s) {
            uint16_t* zeile = Zeile(green, k);
            // The parking row must not hold data yet: in 1:2 runs it is the empty green row below,
            // in 1:1 runs the red plane on odd rows or the blue plane on even ones.
            uint16_t* ablage = zweiZeilen ? Zeile(green, k + 1) : (k & 1) ? Zeile(red, k) : Zeile(blue, k);
            std::memcpy(ablage, zeile, bytes);
            Spaltenfilterung_Gauss1x3(vorher, zeile, Zeile(green, k + s));
            vorher = ablage;
        }
    }

    InitPointerBereich_MittenInterpolation(zweiZeilen ? 4 : 2);
    if (!zweiZeilen) {
        RandObenInterpolation(blueRow, greenRow);
        // Each pass fills one red and one blue row. With four output rows, blue 0 comes from the
        // top rule, red 1 and blue 2 from this loop, and red 3 from the bottom rule.
        for (int k = 0; k < outputRows - 2; k += 2) {
            MittenInterpolation(Zeile(red, k), Zeile(green, k), 1);
            MittenInterpolation(Zeile(blue, k + 1), Zeile(green, k + 1), 1);
        }
        RandUntenInterpolation(Zeile(red, outputRows - 2), Zeile(green, outputRows - 2));
    } else {
        RandObenInterpolation2(blueRow, greenRow);
        // The same scheme on the even plane rows: with seven output rows, red 2 and blue 4 are
        // built here, blue 0 and red 6 by the border rules.
        for (int k = 0; k < outputRows - 4; k += 4) {
            MittenInterpolation(Zeile(red, k), Zeile(green, k), 2);
            MittenInterpolation(Zeile(blue, k + 2), Zeile(green, k + 2), 2);
        }
        RandUntenInterpolation2(Zeile(red, outputRows - 3), Zeile(green, outputRows - 3));
        InitPointerBereich_MittenInterpolation2();
        // Runs only after every even row is complete in all planes, and also overwrites the green
        // rows used for parking.
        for (int k = 1; k < outputRows - 1; k += 2)
            MittenInterpolation2(Zeile(red, k), Zeile(green, k), Zeile(blue, k));
    }

    if (schlussSchritt) {
        const size_t bytes = static_cast<size_t>(planeWidth) * sizeof(uint16_t);
        // Reflects finished rows downwards with the last one repeated: with 7 output rows in a
        // plane of 9, row 7 copies row 6 and row 8 copies row 5.
        for (int j = 0; outputRows + j < planeRows && outputRows - 1 - j >= 0; ++j) {
            CI2Matrix* planes[] = {red, green, blue};
            for (CI2Matrix* p : planes) std::memcpy(Zeile(p, outputRows + j), Zeile(p, outputRows - 1 - j), bytes);
        }
    }
    return 0;
}

// The four entry points differ only in the run kind they hand to Lauf, which does all checking.
int HFFarbinterpolationC000::Interpolate_10_4__1_1(CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* r, CI2Matrix* g,
                                                   CI2Matrix* b) {
    return Lauf(k10_4_11, reg, in, r, g, b);
}
int HFFarbinterpolationC000::Interpolate_10_8__1_2(CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* r, CI2Matrix* g,
                                                   CI2Matrix* b) {
    return Lauf(k10_8_12, reg, in, r, g, b);
}
int HFFarbinterpolationC000::Interpolate_10_2__1_1(CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* r, CI2Matrix* g,
                                                   CI2Matrix* b) {
    return Lauf(k10_2_11, reg, in, r, g, b);
}
int HFFarbinterpolationC000::Interpolate_10_4__1_2(CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* r, CI2Matrix* g,
                                                   CI2Matrix* b) {
    return Lauf(k10_4_12, reg, in, r, g, b);
}

// ---------------------------------------------------------------- parameters

int HFFarbinterpolationC000::SetParameterA(int* ints, double*) {
    // Taken over without a range check and used as the upper clamp of the rebuilt colours only.
    // Begrenze narrows its result to 16 bits, so the value has to fit that range.
    if (ints) maxGrauwert = ints[0];
    return 0;
}
int HFFarbinterpolationC000::GetParameterA(int* ints, double*) {
    if (ints) ints[0] = maxGrauwert;
    return 0;
}
int HFFarbinterpolationC000::SetParameter(int* ints, double*) {
    // Besides the mirrored columns and rows, this switch sets how wide the column smoothing works.
    // A null pointer leaves it unchanged and still returns 0.
    if (ints) schlussSchritt = ints[0] != 0 ? 1 : 0;
    return 0;
}
int HFFarbinterpolationC000::GetParameter(int* ints, double*) {
    if (ints) ints[0] = schlussSchritt;
    return 0;
}
