#pragma once
// The colour steps before filtering: demosaicing of a raw Bayer region into
// three colour planes (with or without the sieve-moire suppression built
// into the facade's demosaicing) and the moire and colour-smoothing filters
// on three colour planes.
//
// Bands are pairs (centre, width); the facade receives each as the interval
// [centre - width/2, centre + width/2] (truncating division, held in the int
// range), and a pull turns an interval [lo, hi] back into ((lo + hi) / 2,
// hi - lo).
//
// DPAP_ColorInterpolation and DPAP_ColorSmoothing share ints 4 and 6 of
// block 2000: whichever pushed last decides them for the next run. The
// moire and smoothing filters write int 0 of block 1999 (maxGrey) alone and
// do not call the push.
//
// Results as the frame (DPAP_Interface.h): the facade's result, -1 without
// facade.
#include "pixcore/DPAP_Interface.h"
#include "pixcore/Matrizen.h"

#include <cstdint>

class DPAP_ColorInterpolation : public DPAP_Interface {
public:
    explicit DPAP_ColorInterpolation(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_ColorInterpolation() override;
    DPAP_ColorInterpolation(const DPAP_ColorInterpolation& other);
    DPAP_ColorInterpolation& operator=(const DPAP_ColorInterpolation& other);

    // Block 1999, then blocks 2000 and 4001 into the members.
    int UpdateParameterFromInterface() override;
    // Block 2000 (ints 0, 1, 4 to 8), block 4001 (the four intervals), then
    // block 1999.
    int UpdateParameterToInterface() override;
    // Push; the border width the demosaicing 2018 (2133) needs.
    virtual int GetMaxRandInterpolateFast();
    virtual int GetMaxRandInterpolatePur();

    // Binds only; 1.
    int ParameterConversion(int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1,
                            uint16_t* o2, uint16_t* o3);
    // Push, bind, facade Farbinterpolation(algorithm).
    int Interpolate(int algorithm, int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1,
                    uint16_t* o2, uint16_t* o3);
    // The named forms; the sieveMoireOn they set stays in the member.
    int InterpolatePur(int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1, uint16_t* o2,
                       uint16_t* o3);  // 0, 2133
    int InterpolatePurMac(int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1,
                          uint16_t* o2, uint16_t* o3);  // as InterpolatePur
    int InterpolatePurTest(int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1,
                           uint16_t* o2, uint16_t* o3);  // 0, 2041
    int InterpolatePurMacTest(int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1,
                              uint16_t* o2, uint16_t* o3);  // as InterpolatePurTest
    int InterpolatePurLast(int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1,
                           uint16_t* o2, uint16_t* o3);  // 0, 2119
    int InterpolatePurMacLast(int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1,
                              uint16_t* o2, uint16_t* o3);  // 0, 2120
    int InterpolateWithAntiSieveMoire(int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1,
                                      uint16_t* o2, uint16_t* o3);  // 1, 2133
    int InterpolateWithAntiSieveMoireLast(int width, int height, uint16_t* raw, CBereich_Offset* region,
                                          uint16_t* o1, uint16_t* o2, uint16_t* o3);  // 1, 2119
    // 2018 with sieveMoireOn as it is.
    int InterpolateFast(int width, int height, uint16_t* raw, CBereich_Offset* region, uint16_t* o1, uint16_t* o2,
                        uint16_t* o3);

    CI2Matrix raw;
    CI2Matrix out1, out2, out3;
    CBereich_Offset region;
    int sieveMoireOn;        // block 2000 int 0
    int interpolationPrm1;   // block 2000 int 1
    int sieveBands[8];       // four (centre, width) pairs: block 4001 ints 0 to 7
    int interpolationPrm7;   // block 2000 int 7
    int interpolationPrm4;   // block 2000 int 4
    int interpolationPrm5;   // block 2000 int 5
    int interpolationPrm6;   // block 2000 int 6
    int interpolationPrm8;   // block 2000 int 8
};

// The sieve-moire filters on three colour planes: the absolute one on the
// first two bands (block 4001 ints 0 to 3, 4007), the relative one on the
// last two (ints 4 to 7, 4008); each leaves the other half of the block.
class DPAP_AntiSieveMoire : public DPAP_Interface {
public:
    explicit DPAP_AntiSieveMoire(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_AntiSieveMoire() override;
    DPAP_AntiSieveMoire(const DPAP_AntiSieveMoire& other);
    DPAP_AntiSieveMoire& operator=(const DPAP_AntiSieveMoire& other);

    int ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                            CBereich_Offset* region, uint16_t* o1, uint16_t* o2, uint16_t* o3);  // 1
    int FilterAbsolut(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, CBereich_Offset* region,
                      uint16_t* o1, uint16_t* o2, uint16_t* o3);
    int FilterRelativ(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, CBereich_Offset* region,
                      uint16_t* o1, uint16_t* o2, uint16_t* o3);

