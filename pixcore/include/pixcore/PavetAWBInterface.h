#pragma once
// Automatic white balance: estimates the colour of the illuminant from one
// colour image (three 16-bit planes) between two reference whites the caller
// measured, and rates how well the image supported the estimate (quality 1,
// 100 at best) and how bright its brightest neutral areas were (quality 2,
// nominal 100; lower is too dark, higher too bright).
//
// The camera core sets the maximum grey value, its camera matrix and the two
// calibration whites, then calls AWBAusBild per request and takes the
// reciprocals of the returned white as channel gains.
//
// Results: 0 done. kAwbFehlerArgument for null pointers or planes of
// different sizes; kAwbFehlerSpeicher when a run's memory cannot be had;
// kLabFehlerNichtBereit when no Lab table can be built for the matrix and
// the whites (a matrix sending a white to 0, whites without a positive
// component, a saturation level below 1). Failed runs leave the white
// output as it was and the qualities at 0. One object serves one thread at a
// time; every run uses a fresh processing object.
#include "pixcore/DMatrix.h"
#include "pixcore/Matrizen.h"

constexpr int kAwbFehlerArgument = -2;
constexpr int kAwbFehlerSpeicher = 2;

class PavetAWBInterface {
public:
    virtual ~PavetAWBInterface();
    virtual int GetVersion(int* major, int* minor, int* patch) = 0;
    virtual int GetLastError() = 0;
    // Row-major 3 x 3, camera RGB to XYZ.
    virtual int SetFarbMatrix(double* m9) = 0;
    virtual int GetFarbMatrix(double* m9) = 0;
    virtual int SetGwMax(int gw) = 0;
    virtual int GetGwMax(int* gw) = 0;
    virtual int SetReferenzWeissA(double* rgb) = 0;
    virtual int GetReferenzWeissA(double* rgb) = 0;
    virtual int SetReferenzWeissB(double* rgb) = 0;
    virtual int GetReferenzWeissB(double* rgb) = 0;
    // ints: maximum grey value, top-cell limit, level percentage; doubles: ab
    // factor, second factor (kept, unused), top-cell percentage, target
    // lightness.
    virtual int SetParameter(int* ints3, double* doubles4) = 0;
    virtual int GetParameter(int* ints3, double* doubles4) = 0;
    // As AWBAusBild on the caller's histogram image, also giving the column
    // and row of the found white; the target lightness stays 85.
    virtual int AWBAusBildMitHistogramm(int ignored, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                        CI2Matrix* histogram, double* column, double* row, double* white,
                                        int* quality1, int* quality2) = 0;
    // The white (largest component 1) and the two qualities of an image.
    virtual int AWBAusBild(int ignored, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, double* white,
                           int* quality1, int* quality2) = 0;
    // The histogram point of a colour; marks it with value in the histogram.
    virtual int AWBAusBild2(int ignored, CI2Matrix* histogram, double* rgb, double* x, double* z, int value) = 0;
};

class PavetAWBInterface1 : public PavetAWBInterface {
public:
    PavetAWBInterface1();  // throws std::bad_alloc when the histogram cannot be had
    ~PavetAWBInterface1() override;
    PavetAWBInterface1(const PavetAWBInterface1&) = delete;
    PavetAWBInterface1& operator=(const PavetAWBInterface1&) = delete;

    int GetVersion(int* major, int* minor, int* patch) override;
    int GetLastError() override;
    int SetFarbMatrix(double* m9) override;
    int GetFarbMatrix(double* m9) override;
    int SetGwMax(int gw) override;
    int GetGwMax(int* gw) override;
    int SetReferenzWeissA(double* rgb) override;
    int GetReferenzWeissA(double* rgb) override;
    int SetReferenzWeissB(double* rgb) override;
    int GetReferenzWeissB(double* rgb) override;
    int SetParameter(int* ints3, double* doubles4) override;
    int GetParameter(int* ints3, double* doubles4) override;
    int AWBAusBildMitHistogramm(int ignored, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                CI2Matrix* histogram, double* column, double* row, double* white, int* quality1,
                                int* quality2) override;
    int AWBAusBild(int ignored, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, double* white, int* quality1,
                   int* quality2) override;
    int AWBAusBild2(int ignored, CI2Matrix* histogram, double* rgb, double* x, double* z, int value) override;

    DMatrix farbMatrix;
    double weissB[3] = {1, 1, 1};
    double weissA[3] = {1, 1, 1};
    int gwMax = 1023;
    int grenzeOben = 100;
    int levelProzent = 95;
    double abFaktor = 0.4;
    double zweiterFaktor = 10.0;
    double prozentOben = 0.1;
    double zielHelligkeit = 85.0;
    CI2Matrix histogramm;

private:
    int Level() const;
    int Lauf(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CI2Matrix* histogram, bool mitZiel,
             double* column, double* row, double* white, int* quality1, int* quality2);
};

// A new interface, or null when it cannot be allocated.
PavetAWBInterface* CreatePavetAWBInterface();
