#pragma once
// Algorithm 014, root of the colour-ratio members 026 to 040: green at the
// red and blue sites fitted along the row and along the column, the two
// estimates weighted by each other's curvature, a peak correction of the
// colour difference, then red and blue by colour differences against the
// finished green plane. Five passes of border 2.
//
// During the green stage the red plane holds the horizontal estimates (H)
// and the blue plane the vertical ones (V); the last pass overwrites both.
// The derived members replace single steps; every step is a virtual
// operation working at the cell cursors of the walk.
#include "demosaic/BMFarbinterpolation000.h"

#include <cstdint>

class BMFarbinterpolation014 : public BMFarbinterpolation000 {
public:
    BMFarbinterpolation014();
    ~BMFarbinterpolation014() override;
    BMFarbinterpolation014(const BMFarbinterpolation014&) = default;
    BMFarbinterpolation014& operator=(const BMFarbinterpolation014&) = default;

    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    // The base set-up, then the two curvature planes of the output size;
    // BM_FEHLER_SPEICHER when one cannot be had.
    int ParameterInitUndCheck() override;
    int ParameterExit() override;  // frees the curvature planes
    int SetParameter(int* ints, double* value) override;  // peak threshold = ints[2]
    int GetParameter(int* ints, double* value) override;

    // Cell steps at the current cursors; all return 1.
    virtual int EinsZuEinsFarbuebernahme();
    virtual int BayermaskenFarbuebernahme1();
    virtual int BayermaskenFarbuebernahme4();
    virtual int GruenAufBlauInterpolation();
    virtual int GruenAufRotInterpolation();
    virtual int GruenAufHellgruenKruemmung();
    virtual int GruenAufDunkelgruenKruemmung();
    virtual int GruenKrmMinAufBayermaske();
    virtual int EckenMittelungAufBayermaske();
    virtual int RotAufHellgruenInterpolation();
    virtual int RotAufDunkelgruenInterpolation();
    virtual int RotAufBlauInterpolation();
    virtual int BlauAufHellgruenInterpolation();
    virtual int BlauAufDunkelgruenInterpolation();
    virtual int BlauAufRotInterpolation();

    // Value steps on a sample pointer.
    // Green at a red or blue sample p from the samples at +-s and +-2s.
    virtual int KruemmungsInterpolation(uint16_t* p, int s);
    virtual int Kruemmung_1d(uint16_t* p, int a);
    virtual int Differenz_1d(uint16_t* p, int step, int n);
    // g[0] plus the colour difference of the neighbours at -+s (green
    // plane) and -+t (mosaic).
    virtual int FarbKorrelation3(uint16_t* g, uint16_t* x, int s, int t);
    virtual int Kruemmung1_1d(uint16_t* p, int a);
    virtual int Kruemmung2_1d(uint16_t* p, int a, int b);
    // 014: corrects the green g in place; the derived members return the
    // corrected value instead.
    virtual int PikKorrektur(uint16_t* x, uint16_t* g);

    // C - 1, C + 1, W - 1, W + 1 of the current run.
    int bayerDiagMinus, bayerDiagPlus, outDiagMinus, outDiagPlus;
    CI2Matrix kruemmungV;  // vertical curvature plane, per run
    CI2Matrix kruemmungH;  // horizontal curvature plane, per run
    // Planes of the green stage: estimates H, V and curvatures KH, KV.
    CI2Matrix* planeH;
    CI2Matrix* planeV;
    CI2Matrix* planeKH;
    CI2Matrix* planeKV;
    // Cell cursors of those planes, at (0,0) of the current cell.
    uint16_t* h00;
    uint16_t* v00;
    uint16_t* kh00;
    uint16_t* kv00;
    int letzteSchaetzung;  // last result of KruemmungsInterpolation
    int residuum;          // its residual (014 and 031)
    int pikSchwelle;       // peak threshold, 2000

protected:
    // One pass: the area shrinks by the pass border, then `zelle` runs on
    // every cell of every row step but the last `weglassen` of each row,
    // with the cursors set to the cell; `anfang` and `ende` run around
    // every row step.
    template <class Anfang, class Zelle, class Ende>
    void Durchgang(int weglassen, Anfang&& anfang, Zelle&& zelle, Ende&& ende);
    template <class Zelle>
    void Durchgang(int weglassen, Zelle&& zelle) {
        Durchgang(weglassen, [] {}, zelle, [] {});
    }
    // Stores the arguments of a run and sets it up; the set-up's result,
    // after ParameterExit when it is not 0.
    int Beginne(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
    // Cursors of every plane of the run at the cell whose (0,0) is Bayer
    // index zb and output index zo.
    virtual void SetzeZelle(long zb, long zo);
    void BindeGruenstufe();  // H = red, V = blue, curvatures = own planes
    // The three passes of the green stage.
    void Gruenstufe();
    // Pass 5: red and blue by colour differences.
    void RotBlauZelle();
    // Runs in each cell of pass 5 between the copy of the mosaic's red and
    // blue and the six colour steps.
    virtual void NachBayerFarben() {}
    int Begrenze(long long v) const;  // held in the grey range
    // 014's ratio e of the curvature fit at p along s (the estimate is
    // e x p[0]).
    long double Kruemmungsverhaeltnis(const uint16_t* p, int s) const;

    long zellBayer;  // Bayer index of the current cell
    long zellAus;    // output index of the current cell
    int zellNummer;  // index of the current cell in its row step
};

template <class Anfang, class Zelle, class Ende>
void BMFarbinterpolation014::Durchgang(int weglassen, Anfang&& anfang, Zelle&& zelle, Ende&& ende) {
    UpdateArbeitsbereich();
    const int steps = rows / 2;
    const int cells = columns / 2 - weglassen;
    const long C = bayerColumns, W = outColumns;
    for (int i = 0; i < steps; ++i) {
        const long zb0 = (static_cast<long>(firstRow) + 2L * i) * C + firstColumn;
        const long zo0 = (static_cast<long>(outFirstRow) + 2L * i) * W + outFirstColumn;
        zellNummer = 0;
        SetzeZelle(zb0, zo0);
        anfang();
        for (int k = 0; k < cells; ++k) {
            zellNummer = k;
            SetzeZelle(zb0 + 2L * k, zo0 + 2L * k);
            zelle();
        }
        ende();
    }
}
