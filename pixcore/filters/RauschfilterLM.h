#pragma once
// Colour-difference noise filters on three colour planes, one plane or a
// Bayer mosaic. Red and blue become offset colour differences against green
// (value + (m + 1) - green); each plane is low-passed twice, and where the
// two low passes agree (flat areas) the pixel is pulled towards the
// smoothed value, where they disagree (edges, texture) it keeps its input.
// Green's measure of agreement also limits how far the colour differences
// are smoothed, so colour is not smoothed across a green edge.
//
// Stage A (green, single planes, Bayer phases) blends by weighting filter
// A; stage B (red, blue) by weighting filter B with green's weight plane.
// The run frame (monitor steps, time-table entries, error return) is
// FarbRahmen's (FilterRahmen.h), as for every noise filter.
//
// Runs return 0, or the int a stage threw: 2 when a work plane cannot be
// had, 7 for a low-pass length the plane cannot take, the monitor's abort
// code; 8 when a plane differs in size from the first input (checked before
// anything is written). The six-plane run overwrites its inputs with colour
// differences, weights and intermediate results.
//
// One run per object at a time; the monitor and time table are borrowed.
#include "filters/FilterRahmen.h"

class RauschfilterLM000 : public FarbRahmen {
public:
    RauschfilterLM000();
    virtual ~RauschfilterLM000();
    RauschfilterLM000(const RauschfilterLM000&) = default;
    RauschfilterLM000& operator=(const RauschfilterLM000&) = default;

    // Stage A only, threshold thrG.
    virtual int Filterung(CI2Matrix* input, CI2Matrix* output);
    virtual int Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                          CI2Matrix* bOut);
    // Stage A on each colour lattice, thresholds thrR, thrG, thrG, thrB.
    virtual int FilterungBayermask(CI2Matrix* input, CI2Matrix* output);
    virtual int FilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thr, int type1, int len1, int type2,
                        int len2);
    virtual int FilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thrA, int thrB, int type3, int len3,
                        int type4, int len4);
    virtual int ParameterExit();
    // Monitor steps of a six-plane run / a single-plane run.
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    virtual int GetMaxSendCount0(CBereich_Offset* unused, CI2Matrix* unusedPlane);
    // Low-pass settings = ints[4..15], thrG = ints[16], thrR = ints[17],
    // thrB = ints[18]; not validated.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    // Length < 1 copies; type 1 is the Gauss mean, every other type the box
    // mean.
    int TPFilter(int type, int length, CI2Matrix* in, CI2Matrix* out);
    // out already holds the smoothed image o; a weight at or above the
    // threshold keeps the input x, below it blends (w x + (thr - w) o) / thr.
    // 1 when out, 2 when a weight plane differs in size from in (nothing
    // written), else 0.
    int WichtungsFilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* w, int thr);
    // Within both thresholds the smaller normalised weight decides.
    int WichtungsFilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* wA, int thrA, CI2Matrix* wB, int thrB);
    // floor(sqrt(a^2 + b^2)): the combined threshold of stage B.
    static int KombinierteSchwelle(int a, int b);

    int tp1Type, tp1Length, tp2Type, tp2Length;                  // stage A
    int redTp3Type, redTp3Length, redTp4Type, redTp4Length;      // stage B, red
    int blueTp3Type, blueTp3Length, blueTp4Type, blueTp4Length;  // stage B, blue
    int thrR;
    int thrG;
    int thrB;
    // Green's measure, left by stage A of a six-plane run for stage B.
    CI2Matrix* greenWeight;
    CI2Matrix work1;  // work planes exist only during a run
    CI2Matrix work2;
    CI2Matrix work3;
};

