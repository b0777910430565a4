#pragma once
// The two classes on the older base: 14, the five-pass algorithm the newer
// family carries as 014, on work planes its caller supplies; and 17, the
// one-pass cell interpolation of 017 with truncating divisions. Both set up
// with margins of 2, report the geometry they used in a region mapping and
// mirror the border unless the region's flag byte is set. No counter, no
// time table, no buffers of their own.
#include "demosaic/BMFarbinterpolation000.h"

#include <cstdint>

class BMFarbinterpolation14 : public BMFarbinterpolation {
public:
    BMFarbinterpolation14();
    ~BMFarbinterpolation14() override;
    BMFarbinterpolation14(const BMFarbinterpolation14&) = default;
    BMFarbinterpolation14& operator=(const BMFarbinterpolation14&) = default;

    // The base's set-up, then the peak threshold 2000.
    int ParameterInitUndCheck(int bayerRowMargin, int bayerColumnMargin, int outRowMargin,
                              int outColumnMargin) override;
    // 1; BM_FEHLER_GROESSE, with nothing written, when a plane or work plane
    // is missing, a work plane is smaller than the output planes, or the
    // margins leave no cell. `mapping` may be null.
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue, CI2Matrix* workV, CI2Matrix* workH, CBereichsAbbildung* mapping);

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
    virtual int KruemmungsInterpolation(uint16_t* v, int a);
    virtual int Kruemmung_1d(uint16_t* v, int i);
    virtual int Differenz_1d(uint16_t* v, int step, int a);
    virtual int FarbKorrelation3(uint16_t* g, uint16_t* bay, int sp, int sb);
    virtual int Kruemmung1_1d(uint16_t* v, int i);
    virtual int Kruemmung2_1d(uint16_t* v, int a, int b);
    // Corrects the green at `green` in place; returns 1.
    virtual int PikKorrektur(uint16_t* site, uint16_t* green);

    CI2Matrix* planeH;   // the red plane during the green stage
    CI2Matrix* planeV;   // the blue plane during the green stage
    CI2Matrix* planeKH;  // horizontal curvatures: the seventh argument
    CI2Matrix* planeKV;  // vertical curvatures: the sixth argument
    uint16_t* h00;
    uint16_t* v00;
    uint16_t* kh00;
    uint16_t* kv00;
    int letzteSchaetzung;
    int seitenwert;
    int pikSchwelle;

private:
    // Every cell of the area shrunk by `rand` on every side.
    template <class Zelle>
    void Durchgang(int rand, Zelle&& zelle);
};

class BMFarbinterpolation17 : public BMFarbinterpolation {
public:
    BMFarbinterpolation17();
    ~BMFarbinterpolation17() override;
    BMFarbinterpolation17(const BMFarbinterpolation17&) = default;
    BMFarbinterpolation17& operator=(const BMFarbinterpolation17&) = default;

    // The base's set-up, then the stride offsets.
    int ParameterInitUndCheck(int bayerRowMargin, int bayerColumnMargin, int outRowMargin,
                              int outColumnMargin) override;
    // 1; BM_FEHLER_GROESSE, with nothing written, when a plane is missing or
    // the margins leave no cell.
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue, CBereichsAbbildung* mapping);
    // One cell at the current cursors; returns 1.
    virtual int BayermaskenInterpolation();

    int bayerDiagMinus, bayerDiagPlus, bayerDiag2Minus, bayerDiag2Plus;
    int outDiagMinus, outDiagPlus, outDiag2Minus, outDiag2Plus;
};
