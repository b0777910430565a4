#pragma once
// The colour-ratio members 036, 037 and 040: 035's green stage, then a
// colour-ratio model instead of the iterations. From the full green plane
// the run forms reduced tones M x c / (c + g) of red and blue, spreads them
// over the mosaic with direction weighting, turns them into shares of M at
// every site and scales the shares back to colour values with a colour sum
// taken from a known green value. M = 16383.
//   037  its own curvature fit: samples lifted by 128, the centre pair
//        counted twice, the result held in the grey range
//   040  037 with 014's directional greens (no flat-area shortcut)
// Nine passes of border 4; the border is left for the facade's strips.
// The run counts progress and ends with BM_ABBRUCH when the callback asks.
// The parameter block reaches these members but no step reads it.
#include "demosaic/BMFarbinterpolation026bis035.h"

class BMFarbinterpolation036 : public BMFarbinterpolation035 {
public:
    BMFarbinterpolation036();
    ~BMFarbinterpolation036() override;

    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;

    // Tone and colour operations on plane pointers (W the output stride);
    // all return 1. Products are formed in 64 bits.
    int FarbtonBerechnung1(uint16_t* out, uint16_t* p, uint16_t* q);
    int FarbtonBerechnung2(uint16_t* v, long d);
    int FarbtonRichtungswerte1(uint16_t* v, long d, int& mean, int& var);
    int FarbtonRichtungswerte2(uint16_t* v, long d, int& mean, int& var);
    int FarbtonRichtungsMittelung2(uint16_t* v);
    int FarbtonRichtungsMittelung1(uint16_t* out);
    int FarbtonRichtungsMittelung4(uint16_t* v);
    int FarbtonRichtungsMittelung3(uint16_t* out);
    int FarbtonBerechnung3(uint16_t* tR, uint16_t* outR, uint16_t* g, uint16_t* tB, uint16_t* outB);
    int FarbSummenberechnung1(uint16_t* p, uint16_t* q, uint16_t* r);
    int FarbSummenberechnung2(uint16_t* p, uint16_t* q);
    int Farbwertberechnung1(uint16_t* p);
    int Farbwertberechnung2(uint16_t* out, uint16_t* p, uint16_t* q);
    int RotPixelFarben();
    int HellgruenPixelFarben();
    int DunkelgruenPixelFarben();
    int BlauPixelFarben();

    int tonskala;       // M, 16383
    int mittel[4];      // directional means: horizontal, vertical, diagonal, anti-diagonal
    int variation[4];   // their variations, at least 1
    int farbSumme;      // S of the pixel being finished

private:
    void Eintrag(int id, const char* text);
    int Lauf();
    // A pass whose row steps each end with a counter step.
    template <class Zelle>
    void GezaehlterDurchgang(Zelle&& zelle);
    uint16_t Wert(long long v) const;  // held in the grey range
};

class BMFarbinterpolation037 : public BMFarbinterpolation036 {
public:
    BMFarbinterpolation037();
    ~BMFarbinterpolation037() override;
    int KruemmungsInterpolation(uint16_t* p, int s) override;
};

class BMFarbinterpolation040 : public BMFarbinterpolation037 {
public:
    BMFarbinterpolation040();
    ~BMFarbinterpolation040() override;
    int GruenAufBlauInterpolation() override;
    int GruenAufRotInterpolation() override;
};
