#pragma once
// SUSAN smoothing (Smith and Brady) of one plane or of a Bayer mosaic phase
// by phase: every output pixel is the mean of its neighbours in a square
// window of radius r, each weighted by a Gaussian of its distance and a
// Gaussian of its grey-value difference to the centre (the centre itself
// has weight 0). Neighbours across an edge get almost no weight, so edges
// stay sharp; a pixel whose weights all vanish keeps its value.
//
// CNoisefilterSUSAN1 follows the noise expected at the centre's brightness:
// one grey-value Gaussian of forty, chosen per pixel by a noise model of
// the pixel's colour.
//
// Grey-value differences beyond +-m, and centre values above m, are held at
// m before they index a table. Work operations return 1 without writing
// when m <= 0, a table is missing, a plane or the region is missing, the
// region leaves the input or the output does not have the region's size;
// an allocation failure inside a mosaic run leaves the phases done so far.
//
// The filter owns its tables and buffers; copying is disabled. One run at
// a time.
#include "pixcore/Matrizen.h"

#include <cstdint>
#include <vector>

class CNoisefilterSUSAN {
public:
    CNoisefilterSUSAN();
    virtual ~CNoisefilterSUSAN();
    CNoisefilterSUSAN(const CNoisefilterSUSAN&) = delete;
    CNoisefilterSUSAN& operator=(const CNoisefilterSUSAN&) = delete;

    // Stores the four values, sets sigma by the radius and rebuilds the
    // tables: 0, or the number of tables that could not be built.
    int SetParameter(int m, int mode, double t, int r);
    void GetParameter(int* m, int* mode, double* t, int* r) const;
    // G[d] = exp(-(d / t)^2), d = -m .. m. 0, or 1 (m <= 0, no memory).
    int GenerateGrayValueLUT(int oldM);
    // Distance masks of the plane (MP) and of a mosaic phase (MB). 0, or 1.
    int GenerateMaskLUT();

    int WorkCI(CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out);
    virtual int WorkBM(CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out);
    // The smoothing of WorkBM (same result); 1 when the sizes differ.
    int WorkBM_DirectLong(CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out);
    // Median of the eight pixels around (row - r + 1, column - r + 1) of the
    // padded plane of the last run; 0 outside it.
    int median(int row, int column);
    // One SUSAN pass of the padded plane into the result, with `mask`.
    virtual void Work(const float* mask);

    int maxGrey;
    int mode;  // stored and reported, read by nothing
    double threshold;
    double sigma;
    CBereich_Offset* region;
    int radius;
    std::vector<float> grey;  // 2 * greyM + 1 entries, index d + greyM
    int greyM;                // the m the grey table was built for
    std::vector<float> maskBayer;
    std::vector<float> maskPlane;

protected:
    int EnlargeInput(CI2Matrix* in);
    int MakeSUSANInputOutput(int phase, CI2Matrix* in, CI2Matrix* out);
    int GetSUSANResult(int phase, CI2Matrix* out);
    // The grey table for a centre value (and its m); the base has one.
    virtual const float* GreyTable(int colour, int centre, int& m) const;
    // The SUSAN step with the grey table of `colour` (-1: the base table).
    void Glaetten(const float* mask, int colour);
    // The phases 1 to 4 of a mosaic run; `farbe` gives a phase's colour.
    int Bayer(CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out, bool mitFarbe);
    bool Bereit() const;

    std::vector<uint16_t> padded;
    int padRows = 0, padColumns = 0;
    uint16_t* result = nullptr;  // the caller's output (WorkCI) or resultBuffer
    int resultRows = 0, resultColumns = 0;
    std::vector<uint16_t> resultBuffer;
    int phaseRowFirst = 0, phaseColFirst = 0;  // the current phase's offsets in the region
};

class CNoisefilterSUSAN1 : public CNoisefilterSUSAN {
public:
    CNoisefilterSUSAN1();
    // As the base, then the forty grey tables and the noise tables are
    // rebuilt for a changed m.
    int SetParameter(int m, int mode, double t, int r);
    int WorkBM(CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) override;
    // Gk(d) = exp(-(d / sigma_k)^2 / 2), sigma_k = 5 (k + 1), k = 0 .. 39.
    int GenerateGrayValueLUTArray();
    // Nc[v] = floor(A e^(B v) + 2.5) div 5 per colour (red, green, blue).
    int GenerateSigmaLUT();
    using CNoisefilterSUSAN::Work;
    void Work(int colour);

    std::vector<float> greyK[40];
    std::vector<int> noise[3];
    int tablesM;  // the m the forty tables and the noise tables were built for

protected:
    const float* GreyTable(int colour, int centre, int& m) const override;
};
