#pragma once
// Simple point, column and row defect correction on a 16-bit Bayer image,
// and column defects of binned images (one image column stands for
// `columnFactor` sensor columns, one image row for `rowFactor` sensor rows).
// The point rule is that of BlemishKorrektur000; columns and rows take the
// plain mean of both sides' predictions.
#include "defects/BlemishKorrekturFelder.h"

class BlemishKorrektur2 : public BlemishKorrekturFelder {
public:
    BlemishKorrektur2();
    virtual ~BlemishKorrektur2();
    BlemishKorrektur2(const BlemishKorrektur2&) = default;
    BlemishKorrektur2& operator=(const BlemishKorrektur2&) = default;

    // ints[0] row offset, ints[1] column offset; 1, or -1 for no ints.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    // 1; -1 without touching anything for a missing image or map or an
    // image without a buffer.
    int Korrektur(CI2Matrix* image, CBlemishPixel* map);
    // 0; -1 without touching anything for a missing image or vector, an
    // image without a buffer or a factor below 1.
    int BinningKorrektur(CI2Matrix* image, SpaltenDefektVektor* columns, int factor);
    int BinningKorrektur(CI2Matrix* image, SpaltenDefektVektor* columns, int columnFactor, int rowFactor);
    int ParameterInitUndCheck();
    int ParameterInitUndCheck2();
    int InitPointer();
    // 1 when corrected, 0 when skipped.
    int PunktdefektKorrektur(int index);
    int SpaltendefektKorrektur(int index);
    int ZeilendefektKorrektur(int index);
    // 1 when corrected or passed over (a sensor column that is not the first
    // of its binned column), 0 when skipped, -1 for a factor below 1.
    int SpaltendefektKorrektur2(int index, int factor);
    int SpaltendefektKorrektur2(int index, int columnFactor, int rowFactor);
};