// The difference of the low passes is smoothed once more (TP2W, TP4W) into
// the weight plane D.
class RauschfilterLM001 : public RauschfilterLM000 {
public:
    RauschfilterLM001();
    ~RauschfilterLM001() override;
    int Filterung(CI2Matrix* input, CI2Matrix* output) override;
    int Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                  CI2Matrix* bOut) override;
    int FilterungBayermask(CI2Matrix* input, CI2Matrix* output) override;
    int ParameterExit() override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    int GetMaxSendCount0(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;

    int FilterAW(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* tmp, int thr, int type1, int len1,
                 int type2, int len2);
    int FilterBW(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* tmp, int thrA, int thrB, int type3,
                 int len3, int type4, int len4);

    CI2Matrix work4;
};

// The gradient magnitude of the first low pass as the measure; the second
// low pass is taken of the input.
class RauschfilterLM010 : public RauschfilterLM000 {
public:
    RauschfilterLM010();
    ~RauschfilterLM010() override;
    int FilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thr, int type1, int len1, int type2,
                int len2) override;
    int FilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thrA, int thrB, int type3, int len3, int type4,
                int len4) override;
};

// A stand-alone twin of 000 that blends towards the first low pass.
class RauschfilterLM100 : public FarbRahmen {
public:
    RauschfilterLM100();
    virtual ~RauschfilterLM100();
    RauschfilterLM100(const RauschfilterLM100&) = default;
    RauschfilterLM100& operator=(const RauschfilterLM100&) = default;

    virtual int Filterung(CI2Matrix* input, CI2Matrix* output);
    virtual int Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                          CI2Matrix* bOut);
    virtual int FilterungBayermask(CI2Matrix* input, CI2Matrix* output);
    virtual int ParameterExit();
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    virtual int GetMaxSendCount0(CBereich_Offset* unused, CI2Matrix* unusedPlane);
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    int FilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thr, int type1, int len1, int type2, int len2);
    int FilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp, int thrA, int thrB, int type3, int len3, int type4,
                int len4);

    int tp1Type, tp1Length, tp2Type, tp2Length;
    int redTp3Type, redTp3Length, redTp4Type, redTp4Length;
    int blueTp3Type, blueTp3Length, blueTp4Type, blueTp4Length;
    int thrR;
    int thrG;
    int thrB;
    CI2Matrix* greenWeight;
    CI2Matrix work1;
    CI2Matrix work2;
    CI2Matrix work3;
};

// The minimal early form: stage A without monitor, and the difference of
// the two low passes as stage B. No parameter setter: the fields are set
// directly.
class RauschFilterA000 {
public:
    RauschFilterA000();
    virtual ~RauschFilterA000();
    RauschFilterA000(const RauschFilterA000&) = default;
    RauschFilterA000& operator=(const RauschFilterA000&) = default;

    // Type 1 Gauss mean, other types the box mean; no copy for length < 1.
    int TPFilter(int type, int length, CI2Matrix* in, CI2Matrix* out);
    int WichtungsFilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* w, int thr);
    // Only the size comparisons: 1, 2 or 0; writes nothing.
    int WichtungsFilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* wA, int thrA, CI2Matrix* wB, int thrB);
    int FilterA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp);
    int FilterB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* tmp);

    int settings[8];  // TP1 type, TP1 length, TP2 type, TP2 length; the rest unread
    int thresholdA;
    int thresholdB;   // unread
    CI2Matrix* weight;
};

// The stages the colour-difference noise filters share (RauschfilterLM.cpp),
// internal to them.
namespace rauschlm {

using filterrahmen::GleichGross;

// A work plane of the given size, or the int 2.
inline void Arbeitsebene(CI2Matrix& m, int rows, int columns) {
    if (m.Create(rows, columns) != 0) throw 2;
}

// The low pass of the family (length < 1 copies when copyShort), and the
// two weighting filters (1 out, 2 a weight plane of another size than in).
void Tiefpass(int type, int length, bool copyShort, CI2Matrix* in, CI2Matrix* out);
int GewichtA(CI2Matrix* in, CI2Matrix* out, CI2Matrix* w, int thr);
int GewichtB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* wA, int thrA, CI2Matrix* wB, int thrB);

}  // namespace rauschlm
