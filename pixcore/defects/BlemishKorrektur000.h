#pragma once
// Point, column and row defect correction in place on a 16-bit Bayer image.
// A defective pixel is predicted from the pixels of its own colour two places
// away, corrected by the curvature of the other colour in between. Points
// take the quieter of the horizontal and vertical prediction; columns and
// rows are predicted from both sides, weighted by the other colour's
// gradients.
//
// Korrektur walks points, then columns, then rows, each list in its stored
// order, writing as it goes: later defects see the repaired values of
// earlier ones. The derived classes replace single steps.
#include "defects/BlemishKorrekturFelder.h"

class BlemishKorrektur000 : public BlemishKorrekturFelder {
public:
    BlemishKorrektur000();
    virtual ~BlemishKorrektur000();
    BlemishKorrektur000(const BlemishKorrektur000&) = default;
    BlemishKorrektur000& operator=(const BlemishKorrektur000&) = default;

    // 1; -1 without touching anything for a missing image or map or an
    // image without a buffer.
    virtual int Korrektur(CI2Matrix* image, CBlemishPixel* map);
    // Prepares coordinate-driven corrections without a map; 0, or -1 for a
    // missing image.
    virtual int KorrekturBildInit(CI2Matrix* image);
    virtual int ParameterInitUndCheck();
    virtual int InitPointer();
    // 1 when corrected, 0 when the defect lies outside the image.
    virtual int PunktdefektKorrektur(int index);
    virtual int ZeilendefektKorrektur(int index);
    virtual int SpaltendefektKorrektur(int index);
    // ints[0] row offset, ints[1] column offset; 1, or -1 for no ints.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);
};