    CI2Matrix in1, in2, in3;
    CI2Matrix out1, out2, out3;
    CBereich_Offset region;
    int sieveBands[8];  // (centre, width): two absolute bands, then two relative ones

private:
    int Filter(int algorithm, int ersterInt, int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
               CBereich_Offset* region, uint16_t* o1, uint16_t* o2, uint16_t* o3);
};

// The band-pass moire filter (block 7001 ints 0 to 3, 7003).
class DPAP_BandpassAntiMoire : public DPAP_Interface {
public:
    explicit DPAP_BandpassAntiMoire(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_BandpassAntiMoire() override;
    DPAP_BandpassAntiMoire(const DPAP_BandpassAntiMoire& other);
    DPAP_BandpassAntiMoire& operator=(const DPAP_BandpassAntiMoire& other);

    int ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                            CBereich_Offset* region, uint16_t* o1, uint16_t* o2, uint16_t* o3);  // 1
    int Filter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, CBereich_Offset* region,
               uint16_t* o1, uint16_t* o2, uint16_t* o3);

    CI2Matrix in1, in2, in3;
    CI2Matrix out1, out2, out3;
    CBereich_Offset region;
    int bandpassPrm[4];
};

// The sigma moire filter over the facade (block 8001 ints 0 and 1, 8005).
class DPAP_SigmaMoire : public DPAP_Interface {
public:
    explicit DPAP_SigmaMoire(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_SigmaMoire() override;
    DPAP_SigmaMoire(const DPAP_SigmaMoire& other);
    DPAP_SigmaMoire& operator=(const DPAP_SigmaMoire& other);

    int ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1,
                            uint16_t* o2, uint16_t* o3);  // 1
    int Filter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1, uint16_t* o2,
               uint16_t* o3);

    CI2Matrix in1, in2, in3;
    CI2Matrix out1, out2, out3;
    int sigmaPrm[2];
};

// Colour smoothing (block 2000 ints 4 and 6; 9002, the Mac form 9003).
class DPAP_ColorSmoothing : public DPAP_Interface {
public:
    explicit DPAP_ColorSmoothing(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_ColorSmoothing() override;
    DPAP_ColorSmoothing(const DPAP_ColorSmoothing& other);
    DPAP_ColorSmoothing& operator=(const DPAP_ColorSmoothing& other);

    int ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1,
                            uint16_t* o2, uint16_t* o3);  // 1
    int Smoothing(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1, uint16_t* o2,
                  uint16_t* o3);
    int SmoothingMac(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1, uint16_t* o2,
                     uint16_t* o3);

    CI2Matrix in1, in2, in3;
    CI2Matrix out1, out2, out3;
    int smoothingPrm[2];  // block 2000 ints 4 and 6

private:
    int Lauf(int algorithm, int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1,
             uint16_t* o2, uint16_t* o3);
};
