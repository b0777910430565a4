#pragma once
// The scan assembly stage: places the raw frames of a sensor-shift scan into
// the caller's colour planes, balances and merges them, through the stage's
// own piezo-scan interface. Used in this order: SetAssembleMatrizen,
// InitAssemble(mode), one assembly step per raw frame, optionally
// EvaluateScanStatistik and ScanBalance, then one ScanOutput or
// ScanOutputWithFilter.
//
// Its push writes block 15001 (settingA, settingB), then block 1999
// (maxGrey). Runs answer the interface's result (the output operations the
// sum of their two calls: test for non-zero), or -1 without piezo-scan
// interface.
#include "pixcore/DPAP_Interface.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"

#include <cstdint>

class DPSC_Assemble : public DPSC_Interface {
public:
    explicit DPSC_Assemble(PavetInterpolationsInterface* facade = nullptr);
    ~DPSC_Assemble() override;
    DPSC_Assemble(const DPSC_Assemble& other);
    DPSC_Assemble& operator=(const DPSC_Assemble& other);

    int UpdateParameterFromInterface() override;
    int UpdateParameterToInterface() override;

    // Bind the planes (width x height); answer 0. The three-buffer form
    // binds plane1, plane2 and plane4 and leaves plane3 as it was.
    virtual int SetAssembleMatrizen(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3, uint16_t* p4,
                                    uint16_t* p5);
    virtual int SetAssembleMatrizen(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3, uint16_t* p4);
    virtual int SetAssembleMatrizen(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3);
    // Size of plane1 and the data of the planes the matching Set binds; 0.
    virtual int GetAssembleMatrizen(int& width, int& height, uint16_t*& p1, uint16_t*& p2, uint16_t*& p3,
                                    uint16_t*& p4, uint16_t*& p5);
    virtual int GetAssembleMatrizen(int& width, int& height, uint16_t*& p1, uint16_t*& p2, uint16_t*& p3,
                                    uint16_t*& p4);
    virtual int GetAssembleMatrizen(int& width, int& height, uint16_t*& p1, uint16_t*& p2, uint16_t*& p3);
    // Takes the mode and zeroes the five planes as bound: 0, or -1 (nothing
    // changed) when a bound plane has samples but no data.
    virtual int InitAssemble(int mode);
    // One raw frame (width x height) into the planes at `pos`.
    virtual int AssembleStep(RGBScanPosition* pos, int width, int height, uint16_t* raw);
    virtual int AssembleStep(RGBRotPosition* pos, int width, int height, uint16_t* raw);
    virtual int AssembleStep2(RGBScanPosition* pos, int width, int height, uint16_t* raw);
    // As AssembleStep2 at the mirrored position (sx - x0 - 1, sy - y0 - 1,
    // sx, sy); the caller's record stays as it was.
    virtual int AssembleStep2i(RGBScanPosition* pos, int width, int height, uint16_t* raw);
    // Keeps `pos` in scanPosition for the statistics, balance and output.
    virtual int AssembleStep3(RGBScanPosition* pos, int width, int height, uint16_t* raw);
    // Per-phase means over the whole of plane1, lower limit twice lowLevel.
    virtual int EvaluateScanStatistik(int phases, double* m1, double* m2, double* m3, double* m4);
    virtual int ScanBalance();
    // Mirrors the planes' borders, then merges in place or into r, g, b
    // (width x height).
    virtual int ScanOutput(CBereich* region);
    virtual int ScanOutput(CBereich* region, int width, int height, uint16_t* r, uint16_t* g, uint16_t* b);
    virtual int ScanOutputWithFilter(CBereich* region);
    virtual int ScanOutputWithFilter(CBereich* region, int width, int height, uint16_t* r, uint16_t* g,
                                     uint16_t* b);

    int mode;
    CI2Matrix raw;
    CI2Matrix plane1;
    CI2Matrix plane2;
    CI2Matrix plane3;
    CI2Matrix plane4;
    CI2Matrix plane5;
    RGBScanPosition scanPosition;
    int lowLevel;
    int settingA;          // block 15001 int 0
    int settingB;          // block 15001 int 1
    int stepMode;          // 15002 + stepMode: assembly steps, statistics, balance
    int outputMode;        // 15002 + outputMode: ScanOutput
    int filterOutputMode;  // 15002 + filterOutputMode: ScanOutputWithFilter
};
