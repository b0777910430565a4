#pragma once
// Per-pixel kernels of the recursive temporal low pass that averages frames:
// reference (running average) and new frame are blended where they agree
// within the noise expected at that brightness, not at all where they differ
// more. The permitted difference grows with the square root of the
// brightness above a knee level, and the blend weight falls linearly to 0 at
// that threshold.
//
// Four variants differ in the level that indexes the tables: the reference
// (000), the frame (001), their mean (002), their mean and a second blend
// (003). Steps return -1 when the planes differ in size or no tables exist
// (the constructor's allocation failed), nothing changed then; else 0. Settings that leave the tables or weights undefined (knee index
// below 1, shifts outside 0 .. 30, bit depth outside 1 .. 16) are refused
// with -1 and the previous tables stay.
//
// The object owns its two tables; no threads, one step at a time.
#include "pixcore/Matrizen.h"

class RekursiverTiefpass000 {
public:
    RekursiverTiefpass000();
    ~RekursiverTiefpass000();
    RekursiverTiefpass000(const RekursiverTiefpass000&) = delete;
    RekursiverTiefpass000& operator=(const RekursiverTiefpass000&) = delete;

    // Stores n, b, c, d, g and f = d; rebuilds T and G. 0, -1 (refused) or
    // 2 (no memory); the old tables stay on failure.
    int SetParameter(int n, int b, int c, int d, int g);
    // The constructor's provisional setting (threshold base 2^a, gain
    // exponent f = a + 30 - 2n - g). 0, or -1 (refused).
    int Grundeinstellung(int n, int a, int c, int d, int g);

    int TiefpassStep(int s, CI2Matrix* reference, CI2Matrix* frame);
    int TiefpassStepReferenz(int s, CI2Matrix* reference, CI2Matrix* frame);
    int TiefpassStepBeide(int s, CI2Matrix* reference, CI2Matrix* frame);

    int n;   // bit depth: values limited to 2^n - 1
    int b;   // threshold shift
    int c;   // knee numerator
    int d;   // knee shift
    int g;   // blend shift: 2^g is the full weight
    int f;   // gain shift (equal to d after SetParameter)
    int* T;  // threshold table, 2^n entries
    int* G;  // gain table, 2^n entries

protected:
    enum Index { Referenz, Bild, Mittel };
    enum Ziel { InsBild, InReferenz, InBeide };
    int Step(int s, CI2Matrix* reference, CI2Matrix* frame, Index index, bool zweiteMischung, Ziel ziel) const;

private:
    int Tabellen(int n, int thresholdShift, int c, int d, int g, int gainShift, int thresholdBase);
};

class RekursiverTiefpass001 : public RekursiverTiefpass000 {
public:
    int TiefpassStep(int s, CI2Matrix* reference, CI2Matrix* frame);
    int TiefpassStepReferenz(int s, CI2Matrix* reference, CI2Matrix* frame);
    int TiefpassStepBeide(int s, CI2Matrix* reference, CI2Matrix* frame);
};

class RekursiverTiefpass002 : public RekursiverTiefpass001 {
public:
    int TiefpassStep(int s, CI2Matrix* reference, CI2Matrix* frame);
    int TiefpassStepReferenz(int s, CI2Matrix* reference, CI2Matrix* frame);
    int TiefpassStepBeide(int s, CI2Matrix* reference, CI2Matrix* frame);
};

class RekursiverTiefpass003 : public RekursiverTiefpass002 {
public:
    int TiefpassStep(int s, CI2Matrix* reference, CI2Matrix* frame);
    int TiefpassStepReferenz(int s, CI2Matrix* reference, CI2Matrix* frame);
    int TiefpassStepBeide(int s, CI2Matrix* reference, CI2Matrix* frame);
};
