#pragma once
// D-series members D015 to D019, built on D013: integer share interpolation
// for 14-bit data (D015), several green refinement passes (D016), both
// (D017), share passes instead of the share smoothing and a green-only run
// (D018), and the share passes with the form chosen as in D015 (D019).
#include "demosaic/BMFarbinterpolationD004bisD013.h"

// D013 whose share interpolation at the green sites is integer arithmetic
// when the grey range fits in 14 bits, and whose curvature fits are single
// precision throughout.
class BMFarbinterpolationD015 : public BMFarbinterpolationD013 {
public:
    BMFarbinterpolationD015();
    ~BMFarbinterpolationD015() override;
    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    int KruemmungsInterpolationW(const uint16_t* v) override;
    int KruemmungsInterpolationS(const uint16_t* v) override;
    int KruemmungsInterpolation1W(const uint16_t* v) override;
    int KruemmungsInterpolation1S(const uint16_t* v) override;
    // D013's four share steps combining the two diagonals with halved
    // measures and an integer division; no run calls them.
    virtual int FarbtonAufRotBerechnungT();
    virtual int FarbtonAufBlauBerechnungT();
    virtual int FarbtonAufRotBerechnungNeuT();
    virtual int FarbtonAufBlauBerechnungNeuT();
};

// D013 with 1 to 6 green refinement passes (p[7]) alternating between the
// green sites and the colour sites.
class BMFarbinterpolationD016 : public BMFarbinterpolationD013 {
public:
    BMFarbinterpolationD016();
    ~BMFarbinterpolationD016() override;
    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    int SetParameter(int* ints, double* value) override;  // p[4] to p[7]
    int GetParameter(int* ints, double* value) override;

protected:
    int DurchlaufZahl() override;  // refinement passes + 2 x iterations + 8
};

// D015 with the refinement passes of D016.
class BMFarbinterpolationD017 : public BMFarbinterpolationD015 {
public:
    BMFarbinterpolationD017();
    ~BMFarbinterpolationD017() override;
    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    int SetParameter(int* ints, double* value) override;
    int GetParameter(int* ints, double* value) override;

protected:
    int DurchlaufZahl() override;
};

// D016 without the share smoothing: shares interpolated at the green sites,
// again at the colour sites and, with smoothing iterations above 0, once more
// at the green sites.
class BMFarbinterpolationD018 : public BMFarbinterpolationD016 {
public:
    BMFarbinterpolationD018();
    ~BMFarbinterpolationD018() override;
    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    // Only the green plane: stages 1 to 3 and the refinement passes, with two
    // temporary planes of its own as red and blue. Returns 0 or the non-zero
    // set-up result; throws the int BM_FEHLER_SPEICHER when the temporary
    // planes cannot be had, and passes an abort of the monitor on.
    virtual int InterpolateGruen(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* green);
    virtual int GetMaxSendCountGruen(CBereich_Offset* region, CI2Matrix* bayer);

protected:
    int DurchlaufZahl() override;  // refinement passes + 9, + 10 with smoothing
};

// D017 with the share passes of D018, each in the form chosen as in D015.
class BMFarbinterpolationD019 : public BMFarbinterpolationD017 {
public:
    BMFarbinterpolationD019();
    ~BMFarbinterpolationD019() override;
    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;

protected:
    int DurchlaufZahl() override;
};
