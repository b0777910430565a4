#pragma once
// Basic image functions every module of the library leans on: copies and
// conversions, differences and temporal means, point operations, region
// copies and border fills, Bayer lattices, subsampling and plane statistics.
//
// Results: 0 for success; -1 when planes differ in size (columns compared
// first); further negative codes for bad arguments in argument order. On any
// error nothing is written. Nothing here keeps state or throws; every
// function is reentrant.
#include "pixcore/Matrizen.h"

class IVektor;

// ---- Copies, conversion and arithmetic ----
int SchnelleBildCopy(const CI2Matrix* in, CI2Matrix* out);
int SchnelleBildCopy(const CI1Matrix* in, CI1Matrix* out);
int Convert(const CI1Matrix* in, CI2Matrix* out);
int Convert(const CI2Matrix* in, CI1Matrix* out);  // values above 255 become 255
// Transposition: out(r, c) = in(c, r).
int BildSpiegelung(const CI2Matrix* in, CI2Matrix* out);
int BildDifferenzBetrag(const CI2Matrix* a, const CI2Matrix* b, CI2Matrix* out);
// acc = (wNew x in + wOld x acc) / (wNew + wOld); 1 wNew <= 0, 2 wOld <= 0,
// 3 size mismatch.
int BildTiefpass(int wNew, int wOld, const CI2Matrix* in, CI2Matrix* acc);
// -1 and mean = -1 for an empty plane.
int BildMittelwert(const CI2Matrix* in, double& mean);

// ---- Point operations, in place ----
// A negative replacement value leaves those pixels unchanged.
int Digitalisierung(int threshold, int below, int above, CI2Matrix* m);
int Segmentierung0(int low, int high, int vLow, int vMid, int vHigh, CI2Matrix* m);
// Square-root coding of values 0 .. count into `bits` bits, its decoder and
// both in turn. Pixel values above count are coded as count. -1 when count
// < 1, -2 when bits lies outside 1 .. 16 (the coded value must fit a sample).
int WurzelTransformation(CI2Matrix* m, int count, int bits);
int QuadratTransformation(CI2Matrix* m, int count, int bits);
int WurzelQuadratTransformation(CI2Matrix* m, int count, int bits);

// ---- Regions and borders ----
// Copies the out-sized block of in whose top left is the region's first row
// and column; -1 when that block does not lie inside in.
int BVA_CopyMatrix(const CBereich* region, const CI2Matrix* in, CI2Matrix* out);
// Copies the region's rectangle of in to `at` in out; -1 on a bad rectangle
// (negative corner, empty region, region beyond in, target beyond out).
int BVA_CopyMatrix(const CBereich* region, const CI2Matrix* in, const CPunkt* at, CI2Matrix* out);
// Only pixels above the threshold are copied.
int BVA_CopyMatrix2(const CBereich* region, const CI2Matrix* in, const CPunkt* at, CI2Matrix* out,
                    int threshold);
// A pixel's three values go together where each plane reaches its threshold;
// a negative t2 or t3 is replaced by t1.
int BVA_CopyMatrix2(const CBereich* region, const C3I2Matrizen* in, const CPunkt* at, C3I2Matrizen* out,
                    int t1, int t2, int t3);
// out = (in XOR out) AND 0x3FFF over the target rectangle.
int BVA_XORMatrix(const CBereich* region, const CI2Matrix* in, const CPunkt* at, CI2Matrix* out, int unused);
// Mirrors the region outward over the rest of the plane (the edge row and
// column repeat); -1 unless the region reaches from the first into the second
// half of the plane in both directions.
int BVA_RandSpiegelung(const CBereich* region, CI2Matrix* m);
// Every byte outside the region, in all three planes, becomes the fill's low
// byte (a negative fill counts as 0); -1 when p2 or p3 differ in size from p1.
int SetMatrixRand(const CBereich* region, int fill, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3);

// ---- Bayer lattices, subsampling, statistics ----
// phase 0..3 names the lattice's first pixel: (phase / 2, phase mod 2).
// -1 when the plane is smaller than half the mosaic, -2 for another phase.
int ExtractFarbeAusBayermatrix(int phase, const CI2Matrix* bayer, CI2Matrix* plane);
int CopyFarbeInBayermatrix(int phase, const CI2Matrix* plane, CI2Matrix* bayer);
// type: 1 = G R / B G, 2 = G B / R G, 3 = B G / G R, other = R G / G B.
// 1; -1 (nothing written) when a plane differs in size from the mosaic.
int CopyBayermatrixToRGB(int type, const CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
// out(i, j) = in(firstRow + i x step, firstColumn + j x step) where that lies
// inside in. -1 step < 2, -2 out empty.
int BildUnterAbtastung(int step, int firstRow, int firstColumn, const CI2Matrix* in, CI2Matrix* out);
// Marks each row in out: -1 dark, j + 1 a repeat of row j, 0 independent.
// Returns the number of rows marked 0.
int MatrixZeilenKorrelation(const CI2Matrix* in, double tolerance, IVektor* out);
// Mean absolute difference to the neighbours at distance d that lie inside
// the plane. -1 size mismatch, -2 d < 1, -3 d >= columns, -4 d >= rows.
// The relative forms saturate at 65535.
int ParallelerGradientenBetrag(int d, const CI2Matrix* in, CI2Matrix* out);
int ParallelerGradientenBetragRelativ(int d, const CI2Matrix* in, CI2Matrix* out);
int ParallelerGradientenBetragRelativ1(int d, const CI2Matrix* in, CI2Matrix* out);
