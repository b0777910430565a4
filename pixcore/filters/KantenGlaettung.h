#pragma once
// Edge smoothing: reduces colour fringes and colour noise of three colour
// planes without touching green. Red and blue (as colour differences or as
// planes) are smoothed, and per pixel the detail of green is weighed against
// the detail of the colour: where green has an edge and the colour does not,
// the colour follows its local mean or is pulled towards neutral; where the
// colour has structure of its own, it stays.
//
// 000 to 002 blend / pull / both (run A), 003 pulls by the green gradient
// (run B), 004 adds the green detail to the low-passed colour planes (run
// C), 005 blends by colour and green gradients (run D).
//
// The run frame is that of the sharpening filters. Schaerfung returns 0, or
// the int that stopped the run (monitor abort, 2 no memory, 7 a mean length
// the plane cannot take, 8 planes of different size, checked first).
// Gradients leave their first and last rows and columns at 0, so those
// pixels keep their colour where a gradient is the weight.
#include "filters/FilterRahmen.h"

class KantenGlaettung000 : public SchaerfeRahmen {
public:
    KantenGlaettung000();
    virtual ~KantenGlaettung000();
    KantenGlaettung000(const KantenGlaettung000&) = default;
    KantenGlaettung000& operator=(const KantenGlaettung000&) = default;

    int Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                   CI2Matrix* bOut) override;
    // Per pixel of a: writes the new colour into c (which holds its mean).
    virtual int Glaettung0(CI2Matrix* a, CI2Matrix* g, CI2Matrix* c, CI2Matrix* gMean);
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    // The run's start entry (the table emptied first) and one count step.
    int InitZeitTabelleUndUeberwachung(const char* label) override;
    // n = ints[0] (below 1 becomes 1), type = ints[7].
    virtual int SetParameter(int* ints, double* reals);
    virtual int GetParameter(int* ints, double* reals);

protected:
    void Mittel(CI2Matrix* in, CI2Matrix* out);  // mean with its label
    void Gradient(CI2Matrix* in, CI2Matrix* out, const char* label);
    void Differenzen();
    void Summen();
    void GruenKopie(const char* label);
    void MittelUndMischung();
    int LaufA();
};

class KantenGlaettung001 : public KantenGlaettung000 {
public:
    int Glaettung0(CI2Matrix* a, CI2Matrix* g, CI2Matrix* c, CI2Matrix* gMean) override;
};

class KantenGlaettung002 : public KantenGlaettung000 {
public:
    int Glaettung0(CI2Matrix* a, CI2Matrix* g, CI2Matrix* c, CI2Matrix* gMean) override;
};

class KantenGlaettung003 : public KantenGlaettung000 {
public:
    int Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                   CI2Matrix* bOut) override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    // out = colour pulled towards m by the weight plane.
    virtual int Glaettung1(CI2Matrix* a, CI2Matrix* weight, CI2Matrix* out);
};

class KantenGlaettung004 : public KantenGlaettung000 {
public:
    int Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                   CI2Matrix* bOut) override;
    int Glaettung0(CI2Matrix* a, CI2Matrix* g, CI2Matrix* c, CI2Matrix* gMean) override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
};

class KantenGlaettung005 : public KantenGlaettung000 {
public:
    int Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                   CI2Matrix* bOut) override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    // aMean = (A x P + aMean x Q) / (P + Q), A where P + Q = 0.
    virtual int GradientenGlaettung(CI2Matrix* a, CI2Matrix* aMean, CI2Matrix* aGradient, CI2Matrix* gGradient);
};
