#pragma once
// Patch colours of a photographed colour chart: every patch of a regular
// grid is visited, histograms of its central region are read, and the mean
// and standard deviation of each channel are appended to two triplet vectors
// (both emptied first). On a Bayer image a triplet holds (the colour at the
// phase position, the greens, the diagonal colour); on three planes the
// planes in argument order. A region the image cannot hold gives the
// triplets (0, 0, 0).
class CI2Matrix;
class FarbTripelVektor;

// An axis-parallel grid in whole pixels.
class ColorCheckerTafelsuche_Prm {
public:
    ColorCheckerTafelsuche_Prm() = default;
    ColorCheckerTafelsuche_Prm(const ColorCheckerTafelsuche_Prm&) = default;
    ColorCheckerTafelsuche_Prm& operator=(const ColorCheckerTafelsuche_Prm&) = default;
    virtual ~ColorCheckerTafelsuche_Prm();

    int ersteZeile = 0;         // first row of the first patch
    int endZeile = 0;           // end row of the first patch (excluded)
    int zweiteZeile = 0;        // first row of the second patch down
    int zeilen = 0;             // patch rows
    int ersteSpalte = 0;        // first column of the first patch
    int endSpalte = 0;          // end column of the first patch (excluded)
    int zweiteSpalte = 0;       // first column of the second patch across
    int spalten = 0;            // patch columns
    int bayerPhase = 0;         // bit 0 column parity, bit 1 row parity of the first colour
};

// A grid spanned by four patch centres in fractional pixels (x rows, y
// columns): P0 the first patch, P1 the last on the first edge, P2 the first
// and P3 the last on the opposite edge.
class ColorTableSearch_Prm {
public:
    ColorTableSearch_Prm() = default;
    ColorTableSearch_Prm(const ColorTableSearch_Prm&) = default;
    ColorTableSearch_Prm& operator=(const ColorTableSearch_Prm&) = default;
    virtual ~ColorTableSearch_Prm();

    double P[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    int nA = 0;  // patches along P0 to P1 (at least 2)
    int nB = 0;  // patches along P0 to P2 (at least 2)
    double hx = 0, hy = 0;  // half the evaluated region in rows and columns
    int bayerPhase = 0;
};

// Sorts the three row and the three column fields ascending; 1.
int ColorCheckerTafelsuchePrmOrdnung(ColorCheckerTafelsuche_Prm* p);
// Patches column by column, top to bottom; the central third of each; 1.
int ColorCheckerTafelsuche(ColorCheckerTafelsuche_Prm* p, CI2Matrix* bayer, FarbTripelVektor* means,
                           FarbTripelVektor* sigmas);
// For each of the nA steps along the first edge the nB patches across; 1, or
// -1 (both vectors emptied) for a count below 2.
int ColorTableSearch(ColorTableSearch_Prm* p, CI2Matrix* bayer, FarbTripelVektor* means, FarbTripelVektor* sigmas);
int ColorTableSearch(ColorTableSearch_Prm* p, CI2Matrix* plane1, CI2Matrix* plane2, CI2Matrix* plane3,
                     FarbTripelVektor* means, FarbTripelVektor* sigmas);
