#pragma once
// Camera RGB to CIE 1976 L*a*b* relative to a camera-RGB white: in double
// precision for single colours, in fixed point with look-up tables for whole
// images, and the lightness-normalised chroma histogram the automatic white
// balance evaluates. Lightness and chroma are scaled by FL and FL x Fab so
// that the results fit 16-bit planes.
//
// Order of use: Init (matrix), SetFaktor_L, SetFaktor_ab, SetGwMax, then
// SetWeiss, which builds the normalised matrix and the tables from all of
// them. Until a white has been set successfully every transform answers
// kLabFehlerNichtBereit and leaves its outputs and planes unchanged. A white,
// matrix or setting from which no table can be built (no positive white
// component, a matrix row that the white sends to 0, resolutions whose
// shifts do not fit) is refused with the same code and the tables built
// before stay in use; kLabFehlerSpeicher when a table cannot be allocated.
// The integer chroma factors start as those of factor 1.
// One object serves one thread at a time.
#include <vector>

#include "pixcore/DMatrix.h"

class CI2Matrix;

constexpr int kLabFehlerNichtBereit = -1;
constexpr int kLabFehlerArgument = -2;
constexpr int kLabFehlerSpeicher = 2;

class PavetLabTransformationsInterface {
public:
    virtual ~PavetLabTransformationsInterface();
    virtual int GetVersion(int& major, int& minor, int& patch) = 0;
    virtual int GetLastError() = 0;
    // 1 (nothing changed) unless m is 3 x 3.
    virtual int Init(DMatrix* m) = 0;
    virtual int SetWeiss(double R, double G, double B) = 0;
    // The white, then the tables are rebuilt as by SetWeiss.
    virtual int GetWeiss(double& R, double& G, double& B) = 0;
    virtual int SetFaktor_L(double x) = 0;
    virtual int GetFaktor_L(double& x) = 0;
    virtual int SetFaktor_ab(double x) = 0;
    virtual int GetFaktor_ab(double& x) = 0;
    virtual int SetGwMax(int gw) = 0;
    virtual int GetGwMax(int& gw) = 0;
    virtual int SetTMAufloesung(int bits) = 0;
    virtual int GetTMAufloesung(int& bits) = 0;
    virtual int SetXYZAufloesung(int bits) = 0;
    virtual int GetXYZAufloesung(int& bits) = 0;
    // In place: p1 = a + offset, p2 = L, p3 = b + offset; returns the number
    // of saturated pixels (any input at least gw).
    virtual int Transformation(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3) = 0;
    virtual int Transformation(int R, int G, int B, int& L, int& a, int& b) = 0;
    virtual int Transformation(double R, double G, double B, double& L, double& a, double& b) = 0;
    virtual int Transformationd(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3) = 0;
    // Cell (b', a') of the histogram keeps the largest L of the unsaturated
    // pixels mapped to it; returns the number of saturated pixels.
    virtual int Berechne_abHistogrammL2(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* histogram) = 0;
    virtual int GetMax2erPotenz(int n) = 0;
    virtual int InitTML() = 0;
    virtual int InitIntegerKonstanten() = 0;
    virtual int InitLutYtoL() = 0;
    virtual int InitLutXYZtoXYZ() = 0;
    virtual int InitLutLInverFaktor() = 0;
    virtual double Wurzel3(double t) = 0;
    virtual int Transformation_xyz(int R, int G, int B, int& X, int& Y, int& Z) = 0;
    virtual int Transformation_xyz(double R, double G, double B, double& X, double& Y, double& Z) = 0;
    virtual int Transformation2_xyz(double t, double& f) = 0;
    virtual int Transformation2_L(double t, double& L) = 0;
    virtual int Transformation_a(int p, int q, int& a) = 0;
    virtual int Transformation_a(double p, double q, double& a) = 0;
    virtual int Transformation_b(int p, int q, int& b) = 0;
    virtual int Transformation_b(double p, double q, double& b) = 0;
};

class PavetLabTransformationsInterface1 : public PavetLabTransformationsInterface {
public:
    PavetLabTransformationsInterface1();
    ~PavetLabTransformationsInterface1() override;
    PavetLabTransformationsInterface1(const PavetLabTransformationsInterface1&) = delete;
    PavetLabTransformationsInterface1& operator=(const PavetLabTransformationsInterface1&) = delete;

    int GetVersion(int& major, int& minor, int& patch) override;
    int GetLastError() override;
    int Init(DMatrix* m) override;
    int SetWeiss(double R, double G, double B) override;
    int GetWeiss(double& R, double& G, double& B) override;
    int SetFaktor_L(double x) override;
    int GetFaktor_L(double& x) override;
    int SetFaktor_ab(double x) override;
    int GetFaktor_ab(double& x) override;
    int SetGwMax(int gw) override;
    int GetGwMax(int& gw) override;
    int SetTMAufloesung(int bits) override;
    int GetTMAufloesung(int& bits) override;
    int SetXYZAufloesung(int bits) override;
    int GetXYZAufloesung(int& bits) override;
    int Transformation(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3) override;
    int Transformation(int R, int G, int B, int& L, int& a, int& b) override;
    int Transformation(double R, double G, double B, double& L, double& a, double& b) override;
    int Transformationd(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3) override;
    int Berechne_abHistogrammL2(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* histogram) override;
    int GetMax2erPotenz(int n) override;
    int InitTML() override;
    int InitIntegerKonstanten() override;
    int InitLutYtoL() override;
    int InitLutXYZtoXYZ() override;
    int InitLutLInverFaktor() override;
    double Wurzel3(double t) override;
    int Transformation_xyz(int R, int G, int B, int& X, int& Y, int& Z) override;
    int Transformation_xyz(double R, double G, double B, double& X, double& Y, double& Z) override;
    int Transformation2_xyz(double t, double& f) override;
    int Transformation2_L(double t, double& L) override;
    int Transformation_a(int p, int q, int& a) override;
    int Transformation_a(double p, double q, double& a) override;
    int Transformation_b(int p, int q, int& b) override;
    int Transformation_b(double p, double q, double& b) override;

private:
    // Integer L, a, b of one pixel; the tables exist.
    void IntegerPixel(int R, int G, int B, int& L, int& a, int& b);
    int InverserFaktor(int L) const;
    // The normalised matrix of the current white, matrix and gw; false when
    // the white or the matrix is degenerate.
    bool Normiere(DMatrix& out) const;
    bool AufloesungPasst() const;

    DMatrix M;
    double weiss[3] = {0, 0, 0};
    int gw = 16383;
    double FL = 1.0, Fab = 1.0, F = 1.0, O = 50.0;
    int Ka = 500, Kb = 200;
    int T = 10;
    int Rx = 14;
    int Nb = 14;
    int S = 0, Q = 0;
    int N = 65536;
    DMatrix normiert;
    int k[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<int> lutYtoL, lutXYZ, lutLInvers;
    // Set once the normalised matrix and the tables match a white.
    bool bereit = false;
};

// A new interface, or null when it cannot be allocated.
PavetLabTransformationsInterface* CreatePavetLabTransformationsInterface();
