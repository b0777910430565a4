#pragma once
// Runs the noise-filter stage several times in a row on one image, each pass
// with one of ten noise algorithms and one of two parameter sets of a record.
//
// The record (ProzessPrm) holds at least 120 ints I and 40 doubles D:
//   I[0..49],  D[0..19]   parameter set 0 (the first 40 ints and 6 doubles in
//                          the layout of the facade's block 6001)
//   I[50..99], D[20..39]  parameter set 1
//   I[100]                number of passes
//   I[101 + i]            code of pass i, 0 to 19: code mod 10 picks the
//                          algorithm id of the table, codes from 10 set 1
// Each pass filters the result of the one before; the inputs are overwritten
// between passes.
//
// Results: 0; -1 for a refused record (no record or stage, missing planes, a
// negative size, fewer ints than 101 plus the pass count, a pass code outside
// 0 to 19), refused before the first pass; else the result of the first pass
// that fails (a thrown int included, 2 for exhausted memory), which ends the
// run. With no pass both forms copy the inputs to the outputs.
//
// The driver never owns the stage; copies share it.
#include <cstdint>

class DPAP_NoiseFilter;
class ProzessPrm;

class NoiseReduction {
public:
    explicit NoiseReduction(DPAP_NoiseFilter* stage);
    virtual ~NoiseReduction();
    NoiseReduction(const NoiseReduction& other) = default;
    NoiseReduction& operator=(const NoiseReduction& other) = default;

    virtual int ProzessFilter(ProzessPrm* record, int width, int height, uint16_t* in, uint16_t* out,
                              double* unused);
    virtual int ProzessFilter(ProzessPrm* record, int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                              uint16_t* o1, uint16_t* o2, uint16_t* o3, double* unused);
    // Parameter set `set` (0 or 1) of the vectors into the stage: -1 below
    // 120 ints (or a set other than 0 and 1), -2 below 40 doubles, else 0.
    virtual int UpdateDPAPParameterFromVektoren(int set, int nInts, int nDoubles, int* ints, double* doubles);

    int algorithmIds[10];  // 6003 6006 6005 6009 6018 6017 6005 6005 6005 6005
    DPAP_NoiseFilter* stage;
};
