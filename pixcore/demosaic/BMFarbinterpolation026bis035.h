#pragma once
// The iterated colour-ratio members on top of 014: after 014's green stage
// the green at the red and blue sites, and then red and blue everywhere,
// are corrected in two iterations by ratio fits against the neighbours
// (FarbRekursion). Each member replaces a few steps of its parent:
//   026  the iterated run, ratio-fit peak corrections blended by k
//   030  single-precision curvature fit; corrections over four (green) or
//        two (colour) directions that keep a value any direction agrees with
//   031  its own run: green from residual-weighted fits, iterated only at
//        marked peaks; FarbRekursion only for sharp structures
//   033  flat-area shortcut for the directional greens
//   034  red and blue from relative colour differences held in float rows;
//        no border mirroring
//   035  red and blue from plain differences and ratios of sums
// The iteration count is fixed at 2, so both iteration stages end in the
// output planes. None of these members counts progress.
#include "demosaic/BMFarbinterpolation014.h"

class BMFarbinterpolation026 : public BMFarbinterpolation014 {
public:
    BMFarbinterpolation026();
    ~BMFarbinterpolation026() override;
    BMFarbinterpolation026(const BMFarbinterpolation026&) = default;
    BMFarbinterpolation026& operator=(const BMFarbinterpolation026&) = default;

    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    int SetParameter(int* ints, double* value) override;  // threshold ints[2], k = *value
    int GetParameter(int* ints, double* value) override;

    int FarbKorrelation3(uint16_t* g, uint16_t* x, int s, int t) override;
    // The corrected green for the site at x (mosaic) and g (green plane).
    int PikKorrektur(uint16_t* x, uint16_t* g) override;
    // The corrected colour for the colour pointer c with green g at its site.
    virtual int PikKorrektur1(uint16_t* g, uint16_t* c);
    // Estimate of the first value from the ratio of the first triple to the
    // second at the plus (p) and minus (m) neighbours.
    virtual float FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm);

    double k;   // blend factor of the corrections
    float kf;   // its single-precision copy, used by the blends
    int iteration;
    int n;      // iterations per stage, 2
    CI2Matrix* gruenArbeit;
    CI2Matrix* rotArbeit;
    CI2Matrix* blauArbeit;
    int aenderungsGrenze;  // change limit, 100

protected:
    // The run shared by 026, 030, 033 and (with `spiegeln` off) 034 and 035.
    int IterierterLauf(bool spiegeln);
    void BindeArbeitsebenen();
    // The n green iterations; with `markiert` a site is recomputed where
    // its mark in the vertical curvature plane exceeds `markGrenze`,
    // otherwise where it changed by more than the change limit.
    void GruenIterationen(bool markiert, int markGrenze, bool beschriften);
    // Pass with the seven red and blue steps at every cell.
    virtual void RotBlauInitialisierung();
    void FarbIterationen(bool beschriften);
    // 026's ratio fit, the base of every member's own.
    float FarbRekursion026(float G0, float Gp, float Gm, float X0, float Xp, float Xm) const;
    // 026's blend of an estimate with the value it corrects.
    int Mische(float h, int wert) const;
    // The correction of a[0] from b at the same site: the nearer of the
    // horizontal fit and the fit at the strides as (in a) and bs (in b).
    int Naeher(uint16_t* a, uint16_t* b, long as, long bs);
    void Eintrag(int id, const char* text);
};

class BMFarbinterpolation030 : public BMFarbinterpolation026 {
public:
    BMFarbinterpolation030();
    ~BMFarbinterpolation030() override;

    int SetParameter(int* ints, double* value) override;  // also peak limit = ints[3]
    int GetParameter(int* ints, double* value) override;
    int KruemmungsInterpolation(uint16_t* p, int s) override;
    int PikKorrektur(uint16_t* x, uint16_t* g) override;
    int PikKorrektur1(uint16_t* g, uint16_t* c) override;

    int pikGrenze;  // peak limit, 100

protected:
    // The correction of a[0] from b at the same site over n directions (the
    // strides as in a, bs in b): a[0] itself when any direction lies within
    // the change limit, else the nearest estimate blended.
    int Richtungen(uint16_t* a, uint16_t* b, const long* as, const long* bs, int n);
    // 031's and 033's FarbRekursion: 026's fit only where green and colour
    // both bend by more than the peak limit, mirrored for opposite bends.
    float FarbRekursionScharf(int G0, int Gp, int Gm, int X0, int Xp, int Xm);
};

