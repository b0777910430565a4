#pragma once
// Uneven lighting of the 240- and 140-patch colour charts: from the
// reference and measured values of the anchor patches alone, smooth fields
// are filled over the patch grid, and their ratio, normalised to the chart's
// centre, corrects every patch or is handed out as 16-bit shading matrices.
//
// Grids: 240 chart 12 x 20, 140 chart 10 x 14; patch p lies in row
// p mod rows, column p div rows. Results: 1, or -1 for a wrong size with
// nothing written.
class CI2Matrix;
class DMatrix;
class DVektor;
class FarbTripelVektor;

int CC240VektorZuNormmatrix(FarbTripelVektor* v, int c, DMatrix* M);
int CCVektorZuNormmatrix(FarbTripelVektor* v, int c, DMatrix* M);
int CC240NormmatrixZuNormVektor(DMatrix* M, DVektor* d);
int CCNormmatrixZuNormVektor(DMatrix* M, DVektor* d);
// out := M's cells times scale / M[r][k], truncated and limited to
// 0..65535; -1 also for a reference cell outside M or of 0.
int CCNormmatrixZuBildMatrix(int scale, int r, int k, DMatrix* M, CI2Matrix* out);
// Every cell but the anchors recomputed from the anchors.
int CC240NormMatrixBelegung0(DMatrix* M);
int CC140NormMatrixBelegung0(DMatrix* M);
// The interior from the outer ring (a planar ring is reproduced); 1.
int CCNormQuadrantInterpolation(DMatrix* Q);
int CC240NormQuadrantInterpolation(DMatrix* Q);
// M := x P / M, x the ratio of the centre sums (240: the four centre cells;
// 140: the white patch). A cell whose measured value is 0, or a reference
// centre of 0, gets the factor 1.
int CC240NormMatrixXyzRgb0(DMatrix* P, DMatrix* M);
int CC140NormMatrixXyzRgb0(DMatrix* P, DMatrix* M);
// M := (b / a) P / M; -1 for a = 0.
int CC240NormMatrixXyzRgb1(DMatrix* P, DMatrix* M, double a, double b);
// meas's channels multiplied in place by their correction factors; -1 (meas
// unchanged) unless ref and meas hold at least 240 (exactly 140) patches.
int CC240Kalibrierung2(FarbTripelVektor* ref, FarbTripelVektor* meas);
int CC140Kalibrierung2(FarbTripelVektor* ref, FarbTripelVektor* meas);
// The factors as 10000 at the reference cell (240: (6, 10); 140: (4, 4));
// -1 with nothing written for a wrong patch count or output size.
int CC240ShadingMatrix(FarbTripelVektor* ref, FarbTripelVektor* meas, CI2Matrix* out0, CI2Matrix* out1,
                       CI2Matrix* out2);
int CC140ShadingMatrix(FarbTripelVektor* ref, FarbTripelVektor* meas, CI2Matrix* out0, CI2Matrix* out1,
                       CI2Matrix* out2);
