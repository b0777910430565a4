#pragma once
// One run of the automatic white balance. Histogram points are (x, y, z):
// x the chroma column, y ten times the lightness, z the chroma row of the
// histogram image of 1000 x 1000 cells whose centre (500, 500) is neutral
// with respect to the mid white. The estimated white is the centroid of the
// brightest occupied cells projected onto the line between the histogram
// points of the two reference whites B and A.
#include <memory>

class CI2Matrix;
class DMatrix;
class PavetFarbtransformationsInterface;
class PavetLabTransformationsInterface;

class PVAWBProcessing000 {
public:
    // level: samples at or above it are saturated; M maps camera RGB to XYZ.
    PVAWBProcessing000(int level, DMatrix* M);
    virtual ~PVAWBProcessing000();
    PVAWBProcessing000(const PVAWBProcessing000&) = delete;
    PVAWBProcessing000& operator=(const PVAWBProcessing000&) = delete;

    // B becomes the mid white; A's chroma halved towards it gives the mid
    // white used from then on; then B and A are placed.
    virtual int SetReferenzWeissAB(const double* B, const double* A);
    virtual int SetReferenzWeissABDirekt(const double* B, const double* mid, const double* A);
    // BerechneAWB, also giving the column and row of the found white.
    virtual int BerechneAWB2(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* histogram, double* column,
                             double* row);
    // 0, or the chroma histogram's error when no table could be built for
    // the mid white and the matrix.
    virtual int BerechneAWB(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* histogram);
    virtual int GetAWBErgebnis(double* white, int* quality1, int* quality2);
    virtual int BerechneAbHistogramm(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* histogram);
    virtual int BerechneHelligkeitsGuete(CI2Matrix* histogram);
    virtual int MarkiereQuadrat(CI2Matrix* histogram, const double* point, int value);
    virtual int RGBZuHistogrammPunkt(const double* rgb, double* point);
    virtual int HistogrammPunktZuRGB(const double* point, double* rgb);
    virtual int AbstandXZ(const double* p, const double* q, double* out);
    virtual int ProjiziereWeiss();

    double weissB[3] = {1, 1, 1};
    double weissMitte[3] = {1, 1, 1};
    double weissA[3] = {1, 1, 1};
    double weissErgebnis[3] = {1, 1, 1};
    double punktB[3] = {0, 0, 0};
    double punktA[3] = {0, 0, 0};
    double punktW[3] = {0, 0, 0};
    double punktP[3] = {0, 0, 0};
    double t = 0;
    double ueberschwingen = 0.3;
    double abstandWP = 0;
    double steigung = 50.0;
    int guete1 = 0;
    double abFaktor = 0.4;
    int guete2 = 0;
    int grenzeOben = 100;
    double prozentOben = 0.1;
    double zielHelligkeit = 85.0;
    int gesaettigt = 0;
    int level;

private:
    // The mid white in XYZ, scaled so that its largest component is the level.
    void WeissXYZ(double* xyz);

    std::unique_ptr<PavetFarbtransformationsInterface> vorwaerts;
    std::unique_ptr<PavetFarbtransformationsInterface> rueckwaerts;
    std::unique_ptr<PavetLabTransformationsInterface> lab;
};
