#pragma once
// Colour from the camera's binned read-out. Binning n sensor rows (n odd)
// mixes the two Bayer row kinds, so binned rows alternate between red-rich
// and blue-rich rows. The reconstructions recover a Bayer mosaic by exact
// unmixing of each column of a row pair, or three colour planes by a
// least-squares fit of red, green and blue to the four mixed samples of a
// 2 x 2 cell; the table variants step around defective sensor columns.
#include <cstdint>
#include <vector>

class CI2Matrix;
class SpaltenDefektVektor;

class BMBinning {
public:
    enum { kTabelle = 2222, kMaxZellen = kTabelle - 1 };

    BMBinning();
    virtual ~BMBinning();
    BMBinning(const BMBinning&) = default;
    BMBinning& operator=(const BMBinning&) = default;

    // out(i, j) = in(i sy, j sx), packed row after row with columns / sx
    // samples. 1 (nothing written) for sx <= 1 with sy < 2, a step below 1,
    // missing matrices or an output too small; else 0.
    virtual int Thinning(CI2Matrix* in, CI2Matrix* out, int sx, int sy);
    // Mean of n consecutive rows. 1 (nothing written) for n < 2, n even,
    // missing matrices or an output larger than in / n; else 0.
    virtual int CreateBinning(CI2Matrix* in, CI2Matrix* out, int n);
    // All reconstructions write nothing for a phase outside 0 to 3, missing
    // matrices, an input that does not cover the output, or (table
    // variants) more cells per row than the table holds.
    virtual void Reconstruction(CI2Matrix* in, CI2Matrix* out, int phase);
    virtual void ReconstructionCI1(CI2Matrix* in, CI2Matrix* blue, CI2Matrix* green, CI2Matrix* red, int phase);
    virtual void ReconstructionCI2(CI2Matrix* in, CI2Matrix* blue, CI2Matrix* green, CI2Matrix* red, int phase);
    virtual void ReconstructionCI3(CI2Matrix* in, CI2Matrix* blue, CI2Matrix* green, CI2Matrix* red, int phase);
    virtual void ReconstructionCI4(CI2Matrix* in, CI2Matrix* blue, CI2Matrix* green, CI2Matrix* red, int phase);
    virtual void ReconstructionCI5(CI2Matrix* in, CI2Matrix* out, int phase);
    virtual void ReconstructionCI6(CI2Matrix* in, CI2Matrix* out, int phase);
    virtual void ReconstructionCI7(CI2Matrix* in, CI2Matrix* blue, CI2Matrix* green, CI2Matrix* red, int phase);

    // A factor below 1 is refused (returns 1) and the old one kept.
    int SetFactor(int n);
    int GetFactor() const { return factor; }
    int SetMode(int m);
    int GetMode() const { return mode; }
    // Column defects of the vector (null clears the list); rebuilds the table.
    int SetRowDefect(SpaltenDefektVektor* columns);
    int CalculateIncrement(int step);

    // Exact unmixing of a red-rich sample x and the blue-rich sample y of
    // the same column: the red-rich row's value (swap for the other).
    int Entmischung(int x, int y) const;
    // Least-squares fit of one cell; r, g, b limited to [0, maximum].
    void Anpassung(int srr, int srb, int sbr, int sbb, int& r, int& g, int& b) const;

    const std::vector<int16_t>& Inkremente() const { return inkremente; }

    int modell;
    int maxWert;
    int factor;
    int mode;
    std::vector<int16_t> inkremente;  // empty until built
    std::vector<int32_t> defektSpalten;

private:
    struct Zelle {
        int srr, srb, sbr, sbb;
    };
    // The four samples of the cell at input (row, column), by role.
    Zelle Lies(const CI2Matrix* in, int row, int column, int phase) const;
    bool Rotreich(int row, int phase) const { return (row & 1) == ((phase >> 1) & 1); }
    bool Rotspalte(int column, int phase) const { return (column & 1) == (phase & 1); }
    // Input column of each of n cells with the given natural step: from
    // the table when asked for and defects are known, else the natural grid.
    bool Spalten(int n, int step, bool tabelle, std::vector<int>& out);
    void Baue(int newMode);  // switches the mode, rebuilding on a change
    void Neuaufbau();
    void DreiFarben(CI2Matrix* in, CI2Matrix* blue, CI2Matrix* green, CI2Matrix* red, int phase, int variant);
    void Bayer(CI2Matrix* in, CI2Matrix* out, int phase, bool tabelle);
};
