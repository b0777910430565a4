#pragma once
// Histograms of a rectangle of a 16-bit plane (one plane or the three Bayer
// sites), their mean and spread, the narrowest range holding a share of the
// counts, and sums of histograms. The colour-chart searches measure their
// patches with these.
//
// Bins: B = (maximum - minimum) / binWidth + 2. Bin 0 takes samples below
// minimum, bin B samples above maximum, bin (v - minimum) / binWidth + 1 the
// rest; the arrays need n > B entries.
#include <cstdint>

class CI2Matrix;

// Rows rowBegin..rowEnd-1, columns columnBegin..columnEnd-1. Returns B, or 0
// (nothing touched) for an empty matrix, a bin width below 1 or n <= B.
int Bild2ByteHistogramm2(CI2Matrix* m, int rowBegin, int rowEnd, int columnBegin,
                         int columnEnd, int n, int* binStart, int* histogram, int minimum,
                         int maximum, int binWidth);

// Red, green and blue sites of the rectangle, its start moved onto the red
// phase. Returns B, or 0 (nothing touched) for a rectangle the matrix cannot
// hold (its end must lie inside: the last row and column are never counted).
int Bild2ByteBayerHistogramm2(CI2Matrix* m, int rowBegin, int rowEnd, int columnBegin,
                              int columnEnd, int n, int* binStart, int* histRed,
                              int* histGreen, int* histBlue, int minimum, int maximum,
                              int binWidth, int redPhase);

// Count-weighted mean and standard deviation of n bins; both 0 for an empty
// histogram. Returns 1.
int HistogrammAuswertung2(int n, const int* binValues, const int* counts, double& mean,
                          double& sigma);

// Narrowest bin range [first, last] holding `fraction` of the counts, the
// outermost occupied bins left out. Returns 1.
int HistogrammBereich2(int n, int* counts, double fraction, int& first, int& last);

int HistogrammAdd2(int n, const int* a, const int* b, const int* c, int* sum);
int HistogrammAdd2(int n, const int* a, const int* b, const int* c, const int* d, int* sum);
