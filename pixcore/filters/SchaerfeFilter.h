#pragma once
// Sharpening with desaturation on three colour planes. Green is sharpened
// with its own detail (green minus a local mean of green); in the same pass
// the red and blue colour differences are pulled towards neutral by an
// amount that grows with that detail, so sharpened edges gain no colour
// fringes. The differences are formed before the pass and turned back after
// it, so the sharpening of green reaches all three colours.
//
// 000 box mean, 001 Gauss mean, 002 optional green pre-smoothing and a
// selectable mean, 003 also pre-smoothing of the colour differences, 004
// detail damped through the facade's damping table, 005 damped relative to
// the noise expected at its brightness through the square-root tables.
//
// Schaerfung returns 0, or the int that stopped the run: the monitor's abort
// code, 2 when a mean filter had no memory, 7 for a mean length the plane
// cannot take (or, in 004 and 005, missing tables), 8 when the six planes
// differ in size (checked before anything is written). The input planes
// are work planes: red and blue hold colour differences afterwards.
//
// One object per run; the monitor, time table and table objects are
// borrowed.
#include "filters/FilterRahmen.h"

#include <cstdint>

class DaempfungsLut000;
class WurzelLuts000;

class SchaerfeFilter000 : public SchaerfeRahmen {
public:
    SchaerfeFilter000();
    virtual ~SchaerfeFilter000();
    SchaerfeFilter000(const SchaerfeFilter000&) = default;
    SchaerfeFilter000& operator=(const SchaerfeFilter000&) = default;

    int Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                   CI2Matrix* bOut) override;
    // The sharpening pass over every pixel; 0, or 7 when 004/005 lack tables.
    virtual int SchaerfungPlusEntsaettigung();
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    virtual int SetAblaufUeberwachungUndZeitTabelle(AblaufUeberwachung* m, CTimeTable* t);
    // Block 11001 (ints 0 to 4 and 7 here; the mean's type from 002 on).
    virtual int SetParameter(int* ints, double* reals);
    virtual int GetParameter(int* ints, double* reals);

    int sharpNum;       // S
    int sharpShift;     // s
    int desatNum;       // E
    int desatShift;     // e

protected:
    // Frame of every variant: checks, differences, `middle` (the means),
    // the sharpening pass and the colour sums; returns the run's result.
    template <class Middle>
    int Lauf(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut, CI2Matrix* bOut,
             Middle middle);
    // The pass with the detail turned by `detail(d, M)`.
    template <class Detail>
    void Pass(Detail detail);
    // The same pass in 32-bit lanes with `detail` in 32 bits, whose results
    // never exceed `detailGrenze` in magnitude; false, with nothing written,
    // where the planes share memory or a value could leave 32 bits.
    template <class Detail32>
    bool PassSchnell(Detail32 detail, int64_t detailGrenze);
    void MeanLabel();
};

class SchaerfeFilter001 : public SchaerfeFilter000 {
public:
    int Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                   CI2Matrix* bOut) override;
};

class SchaerfeFilter002 : public SchaerfeFilter000 {
public:
    SchaerfeFilter002();
    int Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                   CI2Matrix* bOut) override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    int SetParameter(int* ints, double* reals) override;
    int GetParameter(int* ints, double* reals) override;

    int greenPreLength;  // p; 0 or less: none
    int greenPreType;    // 0 box, 1 Gauss, other: none

protected:
    // Pre-smoothing of `in` into `out` by type; false when the type names
    // no filter (then nothing is smoothed and nothing should be copied).
    static bool Vorglaettung(int type, int length, CI2Matrix* in, CI2Matrix* out);
};

class SchaerfeFilter003 : public SchaerfeFilter002 {
public:
    SchaerfeFilter003();
    int Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                   CI2Matrix* bOut) override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    int SetParameter(int* ints, double* reals) override;
    int GetParameter(int* ints, double* reals) override;

    int diffPreLength;  // q; 0 or less: none
    int diffPreType;
};

class SchaerfeFilter004 : public SchaerfeFilter003 {
public:
    SchaerfeFilter004();
    int SchaerfungPlusEntsaettigung() override;
    int SetParameter(int* ints, double* reals) override;
    int GetParameter(int* ints, double* reals) override;
    // 0; 2 when the table could not be rebuilt (the old one stays).
    virtual int SetDaempfungsLut(DaempfungsLut000* lut);
    // 1 without an object, else 0 (2 when the rebuild had no memory).
    virtual int UpdateDaempfungsLut();

    int dampLength;              // L
    const uint16_t* dampTable;   // L + 1 entries, owned by the object
    DaempfungsLut000* dampLut;   // borrowed
};

class SchaerfeFilter005 : public SchaerfeFilter004 {
public:
    SchaerfeFilter005();
    int SchaerfungPlusEntsaettigung() override;
    int SetParameter(int* ints, double* reals) override;
    int GetParameter(int* ints, double* reals) override;
    virtual int SetWurzelLuts(WurzelLuts000* luts);
    virtual int UpdateWurzelLuts();
    virtual int GedaempftesDetail(int detail, int greenMean);

    int rootThreshold;          // a
    int shiftA;                 // b
    int shiftB;                 // c
    const uint16_t* tableA;     // rising, m + 1 entries
    const uint16_t* tableB;     // falling, m + 1 entries
    WurzelLuts000* rootLuts;    // borrowed

private:
    // The pass with this class's own damping in 32 bits; false, with
    // nothing written, where the tables or planes do not allow it.
    bool DaempfungSchnell();
};
