#pragma once
// The noise-filter stage: the facade's noise filters (block 6001) on three
// colour planes, on one plane and on a raw Bayer frame.
//
// The member order and widths below are an interface: the noise-reduction
// driver (NoiseReduction.h) writes the noise members and algorithmId directly
// before each of its passes.
//
// Its vector operations need at least 40 ints and 6 doubles. The frame's
// block-1999 step goes through them with capacities 3 and 1, which they
// refuse: this stage writes block 1999 back as the facade holds it and never
// reads it, so maxGrey and generalValue have no effect here.
//
// The gains form of the push scales ints 16 to 18 (channelPrm) by the
// largest gain over the gain of the channel each int belongs to:
//   int 16 = channelPrm[0] x G / g1, int 17 = channelPrm[1] x G / g0,
//   int 18 = channelPrm[2] x G / g2   (G the largest of g0, g1, g2),
// truncated and held in the int range. A smallest gain of 0 or less (or a
// gain that is not a number) pushes the plain values.
//
// Results as the frame (DPAP_Interface.h).
#include "pixcore/DPAP_Interface.h"
#include "pixcore/Matrizen.h"

#include <cstdint>

class DPAP_NoiseFilter : public DPAP_Interface {
public:
    explicit DPAP_NoiseFilter(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_NoiseFilter() override;
    DPAP_NoiseFilter(const DPAP_NoiseFilter& other);
    DPAP_NoiseFilter& operator=(const DPAP_NoiseFilter& other);

    int UpdateParameterFromInterface() override;
    int UpdateParameterToInterface() override;
    // -1 below 40 ints (or no int array), -2 below 6 doubles (or no double
    // array); else 0 (from) or 1 (to).
    int UpdateParameterFromVektoren(int nInts, int nDoubles, int* ints, double* doubles) override;
    int UpdateParameterToVektoren(int nInts, int nDoubles, int* ints, double* doubles) override;
    // The facade's lengths of block 6001.
    int GetParameterLenFromInterface(int& nInts, int& nDoubles) override;
    // Appends the facade's step log of algorithmId to table; 0.
    int GetTimeTable(CTimeTable* table) override;
    // The push and the vector form with gains (three doubles, or null).
    virtual int UpdateParameterToInterface(double* gains);
    virtual int UpdateParameterToVektoren(int nInts, int nDoubles, int* ints, double* doubles, double* gains);

    // Bind only; 1.
    int ParameterConversion(int width, int height, uint16_t* in, CBereich_Offset* region, uint16_t* out);
    int ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                            CBereich_Offset* region, uint16_t* o1, uint16_t* o2, uint16_t* o3);

    // Push (gains form when gains is not null), bind, facade RauschFilter.
    int NoiseFilter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, CBereich_Offset* region,
                    uint16_t* o1, uint16_t* o2, uint16_t* o3, double* gains);
    // One plane; the facade gets the caller's region record itself.
    int NoiseFilter(int width, int height, uint16_t* in, CBereich_Offset* region, uint16_t* out, double* gains);
    // Raw Bayer frame. After a successful run of 6006 with
    // blinkerAfterFilter set, a temporary defect stage on the same facade
    // runs its blinker loop on the output (and so pushes its own defaults
    // into blocks 251 and 501). Answers the filter's result.
    int NoiseFilterBayerMask(int width, int height, uint16_t* in, CBereich_Offset* region, uint16_t* out,
                             double* gains);

    int algorithmId;  // 6003
    CI2Matrix in1, in2, in3;
    CI2Matrix out1, out2, out3;
    CBereich_Offset region;
    // Block 6001, in this order (the driver relies on it).
    int noisePrm0;            // int 0
    int noisePrm1;            // int 1
    double noiseD1;           // double 1
    double noiseD0;           // double 0
    int noisePrm2;            // int 2
    int noisePrm3;            // int 3
    double noiseD2;           // double 2
    int noisePrm4to15[12];    // ints 4 to 15
    int channelPrm[3];        // ints 16 to 18
    double noiseD5;           // double 5
    int noisePrm21;           // int 21
    double noiseD3;           // double 3
    double noiseD4;           // double 4
    int noisePrm22to26[5];    // ints 22 to 26
    int blinkerAfterFilter;   // not in the block: the switch of NoiseFilterBayerMask
    int noisePrm31to34[4];    // ints 31 to 34

private:
    void Binde(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, CBereich_Offset* region,
               uint16_t* o1, uint16_t* o2, uint16_t* o3);
};
