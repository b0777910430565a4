#pragma once
// The piezo calibration stage: one step of the sensor-shift calibration on a
// grid of shifted raw frames, and the displacement between two raw frames,
// through the stage's own piezo-scan interface. The camera core builds one
// on its facade for every calibration step, may install its progress
// callback, calls CalibrationStep once and destroys the stage.
//
// Its push writes block 11001 (ints 0 to 6, doubles 0 to 3 from the members
// below; the members' order differs from the block's at ints 4 and 5), then
// block 1999 (maxGrey).
#include "pixcore/DPAP_Interface.h"

#include <cstdint>

class CBereich_Offset;

class DPSC_Piezo : public DPSC_Interface {
public:
    explicit DPSC_Piezo(PavetInterpolationsInterface* facade = nullptr);
    ~DPSC_Piezo() override;
    DPSC_Piezo(const DPSC_Piezo& other);
    DPSC_Piezo& operator=(const DPSC_Piezo& other);

    int UpdateParameterFromInterface() override;
    int UpdateParameterToInterface() override;

    // One calibration step on perLine x lines frames of width x height
    // (frame k in line k / perLine, at position k mod perLine). Hands the
    // frames with their piezo commands and pixel positions to the
    // interface, then writes for every frame the corrected command rounded
    // half up (newPiezoX, newPiezoY) and the measured position (measuredX,
    // measuredY), also when the interface answered an error. With a grid of
    // no frames the interface is still called and nothing is written.
    // Answers the interface's result (0, 2, 5, 9), or -1 without piezo-scan
    // interface, for a negative count, or for a missing array when there
    // are frames.
    virtual int CalibrationStep(CBereich_Offset* region, int perLine, int lines, int width, int height,
                                uint16_t** frames, int* piezoX, int* piezoY, double* pixelX, double* pixelY,
                                int* newPiezoX, int* newPiezoY, double* measuredX, double* measuredY);
    // The displacement of `second` against `first` (both width x height).
    virtual int MeasureImageDistance(CBereich_Offset* region, int width, int height, uint16_t* first,
                                     uint16_t* second, double& dx, double& dy);

    int edgeTolerance;       // block 11001 int 0
    int edgePixelCount;      // int 1
    int minimumSamples;      // int 2
    int reservedValue;       // int 3
    int smoothingHalfWidth;  // int 5
    int positionMethod;      // int 4
    int fitMethod;           // int 6
    double piezoLimits[4];   // doubles 0 to 3: x minimum, x maximum, y minimum, y maximum
};