class BMFarbinterpolation031 : public BMFarbinterpolation030 {
public:
    BMFarbinterpolation031();
    ~BMFarbinterpolation031() override;

    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    int GruenAufBlauInterpolation() override;
    int GruenAufRotInterpolation() override;
    int KruemmungsInterpolation(uint16_t* p, int s) override;  // with its residual
    float FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm) override;
    virtual int BayermaskenFarbuebernahme0();
    virtual int GruenPikMarkierungAufRotUndBlau();

private:
    int GewichtetesGruen(uint16_t* p);
};

class BMFarbinterpolation033 : public BMFarbinterpolation030 {
public:
    BMFarbinterpolation033();
    ~BMFarbinterpolation033() override;

    int GruenAufBlauInterpolation() override;
    int GruenAufRotInterpolation() override;
    float FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm) override;
};

class BMFarbinterpolation034 : public BMFarbinterpolation033 {
public:
    BMFarbinterpolation034();
    ~BMFarbinterpolation034() override;

    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    // 014's set-up, then four float rows of W floats.
    int ParameterInitUndCheck() override;
    int ParameterExit() override;
    int RotAufHellgruenInterpolation() override;
    int RotAufDunkelgruenInterpolation() override;
    int RotAufBlauInterpolation() override;
    int BlauAufHellgruenInterpolation() override;
    int BlauAufDunkelgruenInterpolation() override;
    int BlauAufRotInterpolation() override;
    float FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm) override;
    virtual int FarbKorrelation4(uint16_t* g, float q1, float q2);
    // Colour quotient of the mosaic sample x against the green g there.
    virtual float FarbQuotient1(uint16_t* x, uint16_t* g);

    float* zeilen[4];     // the four rows, owned during a run only (null between runs)
    float* blauOben;      // blue quotients of the row above the row step
    float* blauAktuell;   // blue quotients of the row step's blue row
    float* rotAktuell;    // red quotients of the row step's red row
    float* rotNaechste;   // red quotients of the next row step's red row

protected:
    void RotBlauInitialisierung() override;
    void NachBayerFarben() override;  // the quotients of the cell's blue and next red
    // The ratio-fit decision of 034 and 035: the plain or the mirrored
    // computation of `rechne`, or G0 where nothing bends enough.
    template <class F>
    float Entscheide(int G0, int Gp, int Gm, int X0, int Xp, int Xm, F&& rechne) const;
    // Quotients of the red (qR) and blue (qB) sites around the cell.
    float qR00() const { return rotAktuell[zellNummer]; }
    float qR02() const { return rotAktuell[zellNummer + 1]; }
    float qR20() const { return rotNaechste[zellNummer]; }
    float qR22() const { return rotNaechste[zellNummer + 1]; }
    float qB11() const { return blauAktuell[zellNummer + 1]; }
    float qB1m() const { return blauAktuell[zellNummer]; }
    float qBm1() const { return blauOben[zellNummer + 1]; }
    float qBmm() const { return blauOben[zellNummer]; }

private:
    float Quotient(long dy, long dx);  // at the mosaic offset from the cell
};

class BMFarbinterpolation035 : public BMFarbinterpolation034 {
public:
    BMFarbinterpolation035();
    ~BMFarbinterpolation035() override;

    int RotAufHellgruenInterpolation() override;
    int RotAufDunkelgruenInterpolation() override;
    int RotAufBlauInterpolation() override;
    int BlauAufHellgruenInterpolation() override;
    int BlauAufDunkelgruenInterpolation() override;
    int BlauAufRotInterpolation() override;
    float FarbRekursion(int G0, int Gp, int Gm, int X0, int Xp, int Xm) override;
    float FarbQuotient1(uint16_t* x, uint16_t* g) override;
    // g[0] times the ratio of the two colour neighbours (d1 + d2 being
    // their differences) to the green neighbours at -+s.
    virtual int FarbKorrelation5(uint16_t* g, int s, float d1, float d2);
};
