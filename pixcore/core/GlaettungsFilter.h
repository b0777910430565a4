#pragma once
// Fast neighbourhood filters on 16-bit planes: binomial smoothing (cascades
// of pair means), box means, a box mean without the window's extremes, and
// counting erosion and dilation of mask planes. The `BM` variants treat a
// Bayer mosaic as four interleaved colour lattices and filter each on its
// own, so a radius r spans 2r mosaic pixels.
//
// Results: 0, or a negative code for a rejected argument, checked before
// anything is written (-1 in and out differ in size, -2 bad length/radius,
// -3 radius too large for the columns, -4 too large for the rows). A radius
// or length that would make a window reach past the end of a line is
// rejected with the same codes, so no filter ever reads outside its planes.
// Filters that need a temporary plane throw the int 2 when it cannot be had;
// the class below also lets its monitor's abort code (an int) pass. Callers
// at the library's public edge catch both.
//
// Stateless and reentrant; input and output must be distinct planes.
#include "pixcore/Matrizen.h"

class AblaufUeberwachung;

int SchnelleGaussMittelung(int length, CI2Matrix* in, CI2Matrix* out);
int SchnelleGaussMittelung(int length, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3,
                           CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3);
int SchnelleGaussMittelungBM(int length, CI2Matrix* in, CI2Matrix* out);
int SchnelleGaussMittelungBMSpalte(int length, CI2Matrix* in, CI2Matrix* out);

int SchnelleKastenMittelung(int radius, CI2Matrix* in, CI2Matrix* out);
int SchnelleKastenMittelung(int radius, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3,
                            CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3);
int SchnelleKastenMittelungBM(int radius, CI2Matrix* in, CI2Matrix* out);
int SchnelleKastenMittelungBMSpalte(int radius, CI2Matrix* in, CI2Matrix* out);

int SchnelleErosion(int radius, int threshold, int value, CI2Matrix* in, CI2Matrix* out);
int SchnelleErosion(int radius, int threshold, int value, CI2Matrix* in1, CI2Matrix* in2,
                    CI2Matrix* in3, CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3);
int SchnelleDilatation(int radius, int minimum, int value, CI2Matrix* in, CI2Matrix* out);
int SchnelleDilatation(int radius, int minimum, int value, CI2Matrix* in1, CI2Matrix* in2,
                       CI2Matrix* in3, CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3);

// The Bayer filters with count steps and abort through a borrowed monitor.
// A callback that asks to abort makes the monitor throw its abort code as an
// int; it leaves these operations unchanged (temporary storage is freed
// first), so the owner of the run must catch it. The output is then partly
// written. A null monitor means the run reports nothing.
class SchnelleFilterBMmitAbbruch {
public:
    explicit SchnelleFilterBMmitAbbruch(AblaufUeberwachung* monitor);
    virtual ~SchnelleFilterBMmitAbbruch();

    virtual int SchnelleGaussMittelungBM(int length, CI2Matrix* in, CI2Matrix* out);
    virtual int SchnelleGaussMittelungBMSpalte(int length, CI2Matrix* in, CI2Matrix* out);
    // Count steps a run over a rows x columns plane needs: a x b / interval.
    virtual int GetMaxSendCount_SGM(int unused, int a, int b);
    virtual int GetMaxSendCount_SKM(int unused, int a, int b);
    virtual int SchnelleKastenMittelungBM(int radius, CI2Matrix* in, CI2Matrix* out);
    virtual int SchnelleKastenMittelungBMSpalte(int radius, CI2Matrix* in, CI2Matrix* out);
    virtual int SchnelleKastenMittelungOhneMinMaxBMSpalte(int radius, CI2Matrix* in, CI2Matrix* out);

    AblaufUeberwachung* monitor;  // borrowed
    int gaussInterval;            // pixels per count step of the Gauss runs
    int boxInterval;              // the same for the box and trimmed runs
};
