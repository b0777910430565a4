#pragma once
// Calibration of a sensor read out through two outputs: from calibration
// images it measures how the right half differs from the left as a function
// of level and produces the correction table the camera firmware takes (at
// most 67 int32 words).
//
// Calling order: create; optionally SetParameter for block 1000
// (measurement: bin width, minimum count, region type, first column, first
// row, last column, last row) and block 2000 (estimation: calibration type,
// channel selector, main knot step, piece count, 16 steps, 16 lengths, 16
// end modes); Init; AddBild per image; SchaetzeSplinePrm for the table;
// delete. Once set, the blocks are applied again before every Init, and the
// presets of the type values then replace what they say.
//
// No operation reports a failure: they return 0 and GetLastError gives 0. A
// refused estimate leaves the caller's table as it was. Image operations
// wrap the caller's pixels (rows x columns, row after row) without copying
// or freeing them. One object serves one thread.
#include <cstdint>

class VektorMatrixAlgorithmenInterface;

enum { IDDO_MESSUNG_PRM = 1000, IDDO_SCHAETZUNG_PRM = 2000 };

class DualOutputCalibrationInterface {
public:
    virtual ~DualOutputCalibrationInterface() {}

    virtual int GetVersion(int& major, int& minor, int& build, int& revision) = 0;  // 1, 1, 4, 1
    virtual int GetLastError() = 0;                                                 // always 0
    virtual int SetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameterLen(int id, int& ints, int& doubles) = 0;
    // Words of a firmware table (read no further than 67 words).
    virtual int GetAktSplineDefLen(int* table) = 0;
    // Words a table made with the current estimation parameters will have.
    virtual int GetAktSplineDefLen() = 0;
    virtual int Init(int width, int count, int* columns) = 0;
    virtual int Init() = 0;
    // phase: bit 0 column parity, bit 1 row parity of channel 0.
    virtual int AddBild(int phase, int width, int height, uint16_t* pixels) = 0;
    // table must hold 67 words.
    virtual int SchaetzeSplinePrm(int zeroLevel, int* table) = 0;
    virtual int SchaetzeSplinePrm2(int zeroLevel, int* table) = 0;
    virtual int SetDiffVektoren(int n, int* bins, int* d0, int* d1, int* d2, int* d3) = 0;
    virtual int GetDiffVektoren(int& n, int* bins, int* d0, int* d1, int* d2, int* d3) = 0;
    virtual int SetAnzVektoren(int n, int* c0, int* c1, int* c2, int* c3) = 0;
    virtual int GetAnzVektoren(int& n, int* c0, int* c1, int* c2, int* c3) = 0;
    virtual int SetDiffBild(int index, int width, int height, uint16_t* pixels) = 0;
    virtual int GetDiffBild(int index, int width, int height, uint16_t* pixels) = 0;
    virtual int BerechneErweiterungsVektorenLen(int zeroLevel, int piece, int& length) = 0;
    virtual int BerechneErweiterungsVektorenLen2(int zeroLevel, int piece, int& length) = 0;
    virtual int BerechneErweiterungsVektoren(int zeroLevel, int piece, int capacity, int* weights,
                                             int* values) = 0;
    virtual int BerechneErweiterungsVektoren2(int zeroLevel, int piece, int capacity, int* weights,
                                              int* values) = 0;
};

// A new interface whose estimator uses `profiles` (null: one of its own);
// null when it cannot be allocated.
DualOutputCalibrationInterface* CreateDualOutputCalibrationInterface(VektorMatrixAlgorithmenInterface* profiles,
                                                                     int maxGrey, int capacity);
