#pragma once
// Double-column defect correction in place on three demosaiced colour
// planes. Green is rebuilt with the three-line scheme of the Bayer
// double-column correction (the row and both diagonals through the pair,
// blended by inverse quality), where no colour ratio is needed; the first
// and third planes then follow by their ratio to the repaired green along
// the line with the largest blend weight.
//
// 003 solves with first-difference terms weighted by w, measures quality as
// a sum of squares and drops lines whose normalised weight is at most the
// cut-off; its diagonals are weighed as they are, not divided by 1.414.
//
// A pair is corrected only where every line sample lies at least nine
// pixels inside the planes. Ratio estimates are clamped in floating point
// before they become pixels.
#include "defects/BlemishKorrekturFelder.h"

class CBlemishPixel2;
class DoppelSpaltenDefektVektor;

class RGBBlemishDSKorrektur000 : public BlemishBildFelder {
public:
    RGBBlemishDSKorrektur000();
    virtual ~RGBBlemishDSKorrektur000();
    RGBBlemishDSKorrektur000(const RGBBlemishDSKorrektur000&) = default;
    RGBBlemishDSKorrektur000& operator=(const RGBBlemishDSKorrektur000&) = default;

    // 1; -1 with nothing written when a plane or the map is missing or the
    // green and third planes differ in size from the first.
    virtual int Korrektur(CI2Matrix* first, CI2Matrix* green, CI2Matrix* third, CBlemishPixel2* map);
    virtual int ParameterInitUndCheck();
    virtual int InitPointer();
    // 1 when corrected, 0 when too close to the border or outside.
    virtual int DoppelSpaltendefektKorrektur(int index);
    // Estimates A (the line's crossing in the left column) and B (in the
    // right one) from the green samples beside the pair; 1.
    virtual int GruenRtgInterpolation(unsigned short* green, int step);
    virtual int GruenRtgGuete(unsigned short* green, int step);
    // G(0) x (C(-back) + C(forward)) / (G'(-back) + G'(forward)), G' the
    // green sample or 1 for 0; clamped.
    virtual int FarbRtgInterpolation(unsigned short* green, unsigned short* plane, int stepBack, int stepForward);
    // Blend of the three kept lines, clamped; sets the best step.
    virtual int RichtungsMittelung();
    // ints[0] row offset, ints[1] column offset; 1, or -1 for no ints.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    struct Linie {
        double estimate;
        double quality;
    };

    CBlemishPixel2* map;  // borrowed
    CI2Matrix* firstPlane;
    CI2Matrix* greenPlane;
    CI2Matrix* thirdPlane;
    uint16_t* firstData;
    uint16_t* thirdData;
    int doubleColumnCount;
    DoppelSpaltenDefektVektor* doubleColumns;
    int minimum;
    int maximum;
    double estimateA;
    double estimateB;
    double quality;
    Linie lines[3];
    int bestStep;

protected:
    // The best step from the three lines' weights: the row, unless a later
    // line weighs strictly more than every one before it.
    void BesteRichtung(const double weights[3]);
    int lineSteps_[3];  // steps of the three lines of the current row
};

class RGBBlemishDSKorrektur003 : public RGBBlemishDSKorrektur000 {
public:
    RGBBlemishDSKorrektur003();
    ~RGBBlemishDSKorrektur003() override;
    RGBBlemishDSKorrektur003(const RGBBlemishDSKorrektur003&) = default;
    RGBBlemishDSKorrektur003& operator=(const RGBBlemishDSKorrektur003&) = default;

    int GruenRtgInterpolation(unsigned short* green, int step) override;
    int GruenRtgGuete(unsigned short* green, int step) override;
    int RichtungsMittelung() override;

    double differenceWeight;  // w
    double cutOff;
};
