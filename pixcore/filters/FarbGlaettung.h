#pragma once
// Colour smoothing (false-colour filter) for three colour planes. Each pixel
// is split into green and two chromaticities (red and blue shares of R + G +
// B scaled to 32767); the chromaticities of one half of the pixels (a
// checkerboard) are estimated anew from the other half by green-guided
// directional interpolation; 001 and 002 first remove isolated chromaticity
// peaks from that other half in a few iterations. Red and blue are then
// rebuilt from green and the new chromaticities; green passes unchanged.
//
// 000 and 001 interpolate in single precision, 002 in integers (the
// maximum grey value is always below 16384).
//
// Glaettung returns 0, or the int that stopped the run (the monitor's
// abort code; the outputs are then partly written), or 8 when the six
// planes differ in size (checked first). Planes smaller than 9 x 9 have no
// working area: they are only converted to chromaticities and back.
//
// The object owns its time table (FilterRahmen.h). One run at a time.
#include "filters/FilterRahmen.h"

#include <cstdint>

class FarbGlaettung000 : public FilterRahmen, public FarbEbenen {
public:
    FarbGlaettung000();
    ~FarbGlaettung000() override;
    FarbGlaettung000(const FarbGlaettung000&) = default;
    FarbGlaettung000& operator=(const FarbGlaettung000&) = default;

    virtual int Glaettung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                          CI2Matrix* bOut);
    int ParameterInitUndCheck() override;
    virtual int FarbtonBerechnung();
    virtual int FarbtonInterpolation();
    virtual int FarbBerechnung();
    // New chromaticity at an odd-set pixel, in place; `x` points into a
    // chromaticity plane, `g` to the same pixel of the input green.
    virtual int FarbtonInterpolationFloat(uint16_t* x, const uint16_t* g);
    virtual int FarbtonInterpolationInt(uint16_t* x, const uint16_t* g);
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    virtual int SetParameter(int* ints, double* reals);
    virtual int GetParameter(int* ints, double* reals);

    int rows;
    int columns;
    int offset2;  // 2, 3 and 4 rows
    int offset3;
    int offset4;
    int chromaScale;  // 32767
    int maxGrey;      // 16383

protected:
    // Entries name the rows and columns.
    void Masse(int& a, int& b) const override;
    virtual void Spitzenentfernung();  // nothing in 000
    // Calls `f(pointer offset)` for the odd-set (or even-set) pixels of the
    // working area; `f` gets the pixel index and the column.
    template <class F>
    void Schachbrett(bool oddSet, F f);
};

class FarbGlaettung001 : public FarbGlaettung000 {
public:
    FarbGlaettung001();
    int ParameterInitUndCheck() override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    // iterations = ints[4] (kept within 0 .. 10), threshold = ints[6] (0 or more).
    int SetParameter(int* ints, double* reals) override;
    int GetParameter(int* ints, double* reals) override;

    virtual int GlaettungsMarkierung();
    virtual int GlaettungsIteration();
    // Proposal for an even-set pixel: 0 (and the mark cleared) when it is no
    // peak; a value of 32768 or more carries the main-diagonal flag.
    virtual int FarbtonGlaettungM(uint16_t* x, const uint16_t* g, uint16_t* mark);
    virtual int FarbtonGlaettung1M(uint16_t* proposal, uint16_t* x, uint16_t* mark);
    virtual int PikDetektion(const uint16_t* p, int offset);
    virtual int FarbtonGlaettung(const uint16_t* x, const uint16_t* g, int offset);

    int antiDiagonal;  // columns - 1
    int mainDiagonal;  // columns + 1
    int iterations;
    int threshold;

protected:
    void Spitzenentfernung() override;
};

class FarbGlaettung002 : public FarbGlaettung001 {
public:
    int FarbtonInterpolation() override;
    virtual int FarbtonInterpolation1();
};
