#pragma once
// Two fits of the colour calibration beyond the channel-by-channel weighted
// least squares: the Lab-linearised joint fit of a model's coefficient matrix
// (the kernels ending in Krl), and the 3 x 3 fit between two triple vectors
// normalised by their channel sums with rows that sum to 1
// (SpektralMatrixKalibrierung), with the band sums of spectral curves.
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"

class RGBErweiterungVektor;

// out[k] := b[k] a[k] for k below a's length; 1 (-1 when b or out is shorter).
int CCWichtungsVektor_Krl(DVektor* a, DVektor* b, DVektor* out);
// m[i][j] := sum_k w[k] t_k[i] t_k[j]; 1, -1 (m not square), -2 (not n x n).
int CCStatistikTeilMatrixKrl(RGBErweiterungVektor* t, DVektor* w, DMatrix* m);
// Right-hand sides of the X, Y and Z rows; 1, -1 (counts or out's length
// differ).
int CCStatistikVektor_XKrl(CIE_XYZVektor* ref, RGBErweiterungVektor* t, DVektor* w1, DVektor* w2, DVektor* out);
int CCStatistikVektor_YKrl(CIE_XYZVektor* ref, RGBErweiterungVektor* t, DVektor* w1, DVektor* w2, DVektor* w3,
                           DVektor* out);
int CCStatistikVektor_ZKrl(CIE_XYZVektor* ref, RGBErweiterungVektor* t, DVektor* w1, DVektor* w2, DVektor* out);
// out := the 3n x 3n block matrix ((m1, m2, 0), (m2, m3, m4), (0, m4, m5));
// 1, -1 (m1 not square, or another block not n x n).
int CCMatrixZusammenbau_Krl(DMatrix* m1, DMatrix* m2, DMatrix* m3, DMatrix* m4, DMatrix* m5, DMatrix* out);
// out := a, b, c one after the other; 1 (-1 when b or c differ from a).
int CCVektorZusammenbau_Krl(DVektor* a, DVektor* b, DVektor* c, DVektor* out);
// m's rows := consecutive thirds of v; 1, -1 (v does not fill m), -2 (m has
// not 3 rows).
int CCVektorMatrixTransformation_Krl(DVektor* v, DMatrix* m);
// The coefficient matrix (3 x n already) minimising the Lab error linearised
// around each reference patch, against white; 1, or a kernel's negative
// code with out unchanged.
int CCKoeffizientenMatrix_Krl(CIE_XYZVektor* ref, RGBErweiterungVektor* t, CIE_XYZ* white, DMatrix* out);

// Band sums of a spectral curve: element 0 the scaled total, then the sums
// of 2 w + 1 samples centred on samples w .. N - w - 1; the number written
// (0, nothing written, for fewer than 2 w samples).
int BandSummen(FarbTripelVektor* src, FarbTripelVektor* dst, int halfWidth);

// Lives on the stack of the operation that uses it. The normalisations
// refuse (-1, nothing changed) a channel whose sum is 0.
class SpektralMatrixKalibrierung {
public:
    SpektralMatrixKalibrierung();
    SpektralMatrixKalibrierung(const SpektralMatrixKalibrierung&) = delete;
    SpektralMatrixKalibrierung& operator=(const SpektralMatrixKalibrierung&) = delete;
    virtual ~SpektralMatrixKalibrierung();

    int SummenNormierungRGB(FarbTripelVektor* rgb);
    int SummenNormierungXYZ(FarbTripelVektor* xyz);
    // m[i][j] := sum_k u_k[i] v_k[j] up to the longer count (the shorter
    // vector answers its element 0 beyond its end); 0.
    int KreuzproduktSumme(FarbTripelVektor* u, FarbTripelVektor* v, DMatrix* m);
    // out := diag(sums of XYZ) m diag(1 / sums of RGB); 0.
    int Denormiere(DMatrix* m, DMatrix* out);
    // The inverse of Denormiere; 0.
    int Normiere(DMatrix* out, DMatrix* m);
    int MatrixMalTripel(Sensor_RGB* rgb, CIE_XYZ* out, DMatrix* m);
    int SetNormierteMatrix(FarbTripelVektor* rgb, FarbTripelVektor* xyz, Sensor_RGB* meanRgbOut,
                           CIE_XYZ* meanXyzOut, DMatrix* m, DMatrix* out);
    int GetNormierteMatrix(FarbTripelVektor* rgb, FarbTripelVektor* xyz, Sensor_RGB* meanRgb, CIE_XYZ* meanXyz,
                           DMatrix* out, DMatrix* m);
    // Lab(xyz_k) - Lab(m rgb_k) against white; 1.
    int LabDifferenzen(FarbTripelVektor* rgb, FarbTripelVektor* xyz, CIE_XYZ* white, DMatrix* m, CIE_LabVektor* out);
    // The constrained fit: out maps the sum of all RGB triples onto the sum of
    // all XYZ triples; the white is the mean XYZ as the fit reproduces it; 0,
    // or -1 for a channel summing to 0 (outputs unchanged).
    int Kalibriere3x3(FarbTripelVektor* rgb, FarbTripelVektor* xyz, Sensor_RGB* meanRgbOut, CIE_XYZ* whiteOut,
                      DMatrix* out, CIE_LabVektor* lab);

    int n;
    Sensor_RGBVektor rgbNorm;
    CIE_XYZVektor xyzNorm;
    Sensor_RGB mittelRGB;
    CIE_XYZ mittelXYZ;
    DMatrix SRR;
    DMatrix SXR;
    DMatrix G;
    DMatrix Ginv;
    DVektor hX, hY, hZ;
    DVektor aX, aY, aZ;
    DMatrix N;
};
