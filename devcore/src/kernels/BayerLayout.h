#pragma once
// Where the colours of a phase code lie in each 2x2 cell.
namespace devcore {

struct BayerLayout {
    int redRow;   // parity of the rows holding red
    int redCol;   // parity of the columns holding red

    explicit BayerLayout(int phaseCode)
        : redRow((phaseCode & 3) >= 2 ? 1 : 0), redCol(((phaseCode & 3) == 0 || (phaseCode & 3) == 3) ? 1 : 0) {}

    bool IsGreen(int row, int col) const { return ((row ^ col) & 1) != ((redRow ^ redCol) & 1); }
    // The first green column of a row (0 or 1).
    int FirstGreen(int row) const { return IsGreen(row, 0) ? 0 : 1; }
};

} // namespace devcore
