#pragma once
// Curvature-smoothing noise filters on three colour planes, one plane or a
// Bayer mosaic. Red and blue are smoothed as offset colour differences
// against green (value + (m + 1) - green), so the kernels see chroma there,
// and are turned back with clamping to 0 .. m at the end. Each plane gets a
// configurable number of kernel passes; the result always ends in the
// output plane.
//
// The run frame (monitor steps, time-table entries, error return) is
// FarbRahmen's (FilterRahmen.h), shared by every noise filter class of the
// facade's noise block 6001.
//
// Runs return 0, or the int a stage threw: 2 when a work plane cannot be
// had, the monitor's abort code, and 8 when the planes differ in size from
// the first input (checked before anything is written). The six-plane run
// overwrites its inputs with colour differences and intermediate passes.
//
// One run per object at a time; the monitor and time table are borrowed.
#include "filters/FilterRahmen.h"

class RauschfilterKrmGlt000 : public FarbRahmen {
public:
    RauschfilterKrmGlt000();
    virtual ~RauschfilterKrmGlt000();
    RauschfilterKrmGlt000(const RauschfilterKrmGlt000&) = default;
    RauschfilterKrmGlt000& operator=(const RauschfilterKrmGlt000&) = default;

    virtual int Filterung(CI2Matrix* input, CI2Matrix* output);
    virtual int Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                          CI2Matrix* bOut);
    virtual int FilterungBayermask(CI2Matrix* input, CI2Matrix* output);
    // One kernel pass over the whole plane / inside the region.
    virtual int Glaettung(CI2Matrix* input, CI2Matrix* output);
    virtual int Glaettung(CBereich* area, CI2Matrix* input, CI2Matrix* output);
    virtual int ParameterExit();
    // Monitor steps of a six-plane run / a single-plane run.
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    virtual int GetMaxSendCount0(CBereich_Offset* unused, CI2Matrix* unusedPlane);
    // nG = ints[31], nR = ints[32], nB = ints[33]; doubles not read.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    int greenPasses;              // nG
    int redPasses;                // nR
    int bluePasses;               // nB
    CI2Matrix work1;              // Bayer run only; empty between runs
    CI2Matrix work2;
};

// Kernel CKrmGltFilter006 with the curvature offset k = ints[34].
class RauschfilterKrmGlt001 : public RauschfilterKrmGlt000 {
public:
    RauschfilterKrmGlt001();
    ~RauschfilterKrmGlt001() override;
    int Glaettung(CI2Matrix* input, CI2Matrix* output) override;
    int Glaettung(CBereich* area, CI2Matrix* input, CI2Matrix* output) override;
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;

    int kernelConstant;  // k
};

// Kernel CKrmGltFilter008 with the same constant.
class RauschfilterKrmGlt002 : public RauschfilterKrmGlt001 {
public:
    RauschfilterKrmGlt002();
    ~RauschfilterKrmGlt002() override;
    int Glaettung(CI2Matrix* input, CI2Matrix* output) override;
    int Glaettung(CBereich* area, CI2Matrix* input, CI2Matrix* output) override;
};

// The 000 procedure with its counts at ints 5, 9 and 13; its passes always
// use CKrmGltFilter002 directly.
class RauschfilterLM200 : public FarbRahmen {
public:
    RauschfilterLM200();
    virtual ~RauschfilterLM200();
    RauschfilterLM200(const RauschfilterLM200&) = default;
    RauschfilterLM200& operator=(const RauschfilterLM200&) = default;

    virtual int Filterung(CI2Matrix* input, CI2Matrix* output);
    virtual int Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                          CI2Matrix* bOut);
    virtual int FilterungBayermask(CI2Matrix* input, CI2Matrix* output);
    virtual int ParameterExit();
    // Monitor steps of a six-plane run / a single-plane run.
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    virtual int GetMaxSendCount0(CBereich_Offset* unused, CI2Matrix* unusedPlane);
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    int greenPasses;
    int redPasses;
    int bluePasses;
    CI2Matrix work1;
    CI2Matrix work2;
};
