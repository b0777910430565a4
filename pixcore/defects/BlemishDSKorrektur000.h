#pragma once
// Double-column defect correction on a 16-bit Bayer image: both pixels of a
// pair of adjacent defective columns are rebuilt per row along three lines
// through the pair (the row and two diagonals). Along each line the ratio of
// the two colours is fitted on the left and on the right of the pair and the
// two missing samples are solved for; the lines are blended by inverse
// quality.
//
// A pair is corrected only where every line sample lies at least nine pixels
// inside the image, so the lines never leave it. A side ratio that comes out
// zero (one colour dark on that side) counts as 1, and the blended value is
// clamped in double before it becomes a pixel.
#include "defects/BlemishKorrekturFelder.h"

#include <cstdint>

class CBlemishPixel2;
class DoppelSpaltenDefektVektor;

class BlemishDSKorrektur000 : public BlemishBildFelder {
public:
    BlemishDSKorrektur000();
    virtual ~BlemishDSKorrektur000();
    BlemishDSKorrektur000(const BlemishDSKorrektur000&) = default;
    BlemishDSKorrektur000& operator=(const BlemishDSKorrektur000&) = default;

    // 1; -1 without touching anything for a missing image or map or an
    // image without a buffer.
    virtual int Korrektur(CI2Matrix* image, CBlemishPixel2* map);
    virtual int ParameterInitUndCheck();
    virtual int InitPointer();
    // 1 when corrected, 0 when too close to the border or outside.
    virtual int DoppelSpaltendefektKorrektur(int index);
    // The line operations read up to eight samples along `step` on both
    // sides of their pixel; callers keep them inside the image.
    virtual int AlfaLinksBerechnung(unsigned short* centre, int step);
    virtual int AlfaRechtsBerechnung(unsigned short* centre, int step);
    virtual int RichtungsKorrektur(unsigned short* pixel, int step);
    virtual int RichtungsMittelung();
    virtual int RichtungsGuete(unsigned short* pixel, int step);
    // ints[0] row offset, ints[1] column offset; 1, or -1 for no ints.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    struct Linie {
        double estimate;
        double quality;
    };

    CBlemishPixel2* map;  // borrowed
    int doubleColumnCount;
    DoppelSpaltenDefektVektor* doubleColumns;
    int minimum;
    int maximum;
    double alphaLeft;   // α1
    double alphaRight;  // α2
    double estimateA;   // left pixel of the pair
    double estimateB;   // right pixel
    double quality;
    Linie lines[3];

protected:
    // A fitted ratio; no data (zero denominator) or a zero ratio gives 1.
    static double Verhaeltnis(double numerator, double denominator);
};
