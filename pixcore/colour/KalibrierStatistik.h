#pragma once
// Arithmetic of the colour calibration: weighted least-squares statistics and
// their solution into a coefficient matrix, Lab differences and Lab-error
// weights of a fitted model, the model's estimate of the white patch, and
// white balance of patch vectors.
//
// A coefficient matrix has 3 rows and one column per term; row c maps a
// patch's term vector to channel c. Where no patch index is passed the white
// is patch 113 (the white of the 240-patch chart), whatever the chart.
class CIE_LabVektor;
class CIE_XYZ;
class CIE_XYZVektor;
class DMatrix;
class DVektor;
class FarbTripelVektor;
class RGBErweiterungVektor;
class RGBrgbErweiterung000;
class Sensor_RGB;
class Sensor_RGBVektor;
class XYZGewichtVektor;

constexpr int kCCWeissIndex = 113;

// A channel of the fit has fewer patches of non-zero weight than terms, so
// its normal matrix is singular.
constexpr int kCCZuWenigPatches = -5;

// A[i][j] := sum_k W_k[c] t_k[i] t_k[j]; 1, -1 (A not square), -2 (A not n x n).
int CCStatistikMatrixMitG(RGBErweiterungVektor* t, XYZGewichtVektor* W, int c, DMatrix* A);
// v[i] := sum_k y_k[c] W_k[c] t_k[i]; 1, -1 (counts or v's length differ).
int CCStatistikVektorMitG(FarbTripelVektor* y, RGBErweiterungVektor* t, XYZGewichtVektor* W, int c, DVektor* v);
// Rows of M := a, b, d; 1, or -1 .. -4 (b, d, M's columns, M's rows do not fit).
int CCVektorZusammenfassung(DVektor* a, DVektor* b, DVektor* d, DMatrix* M);
// The same with b no longer than a and padded with zeros.
int CCVektorZusammenfassung1(DVektor* a, DVektor* b, DVektor* d, DMatrix* M);

// The three weighted fits into C (3 x n already); 1, or the negative code of
// the first kernel that refused, or kCCZuWenigPatches; C unchanged then.
int CCKoeffizientenMatrixMitG(FarbTripelVektor* y, RGBErweiterungVektor* t, XYZGewichtVektor* W, DMatrix* C);
// Chromaticity form: y holds (x, Y, y); x and y fitted on tChrom, Y on tRGB.
int CCKoeffizientenMatrixMitG(FarbTripelVektor* y, RGBErweiterungVektor* tRGB, RGBErweiterungVektor* tChrom,
                              XYZGewichtVektor* W, DMatrix* C);

// dLab := per patch Lab(y_k) - Lab(estimate_k) against white; 1.
int CCLabDifferenz(FarbTripelVektor* y, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* C, CIE_LabVektor* dLab);
int CCLabDifferenz(FarbTripelVektor* y, RGBErweiterungVektor* tRGB, RGBErweiterungVektor* tChrom, CIE_XYZ* white,
                   DMatrix* C, CIE_LabVektor* dLab);
int CCLabDifferenz(FarbTripelVektor* y, Sensor_RGBVektor* rgb, RGBrgbErweiterung000* e, CIE_XYZ* white, DMatrix* C,
                   CIE_LabVektor* dLab);

// Lab-error weights per patch: each channel's estimate alone; the whole
// error d three times; d² three times. 1.
int CCLabDifferenzXYZ(FarbTripelVektor* y, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* C, XYZGewichtVektor* W);
int CCLabDifferenzXYZ1(FarbTripelVektor* y, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* C, XYZGewichtVektor* W);
int CCLabDifferenzXYZ2(FarbTripelVektor* y, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* C, XYZGewichtVektor* W);

// Whites; 1.
int CCGetWeiss(int i, CIE_XYZVektor* v, CIE_XYZ* out);
int CCGetWeiss(int i, Sensor_RGBVektor* v, Sensor_RGB* out);
int CCGetWeiss(CIE_XYZVektor* v, CIE_XYZ* out);
int CCGetWeiss(Sensor_RGBVektor* v, Sensor_RGB* out);
int CCGetWeiss(int i, RGBErweiterungVektor* t, DMatrix* C, CIE_XYZ* out);
int CCGetWeiss(RGBErweiterungVektor* t, DMatrix* C, CIE_XYZ* out);
int CCGetWeiss(int i, RGBErweiterungVektor* tRGB, RGBErweiterungVektor* tChrom, DMatrix* C, CIE_XYZ* out);
int CCGetWeiss(RGBErweiterungVektor* tRGB, RGBErweiterungVektor* tChrom, DMatrix* C, CIE_XYZ* out);
int CCGetWeiss1(int i, Sensor_RGBVektor* rgb, RGBrgbErweiterung000* e, DMatrix* C, CIE_XYZ* out);
int CCGetWeiss1(Sensor_RGBVektor* rgb, RGBrgbErweiterung000* e, DMatrix* C, CIE_XYZ* out);

// Patch-vector operations; out (given empty) receives one triple per patch; 0.
int CCWeissAbgleich(CIE_XYZVektor* in, CIE_XYZ* w, CIE_XYZVektor* out);
// Each channel scaled so that the white's largest channel keeps its level
// (unchanged when a component of the white is not above 0).
int CCWeissAbgleich(Sensor_RGBVektor* in, Sensor_RGB* w, Sensor_RGBVektor* out);
int CCWeissAbgleich(Sensor_RGBVektor* in, int i, Sensor_RGBVektor* out);
// Patch i becomes (1, 1, 1).
int CCWeissAbgleichNorm(Sensor_RGBVektor* in, int i, Sensor_RGBVektor* out);
int CCBlindCopy(CIE_XYZVektor* in, Sensor_RGBVektor* out);
