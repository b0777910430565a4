#pragma once
// Model-based colour transforms: a fitted coefficient matrix applied to the
// term vector of an expansion, per colour and per pixel of three planes, and
// the construction of an XYZ-to-RGB matrix from primaries and a white.
#include "pixcore/DMatrix.h"

class CI2Matrix;
class CIE_XYZ;
class RGBErweiterung001;
class RGBrgbErweiterung000;

class FarbTransformation000 {
public:
    FarbTransformation000();  // 3 x 3 matrix, no expansion yet: Init first
    FarbTransformation000(DMatrix* m, RGBErweiterung001* e);
    FarbTransformation000(const FarbTransformation000&) = delete;
    FarbTransformation000& operator=(const FarbTransformation000&) = delete;
    virtual ~FarbTransformation000();

    // Copies m and keeps e (not owned); 1.
    virtual int Init(DMatrix* m, RGBErweiterung001* e);
    // out_k = row k of the matrix times the terms of (R, G, B); 1. Without an
    // expansion, or with a matrix too small for its terms, the outputs are 0
    // and the result is 0.
    virtual int Transformation(double R, double G, double B, double* out3);
    virtual int Transformation(double R, double G, double B, double& o1, double& o2, double& o3);

    DMatrix matrix;
    RGBErweiterung001* erweiterung;
    int n;
    DVektor ergebnis;
    DVektor terme;

private:
    double* matrixDaten;
    double* ergebnisDaten;
    double* termDaten;
};

// Per pixel t's transform, truncated; negative -> 0, above 16383 -> max.
// 1, or 0 (planes untouched) when the planes differ in size.
int Farbe_Trf2(FarbTransformation000* t, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max);
// Per pixel the model's (x, Y, y) estimate, then m3 x (X, Y, Z), clamped to
// [0, 16383]. 1, or 0 (planes untouched) when the planes differ in size or
// m3 is smaller than 3 x 3.
int Farbe_Trf3(DMatrix* coefficients, DMatrix* m3, RGBrgbErweiterung000* model, CI2Matrix* r, CI2Matrix* g,
               CI2Matrix* b);
// The same with the (x, I, y) estimate.
int Farbe_Trf4(DMatrix* coefficients, DMatrix* m3, RGBrgbErweiterung000* model, CI2Matrix* r, CI2Matrix* g,
               CI2Matrix* b);

// The 3 x 3 XYZ-to-RGB matrix taking each primary to its own channel and the
// white to (1, 1, 1); 1.
int TM_EBU_von_XYZ_nach_RGB(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white, DMatrix* out);
// The same with the white scaled to X = k and mapped to (v, v, v); 1.
int TM_EBU_von_XYZ_nach_RGB(CIE_XYZ* red, CIE_XYZ* green, CIE_XYZ* blue, CIE_XYZ* white, double k, double v,
                            DMatrix* out);
